// Process entry of pondara_multiple: the command line for scripted batches, or the window.
// What concerns the whole process is settled here, before either starts.
#include <memory>

#include "shell/cli.h"
#include "shell/memory_reuse.h"
#include "shell/mpi_batch.h"

#ifdef PONDARA_HAVE_WINDOW
#include "shell/window_main.h"
#endif

int main(int argc, char** argv) {
  pondara::keep_freed_memory_for_reuse();
  if (pondara::wants_command_line(argc, argv)) {
    // Under mpirun every rank joins the job for as long as the program runs.
    const std::unique_ptr<pondara::MpiJob> mpi = pondara::join_mpi_job_if_launched();
    return pondara::run_command_line(argc, argv, mpi.get());
  }
#ifdef PONDARA_HAVE_WINDOW
  return pondara::run_window(argc, argv);
#else
  return pondara::run_command_line(argc, argv);
#endif
}
