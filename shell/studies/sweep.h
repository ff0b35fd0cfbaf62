#pragma once
// Sweeps: the cartesian product of varied inputs over every design of a base table, as a
// new design table whose rows are named after their base and values.

#include <string>
#include <vector>

#include "platform/delimited.h"
#include "shell/studies/design_table.h"
#include "shell/studies/study.h"

namespace pondara::studies {

// "NAME=LIST" (values separated by commas) or "NAME=START:STOP:STEP" (STOP included when
// a step lands on it). NAME is an input or rain, with a unit in brackets when the base
// table has no column for it and the model's unit will not do.
struct Vary {
  std::string column;               // NAME as written, with its unit if given
  std::vector<std::string> values;  // as they will be written
};

// Throws Error naming the option: no '=', an empty list, a value that is not a number, an
// empty range or a step that is not positive.
Vary parse_vary(const std::string& text);

// The product, the first --vary varying slowest, for each base row in order. Values land
// in the base's column for the input (added, with its unit, when there is none); names are
// <base name>_<NAME><value>... Throws Error for a NAME that is no column of a design
// table, or whose unit differs from the base's column.
DelimitedTable sweep(const DesignTable& base, const std::vector<Vary>& varies);

// The same product over designs in memory: each base, in order, at every combination of
// the values (the first varying slowest), named <base name>_<NAME><value>... (a base
// without a name as design_<k>), with its records. Values are in the units the design
// takes; Rd and Arg replace each other. Throws Error for nothing varied, an unknown NAME,
// rain (records are given, not varied), or a value that is not a number (or auto, for
// Kcz).
std::vector<StudyDesign> sweep_designs(const std::vector<StudyDesign>& bases,
                                       const std::vector<Vary>& varies);

// Reads BASE.csv, writes the sweep to output (never over the base).
void sweep_command(const std::string& base, const std::vector<std::string>& varies,
                   const std::string& output, const TableOptions& options);

}  // namespace pondara::studies
