#pragma once
// Designs given value by value, as scripts name them: a design table's input names (the
// model's, the batch header's Nsoil and Rd, the short soil names), in the units the model
// of the design's unit system takes them. They run on the engine as a table's rows do.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/units.h"
#include "shell/studies/design_table.h"
#include "shell/studies/study.h"

namespace pondara::studies {

// One value as given: a number, or nothing for "auto" (Kcz only).
using NamedValue = std::pair<std::string, std::optional<double>>;

// A table without columns or file for designs given by name: every value is in the unit
// model_unit gives (SI: cm, cm/h, %, m2; US: in, in/h, %, ft2 for Arg, acres for TribA; Sd
// in cm in both).
std::shared_ptr<const DesignTable> named_values_table(UnitSystem units);

// A design from named values, without records. Throws Error for an unknown name (with the
// closest known one), a value given twice under two names, both Rd and Arg, "auto" for
// another input than Kcz, a value a design needs and has no default for (dmin, Srz,
// Nsoilnumber, Kcz, CN, EIA, and Rd or Arg), or a value outside the range the model runs.
StudyDesign named_design(const std::string& name, UnitSystem units,
                         const std::vector<NamedValue>& values);

// The same design with some values changed (Rd and Arg replace each other), checked again.
StudyDesign with_values(const StudyDesign& design, const std::vector<NamedValue>& values);

// Throws Error for a value outside the range the model runs (check_ranges and the batch's
// run length); soil numbers are checked where the run looks them up.
void check_values(const StudyDesign& design);

// The model inputs a design's values make, in its unit system, without record; Kcz "auto"
// stays unknown (NaN) until a soils table gives it.
ModelInputs inputs_without_soils(const StudyDesign& design);

}  // namespace pondara::studies
