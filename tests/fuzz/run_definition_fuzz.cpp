// The run-definition reader on any bytes: it either reads a definition or throws the
// project's Error; anything else (a crash, another exception, undefined behaviour) is a
// finding.

#include <cstddef>
#include <cstdint>

#include "platform/error.h"
#include "shell/batch/run_definition.h"
#include "input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const pondara::fuzz::InputFile file(data, size);
  try {
    const pondara::RunDefinition def = pondara::read_run_definition(file.path());
    if (def.stems.size() != def.runs) __builtin_trap();
  } catch (const pondara::Error&) {
  }
  return 0;
}
