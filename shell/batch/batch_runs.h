#pragma once
// The runs of one batch as the driver prepares and computes them, shared by the batch driver
// and the ranks of an MPI batch.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "shell/batch/batch_driver.h"
#include "shell/batch/parallel_runs.h"

namespace pondara {

class BatchRuns {
 public:
  // Reads the run-definition file. Throws Error.
  explicit BatchRuns(const BatchSettings& settings);
  ~BatchRuns();
  BatchRuns(const BatchRuns&) = delete;
  BatchRuns& operator=(const BatchRuns&) = delete;

  // Checks every run's design, then run by run that every rainfall file exists and holds
  // enough sound records, then the soils table and that no output would overwrite an
  // input, so that no computed run is lost to a bad file later. Throws Error naming the
  // first failing run. Warns through settings.warn of run lines beyond the count.
  void check_inputs();

  std::size_t runs() const;
  const std::vector<std::string>& stems() const;
  const std::filesystem::path& summary_path() const;

  // Computes run `run` (0-based) and never throws: a failure, told as happening in its run,
  // is in the outcome. With keep_echo the run's console echo is in the outcome too. Safe to
  // call from several threads at once.
  RunOutcome compute(std::size_t run, bool keep_echo);

 private:
  void check_outputs_are_no_inputs() const;
  std::string details_stem(std::size_t run) const;  // of a run's report and water balance

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// run_batch, with `threads` local threads and, when `remote` is given, other processes
// computing some of the runs.
BatchResult run_batch_with(const BatchSettings& settings, const BatchProgress& progress,
                           unsigned threads, RemoteRuns* remote);

}  // namespace pondara
