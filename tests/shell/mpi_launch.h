// How the MPI tests start the program: as the user does, under mpirun, in a folder of their
// choosing, with its output caught in out.log and err.log there.
#pragma once

#include "example_workdir.h"
#include "tests/test_paths.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace pondara::testing {

struct MpiOutcome {
  int status = 0;
  std::string stdout_text;
  std::string stderr_text;
};

// In sanitizer builds the leak checker must look past Open MPI's own allocations, which
// takes full stacks (the libraries have no frame pointers).
inline std::string mpi_leak_check_options() {
  const char* asan = std::getenv("ASAN_OPTIONS");
  return std::string("LSAN_OPTIONS=suppressions=\"") + PONDARA_SOURCE_DIR +
         "/tests/shell/open_mpi_leaks.supp\":print_suppressions=0 ASAN_OPTIONS=" +
         std::string(asan != nullptr && *asan != 0 ? std::string(asan) + ":" : "") +
         "fast_unwind_on_malloc=0 ";
}

// `pondara_multiple ARGS` started in `dir` under mpirun with `ranks` ranks, or on its own
// when ranks is 0. With `apart`, two ranks of which rank 1 starts in `apart` (Open MPI's
// --wdir), as on a cluster whose nodes do not share the folder.
inline MpiOutcome run_under_mpirun(const std::filesystem::path& dir, int ranks,
                                   const std::string& args,
                                   const std::filesystem::path& apart = {}) {
  const std::string program = std::string("\"") + PONDARA_MULTIPLE_EXE + "\" " + args;
  const std::string mpirun = std::string("\"") + PONDARA_MPIEXEC + "\" " + PONDARA_MPIEXEC_FLAGS;
  std::string command = "cd \"" + dir.string() + "\" && " + mpi_leak_check_options();
  if (!apart.empty()) {
    command +=
        mpirun + " -np 1 " + program + " : -np 1 --wdir \"" + apart.string() + "\" " + program;
  } else if (ranks > 0) {
    command += mpirun + " -np " + std::to_string(ranks) + " " + program;
  } else {
    command += program;
  }
  command += " > out.log 2> err.log";
  MpiOutcome o;
  o.status = std::system(command.c_str());
  o.stdout_text = slurp(dir / "out.log");
  o.stderr_text = slurp(dir / "err.log");
  return o;
}

// The first line of stderr: the program's own message (mpirun may add its notes after).
inline std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

}  // namespace pondara::testing
