#pragma once

#include <string>
#include <string_view>

#include "installer/path_rules.h"

namespace pondara::installer {

// Every text the installer shows, each ending with its own line ends.
std::string banner_text();
std::string help_text();
std::string already_installed_text(std::string_view install_dir, PathFlavor flavor);
std::string prompt_text(std::string_view default_dir);  // no line end: the answer follows
std::string closing_text(bool success);

std::string create_error_text(std::string_view target);
std::string run_error_text(std::string_view command);
std::string system_error_text(std::string_view system_words);

std::string end_of_input_error_text();
std::string too_long_error_text();
std::string double_quote_error_text();
std::string control_character_error_text();
std::string no_current_directory_error_text();

}  // namespace pondara::installer
