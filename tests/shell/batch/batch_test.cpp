// The batch driver: run definitions, rainfall reading, the summary file and its failures.
#include "shell/batch/batch_driver.h"

#include <gtest/gtest.h>

#include "tests/shell/example_workdir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/error.h"
#include "shell/batch/rainfall.h"
#include "shell/batch/rainfall_header.h"
#include "shell/batch/run_definition.h"
#include "shell/batch/summary_file.h"
#include "tests/test_paths.h"

namespace fs = std::filesystem;

namespace pondara {
namespace {

using pondara::testing::slurp;
using pondara::testing::spit;

// A scratch copy of the bundled example.
class BatchTest : public pondara::testing::ExampleWorkdir {
 protected:
  BatchSettings settings(const std::string& input = "designs",
                         UnitSystem units = UnitSystem::SI) const {
    BatchSettings s;
    s.input = input;
    s.output = "summary";
    s.units = units;
    s.workdir = dir_;
    return s;
  }

  std::vector<fs::path> files() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename());
    return out;
  }
};

const char* const kRun = "rain_desmoines_2005\t60\t0.3\t15\t60\t30\t4\t0.34\t2.5\t75\t50\t10";

TEST_F(BatchTest, example_summary_matches_the_golden_file) {
  const BatchResult r = run_batch(settings());
  EXPECT_EQ(r.rows.size(), 8u);
  const fs::path golden = fs::path(PONDARA_SOURCE_DIR) / "tests/regression/example_summary.txt";
  const std::string actual = slurp(dir_ / "summary.txt");
  if (std::getenv("PONDARA_UPDATE_GOLDEN")) spit(golden, actual);
  EXPECT_EQ(actual, slurp(golden)) << "actual summary kept in " << dir_ / "summary.txt";
  // A second press with the same settings writes the same file.
  run_batch(settings());
  EXPECT_EQ(slurp(dir_ / "summary.txt"), actual);
}

TEST_F(BatchTest, summary_columns_repeat_the_design_and_derive_stay_on) {
  definition("one", {kRun});
  const BatchResult r = run_batch(settings("one"));
  const SummaryRow::Values row = r.rows[0].values();
  const double design[9] = {15, 60, 30, 4, 0.34, 2.5, 75, 50, 10};
  for (int c = 0; c < 9; ++c) EXPECT_EQ(row[c], design[c]) << c;
  const SummaryRow& named = r.rows[0];
  EXPECT_EQ(named.StayDpth, named.Dprecip - named.Drunoff - named.Dudrain);
  EXPECT_EQ(row[15], named.StayDpth);  // the summary's Stayon column
}

TEST(summary_file, stems_line_and_number_formats) {
  const fs::path p = fs::temp_directory_path() / "pondara_summary_format.txt";
  SummaryRow row{};
  row.inot = 3;
  row.dmin = 1234.5678;
  write_summary(p, {row}, {"abcde", "abcdefg"});
  const std::string text = slurp(p);
  fs::remove(p);
  // Overflow count right-aligned in 6 characters, no decimals; stems padded and joined.
  EXPECT_NE(text.find("\t      3\n"), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.find("1234.568"), 8), "1234.568");
  EXPECT_NE(text.find("\n\nFiles\nabcde  abcdefg \n"), std::string::npos) << text;
  EXPECT_EQ(
      text.find(
          "Sd\t Sr\t St\t Texture\t Kn\t Ku\t CN\t EIA\t Rd\t Precip\t Runon\t Runoff\t Evap\t "
          "Recharge\t Drain\t Stayon\t maxpond(hr)\t Overflows\n"),
      0u);
}

TEST(summary_file, short_stems_are_right_aligned_and_equal_stems_touch) {
  const fs::path p = fs::temp_directory_path() / "pondara_summary_stems.txt";
  write_summary(p, {}, {"ab"});
  EXPECT_NE(slurp(p).find("\nFiles\n        ab \n"), std::string::npos);
  write_summary(p, {}, {"rainA", "rainB"});
  EXPECT_NE(slurp(p).find("\nFiles\nrainArainB \n"), std::string::npos);
  fs::remove(p);
}

TEST(rainfall, records_needed_and_unit_conversion) {
  EXPECT_EQ(rainfall_records_needed(365), 8761u);
  EXPECT_EQ(rainfall_records_needed(0.5), 13u);
  EXPECT_EQ(rainfall_records_needed(1.01), 26u);
  const fs::path p = fs::temp_directory_path() / "pondara_rain_units.txt";
  spit(p, "time\tp\tpet\textra\n0\t25.4\t25.4\t9\n1\t0\t0\t9\n2\t1\t1\n");
  const auto si = read_rainfall(p.string(), 2, UnitSystem::SI);
  EXPECT_EQ(si->size(), 2u);  // surplus records and fields ignored
  EXPECT_EQ(si->time[0], 0);
  EXPECT_DOUBLE_EQ(si->precipitation[0], 2.54);
  EXPECT_DOUBLE_EQ(si->pet[0], 2.54);
  EXPECT_EQ(si->source_units, "mm");
  const auto us = read_rainfall(p.string(), 2, UnitSystem::US);
  EXPECT_DOUBLE_EQ(us->precipitation[0], 64.516);
  EXPECT_DOUBLE_EQ(us->pet[0], 64.516);
  EXPECT_EQ(us->source_units, "in");
  spit(p, "time\tp\tpet\n0\t1\t0\n2\t1\t0\n");
  EXPECT_THROW(read_rainfall(p.string(), 2, UnitSystem::SI), Error);  // not hourly
  fs::remove(p);
}

TEST_F(BatchTest, failing_runs_are_found_before_any_run_and_keep_the_old_summary) {
  spit(dir_ / "summary.txt", "an older summary\n");
  definition("bad", {kRun, kRun, "no_such_rain\t60\t0.3\t15\t60\t30\t4\t0.34\t2.5\t75\t50\t10"});
  std::size_t progressed = 0;
  try {
    run_batch(settings("bad"), [&](std::size_t, std::size_t) { ++progressed; });
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.run(), 3);
    const std::string what = e.what();
    EXPECT_NE(what.find("run 3"), std::string::npos) << what;
    EXPECT_NE(what.find("no_such_rain.txt"), std::string::npos) << what;
    EXPECT_NE(what.find("File not found."), std::string::npos) << what;
    EXPECT_NE(what.find("element 48"), std::string::npos) << what;
  }
  EXPECT_EQ(progressed, 0u);
  EXPECT_EQ(slurp(dir_ / "summary.txt"), "an older summary\n");
  for (const fs::path& f : files()) EXPECT_EQ(f.string().find(".tmp"), std::string::npos) << f;
}

TEST_F(BatchTest, short_rainfall_file_names_run_and_file) {
  definition("long", {"rain_desmoines_2005\t366\t0.3\t15\t60\t30\t4\t0.34\t2.5\t75\t50\t10"});
  try {
    run_batch(settings("long"));
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.run(), 1);
    EXPECT_NE(std::string(e.what()).find("Internal size mismatch"), std::string::npos) << e.what();
    EXPECT_NE(e.file().find("rain_desmoines_2005.txt"), std::string::npos);
  }
}

TEST_F(BatchTest, summary_that_cannot_be_written_fails_before_the_runs) {
  BatchSettings s = settings();
  s.output = "missing_dir/summary";
  std::size_t progressed = 0;
  EXPECT_THROW(run_batch(s, [&](std::size_t, std::size_t) { ++progressed; }), Error);
  EXPECT_EQ(progressed, 0u);
}

TEST_F(BatchTest, run_counts_that_are_not_whole_numbers_are_rejected) {
  for (const char* first : {"0", "2.5", "-1", "x"}) {
    spit(dir_ / "count.txt", std::string(first) + "\n" + "header\n" + kRun + "\n");
    EXPECT_THROW(run_batch(settings("count")), Error) << first;
  }
  spit(dir_ / "count.txt", std::string("3\t\t\t\t\t\t\t\t\t\t\nheader\n") + kRun + "\n");
  EXPECT_THROW(run_batch(settings("count")), Error);  // fewer run lines than runs
}

TEST_F(BatchTest, run_definition_layout_decides_which_text_is_the_stem) {
  // A first line of one field only: the stems shift by ten elements, and the error says
  // which element was taken.
  spit(dir_ / "shifted.txt",
       std::string("1\nRainfall\trundays\tavet\tdmin\tSrz\tSt\tNsoil\tKcz\tUrate\tCN\tEIA\tRd\n") +
           kRun + "\n");
  const RunDefinition def = read_run_definition((dir_ / "shifted.txt").string());
  EXPECT_EQ(def.stem_element[0], 24u);
  EXPECT_EQ(def.stems[0], "50");  // element 24 of 25: the EIA field
  try {
    run_batch(settings("shifted"));
    FAIL();
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("element 24"), std::string::npos) << e.what();
  }
}

TEST_F(BatchTest, empty_output_stem_is_refused_and_stems_keep_their_extension_rule) {
  definition("one", {kRun});
  BatchSettings s = settings("one");
  s.output = "";
  EXPECT_THROW(run_batch(s), Error);  // it would write the hidden file ".txt"
  EXPECT_FALSE(fs::exists(dir_ / ".txt"));
  // A stem already ending in .txt gets a second one.
  s.input = "one.txt";
  EXPECT_THROW(run_batch(s), Error);
}

TEST_F(BatchTest, us_batch_reads_inches_and_returns_inches) {
  rainfall_headers_without_unit();
  definition("one", {kRun});
  const SummaryRow si = run_batch(settings("one", UnitSystem::SI)).rows[0];
  const SummaryRow us = run_batch(settings("one", UnitSystem::US)).rows[0];
  // The same file read as inches: 25.4 times more rain, reported in inches (/2.54).
  EXPECT_NEAR(us.Dprecip, si.Dprecip * 10, 1e-12 * us.Dprecip);
  EXPECT_EQ(us.dmin, si.dmin);  // design columns are repeated as read
}

// A design storm's hours read back from the header as written, whatever their exponents;
// a span that is not two numbers, or runs backwards, marks no storm.
TEST_F(BatchTest, design_storm_hours_read_back_from_the_rainfall_header) {
  const fs::path file = dir_ / "storm.txt";
  for (const auto& [from, to] :
       std::vector<std::pair<double, double>>{{0, 6}, {2.5, 30.25}, {1e-5, 3}, {0.1, 1e+30}}) {
    RainfallRecord written;
    written.design_storm = RainfallRecord::Storm{"SCS II", from, to};
    spit(file, rain::rainfall_header_line(UnitSystem::SI, written, {}) + "\n");
    RainfallRecord read;
    rain::read_rainfall_header(file.string(), UnitSystem::SI, read);
    ASSERT_TRUE(read.design_storm) << from;
    EXPECT_EQ(read.design_storm->start_h, from);
    EXPECT_EQ(read.design_storm->end_h, to);
  }
  for (const char* span : {"5-2", "abc", "0x1-4", "1-", "-1-4", "1-inf", "1--2"}) {
    spit(file, std::string("time_h\tprecip_mm\tpet_mm\tstorm_hours=") + span + "\n");
    RainfallRecord read;
    rain::read_rainfall_header(file.string(), UnitSystem::SI, read);
    EXPECT_FALSE(read.design_storm) << span;
  }
}

}  // namespace
}  // namespace pondara
