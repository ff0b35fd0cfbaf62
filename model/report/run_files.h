#pragma once
// The per-run files a model call writes after its totals, before it returns its results.

#include "model/io/contract.h"
#include "model/pondara.h"
#include "model/report/unit_labels.h"

namespace pondara {

// The report when in.Summary is exactly 1, then the time series when in.Record is exactly
// 1, both named after in.outpre; any other value writes nothing. Throws Error naming a file
// that cannot be written (a report already written stays).
void write_run_files(const ModelInputs& in, const RunDetails& run, const ReportUnits& units);

}  // namespace pondara
