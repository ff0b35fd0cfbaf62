#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "installer/system.h"

namespace pondara::installer::os {

// Where the installation is recorded, below the local-machine root.
inline constexpr std::string_view install_key = "SOFTWARE\\Kestrane\\VandraRuntime\\6.0";
inline constexpr std::string_view install_value = "InstallDir";

// A string value of the local-machine registry, or nothing when the key or value cannot be
// read or the value is longer than `max_chars`.
std::optional<std::string> read_registry_string(std::string_view key, std::string_view name,
                                                std::size_t max_chars);

// Writes a string value, creating the key when it is missing.
System::Outcome write_registry_string(std::string_view key, std::string_view name,
                                      std::string_view data);

}  // namespace pondara::installer::os
