#include "model/io/pondara_files.h"

#include "model/io/pondara_us.h"
#include "model/io/soils_reader.h"
#include "model/pondara.h"
#include "model/report/run_files.h"
#include "model/report/unit_labels.h"

namespace pondara {

RunResults pondara(const ModelInputs& in, const SoilsTable& soils, std::ostream* echo) {
  SimulationOptions opt;
  opt.pi = circle_constant(UnitSystem::SI);
  opt.record = in.Record == 1;
  opt.echo = echo;
  const RunDetails run = simulate(in, *in.nprecip, soils, opt);
  write_run_files(in, run, kMetricReportUnits);
  return results_of(run);
}

RunResults pondara(const ModelInputs& in, const ModelEnvironment& env) {
  return pondara(in, read_soils_table(env.soils_table), env.echo);
}

RunResults run_model(UnitSystem units, const ModelInputs& in, const SoilsTable& soils,
                     std::ostream* echo) {
  return units == UnitSystem::SI ? pondara(in, soils, echo) : pondara_us(in, soils);
}

}  // namespace pondara
