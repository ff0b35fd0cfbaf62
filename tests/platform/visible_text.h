#pragma once
// Texts with tabs and line ends shown as \t, \r and \n, for readable test-case names.

#include <string>
#include <string_view>

namespace pondara::testing {

inline std::string visible(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace pondara::testing
