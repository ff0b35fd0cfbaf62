#include "installer/windows_command_line.h"

namespace pondara::installer {

std::string quote_windows_argument(std::string_view argument) {
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // Each backslash before a quote needs a partner, and the quote its own backslash.
      quoted.append(2 * backslashes + 1, '\\');
    } else {
      quoted.append(backslashes, '\\');
    }
    backslashes = 0;
    quoted.push_back(c);
  }
  // The closing quote follows: backslashes in front of it must be doubled too.
  quoted.append(2 * backslashes, '\\');
  quoted.push_back('"');
  return quoted;
}

namespace {

bool needs_quotes(std::string_view argument) {
  return argument.empty() || argument.find_first_of(" \t\"") != std::string_view::npos;
}

}  // namespace

std::string windows_command_line(const std::vector<std::string>& argv) {
  std::string line;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    if (i > 0) {
      line.push_back(' ');
    }
    if (i == 0) {
      // The program name is read by different rules (no backslash escapes); it cannot
      // hold a quote, so plain quotes around a name with blanks are enough.
      line += argv[0].find_first_of(" \t") == std::string::npos ? argv[0] : "\"" + argv[0] + "\"";
    } else {
      line += needs_quotes(argv[i]) ? quote_windows_argument(argv[i]) : argv[i];
    }
  }
  return line;
}

}  // namespace pondara::installer
