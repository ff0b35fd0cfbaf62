#include "installer/target_rules.h"

#include "installer/limits.h"

namespace pondara::installer {

std::string resolve_target(std::string_view entry, std::string_view current_dir,
                           PathFlavor flavor) {
  if (entry.empty()) {
    return std::string(current_dir);
  }
  if (is_relative_entry(entry, flavor)) {
    return join_path(current_dir, entry, flavor);
  }
  return std::string(entry);
}

TargetProblem check_target(std::string_view target) {
  if (target.size() > max_path_chars) {
    return TargetProblem::too_long;
  }
  if (target.find('"') != std::string_view::npos) {
    return TargetProblem::double_quote;
  }
  for (const char c : target) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      return TargetProblem::control_character;
    }
  }
  return TargetProblem::none;
}

}  // namespace pondara::installer
