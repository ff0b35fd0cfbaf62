// Whole batches computed side by side: the summary, the console echo and the error that
// ends a failing batch must be those of the runs made one after the other.
#include <gtest/gtest.h>

#include "tests/shell/example_workdir.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/error.h"
#include "shell/batch/batch_driver.h"
#include "shell/cli.h"

namespace fs = std::filesystem;

namespace pondara {
namespace {

using pondara::testing::slurp;
using pondara::testing::spit;

// Five designs over the three bundled records, of different lengths so that the runs end
// out of order: storage layers or none, underdrains or none.
const std::vector<std::string> kFiveRuns = {
    "rain_desmoines_2005\t120\t0.3\t15\t60\t30\t4\t0.34\t2.5\t75\t50\t10",
    "rain_columbus_1993\t30\t0.3\t10\t45\t0\t6\t0.15\t0\t80\t70\t8",
    "rain_desmoines_1990\t90\t0.3\t20\t60\t30\t8\t0.1\t1\t75\t90\t5",
    "rain_columbus_1993\t60\t0.3\t15\t90\t60\t2\t2.99\t0\t85\t30\t12",
    "rain_desmoines_2005\t45\t0.3\t0\t60\t30\t7\t0.1\t2.5\t75\t0\t10",
};

// An hourly record of `days` days without any rain: valid, but no run on it has a storm.
std::string dry_record(int days) {
  std::string text = "time_h\tprecip_mm\tpet_mm\n";
  for (int h = 0; h <= 24 * days; ++h) text += std::to_string(h) + "\t0\t0.1\n";
  return text;
}

class ParallelBatchTest : public pondara::testing::ExampleWorkdir {
 protected:
  struct Batch {
    std::string summary;
    std::string echo;
    std::vector<std::size_t> progress;
  };

  Batch run(const std::string& input, unsigned jobs, UnitSystem units = UnitSystem::SI,
            const std::string& output = "summary") const {
    std::ostringstream echo;
    BatchSettings s;
    s.input = input;
    s.output = output;
    s.units = units;
    s.workdir = dir_;
    s.jobs = jobs;
    s.echo = &echo;
    Batch b;
    std::size_t total = 0;
    run_batch(s, [&](std::size_t done, std::size_t runs) {
      b.progress.push_back(done);
      total = runs;
    });
    EXPECT_EQ(total, b.progress.size());
    b.summary = slurp(dir_ / (output + ".txt"));
    b.echo = echo.str();
    return b;
  }
};

TEST_F(ParallelBatchTest, summary_and_echo_do_not_depend_on_the_jobs) {
  for (UnitSystem units : {UnitSystem::SI, UnitSystem::US}) {
    SCOPED_TRACE(unit_system_name(units));
    const std::vector<std::string> runs =
        units == UnitSystem::SI ? kFiveRuns : in_inches(kFiveRuns);
    definition("five", runs);
    // Each run alone, in run order: what the echo of the whole batch must be.
    std::string echo_in_run_order;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      definition("single", {runs[i]});
      echo_in_run_order += run("single", 1, units, "single_summary").echo;
    }
    if (units == UnitSystem::SI) {
      EXPECT_FALSE(echo_in_run_order.empty());
    } else {
      EXPECT_TRUE(echo_in_run_order.empty());  // the US model echoes nothing
    }

    const Batch one = run("five", 1, units);
    EXPECT_EQ(one.echo, echo_in_run_order);
    EXPECT_EQ(std::count(one.summary.begin(), one.summary.end(), '\n'), 5 + 4);
    for (unsigned jobs : {2u, 3u, 8u, 0u}) {
      SCOPED_TRACE("jobs " + std::to_string(jobs));
      const Batch b = run("five", jobs, units);
      EXPECT_EQ(b.summary, one.summary);
      EXPECT_EQ(b.echo, one.echo);
      EXPECT_EQ(b.progress, (std::vector<std::size_t>{1, 2, 3, 4, 5}));
    }
  }
}

TEST_F(ParallelBatchTest, the_lowest_failing_run_is_reported_and_no_summary_written) {
  // Runs 2 and 4 read a record without rain; they fail inside the model, after the
  // rainfall files have all been checked.
  spit(dir_ / "rain_dry.txt", dry_record(60));
  std::vector<std::string> runs = kFiveRuns;
  runs[1] = "rain_dry\t30\t0.3\t10\t45\t0\t6\t0.15\t0\t80\t70\t8";
  runs[3] = "rain_dry\t60\t0.3\t15\t90\t60\t2\t2.99\t0\t85\t30\t12";
  definition("failing", runs);
  definition("first", {kFiveRuns[0]});
  const std::string echo_of_run_1 = run("first", 1, UnitSystem::SI, "first_summary").echo;
  spit(dir_ / "summary.txt", "an older summary");

  for (unsigned jobs : {1u, 2u, 3u, 5u}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    std::ostringstream echo;
    BatchSettings s;
    s.input = "failing";
    s.output = "summary";
    s.workdir = dir_;
    s.jobs = jobs;
    s.echo = &echo;
    try {
      run_batch(s);
      ADD_FAILURE() << "the batch did not fail";
    } catch (const Error& e) {
      EXPECT_EQ(e.run(), 2);
      EXPECT_EQ(std::string(e.what()),
                "run 2: no storm in the rainfall record: every step is dry (design: rundays 30, "
                "avet 0.3, dmin 10, Srz 45, St 0, Nsoil 6, Kcz 0.15, Urate 0, CN 80, EIA 70, "
                "Rd 8)");
    }
    // Run 1's echo, and nothing of a later run: run 2 fails before it echoes anything.
    EXPECT_EQ(echo.str(), echo_of_run_1);
    EXPECT_EQ(slurp(dir_ / "summary.txt"), "an older summary");
    for (const auto& e : fs::directory_iterator(dir_)) {
      EXPECT_EQ(e.path().extension().string().find("tmp"), std::string::npos) << e.path();
    }
  }
}

// The command line passes --jobs on; the summary is the same for any value.
TEST_F(ParallelBatchTest, command_line_jobs_option) {
  definition("five", kFiveRuns);
  const fs::path before = fs::current_path();
  fs::current_path(dir_);
  std::vector<std::string> summaries;
  for (const char* jobs : {"1", "2", "3"}) {
    const std::string out = std::string("cli_") + jobs;
    std::vector<std::string> args = {
        "pondara_multiple", "batch", "--input", "five", "--output", out, "--quiet", "--jobs", jobs};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    EXPECT_EQ(run_command_line(static_cast<int>(argv.size()), argv.data()), 0);
    summaries.push_back(slurp(dir_ / (out + ".txt")));
  }
  std::vector<std::string> bad = {"pondara_multiple", "batch", "--input", "five",
                                  "--output",         "x",     "--jobs",  "-2"};
  std::vector<char*> argv;
  for (std::string& a : bad) argv.push_back(a.data());
  const int status = run_command_line(static_cast<int>(argv.size()), argv.data());
  fs::current_path(before);
  EXPECT_FALSE(summaries[0].empty());
  EXPECT_EQ(summaries[1], summaries[0]);
  EXPECT_EQ(summaries[2], summaries[0]);
  EXPECT_NE(status, 0);
  EXPECT_FALSE(fs::exists(dir_ / "x.txt"));
}

}  // namespace
}  // namespace pondara
