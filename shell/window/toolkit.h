#pragma once
// The one toolkit a build links (Qt 6 Widgets, or the Win32 API on Windows), started for the
// process.
// The shell reaches the toolkit through this and framework.h only, so adding a backend
// changes the build, not the shell.

#include <memory>

#include "shell/window/framework.h"

namespace pondara::window {

// Starts the toolkit with the program's arguments (it may take its own options out of them)
// and returns its backend, which owns the toolkit until it is destroyed.
std::unique_ptr<Backend> start_toolkit(int& argc, char** argv);

}  // namespace pondara::window
