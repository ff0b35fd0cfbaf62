// The report of a batch, as the window writes it: the runs' designs from the run-definition
// file, their results as the summary holds them, the hydrograph from the hourly files of
// --details, every section of the study report; a summary that no longer matches its
// run-definition file is refused and leaves no page.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/text.h"
#include "shell/report/batch_report.h"
#include "shell/report/sha256.h"
#include "tests/shell/command_line_run.h"
#include "tests/shell/example_workdir.h"
#include "tests/shell/short_records.h"
#include "tests/shell/report/report_sections.h"
#include "tests/test_paths.h"

namespace pondara::report {
namespace {

namespace fs = std::filesystem;
using pondara::testing::run_command_line_in;
using pondara::testing::section;
using pondara::testing::slurp;
using pondara::testing::spit;

// The data-csv texts of a section's number cells, in the page's order.
std::vector<std::string> cell_texts(const std::string& html) {
  static const std::regex cell("<td data-csv=\"([^\"]*)\">");
  std::vector<std::string> out;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), cell); it != std::sregex_iterator();
       ++it)
    out.push_back((*it)[1]);
  return out;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
  }
  return out;
}

// The run lines of a summary file, each split at its TABs and trimmed.
std::vector<std::vector<std::string>> summary_lines(const fs::path& p) {
  std::vector<std::vector<std::string>> rows;
  const std::vector<std::string> lines = split_lines(slurp(p));
  for (std::size_t i = 1; i < lines.size() && !trim(lines[i]).empty(); ++i) {
    std::vector<std::string> cells;
    std::istringstream in(lines[i]);
    for (std::string c; std::getline(in, c, '\t');) cells.push_back(trim(c));
    rows.push_back(cells);
  }
  return rows;
}

// A batch of three runs of 60 days: lines 1, 3 and 4 of the example.
constexpr const char* kShort =
    "3\truns\t\t\t\t\t\t\t\t\t\n"
    "Rainfall\trundays\tavet\tdmin\tSrz\tSt\tNsoil\tKcz\tUrate\tCN\tEIA\tRd\n"
    "rain_desmoines_2005\t60\t0.3\t15\t60\t0\t3\t1.09\t0\t75\t50\t10\n"
    "rain_columbus_1993\t60\t0.3\t15\t60\t30\t6\t0.15\t2.5\t80\t70\t8\n"
    "rain_columbus_1993\t60\t0.3\t20\t45\t45\t11\t0.03\t5\t80\t90\t5\n";

class BatchReport : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("pondara_batch_report_" + std::to_string(rd()));
    fs::create_directories(dir_);
    for (const auto& e : fs::directory_iterator(fs::path(PONDARA_SOURCE_DIR) / "examples"))
      fs::copy_file(e.path(), dir_ / e.path().filename());
    spit(dir_ / "short.txt", kShort);
    // The US example batch on a few weeks of its record.
    testing::keep_days(dir_ / "rain_desmoines_1990_in.txt");
    spit(dir_ / "designs_us.txt", testing::with_short_rundays(slurp(dir_ / "designs_us.txt")));
    before_ = fs::current_path();
    fs::current_path(dir_);  // as the window runs: stems relative to the current folder
  }
  void TearDown() override {
    fs::current_path(before_);
    fs::remove_all(dir_);
  }

  void batch(const std::string& input, const std::string& output, const std::string& units,
             bool details) {
    std::vector<std::string> args = {"batch", "--input", input, "--output",
                                     output,  "--units", units, "--quiet"};
    if (details) args.push_back("--details");
    const auto r = run_command_line_in(dir_, args);
    ASSERT_EQ(r.status, 0) << r.err;
  }

  BatchReportSettings settings(const std::string& input, const std::string& output,
                               UnitSystem units, bool details) {
    BatchReportSettings s;
    s.run_definition = input + ".txt";
    s.summary = output + ".txt";
    s.units = units;
    s.details = details;
    s.version = "test";
    return s;
  }

  fs::path dir_, before_;
};

struct Case {
  const char* name;
  const char* input;
  const char* units;
  bool details;
  std::size_t run;    // the run whose hydrographs are shown
  const char* depth;  // the results' unit
  const char* krz;    // the batch's root-zone conductivity, in the batch's units
};

class BatchReportCases : public BatchReport, public ::testing::WithParamInterface<Case> {};

TEST_P(BatchReportCases, HoldsEverySectionWithTheSummarysNumbers) {
  const Case& c = GetParam();
  const UnitSystem units = std::string(c.units) == "us" ? UnitSystem::US : UnitSystem::SI;
  ASSERT_NO_FATAL_FAILURE(batch(c.input, "out", c.units, c.details));
  BatchReportSettings s = settings(c.input, "out", units, c.details);
  s.run = c.run;
  const fs::path page = batch_report_path(s.summary);
  EXPECT_EQ(page, fs::path("out_report.html"));
  const Report r = write_batch_report(s, page);
  const std::string html = slurp(page);
  EXPECT_EQ(html, r.html);

  for (const char* id : {"inputs", "rainfall", "method", "results", "sizing", "hydrograph",
                         "balance", "warnings", "reproducibility"})
    EXPECT_FALSE(section(html, id).empty()) << id;
  EXPECT_NE(html.find("<h1>Batch report: out.txt</h1>"), std::string::npos);
  for (const char* banned : {"<script", "<link", "src=", "url(", "<img"})
    EXPECT_EQ(html.find(banned), std::string::npos) << banned;

  // The results: the summary's last nine numbers of each run, as the summary writes them,
  // row after row; the runs named after their detail files.
  const auto summary = summary_lines("out.txt");
  std::vector<std::string> expected;
  for (std::size_t k = 9; k < 18; k += 7) {  // the report slices its tables 7 columns wide
    for (const auto& row : summary)
      for (std::size_t j = k; j < std::min<std::size_t>(18, k + 7); ++j) expected.push_back(row[j]);
  }
  const std::string results = section(html, "results");
  // Grouped by topic, so in another order than the summary's.
  std::vector<std::string> shown = cell_texts(results);
  std::sort(shown.begin(), shown.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(shown, expected);
  // Headed by the schema's title and unit; the name a target or a plot takes in the tooltip.
  EXPECT_NE(results.find(std::string("data-column=\"Dprecip\">precipitation<br><span "
                                     "class=\"sub\">[") +
                         c.depth + "]</span></th>"),
            std::string::npos);
  for (std::size_t i = 1; i <= summary.size(); ++i)
    EXPECT_NE(results.find("<td class=\"text\">out_" + std::to_string(i) + "</td>"),
              std::string::npos);

  // The inputs: the run-definition file's values as it writes them (the summary rounds them
  // to 0.001).
  std::vector<std::string> design_values;
  const std::vector<std::string> lines = split_lines(slurp(std::string(c.input) + ".txt"));
  for (std::size_t i = 2; i < lines.size(); ++i) {
    std::istringstream in(lines[i]);
    std::vector<std::string> fields;
    for (std::string f; std::getline(in, f, '\t');) fields.push_back(trim(f));
    if (fields.size() >= 12)
      design_values.insert(design_values.end(), fields.begin() + 1, fields.begin() + 12);
  }
  ASSERT_EQ(design_values.size(), summary.size() * 11);
  // The values the batch fixes, in the units it runs in.
  EXPECT_NE(section(html, "inputs")
                .find(std::string("conductivity of the root zone): ") + c.krz + ", the batch"),
            std::string::npos);
  std::vector<std::string> design_cells = cell_texts(section(html, "inputs"));
  std::sort(design_cells.begin(), design_cells.end());
  std::sort(design_values.begin(), design_values.end());
  EXPECT_EQ(design_cells, design_values);

  // The summary holds none of the measures the sizing curves draw: the section says so, and
  // does not promise curves of overflows and ponding it cannot draw.
  const std::string sizing = section(html, "sizing");
  EXPECT_EQ(sizing.find("the curves show the overflows"), std::string::npos)
      << sizing.substr(0, 400);

  // The hydrograph of the chosen run, from its hourly file when the batch wrote them.
  const std::string hydro = section(html, "hydrograph");
  const std::string source = c.details ? "the hourly files in " + fs::current_path().string()
                                       : std::string("the design run again");
  EXPECT_NE(hydro.find("Design <b>out_" + std::to_string(c.run) + "</b>, from " + source),
            std::string::npos)
      << hydro.substr(0, 300);
  EXPECT_NE(hydro.find("<svg"), std::string::npos);

  // Reproducibility: the run-definition file and the summary with their digests first.
  const std::string repro = section(html, "reproducibility");
  for (const std::string& f : {std::string(c.input) + ".txt", std::string("out.txt")})
    EXPECT_NE(repro.find("<td class=\"text\">" + f + "</td>"), std::string::npos) << f;
  EXPECT_NE(repro.find(sha256_file("out.txt")), std::string::npos);
  const std::string wb = "out_" + std::to_string(c.run) + "_WB.txt";
  EXPECT_EQ(repro.find(wb) != std::string::npos, c.details) << wb;
}

INSTANTIATE_TEST_SUITE_P(
    Batches, BatchReportCases,
    ::testing::Values(Case{"si_details", "short", "si", true, 2, "cm", "10 cm/h"},
                      Case{"si_no_details", "short", "si", false, 1, "cm", "10 cm/h"},
                      Case{"us_details", "designs_us", "us", true, 3, "in", "10 in/h"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A summary and run-definition file that no longer belong together say so, with the file
// and line, and no page is written.
TEST_F(BatchReport, ASummaryThatNoLongerMatchesItsRunsIsRefused) {
  ASSERT_NO_FATAL_FAILURE(batch("short", "out", "si", true));
  const std::string summary = slurp("out.txt");
  struct Mistake {
    const char* what;
    std::string run_definition, summary;
    std::vector<std::string> message;
  };
  std::string edited = kShort;
  edited.replace(edited.find("\t0.15\t"), 6, "\t0.25\t");
  std::string fewer = kShort;
  fewer.replace(0, 1, "2");
  fewer.erase(fewer.rfind("rain_columbus"));
  std::string torn = summary;
  torn.erase(torn.find('\t', torn.find('\n') + 1), 5);
  const std::vector<Mistake> mistakes = {
      {"a design changed since",
       edited,
       summary,
       {"out.txt, line 3", "run 2 of the summary is not the design of line 4 of short.txt"}},
      {"a run taken out since",
       fewer,
       summary,
       {"out.txt", "the summary holds 3 run(s), the run-definition file short.txt 2"}},
      {"a torn summary line", kShort, torn, {"out.txt, line 2", "this one has 17"}},
  };
  for (const Mistake& m : mistakes) {
    SCOPED_TRACE(m.what);
    spit("short.txt", m.run_definition);
    spit("out.txt", m.summary);
    std::string message;
    try {
      write_batch_report(settings("short", "out", UnitSystem::SI, true), "out_report.html");
    } catch (const Error& e) {
      message = e.what();
    }
    for (const std::string& part : m.message)
      EXPECT_NE(message.find(part), std::string::npos) << message;
    EXPECT_FALSE(fs::exists("out_report.html"));
    EXPECT_FALSE(fs::exists("out_report.html.partial"));
  }
}

}  // namespace
}  // namespace pondara::report
