// Every kind of output file is written whole. The program runs as a user runs it, once to
// see what it writes, then again over older files with a file-size limit (RLIMIT_FSIZE, the
// disk "filling" part way through a write): every file it writes must then be either the
// older file, untouched, or a complete new one, never a part of one, and no temporary file
// may stay behind. A second pass ends the command with SIGXFSZ at that moment instead, as a
// signal the program does not handle: the older files survive that too.
#include <gtest/gtest.h>

#include "example_workdir.h"
#include "short_records.h"
#include "tests/test_paths.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace pondara {
namespace {

using pondara::testing::slurp;
using pondara::testing::spit;

const char* const kOlder = "an older file that must survive\n";

struct Outcome {
  int status = 0;  // as waitpid gives it
  std::string err;
};

// The program with `args` in `dir`; `limit` bytes per file written (0: none); a process
// that `survives` the limit sees EFBIG on writes past it, otherwise SIGXFSZ ends it there.
Outcome run_program(const fs::path& dir, const std::vector<std::string>& args, rlim_t limit = 0,
                    bool survives = true) {
  const fs::path err_file = dir.parent_path() / (dir.filename().string() + ".err");
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    std::FILE* err = std::freopen(err_file.c_str(), "w", stderr);
    if (err == nullptr || std::freopen("/dev/null", "w", stdout) == nullptr) _exit(126);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (limit > 0) {
      // Standard error is opened before the limit and stays small; the limit applies to it
      // too, which the messages checked here fit within.
      std::signal(SIGXFSZ, survives ? SIG_IGN : SIG_DFL);
      const rlimit r{limit, RLIM_INFINITY};
      if (setrlimit(RLIMIT_FSIZE, &r) != 0) _exit(126);
    }
    std::vector<std::string> all = {PONDARA_MULTIPLE_EXE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  Outcome o;
  waitpid(pid, &o.status, 0);
  o.err = slurp(err_file);
  fs::remove(err_file);
  return o;
}

std::map<fs::path, std::string> regular_files(const fs::path& dir) {
  std::map<fs::path, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) files[e.path()] = slurp(e.path());
  }
  return files;
}

struct OutputKind {
  const char* label;
  std::vector<std::string> args;
  rlim_t limit;          // below the size of at least one file the command writes
  const char* fragment;  // of the last line of standard error when the write fails
};

std::ostream& operator<<(std::ostream& out, const OutputKind& k) { return out << k.label; }

const OutputKind kKinds[] = {
    {"batch_details_reports_and_hourly_series",
     {"batch", "--input", "one", "--output", "summary", "--details", "--quiet"},
     4096,
     "summary_1"},
    {"batch_summary",
     {"batch", "--input", "designs", "--output", "summary", "--quiet"},
     300,
     "summary.txt"},
    {"run_results", {"run", "designs.csv", "--output", "RESULTS.csv"}, 200, "RESULTS.csv"},
    {"run_details",
     {"run", "designs.csv", "--output", "RESULTS.csv", "--details", "details"},
     4096,
     "details/"},
    {"run_per_year",
     {"run", "designs.csv", "--output", "RESULTS.csv", "--per-year", "YEARS.csv"},
     200,
     ".csv"},
    {"sweep_table",
     {"sweep", "designs.csv", "--output", "SWEEP.csv", "--vary", "Rd=5,10,15,20"},
     300,
     "SWEEP.csv"},
    {"size_results",
     {"size", "designs.csv", "--output", "SIZED.csv", "--target", "overflows_per_year<=5"},
     200,
     "SIZED.csv"},
    {"rain_import",
     {"rain", "--from", "noaa-hpd", "noaa_desmoines_1990.csv", "--output", "rain_new",
      "--source-units", "in"},
     4096,
     "rain_new.txt"},
    {"plot_picture",
     {"plot", "hourly", "hourly_1_WB.txt", "--output", "picture.png"},
     2048,
     "picture.png"},
};

class WholeFiles : public pondara::testing::ExampleWorkdir,
                   public ::testing::WithParamInterface<OutputKind> {
 protected:
  void SetUp() override {
    ExampleWorkdir::SetUp();
    for (const char* table : {"designs.csv", "noaa_desmoines_1990.csv"}) {
      fs::copy_file(fs::path(PONDARA_SOURCE_DIR) / "examples" / table, dir_ / table);
    }
    // A few weeks of each record: every file still outgrows its limit.
    pondara::testing::shorten_example_records(dir_);
    definition("one", {pondara::testing::with_short_rundays(
                          "rain_desmoines_2005\t365\t0.3\t15\t60\t30\t4\t0.34\t2.5\t75\t50\t10")});
    // The hourly series the picture draws.
    if (GetParam().args.front() == "plot") {
      Outcome made = run_program(
          dir_, {"batch", "--input", "one", "--output", "hourly", "--details", "--quiet"});
      ASSERT_EQ(made.status, 0) << made.err;
    }
    fs::create_directories(dir_ / "details");
  }

  // The files the command writes, with their complete text: those that a run of it
  // changes or creates.
  std::map<fs::path, std::string> written_by(const std::vector<std::string>& args) {
    const auto before = regular_files(dir_);
    const Outcome o = run_program(dir_, args);
    EXPECT_EQ(o.status, 0) << o.err;
    std::map<fs::path, std::string> written;
    for (const auto& [path, text] : regular_files(dir_)) {
      const auto old = before.find(path);
      if (old == before.end() || old->second != text) written[path] = text;
    }
    return written;
  }
};

TEST_P(WholeFiles, a_write_that_fails_half_way_keeps_the_older_file) {
  const OutputKind& k = GetParam();
  if (k.args.front() == "plot" && run_program(dir_, {"plot", "--help"}).status != 0) {
    GTEST_SKIP() << "no plot module in this build";
  }
  const auto complete = written_by(k.args);
  ASSERT_FALSE(complete.empty());
  bool any_over_the_limit = false;
  for (const auto& [path, text] : complete) {
    spit(path, kOlder);
    any_over_the_limit = any_over_the_limit || text.size() > k.limit;
  }
  ASSERT_TRUE(any_over_the_limit) << "the limit lets every file through";

  for (const bool survives : {true, false}) {
    SCOPED_TRACE(survives ? "write refused (EFBIG)" : "ended by SIGXFSZ");
    const Outcome o = run_program(dir_, k.args, k.limit, survives);
    if (survives) {
      EXPECT_TRUE(WIFEXITED(o.status) && WEXITSTATUS(o.status) == 1) << o.status << o.err;
      std::string last = o.err;
      while (!last.empty() && last.back() == '\n') last.pop_back();
      last = last.substr(last.rfind('\n') + 1);
      EXPECT_NE(last.find(k.fragment), std::string::npos) << last;
      EXPECT_NE(last.find(std::strerror(EFBIG)), std::string::npos) << last;
    } else {
      EXPECT_TRUE(WIFSIGNALED(o.status) && WTERMSIG(o.status) == SIGXFSZ) << o.status;
    }
    bool kept = false;
    for (const auto& [path, text] : complete) {
      const std::string now = slurp(path);
      // A complete new file, or the older one: reports carry the date they were written,
      // so a complete one is known by its length.
      EXPECT_TRUE(now == kOlder || now.size() == text.size()) << path << ": " << now.size();
      kept = kept || now == kOlder;
      spit(path, kOlder);
    }
    EXPECT_TRUE(kept) << "no write failed";
    if (survives) {
      for (const auto& [path, text] : regular_files(dir_)) {
        EXPECT_EQ(path.string().find(".tmp"), std::string::npos) << path;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, WholeFiles, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<OutputKind>& k) {
                           return std::string(k.param.label);
                         });

}  // namespace
}  // namespace pondara
