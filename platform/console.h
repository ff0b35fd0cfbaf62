#pragma once
#include <ostream>
#include <string>
#include <string_view>

namespace pondara {

// The long console display of a value: 15 significant digits ("%.15g").
std::string long_format(double value);

// Writes "<name> = <long_format(value)>\n" to out (the plain display of a named result).
void display_long(std::ostream& out, std::string_view name, double value);

}  // namespace pondara
