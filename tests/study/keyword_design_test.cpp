// Named designs: names, defaults, the facility area from Rd, and the study metrics.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "model/io/pondara_us.h"
#include "platform/error.h"
#include "python/keyword_design.h"
#include "python/study_metrics.h"
#include "shell/batch/rainfall.h"

namespace pondara {
namespace {

using Values = std::vector<std::pair<std::string, double>>;

Values batch_line(double Rd) {
  return {{"rundays", 365}, {"avet", 0.3}, {"dmin", 15}, {"Srz", 60}, {"St", 0}, {"Nsoil", 3},
          {"Kcz", 1.09},    {"Urate", 0},  {"CN", 75},   {"EIA", 50}, {"Rd", Rd}};
}

TEST(KeywordDesign, ABatchLineGivesTheBatchsModelInputs) {
  // The batch's model inputs (shell/batch_driver.cpp) written out for one line.
  for (const double Rd : {10.0, 7.3, 0.1, 33.3}) {
    Design si = Design::batch_defaults();
    si.rundays = 365, si.avet = 0.3, si.dmin = 15, si.Srz = 60, si.St = 0, si.Nsoilnumber = 3;
    si.Kcz = 1.09, si.Urate = 0, si.CN = 75, si.EIA = 50;
    si.TribA = UnitTable::si_tributary_area_factor * 1000;
    si.Arg = Rd / 100 * 1000 * UnitTable::si_facility_area_factor;
    Design us = si;
    us.TribA = UnitTable::us_tributary_area_factor * 1000;
    us.Arg = Rd / 100 * 1000 * UnitTable::us_facility_area_factor;

    const CoreDesign got_si = core_design(keyword_design(batch_line(Rd), UnitSystem::SI), 365);
    const CoreDesign got_us = core_design(keyword_design(batch_line(Rd), UnitSystem::US), 365);
    const Design want_us = metric_design_of_us(us);
    const std::pair<const Design*, const Design*> pairs[] = {{&got_si.design, &si},
                                                             {&got_us.design, &want_us}};
    for (const auto& [got, want] : pairs) {
      EXPECT_EQ(got->Arg, want->Arg) << Rd;
      EXPECT_EQ(got->TribA, want->TribA) << Rd;
      EXPECT_EQ(got->Kcz, want->Kcz) << Rd;
      EXPECT_EQ(got->Krz, want->Krz) << Rd;
      EXPECT_EQ(got->Sd, want->Sd) << Rd;
    }
    EXPECT_EQ(got_si.pi, UnitTable::pi_si);
    EXPECT_EQ(got_us.pi, UnitTable::pi_us);
  }
}

TEST(KeywordDesign, RefusesWhatIsNoDesign) {
  const std::vector<Values> bad = {
      {{"Nsol", 3}},
      [] {
        auto v = batch_line(10);
        v.emplace_back("Nsoilnumber", 3);
        return v;
      }(),
      [] {
        auto v = batch_line(10);
        v.emplace_back("Arg", 100);
        return v;
      }(),
      [] {
        auto v = batch_line(10);
        v.erase(v.begin() + 6);
        return v;
      }(),  // no Kcz
  };
  for (const Values& v : bad) EXPECT_THROW(keyword_design(v, UnitSystem::SI), Error);
}

struct LimitCase {
  const char* name;
  double value;
  const char* message;
};

class Limits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(Limits, AreTheBatchsWithItsMessages) {
  const LimitCase& c = GetParam();
  const KeywordDesign d = keyword_design(batch_line(10), UnitSystem::SI).with(c.name, c.value);
  try {
    check_keyword_design(d);
    FAIL() << c.name << " = " << c.value << " was accepted";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), c.message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Values, Limits,
    ::testing::Values(
        LimitCase{"Rd", 0, "Rd = 0 is outside the allowed range: a finite number > 0"},
        LimitCase{"Nsoil", 0,
                  "Nsoil = 0 is outside the allowed range: a whole number from 1 to 11"},
        LimitCase{"EIA", -1, "EIA = -1 is outside the allowed range: a number from 0 to 100"},
        LimitCase{"Krz", 0, "Krz = 0 is outside the allowed range: a finite number > 0"},
        LimitCase{"Sd", -0.1, "Sd = -0.1 is outside the allowed range: a finite number >= 0"},
        LimitCase{"Rsoilnumber", 12,
                  "Rsoilnumber = 12 is outside the allowed range: a whole number from 1 to 11"},
        LimitCase{"TribA", 0, "TribA = 0 is outside the allowed range: a finite number > 0"},
        LimitCase{"Arg", -5, "Arg = -5 is outside the allowed range: a finite number > 0"}));

TEST(KeywordDesign, TheWholeRecordIsTheLongestRunItHolds) {
  for (std::size_t records : {8761u, 8760u, 49u, 1000u, 262981u, 12345u}) {
    const double rundays = whole_record_rundays(records);
    EXPECT_LE(rainfall_records_needed(rundays), records) << records;
    EXPECT_GT(rainfall_records_needed(rundays + 1.0 / 24), records) << records;
  }
  EXPECT_EQ(whole_record_rundays(8761), 365);
}

TEST(StudyMetrics, AreSharesOfInflowAndCountsPerYear) {
  RunResults r;
  r.Dprecip = 100, r.Drunon = 40, r.Drunoff = 4, r.Dudrain = 10, r.Drecharge = 20;
  r.inot = 6, r.tctpmax = 30, r.tstponded = 120;
  const StudyMetrics m = study_metrics(r, 730 * 24);
  EXPECT_EQ(m.years, 2);
  EXPECT_EQ(m.overflows_per_year, 3);
  EXPECT_EQ(m.max_ponding_h, 30);
  EXPECT_EQ(m.ponded_h_per_year, 60);
  EXPECT_EQ(m.stayon_pct, 86);
  EXPECT_EQ(m.capture_pct, 90);
  EXPECT_EQ(m.underdrain_pct, 25);
  EXPECT_EQ(m.recharge_pct, 50);
  const StudyMetrics dry = study_metrics(RunResults{}, 8760);
  EXPECT_EQ(dry.capture_pct, 100);
  EXPECT_EQ(dry.stayon_pct, 0);  // as the design-study tables give it
  EXPECT_EQ(dry.recharge_pct, 0);
  EXPECT_EQ(metric_value(r, m, "capture_pct"), 90);
  EXPECT_EQ(metric_value(r, m, "inot"), 6);
  EXPECT_FALSE(metric_value(r, m, "capture"));
}

}  // namespace
}  // namespace pondara
