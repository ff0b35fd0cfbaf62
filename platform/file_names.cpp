#include "file_names.h"

namespace pondara {

std::string concat_file_name(std::initializer_list<std::string_view> parts) {
  std::string name;
  for (std::string_view part : parts) {
    // Names come from fixed-width text fields padded with spaces.
    const std::size_t end = part.find_last_not_of(' ');
    if (end != std::string_view::npos) name.append(part.substr(0, end + 1));
  }
  return name;
}

}  // namespace pondara
