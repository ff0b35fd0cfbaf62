#include "model/io/pondara_files.h"

#include "model/io/pondara_us.h"
#include "model/io/soils_reader.h"
#include "model/pondara.h"
#include "model/report/run_files.h"
#include "model/report/unit_labels.h"

namespace pondara {

RunResults pondara(const ModelInputs& in, const SoilsTable& soils, std::ostream* echo) {
  return run_model_kept(UnitSystem::SI, in, soils, echo).results;
}

RunResults pondara(const ModelInputs& in, const ModelEnvironment& env) {
  return pondara(in, read_soils_table(env.soils_table), env.echo);
}

RunResults run_model(UnitSystem units, const ModelInputs& in, const SoilsTable& soils,
                     std::ostream* echo) {
  return units == UnitSystem::SI ? pondara(in, soils, echo) : pondara_us(in, soils);
}

ModelRun run_model_kept(UnitSystem units, const ModelInputs& in, const SoilsTable& soils,
                        std::ostream* echo, bool hourly, const StopRule* stop, bool overflow_steps,
                        const LoadOptions* loads) {
  SimulationOptions opt;
  if (loads) opt.loads = *loads;
  opt.overflow_steps = overflow_steps;
  opt.stop = stop;
  opt.pi = circle_constant(units);
  opt.record = in.Record == 1 || hourly;
  opt.first_service_year = in.service_year;
  if (units == UnitSystem::US) {
    opt.echo = nullptr;  // the US twin prints nothing
    ModelRun run{{}, simulate(metric_design_of_us(in), *in.nprecip, soils, opt)};
    // The files print in US units from the metric values; the results follow them.
    if (!run.details.loop.stopped) write_run_files(in, run.details, kUsReportUnits);
    run.results = us_results_of(results_of(run.details));
    return run;
  }
  opt.echo = echo;
  ModelRun run{{}, simulate(in, *in.nprecip, soils, opt)};
  if (!run.details.loop.stopped) write_run_files(in, run.details, kMetricReportUnits);
  run.results = results_of(run.details);
  return run;
}

}  // namespace pondara
