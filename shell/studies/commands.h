#pragma once
// The design-study commands of the command line: run, sweep and size. They register on
// the program's CLI11 app beside batch.

#include <memory>
#include <string>

#include "shell/batch/parallel_runs.h"

namespace CLI {
class App;
}

namespace pondara {

class StudyCommands {
 public:
  explicit StudyCommands(CLI::App& app);
  ~StudyCommands();
  StudyCommands(const StudyCommands&) = delete;
  StudyCommands& operator=(const StudyCommands&) = delete;

  // True when the parsed command line chose one of them.
  bool chosen() const;
  // Runs the chosen command; returns the exit status. Errors are one line on stderr.
  // `engine` computes the designs (this process's threads when empty; the ranks of an MPI
  // job under mpirun). A process that does not report (an MPI rank other than 0) takes
  // its share of the designs and says nothing: rank 0 reports every failure, its own and
  // the other ranks', and writes the files.
  int execute(const ItemEngine& engine = {}, bool reports = true) const;

  // True when `command` names one of them.
  static bool names(const std::string& command);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pondara
