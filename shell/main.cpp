// Process entry of pondara_multiple: the command line for scripted batches, or the window.
// What concerns the whole process is settled here, before either starts. The window's
// toolkit and the MPI libraries come in modules loaded only by the starts that need them.
#include <cstring>
#include <iostream>

#include "shell/batch/mpi_batch.h"
#include "shell/cli.h"
#include "shell/batch/memory_reuse.h"
#include "shell/program_modules.h"

#ifdef PONDARA_HAVE_WINDOW
#include "shell/window/window_main.h"
#endif

namespace {
constexpr const char* kNoWindowHint =
    "run a batch with: pondara_multiple batch --input STEM --output STEM [--units si|us]";
}  // namespace

int main(int argc, char** argv) {
  pondara::keep_freed_memory_for_reuse();
  if (argc >= 2 && std::strcmp(argv[1], "plot") == 0) {
#ifdef PONDARA_PLOT_MODULE
    return pondara::run_module(PONDARA_PLOT_MODULE, "pondara_plot_main", argc, argv);
#endif
    return pondara::run_command_line(argc, argv);  // which says that this build has none
  }
  if (pondara::wants_command_line(argc, argv)) {
#ifdef PONDARA_MPI_MODULE
    if (pondara::started_by_mpi_launcher()) {
      return pondara::run_module(PONDARA_MPI_MODULE, "pondara_mpi_main", argc, argv);
    }
#endif
    return pondara::run_command_line(argc, argv);
  }
#if defined(PONDARA_WINDOW_MODULE)
  return pondara::run_module(PONDARA_WINDOW_MODULE, "pondara_window_main", argc, argv,
                             kNoWindowHint);
#elif defined(PONDARA_HAVE_WINDOW)
  (void)kNoWindowHint;
  return pondara::run_window(argc, argv);
#else
  (void)kNoWindowHint;
  return pondara::run_command_line(argc, argv);
#endif
}
