#pragma once
// Designs given value by value, as scripts and design tables name them: the model's own
// names (Nsoilnumber, Arg, ...) or the batch's header names (Nsoil, Rd), in SI or US
// customary units. Omitted values are those a batch fixes; Rd sizes the facility as the
// batch does, so a design written like a batch line gives the batch's bits.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/design.h"
#include "model/units.h"

namespace pondara {

struct KeywordDesign {
  UnitSystem units = UnitSystem::SI;
  // By model name, plus "Rd" (facility area in % of the tributary area) when given
  // instead of Arg. rundays absent = the whole record.
  std::map<std::string, double> values;

  bool has(const std::string& name) const { return values.count(name) > 0; }
  // The same design with `name` set; Rd and Arg replace each other.
  KeywordDesign with(const std::string& name, double value) const;
};

// Every name a design accepts, the model's first, then the batch's aliases.
const std::vector<std::string>& design_names();

// The model's name of a design value ("Nsoil" -> "Nsoilnumber"; "Rd" stays), or nothing
// when the name is unknown.
std::optional<std::string> model_name(std::string_view name);

// A design from named values. Throws Error for an unknown name (with the closest known
// one), a value given twice under two names, both Rd and Arg, or a value the batch needs
// and has no default for.
KeywordDesign keyword_design(const std::vector<std::pair<std::string, double>>& values,
                             UnitSystem units);

// The batch's limits, with its messages: the eleven fields of a run line as the batch
// checks them, and the values only a named design can set (Sd, the root-zone and storage
// soils and conductivities, Arg, TribA). Throws Error.
void check_keyword_design(const KeywordDesign& design);

// The run length of a whole record of `records` hourly records [days]: the longest run
// that reads no more records than there are.
double whole_record_rundays(std::size_t records);

// The design as the batch would hand it to the model of its unit system: every value in
// the design's units, batch defaults filled in, Arg from Rd, rundays as given.
Design design_in_own_units(const KeywordDesign& design, double rundays);

// What the core runs: the design in the core's units and the circle constant of its
// unit system.
struct CoreDesign {
  Design design;
  double pi = 0;
};
CoreDesign core_design(const KeywordDesign& design, double rundays);

// The batch's eleven run-line fields (rundays ... Rd) of a design in its own units;
// without Rd when the design gives Arg.
std::vector<double> run_line_fields(const KeywordDesign& design, const Design& own);

}  // namespace pondara
