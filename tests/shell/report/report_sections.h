// Reading a report page back in the tests: its sections by id.
#pragma once

#include <string>

namespace pondara::testing {

// The text between <section id="ID"> and its end; empty when the page has no such section.
inline std::string section(const std::string& html, const std::string& id) {
  const std::size_t from = html.find("<section id=\"" + id + "\">");
  if (from == std::string::npos) return {};
  return html.substr(from, html.find("</section>", from) - from);
}

}  // namespace pondara::testing
