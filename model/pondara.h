#pragma once
// The simulation core: one facility design over one rainfall record. Values in, values
// out; no file is read or written and nothing is printed except to the caller's echo.

#include <ostream>

#include "model/design.h"
#include "model/forcing.h"
#include "model/loop/time_loop.h"
#include "model/loop/totals.h"
#include "model/quality.h"
#include "model/setup.h"
#include "model/soils_table.h"
#include "model/units.h"

namespace pondara {

// Everything a run computes, for the results and the per-run files.
struct RunDetails {
  Design design;  // as the model used it, in the model's units
  RunSetup setup;
  Forcing forcing;
  LoopOutcome loop;
  Totals totals;
  std::vector<PollutantLoads> loads;  // one per SimulationOptions::loads pollutant
};

struct SimulationOptions {
  double pi = UnitTable::pi_si;  // circle constant of the unit variant
  bool record = false;           // collect the hourly record
  bool overflow_steps = false;   // list the overflowing steps (LoopOutcome::overflow_steps)
  std::ostream* echo = nullptr;  // inflow echo; null = silent
  // Ends the run early once it says so; the details are then partial (loop.stopped) and
  // the totals are those of the steps taken.
  const StopRule* stop = nullptr;
  // The year of service the record's first year is (design.clogging lowers the root zone's
  // conductivity year by year from the first).
  int first_service_year = 1;
  // Pollutants whose loads the run books (RunDetails::loads); none costs nothing.
  LoadOptions loads = {};
};

// Set-up, forcing, time loop and totals. Throws Error on a design or record it cannot run.
RunDetails simulate(const Design& design, const RainfallRecord& record, const SoilsTable& soils,
                    const SimulationOptions& opt);

// The twelve results of a run, in the model's units.
RunResults results_of(const RunDetails& run);

}  // namespace pondara
