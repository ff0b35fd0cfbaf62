#pragma once
// The 'batch' command of pondara_multiple: a run-definition file through the batch driver,
// the summary written at the end. How the runs are shared (one process, or the ranks of an
// MPI job) is the program's choice, handed in as `run`.

#include <functional>
#include <string>

#include "shell/batch/mpi_batch.h"

namespace CLI {
class App;
}

namespace pondara {

class BatchCommand {
 public:
  // Adds the subcommand and its options to app.
  explicit BatchCommand(CLI::App& app);
  BatchCommand(const BatchCommand&) = delete;
  BatchCommand& operator=(const BatchCommand&) = delete;

  bool chosen() const;

  // After parsing: runs the batch through `run`, says where the summary went on stderr,
  // reports an error as one line on stderr. Returns the exit status.
  int run(const std::function<RankedBatch(const BatchSettings&)>& run) const;

 private:
  CLI::App* command_;
  BatchSettings settings_;
  std::string units_ = "si";
  bool echo_ = false;
  bool quiet_ = false;
};

}  // namespace pondara
