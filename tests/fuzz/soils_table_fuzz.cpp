// The soils-table reader and its checks on any bytes, and the row lookup on what it read.

#include <cstddef>
#include <cstdint>

#include "model/soils_table.h"
#include "platform/error.h"
#include "shell/batch/input_checks.h"
#include "input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const pondara::fuzz::InputFile file(data, size);
  try {
    const pondara::SoilsTable table = pondara::read_checked_soils_table(file.path());
    for (int soil = 1; soil <= pondara::SoilsTable::kSoils; ++soil) {
      static_cast<void>(table.soil(soil, "soil"));
    }
  } catch (const pondara::Error&) {
  }
  return 0;
}
