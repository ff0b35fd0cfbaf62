#pragma once
// The command line of pondara_multiple: scripted batches without the window.

namespace pondara {

class MpiJob;

// Parses and runs the command line; a batch is shared among the ranks of `mpi` when it is
// given. Returns the process exit status; errors are reported on stderr as one line.
int run_command_line(int argc, char** argv, const MpiJob* mpi = nullptr);

// True when the arguments ask for the command line rather than the window.
bool wants_command_line(int argc, char** argv);

}  // namespace pondara
