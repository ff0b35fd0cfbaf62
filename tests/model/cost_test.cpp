#include "model/cost.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pondara {
namespace {

CostRates every_rate() {
  CostRates r;
  r.surface = 60;
  r.excavation = 35;
  r.media = 90;
  r.storage = 70;
  r.underdrain = 25;
  r.fixed = 5000;
  r.maintenance = 2.5;
  r.discount_rate = 0.03;
  r.life = 25;
  return r;
}

// A 200 m2 garden 20 cm deep over 45 cm of media and 30 cm of stone, with an underdrain,
// priced by hand: 200 m2 x 60 + 200 x 0.95 m3 x 35 + 200 x 0.45 x 90 + 200 x 0.3 x 70
// + 200 x 25 + 5000.
TEST(Cost, parts_are_area_and_depths_at_their_unit_costs) {
  Design d;
  d.Arg = 200;
  d.dmin = 20;
  d.Srz = 45;
  d.St = 30;
  d.Urate = 1.3;
  const CostBreakdown c = cost_of(every_rate(), d, UnitSystem::SI);
  EXPECT_DOUBLE_EQ(c.surface, 12000);
  EXPECT_DOUBLE_EQ(c.excavation, 6650);
  EXPECT_DOUBLE_EQ(c.media, 8100);
  EXPECT_DOUBLE_EQ(c.storage, 4200);
  EXPECT_DOUBLE_EQ(c.underdrain, 5000);
  EXPECT_DOUBLE_EQ(c.fixed, 5000);
  EXPECT_DOUBLE_EQ(c.capital, 40950);
  EXPECT_DOUBLE_EQ(c.maintenance, 500);
  EXPECT_DOUBLE_EQ(c.life_cycle, 40950 + 500 * present_value_factor(0.03, 25));
  // Without an underdrain its cost is none; without storage, neither is the stone's.
  d.Urate = 0;
  d.St = 0;
  const CostBreakdown plain = cost_of(every_rate(), d, UnitSystem::SI);
  EXPECT_EQ(plain.underdrain, 0);
  EXPECT_EQ(plain.storage, 0);
  EXPECT_DOUBLE_EQ(plain.excavation, 200 * 0.65 * 35);
}

// The same garden in US units (ft2, in) costs what its SI twin does: 1,000 ft2 dug 3 ft
// deep (6 + 18 + 12 in) is 3,000 ft3.
TEST(Cost, a_us_design_is_priced_in_the_same_si_unit_costs) {
  Design us;
  us.Arg = 1000;
  us.dmin = 6;
  us.Srz = 18;
  us.St = 12;
  CostRates r;
  r.excavation = 10 / (0.3048 * 0.3048 * 0.3048);  // $10/ft3
  r.surface = 5 / (0.3048 * 0.3048);               // $5/ft2
  const CostBreakdown c = cost_of(r, us, UnitSystem::US);
  EXPECT_NEAR(c.excavation, 30000, 1e-9 * 30000);
  EXPECT_NEAR(c.surface, 5000, 1e-9 * 5000);
  const FacilityShape s = facility_shape(us, UnitSystem::US);
  EXPECT_DOUBLE_EQ(s.area_m2, 92.90304);
  EXPECT_DOUBLE_EQ(s.dmin_m + s.Srz_m + s.St_m, 0.9144);
}

// The annuity factor against the sum it closes: 1 a year at each year's end, discounted.
TEST(Cost, present_value_is_the_discounted_sum_of_the_years) {
  for (const double rate : {0.0, 0.01, 0.03, 0.07, 0.2}) {
    for (const int life : {1, 2, 10, 25, 50}) {
      double sum = 0;
      for (int y = 1; y <= life; ++y) sum += std::pow(1 + rate, -y);
      EXPECT_NEAR(present_value_factor(rate, life), sum, 1e-12 * sum) << rate << " " << life;
    }
  }
  EXPECT_EQ(present_value_factor(0, 25), 25);
  EXPECT_EQ(present_value_factor(0.05, 0), 0);
  EXPECT_NEAR(present_value_factor(0.05, 2), 1 / 1.05 + 1 / (1.05 * 1.05), 1e-12);
}

}  // namespace
}  // namespace pondara
