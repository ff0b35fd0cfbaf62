#pragma once
// Misspelt options named as misspelt, with the option meant, the way a misspelt command is.
// CLI11 reports "--ouput x.csv" as a missing required option ("--output is required") and
// "--toleranse 0.5" as "arguments not expected"; neither says what was typed wrong. Each
// command line asks this after CLI11 refuses it, so a command line CLI11 takes is never
// second-guessed.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "model/design_fields.h"

namespace pondara {

// The first long option among argv[first..argc) that `command` does not take, as "unknown
// option '--ouput' (did you mean '--output'?); size --help lists the options"; "" when
// every one is the command's. Scanning stops at "--", after which all are values.
// `prefix` goes before the command's name in the advice ("plot " for plot's commands).
inline std::string unknown_option(const CLI::App& command, int first, int argc,
                                  const char* const* argv, const std::string& prefix = "") {
  std::vector<std::string> names;
  for (const CLI::Option* o : command.get_options()) {
    for (const std::string& n : o->get_lnames()) names.push_back("--" + n);
  }
  for (int k = first; k < argc; ++k) {
    const std::string_view arg = argv[k];
    if (arg == "--") break;
    if (arg.size() < 3 || arg.substr(0, 2) != "--") continue;
    const std::string typed(arg.substr(0, arg.find('=')));
    if (std::find(names.begin(), names.end(), typed) != names.end()) continue;
    const std::vector<std::string_view> known(names.begin(), names.end());
    const std::string near = closest_name(typed, known, 3);
    const std::string where =
        command.get_parent() != nullptr ? prefix + command.get_name() + " " : prefix;
    return "unknown option '" + typed + "'" +
           (near.empty() ? std::string() : " (did you mean '" + near + "'?)") + "; " + where +
           "--help lists the options";
  }
  return {};
}

}  // namespace pondara
