#include "shell/batch/run_definition.h"

#include <cmath>
#include <cstdio>

#include "platform/error.h"
#include "platform/text_reader.h"
#include "shell/batch/input_checks.h"

namespace pondara {

namespace {
constexpr std::size_t kParameters = 11;
constexpr std::size_t kElementsPerRun = 12;
}  // namespace

RunDefinition read_run_definition(const std::string& varfile) {
  RunDefinition def;
  const double runs = read_numeric_range(varfile, 0, 0, 0, 0)(0, 0);
  if (!(runs >= 1) || std::floor(runs) != runs || runs > 1e9) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "the number of runs must be a whole number of at least 1, not %g", runs);
    throw Error(text, varfile, 1, 1);
  }
  def.runs = static_cast<std::size_t>(runs);
  try {
    def.VarMtrx = read_numeric_range(varfile, 2, 1, def.runs + 1, kParameters);
  } catch (const Error& e) {
    throw missing_run_lines_error(e, def.runs);
  }

  const std::size_t max_elements = kElementsPerRun * def.runs + 2 * kElementsPerRun;
  const std::vector<std::string> FileMtrx = read_string_list(varfile, max_elements);
  for (std::size_t i = 1; i <= def.runs; ++i) {
    const std::size_t element = kElementsPerRun * (i + 1);  // 1-based
    if (element > FileMtrx.size()) {
      throw Error("run " + std::to_string(i) + " takes its rainfall stem from element " +
                      std::to_string(element) +
                      " of the file read as tab-separated texts, but "
                      "the file has only " +
                      std::to_string(FileMtrx.size()) +
                      " (lines 1 and 2 together must give 23 texts; see docs/file-formats.md)",
                  varfile, 0, 0, static_cast<int>(i));
    }
    def.stems.push_back(FileMtrx[element - 1]);
    def.stem_element.push_back(element);
  }
  return def;
}

}  // namespace pondara
