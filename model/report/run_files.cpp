#include "model/report/run_files.h"

#include "model/report/report.h"
#include "model/report/time_series.h"

namespace pondara {

void write_run_files(const RunDetails& run, const ReportUnits& units) {
  if (run.inputs.Summary == 1) write_report(run, units);
  if (run.inputs.Record == 1) write_time_series(run.inputs.outpre, run.loop.hourly.rows(), units);
}

}  // namespace pondara
