#pragma once
// The program's command line run in this process, in a scratch folder, with what it
// prints on stdout and stderr kept: the commands as a user meets them, without a process
// per case.

#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/cli.h"

namespace pondara::testing {

struct CommandOutcome {
  int status;
  std::string out, err;
};

// `pondara_multiple args...` with `dir` as the current folder.
inline CommandOutcome run_command_line_in(const std::filesystem::path& dir,
                                          std::vector<std::string> args) {
  args.insert(args.begin(), "pondara_multiple");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  std::ostringstream out, err;
  // The batch unties the standard streams from C's stdio as it starts, which gives them new
  // buffers; done before the capture, the first batch of a process is captured too.
  std::ios::sync_with_stdio(false);
  std::streambuf* old_out = std::cout.rdbuf(out.rdbuf());
  std::streambuf* old_err = std::cerr.rdbuf(err.rdbuf());
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  const int status = run_command_line(static_cast<int>(argv.size()), argv.data());
  std::filesystem::current_path(before);
  std::cout.rdbuf(old_out);
  std::cerr.rdbuf(old_err);
  return {status, out.str(), err.str()};
}

}  // namespace pondara::testing
