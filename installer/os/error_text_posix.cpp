/*
 * Looks up errno values with strerror, narrowing the code back to int.
 */
#include <cstring>

#include "installer/os/error_text.h"

namespace pondara::installer::os {

std::string error_text(unsigned long code) { return std::strerror(static_cast<int>(code)); }

}  // namespace pondara::installer::os
