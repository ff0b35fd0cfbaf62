/*
 * Gates the report and the time series on separate switches; a report that throws keeps the time
 * series from starting.
 */
#include "model/report/run_files.h"

#include "model/report/report.h"
#include "model/report/time_series.h"

namespace pondara {

void write_run_files(const ModelInputs& in, const RunDetails& run, const ReportUnits& units) {
  if (in.Summary == 1) write_report(run, in.outpre, units);
  if (in.Record == 1) write_time_series(in.outpre, run.loop.hourly.rows(), units);
}

}  // namespace pondara
