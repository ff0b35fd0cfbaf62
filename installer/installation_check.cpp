/*
 * A record counts only while bin/win32 below it exists, so a missing record and a stale one look
 * alike to callers.
 */
#include "installer/installation_check.h"

namespace pondara::installer {

std::optional<std::string> existing_installation(System& system, PathFlavor flavor) {
  auto recorded = system.read_install_dir();
  if (!recorded || !system.is_directory(library_check_directory(*recorded, flavor))) {
    return std::nullopt;
  }
  return recorded;
}

}  // namespace pondara::installer
