#include "model/pondara.h"

#include "model/report/run_files.h"
#include "model/report/unit_labels.h"
#include "platform/clock.h"

namespace pondara {

RunDetails simulate(const ModelInputs& in, const SoilsTable& soils, const SimulationOptions& opt) {
  RunDetails run;
  run.inputs = in;
  run.setup = set_up_run(in, soils, opt.pi);
  run.forcing = build_forcing(in, run.setup);
  run.loop = run_time_loop(in, run.setup, run.forcing, {opt.record, opt.echo});
  run.totals = end_of_run_totals(in, run.setup, run.loop, run.forcing.grid.dt, cpu_time_seconds());
  return run;
}

ModelResults results_of(const RunDetails& run) {
  const Totals& T = run.totals;
  const Forcing& fc = run.forcing;
  const Survivability& sv = run.loop.surv;
  ModelResults r;
  r.Dprecip = fc.Dprecip;
  r.Dimp = fc.Dimp;
  r.Dperv = fc.Dperv;
  r.Drunon = T.Drunon;
  r.Drunoff = T.Drunoff;
  r.Devap = T.Devap;
  r.Drecharge = T.Drecharge;
  r.Dudrain = T.Dudrain;
  r.Dstore = T.Dstore;
  r.tctpmax = sv.ponded.longest;
  r.tstponded = sv.ponded.total;
  r.inot = sv.overflow.count();
  return r;
}

ModelResults pondara(const ModelInputs& in, const ModelEnvironment& env) {
  const SoilsTable soils = read_soils_table(env.soils_table);
  SimulationOptions opt;
  opt.pi = kPiMetric;
  opt.record = in.Record == 1;
  opt.echo = env.echo;
  const RunDetails run = simulate(in, soils, opt);
  write_run_files(run, kMetricReportUnits);
  return results_of(run);
}

}  // namespace pondara
