#pragma once
// The window side of pondara_multiple's process entry.

namespace pondara {

// Opens the main window and runs its event loop until it is closed; returns the exit
// status. Without a display it says so in one line and points to the command line.
int run_window(int argc, char** argv);

}  // namespace pondara
