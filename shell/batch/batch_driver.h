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

#include "model/units.h"
#include "shell/batch/summary_row.h"

namespace pondara {

struct BatchSettings {
  std::string input;                  // stem of the run-definition file (".txt" is appended)
  std::string output;                 // stem of the summary file (".txt" is appended)
  UnitSystem units = UnitSystem::SI;  // SI: the metric model; US: the US customary twin
  // Directory against which relative stems and the soils table "soilsQAV.txt" are found.
  std::filesystem::path workdir = ".";
  // Write each run's report and time series as "<output>_<i>.txt" / "<output>_<i>_WB.txt".
  bool details = false;
  std::ostream* echo = nullptr;  // console echo of the metric model; null = silent
  // Told of a doubtful input that is still run (one line of text each); null = not told.
  std::function<void(const std::string&)> warn;
  // Runs computed at once: 0 = one per hardware thread. The summary, the echo (each run's
  // echo whole, in run order) and the error reported do not depend on it.
  unsigned jobs = 0;
};

struct BatchResult {
  std::vector<SummaryRow> rows;    // DCSumm, one row per run
  std::vector<std::string> stems;  // rainfall stem of each run
  std::filesystem::path summary_path;
};

// Called after each finished run with (runs done, runs in all). Runs finish in any order,
// so the call says how many are done, not which. It may be called from a thread other than
// the caller's (a window marshals it to its own thread), but never from two threads at once,
// and the count grows by one from call to call.
using BatchProgress = std::function<void(std::size_t, std::size_t)>;

// Runs a whole batch, settings.jobs runs at a time. The soils table is read once, when the
// first run needs it, and shared by all runs. Before any run is computed, checks
// that every run's rainfall file exists and holds enough records and that the summary file
// can be written; the summary replaces an older one only once it is complete. Throws Error
// naming the run, file, line or field; an existing summary is then left as it was. When
// runs fail, the lowest failing run is the one reported, as if the runs had been made one
// after the other, and no run starts once a failure is known.
BatchResult run_batch(const BatchSettings& settings, const BatchProgress& progress = {});

}  // namespace pondara
