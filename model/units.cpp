/*
 * Maps unit-system names to the enum and back; lowering the text first lets "US" match, and
 * unknown or empty text gives nullopt.
 */
#include "model/units.h"

#include <string>

#include "platform/text.h"

namespace pondara {

std::optional<UnitSystem> parse_unit_system(std::string_view text) {
  const std::string name = lower(text);
  if (name == "si") return UnitSystem::SI;
  if (name == "us") return UnitSystem::US;
  return std::nullopt;
}

const char* unit_system_name(UnitSystem units) { return units == UnitSystem::SI ? "si" : "us"; }

}  // namespace pondara
