#include "installer/path_rules.h"

namespace pondara::installer {

char preferred_separator(PathFlavor flavor) { return flavor == PathFlavor::windows ? '\\' : '/'; }

bool is_separator(char c, PathFlavor flavor) {
  // Windows itself accepts the forward slash, so directory creation must split at it too.
  if (flavor == PathFlavor::windows) {
    return c == '\\' || c == '/';
  }
  return c == '/';
}

bool is_relative_entry(std::string_view entry, PathFlavor flavor) {
  if (entry.empty()) {
    return false;
  }
  if (flavor == PathFlavor::posix) {
    return entry.front() != '/';
  }
  const bool has_drive = entry.size() >= 2 && entry[1] == ':';
  return !is_separator(entry.front(), flavor) && !has_drive;
}

std::string join_path(std::string_view directory, std::string_view name, PathFlavor flavor) {
  std::string joined(directory);
  joined += preferred_separator(flavor);
  joined += name;
  return joined;
}

namespace {

std::optional<std::string> windows_parent(std::string_view path) {
  const auto separator = path.find_last_of("\\/");
  if (separator == std::string_view::npos) {
    // "C:x" lives in the current directory of drive C:.
    const auto colon = path.find_last_of(':');
    if (colon == std::string_view::npos) {
      return std::nullopt;
    }
    return std::string(path.substr(0, colon + 1));
  }
  if (separator == 0) {
    // A rooted path without a drive: its first level has no parent that can be named.
    return std::string();
  }
  // Keep the separator after a drive colon: the parent of C:\x is the root C:\, not the
  // current directory of drive C:.
  const bool after_drive = path[separator - 1] == ':';
  return std::string(path.substr(0, after_drive ? separator + 1 : separator));
}

std::optional<std::string> posix_parent(std::string_view path) {
  const auto separator = path.find_last_of('/');
  if (separator == std::string_view::npos) {
    return std::nullopt;
  }
  if (separator == 0) {
    return std::string("/");
  }
  return std::string(path.substr(0, separator));
}

}  // namespace

std::optional<std::string> parent_directory(std::string_view path, PathFlavor flavor) {
  return flavor == PathFlavor::windows ? windows_parent(path) : posix_parent(path);
}

std::string library_check_directory(std::string_view install_dir, PathFlavor flavor) {
  return join_path(join_path(install_dir, "bin", flavor), "win32", flavor);
}

}  // namespace pondara::installer
