#pragma once
// The report of a batch (the window's Run button, or `batch`): its runs become the rows of
// a results table, the way `run` writes one, so the study report's sections read them as
// they read a study's. The inputs come from the run-definition file, the results from the
// summary the batch wrote (its numbers as written there), the hydrographs from the hourly
// files of 'Write details' when there are some.

#include <filesystem>
#include <string>
#include <vector>

#include "model/units.h"
#include "shell/report/report.h"

namespace pondara::report {

struct BatchReportSettings {
  std::filesystem::path run_definition;  // the run-definition file, ".txt" included
  std::filesystem::path summary;         // the summary the batch wrote, ".txt" included
  // Where the batch found the rainfall files and soilsQAV.txt (BatchSettings::workdir).
  std::filesystem::path workdir = ".";
  UnitSystem units = UnitSystem::SI;
  // The batch wrote each run's hourly file beside the summary (<summary stem>_<i>_WB.txt);
  // without them the shown run is computed again.
  bool details = false;
  std::size_t run = 1;  // the run whose hydrographs are shown, 1-based as in the summary
  std::string version;  // the program's
  std::vector<std::string> warnings;  // what the batch warned of, for the Warnings section
  unsigned jobs = 0;
};

// The page a batch's report goes to: "<summary stem>_report.html" beside the summary.
std::filesystem::path batch_report_path(const std::filesystem::path& summary);

// The batch's runs as a results table: one row per run named "<summary stem>_<i>" (the
// name its detail files carry), its rainfall file, its design in the batch's units and the
// summary's numbers. Throws Error naming the file and line of a summary that does not
// match the run-definition file.
plots::StudyTable batch_table(const BatchReportSettings& settings);

// Writes the batch's report to `output` (temp-and-rename) and returns it.
Report write_batch_report(const BatchReportSettings& settings, const std::filesystem::path& output);

}  // namespace pondara::report
