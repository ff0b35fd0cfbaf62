// The load book by hand: a few steps of flows, the loads each path carries, the periods
// they fall in, and the treated concentration of a removal.
#include "model/quality.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/error.h"

namespace pondara {
namespace {

// 100 m2 and 15-minute steps: a rate of 1 cm/h is 0.25 m3 a step.
constexpr double kArea = 100, kDt = 0.25;

Pollutant tss(std::optional<double> effluent, std::optional<double> removal) {
  return {"TSS", 100, 50, 10, effluent, removal};
}

TEST(LoadBook, each_path_carries_its_concentration_into_the_period_of_its_hour) {
  const Pollutant p[] = {tss(20.0, std::nullopt)};
  LoadBook book({p, {0, 1}}, kArea, kDt);
  // t, rain, impervious, pervious, overflow, underdrain, recharge [cm/h]
  book.step(0.00, 1, 2, 0, 0, 0, 0.4);  // in (10 + 200) 0.25 = 52.5 g; recharge 0.1 m3 at 20
  book.step(0.25, 0, 4, 2, 1, 0.5, 0);  // in 125 g at 83.33 mg/L; overflow 0.25 m3 of it
  book.step(1.00, 0, 0, 0, 0, 0.4, 0);  // ends hour 0: underdrain 0.1 m3 at 20, period 0
  book.step(1.25, 0, 8, 0, 2, 0, 0);    // hour 1: in 200 g at 100 mg/L, overflow 0.5 m3
  const std::vector<PollutantLoads> l = book.loads();
  ASSERT_EQ(l.size(), 1u);
  ASSERT_EQ(l[0].per_period.size(), 2u);
  const Loads& first = l[0].per_period[0];
  const Loads& second = l[0].per_period[1];
  EXPECT_DOUBLE_EQ(first.in, 0.1775);
  EXPECT_DOUBLE_EQ(first.overflow, 0.25 * 125 / 1.5 / 1000);
  EXPECT_DOUBLE_EQ(first.underdrain, (0.125 + 0.1) * 20 / 1000);
  EXPECT_DOUBLE_EQ(first.to_soil, 0.1 * 20 / 1000);
  EXPECT_DOUBLE_EQ(second.in, 0.2);
  EXPECT_DOUBLE_EQ(second.overflow, 0.05);
  EXPECT_DOUBLE_EQ(second.underdrain, 0);
  const Loads& total = l[0].total;
  EXPECT_DOUBLE_EQ(total.in, first.in + second.in);
  EXPECT_DOUBLE_EQ(total.out(), total.overflow + total.underdrain);
  EXPECT_DOUBLE_EQ(total.retained(), total.in - total.out());
  EXPECT_DOUBLE_EQ(total.reduction_pct(), (total.in - total.out()) / total.in * 100);
  // Overflow and underdrain volumes: 0.25 + 0.125 + 0.1 + 0.5 m3.
  EXPECT_DOUBLE_EQ(total.outflow_emc(), total.out() * 1000 / 0.975);
}

TEST(LoadBook, a_removal_treats_the_mixed_inflow_so_far) {
  const Pollutant p[] = {tss(std::nullopt, 40.0)};
  LoadBook book({p, {}}, kArea, kDt);
  book.step(0.00, 0, 0, 0, 0, 0, 1);  // no inflow yet: the media's water at emc_impervious
  book.step(0.25, 0, 2, 0, 0, 0, 0);  // 0.5 m3 at 100 mg/L
  book.step(0.50, 0, 0, 2, 0, 2, 0);  // 0.5 m3 at 50: mixed 75, treated 45; 0.5 m3 drained
  const Loads total = book.loads()[0].total;
  EXPECT_TRUE(book.loads()[0].per_period.empty());
  EXPECT_DOUBLE_EQ(total.to_soil, 0.25 * 60 / 1000);
  EXPECT_DOUBLE_EQ(total.underdrain, 0.5 * 45 / 1000);
  EXPECT_DOUBLE_EQ(total.in, 0.075);
}

TEST(LoadBook, no_pollutant_and_no_inflow_give_nothing_to_divide) {
  LoadBook none({{}, {}}, kArea, kDt);
  none.step(0, 1, 1, 1, 1, 1, 1);
  EXPECT_TRUE(none.loads().empty());
  const Loads empty;
  EXPECT_EQ(empty.reduction_pct(), 0);
  EXPECT_EQ(empty.outflow_emc(), 0);
}

TEST(Pollutants, the_model_refuses_what_it_cannot_book) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  auto refused = [](Pollutant p) {
    const Pollutant one[] = {p};
    try {
      check_pollutants(one);
    } catch (const Error& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  EXPECT_NE(refused({"TSS", 60, 60, 0, nan, std::nullopt}).find("effluent = nan"),
            std::string::npos);
  EXPECT_NE(refused({"TSS", 60, -1, 0, 10.0, std::nullopt}).find("emc_pervious = -1"),
            std::string::npos);
  EXPECT_NE(refused({"TSS", 60, 60, 0, std::nullopt, nan}).find("removal = nan"),
            std::string::npos);
  EXPECT_NE(refused({"", 60, 60, 0, 10.0, std::nullopt}).find("plain identifier"),
            std::string::npos);
  EXPECT_EQ(refused({"T_2", 0, 0, 0, 0.0, std::nullopt}), "");
}

}  // namespace
}  // namespace pondara
