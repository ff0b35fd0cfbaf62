#pragma once
// Batches shared among the ranks of an MPI job: `mpirun -np K pondara_multiple batch ...`.
// Rank 0 reads and checks the inputs, hands the runs out to itself and the other ranks as
// they have room, writes the console echo in run order and the one summary; the other
// ranks compute the runs they are given and report nothing themselves. All ranks must see
// the same files (the same working directory on a shared file system).
//
// Only the implementation knows MPI, and only in builds with PONDARA_USE_MPI. A process that
// was not started by mpirun, or is its only rank, runs the batch exactly as run_batch does.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/batch/batch_driver.h"
#include "shell/batch/parallel_runs.h"

namespace pondara {

// This process's place in an MPI job. Joining starts MPI, leaving (the destructor) ends it,
// so the program's main holds it for the whole run.
class MpiJob {
 public:
  ~MpiJob();
  MpiJob(const MpiJob&) = delete;
  MpiJob& operator=(const MpiJob&) = delete;

  int rank() const { return rank_; }
  int size() const { return size_; }
  int local_size() const { return local_size_; }  // ranks on this machine

 private:
  friend std::unique_ptr<MpiJob> join_mpi_job_if_launched();
  MpiJob();
  int rank_ = 0;
  int size_ = 1;
  int local_size_ = 1;
};

// The job when mpirun started this process and the build has MPI; null otherwise.
std::unique_ptr<MpiJob> join_mpi_job_if_launched();

struct RankedBatch {
  // This process speaks for the batch: it wrote the summary and reports success or the
  // error. False on every rank but rank 0 of a multi-rank job.
  bool reports = true;
  BatchResult result;  // on the reporting process
  // On the other ranks: 0, even when the rank itself failed, for rank 0 reports that (a
  // non-zero status would make mpirun end the job before rank 0 has said why).
  int exit_status = 0;
};

// Runs the batch, across the ranks of `job` when there are several (a null job: this
// process alone, as run_batch). On the reporting process it returns the result or throws
// what run_batch throws (the lowest failing run's error, from whichever rank computed it);
// the other ranks return without throwing. settings.jobs = 0 gives each rank an equal
// share of its machine's hardware threads.
RankedBatch run_batch_on_ranks(const BatchSettings& settings, const MpiJob* job);

// The items of any work shared among the ranks of `job` and the threads of each: rank 0
// computes too, and hands items out, in increasing order, to the ranks as they free up
// (two per thread in hand). `prepare` runs on every rank; an error there on another rank
// ends the work with that rank's error, marked "(MPI rank N)", and one on rank 0 ends every
// rank. On rank 0 the results in item order (or the lowest failing item's error, from
// whichever rank computed it); on the others nothing. A null job, or one of one rank, is
// compute_items_here. Studies take it as their ItemEngine (shell/batch/parallel_runs.h).
std::optional<std::vector<std::string>> compute_items_on_ranks(const MpiJob* job, unsigned jobs,
                                                               const ItemPrepare& prepare);

// True when this build can share batches among MPI ranks.
bool built_with_mpi();

// True when the process was started by mpirun (or another MPI launcher), by its environment.
bool started_by_mpi_launcher();

}  // namespace pondara
