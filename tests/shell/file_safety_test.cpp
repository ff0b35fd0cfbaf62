// No file of the user's is ever damaged: the program run as a user runs it refuses outputs
// that are its inputs, warns of uncounted run lines, and a batch interrupted by a signal or
// ended by a full disk leaves the older summary as it was and no temporary file behind.
#include <gtest/gtest.h>

#include "example_workdir.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/error.h"
#include "shell/batch/batch_driver.h"
#include "tests/test_paths.h"

extern char** environ;

namespace fs = std::filesystem;

namespace pondara {
namespace {

using pondara::testing::slurp;
using pondara::testing::spit;

const char* const kRun = "rain_desmoines_2005\t365\t0.3\t15\t60\t30\t4\t0.34\t2.5\t75\t50\t10";

class FileSafetyTest : public pondara::testing::ExampleWorkdir {
 protected:
  struct Outcome {
    int status = 0;
    std::string stderr_text;
  };

  // pondara_multiple batch <args>, run in the scratch folder.
  Outcome program(const std::string& args) const {
    const std::string command = "cd \"" + dir_.string() + "\" && \"" + PONDARA_MULTIPLE_EXE +
                                "\" batch " + args + " > out.log 2> err.log";
    Outcome o;
    o.status = std::system(command.c_str());
    o.stderr_text = slurp(dir_ / "err.log");
    fs::remove(dir_ / "out.log");
    fs::remove(dir_ / "err.log");
    return o;
  }

  std::vector<std::string> temporary_files(const fs::path& where) const {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(where)) {
      if (e.path().filename().string().find(".tmp") != std::string::npos) {
        found.push_back(e.path().filename().string());
      }
    }
    return found;
  }
};

// --- The program refuses, says why on standard error, and changes no file -----------------

struct ProgramCase {
  const char* label;
  const char* args;
  const char* first_line;  // of standard error
};

std::ostream& operator<<(std::ostream& out, const ProgramCase& c) { return out << c.label; }

const ProgramCase kRefusedByTheProgram[] = {
    {"output is the run-definition file", "--input designs --output designs",
     "pondara_multiple: error: designs.txt: writing the summary here would overwrite "
     "designs.txt, the run-definition file; choose another output stem"},
    {"output is a rainfall file", "--input designs --output rain_columbus_1993",
     "pondara_multiple: error: rain_columbus_1993.txt: writing the summary here would "
     "overwrite rain_columbus_1993.txt, the rainfall file of run 3; choose another output "
     "stem"},
    {"output is the soils table through a symlink", "--input designs --output linked",
     "pondara_multiple: error: linked.txt: writing the summary here would overwrite "
     "soilsQAV.txt, the soils table; choose another output stem"},
    {"empty output stem", "--input designs --output ''",
     "pondara_multiple: error: the output stem is empty: the summary would be the hidden file "
     "'.txt'; give it a name"},
    {"output stem names a directory", "--input designs --output results",
     "pondara_multiple: error: results: the output stem names a directory; give the summary a "
     "file name in it, such as 'results/summary'"},
    {"US batch of records in mm", "--input designs --output summary --units us",
     "pondara_multiple: error: run 1: rain_desmoines_2005.txt, line 1, field 2: the "
     "precipitation column 'precip_mm' is in mm, but a batch in US units reads rainfall in "
     "inches"},
};

class RefusedByTheProgram : public FileSafetyTest,
                            public ::testing::WithParamInterface<ProgramCase> {};

TEST_P(RefusedByTheProgram, with_status_1_and_every_file_kept) {
  const ProgramCase& c = GetParam();
  fs::create_directories(dir_ / "results");
  fs::create_symlink("soilsQAV.txt", dir_ / "linked.txt");
  spit(dir_ / "summary.txt", "an older summary\n");
  std::vector<std::pair<fs::path, std::string>> before;
  for (const auto& e : fs::directory_iterator(dir_)) {
    if (e.is_regular_file()) before.emplace_back(e.path(), slurp(e.path()));
  }
  const Outcome o = program(c.args);
  EXPECT_TRUE(WIFEXITED(o.status) && WEXITSTATUS(o.status) == 1) << o.status;
  EXPECT_EQ(o.stderr_text.substr(0, o.stderr_text.find('\n')), c.first_line);
  for (const auto& [path, bytes] : before) EXPECT_EQ(slurp(path), bytes) << path;
  EXPECT_TRUE(fs::is_symlink(dir_ / "linked.txt"));
  EXPECT_EQ(temporary_files(dir_), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedByTheProgram, ::testing::ValuesIn(kRefusedByTheProgram));

TEST_F(FileSafetyTest, uncounted_run_lines_are_warned_of_on_standard_error) {
  std::string text = slurp(dir_ / "designs.txt");
  text.replace(0, 1, "7");
  spit(dir_ / "seven.txt", text);
  const Outcome o = program("--input seven --output summary --quiet");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.stderr_text,
            "pondara_multiple: warning: seven.txt: line 1 counts 7 runs, but 1 more run line "
            "follows (from line 10); only the counted runs are run\n"
            "Summary of 7 run(s) written to summary.txt\n");
}

// --- Interrupted batches ----------------------------------------------------------------------

class InterruptedBatch : public FileSafetyTest, public ::testing::WithParamInterface<int> {};

TEST_P(InterruptedBatch, leaves_the_older_summary_and_no_temporary_file) {
  const int signal_number = GetParam();
  // Long enough that the signal comes while runs are still being computed.
  definition("long", std::vector<std::string>(400, kRun));
  spit(dir_ / "summary.txt", "an older summary\n");

  const std::string program = PONDARA_MULTIPLE_EXE;
  std::vector<std::string> args = {program,   "batch",   "--input", "long", "--output",
                                   "summary", "--quiet", "--jobs",  "1"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const fs::path here = fs::current_path();
  fs::current_path(dir_);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  fs::current_path(here);
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_EQ(spawned, 0);

  // The temporary file appears once every input is checked and the runs begin.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (temporary_files(dir_).empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(temporary_files(dir_).empty()) << "the batch never began";
  ASSERT_EQ(kill(pid, signal_number), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);

  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
  EXPECT_EQ(slurp(dir_ / "summary.txt"), "an older summary\n");
  EXPECT_EQ(temporary_files(dir_), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedBatch, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& signal) {
                           return std::string(signal.param == SIGINT ? "SIGINT" : "SIGTERM");
                         });

// --- A full disk ------------------------------------------------------------------------------

// A small tmpfs of its own, mounted for one test; needs the right to mount.
class SmallDisk {
 public:
  explicit SmallDisk(const fs::path& where) : where_(where) {
    fs::create_directories(where_);
    mounted_ = mount("tmpfs", where_.c_str(), "tmpfs", 0, "size=16k") == 0;
  }
  ~SmallDisk() {
    if (mounted_) umount(where_.c_str());
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }

  // Writes a file until the disk holds no more.
  void fill() const {
    std::FILE* f = std::fopen((where_ / "filler").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::string block(512, 'x');
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
    }
    std::fclose(f);
  }

 private:
  fs::path where_;
  bool mounted_ = false;
};

TEST_F(FileSafetyTest, a_full_disk_keeps_the_older_summary_and_leaves_no_temporary_file) {
  const fs::path disk = dir_ / "small_disk";
  SmallDisk small(disk);
  if (!small.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  spit(disk / "summary.txt", "an older summary\n");
  small.fill();
  definition("one", {kRun});

  BatchSettings s;
  s.input = "one";
  s.output = (disk / "summary").string();
  s.workdir = dir_;
  s.jobs = 1;
  try {
    run_batch(s);
    ADD_FAILURE() << "the batch did not fail";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()),
              (disk / "summary.txt").string() +
                  ": cannot write the summary file: No space left on device");
  }
  EXPECT_EQ(slurp(disk / "summary.txt"), "an older summary\n");
  EXPECT_EQ(temporary_files(disk), std::vector<std::string>{});
}

}  // namespace
}  // namespace pondara
