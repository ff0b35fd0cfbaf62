#pragma once
// The water-balance model of one facility design over one rainfall record.

#include "model/contract.h"
#include "model/forcing.h"
#include "model/loop/time_loop.h"
#include "model/loop/totals.h"
#include "model/setup.h"
#include "model/soils_table.h"

namespace pondara {

// Everything a run computes, for the results and the per-run files.
struct RunDetails {
  ModelInputs inputs;  // as the model used them (metric units; nprecip shared)
  RunSetup setup;
  Forcing forcing;
  LoopOutcome loop;
  Totals totals;
};

struct SimulationOptions {
  double pi = kPiMetric;         // circle constant of the unit variant
  bool record = false;           // collect the hourly record
  std::ostream* echo = nullptr;  // inflow echo; null = silent
};

// The pure model: set-up, forcing, time loop and totals; no file is read or written.
RunDetails simulate(const ModelInputs& in, const SoilsTable& soils, const SimulationOptions& opt);

// The twelve results of a run, in metric units.
ModelResults results_of(const RunDetails& run);

// The metric model: reads the soils table, simulates, writes the per-run report when
// Summary is 1 and the time series when Record is 1, and returns the twelve results.
// Throws Error on any failure.
ModelResults pondara(const ModelInputs& in, const ModelEnvironment& env);

}  // namespace pondara
