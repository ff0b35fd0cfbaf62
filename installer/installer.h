#pragma once

#include <cstdio>

#include "installer/path_rules.h"
#include "installer/system.h"

namespace pondara::installer {

struct Console {
  std::FILE* in;
  std::FILE* out;
  std::FILE* err;
};

inline constexpr int status_success = 0;
inline constexpr int status_failure = -1;

// The whole installer run, from the banner to the closing key press; returns the exit
// status.
int run_installer(System& system, const Console& console, PathFlavor flavor);

}  // namespace pondara::installer
