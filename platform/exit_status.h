#pragma once
// The program's exit statuses, the same for every command, the window and the modules
// main() loads: scripts tell a mistyped command line from a run that failed without
// reading the message.

#include <exception>
#include <iostream>

namespace pondara {

inline constexpr int kExitSuccess = 0;
// A run failed, or an input (a file, a value) was refused; one line on stderr says which.
inline constexpr int kExitFailure = 1;
// The command line itself is wrong: an unknown command or option, a missing or malformed
// value. Nothing was read or written.
inline constexpr int kExitUsage = 2;

// CLI11 reports --help and --version as "errors" with status 0 and gives each kind of
// mistake a status of its own (104 to 114); a script needs only to know it was a mistake.
// `cli11_status` is what CLI::App::exit returned, after printing the message.
constexpr int usage_exit_status(int cli11_status) {
  return cli11_status == 0 ? kExitSuccess : kExitUsage;
}

// A command's failure as the command line reports it: what stdout holds first, then one line
// on stderr. Returns kExitFailure.
inline int report_failure(const std::exception& e) {
  std::cout.flush();
  std::cerr << "pondara_multiple: error: " << e.what() << "\n";
  return kExitFailure;
}

}  // namespace pondara
