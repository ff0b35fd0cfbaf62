#pragma once

#include <string>
#include <vector>

namespace pondara::installer::os {

// Starts argv[0] from the current directory, never searched for on a path and never
// through a command interpreter, hands it the arguments unchanged and waits for it. True
// only when it started and exited with status 0.
bool run_and_wait(const std::vector<std::string>& argv);

}  // namespace pondara::installer::os
