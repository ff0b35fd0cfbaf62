#include "model/units.h"

#include <cctype>
#include <string>

namespace pondara {

std::optional<UnitSystem> parse_unit_system(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "si") return UnitSystem::SI;
  if (lower == "us") return UnitSystem::US;
  return std::nullopt;
}

const char* unit_system_name(UnitSystem units) { return units == UnitSystem::SI ? "si" : "us"; }

}  // namespace pondara
