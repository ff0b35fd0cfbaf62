#pragma once
// The per-run files a model call writes after its totals, before it returns its results.

#include "model/pondara.h"
#include "model/report/unit_labels.h"

namespace pondara {

// The report when the run's Summary is exactly 1, then the time series when its Record is
// exactly 1; any other value writes nothing. Throws Error naming a file that cannot be
// written (a report already written stays).
void write_run_files(const RunDetails& run, const ReportUnits& units);

}  // namespace pondara
