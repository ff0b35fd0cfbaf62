#include "file_names.h"

#include "error.h"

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

void check_file_name_length(const std::filesystem::path& path, const std::string& option) {
  for (const std::filesystem::path& part : path) {
    const std::string name = part.string();
    if (name.size() <= kLongestFileName) continue;
    const std::string shown = name.substr(0, 12) + "..." + name.substr(name.size() - 12);
    throw Error(option + " makes a file name " + std::to_string(name.size()) + " bytes long ('" +
                shown + "'), longer than the " + std::to_string(kLongestFileName) +
                " a file system allows: give " + option + " a shorter value");
  }
}

}  // namespace pondara
