#pragma once

#include <string>

#include "installer/path_rules.h"
#include "installer/system.h"

namespace pondara::installer {

// Creates `path` and every missing parent, outermost first. Directories made before a
// failure further down are left in place.
bool create_directory_tree(const std::string& path, PathFlavor flavor, System& system);

}  // namespace pondara::installer
