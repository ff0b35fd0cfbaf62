#pragma once
// Parts of pondara_multiple that are loaded only when a start needs them: the window (with
// its toolkit) and batches across MPI ranks (with the MPI libraries). A command-line batch
// loads neither, so it starts in a few milliseconds.

namespace pondara {

// Loads the shared module `file` (found beside the program, then in ../lib/pondara) and
// runs its entry `entry(argc, argv)`, returning what it returns. When the module cannot be
// loaded, says why in one line on stderr, followed by `hint` when given, and returns 1.
int run_module(const char* file, const char* entry, int argc, char** argv,
               const char* hint = nullptr);

}  // namespace pondara
