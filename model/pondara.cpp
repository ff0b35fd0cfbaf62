#include "model/pondara.h"

#include <optional>

#include "model/climate.h"
#include "platform/clock.h"

namespace pondara {

RunDetails simulate(const Design& design, const RainfallRecord& record, const SoilsTable& soils,
                    const SimulationOptions& opt) {
  RunDetails run;
  run.design = design;
  LoopOptions loop{opt.record, opt.overflow_steps, opt.echo, opt.stop, {}, nullptr};
  if (design.clogging != 0) {
    // The run starts with the conductivity of its first year of service; each further year
    // of the record takes its own from the hour that year begins.
    run.design.Krz = clogged_conductivity(design.Krz, design.clogging, opt.first_service_year);
    int year = opt.first_service_year;
    for (double h : year_start_hours(record)) {
      loop.root_zone_conductivity.emplace_back(
          h, clogged_conductivity(design.Krz, design.clogging, ++year));
    }
  }
  run.setup = set_up_run(run.design, soils, opt.pi);
  const bool loads = !opt.loads.pollutants.empty();
  if (loads) check_pollutants(opt.loads.pollutants);
  run.forcing = build_forcing(run.design, record, run.setup, loads);
  std::optional<LoadBook> book;
  if (loads) book.emplace(opt.loads, run.setup.A_perv, run.forcing.grid.dt);
  loop.loads = book ? &*book : nullptr;
  run.loop = run_time_loop(run.design, run.setup, run.forcing, loop);
  if (book) run.loads = book->loads();
  run.totals = end_of_run_totals(run.design, run.setup, run.loop, run.forcing.grid.dt,
                                 thread_cpu_time_seconds());
  return run;
}

RunResults results_of(const RunDetails& run) {
  const Totals& T = run.totals;
  const Forcing& fc = run.forcing;
  const Survivability& sv = run.loop.surv;
  RunResults r;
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

}  // namespace pondara
