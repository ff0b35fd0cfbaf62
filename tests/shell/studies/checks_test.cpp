// The checks codes ask for: rain-day percentiles, the worst year, the per-year rows, design
// storms with the drawdown after them, and the checks as sizing targets.
#include <gtest/gtest.h>

#include "tests/platform/expect_error.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "tests/shell/example_workdir.h"
#include "model/io/soils_reader.h"
#include "platform/delimited.h"
#include "platform/error.h"
#include "shell/batch/rainfall.h"
#include "shell/rain/design_storm.h"
#include "shell/studies/named_design.h"
#include "shell/studies/record_checks.h"
#include "shell/studies/sizing.h"
#include "shell/studies/study.h"

namespace fs = std::filesystem;

namespace pondara::studies {
namespace {

using pondara::testing::slurp;
using pondara::testing::spit;

using pondara::testing::message_of;

TEST(percentile, is_linear_between_order_statistics) {
  struct Case {
    std::vector<double> values;
    double p, expected;
  };
  // By hand: the rank (n - 1) p / 100 from 0, then the straight line between neighbours.
  const std::vector<Case> cases = {
      {{7}, 90, 7},
      {{1, 2}, 50, 1.5},
      {{4, 1, 3, 2}, 0, 1},
      {{4, 1, 3, 2}, 100, 4},
      {{10, 20, 30, 40, 50}, 90, 46},                 // rank 3.6: 40 + 0.6 (50 - 40)
      {{5, 5, 5, 10}, 50, 5},                         // ties: rank 1.5 between two 5s
      {{2.54, 5, 5, 10, 20}, 85, 14},                 // rank 3.4: 10 + 0.4 (20 - 10)
      {{2.54, 5, 5, 10, 20}, 25, 5},                  // rank 1: a tie, exactly
      {{2.54, 5, 5, 10, 20}, 10, 2.54 + 0.4 * 2.46},  // rank 0.4
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(percentile(c.values, c.p), c.expected) << c.p;
  }
  EXPECT_TRUE(std::isnan(percentile({}, 90)));
}

class ChecksTest : public pondara::testing::ExampleWorkdir {
 protected:
  SoilsTable soils() const { return read_soils_table((dir_ / "soilsQAV.txt").string()); }

  StudyDesign garden(double rd, std::vector<std::shared_ptr<const RainfallRecord>> records) const {
    StudyDesign d = named_design("g", UnitSystem::SI,
                                 {{"dmin", 15.0},
                                  {"Srz", 60.0},
                                  {"St", 30.0},
                                  {"Nsoil", 4.0},
                                  {"Kcz", std::nullopt},
                                  {"CN", 75.0},
                                  {"EIA", 50.0},
                                  {"Rd", rd}});
    for (std::size_t k = 0; k < records.size(); ++k) {
      d.rain.push_back({records[k], "", true});
    }
    return d;
  }

  std::shared_ptr<const RainfallRecord> example(const std::string& stem) const {
    const std::string path = (dir_ / (stem + ".txt")).string();
    return read_rainfall(path, rainfall_file_shape(path).records, UnitSystem::SI);
  }

  // A 3 in SCS type II storm as the rain command writes it, read back.
  std::shared_ptr<const RainfallRecord> scs2_storm(const std::string& stem,
                                                   int dry_days_after = 3) const {
    rain::DesignStormOptions o;
    o.type = "scs-ii";
    o.depth = 3;
    o.source_units = "in";
    o.dry_days_after = dry_days_after;
    o.output_stem = (dir_ / stem).string();
    std::ostringstream report;
    rain::write_design_storm(o, report);
    return example(stem);
  }
};

// Daily totals (mm) of a small record: a dry day, a day just under 2.54 mm, a day of
// exactly 2.54 mm in two hours, two days of 5 mm (a tie), 10 mm and 20 mm.
std::shared_ptr<const RainfallRecord> seven_days() {
  auto r = std::make_shared<RainfallRecord>();
  const std::vector<std::vector<std::pair<int, double>>> days = {
      {}, {{3, 2.53}}, {{5, 1.27}, {6, 1.27}}, {{10, 5}}, {{1, 2}, {2, 3}}, {{12, 10}}, {{20, 20}}};
  const std::size_t hours = days.size() * 24;
  for (std::size_t h = 0; h <= hours; ++h) {
    r->time.push_back(static_cast<double>(h));
    r->precipitation.push_back(0);
    r->pet.push_back(0.01);
  }
  for (std::size_t d = 0; d < days.size(); ++d) {
    for (const auto& [hour, mm] : days[d]) r->precipitation[d * 24 + hour] = mm / 10;
  }
  return r;
}

TEST_F(ChecksTest, rain_day_percentiles_count_days_from_the_threshold_with_ties) {
  const StudySite site(soils(), {garden(10, {seven_days()})});
  const Evaluation e = site.evaluate(site.designs()[0]);
  // Rain days 2.54, 5, 5, 10, 20 mm: ranks 3.4, 3.6 and 3.8 between 10 and 20.
  EXPECT_DOUBLE_EQ(e.metrics.p85_day_depth, 14);
  EXPECT_DOUBLE_EQ(e.metrics.p90_day_depth, 16);
  EXPECT_DOUBLE_EQ(e.metrics.p95_day_depth, 18);
  ASSERT_EQ(e.years.size(), 1u);
  EXPECT_EQ(e.years[0].year, 1);
  EXPECT_EQ(e.years[0].rain_days, 5);
  EXPECT_DOUBLE_EQ(e.years[0].p90_day_depth, 16);
  // Nothing overflows a garden of 10 % on this record: every rain day is captured.
  EXPECT_EQ(e.results.inot, 0);
  EXPECT_EQ(e.metrics.storm_capture_pct, 100);
  EXPECT_EQ(e.metrics.p90_storm_capture_pct, 100);
  EXPECT_EQ(e.metrics.max_overflows_in_a_year, 0);
  EXPECT_TRUE(std::isnan(e.metrics.drawdown_h));
}

// A design over two years counts each year on its own: its worst year is the worse of the
// two run alone, and its rain-day shares pool the days of both.
TEST_F(ChecksTest, the_worst_year_of_two_records_is_the_worse_of_each_run_alone) {
  const auto wet = example("rain_desmoines_1990"), dry = example("rain_desmoines_2005");
  const StudySite site(soils(), {garden(4, {wet, dry}), garden(4, {wet}), garden(4, {dry})});
  const std::vector<Evaluation> e = run_designs(site, RunSettings{});
  const Metrics& both = e[0].metrics;
  ASSERT_GT(e[1].results.inot, 0);
  ASSERT_NE(e[1].metrics.max_overflows_in_a_year, e[2].metrics.max_overflows_in_a_year);
  EXPECT_EQ(both.max_overflows_in_a_year,
            std::max(e[1].metrics.max_overflows_in_a_year, e[2].metrics.max_overflows_in_a_year));
  EXPECT_EQ(e[1].metrics.max_overflows_in_a_year, e[1].results.inot);  // one year each
  // The mean passes a target the worst year fails.
  EXPECT_LT(both.overflows_per_year, both.max_overflows_in_a_year);
  ASSERT_EQ(e[0].years.size(), 2u);
  EXPECT_EQ(e[0].years[0].overflows, e[1].results.inot);
  EXPECT_EQ(e[0].years[1].overflows, e[2].results.inot);
  EXPECT_LT(both.storm_capture_pct, 100);
  EXPECT_LE(both.storm_capture_pct, both.p90_storm_capture_pct);
}

// The per-year rows of a dated record add up to the run's totals.
TEST_F(ChecksTest, per_year_rows_sum_to_the_totals) {
  auto two_years = std::make_shared<RainfallRecord>(*example("rain_desmoines_1990"));
  const RainfallRecord second = *example("rain_desmoines_2005");
  // 1990 then 2005 as the years 1990 and 1991 of one record starting on 1 January 1990.
  two_years->time.pop_back();
  two_years->precipitation.pop_back();
  two_years->pet.pop_back();
  for (std::size_t k = 0; k < second.size(); ++k) {
    two_years->time.push_back(static_cast<double>(two_years->time.size()));
    two_years->precipitation.push_back(second.precipitation[k]);
    two_years->pet.push_back(second.pet[k]);
  }
  two_years->start = RecordStart{1990, 1, 1, 0, 0};
  const StudySite site(soils(), {garden(4, {two_years})});
  const Evaluation e = site.evaluate(site.designs()[0]);
  ASSERT_EQ(e.years.size(), 2u);
  EXPECT_EQ(e.years[0].year, 1990);
  EXPECT_EQ(e.years[1].year, 1991);
  double precip = 0, inflow = 0, overflow = 0, overflows = 0, longest = 0;
  for (const YearRow& y : e.years) {
    precip += y.Dprecip;
    inflow += y.Drunon;
    overflow += y.Drunoff;
    overflows += y.overflows;
    longest = std::max(longest, y.longest_ponding_h);
    EXPECT_DOUBLE_EQ(y.capture_pct, (y.Drunon - y.Drunoff) / y.Drunon * 100);
  }
  EXPECT_NEAR(precip, e.results.Dprecip, 1e-9 * e.results.Dprecip);
  EXPECT_NEAR(inflow, e.results.Drunon, 1e-9 * e.results.Drunon);
  EXPECT_NEAR(overflow, e.results.Drunoff, 1e-9 * e.results.Drunoff);
  EXPECT_EQ(overflows, e.results.inot);
  EXPECT_EQ(longest, e.results.tctpmax);
  EXPECT_EQ(e.metrics.max_overflows_in_a_year,
            std::max(e.years[0].overflows, e.years[1].overflows));
}

TEST(scs_mass_curves, keep_the_published_points_and_sum_to_the_depth) {
  const rain::MassCurve ii = *rain::scs_mass_curve("scs-ii");
  EXPECT_EQ(ii.at(6), 0.080);
  EXPECT_EQ(ii.at(12), 0.663);
  rain::DesignStormOptions o;
  o.depth = 50;
  o.source_units = "mm";
  for (const char* type : {"scs-i", "scs-ia", "scs-ii", "scs-iii"}) {
    const rain::MassCurve c = *rain::scs_mass_curve(type);
    EXPECT_EQ(c.duration(), 24) << type;
    EXPECT_EQ(c.at(24), 1) << type;
    const RainfallRecord r = rain::design_storm_record(c, 5.0, o);
    double total = 0;
    for (double p : r.precipitation) total += p;
    EXPECT_NEAR(total, 5.0, 1e-12) << type;
    ASSERT_TRUE(r.design_storm);
    EXPECT_EQ(r.design_storm->start_h, 72);
    EXPECT_EQ(r.design_storm->end_h, 96);
    EXPECT_EQ(r.size(), 7u * 24 + 1);
    // Dry before and after the storm.
    for (std::size_t k = 0; k < r.size(); ++k) {
      if (k < 72 || k >= 96) {
        EXPECT_EQ(r.precipitation[k], 0) << type << " hour " << k;
      }
    }
  }
  // Type II's hours 6 to 12 hold 0.663 - 0.080 of the depth.
  const RainfallRecord r = rain::design_storm_record(ii, 1.0, o);
  double six_to_twelve = 0;
  for (std::size_t k = 72 + 6; k < 72 + 12; ++k) six_to_twelve += r.precipitation[k];
  EXPECT_NEAR(six_to_twelve, 0.663 - 0.080, 1e-12);
  EXPECT_FALSE(rain::scs_mass_curve("scs-iv"));
}

TEST_F(ChecksTest, a_users_mass_curve_shapes_the_storm_and_bad_curves_are_named) {
  // A 6-hour curve: half in the first two hours, the rest evenly; its last point between
  // whole hours fills hour 5.
  spit(dir_ / "huff.csv", "hour,fraction\n0,0\n2,0.5\n5.5,1\n");
  const rain::MassCurve c = rain::read_mass_curve((dir_ / "huff.csv").string());
  rain::DesignStormOptions o;
  o.depth = 1;
  o.source_units = "in";
  o.dry_days_before = 1;
  o.dry_days_after = 2;
  const RainfallRecord r = rain::design_storm_record(c, 2.54, o);
  EXPECT_EQ(r.size(), 4u * 24 + 1);
  EXPECT_EQ(r.design_storm->start_h, 24);
  EXPECT_EQ(r.design_storm->end_h, 30);
  const std::vector<double> hours(r.precipitation.begin() + 24, r.precipitation.begin() + 31);
  const double rest = 2.54 * 0.5 / 3.5;
  const std::vector<double> expected = {2.54 * 0.25, 2.54 * 0.25, rest, rest, rest, rest * 0.5, 0};
  for (std::size_t k = 0; k < expected.size(); ++k) {
    EXPECT_NEAR(hours[k], expected[k], 1e-12) << "hour " << k;
  }

  struct Case {
    const char* text;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"hour,fraction\n1,0\n2,1\n", "line 2: the curve must start at hour 0 with fraction 0"},
      {"0,0\n2,0.5\n2,1\n", "line 3, field 1: hours must rise from line to line"},
      {"0,0\n2,60\n4,100\n",
       "line 2, field 2: a cumulative fraction lies from 0 to 1 (not a "
       "percentage)"},
      {"0,0\n2,0.6\n3,0.5\n4,1\n", "line 3, field 2: a cumulative fraction never falls"},
      {"0,0\n2,0.5\n4,0.9\n",
       "line 3, field 2: the curve must end at fraction 1, it ends at "
       "0.9000"},
      {"0,0\n2,half\n", "line 2, field 2: not a number: 'half'"},
  };
  for (const Case& k : cases) {
    spit(dir_ / "bad.csv", k.text);
    const std::string path = (dir_ / "bad.csv").string();
    EXPECT_EQ(message_of([&] { rain::read_mass_curve(path); }), path + ", " + k.message);
  }
}

// A design-storm file read back knows its storm; the pond's drawdown runs from the storm's
// end to the first step the pond is empty, as the hourly balance shows.
TEST_F(ChecksTest, drawdown_runs_from_the_end_of_the_storm_until_the_pond_is_empty) {
  const auto storm = scs2_storm("scs2");
  ASSERT_TRUE(storm->design_storm);
  EXPECT_EQ(storm->design_storm->name, "scs-ii 3.00 in");
  EXPECT_EQ(storm->design_storm->end_h, 96);

  const StudySite site(soils(), {garden(4, {storm})});
  const Evaluation e = site.evaluate(site.designs()[0], std::nullopt, {}, true);
  ASSERT_GT(e.metrics.drawdown_h, 0);
  EXPECT_TRUE(e.years.empty());  // a storm is no year of record
  EXPECT_TRUE(std::isnan(e.metrics.max_overflows_in_a_year));
  EXPECT_NEAR(e.metrics.storm_overflow_depth, e.results.Drunoff * 10, 1e-12);
  // Hourly rows: ponded at the hour before the pond empties, empty at the first whole hour
  // after it.
  const std::vector<HourRow>& rows = e.hourly.front();
  const double empty_at = 96 + e.metrics.drawdown_h;
  for (const HourRow& row : rows) {
    if (row[0] > 96 && row[0] < empty_at - 0.25) {
      EXPECT_GT(row[2], 0) << "hour " << row[0];
    }
    if (row[0] >= empty_at) {
      EXPECT_EQ(row[2], 0) << "hour " << row[0];
    }
  }
  // Still ponded at the end of the record: it never empties.
  const StudySite cut(soils(), {garden(4, {scs2_storm("short", 0)})});
  EXPECT_EQ(cut.evaluate(cut.designs()[0]).metrics.drawdown_h,
            std::numeric_limits<double>::infinity());
}

// The checks are targets: the size found meets them, a size a step smaller does not.
// A target names a metric as targets always have, or as the tables head it, with its unit in
// either system; another unit is no metric.
TEST(targets, name_the_metric_with_or_without_its_unit) {
  for (const char* written : {"p90_day_depth<=30", "p90_day_depth[mm]<=30", "p90_day_depth[in]<=30",
                              " max_ponding_h[h] <= 30", "inot<=30"}) {
    const Target t = parse_target(written);
    EXPECT_EQ(t.metric, std::string(written).find("max_") != std::string::npos   ? "max_ponding_h"
                        : std::string(written).find("inot") != std::string::npos ? "inot"
                                                                                 : "p90_day_depth")
        << written;
    EXPECT_EQ(t.value, 30);
  }
  EXPECT_NE(message_of([] {
              parse_target("max_ponding_h[min]<=30");
            }).find("unknown metric 'max_ponding_h[min]'"),
            std::string::npos);
}

TEST_F(ChecksTest, the_checks_are_sizing_targets) {
  const auto storm = scs2_storm("scs2");
  const StudySite site(soils(), {garden(4, {example("rain_desmoines_1990"), storm})});
  SizingSettings s;
  s.lo = 1;
  s.hi = 30;
  s.tolerance = 0.25;
  s.targets = {parse_target("max_overflows_in_a_year<=2"),
               parse_target("p90_storm_capture_pct>=100"), parse_target("drawdown_h<=48")};
  const SizingResult r = size_design(site, site.designs()[0], s);
  ASSERT_TRUE(r.size) << r.note;
  const Metrics& m = r.evaluation.metrics;
  EXPECT_LE(m.max_overflows_in_a_year, 2);
  EXPECT_GE(m.p90_storm_capture_pct, 100);
  EXPECT_LE(m.drawdown_h, 48);
  const Evaluation smaller = site.evaluate(site.designs()[0], Override{Input::Rd, *r.size - 0.25});
  bool fails = false;
  for (const Target& t : s.targets) fails = fails || !t.holds(*smaller.value(t.metric));
  EXPECT_TRUE(fails);
}

// RESULTS.csv keeps its columns in place and adds the checks after them; --per-year writes
// the per-year table, and neither may replace an input or the other.
TEST_F(ChecksTest, results_add_the_checks_at_the_end_and_per_year_writes_its_table) {
  spit(dir_ / "d.csv",
       "name,rain,dmin[cm],Srz[cm],St[cm],Nsoil,CN,EIA[%],Rd[%]\n"
       "g,rain_desmoines_1990.txt;rain_desmoines_2005.txt,15,60,30,4,75,50,4\n");
  const std::string designs = (dir_ / "d.csv").string();
  run_command(designs, (dir_ / "r.csv").string(), {}, "", {}, (dir_ / "y.csv").string());
  const DelimitedTable r = read_delimited((dir_ / "r.csv").string());
  const std::vector<std::string> tail(r.header.end() - 14, r.header.end() - 4);
  EXPECT_EQ(tail, (std::vector<std::string>{"longest_ponding_start", "largest_overflow_start",
                                            "max_overflows_in_a_year", "p85_day_depth[mm]",
                                            "p90_day_depth[mm]", "p95_day_depth[mm]",
                                            "storm_capture_pct[%]", "p90_storm_capture_pct[%]",
                                            "drawdown_h[h]", "storm_overflow_depth[mm]"}));
  EXPECT_EQ(r.field(0, r.header.size() - 6), "");  // no design storm: no drawdown
  const DelimitedTable y = read_delimited((dir_ / "y.csv").string());
  EXPECT_EQ(y.header, per_year_header(UnitSystem::SI));
  ASSERT_EQ(y.rows.size(), 2u);
  EXPECT_EQ(y.field(0, 0), "g");
  EXPECT_EQ(y.field(1, 2), "1");  // undated records: each its own year 1
  EXPECT_EQ(y.field(1, 1), (dir_ / "rain_desmoines_2005.txt").string());

  EXPECT_EQ(
      message_of([&] { run_command(designs, (dir_ / "r.csv").string(), {}, "", {}, designs); }),
      "the per-year table '" + designs + "' would replace the input file '" + designs +
          "': choose another name");
  EXPECT_EQ(message_of([&] {
              run_command(designs, (dir_ / "r.csv").string(), {}, "", {},
                          (dir_ / "r.csv").string());
            }),
            "the per-year table '" + (dir_ / "r.csv").string() + "' and the output '" +
                (dir_ / "r.csv").string() + "' are the same file: choose another name");
}

}  // namespace
}  // namespace pondara::studies
