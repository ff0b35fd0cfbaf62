#pragma once
// The model as a call with files: it takes its soils table, simulates with the core and
// writes the per-run report and hourly file its inputs ask for (model/report/).

#include <ostream>

#include "model/design.h"
#include "model/pondara.h"
#include "model/io/contract.h"
#include "model/units.h"
#include "model/soils_table.h"

namespace pondara {

// The metric model: design values in the core's units. Writes the report when Summary is
// 1 and the time series when Record is 1, and returns the twelve results. Throws Error.
RunResults pondara(const ModelInputs& in, const SoilsTable& soils, std::ostream* echo);
// The same, reading env.soils_table first.
RunResults pondara(const ModelInputs& in, const ModelEnvironment& env);

// pondara for SI, pondara_us for US customary units (the US twin prints no echo).
RunResults run_model(UnitSystem units, const ModelInputs& in, const SoilsTable& soils,
                     std::ostream* echo);

// A model call that also hands back what the run computed, for callers that derive more
// than the twelve results (episodes, the simulated span). The results are those run_model
// returns, to the bit; the details stay in the model's units. With `hourly` the hourly
// record is collected even when no time series is written; with `overflow_steps` the steps
// that overflowed are listed (enough for hourly_flows, at a fraction of the record's cost).
// With `stop`, the run may end early (details.loop.stopped): then no file is written and
// the results are those of the partial run, for the caller to know what it stopped for and
// nothing more. With `loads`, details.loads has the pollutants' loads [kg].
struct ModelRun {
  RunResults results;  // in the variant's units
  RunDetails details;  // in the model's units
};
ModelRun run_model_kept(UnitSystem units, const ModelInputs& in, const SoilsTable& soils,
                        std::ostream* echo, bool hourly = false, const StopRule* stop = nullptr,
                        bool overflow_steps = false, const LoadOptions* loads = nullptr);

}  // namespace pondara
