#pragma once

#include <cstddef>

namespace pondara::installer {

// Every path the installer handles must fit the Windows path buffer of 260 characters,
// terminator included; the recorded directory is held to the same bound on every host.
inline constexpr std::size_t path_buffer_size = 260;
inline constexpr std::size_t max_path_chars = path_buffer_size - 1;

}  // namespace pondara::installer
