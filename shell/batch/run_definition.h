#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "platform/matrix.h"

namespace pondara {

// The run-definition file: line 1 the number of runs, line 2 a header, then one run per
// line with its rainfall stem and eleven design parameters.
struct RunDefinition {
  std::size_t runs = 0;
  Matrix VarMtrx;                         // runs x 11 design parameters
  std::vector<std::string> stems;         // rainfall stem of each run
  std::vector<std::size_t> stem_element;  // which element of the string list each stem is
};

// Reads the file. A run's stem is element 12 (i + 1) of the file read as a list of
// tab-separated texts, so lines 1 and 2 together must give 23 elements for each stem to
// come from field 1 of its own line. Throws Error for a run count that is not a whole
// number >= 1, too few run lines or fields, or a list too short to hold a run's stem.
RunDefinition read_run_definition(const std::string& varfile);

}  // namespace pondara
