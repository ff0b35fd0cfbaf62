#include "model/report/pondara_us.h"

#include "model/pondara.h"
#include "model/report/run_files.h"
#include "model/report/unit_labels.h"

namespace pondara {

ModelInputs metric_inputs_of_us(const ModelInputs& us) {
  ModelInputs m = us;
  m.avet = us.avet * UsUnits::B3;
  m.dmin = us.dmin * UsUnits::B3;
  m.Srz = us.Srz * UsUnits::B3;
  m.St = us.St * UsUnits::B3;
  m.Krz = us.Krz * UsUnits::B3;
  m.Kst = us.Kst * UsUnits::B3;
  m.Kcz = us.Kcz * UsUnits::B3;
  m.Urate = us.Urate * UsUnits::B3;
  m.Arg = us.Arg * UsUnits::B1;
  m.TribA = us.TribA * UsUnits::B2;
  return m;
}

ModelResults pondara_us(const ModelInputs& in, const ModelEnvironment& env) {
  const SoilsTable soils = read_soils_table(env.soils_table);
  const ModelInputs metric = metric_inputs_of_us(in);
  SimulationOptions opt;
  opt.pi = kPiUs;
  opt.record = metric.Record == 1;
  opt.echo = nullptr;
  const RunDetails run = simulate(metric, soils, opt);
  // The files print in US units from the metric values; the results follow them.
  write_run_files(run, kUsReportUnits);

  ModelResults r = results_of(run);
  const double C3 = UsUnits::C3;
  for (double* depth : {&r.Dprecip, &r.Dimp, &r.Dperv, &r.Drunon, &r.Drunoff, &r.Devap,
                        &r.Drecharge, &r.Dudrain, &r.Dstore}) {
    *depth = *depth * C3;
  }
  return r;
}

}  // namespace pondara
