// Per-run report and hourly time series of example runs against golden copies, and the
// comparison rule itself.
//
// The golden files were written once by this program and checked by hand against the
// file-format tables; regenerate them only on purpose, after a deliberate change of the
// model or the formats: PONDARA_UPDATE_GOLDEN=1 ctest -R report.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "model/pondara.h"
#include "model/io/pondara_us.h"
#include "tests/platform/temp_dir.h"
#include "tests/model/report/golden_compare.h"
#include "tests/model/report/report_fixtures.h"
#include "tests/test_paths.h"

namespace pondara::testing {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kMasked = {"Date:\t", "CPU elapsed time (s)=\t"};

fs::path golden_dir() { return fs::path(PONDARA_TEST_DATA_DIR) / "report"; }

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Compares a written file with its golden copy; on a difference keeps the actual file
// beside the build and lists the differing lines.
void expect_matches_golden(const std::string& actual, const std::string& golden_name) {
  const fs::path golden = golden_dir() / golden_name;
  if (std::getenv("PONDARA_UPDATE_GOLDEN") != nullptr) {
    write_file(golden, actual);
    return;
  }
  ASSERT_TRUE(fs::exists(golden)) << golden << " is missing; PONDARA_UPDATE_GOLDEN=1 writes it";
  const GoldenComparison c =
      compare_with_golden(TempDir::read(golden.string()), actual, kMasked, golden_name);
  if (!c.equal) {
    const fs::path kept = fs::path(PONDARA_REPORT_ACTUAL_DIR) / golden_name;
    write_file(kept, actual);
    ADD_FAILURE() << c.report << "actual output kept in " << kept.string();
  }
}

struct GoldenCase {
  const char* name;  // stem of the golden files
  int design_line;   // line of examples/designs.txt
  bool us;           // through the US twin, with the inputs converted
};

class report_golden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(report_golden, report_and_time_series_match_their_golden_files) {
  const GoldenCase& c = GetParam();
  const TempDir dir;
  ModelInputs in = metric_inputs(example_design(c.design_line, 7));
  if (c.us) in = us_inputs_of_metric(in);
  in.outpre = dir.file(c.name);
  in.Summary = 1;
  in.Record = 1;
  if (c.us) {
    pondara_us(in, example_environment());
  } else {
    pondara(in, example_environment());
  }
  // The report names its own file with the folder it was written to; the golden copy
  // holds the bare name.
  std::string report = TempDir::read(dir.file(std::string(c.name) + ".txt"));
  const std::string folder = dir.file("");
  for (std::size_t at; (at = report.find(folder)) != std::string::npos;)
    report.erase(at, folder.size());

  expect_matches_golden(report, std::string(c.name) + ".txt");
  expect_matches_golden(TempDir::read(dir.file(std::string(c.name) + "_WB.txt")),
                        std::string(c.name) + "_WB.txt");
  if (std::getenv("PONDARA_UPDATE_GOLDEN") != nullptr) GTEST_SKIP() << "golden files rewritten";
}

INSTANTIATE_TEST_SUITE_P(example_week, report_golden,
                         ::testing::Values(GoldenCase{"si_design1", 1, false},
                                           GoldenCase{"si_design4", 4, false},
                                           GoldenCase{"si_design7", 7, false},
                                           GoldenCase{"us_design1", 1, true},
                                           GoldenCase{"us_design4", 4, true}),
                         [](const auto& tp) { return std::string(tp.param.name); });

// The comparison rule: what it lets through and what it must catch.
struct RuleCase {
  const char* what;
  const char* golden;
  const char* actual;
  bool equal;
};

class report_golden_rule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(report_golden_rule, decides_as_stated) {
  const RuleCase& c = GetParam();
  const GoldenComparison r = compare_with_golden(c.golden, c.actual, kMasked, "g");
  EXPECT_EQ(r.equal, c.equal) << c.what << "\n" << r.report;
  EXPECT_EQ(r.report.empty(), c.equal) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    cases, report_golden_rule,
    ::testing::Values(
        RuleCase{"identical", "a\t 1.25\n", "a\t 1.25\n", true},
        RuleCase{"rounding straddle", "Runoff\t      9.99 \n", "Runoff\t     10.00 \n", true},
        RuleCase{"two units off", "Runoff\t      9.98 \n", "Runoff\t     10.00 \n", false},
        RuleCase{"exponent straddle", "x=\t 1.234567e+02\n", "x=\t 1.234568e+02\n", true},
        RuleCase{"noise near zero", "dVs2 (m3)= 1.136868e-13\n", "dVs2 (m3)= -5.684342e-14\n",
                 true},
        RuleCase{"wrong unit factor", "Depth\t 15\n", "Depth\t 5.90551\n", false},
        RuleCase{"changed label", "Runoff (cm)\t 1\n", "Runoff (in)\t 1\n", false},
        RuleCase{"changed padding", "Root Zone   \t     60      \t", "Root Zone   \t     60     \t",
                 false},
        RuleCase{"tab turned blank", "a\t 1\n", "a  1\n", false},
        RuleCase{"extra line", "a\n", "a\nb\n", false},
        RuleCase{"missing line", "a\nb\n", "a\n", false},
        RuleCase{"nan either sign", "x\t nan\n", "x\t -nan\n", true},
        RuleCase{"nan for a number", "x\t 0.00\n", "x\t nan\n", false},
        RuleCase{"masked date", "Date:\t 01-Jan-2000 00:00:00\n", "Date:\t 15-Dec-2026 10:11:12\n",
                 true},
        RuleCase{"masked line still needs its label", "Date:\t 1\n", "Dates:\t 1\n", false}),
    [](const auto& tp) {
      std::string name = tp.param.what;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

}  // namespace
}  // namespace pondara::testing
