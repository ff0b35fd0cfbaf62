#pragma once
// Options that take a number read it by the program's one number rule (platform/text.h),
// as the files do, rather than by CLI11's strtold: a point, never hex, "inf" or "nan", and
// the correctly rounded double. Add it to each number option: ->transform(number_rule()).

#include <CLI/CLI.hpp>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/text.h"

namespace pondara {

inline CLI::Validator number_rule() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        const std::optional<double> value = parse_number(trim(text));
        if (!value) return "not a number: '" + text + "'";
        // CLI11 reads what is left with strtold and narrows; the hexadecimal form of the
        // value reads back as exactly that double.
        char exact[40];
        std::snprintf(exact, sizeof exact, "%a", *value);
        text = exact;
        return {};
      },
      "");
}

}  // namespace pondara
