#include "installer/directory_creation.h"

namespace pondara::installer {

bool create_directory_tree(const std::string& path, PathFlavor flavor, System& system) {
  if (system.is_directory(path)) {
    return true;
  }
  const auto parent = parent_directory(path, flavor);
  // A drive root is its own parent: if it is not there, nothing above it can help.
  if (!parent || *parent == path) {
    return false;
  }
  if (!create_directory_tree(*parent, flavor, system)) {
    return false;
  }
  // A target written with a trailing separator names the directory its parent step has
  // just made; that counts as created, not as a failure.
  return system.make_directory(path) || system.is_directory(path);
}

}  // namespace pondara::installer
