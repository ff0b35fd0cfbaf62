// The batch's own hourly files dated and joined into long records, and the climate changes
// the 'rain' command writes, as a user meets them.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/calendar.h"
#include "shell/batch/rainfall.h"
#include "shell/batch/rainfall_header.h"
#include "tests/shell/command_line_run.h"
#include "tests/shell/example_workdir.h"

namespace fs = std::filesystem;

namespace pondara {
namespace {

using pondara::testing::slurp;
using pondara::testing::spit;
using Outcome = pondara::testing::CommandOutcome;

class RainClimateTest : public pondara::testing::ExampleWorkdir {
 protected:
  Outcome run(std::vector<std::string> args) {
    return pondara::testing::run_command_line_in(dir_, std::move(args));
  }
  std::shared_ptr<const RainfallRecord> read(const std::string& name) const {
    const std::string path = (dir_ / name).string();
    return read_rainfall(path, rainfall_file_shape(path).records, UnitSystem::SI);
  }
  // A file of the batch's format of `hours` hours (and the closing record), a wet hour
  // every 100, dated by its header when `start` is given.
  void hourly_file(const std::string& name, std::size_t hours, const std::string& start) const {
    std::string text = "time_h\tprecip_mm\tpet_mm";
    if (!start.empty()) text += "\tstart=" + start;
    text += "\n";
    for (std::size_t h = 0; h <= hours; ++h) {
      text += std::to_string(h) + (h % 100 == 7 && h < hours ? "\t1.2500\t0.1000\n" : "\t0\t0\n");
    }
    spit(dir_ / name, text);
  }
};

// An undated example year, dated: every depth and PET as it was, the closing record kept
// once, the date, station and source in the header; a batch-format file read as a CSV
// says how to read it.
TEST_F(RainClimateTest, dating_keeps_every_depth_and_names_the_date) {
  const Outcome csv = run({"rain", "--from", "csv", "rain_columbus_1993.txt", "-o", "x"});
  EXPECT_EQ(csv.status, 1);
  EXPECT_NE(csv.err.find("--from hourly --start"), std::string::npos) << csv.err;

  const Outcome o = run({"rain", "--from", "hourly", "rain_columbus_1993.txt", "--start",
                         "1993-01-01T00:00", "--station", "Columbus, OH", "-o", "col_1993"});
  ASSERT_EQ(o.status, 0) << o.err;
  const auto in = read("rain_columbus_1993.txt");
  const auto out = read("col_1993.txt");
  ASSERT_EQ(out->size(), in->size());
  for (std::size_t k = 0; k < in->size(); ++k) {
    // Both to the files' precision (3 and 4 decimals of a mm).
    ASSERT_NEAR(out->precipitation[k], in->precipitation[k], 1e-9) << k;
    ASSERT_NEAR(out->pet[k], in->pet[k], 1e-9) << k;
  }
  ASSERT_TRUE(out->start);
  EXPECT_EQ(out->start->year, 1993);
  EXPECT_EQ(out->station, "Columbus, OH");
  EXPECT_NE(o.out.find("closing record at 8760 h"), std::string::npos) << o.out;
}

// Thirty yearly files, dated by their headers and given in any order, join into one record
// of 30 x 8,760 hours plus the leap days, and its per-year results count thirty years.
TEST_F(RainClimateTest, thirty_yearly_files_join_into_one_record) {
  std::vector<std::string> args = {"rain", "--from", "hourly"};
  std::size_t hours = 0;
  for (int year = 2020; year >= 1991; --year) {
    const std::size_t h = static_cast<std::size_t>(days_in_year(year)) * 24;
    hours += h;
    const std::string name = "y" + std::to_string(year) + ".txt";
    hourly_file(name, h, std::to_string(year) + "-01-01 00:00");
    args.push_back(name);
  }
  for (const char* a : {"-o", "long"}) args.emplace_back(a);
  const Outcome o = run(args);
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(hours, 30u * 8760 + 8 * 24);
  const auto r = read("long.txt");
  EXPECT_EQ(r->size(), hours + 1);
  EXPECT_EQ(r->start->year, 1991);
  // The wet hour 7 of 1991 and of 2020 kept where they were.
  EXPECT_NEAR(r->precipitation[7], 0.125, 1e-12);
  EXPECT_NEAR(r->precipitation[hours - 8784 + 7], 0.125, 1e-12);
}

// Files that overlap or leave a gap are refused as the other sources' are, naming the file
// and line; undated files take --start, each after the one before it.
TEST_F(RainClimateTest, joining_refuses_overlaps_and_gaps) {
  hourly_file("a.txt", 48, "2001-01-01 00:00");
  hourly_file("b.txt", 48, "2001-01-02 00:00");  // overlaps a's second day
  hourly_file("c.txt", 48, "2001-01-04 00:00");  // a day after a ends
  hourly_file("u1.txt", 48, "");
  hourly_file("u2.txt", 48, "");
  const Outcome overlap = run({"rain", "--from", "hourly", "a.txt", "b.txt", "-o", "x"});
  EXPECT_EQ(overlap.status, 1);
  EXPECT_NE(overlap.err.find("the inputs overlap: a.txt runs to 2001-01-03 00:00, b.txt begins"),
            std::string::npos)
      << overlap.err;
  // One file named twice, even by another path, is said to be given twice.
  for (const char* second : {"a.txt", "./a.txt"}) {
    const Outcome twice = run({"rain", "--from", "hourly", "a.txt", second, "-o", "x"});
    EXPECT_EQ(twice.status, 1);
    EXPECT_NE(twice.err.find("the input " + std::string(second) + " is given twice"),
              std::string::npos)
        << twice.err;
  }
  const Outcome gap = run({"rain", "--from", "hourly", "a.txt", "c.txt", "-o", "x"});
  EXPECT_EQ(gap.status, 1);
  EXPECT_NE(gap.err.find("a.txt, line 49: 24 hours of the period are missing"), std::string::npos)
      << gap.err;
  EXPECT_FALSE(fs::exists(dir_ / "x.txt"));

  const Outcome undated = run({"rain", "--from", "hourly", "u1.txt", "-o", "x"});
  EXPECT_EQ(undated.err,
            "pondara_multiple: error: u1.txt, line 1: the file carries no date: give --start "
            "YYYY-MM-DDTHH:MM, the calendar time of its time 0\n");
  const Outcome both = run(
      {"rain", "--from", "hourly", "u1.txt", "u2.txt", "--start", "2001-01-01T00:00", "-o", "u"});
  ASSERT_EQ(both.status, 0) << both.err;
  EXPECT_EQ(read("u.txt")->size(), 4u * 24 + 1);

  // A clock the headers name is kept; two clocks do not join.
  hourly_file("utc.txt", 24, "2001-01-01 00:00\ttime_basis=UTC");
  hourly_file("lst.txt", 24, "2001-01-02 00:00\ttime_basis=LST");
  ASSERT_EQ(run({"rain", "--from", "hourly", "utc.txt", "-o", "kept"}).status, 0);
  EXPECT_EQ(read("kept.txt")->time_basis, "UTC");
  const Outcome clocks = run({"rain", "--from", "hourly", "utc.txt", "lst.txt", "-o", "x"});
  EXPECT_NE(clocks.err.find("the inputs keep different clocks: utc.txt UTC, lst.txt LST"),
            std::string::npos)
      << clocks.err;
}

TEST_F(RainClimateTest, mistakes_end_in_one_line_on_stderr) {
  hourly_file("u.txt", 48, "");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<std::string> u = {"rain", "--from", "hourly", "u.txt", "-o", "x"};
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> a = u;
    a.insert(a.end(), more.begin(), more.end());
    return a;
  };
  const Case cases[] = {
      {with({"--start", "2001-13-01T00:00"}),
       "--start takes a date and hour YYYY-MM-DDTHH:MM (or YYYY-MM-DD for 00:00); not "
       "'2001-13-01T00:00'"},
      {with({"--start", "2001-01-01T00:30"}), "--start must be on a whole hour"},
      {with({"--start", "2001-01-01", "--monthly-factors", "1,1,1"}),
       "--monthly-factors takes 12 factors, January to December; got 3"},
      {with({"--start", "2001-01-01", "--monthly-factors", "1,1,1,1,1,1,1,1,1,1,1,-1"}),
       "--monthly-factors must be finite numbers, 0 or more; not -1"},
      {with({"--start", "2001-01-01", "--warming", "2", "--heavy-percentile", "120"}),
       "--heavy-percentile must lie from 0 to 100; not 120"},
      {with({"--start", "2001-01-01", "--scaling-rate", "6"}),
       "--scaling-rate applies to --warming"},
      {with({"--start", "2001-01-01", "--scale", "-1"}),
       "--scale (the rain scale) must be a finite number, 0 or more; not -1"},
      {with({"--source-units", "in", "--start", "2001-01-01"}),
       "u.txt, line 1, field 2: the precipitation column 'precip_mm' is in mm, not in the "
       "--source-units in"},
      {{"rain", "--design-storm", "scs-ii", "--depth", "2", "--source-units", "in", "-o", "x",
        "--monthly-factors", "1,1,1,1,1,1,1,1,1,1,1,1"},
       "--monthly-factors need a dated record"},
  };
  for (const Case& c : cases) {
    const Outcome o = run(c.args);
    EXPECT_EQ(o.status, 1) << c.err;
    EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
    EXPECT_FALSE(fs::exists(dir_ / "x.txt"));
  }
}

// The changes in `rain`: --scale on every depth (to the file's precision), --warming on
// exactly the hours at or above the wet hours' 95th percentile, each recorded in the header;
// a design storm takes them too.
TEST_F(RainClimateTest, scale_and_warming_change_the_depths_written) {
  const std::vector<std::string> base = {
      "rain", "--from", "hourly", "rain_desmoines_1990.txt", "--start", "1990-01-01T00:00"};
  auto made = [&](const std::string& stem, std::vector<std::string> more) {
    std::vector<std::string> a = base;
    a.insert(a.end(), more.begin(), more.end());
    a.insert(a.end(), {"-o", stem});
    const Outcome o = run(a);
    EXPECT_EQ(o.status, 0) << o.err;
    return read(stem + ".txt");
  };
  const auto today = made("today", {});
  const auto scaled = made("scaled", {"--scale", "1.1"});
  const auto warmed = made("warmed", {"--warming", "2"});
  std::vector<double> wet;
  for (double d : today->precipitation)
    if (d > 0) wet.push_back(d);
  std::sort(wet.begin(), wet.end());
  const double index = 0.95 * static_cast<double>(wet.size() - 1);
  const auto k = static_cast<std::size_t>(index);
  const double p95 = wet[k] + (wet[k + 1] - wet[k]) * (index - static_cast<double>(k));
  std::size_t heavy = 0;
  for (std::size_t h = 0; h < today->size(); ++h) {
    const double d = today->precipitation[h];
    ASSERT_NEAR(scaled->precipitation[h], d * 1.1, 0.00005 / 10) << h;  // 4 decimals of a mm
    const double factor = d >= p95 && d > 0 ? 1.1449 : 1.0;
    heavy += factor != 1.0;
    ASSERT_NEAR(warmed->precipitation[h], d * factor, 0.00005 / 10) << h;
  }
  EXPECT_GT(heavy, 10u);
  const std::vector<std::string> fields =
      rain::header_fields(rainfall_file_shape((dir_ / "warmed.txt").string()).header);
  EXPECT_NE(std::find(fields.begin(), fields.end(),
                      "climate=warming 2 K at 7 %/K on the hours at or above p95 of the wet "
                      "hours (x1.1449)"),
            fields.end());

  const Outcome storm = run({"rain", "--design-storm", "scs-ii", "--depth", "50", "--source-units",
                             "mm", "--scale", "1.2", "-o", "storm"});
  ASSERT_EQ(storm.status, 0) << storm.err;
  double total = 0;
  const auto storm_record = read("storm.txt");
  for (double d : storm_record->precipitation) total += d;
  EXPECT_NEAR(total, 6.0, 1e-3);  // 50 mm times 1.2, in cm
}

}  // namespace
}  // namespace pondara
