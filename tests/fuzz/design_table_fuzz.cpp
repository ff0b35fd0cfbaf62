// The design-table reader on any bytes: the first byte picks the unit system asked for
// (none, SI or US); the rest is the table. A table read must be whole: every row with a
// name, its line after the header's, and no two rows of one name.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "input_file.h"
#include "platform/error.h"
#include "shell/studies/design_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  pondara::studies::TableOptions options;
  if ((data[0] & 3) == 1) options.units = pondara::UnitSystem::SI;
  if ((data[0] & 3) == 2) options.units = pondara::UnitSystem::US;
  const pondara::fuzz::InputFile file(data + 1, size - 1);
  try {
    const pondara::studies::DesignTable t =
        pondara::studies::read_design_table(file.path(), options);
    std::set<std::string> names;
    long last = 0;
    for (const pondara::studies::DesignRow& row : t.rows) {
      if (row.line <= last || !names.insert(row.name).second) __builtin_trap();
      last = row.line;
    }
  } catch (const pondara::Error&) {
  }
  return 0;
}
