#include "console.h"

#include <cstdio>

namespace pondara {

std::string long_format(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.15g", value);
  return buffer;
}

void display_long(std::ostream& out, std::string_view name, double value) {
  out << name << " = " << long_format(value) << '\n';
}

}  // namespace pondara
