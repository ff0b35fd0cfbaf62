// The rainfall reader on any bytes. The first byte picks the units and how many hourly
// records the run asks for (up to a few days' worth, so records run out as often as they
// suffice); the rest is the file.

#include <cstddef>
#include <cstdint>

#include "platform/error.h"
#include "shell/batch/rainfall.h"
#include "input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool si = (data[0] & 0x80) != 0;
  const std::size_t records = 1 + (data[0] & 0x7f);
  const pondara::fuzz::InputFile file(data + 1, size - 1);
  try {
    const auto rain = pondara::read_rainfall(
        file.path(), records, si ? pondara::UnitSystem::SI : pondara::UnitSystem::US);
    if (rain == nullptr) __builtin_trap();
  } catch (const pondara::Error&) {
  }
  return 0;
}
