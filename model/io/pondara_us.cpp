#include "model/io/pondara_us.h"

#include "model/io/soils_reader.h"
#include "model/units.h"
#include "model/pondara.h"
#include "model/report/run_files.h"
#include "model/report/unit_labels.h"

namespace pondara {

Design metric_design_of_us(const Design& us) {
  const double B3 = UnitTable::cm_per_in;
  Design m = us;
  m.avet = us.avet * B3;
  m.dmin = us.dmin * B3;
  m.Srz = us.Srz * B3;
  m.St = us.St * B3;
  m.Krz = us.Krz * B3;
  m.Kst = us.Kst * B3;
  m.Kcz = us.Kcz * B3;
  m.Urate = us.Urate * B3;
  m.Arg = us.Arg * UnitTable::m2_per_ft2;
  m.TribA = us.TribA * UnitTable::m2_per_acre;
  return m;
}

RunResults us_results_of(const RunResults& metric) {
  RunResults r = metric;
  const double C3 = UnitTable::in_per_cm;
  for (double* depth : {&r.Dprecip, &r.Dimp, &r.Dperv, &r.Drunon, &r.Drunoff, &r.Devap,
                        &r.Drecharge, &r.Dudrain, &r.Dstore}) {
    *depth = *depth * C3;
  }
  return r;
}

RunResults pondara_us(const ModelInputs& in, const SoilsTable& soils) {
  SimulationOptions opt;
  opt.pi = circle_constant(UnitSystem::US);
  opt.record = in.Record == 1;
  opt.echo = nullptr;
  const RunDetails run = simulate(metric_design_of_us(in), *in.nprecip, soils, opt);
  // The files print in US units from the metric values; the results follow them.
  write_run_files(in, run, kUsReportUnits);

  return us_results_of(results_of(run));
}

RunResults pondara_us(const ModelInputs& in, const ModelEnvironment& env) {
  return pondara_us(in, read_soils_table(env.soils_table));
}

}  // namespace pondara
