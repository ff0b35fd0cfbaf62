/*
 * Builds the archive command in two forms, an argument vector to run and a text to show; their
 * switches must stay the same.
 */
#include "installer/archive_command.h"

namespace pondara::installer {

std::vector<std::string> archive_arguments(std::string_view target) {
  return {std::string(archive_program), "-qq", "-u", "-d", std::string(target)};
}

std::string archive_command_text(std::string_view target) {
  std::string text(archive_program);
  text += " -qq -u -d \"";
  text += target;
  text += '"';
  return text;
}

}  // namespace pondara::installer
