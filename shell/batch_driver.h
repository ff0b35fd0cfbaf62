#pragma once
// The batch driver: reads the run-definition file, runs the model once per run and writes
// the batch summary. The command line and the window both call run_batch.

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace pondara {

struct BatchSettings {
  std::string input;   // stem of the run-definition file (".txt" is appended)
  std::string output;  // stem of the summary file (".txt" is appended)
  double units = 1;    // 1 = SI units and the metric model; any other value = US customary
  // Directory against which relative stems and the soils table "soilsQAV.txt" are found.
  std::filesystem::path workdir = ".";
  // Write each run's report and time series as "<output>_<i>.txt" / "<output>_<i>_WB.txt".
  bool details = false;
  std::ostream* echo = nullptr;  // console echo of the metric model; null = silent
};

inline constexpr std::size_t kSummaryColumns = 18;
using SummaryRow = std::array<double, kSummaryColumns>;

struct BatchResult {
  std::vector<SummaryRow> rows;    // DCSumm, one row per run
  std::vector<std::string> stems;  // rainfall stem of each run
  std::filesystem::path summary_path;
};

// Called after each finished run with (runs done, runs in all).
using BatchProgress = std::function<void(std::size_t, std::size_t)>;

// Runs a whole batch. Before any run is computed, checks that every run's rainfall file
// exists and holds enough records and that the summary file can be written; the summary
// replaces an older one only once it is complete. Throws Error naming the run, file, line
// or field; an existing summary is then left as it was.
BatchResult run_batch(const BatchSettings& settings, const BatchProgress& progress = {});

}  // namespace pondara
