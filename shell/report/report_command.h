#pragma once
// The `report` command: a study's table as one HTML page (and a PDF through Chromium).

#include <memory>
#include <string>

namespace CLI {
class App;
}

namespace pondara {

class ReportCommand {
 public:
  ReportCommand(CLI::App& app, std::string version);
  ~ReportCommand();
  ReportCommand(const ReportCommand&) = delete;
  ReportCommand& operator=(const ReportCommand&) = delete;

  bool chosen() const;
  // Writes the report; returns the exit status. Errors are one line on stderr.
  int execute() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pondara
