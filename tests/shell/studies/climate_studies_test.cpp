// Climate and lifetime in the studies: rain_scale and warming change a design's records in
// memory (today's climate to the bit), clogging counts years of service over the records,
// and the per-year targets give the service life and the years over the overflow target.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "model/climate.h"
#include "model/io/soils_reader.h"
#include "platform/error.h"
#include "shell/studies/named_design.h"
#include "shell/studies/record_checks.h"
#include "shell/studies/sizing.h"
#include "shell/studies/study.h"
#include "shell/studies/uncertainty.h"
#include "platform/delimited.h"
#include "tests/shell/command_line_run.h"
#include "tests/shell/example_workdir.h"

namespace pondara::studies {
namespace {

// Five days with two storms heavy enough to overflow a small garden.
std::shared_ptr<RainfallRecord> stormy_days() {
  auto r = std::make_shared<RainfallRecord>();
  for (std::size_t h = 0; h <= 120; ++h) {
    r->time.push_back(static_cast<double>(h));
    r->precipitation.push_back(0);
    r->pet.push_back(0.01);
  }
  for (std::size_t h = 5; h < 10; ++h) r->precipitation[h] = 1.5;
  for (std::size_t h = 80; h < 84; ++h) r->precipitation[h] = 1.0;
  return r;
}

class ClimateStudiesTest : public pondara::testing::ExampleWorkdir {
 protected:
  SoilsTable soils() const { return read_soils_table((dir_ / "soilsQAV.txt").string()); }
  StudyDesign garden(std::vector<NamedValue> more,
                     const std::vector<std::shared_ptr<const RainfallRecord>>& records) const {
    std::vector<NamedValue> values = {
        {"dmin", 15.0},        {"Srz", 60.0}, {"St", 30.0},  {"Nsoil", 4.0},
        {"Kcz", std::nullopt}, {"CN", 75.0},  {"EIA", 90.0}, {"Rd", 3.0}};
    values.insert(values.end(), more.begin(), more.end());
    StudyDesign d = named_design("g", UnitSystem::SI, values);
    for (const auto& r : records) d.rain.push_back({r, "", true});
    return d;
  }
  // The results table's row and the per-year rows: every output as the tables give it.
  static std::vector<std::string> cells(const StudySite& site, const StudyDesign& d,
                                        std::optional<Override> change = {}) {
    const Evaluation e = site.evaluate(d, change);
    std::vector<std::string> out = metric_cells(e);
    for (double v : e.results.as_array()) out.push_back(number_text(v));
    for (const auto& row : per_year_rows("g", e)) out.insert(out.end(), row.begin(), row.end());
    return out;
  }
};

// rain_scale 1, warming 0 and clogging 0 are today's climate and new media, to the bit; a
// rain_scale or warming gives what records changed beforehand give, to the bit, whether a
// design sets it or a sweep's change does.
TEST_F(ClimateStudiesTest, todays_climate_is_identical_and_a_change_is_the_records_changed) {
  const std::shared_ptr<const RainfallRecord> rec = stormy_days();
  const StudySite site(soils(), {});
  const StudyDesign plain = garden({}, {rec});
  EXPECT_EQ(cells(site, garden({{"rain_scale", 1.0}, {"warming", 0.0}, {"clogging", 0.0}}, {rec})),
            cells(site, plain));

  ClimateChange change;
  change.scale = 1.1;
  change.warming_K = 2;
  auto changed = std::make_shared<RainfallRecord>(*rec);
  apply_climate(*changed, change);
  const std::vector<std::string> beforehand = cells(site, garden({}, {changed}));
  EXPECT_EQ(cells(site, garden({{"rain_scale", 1.1}, {"warming", 2.0}}, {rec})), beforehand);
  EXPECT_EQ(cells(site, garden({{"rain_scale", 1.1}}, {rec}), Override{Input::warming, 2}),
            beforehand);
  EXPECT_NE(beforehand, cells(site, plain));

  // Values that mean nothing are refused where they are given.
  for (const auto& [name, value, says] :
       {std::tuple{"clogging", 150.0, "clogging = 150 must be from 0 to 100"},
        std::tuple{"rain_scale", -1.0, "rain_scale = -1 must not be negative"}}) {
    try {
      garden({{name, value}}, {rec});
      ADD_FAILURE() << name;
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(says), std::string::npos) << e.what();
    }
  }
}

// Each further record is one more year of service: the first runs as with new media, the
// later ones on a root zone that lost clogging % a year, and overflow more.
TEST_F(ClimateStudiesTest, clogging_counts_years_of_service_over_the_records) {
  const std::shared_ptr<const RainfallRecord> rec = stormy_days();
  const StudySite site(soils(), {});
  const Evaluation clean = site.evaluate(garden({}, {rec, rec, rec}));
  const Evaluation clogged = site.evaluate(garden({{"clogging", 50.0}}, {rec, rec, rec}));
  ASSERT_EQ(clogged.years.size(), 3u);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(clogged.years[k].service_year, k + 1);
  EXPECT_EQ(per_year_rows("g", clogged)[0], per_year_rows("g", clean)[0]);
  EXPECT_GT(clogged.years[1].Drunoff, clean.years[1].Drunoff);
  EXPECT_GT(clogged.years[2].Drunoff, clogged.years[1].Drunoff);
}

// run --target gives the per-year targets' metrics, from the per-year rows it writes: three
// years of a root zone losing 40 % a year, whose capture falls below 83 % in the third.
TEST_F(ClimateStudiesTest, run_with_targets_gives_the_service_life_of_its_years) {
  pondara::testing::spit(
      dir_ / "d.csv",
      "name,rain,dmin[cm],Srz[cm],St[cm],Nsoil,Kcz,CN,EIA[%],Rd[%],clogging[%/yr]\n"
      "g,rain_desmoines_1990.txt;rain_desmoines_1990.txt;rain_desmoines_1990.txt,15,60,30,4,"
      "auto,75,50,8,40\n");
  const auto o = pondara::testing::run_command_line_in(
      dir_, {"run", "d.csv", "--target", "capture_pct>=83", "-o", "r.csv", "--per-year", "y.csv"});
  ASSERT_EQ(o.status, 0) << o.err;
  const DelimitedTable r = read_delimited((dir_ / "r.csv").string());
  const DelimitedTable y = read_delimited((dir_ / "y.csv").string());
  ASSERT_EQ(y.rows.size(), 3u);
  const std::size_t capture = *y.find_column("capture_pct[%]");
  const std::size_t service = *y.find_column("service_year");
  double life = std::numeric_limits<double>::quiet_NaN();
  for (const auto& row : y.rows) {
    if (std::isnan(life) && std::stod(row[capture]) < 83) life = std::stod(row[service]) - 1;
  }
  ASSERT_FALSE(std::isnan(life)) << "no year fails: the case shows nothing";
  EXPECT_EQ(r.rows[0][*r.find_column("service_life[yr]")], number_text(life));
  EXPECT_EQ(life, 2);
  EXPECT_EQ(y.rows[2][service], "3");
}

// The per-year targets: the whole years before the first failing year, the share of years
// over the overflow target, nothing when no target applies per year; a service life that
// no year ends holds any lower limit.
TEST(year_targets, give_the_service_life_and_the_years_over_the_overflow_target) {
  Evaluation e;
  const double overflows[] = {1, 1, 3, 1, 4};
  const double ponding[] = {10, 10, 10, 80, 10};
  for (int k = 0; k < 5; ++k) {
    YearRow y;
    y.service_year = k + 1;
    y.overflows = overflows[k];
    y.longest_ponding_h = ponding[k];
    e.years.push_back(y);
  }
  add_year_target_metrics(e, {parse_target("overflows_per_year<=2")});
  EXPECT_EQ(e.metrics.service_life, 2);
  EXPECT_EQ(e.metrics.p_year_over_overflow_target, 0.4);
  add_year_target_metrics(
      e, {parse_target("max_overflows_in_a_year<=5"), parse_target("max_ponding_h<=72")});
  EXPECT_EQ(e.metrics.service_life, 3);
  EXPECT_EQ(e.metrics.p_year_over_overflow_target, 0);
  add_year_target_metrics(e, {parse_target("max_ponding_h<=100")});
  EXPECT_TRUE(std::isnan(e.metrics.service_life));
  EXPECT_TRUE(std::isnan(e.metrics.p_year_over_overflow_target));
  EXPECT_TRUE(parse_target("service_life>=20").holds(e.metrics.service_life));
  EXPECT_FALSE(parse_target("service_life>=20").holds(3));
}

// In an uncertainty summary a sample in which no year fails lasts beyond the record: it
// counts as infinite beside samples with a service life, and alone gives empty cells.
TEST(year_targets, a_summary_counts_a_service_life_beyond_the_record) {
  EXPECT_EQ(summary_cells({"1", "2", "", "", "", ""}, true),
            (std::vector<std::string>{"inf", "1.25", "inf", "inf"}));
  EXPECT_EQ(summary_cells({"1", "2", "", "", "", ""}), summary_cells({"1", "2"}));
  EXPECT_EQ(summary_cells({"", ""}, true), std::vector<std::string>(4));
}

// Ten years or more give the overflow count's 1-in-2 and 1-in-10 year values (the 50th and
// 90th percentiles of the yearly counts); fewer give none.
TEST_F(ClimateStudiesTest, return_periods_need_ten_years) {
  const StudySite site(soils(), {});
  std::vector<std::shared_ptr<const RainfallRecord>> years;
  for (int k = 0; k < 10; ++k) {
    auto r = stormy_days();
    for (double& d : r->precipitation) d = d * (0.2 + 0.2 * k);
    years.push_back(r);
  }
  const Evaluation ten = site.evaluate(garden({}, years));
  std::vector<double> counts;
  for (const YearRow& y : ten.years) counts.push_back(y.overflows);
  EXPECT_EQ(ten.metrics.overflows_1in2, percentile(counts, 50));
  EXPECT_EQ(ten.metrics.overflows_1in10, percentile(counts, 90));
  EXPECT_FALSE(std::isnan(ten.metrics.overflows_1in2));
  years.pop_back();
  const Evaluation nine = site.evaluate(garden({}, years));
  EXPECT_TRUE(std::isnan(nine.metrics.overflows_1in2));
  EXPECT_TRUE(std::isnan(nine.metrics.overflows_1in10));
}

}  // namespace
}  // namespace pondara::studies
