#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pondara::installer {

// One argument in double quotes, written so that the C runtime's command-line parser hands
// it back unchanged: backslashes are doubled only where a quote follows them.
std::string quote_windows_argument(std::string_view argument);

// The command line for CreateProcess: the program name first, then each argument, quoted
// when it is empty or holds a blank or a quote.
std::string windows_command_line(const std::vector<std::string>& argv);

}  // namespace pondara::installer
