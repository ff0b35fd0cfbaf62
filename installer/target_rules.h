#pragma once

#include <string>
#include <string_view>

#include "installer/path_rules.h"

namespace pondara::installer {

// The installation directory for what the user typed: the current directory for an empty
// entry, the entry below the current directory when it is relative, else the entry itself.
std::string resolve_target(std::string_view entry, std::string_view current_dir, PathFlavor flavor);

enum class TargetProblem { none, too_long, double_quote, control_character };

// A double quote could end the quoted target on the archive program's command line, and a
// longer target would not fit the path buffer. A control character has no place in a
// directory name: a NUL would cut the name short where the system takes it, and the others
// cannot be seen in the messages or kept in the record.
TargetProblem check_target(std::string_view target);

}  // namespace pondara::installer
