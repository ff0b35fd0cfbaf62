#pragma once
// Small text rules every reader of user files shares, so that a column name, a unit or a
// number means the same in a rainfall export, a design table and a results table.

#include <optional>
#include <string>
#include <string_view>

namespace pondara {

// ASCII letters in lower case; other bytes (UTF-8 included) as they are.
std::string lower(std::string_view text);

// The text without the blanks (spaces and TABs) around it.
std::string trim(std::string_view text);

// The number the whole text writes in decimal (an optional sign, a leading '+' included,
// digits with a point, an exponent), if it is finite; nothing for anything else, a decimal
// comma, "inf" and "nan" included. The text is taken as it is: trim it first if needed.
std::optional<double> parse_number(std::string_view text);

}  // namespace pondara
