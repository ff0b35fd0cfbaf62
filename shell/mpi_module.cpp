// The command line with batches shared among MPI ranks, as a module of its own, so that
// the MPI libraries are loaded only by processes that mpirun started
// (shell/program_modules.h).
#include <memory>

#include "shell/cli.h"
#include "shell/batch/mpi_batch.h"

extern "C" __attribute__((visibility("default"))) int pondara_mpi_main(int argc, char** argv) {
  // Every rank joins the job for as long as its command runs.
  const std::unique_ptr<pondara::MpiJob> job = pondara::join_mpi_job_if_launched();
  return pondara::run_command_line(argc, argv, job.get());
}
