#pragma once
// Small text rules every reader of user files and every option shares, so that a column
// name, a unit or a number means the same in a run definition, a rainfall export, a design
// table, a results table and on the command line. No file, no locale: the core links it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pondara {

// ASCII letters in lower case; other bytes (UTF-8 included) as they are, whatever the
// process's locale (a window sets the user's).
std::string lower(std::string_view text);

// The text without the blanks (spaces and TABs) around it; trimmed() is the same part of
// the text without a copy, for the readers' inner loops.
std::string trim(std::string_view text);
std::string_view trimmed(std::string_view text);

// The one number rule. A number is written in decimal: an optional sign (a leading '+'
// included, which spreadsheets, loggers and hand-written files write), digits with an
// optional point, an optional exponent, and nothing else; always a point, never a comma,
// whatever the locale; no hex, no blanks (trim first where a reader allows them). The
// value is the correctly rounded double (std::from_chars), so every reader gives the same
// bits for the same text.
struct NumberRule {
  // Also "inf", "infinity" and "nan" (any case, with a sign). Only the batch's fixed-format
  // files (run definitions, rainfall, soils) read them, as they always have, and leave them
  // to the input checks. Everywhere else they are not numbers.
  bool non_finite = false;
};

enum class NumberProblem { none, empty, not_a_number, out_of_range };

struct ReadNumber {
  double value = 0;
  NumberProblem problem = NumberProblem::none;  // out_of_range: beyond a double (1e999, 1e-400)
};

// The number the whole text writes, or why it is none.
ReadNumber read_number(std::string_view text, NumberRule rule = {});

// The number the whole text writes, nothing for anything else.
std::optional<double> parse_number(std::string_view text, NumberRule rule = {});

// A count (jobs, samples, days, minutes): a whole number >= 0 in decimal digits, a leading
// '+' allowed and leading zeros read as decimal (never octal); nothing for a '-', a point,
// an exponent, hex, or a count beyond 2^64 - 1.
std::optional<std::uint64_t> parse_count(std::string_view text);

// A number as a message or a header line quotes what was given: `digits` significant digits,
// as C's %g writes them (1.1449, 0.4, 1e+09), whatever the locale.
std::string short_number(double v, int digits = 6);

}  // namespace pondara
