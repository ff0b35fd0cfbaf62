/*
 * Spawns a program with the installer's own environment, waits for it and folds each kind of
 * failure into false.
 */
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include "installer/os/process.h"

extern char** environ;

namespace pondara::installer::os {

namespace {

int wait_for(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) == -1) {
    // A signal can interrupt the wait while the child still runs, so EINTR means waiting again.
    if (errno != EINTR) {
      return -1;
    }
  }
  return status;
}

}  // namespace

bool run_and_wait(const std::vector<std::string>& argv) {
  // posix_spawn does not search PATH, and "./" keeps a bare name in the current directory.
  const std::string program =
      argv.front().find('/') == std::string::npos ? "./" + argv.front() : argv.front();
  std::vector<char*> arguments;
  for (const auto& argument : argv) {
    arguments.push_back(const_cast<char*>(argument.c_str()));
  }
  // posix_spawn finds the end of the arguments by this null pointer.
  arguments.push_back(nullptr);

  pid_t child = 0;
  if (posix_spawn(&child, program.c_str(), nullptr, nullptr, arguments.data(), environ) != 0) {
    return false;
  }
  const int status = wait_for(child);
  // A child ended by a signal has no exit status, so WIFEXITED must be tested before WEXITSTATUS.
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace pondara::installer::os
