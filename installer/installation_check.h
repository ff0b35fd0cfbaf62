#pragma once

#include <optional>
#include <string>

#include "installer/path_rules.h"
#include "installer/system.h"

namespace pondara::installer {

// The recorded installation directory, when the libraries are really there below it. A
// record whose libraries have gone counts as no installation, so the user is asked again.
std::optional<std::string> existing_installation(System& system, PathFlavor flavor);

}  // namespace pondara::installer
