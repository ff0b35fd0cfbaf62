// Batches shared among MPI ranks: pondara_multiple started by mpirun must write the summary
// and echo of the same batch made in one process, byte for byte, and end a failing batch
// with the same message. The program is run as the user runs it, under mpirun.
#include <gtest/gtest.h>

#include "tests/shell/example_workdir.h"
#include "tests/shell/mpi_launch.h"
#include "tests/shell/short_records.h"
#include "tests/test_paths.h"

#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using pondara::testing::first_line;
using pondara::testing::slurp;
using pondara::testing::spit;

// Twelve designs over a few weeks of the bundled records, of different lengths.
std::vector<std::string> twelve_runs() {
  const char* const designs[] = {
      "\t0.3\t15\t60\t30\t4\t0.34\t2.5\t75\t50\t10", "\t0.3\t10\t45\t0\t6\t0.15\t0\t80\t70\t8",
      "\t0.3\t20\t60\t30\t8\t0.1\t1\t75\t90\t5",     "\t0.3\t15\t90\t60\t2\t2.99\t0\t85\t30\t12",
      "\t0.3\t0\t60\t30\t7\t0.1\t2.5\t75\t0\t10",    "\t0.3\t30\t60\t0\t11\t0.03\t0\t70\t100\t6"};
  const char* const records[] = {"rain_desmoines_2005", "rain_columbus_1993",
                                 "rain_desmoines_1990"};
  const char* const days[] = {"28", "7", "20", "5"};
  std::vector<std::string> runs;
  for (int i = 0; i < 12; ++i) {
    runs.push_back(std::string(records[i % 3]) + "\t" + days[i % 4] + designs[i % 6]);
  }
  return runs;
}

class MpiBatchTest : public pondara::testing::ExampleWorkdir {
 protected:
  using Outcome = pondara::testing::MpiOutcome;

  void SetUp() override {
    ExampleWorkdir::SetUp();
    pondara::testing::shorten_example_records(dir_);
  }

  // Runs the batch in the scratch directory (or `where`), under mpirun with `ranks` ranks,
  // or on its own when ranks is 0.
  Outcome run(int ranks, const std::string& args, const fs::path& where = {}) const {
    return pondara::testing::run_under_mpirun(where.empty() ? dir_ : where, ranks, "batch " + args);
  }

  // Rank 0 in the scratch directory, rank 1 in `elsewhere` (Open MPI's --wdir).
  Outcome run_apart(const fs::path& elsewhere, const std::string& args) const {
    return pondara::testing::run_under_mpirun(dir_, 2, "batch " + args, elsewhere);
  }
};

TEST_F(MpiBatchTest, ranks_write_the_summary_and_echo_of_one_process) {
  struct Case {
    const char* units;
    int ranks;
  };
  for (const Case c : {Case{"si", 2}, Case{"us", 2}, Case{"si", 3}, Case{"si", 1}}) {
    SCOPED_TRACE(std::string(c.units) + ", " + std::to_string(c.ranks) + " ranks");
    const std::string units = std::string(" --units ") + c.units;
    definition("twelve", c.units == std::string("si") ? twelve_runs() : in_inches(twelve_runs()));
    const Outcome single = run(0, "--input twelve --output single --jobs 1 --echo" + units);
    ASSERT_EQ(single.status, 0) << single.stderr_text;
    const Outcome ranked = run(c.ranks, "--input twelve --output ranked --jobs 1 --echo" + units);
    ASSERT_EQ(ranked.status, 0) << ranked.stderr_text;
    const std::string summary = slurp(dir_ / "single.txt");
    EXPECT_EQ(std::count(summary.begin(), summary.end(), '\n'), 12 + 4);
    EXPECT_EQ(slurp(dir_ / "ranked.txt"), summary);
    EXPECT_EQ(ranked.stdout_text, single.stdout_text);  // the echo, rank 0's only
    EXPECT_EQ(first_line(ranked.stderr_text), "Summary of 12 run(s) written to ranked.txt");
  }
}

TEST_F(MpiBatchTest, the_lowest_failing_run_ends_the_batch_without_a_summary) {
  // Run 1 takes a whole year of rain, many times the others' weeks, so that the next runs go
  // to the other rank while rank 0 is busy; runs 2 and 5 read a record without rain, which
  // fails inside the model.
  fs::copy_file(fs::path(PONDARA_SOURCE_DIR) / "examples" / "rain_desmoines_1990.txt",
                dir_ / "rain_whole_year.txt");
  std::vector<std::string> runs = twelve_runs();
  runs[0] = "rain_whole_year\t365\t0.3\t15\t60\t30\t4\t0.34\t2.5\t75\t50\t10";
  std::string dry = "time_h\tprecip_mm\tpet_mm\n";
  for (int h = 0; h <= 24 * 30; ++h) dry += std::to_string(h) + "\t0\t0.1\n";
  spit(dir_ / "rain_dry.txt", dry);
  runs[1] = "rain_dry\t30\t0.3\t10\t45\t0\t6\t0.15\t0\t80\t70\t8";
  runs[4] = "rain_dry\t30\t0.3\t10\t45\t0\t7\t0.15\t0\t80\t70\t8";
  definition("failing", runs);

  const Outcome single = run(0, "--input failing --output summary --jobs 1 --echo");
  ASSERT_NE(single.status, 0);
  const std::string message = first_line(single.stderr_text);
  EXPECT_NE(message.find("run 2: no storm in the rainfall record"), std::string::npos) << message;

  spit(dir_ / "summary.txt", "an older summary");
  for (int ranks : {2, 3}) {
    SCOPED_TRACE(std::to_string(ranks) + " ranks");
    const Outcome ranked = run(ranks, "--input failing --output summary --jobs 1 --echo");
    EXPECT_NE(ranked.status, 0);
    EXPECT_EQ(first_line(ranked.stderr_text), message);
    EXPECT_EQ(ranked.stdout_text, single.stdout_text);  // run 1's echo, nothing after it
    EXPECT_EQ(slurp(dir_ / "summary.txt"), "an older summary");
  }
}

TEST_F(MpiBatchTest, an_input_error_found_by_rank_0_ends_every_rank) {
  std::vector<std::string> runs = twelve_runs();
  runs[6] = "rain_nowhere\t30\t0.3\t10\t45\t0\t6\t0.15\t0\t80\t70\t8";
  definition("missing", runs);
  const Outcome single = run(0, "--input missing --output summary");
  ASSERT_NE(single.status, 0);
  const Outcome ranked = run(2, "--input missing --output summary");
  EXPECT_NE(ranked.status, 0);
  EXPECT_EQ(first_line(ranked.stderr_text), first_line(single.stderr_text)) << ranked.stderr_text;
  EXPECT_NE(first_line(ranked.stderr_text).find("run 7:"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "summary.txt"));
}

// A rank that cannot even read the batch (here: started in a directory without it) ends the
// batch with its own error, named as that rank's, and no summary; every rank still ends.
TEST_F(MpiBatchTest, a_rank_that_cannot_read_the_batch_ends_it) {
  if (std::string(PONDARA_MPIEXEC_FLAGS).empty()) GTEST_SKIP() << "needs Open MPI's --wdir";
  definition("twelve", twelve_runs());
  const fs::path elsewhere = dir_ / "elsewhere";
  fs::create_directories(elsewhere);
  const std::string args = "--input twelve --output summary --jobs 1";
  const Outcome apart = run_apart(elsewhere, args);
  EXPECT_NE(apart.status, 0);
  // What a single process started there says, and which rank said it.
  const Outcome there = run(0, args, elsewhere);
  ASSERT_NE(there.status, 0);
  EXPECT_EQ(first_line(apart.stderr_text), first_line(there.stderr_text) + " (MPI rank 1)")
      << apart.stderr_text;
  EXPECT_FALSE(fs::exists(dir_ / "summary.txt"));
}

}  // namespace
