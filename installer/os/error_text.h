#pragma once

#include <string>

namespace pondara::installer::os {

// The system's own words for an error code, without a trailing line end.
std::string error_text(unsigned long code);

}  // namespace pondara::installer::os
