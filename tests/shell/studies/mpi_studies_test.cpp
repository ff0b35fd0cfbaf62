// Studies shared among MPI ranks: `mpirun -np K pondara_multiple run|size|sweep|uncertainty` must
// write the files one process writes, byte for byte, and end a failing study with the
// same message. The program is run as the user runs it, under mpirun.
#include <gtest/gtest.h>

#include "tests/shell/example_workdir.h"
#include "tests/shell/mpi_launch.h"
#include "tests/shell/short_records.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using pondara::testing::first_line;
using pondara::testing::slurp;
using pondara::testing::spit;

// On a few weeks of each record: what the ranks share does not depend on the record's length.
class MpiStudiesTest : public pondara::testing::ExampleWorkdir {
 protected:
  using Outcome = pondara::testing::MpiOutcome;

  void SetUp() override {
    ExampleWorkdir::SetUp();
    pondara::testing::shorten_example_records(dir_);
  }

  // pondara_multiple ARGS in the scratch directory, under mpirun with `ranks` ranks, or on
  // its own when ranks is 0. `apart`: rank 1 starts in that directory instead.
  Outcome run(int ranks, const std::string& args, const fs::path& apart = {}) const {
    return pondara::testing::run_under_mpirun(dir_, ranks, args, apart);
  }

  // Every file under `dir`, by name, with its bytes.
  // (but for the report's lines that say when it was written and under which name).
  static std::vector<std::pair<std::string, std::string>> files_in(const fs::path& dir) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& e : fs::directory_iterator(dir)) {
      std::istringstream in(slurp(e.path()));
      std::string kept;
      for (std::string line; std::getline(in, line);) {
        if (!line.starts_with("Date:") && !line.starts_with("Output File:")) kept += line + "\n";
      }
      out.emplace_back(e.path().filename().string(), kept);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  void write_designs() {
    spit(dir_ / "d.csv",
         "name,rain,TribA[m2],EIA[%],CN,Nsoil,Kcz[cm/h],dmin[cm],Srz[cm],St[cm],Urate[cm/h],"
         "Rd[%]\n"
         "a,rain_desmoines_1990.txt;rain_desmoines_2005.txt,2500,70,74,5,auto,20,45,30,0,8\n"
         "b,rain_desmoines_1990.txt,2500,70,74,4,auto,20,45,30,1.3,8\n"
         "c,rain_columbus_1993.txt,2500,90,80,11,auto,15,45,45,2.5,5\n"
         "d,rain_desmoines_2005.txt,1000,50,75,3,auto,15,60,0,0,10\n"
         "e,rain_columbus_1993.txt,1000,50,80,6,auto,15,60,30,2.5,8\n");
  }
};

TEST_F(MpiStudiesTest, ranks_write_the_files_of_one_process) {
  write_designs();
  struct Case {
    const char* what;
    std::function<std::string(const std::string& stem)> args;
    bool per_year, details;
  };
  const std::vector<Case> cases = {
      {"run",
       [](const std::string& o) {
         return "run d.csv --output " + o + ".csv --per-year " + o + "_years.csv --details " + o +
                "_details --jobs 1";
       },
       true, true},
      {"size",
       [](const std::string& o) {
         return "size d.csv --target 'overflows_per_year<=2' --target 'max_ponding_h<=48' "
                "--output " +
                o + ".csv --per-year " + o + "_years.csv --jobs 1";
       },
       true, false},
      {"sweep",
       [](const std::string& o) {
         return "sweep d.csv --vary Nsoil=4,5 --vary Urate=0,1.3 --output " + o + ".csv";
       },
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome single = run(0, c.args("single"));
    ASSERT_EQ(single.status, 0) << single.stderr_text;
    const std::size_t named = single.stderr_text.find("single.csv");
    ASSERT_NE(named, std::string::npos) << single.stderr_text;
    for (const int ranks : {1, 2, 3}) {
      SCOPED_TRACE(std::to_string(ranks) + " ranks");
      const std::string stem = "ranked" + std::to_string(ranks);
      const Outcome ranked = run(ranks, c.args(stem));
      ASSERT_EQ(ranked.status, 0) << ranked.stderr_text;
      // Rank 0 alone reports.
      std::string said = single.stderr_text;
      said.replace(named, 6, stem);
      EXPECT_EQ(ranked.stderr_text, said);
      EXPECT_EQ(slurp(dir_ / (stem + ".csv")), slurp(dir_ / "single.csv"));
      if (c.per_year) {
        EXPECT_EQ(slurp(dir_ / (stem + "_years.csv")), slurp(dir_ / "single_years.csv"));
      }
      if (c.details) {
        const auto mine = files_in(dir_ / (stem + "_details"));
        const auto theirs = files_in(dir_ / "single_details");
        EXPECT_EQ(mine.size(), theirs.size());
        EXPECT_TRUE(mine == theirs);  // megabytes: no diff printed
      }
    }
  }
}

// The samples of a Monte Carlo study shared among the ranks: the same SAMPLES.csv and
// SUMMARY.csv as one process, and a resumed study keeps the rows it finds and computes the
// rest on every rank.
TEST_F(MpiStudiesTest, uncertainty_on_ranks_writes_the_files_of_one_process_and_resumes) {
  write_designs();
  const auto args = [](const std::string& o) {
    return "uncertainty d.csv --uncertain 'Kcz=lognormal(auto,3)' --uncertain "
           "'rain_scale=uniform(0.8,1.2)' --samples 4 --seed 11 --target "
           "'overflows_per_year<=2' --jobs 1 --output " +
           o + ".csv --summary " + o + "_sum.csv";
  };
  const Outcome single = run(0, args("single"));
  ASSERT_EQ(single.status, 0) << single.stderr_text;
  const std::string samples = slurp(dir_ / "single.csv");
  const std::string summary = slurp(dir_ / "single_sum.csv");
  ASSERT_EQ(std::count(samples.begin(), samples.end(), '\n'), 1 + 5 * 4);
  for (const int ranks : {2, 3}) {
    SCOPED_TRACE(std::to_string(ranks) + " ranks");
    const std::string stem = "ranked" + std::to_string(ranks);
    const Outcome ranked = run(ranks, args(stem));
    ASSERT_EQ(ranked.status, 0) << ranked.stderr_text;
    EXPECT_EQ(slurp(dir_ / (stem + ".csv")), samples);
    EXPECT_EQ(slurp(dir_ / (stem + "_sum.csv")), summary);
    // Rank 0 alone reports.
    EXPECT_EQ(std::count(ranked.stderr_text.begin(), ranked.stderr_text.end(), '\n'), 1)
        << ranked.stderr_text;
  }

  // The header and the first 7 rows (into the second design) kept, one of them altered so
  // that a row recomputed instead of kept would show: a result, since the draws are proved.
  std::vector<std::string> lines;
  {
    std::istringstream in(samples);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  auto with_field = [&](std::size_t field, const std::string& value) {
    std::size_t at = 0;
    for (std::size_t k = 0; k < field; ++k) at = lines[3].find(',', at) + 1;
    return lines[3].substr(0, at) + value + lines[3].substr(lines[3].find(',', at));
  };
  std::string drawn_edit;
  for (std::size_t i = 0; i < 8; ++i)
    drawn_edit += (i == 3 ? with_field(2, "12345") : lines[i]) + "\n";
  spit(dir_ / "resumed.csv", drawn_edit);
  const Outcome refused = run(2, args("resumed") + " --resume");
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.stderr_text.find("resumed.csv, line 4, field 3: --resume: sample 3 of design"),
            std::string::npos)
      << refused.stderr_text;
  EXPECT_EQ(slurp(dir_ / "resumed.csv"), drawn_edit);
  const std::string altered = with_field(4, "12345");
  std::string kept, expected = samples;
  for (std::size_t i = 0; i < 8; ++i) kept += (i == 3 ? altered : lines[i]) + "\n";
  expected.replace(expected.find(lines[3]), lines[3].size(), altered);
  spit(dir_ / "resumed.csv", kept);
  const Outcome resumed = run(2, args("resumed") + " --resume");
  ASSERT_EQ(resumed.status, 0) << resumed.stderr_text;
  EXPECT_EQ(slurp(dir_ / "resumed.csv"), expected);
  // Resumed from the same rows unaltered: the one process's files.
  spit(dir_ / "resumed.csv", samples.substr(0, samples.find(lines[8])));
  ASSERT_EQ(run(2, args("resumed") + " --resume").status, 0);
  EXPECT_EQ(slurp(dir_ / "resumed.csv"), samples);
  EXPECT_EQ(slurp(dir_ / "resumed_sum.csv"), summary);
}

TEST_F(MpiStudiesTest, a_failing_design_ends_the_study_with_the_message_of_one_process) {
  // Design b runs too short a time for the storm marking: its own error, in its item.
  spit(dir_ / "d.csv",
       "name,rain,TribA[m2],EIA[%],CN,Nsoil,Kcz[cm/h],dmin[cm],Srz[cm],St[cm],Urate[cm/h],"
       "Rd[%],rundays\n"
       "a,rain_columbus_1993.txt,1000,50,80,6,auto,15,60,30,2.5,8,20\n"
       "b,rain_columbus_1993.txt,1000,50,80,6,auto,15,60,30,2.5,8,0.01\n"
       "c,rain_columbus_1993.txt,1000,50,80,6,auto,15,60,30,2.5,6,20\n");
  for (const char* args : {"run d.csv --output r.csv --jobs 1",
                           "size d.csv --target 'inot<=1' --output r.csv --jobs 1"}) {
    SCOPED_TRACE(args);
    const Outcome single = run(0, args);
    ASSERT_NE(single.status, 0);
    ASSERT_NE(single.stderr_text.find("design 'b'"), std::string::npos) << single.stderr_text;
    for (const int ranks : {2, 3}) {
      const Outcome ranked = run(ranks, args);
      EXPECT_NE(ranked.status, 0);
      // Rank 0's line; mpirun adds its own notice of the status after it.
      EXPECT_EQ(first_line(ranked.stderr_text), first_line(single.stderr_text));
      EXPECT_FALSE(fs::exists(dir_ / "r.csv"));
    }
  }
}

// A rank that cannot read the designs (started in a directory without them) ends the
// study with its own error, named as that rank's; every rank still ends.
TEST_F(MpiStudiesTest, a_rank_that_cannot_read_the_designs_ends_the_study) {
  if (std::string(PONDARA_MPIEXEC_FLAGS).empty()) GTEST_SKIP() << "needs Open MPI's --wdir";
  write_designs();
  const fs::path elsewhere = dir_ / "elsewhere";
  fs::create_directories(elsewhere);
  const Outcome apart = run(2, "run d.csv --output r.csv --jobs 1", elsewhere);
  EXPECT_NE(apart.status, 0);
  EXPECT_NE(first_line(apart.stderr_text).find("(MPI rank 1)"), std::string::npos)
      << apart.stderr_text;
  EXPECT_FALSE(fs::exists(dir_ / "r.csv"));
  // A Monte Carlo study's samples are computed on every rank too (and a rank 0 that computed
  // them all alone would not hear of rank 1's trouble).
  const Outcome samples = run(2,
                              "uncertainty d.csv --uncertain 'rain_scale=uniform(0.8,1.2)' "
                              "--samples 2 --output s.csv --jobs 1",
                              elsewhere);
  EXPECT_NE(samples.status, 0);
  EXPECT_NE(first_line(samples.stderr_text).find("(MPI rank 1)"), std::string::npos)
      << samples.stderr_text;
}

}  // namespace
