#pragma once
// The design-study commands of the command line: run, sweep and size. They register on
// the program's CLI11 app beside batch.

#include <memory>
#include <string>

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
  int execute() const;

  // True when `command` names one of them.
  static bool names(const std::string& command);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pondara
