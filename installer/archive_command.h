#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pondara::installer {

// The self-extracting archive that ships beside the installer; it is looked for in the
// current directory only.
inline constexpr std::string_view archive_program = "vdzarchive.exe";

// The archive program's argument vector for unpacking into `target`, program name first.
std::vector<std::string> archive_arguments(std::string_view target);

// How the command reads to the user: the archive program with the target in double quotes.
std::string archive_command_text(std::string_view target);

}  // namespace pondara::installer
