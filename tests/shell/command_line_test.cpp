// Which start opens the window and which is a command: a mistyped command must be named as
// one, not end in a window (or, without a display, a message about displays).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shell/cli.h"
#include "command_line_run.h"
#include "../platform/temp_dir.h"

namespace pondara {
namespace {

bool wants(std::vector<std::string> args) {
  args.insert(args.begin(), "pondara_multiple");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  return wants_command_line(static_cast<int>(argv.size()), argv.data());
}

TEST(CommandLine, only_no_arguments_opens_the_window) {
  EXPECT_FALSE(wants({}));
  EXPECT_FALSE(wants({"--test-batch", "designs", "summary", "1"}));  // the window's test hook
  for (const char* first : {"batch", "frobnicate", "x.csv", "--help", "-h", "--frob"}) {
    EXPECT_TRUE(wants({first})) << first;
  }
}

TEST(CommandLine, an_unknown_command_is_refused_by_name_with_the_list) {
  const testing::TempDir dir;
  struct Case {
    std::vector<std::string> args;
    std::string named, suggested;
  };
  for (const Case& c : std::vector<Case>{{{"frobnicate", "x.csv"}, "'frobnicate'", ""},
                                         {{"sizes", "options.csv"}, "'sizes'", "'size'"},
                                         {{"Batch", "--input", "d"}, "'Batch'", "'batch'"},
                                         {{"designs.csv"}, "'designs.csv'", ""}}) {
    const testing::CommandOutcome r = testing::run_command_line_in(dir.file(""), c.args);
    EXPECT_EQ(r.status, 2);  // a usage error
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("unknown command " + c.named), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("batch, rain, run, sweep, size, uncertainty, report, plot"),
              std::string::npos)
        << r.err;
    if (!c.suggested.empty()) {
      EXPECT_NE(r.err.find("did you mean " + c.suggested), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.err.find("did you mean"), std::string::npos) << r.err;
    }
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

}  // namespace
}  // namespace pondara
