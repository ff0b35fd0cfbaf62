#pragma once
// The design's vocabulary: one row per value a design is made of, with its names, the unit
// the model takes it in, the range it may lie in and what the batch fixes it to. The batch,
// the design tables, their checks and the command line's help read it from here, so an
// input is added by adding its row (and the model code that uses it).

#include <array>
#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "model/design.h"
#include "model/units.h"

namespace pondara {

// The inputs, in the order the results tables list them (kDesignInputs of them).
enum class DesignInput {
  rundays,
  avet,
  Sd,
  dmin,
  Srz,
  St,
  Rsoilnumber,
  Ssoilnumber,
  Nsoilnumber,
  Krz,
  Kst,
  Kcz,
  Urate,
  CN,
  EIA,
  Rd,
  Arg,
  TribA,
  rain_scale,
  warming,
  clogging
};
inline constexpr std::size_t kDesignInputs = 21;

// What a value measures; it decides the units a table may give it in.
enum class InputQuantity {
  days,
  et_rate,
  length,
  rate,
  number,
  percent,
  area,
  warming,          // [K]
  percent_per_year  // [%/yr]
};

// The values an input may take: finite, above (or at least) low, at most high, and whole
// when `whole`. Each caller words its own refusal from it.
struct ValueRange {
  double low = 0;
  bool low_open = false;  // the value must be above low, not just at least low
  double high = std::numeric_limits<double>::infinity();
  bool whole = false;

  bool has_high() const { return high != std::numeric_limits<double>::infinity(); }
  bool contains(double v) const;
};

struct DesignField {
  DesignInput input;
  const char* name;                    // the model's name, as results tables head it
  std::array<const char*, 2> aliases;  // other names it is read by; nullptr when none
  // Its name in a run-definition file's header, whose run lines give it as fields 2 to 12
  // in the table's order; nullptr when they do not. The file's format fixes these eleven:
  // a new input has none.
  const char* batch_name;
  InputQuantity quantity;
  std::array<const char*, 2> model_unit;  // the unit the model takes it in: SI, US ("" none)
  std::optional<ValueRange> range;        // none: any number (avet informs only)
  bool batch_fixed;                       // the batch fixes it, to Design::batch_defaults()'s value
  // A design table must give it: no fixed value and no rule that supplies it (rundays is
  // the whole record, Kcz the native soil's, and Rd or Arg gives the facility area).
  bool required;
  const char* description;  // one line, without the unit
  double Design::*member;   // where a Design holds it; nullptr for Rd (held as Arg over TribA)

  const char* unit(UnitSystem units) const { return model_unit[units == UnitSystem::SI ? 0 : 1]; }
  // The value a batch fixes, none when it does not: the number it passes in either unit
  // system, except the tributary area, given in m2 (batch_tributary_area converts it).
  std::optional<double> batch_value() const;
};

// Every row, in DesignInput's order.
std::span<const DesignField> design_fields();
const DesignField& design_field(DesignInput input);

// The input `name` names (the model's name or an alias) in any case, surrounding blanks
// ignored; empty when none.
std::optional<DesignInput> design_input_named(std::string_view name);

// Every name and alias, in the table's order, for listings and suggestions.
std::span<const std::string_view> design_input_names();

// Edit distance ignoring case.
std::size_t name_distance(std::string_view a, std::string_view b);

// The candidate closest to a misspelt `name`, or "" when none lies closer than
// `below` edits. Ties go to the first candidate.
std::string closest_name(std::string_view name, std::span<const std::string_view> candidates,
                         std::size_t below);

// The design's value of `input` as it holds it; Rd, which it holds as Arg and TribA, gives 0.
double design_value(const Design& design, DesignInput input);

// An area of `m2` square metres in the unit the model takes `input` (Arg or TribA) in. The
// US twin takes ft2 and acres, reached with the batch's own rounded factors (not the exact
// ones), since those make the areas every US batch has run with.
double area_from_m2(DesignInput input, double m2, UnitSystem units);

// The facility area the model takes for Rd % of a tributary area of `tributary_m2` square
// metres: the share in m2, then the batch's facility factor, in this order.
double facility_area(double Rd, double tributary_m2, UnitSystem units);

// The batch's tributary area (Design::batch_defaults().TribA square metres) in the model's
// unit.
double batch_tributary_area(UnitSystem units);

}  // namespace pondara
