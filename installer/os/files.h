#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace pondara::installer::os {

// Nothing when the current directory cannot be had or is longer than `max_chars`.
std::optional<std::string> current_directory(std::size_t max_chars);
bool is_directory(const std::string& path);
bool make_directory(const std::string& path);
bool delete_file(const std::string& path);

}  // namespace pondara::installer::os
