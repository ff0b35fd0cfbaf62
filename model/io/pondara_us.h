#pragma once
// The US customary twin of the model: inputs in inches, square feet and acres, results in
// inches. It converts at entry, runs the core and converts what it returns, through the
// factors of model/units.h.

#include "model/design.h"
#include "model/io/contract.h"
#include "model/soils_table.h"

namespace pondara {

// A design in US customary units converted to the core's. Sd is in cm already.
Design metric_design_of_us(const Design& us);

// The results of a run of a metric design converted back: depths (1-9) in inches, the
// times and the episode count (10-12) unchanged.
RunResults us_results_of(const RunResults& metric);

// Same contract as pondara: lengths in inches, rates in in/h, Arg in ft2, TribA in acres;
// results 1-9 in inches, 10-12 unchanged. Writes nothing to the console.
RunResults pondara_us(const ModelInputs& in, const SoilsTable& soils);
// The same, reading env.soils_table first.
RunResults pondara_us(const ModelInputs& in, const ModelEnvironment& env);

}  // namespace pondara
