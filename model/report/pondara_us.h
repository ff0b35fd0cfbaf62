#pragma once
// The US customary twin of the model: inputs in inches, square feet and acres, results in
// inches. It converts at entry, runs the metric model and converts what it returns.

#include "model/contract.h"

namespace pondara {

// The twin's own unit factors.
struct UsUnits {
  static constexpr double C1 = 10.763910416709722;     // square feet per m2
  static constexpr double C2 = 0.0002471053814671653;  // acres per m2
  static constexpr double C3 = 0.39370078740157477;    // inches per cm
  static constexpr double C4 = 0.0008107131937899125;  // acre-feet per m3
  static constexpr double B1 = 0.09290304;             // m2 per square foot
  static constexpr double B2 = 4046.8564223999997;     // m2 per acre
  static constexpr double B3 = 2.54;                   // cm per inch
};

// The inputs converted to the metric model's units. nprecip and Sd are in cm already.
ModelInputs metric_inputs_of_us(const ModelInputs& us);

// Same contract as pondara: lengths in inches, rates in in/h, Arg in ft2, TribA in acres;
// results 1-9 in inches, 10-12 unchanged. Writes nothing to the console.
ModelResults pondara_us(const ModelInputs& in, const ModelEnvironment& env);

}  // namespace pondara
