// Green-Ampt infiltration capacity of a storm step.
#include "model/loop/green_ampt.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pondara {
namespace {

const SoilParameters kSoil{1.0, 0.437, 203.57142857142856};

TEST(green_ampt, rate_function) {
  EXPECT_EQ(iga(0, 3.0, 2.0, 0.0), 2.0);  // no suction: the saturated rate
  EXPECT_EQ(iga(99, 2.0, 1.0, 10.0), 6.0);
}

TEST(green_ampt, one_ponded_step_matches_the_exact_solution) {
  // Ponded from the start with A = 10 cm: hp chosen so that (|hwf| + hp)(NSAT - theta0) = 10.
  GreenAmptState st;
  st.reset(0.437 - 10 / 203.57142857142856);
  st.ponding = 1;
  st.F = 1.0;
  GreenAmptStep step{0.0, 0.0, false, 0.0, 7.25, 0.25};
  bool pre = true;
  const double f = infiltration_capacity(st, step, kSoil, pre);
  EXPECT_FALSE(pre);
  EXPECT_NEAR(st.A, 10.0, 1e-12);
  EXPECT_NEAR(st.F, 2.6386, 5e-5);  // printed digits of the worked example
  EXPECT_NEAR(f, 4.7899, 5e-5);
  // Implicit exact solution Ks t = (F - F0) - A ln((A + F)/(A + F0)); rtol 1e-3 solver.
  const double residual = (st.F - 1.0) - 10.0 * std::log((10.0 + st.F) / 11.0) - 0.25;
  EXPECT_LT(std::fabs(residual), 1e-3 * 0.25);
}

TEST(green_ampt, inflow_below_conductivity_never_ponds) {
  GreenAmptState st;
  st.reset(0.2);
  bool pre = false;
  for (int n = 1; n <= 40; ++n) {
    GreenAmptStep step{0.9, 0.9, n == 1, 0.0, 0.25 * (n - 1), 0.25};
    EXPECT_EQ(infiltration_capacity(st, step, kSoil, pre), 0.9);
    EXPECT_TRUE(pre);
  }
  EXPECT_EQ(st.ponding, 0);
  EXPECT_NEAR(st.F, 40 * 0.9 * 0.25, 1e-12);
}

TEST(green_ampt, saturated_root_zone_ponds_at_once_at_the_saturated_rate) {
  GreenAmptState st;
  st.reset(kSoil.NSAT);
  bool pre = false;
  // First storm step: nothing added to curve_area yet, so no ponding.
  GreenAmptStep first{3.0, 0.0, false, 0.0, 10.0, 0.25};
  first.inp_prev = 0.0;
  const double f = infiltration_capacity(st, first, kSoil, pre);
  EXPECT_EQ(st.FGA, 0.0);
  EXPECT_EQ(st.ponding, 1);  // curve_area = 0.375 > 0
  EXPECT_EQ(st.A, 0.0);
  EXPECT_EQ(f, kSoil.Ks);
}

TEST(green_ampt, ponding_step_adds_inflow_then_integrates) {
  GreenAmptState st;
  st.reset(0.30);
  bool pre = false;
  GreenAmptStep step{50.0, 50.0, false, 0.0, 1.0, 0.25};
  st.curve_area = 100;  // beyond FGA
  infiltration_capacity(st, step, kSoil, pre);
  EXPECT_TRUE(pre);
  EXPECT_EQ(st.ponding, 1);
  // F grew by 50 * 0.25 before the integration added at least Ks * dt.
  EXPECT_GT(st.F, 12.5 + 0.25);
}

TEST(green_ampt, start_from_zero_solves_the_implicit_equation) {
  for (double A : {0.0, 1.0, 55.0}) {
    const double F = green_ampt_from_zero(0.8, A, 0.25);
    const double lhs = A > 0 ? F - A * std::log1p(F / A) : F;
    EXPECT_NEAR(lhs, 0.8 * 0.25, 1e-12) << A;
    EXPECT_GT(F, 0);
  }
}

}  // namespace
}  // namespace pondara
