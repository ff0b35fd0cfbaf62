// Running design tables: the same bits as the batch, metrics, dates, sweeps, sizing and the
// command line's messages.
#include "shell/studies/study.h"

#include <gtest/gtest.h>

#include "tests/platform/expect_error.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/shell/command_line_run.h"
#include "tests/shell/example_workdir.h"
#include "tests/shell/short_records.h"
#include "model/io/soils_reader.h"
#include "model/output_fields.h"
#include "platform/delimited.h"
#include "platform/error.h"
#include "shell/batch/batch_driver.h"
#include "shell/cli.h"
#include "shell/batch/rainfall.h"
#include "shell/studies/sizing.h"
#include "shell/studies/sweep.h"
#include "tests/test_paths.h"

namespace fs = std::filesystem;

namespace pondara::studies {
namespace {

using pondara::testing::slurp;
using pondara::testing::spit;

using pondara::testing::message_of;

// The example's run-definition file as a design table: the batch's own header names, one
// row per run, the rainfall stem in the rain column.
std::string design_table_of_definition(const fs::path& definition, const std::string& extra_header,
                                       const std::string& extra_cells) {
  std::istringstream in(slurp(definition));
  std::string line, out;
  std::getline(in, line);  // run count
  std::getline(in, line);  // header
  out = "name\t" + line + extra_header + "\n";
  int k = 0;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    out += "run" + std::to_string(++k) + "\t" + line + extra_cells + "\n";
  }
  return out;
}

class StudyTest : public pondara::testing::ExampleWorkdir {
 protected:
  std::vector<Evaluation> run_table(const std::string& csv_text, TableOptions o = {}) {
    spit(dir_ / "d.csv", csv_text);
    table_ = read_design_table((dir_ / "d.csv").string(), o);
    site_ = std::make_unique<StudySite>(table_, "");
    return run_designs(*site_, RunSettings{});
  }

  DesignTable table_;
  std::unique_ptr<StudySite> site_;
};

// Every summary number the batch computes, compared to the last bit.
void expect_same_bits(const SummaryRow& batch, const RunResults& r) {
  EXPECT_EQ(batch.Dprecip, r.Dprecip);
  EXPECT_EQ(batch.Drunon, r.Drunon);
  EXPECT_EQ(batch.Drunoff, r.Drunoff);
  EXPECT_EQ(batch.Devap, r.Devap);
  EXPECT_EQ(batch.Drecharge, r.Drecharge);
  EXPECT_EQ(batch.Dudrain, r.Dudrain);
  EXPECT_EQ(batch.StayDpth, r.Dprecip - r.Drunoff - r.Dudrain);
  EXPECT_EQ(batch.tctpmax, r.tctpmax);
  EXPECT_EQ(batch.inot, r.inot);
}

// On a few weeks of each record: the study and the batch share every step of a run.
TEST_F(StudyTest, run_gives_the_batchs_bits_for_the_examples_designs) {
  pondara::testing::shorten_example_records(dir_);
  struct Case {
    const char* definition;
    UnitSystem units;
    const char* extra_header;  // the same designs, said another way
    const char* extra_cells;
  };
  const std::vector<Case> cases = {
      {"designs", UnitSystem::SI, "", ""},
      {"designs", UnitSystem::SI, "\tTribA[m2]\tSd[cm]\tKrz[cm/h]", "\t1000\t0.35\t10"},
      {"designs_us", UnitSystem::US, "", ""},
      {"designs_us", UnitSystem::US, "\tTribA[m2]\tKst[in/h]", "\t1000\t15"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.definition) + c.extra_header);
    BatchSettings b;
    b.input = c.definition;
    b.output = "summary";
    b.units = c.units;
    b.workdir = dir_;
    const BatchResult batch = run_batch(b);
    TableOptions o;
    o.units = c.units;
    const std::vector<Evaluation> run =
        run_table(design_table_of_definition(dir_ / (std::string(c.definition) + ".txt"),
                                             c.extra_header, c.extra_cells),
                  o);
    ASSERT_EQ(run.size(), batch.rows.size());
    for (std::size_t i = 0; i < run.size(); ++i) {
      SCOPED_TRACE("run " + std::to_string(i + 1));
      expect_same_bits(batch.rows[i], run[i].results);
    }
  }
}

TEST_F(StudyTest, whole_record_and_kcz_auto_give_the_batchs_bits_where_they_agree) {
  // The example's conductivities are those of its soils table, and its runs read whole
  // one-year files, so leaving both to the defaults changes nothing.
  BatchSettings b;
  b.input = "designs";
  b.output = "summary";
  b.workdir = dir_;
  const BatchResult batch = run_batch(b);
  const std::vector<Evaluation> run = run_table(
      "name,rain,dmin[cm],Srz[cm],St[cm],Nsoil,Urate[cm/h],CN,EIA[%],Rd[%]\n"
      "a,rain_desmoines_2005.txt,15,60,0,3,0,75,50,10\n"
      "b,rain_desmoines_1990.txt,15,60,30,4,0,75,50,10\n"
      "c,rain_columbus_1993.txt,15,60,30,6,2.5,80,70,8\n");
  ASSERT_EQ(run.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    expect_same_bits(batch.rows[i], run[i].results);
    EXPECT_EQ(run[i].rundays, std::vector<double>{365});
    EXPECT_EQ(run[i].metrics.years, 1.0);
  }
}

TEST_F(StudyTest, the_bundled_design_table_is_the_example_batch) {
  pondara::testing::shorten_example_records(dir_);
  BatchSettings b;
  b.input = "designs";
  b.output = "summary";
  b.workdir = dir_;
  const BatchResult batch = run_batch(b);
  const std::vector<Evaluation> run =
      run_table(slurp(fs::path(PONDARA_SOURCE_DIR) / "examples/designs.csv"));
  ASSERT_EQ(run.size(), batch.rows.size());
  for (std::size_t i = 0; i < run.size(); ++i) expect_same_bits(batch.rows[i], run[i].results);
}

TEST_F(StudyTest, several_rainfall_files_add_up_file_by_file) {
  const std::vector<Evaluation> run = run_table(
      "name,rain,dmin[cm],Srz[cm],St[cm],Nsoil,CN,EIA[%],Rd[%]\n"
      "both,rain_desmoines_1990.txt;rain_desmoines_2005.txt,15,60,30,4,75,50,10\n"
      "wet,rain_desmoines_1990.txt,15,60,30,4,75,50,10\n"
      "dry,rain_desmoines_2005.txt,15,60,30,4,75,50,10\n");
  const RunResults& both = run[0].results;
  const RunResults& wet = run[1].results;
  const RunResults& dry = run[2].results;
  EXPECT_EQ(both.Dprecip, wet.Dprecip + dry.Dprecip);
  EXPECT_EQ(both.Drunoff, wet.Drunoff + dry.Drunoff);
  EXPECT_EQ(both.tstponded, wet.tstponded + dry.tstponded);
  EXPECT_EQ(both.inot, wet.inot + dry.inot);
  EXPECT_EQ(both.tctpmax, std::max(wet.tctpmax, dry.tctpmax));
  EXPECT_EQ(run[0].metrics.years, 2.0);
  EXPECT_EQ(run[0].simulations, 2u);
  EXPECT_EQ(run[0].metrics.overflows_per_year, (wet.inot + dry.inot) / 2);
}

// Whole years in the plain build: a thread's share of the work must not show in any bit.
TEST_F(StudyTest, results_and_sizes_do_not_depend_on_the_jobs) {
  pondara::testing::shorten_example_records_when_sanitized(dir_);
  spit(dir_ / "d.csv", design_table_of_definition(dir_ / "designs.txt", "", ""));
  table_ = read_design_table((dir_ / "d.csv").string());
  const StudySite site(table_, "");
  SizingSettings s;
  s.lo = 2;
  s.hi = 20;
  s.tolerance = 0.5;
  s.targets = {parse_target("overflows_per_year<=3")};
  std::vector<std::vector<std::array<double, 12>>> results;
  std::vector<std::vector<std::optional<double>>> sizes;
  for (unsigned jobs : {1u, 2u, 3u}) {
    RunSettings r;
    r.jobs = jobs;
    results.emplace_back();
    for (const Evaluation& e : run_designs(site, r)) results.back().push_back(e.results.as_array());
    s.jobs = jobs;
    sizes.emplace_back();
    for (const SizingResult& x : size_designs(site, s)) sizes.back().push_back(x.size);
  }
  EXPECT_EQ(results[1], results[0]);
  EXPECT_EQ(results[2], results[0]);
  EXPECT_EQ(sizes[1], sizes[0]);
  EXPECT_EQ(sizes[2], sizes[0]);
}

TEST(metrics, follow_their_definitions) {
  RunResults r;
  r.Dprecip = 200;
  r.Drunon = 80;
  r.Drunoff = 8;
  r.Dudrain = 12;
  r.Drecharge = 40;
  r.tctpmax = 30.5;
  r.tstponded = 300;
  r.inot = 6;
  const Metrics m = metrics_of(r, 3 * 8760);
  EXPECT_EQ(m.years, 3);
  EXPECT_EQ(m.overflows_per_year, 2);
  EXPECT_EQ(m.max_ponding_h, 30.5);
  EXPECT_EQ(m.ponded_h_per_year, 100);
  EXPECT_EQ(m.stayon_pct, 90);      // (200 - 8 - 12) / 200
  EXPECT_EQ(m.capture_pct, 90);     // (80 - 8) / 80
  EXPECT_EQ(m.underdrain_pct, 15);  // 12 / 80
  EXPECT_EQ(m.recharge_pct, 50);    // 40 / 80
}

TEST(dates, count_hours_across_months_years_and_leap_days) {
  struct Case {
    RecordStart start;
    double hours;
    const char* basis;
    const char* text;
  };
  const std::vector<Case> cases = {
      {{1990, 1, 1, 0, 0}, 0, "", "1990-01-01T00:00"},
      {{1990, 1, 1, 0, 0}, 8759, "LST", "1990-12-31T23:00 LST"},
      {{1992, 2, 28, 12, 0}, 12, "", "1992-02-29T00:00"},
      {{1900, 2, 28, 0, 0}, 24, "", "1900-03-01T00:00"},
      {{2000, 2, 28, 0, 0}, 24, "", "2000-02-29T00:00"},
      {{2005, 12, 31, 23, 30}, 0.75, "UTC", "2006-01-01T00:15 UTC"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(date_time_after(c.start, c.hours, c.basis), c.text);
  }
}

// A record that knows when it starts: the dates of its longest ponding and largest
// overflow point at hours the hourly water balance shows ponded and overflowing (a few weeks
// of the record, dated from 1 January).
TEST_F(StudyTest, a_record_with_a_start_date_dates_its_longest_ponding_and_largest_overflow) {
  pondara::testing::shorten_example_records(dir_);
  spit(dir_ / "d.csv",
       "name,rain,dmin[cm],Srz[cm],St[cm],Nsoil,CN,EIA[%],Rd[%]\n"
       "g,rain_desmoines_1990.txt,15,60,30,4,75,50,4\n");
  table_ = read_design_table((dir_ / "d.csv").string());
  const RecordReader dated = [](const std::string& path, std::size_t records, UnitSystem u) {
    auto r = std::make_shared<RainfallRecord>(*read_rainfall(path, records, u));
    r->start = RecordStart{1990, 1, 1, 0, 0};
    r->time_basis = "LST";
    return std::shared_ptr<const RainfallRecord>(r);
  };
  const StudySite site(table_, "", dated);
  const Evaluation e = site.evaluate(site.designs()[0], std::nullopt, (dir_ / "g").string());
  ASSERT_GT(e.results.inot, 0);
  ASSERT_FALSE(e.longest_ponding_start.empty());
  ASSERT_FALSE(e.largest_overflow_start.empty());

  // Hours since 1 January from the texts.
  auto hour_of = [](const std::string& text) {
    const int month = std::stoi(text.substr(5, 2)), day = std::stoi(text.substr(8, 2));
    const int hour = std::stoi(text.substr(11, 2));
    static const int before[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    return (before[month - 1] + day - 1) * 24 + hour;
  };
  EXPECT_EQ(e.longest_ponding_start.substr(16), " LST");
  // The time series written beside: hour, ..., ponding depth in column 3, overflow in 5.
  std::istringstream wb(slurp(dir_ / "g_WB.txt"));
  std::string line;
  std::getline(wb, line);
  std::map<int, std::pair<double, double>> pond_and_overflow;
  while (std::getline(wb, line)) {
    std::istringstream f(line);
    double t = 0, runon = 0, pond = 0, infil = 0, overflow = 0;
    f >> t >> runon >> pond >> infil >> overflow;
    pond_and_overflow[static_cast<int>(t)] = {pond, overflow};
  }
  const int ponding = hour_of(e.longest_ponding_start);
  for (int h = ponding + 1; h < ponding + static_cast<int>(e.results.tctpmax); ++h) {
    EXPECT_GT(pond_and_overflow[h].first, 0) << "hour " << h;
  }
  const int overflow = hour_of(e.largest_overflow_start);
  EXPECT_GT(pond_and_overflow[overflow].second, 0);
  EXPECT_EQ(pond_and_overflow[overflow - 1].second, 0);

  // Without a start date there are no dates.
  const StudySite undated(table_, "");
  const Evaluation plain = undated.evaluate(undated.designs()[0]);
  EXPECT_EQ(plain.longest_ponding_start, "");
  EXPECT_EQ(plain.largest_overflow_start, "");
  EXPECT_EQ(plain.results.as_array(), e.results.as_array());
}

TEST_F(StudyTest, results_table_has_units_in_its_header_and_reads_back_the_same_numbers) {
  spit(dir_ / "d.csv",
       "name,rain,dmin[cm],Srz[cm],St[cm],Nsoil,CN,EIA[%],Rd[%]\n"
       "g,rain_desmoines_1990.txt,15,60,30,4,75,50,10\n");
  RunSettings s;
  run_command((dir_ / "d.csv").string(), (dir_ / "r.csv").string(), {}, "", s);
  const DelimitedTable r = read_delimited((dir_ / "r.csv").string());
  EXPECT_EQ(r.header, results_header(UnitSystem::SI));
  ASSERT_EQ(r.rows.size(), 1u);
  table_ = read_design_table((dir_ / "d.csv").string());
  const StudySite site(table_, "");
  const Evaluation e = site.evaluate(site.designs()[0]);
  auto cell = [&](const std::string& name) {
    for (std::size_t k = 0; k < r.header.size(); ++k) {
      if (r.header[k] == name) return std::stod(r.rows[0][k]);
    }
    ADD_FAILURE() << "no column " << name;
    return 0.0;
  };
  EXPECT_EQ(cell("Drunoff[cm]"), e.results.Drunoff);
  EXPECT_EQ(cell("Dstore[cm]"), e.results.Dstore);
  EXPECT_EQ(cell("Kcz[cm/h]"), 0.34);  // loam in the example's soils table
  EXPECT_EQ(cell("Arg[m2]"), 100);
  EXPECT_EQ(cell("overflows_per_year[1/yr]"), e.metrics.overflows_per_year);
  // The facility's size: Rd % of the 1,000 m2 tributary area, and the depths (over the
  // facility plus its tributary area) as volumes over those 1,100 m2.
  EXPECT_EQ(cell("area[m2]"), 10.0 / 100 * 1000);
  EXPECT_DOUBLE_EQ(cell("inflow_volume[m3]"), e.results.Drunon / 100 * 1100);
  EXPECT_DOUBLE_EQ(cell("overflow_volume[m3]"), e.results.Drunoff / 100 * 1100);
  EXPECT_DOUBLE_EQ(cell("underdrain_volume[m3]"), e.results.Dudrain / 100 * 1100);
  EXPECT_DOUBLE_EQ(cell("recharge_volume[m3]"), e.results.Drecharge / 100 * 1100);
  EXPECT_GT(cell("inflow_volume[m3]"), cell("overflow_volume[m3]"));
}

TEST_F(StudyTest, outputs_never_replace_inputs_and_missing_files_are_named) {
  const std::string header = "name,rain,dmin[cm],Srz[cm],Nsoil,CN,EIA[%],Rd[%]\n";
  spit(dir_ / "d.csv", header + "rain_desmoines_1990,rain_desmoines_1990.txt,15,60,4,75,50,10\n");
  spit(dir_ / "m.csv", header + "g,rain_desmoines_1909.txt,15,60,4,75,50,10\n");
  const std::string d = (dir_ / "d.csv").string();
  RunSettings s;
  EXPECT_EQ(message_of([&] { run_command(d, d, {}, "", s); }),
            "the output '" + d + "' would replace the input file '" + d + "': choose another name");
  const std::string rain = (dir_ / "rain_desmoines_1990.txt").string();
  EXPECT_EQ(
      message_of([&] { run_command(d, rain, {}, "", s); }),
      "the output '" + rain + "' would replace the input file '" + rain + "': choose another name");
  s.details_dir = dir_.string();
  EXPECT_EQ(
      message_of([&] { run_command(d, (dir_ / "r.csv").string(), {}, "", s); }),
      "the report '" + rain + "' would replace the input file '" + rain + "': choose another name");
  EXPECT_EQ(message_of([&] {
              run_command((dir_ / "m.csv").string(), (dir_ / "r.csv").string(), {}, "", {});
            }),
            (dir_ / "m.csv").string() +
                ", line 2, field 2: column 'rain': rainfall file not "
                "found: '" +
                (dir_ / "rain_desmoines_1909.txt").string() + "' (nor with .txt)");
  EXPECT_FALSE(fs::exists(dir_ / "r.csv"));
}

TEST(sweep, takes_lists_and_ranges) {
  struct Case {
    const char* spec;
    std::vector<std::string> values;
  };
  const std::vector<Case> cases = {
      {"Rd=5,10,15", {"5", "10", "15"}},
      {"Rd=0.1:0.5:0.1", {"0.1", "0.2", "0.3", "0.4", "0.5"}},
      {"Srz[in]=12:24:6", {"12", "18", "24"}},
      {"Rd=5:6:0.4", {"5", "5.4", "5.8"}},
      {"Kcz=auto,0.5", {"auto", "0.5"}},
      {"rain=a.txt;b.txt,c.txt", {"a.txt;b.txt", "c.txt"}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_vary(c.spec).values, c.values) << c.spec;
}

TEST(sweep, rejects_what_gives_no_designs) {
  struct Case {
    const char* spec;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"Rd", "--vary 'Rd': expected NAME=LIST or NAME=START:STOP:STEP"},
      {"Rd=", "--vary 'Rd=': no values"},
      {"Rd=20:5:1", "--vary 'Rd=20:5:1': empty range (STOP is below START)"},
      {"Rd=5:20:0", "--vary 'Rd=5:20:0': the step must be above 0"},
      {"Rd=5:20", "--vary 'Rd=5:20': START:STOP:STEP takes three numbers"},
      {"Rd=5,,10", "--vary 'Rd=5,,10': an empty value in the list"},
      {"Rd=five", "--vary 'Rd=five': 'five' is not a number"},
  };
  for (const Case& c : cases) EXPECT_EQ(message_of([&] { parse_vary(c.spec); }), c.message);
}

TEST(sweep, is_the_product_over_every_base_row_with_names) {
  const DesignTable base =
      design_table_of(parse_delimited("name,rain,dmin[cm],Srz[cm],Nsoil,CN,EIA[%],Rd[%]\n"
                                      "a,r1.txt,15,60,4,75,50,10\n"
                                      "b,r2.txt,15,60,5,75,50,10\n",
                                      "b.csv"));
  const DelimitedTable t = sweep(
      base, {parse_vary("Rd=5,10"), parse_vary("St=0,30"), parse_vary("rain=x/wet.txt;dry.txt")});
  EXPECT_EQ(t.header, (std::vector<std::string>{"name", "rain", "dmin[cm]", "Srz[cm]", "Nsoil",
                                                "CN", "EIA[%]", "Rd[%]", "St[cm]"}));
  ASSERT_EQ(t.rows.size(), 8u);
  const std::vector<std::string> names = {
      "a_Rd5_St0_wet+dry", "a_Rd5_St30_wet+dry", "a_Rd10_St0_wet+dry", "a_Rd10_St30_wet+dry",
      "b_Rd5_St0_wet+dry", "b_Rd5_St30_wet+dry", "b_Rd10_St0_wet+dry", "b_Rd10_St30_wet+dry"};
  for (std::size_t i = 0; i < t.rows.size(); ++i) EXPECT_EQ(t.rows[i][0], names[i]);
  EXPECT_EQ(t.rows[6], (std::vector<std::string>{"b_Rd10_St0_wet+dry", "x/wet.txt;dry.txt", "15",
                                                 "60", "5", "75", "50", "10", "0"}));
  EXPECT_EQ(message_of([&] { sweep(base, {parse_vary("Srz[in]=12")}); }),
            "--vary Srz[in]: the base table's column is Srz[cm]; give the values in its unit");
  EXPECT_EQ(message_of([&] { sweep(base, {parse_vary("Arg=100")}); }),
            "--vary Arg: the base table sets the facility area with the other of Rd and Arg");
  EXPECT_EQ(message_of([&] { sweep(base, {parse_vary("colour=1")}); }),
            "--vary colour: unknown input 'colour'");
}

TEST(targets, parse_and_compare) {
  struct Case {
    const char* text;
    const char* metric;
    Target::Op op;
    double value;
    double holds_at, fails_at;
  };
  const std::vector<Case> cases = {
      {"overflows_per_year<=2", "overflows_per_year", Target::Op::le, 2, 2, 2.5},
      {"max_ponding_h < 48", "max_ponding_h", Target::Op::lt, 48, 47.75, 48},
      {"stayon_pct>=90", "stayon_pct", Target::Op::ge, 90, 90, 89.9},
      {"capture_pct>95.5", "capture_pct", Target::Op::gt, 95.5, 95.6, 95.5},
      {"inot<=3", "inot", Target::Op::le, 3, 3, 4},
  };
  for (const Case& c : cases) {
    const Target t = parse_target(c.text);
    EXPECT_EQ(t.metric, c.metric);
    EXPECT_EQ(t.op, c.op);
    EXPECT_EQ(t.value, c.value);
    EXPECT_TRUE(t.holds(c.holds_at)) << c.text;
    EXPECT_FALSE(t.holds(c.fails_at)) << c.text;
  }
  EXPECT_EQ(message_of([] { parse_target("overflow_per_year<=2"); }),
            "--target 'overflow_per_year<=2': unknown metric 'overflow_per_year' (did you mean "
            "overflows_per_year?) (metrics: years, overflows_per_year, max_ponding_h, "
            "ponded_h_per_year, stayon_pct, capture_pct, "
            "underdrain_pct, recharge_pct, max_overflows_in_a_year, p85_day_depth, p90_day_depth, "
            "p95_day_depth, storm_capture_pct, p90_storm_capture_pct, drawdown_h, "
            "storm_overflow_depth, overflows_1in2, overflows_1in10, service_life, "
            "p_year_over_overflow_target; or one of the twelve results, e.g. inot; or a "
            "pollutant's column, e.g. TSS_load_reduction)");
  // A pollutant's column misspelt after the pollutant's name is told by that name.
  EXPECT_NE(message_of([] {
              parse_target("TSS_load_reducton>=80");
            }).find("unknown metric 'TSS_load_reducton' (did you mean TSS_load_reduction?)"),
            std::string::npos);
  EXPECT_EQ(message_of([] { parse_target("overflows_per_year=2"); }),
            "--target 'overflows_per_year=2': '=' is not an operator (did you mean <=?); the "
            "operators are <=, <, >= and >, e.g. overflows_per_year<=2");
  EXPECT_EQ(message_of([] { parse_target("max_overflows_in_a_year=<2"); }),
            "--target 'max_overflows_in_a_year=<2': '=<' is not an operator (did you mean <=?); "
            "the operators are <=, <, >= and >, e.g. max_overflows_in_a_year<=2");
  EXPECT_EQ(message_of([] { parse_target("capture_pct=>90"); }),
            "--target 'capture_pct=>90': '=>' is not an operator (did you mean >=?); the "
            "operators are <=, <, >= and >, e.g. capture_pct>=90");
  EXPECT_EQ(message_of([] { parse_target("overflows_per_year<=two"); }),
            "--target 'overflows_per_year<=two': 'two' is not a number");
}

TEST(sizing_range, rejects_empty_ranges_and_what_is_no_size) {
  struct Case {
    Input vary;
    std::optional<double> lo, hi;
    double tolerance;
    const char* message;
  };
  const std::vector<Case> cases = {
      {Input::Rd, 10, 10, 0.1, "--range 10:10: empty range (HI must be above LO)"},
      {Input::Rd, 20, 5, 0.1, "--range 20:5: empty range (HI must be above LO)"},
      {Input::Rd, 1, 50, 0, "--tolerance 0: must be above 0"},
      {Input::Srz, {}, {}, 0.1, "--vary Srz needs --range LO:HI"},
      {Input::Nsoilnumber, 1, 11, 0.1,
       "--vary Nsoilnumber: a soil number or the run length is "
       "not a size"},
  };
  for (const Case& c : cases) {
    SizingSettings s;
    s.vary = c.vary;
    s.lo = c.lo;
    s.hi = c.hi;
    s.tolerance = c.tolerance;
    s.targets = {parse_target("inot<=1")};
    EXPECT_EQ(message_of([&] { sizing_range(s); }), c.message);
  }
}

// The options of the size command and of Python's size(), made settings by one rule.
TEST(sizing_settings, refuses_as_the_size_command_and_keeps_what_is_given) {
  const auto with = [](auto change) {
    SizingOptions o;
    o.targets = {"inot<=1"};
    change(o);
    return o;
  };
  struct Case {
    SizingOptions options;
    const char* message;
  };
  const std::vector<Case> cases = {
      {with([](SizingOptions& o) { o.vary = "Rdd"; }), "--vary Rdd: unknown input"},
      {with([](SizingOptions& o) { o.vary = "dmin"; }), "--vary dmin needs --range LO:HI"},
      {with([](SizingOptions& o) { o.targets.clear(); }), "size needs at least one --target"},
      {with([](SizingOptions& o) { o.targets = {"inot=1"}; }),
       "--target 'inot=1': '=' is not an operator (did you mean <=?)"},
      {with([](SizingOptions& o) { o.targets = {"inot"}; }),
       "--target 'inot': expected METRIC<=NUMBER (or <, >=, >)"},
      {with([](SizingOptions& o) {
         o.uncertain = {"Kcz=lognormal(auto,3)"};
         o.samples = 2'000'000;
         o.reliability = 0.9;
       }),
       "--samples 2000000: a whole number from 1 to 1000000"},
      {with([](SizingOptions& o) { o.uncertain = {"Kcz=lognormal(auto,3)"}; }),
       "--uncertain needs --samples N, the number of samples drawn"},
      {with([](SizingOptions& o) { o.seed = "4"; }), "--seed needs --uncertain"},
      {with([](SizingOptions& o) {
         o.uncertain = {"Kcz=lognormal(auto,3)"};
         o.samples = 5;
       }),
       "--uncertain needs --reliability P, the share of samples that must meet every target "
       "(e.g. 0.9)"},
  };
  for (const Case& c : cases) {
    const std::string message = message_of([&] { sizing_settings(c.options); });
    EXPECT_EQ(message.substr(0, std::string(c.message).size()), c.message) << message;
  }

  const SizingSettings plain = sizing_settings(with([](SizingOptions& o) {
    o.vary = "Urate";
    o.range = std::pair{0.5, 4.0};
    o.tolerance = 0.01;
    o.jobs = 3;
    o.strict = true;
  }));
  EXPECT_EQ(plain.vary, Input::Urate);
  EXPECT_EQ(plain.lo, 0.5);
  EXPECT_EQ(plain.hi, 4.0);
  EXPECT_EQ(plain.tolerance, 0.01);
  EXPECT_EQ(plain.samples, 0u);  // no sizes between the ends by default
  EXPECT_EQ(plain.draws, 0u);
  EXPECT_EQ(plain.jobs, 3u);
  EXPECT_TRUE(plain.strict);
  ASSERT_EQ(plain.targets.size(), 1u);
  EXPECT_EQ(plain.targets[0].text, "inot<=1");

  const SizingSettings reliable = sizing_settings(with([](SizingOptions& o) {
    o.uncertain = {"Kcz=lognormal(auto,3)"};
    o.samples = 40;  // the draws, when inputs are uncertain
    o.reliability = 0.9;
  }));
  EXPECT_EQ(reliable.samples, 0u);
  EXPECT_EQ(reliable.draws, 40u);
  EXPECT_EQ(reliable.seed, 1u);
  ASSERT_EQ(reliable.uncertain.size(), 1u);
  EXPECT_EQ(sizing_settings(with([](SizingOptions& o) {
              o.uncertain = {"Kcz=lognormal(auto,3)"};
              o.samples = 40;
              o.seed = " 77 ";
              o.reliability = 0.9;
            })).seed,
            77u);
}

// The size found agrees with a brute-force sweep on a fine grid: the first grid size that
// meets every target lies within one grid step above it, and it meets them itself. Whole
// years in the plain build, where a year's storms shape the curves.
TEST_F(StudyTest, size_agrees_with_a_brute_force_sweep) {
  pondara::testing::shorten_example_records_when_sanitized(dir_);
  spit(dir_ / "d.csv",
       "name,rain,dmin[cm],Srz[cm],St[cm],Nsoil,CN,EIA[%],Rd[%]\n"
       "loam,rain_desmoines_1990.txt,15,60,30,4,75,50,10\n"
       "clay_drain,rain_columbus_1993.txt,20,45,45,11,80,90,5\n");
  table_ = read_design_table((dir_ / "d.csv").string());
  const StudySite site(table_, "");
  struct Case {
    std::size_t row;
    std::vector<std::string> targets;
    Input vary;
    double lo, hi, step, tolerance;
  };
  // A few weeks' overflows count 13 to the year each, and the loam garden overflows there
  // at least once at any size: the short records' target allows two.
  const std::string few_overflows =
      pondara::testing::sanitized_build ? "overflows_per_year<=27" : "overflows_per_year<=1";
  const std::vector<Case> cases = {
      {0, {few_overflows}, Input::Rd, 2, 20, 0.25, 0.1},
      {0, {"max_ponding_h<=72", "capture_pct>=85"}, Input::Rd, 2, 20, 0.25, 0.1},
      {1, {"capture_pct>=50"}, Input::Rd, 2, 20, 0.25, 0.1},
      // An underdrain sized to drain the loam garden within a day.
      {0, {"max_ponding_h<=24"}, Input::Urate, 0, 5, 0.0625, 0.03},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(table_.rows[c.row].name + " " + c.targets.front());
    SizingSettings s;
    s.vary = c.vary;
    s.lo = c.lo;
    s.hi = c.hi;
    s.tolerance = c.tolerance;
    for (const std::string& t : c.targets) s.targets.push_back(parse_target(t));
    const SizingResult r = size_design(site, site.designs()[c.row], s);
    auto holds = [&](const Evaluation& e) {
      for (const Target& t : s.targets) {
        if (!t.holds(*e.value(t.metric))) return false;
      }
      return true;
    };
    std::optional<double> first;
    for (double x = c.lo; x <= c.hi && !first; x += c.step) {
      if (holds(site.evaluate(site.designs()[c.row], Override{c.vary, x}))) first = x;
    }
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(r.size.has_value()) << r.note;
    EXPECT_TRUE(holds(r.evaluation));
    EXPECT_GT(*r.size, *first - c.step);
    EXPECT_LE(*r.size, *first + c.tolerance);
    EXPECT_TRUE(r.warnings.empty());
    // Ends, samples and about log2(range / tolerance) bisections.
    EXPECT_LE(r.simulations, 2 + 3 + 8u);
  }
}

// On a few weeks of the record: the notes and warnings follow from the sizes' metrics.
TEST_F(StudyTest, size_says_why_no_size_works_and_warns_of_a_target_that_is_not_monotone) {
  pondara::testing::shorten_example_records(dir_);
  spit(dir_ / "d.csv",
       "name,rain,dmin[cm],Srz[cm],St[cm],Nsoil,CN,EIA[%],Rd[%]\n"
       "loam,rain_desmoines_1990.txt,15,60,30,4,75,50,10\n");
  table_ = read_design_table((dir_ / "d.csv").string());
  const StudySite site(table_, "");
  SizingSettings s;
  s.lo = 2;
  s.hi = 20;
  // Overflows fall with a larger facility, recharge as a share of inflow rises with it.
  const Evaluation at_lo = site.evaluate(site.designs()[0], Override{Input::Rd, 2});
  const Evaluation at_hi = site.evaluate(site.designs()[0], Override{Input::Rd, 20});
  ASSERT_GT(at_lo.metrics.overflows_per_year, at_hi.metrics.overflows_per_year);
  ASSERT_LT(at_lo.metrics.recharge_pct, at_hi.metrics.recharge_pct);
  const double between = (at_lo.metrics.recharge_pct + at_hi.metrics.recharge_pct) / 2;
  s.targets = {parse_target("inot<=" + number_text(at_hi.results.inot)),
               parse_target("recharge_pct<=" + number_text(between))};
  const SizingResult r = size_design(site, site.designs()[0], s);
  EXPECT_FALSE(r.size.has_value());
  EXPECT_EQ(r.at, 20);
  EXPECT_EQ(r.note, "no Rd in [2, 20] works: at 20, recharge_pct<=" + number_text(between) +
                        " fails (" + number_text(at_hi.metrics.recharge_pct) +
                        "); a target is not monotone over the range");
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_TRUE(
      r.warnings[0].starts_with("design 'loam': target recharge_pct<=" + number_text(between) +
                                " is not monotone in Rd over [2, 20]: it holds at 2 "
                                "but fails at "))
      << r.warnings[0];

  // Every target met at the low end: that end is the answer, with a word of caution.
  s.targets = {parse_target("inot<=" + number_text(at_lo.results.inot))};
  const SizingResult low = size_design(site, site.designs()[0], s);
  EXPECT_EQ(low.size, 2);
  EXPECT_EQ(low.note, "every target holds at the low end of the range; a smaller Rd may do too");
}

// The command line as a user meets it: one line on stderr and status 1 on a mistake; the
// batch's echo only on request.
class CommandLineTest : public StudyTest {
 protected:
  using Outcome = testing::CommandOutcome;
  Outcome run(std::vector<std::string> args) {
    return testing::run_command_line_in(dir_, std::move(args));
  }
};

TEST_F(CommandLineTest, mistakes_are_one_line_on_stderr) {
  spit(dir_ / "typo.csv",
       "name,rain,dmin[cm],Srz[cm],Nsoil,CN,EIA[%],Rdd[%]\n"
       "g,rain_desmoines_1990.txt,15,60,4,75,50,10\n");
  spit(dir_ / "good.csv",
       "name,rain,dmin[cm],Srz[cm],Nsoil,CN,EIA[%],Rd[%]\n"
       "g,rain_desmoines_1990.txt,15,60,4,75,50,10\n");
  spit(dir_ / "area.csv",
       "name,rain,dmin[cm],Srz[cm],Nsoil,CN,EIA[%],Arg[m2]\n"
       "g,rain_desmoines_1990.txt,15,60,4,75,50,100\n");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"run", "typo.csv", "-o", "r.csv"},
       "pondara_multiple: error: typo.csv, line 1, field 8: column 'Rdd[%]': unknown column "
       "(did you mean Rd?)\n"},
      {{"size", "good.csv", "--target", "overflows<=2", "-o", "s.csv"},
       "pondara_multiple: error: --target 'overflows<=2': unknown metric 'overflows' (metrics: "
       "years, overflows_per_year, max_ponding_h, ponded_h_per_year, stayon_pct, capture_pct, "
       "underdrain_pct, recharge_pct, max_overflows_in_a_year, p85_day_depth, p90_day_depth, "
       "p95_day_depth, storm_capture_pct, p90_storm_capture_pct, drawdown_h, "
       "storm_overflow_depth, overflows_1in2, overflows_1in10, service_life, "
       "p_year_over_overflow_target; or one of the twelve results, e.g. inot; or a "
       "pollutant's column, e.g. TSS_load_reduction)\n"},
      {{"size", "good.csv", "--target", "inot<=2", "--range", "30:3", "-o", "s.csv"},
       "pondara_multiple: error: --range 30:3: empty range (HI must be above LO)\n"},
      {{"sweep", "good.csv", "--vary", "Rd=9:3:1", "-o", "w.csv"},
       "pondara_multiple: error: --vary 'Rd=9:3:1': empty range (STOP is below START)\n"},
      {{"run", "designs.txt", "-o", "r.csv"},
       "pondara_multiple: error: designs.txt, line 1: this looks like a batch run-definition "
       "file (line 1 the number of runs); a design table starts with its header line: "
       "name,rain,dmin[cm],... (see docs/studies.md)\n"},
      {{"size", "area.csv", "--target", "inot<=2", "-o", "s.csv"},
       "pondara_multiple: error: area.csv, line 1: --vary Rd: the table gives the facility "
       "area as Arg; vary Arg, or give Rd\n"},
      {{"run", "good.csv", "-o", "good.csv"},
       "pondara_multiple: error: the output 'good.csv' would replace the input file "
       "'good.csv': choose another name\n"},
  };
  for (const Case& c : cases) {
    const Outcome o = run(c.args);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(o.out, "");
  }
  const Outcome ok = run({"run", "good.csv", "-o", "r.csv"});
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.err, "Results written to r.csv\n");  // no progress: stderr is no terminal
}

TEST_F(CommandLineTest, run_help_lists_every_design_input_with_its_units) {
  const Outcome o = run({"run", "--help"});
  EXPECT_EQ(o.status, 0);
  for (const char* line : {
           "\n  Sd                  cm            depression storage of impervious surfaces and "
           "facility (default 0.35)\n",
           "\n  Nsoilnumber, Nsoil  -             native soil number (row of the soils table) "
           "(required)\n",
           "\n  Kcz                 cm/h | in/h   saturated conductivity of the native soil\n",
           "\n  TribA               m2 | acre     tributary area (default 1000 m2)\n",
       }) {
    EXPECT_NE(o.out.find(line), std::string::npos) << line << "\nnot in\n" << o.out;
  }
  for (const DesignField& f : design_fields()) {
    EXPECT_NE(o.out.find("\n  " + std::string(f.name)), std::string::npos) << f.name;
  }
}

TEST_F(CommandLineTest, batch_echoes_only_when_asked) {
  struct Case {
    std::vector<std::string> flags;
    bool echo;
  };
  const std::vector<Case> cases = {{{}, false}, {{"--quiet"}, false}, {{"--echo"}, true}};
  for (const Case& c : cases) {
    std::vector<std::string> args = {"batch", "--input", "designs", "--output", "summary"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const Outcome o = run(args);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(!o.out.empty(), c.echo);
    EXPECT_EQ(slurp(dir_ / "summary.txt"),
              slurp(fs::path(PONDARA_SOURCE_DIR) / "tests/regression/example_summary.txt"));
  }
}

TEST_F(CommandLineTest, sweep_then_size_then_run_from_the_files_they_write) {
  spit(dir_ / "base.csv",
       "name,rain,dmin[cm],Srz[cm],St[cm],Nsoil,CN,EIA[%],Rd[%]\n"
       "g,rain_desmoines_1990.txt,15,60,30,4,75,50,10\n");
  ASSERT_EQ(run({"sweep", "base.csv", "--vary", "Nsoil=3,4", "-o", "swept.csv"}).status, 0);
  const Outcome sized = run({"size", "swept.csv", "--target", "overflows_per_year<=1", "--range",
                             "2:20", "-o", "sized.csv"});
  ASSERT_EQ(sized.status, 0) << sized.err;
  const DelimitedTable t = read_delimited((dir_ / "sized.csv").string());
  ASSERT_EQ(t.rows.size(), 2u);
  EXPECT_EQ(t.rows[0][0], "g_Nsoil3");
  EXPECT_EQ(t.rows[1][0], "g_Nsoil4");
  // The size found sits in the Rd column; the facility's area and volumes and the metrics
  // at it follow the design columns.
  const std::size_t rd = 8, note = t.header.size() - 5;
  ASSERT_EQ(t.header[rd], "Rd[%]");
  EXPECT_EQ(t.header[rd + 1], "area[m2]");
  EXPECT_EQ(t.header[rd + 6], "years[yr]");
  ASSERT_EQ(t.header[note], "note");
  // Then the values the table left to the batch, as run.
  EXPECT_EQ(
      std::vector<std::string>(t.header.begin() + static_cast<long>(note) + 1, t.header.end()),
      (std::vector<std::string>{"Krz[cm/h]", "Kst[cm/h]", "Sd[cm]", "TribA[m2]"}));
  for (const auto& row : t.rows) {
    const double size = std::stod(row[rd]);
    EXPECT_GT(size, 2);
    EXPECT_LE(size, 20);
    EXPECT_EQ(std::stod(row[rd + 1]), size / 100 * 1000);  // area = Rd % of TribA
    EXPECT_LE(std::stod(row[rd + 7]), 1);                  // overflows_per_year
    EXPECT_EQ(row[note], "");
    EXPECT_EQ(std::vector<std::string>(row.begin() + static_cast<long>(note) + 1, row.end()),
              (std::vector<std::string>{"10", "15", "0.35", "1000"}));
  }
}

// Nonsense a study would run into an empty, duplicated or overwritten result is refused,
// naming the option, the file and line or the designs.
TEST_F(CommandLineTest, degenerate_studies_are_refused_by_name) {
  const std::string header = "name,rain,dmin[cm],Srz[cm],Nsoil,CN,EIA[%],Rd[%]\n";
  spit(dir_ / "good.csv", header + "g,rain_desmoines_1990.txt,15,60,4,75,50,10\n");
  spit(dir_ / "empty.csv", header);
  spit(dir_ / "collide.csv",
       header +
           "a,rain_desmoines_1990.txt;rain_desmoines_2005.txt,15,60,4,75,50,10\n"
           "a_1,rain_desmoines_1990.txt,15,60,4,75,50,10\n");
  spit(dir_ / "case.csv", header +
                              "Garden,rain_desmoines_1990.txt,15,60,4,75,50,10\n"
                              "garden,rain_desmoines_1990.txt,15,60,4,75,50,12\n");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"run", "empty.csv", "-o", "r.csv"},
       "empty.csv, line 1: no designs: the table has its header line but no rows"},
      {{"size", "good.csv", "--target", "inot<=2", "--range", "", "-o", "s.csv"},
       "--range '': expected LO:HI, two numbers"},
      {{"size", "good.csv", "--target", "inot<=2", "--range", "1:nan", "-o", "s.csv"},
       "--range '1:nan': expected LO:HI, two numbers"},
      {{"size", "good.csv", "--target", "inot<=nan", "-o", "s.csv"},
       "--target 'inot<=nan': 'nan' is not a number"},
      {{"size", "good.csv", "--target", "overflow_per_year<=2", "-o", "s.csv"},
       "--target 'overflow_per_year<=2': unknown metric 'overflow_per_year' (did you mean "
       "overflows_per_year?) (metrics: "},
      {{"sweep", "good.csv", "--vary", "Rd=5,10", "--vary", "rd=20", "-o", "w.csv"},
       "--vary rd: varies what --vary Rd varies already; give each input once, with all its "
       "values"},
      {{"sweep", "good.csv", "--vary", "Nsoil=3", "--vary", "Nsoilnumber=4", "-o", "w.csv"},
       "--vary Nsoilnumber: varies what --vary Nsoil varies already"},
      {{"run", "collide.csv", "-o", "r.csv", "--details", "det"},
       "collide.csv, line 3: --details: the designs 'a' (line 2) and 'a_1' would both write "
       "a_1.txt; rename one"},
      {{"run", "case.csv", "-o", "r.csv", "--details", "det"},
       "case.csv, line 3: --details: the designs 'Garden' (line 2) and 'garden' would both "
       "write garden.txt; rename one"},
  };
  for (const Case& c : cases) {
    const Outcome o = run(c.args);
    EXPECT_EQ(o.status, 1) << c.args[1];
    const std::string prefix = "pondara_multiple: error: " + c.err;
    EXPECT_EQ(o.err.substr(0, prefix.size()), prefix);
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
  }
  EXPECT_FALSE(fs::exists(dir_ / "r.csv"));
  EXPECT_FALSE(fs::exists(dir_ / "det"));
  // Without --details the same names run.
  EXPECT_EQ(run({"run", "collide.csv", "-o", "r.csv"}).status, 0);
}

// Doubts are warnings on stderr that name the file and place, and errors with --strict.
TEST_F(CommandLineTest, values_far_outside_practice_warn_and_strict_refuses_them) {
  const std::string header = "name,rain,dmin[cm],Srz[cm],Nsoil,CN,EIA[%],Rd[%]\n";
  spit(dir_ / "deep.csv", header + "g,rain_desmoines_1990.txt,15,600,4,75,50,10\n");
  // The example's year in inches, its header naming no unit: read as mm by an SI table.
  std::string inches = slurp(dir_ / "rain_desmoines_1990_in.txt");
  inches.replace(0, inches.find('\n'), "time_h\tprecip\tpet");
  spit(dir_ / "rain_in.txt", inches);
  spit(dir_ / "inches.csv", header + "g,rain_in.txt,15,60,4,75,50,10\n");
  struct Case {
    std::string table;
    std::vector<std::string> warnings;
  };
  const std::vector<Case> cases = {
      {"deep.csv",
       {"pondara_multiple: warning: deep.csv, line 2, field 4: column 'Srz[cm]': Srz = 600 cm: "
        "a root zone deeper than 3 m is far outside practice (a depth in mm typed as cm?)"}},
      {"inches.csv",
       {"pondara_multiple: warning: rain_in.txt, line 1: the header names no depth unit, so it "
        "is read as mm (the table's unit system); name it in the header, e.g. time_h precip_mm "
        "pet_mm",
        // The year is 1,116 mm (43.94 in): read as mm, 43.9 mm.
        "pondara_multiple: warning: rain_in.txt: read as mm, the record gets 43.9 mm (1.73 in) "
        "a year, less than 50 mm; are its depths in inches? (as inches: 1116 mm a year)"}},
  };
  for (const Case& c : cases) {
    const Outcome warned = run({"run", c.table, "-o", "r.csv"});
    EXPECT_EQ(warned.status, 0) << warned.err;
    std::string expected;
    for (const std::string& w : c.warnings) expected += w + "\n";
    EXPECT_EQ(warned.err, expected + "Results written to r.csv\n");
    fs::remove(dir_ / "r.csv");
    const Outcome refused =
        run({"size", c.table, "--target", "inot<=2", "--strict", "-o", "s.csv"});
    EXPECT_EQ(refused.status, 1);
    const std::string first = c.warnings.front();
    EXPECT_EQ(refused.err, "pondara_multiple: error: " +
                               first.substr(std::string("pondara_multiple: warning: ").size()) +
                               " (strict: a doubt is an error)\n");
    EXPECT_FALSE(fs::exists(dir_ / "s.csv"));
  }
}

// The batch reads a file's depths in its unit system, as it always has; one that does not
// fit it (inches read as mm) is run, with a warning naming the file once.
TEST_F(StudyTest, a_batch_warns_of_a_record_in_inches_read_as_mm) {
  std::string inches = slurp(dir_ / "rain_desmoines_1990_in.txt");
  inches.replace(0, inches.find('\n'), "time_h\tprecip\tpet");
  spit(dir_ / "rain_desmoines_1990.txt", inches);
  BatchSettings s;
  s.input = "designs";
  s.output = "summary";
  s.workdir = dir_;
  std::vector<std::string> warnings;
  s.warn = [&](const std::string& w) { warnings.push_back(w); };
  EXPECT_EQ(run_batch(s, {}).rows.size(), 8u);
  // Three runs read the file; it is named once.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].ends_with(
      "rain_desmoines_1990.txt: read as mm, the record gets 43.9 mm (1.73 in) a year, less "
      "than 50 mm; are its depths in inches? (as inches: 1116 mm a year)"))
      << warnings[0];
}

// The columns' units decide every value of the study: an SI table run by the US model runs
// the same garden, its fixed conductivities converted, not read as in/h.
TEST_F(CommandLineTest, an_si_table_run_with_units_us_keeps_its_fixed_values) {
  spit(dir_ / "si.csv",
       "name,rain,dmin[cm],Srz[cm],St[cm],Nsoil,CN,EIA[%],Rd[%]\n"
       "g,rain_desmoines_1990.txt,15,60,30,4,75,50,10\n");
  ASSERT_EQ(run({"run", "si.csv", "-o", "si_out.csv"}).status, 0);
  ASSERT_EQ(run({"run", "si.csv", "--units", "us", "-o", "us_out.csv"}).status, 0);
  const DelimitedTable si = read_delimited((dir_ / "si_out.csv").string());
  const DelimitedTable us = read_delimited((dir_ / "us_out.csv").string());
  auto cell = [](const DelimitedTable& t, const std::string& column) {
    const std::size_t k = static_cast<std::size_t>(
        std::find(t.header.begin(), t.header.end(), column) - t.header.begin());
    EXPECT_LT(k, t.header.size()) << column;
    return k < t.header.size() ? std::stod(t.rows.at(0).at(k)) : std::nan("");
  };
  EXPECT_EQ(cell(si, "Krz[cm/h]"), 10);
  EXPECT_DOUBLE_EQ(cell(us, "Krz[in/h]"), 10 / 2.54);
  EXPECT_DOUBLE_EQ(cell(us, "Kst[in/h]"), 15 / 2.54);
  EXPECT_EQ(cell(us, "Sd[cm]"), 0.35);
  // The same garden: the two models differ only in their own constants (the batch's
  // rounded area factors, the circle constant), well below a tenth of a percent here.
  EXPECT_NEAR(cell(us, "capture_pct[%]"), cell(si, "capture_pct[%]"), 0.1);
  EXPECT_NEAR(cell(us, "Drunoff[in]") * 2.54, cell(si, "Drunoff[cm]"),
              0.001 * cell(si, "Drunon[cm]"));
}

}  // namespace
}  // namespace pondara::studies

namespace pondara::studies {
namespace {

// A study's own tables are design tables: a sizing's table runs at the size found (its
// results to the bit), sizes, sweeps, draws samples and reports again, and a results table
// runs again to the same results.
TEST_F(CommandLineTest, a_sizing_and_a_results_table_flow_on_into_every_study) {
  struct Case {
    const char* header;
    const char* rain;
  };
  for (const Case& c : {Case{"name,rain,dmin[cm],Srz[cm],St[cm],Nsoil,Kcz,CN,EIA[%],Rd[%]",
                             "rain_desmoines_1990.txt"},
                        Case{"name,rain,dmin[in],Srz[in],St[in],Nsoil,Kcz,CN,EIA[%],Rd[%]",
                             "rain_desmoines_1990_in.txt"}}) {
    SCOPED_TRACE(c.header);
    spit(dir_ / "base.csv", std::string(c.header) + "\ng," + c.rain +
                                ",15,60,30,4,auto,75,50,10\nh," + c.rain +
                                ",15,60,30,4,1.5,70,40,10\n");
    const Outcome sized = run({"size", "base.csv", "--target", "overflows_per_year<=1", "--range",
                               "2:20", "-o", "sized.csv"});
    ASSERT_EQ(sized.status, 0) << sized.err;
    const Outcome again = run({"run", "sized.csv", "-o", "again.csv"});
    ASSERT_EQ(again.status, 0) << again.err;
    const DelimitedTable s = read_delimited((dir_ / "sized.csv").string());
    const DelimitedTable r = read_delimited((dir_ / "again.csv").string());
    ASSERT_EQ(r.rows.size(), s.rows.size());
    // Every output the sizing gives, the run gives the same, to the bit, but for what only
    // the targets decide (a run has none).
    std::size_t compared = 0;
    for (std::size_t k = 0; k < s.header.size(); ++k) {
      const OutputField* f = output_field_named(s.header[k]);
      if (f == nullptr || f->group == OutputGroup::study) continue;
      if (s.header[k].starts_with("service_life") || s.header[k] == "p_year_over_overflow_target") {
        continue;
      }
      const std::optional<std::size_t> in_run = r.find_column(s.header[k]);
      ASSERT_TRUE(in_run) << s.header[k];
      for (std::size_t i = 0; i < s.rows.size(); ++i) {
        EXPECT_EQ(r.rows[i][*in_run], s.rows[i][k]) << s.header[k] << ", row " << i + 1;
      }
      ++compared;
    }
    EXPECT_EQ(compared, facility_columns().size() + metric_columns().size() - 2);

    // The results table runs again to the same table.
    ASSERT_EQ(run({"run", "again.csv", "-o", "third.csv"}).status, 0);
    EXPECT_EQ(slurp(dir_ / "third.csv"), slurp(dir_ / "again.csv"));

    // Every other study takes the sizing's table at the size found.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"size", "sized.csv", "--target", "overflows_per_year<=1", "--range", "2:20", "-o",
              "resized.csv"},
             {"sweep", "sized.csv", "--vary", "CN=70,80", "-o", "swept.csv"},
             {"uncertainty", "sized.csv", "--uncertain", "rain_scale=uniform(0.9,1.1)", "--samples",
              "2", "-o", "samples.csv"},
             {"report", "sized.csv", "--target", "overflows_per_year<=1", "-o", "sized.html"}}) {
      const Outcome o = run(args);
      EXPECT_EQ(o.status, 0) << args[0] << ": " << o.err;
    }
    // Sizing again finds the same sizes and gives the same columns (the values the first
    // left to the batch now among the design's); the sweep leaves the old outputs out.
    const DelimitedTable resized = read_delimited((dir_ / "resized.csv").string());
    ASSERT_EQ(resized.header.size(), s.header.size());
    for (std::size_t k = 0; k < s.header.size(); ++k) {
      const std::optional<std::size_t> j = resized.find_column(s.header[k]);
      ASSERT_TRUE(j) << s.header[k];
      for (std::size_t i = 0; i < s.rows.size(); ++i) EXPECT_EQ(resized.rows[i][*j], s.rows[i][k]);
    }
    const DelimitedTable swept = read_delimited((dir_ / "swept.csv").string());
    EXPECT_FALSE(swept.find_column("years[yr]"));
    EXPECT_TRUE(swept.find_column("Rd[%]"));
    EXPECT_EQ(swept.rows.size(), 4u);
  }
}

}  // namespace
}  // namespace pondara::studies

namespace pondara::studies {
namespace {

// Every column of every study table is a design input or a row of the output schema, once,
// headed as the schema heads it in the table's units; the help lists the same.
TEST_F(CommandLineTest, every_study_table_and_the_help_head_their_outputs_as_the_schema_does) {
  for (const UnitSystem units : {UnitSystem::SI, UnitSystem::US}) {
    const bool si = units == UnitSystem::SI;
    SCOPED_TRACE(si ? "SI" : "US");
    spit(dir_ / "d.csv", std::string("name,rain,rundays,dmin[") + (si ? "cm" : "in") +
                             "],Srz,St,Nsoil,CN,EIA[%],Rd[%]\ng," +
                             (si ? "rain_desmoines_1990.txt" : "rain_desmoines_1990_in.txt") +
                             ",30,15,60,30,4,75,50,10\n");
    const std::vector<std::vector<std::string>> commands = {
        {"run", "d.csv", "-o", "r.csv", "--per-year", "y.csv"},
        {"size", "d.csv", "--target", "max_ponding_h[h]<=48", "--range", "2:20", "-o", "s.csv"},
        {"uncertainty", "d.csv", "--uncertain", "rain_scale=uniform(0.9,1.1)", "--samples", "2",
         "--target", "capture_pct<=100", "-o", "u.csv", "--summary", "m.csv"}};
    for (const auto& args : commands) {
      const Outcome o = run(args);
      ASSERT_EQ(o.status, 0) << o.err;
    }
    for (const char* file : {"r.csv", "y.csv", "s.csv", "u.csv", "m.csv"}) {
      SCOPED_TRACE(file);
      const DelimitedTable t = read_delimited((dir_ / file).string());
      std::set<std::string> names;
      for (const std::string& column : t.header) {
        const std::string name = column.substr(0, column.find('['));
        EXPECT_TRUE(names.insert(name).second) << column;
        if (const std::optional<Input> input = design_input_named(name)) {
          // The results table heads every input as run, in the model's unit; the others
          // keep the design's columns as written.
          const std::string unit = design_field(*input).unit(units);
          if (std::string(file) == "r.csv") {
            EXPECT_EQ(column, unit.empty() ? name : name + "[" + unit + "]");
          }
          continue;
        }
        if (name == "rain_scale") continue;
        const OutputField* f = output_field_named(column);
        ASSERT_NE(f, nullptr) << column;
        const bool statistic = name != f->name;
        EXPECT_EQ(column, statistic ? statistic_header(*f, name.substr(name.rfind('_') + 1), units)
                                    : f->header(units));
      }
    }
  }
  const Outcome help = run({"run", "--help"});
  for (const auto& names : {result_columns(), facility_columns(), metric_columns()}) {
    for (const std::string_view n : names) {
      const OutputField& f = output_field(n);
      const std::string si = f.unit(UnitSystem::SI), us = f.unit(UnitSystem::US);
      const std::string listed =
          "  " + std::string(n) +
          (si.empty() ? " " : " [" + (si == us ? si : si + " | " + us) + "]");
      EXPECT_NE(help.out.find(listed), std::string::npos) << listed;
    }
  }
  // The batch's help lists the summary's columns under their historic titles.
  const Outcome batch = run({"batch", "--help"});
  for (const SummaryColumn& c : summary_columns()) {
    EXPECT_NE(batch.out.find("  " + std::string(c.title) + " "), std::string::npos) << c.title;
  }
}

}  // namespace
}  // namespace pondara::studies
