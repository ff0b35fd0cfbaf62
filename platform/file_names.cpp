#include "file_names.h"

#include <system_error>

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

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  namespace fs = std::filesystem;
  std::error_code ea, eb;
  const fs::path ca = fs::weakly_canonical(fs::absolute(a, ea), ea);
  const fs::path cb = fs::weakly_canonical(fs::absolute(b, eb), eb);
  if (!ea && !eb && ca == cb) return true;
  // Hard links, and names a canonical path does not tell apart from another's (a
  // bind mount): the file system's own identity of the file, when both exist.
  std::error_code ec;
  return fs::equivalent(a, b, ec) && !ec;
}

void check_not_an_input(const std::string& output, const std::vector<std::string>& inputs,
                        const std::string& what) {
  if (output.empty()) return;
  for (const std::string& input : inputs) {
    if (!input.empty() && same_file(output, input)) {
      throw Error(what + " '" + output + "' would replace the input file '" + input +
                  "': choose another name");
    }
  }
}

void check_outputs(const std::vector<OutputFile>& outputs, const std::vector<std::string>& inputs) {
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    const OutputFile& o = outputs[k];
    if (o.path.empty()) continue;
    check_not_an_input(o.path, inputs, o.what);
    for (std::size_t j = 0; j < k; ++j) {
      if (!outputs[j].path.empty() && same_file(o.path, outputs[j].path)) {
        throw Error(o.what + " '" + o.path + "' and " + outputs[j].what + " '" + outputs[j].path +
                    "' are the same file: choose another name");
      }
    }
  }
}

}  // namespace pondara
