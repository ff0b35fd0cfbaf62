#pragma once
// Options that take a number read it by the program's one number rule (platform/text.h),
// as the files do, rather than by CLI11's strtold: a point, never hex, "inf" or "nan", and
// the correctly rounded double. Add it to each number option: ->transform(number_rule());
// and ->transform(count_rule()) to each count, which CLI11 would read with strtoll's base 0
// (010 as 8, 0x10 as 16) and, for a size, -1 as the largest.

#include <CLI/CLI.hpp>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>

#include "platform/text.h"
#include "shell/batch/jobs_limit.h"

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

// A count from `least` to `most`; the refusal names the range, so "-1", "1e12" and a count
// past what the option may allocate are told the same way: "--samples: a whole number from
// 1 to 1000000, not '1e12'".
inline CLI::Validator count_rule(std::uint64_t least = 0,
                                 std::uint64_t most = std::numeric_limits<std::uint64_t>::max()) {
  return CLI::Validator(
      [least, most](std::string& text) -> std::string {
        const std::optional<std::uint64_t> count = parse_count(trim(text));
        if (!count || *count < least || *count > most) {
          return "a whole number from " + std::to_string(least) + " to " + std::to_string(most) +
                 ", not '" + text + "'";
        }
        text = std::to_string(*count);  // no leading zero left for CLI11 to take as octal
        return {};
      },
      "");
}

// --jobs: threads started at once, 0 (every hardware thread) to the pool's kMostJobs.
inline CLI::Validator jobs_rule() { return count_rule(0, kMostJobs); }

}  // namespace pondara
