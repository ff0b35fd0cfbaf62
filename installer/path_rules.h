#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pondara::installer {

// The installer's path rules come in two flavours so that the Windows rules (drive letters,
// two separators) can be checked on any host, not only where they are used.
enum class PathFlavor { windows, posix };

#ifdef _WIN32
inline constexpr PathFlavor host_path_flavor = PathFlavor::windows;
#else
inline constexpr PathFlavor host_path_flavor = PathFlavor::posix;
#endif

// The separator the installer writes when it joins paths.
char preferred_separator(PathFlavor flavor);

bool is_separator(char c, PathFlavor flavor);

// A relative entry is taken below the current directory. On Windows an entry is relative
// unless it starts with a separator or has a drive colon as its second character.
bool is_relative_entry(std::string_view entry, PathFlavor flavor);

std::string join_path(std::string_view directory, std::string_view name, PathFlavor flavor);

// The directory that must exist before `path` can be created, or nothing when there is
// none to find. The parent of a drive root is the root itself; callers stop on that.
std::optional<std::string> parent_directory(std::string_view path, PathFlavor flavor);

// Where the unpacked libraries live below an installation directory: their presence is
// what "installed" means.
std::string library_check_directory(std::string_view install_dir, PathFlavor flavor);

}  // namespace pondara::installer
