#pragma once
// Line-by-line comparison of a written file with its golden copy.
//
// Text must match exactly. A number may differ from the golden one by at most one unit of
// the golden's last printed digit, or by 1e-9 absolute: the golden files hold rounded
// prints, and a last-bit difference in the arithmetic (another compiler or C library)
// moves a print by one unit at most when the value sits on a rounding boundary, while a
// wrong formula, unit factor or format moves it further. The 1e-9 floor covers values
// that are rounding noise by nature (dVs2 is inflow - overflow - infiltration, about
// 1e-13 m3 here). Lines that start with a masked prefix (date, processor time) are
// compared up to that prefix only.

#include <string>
#include <string_view>
#include <vector>

namespace pondara::testing {

struct GoldenComparison {
  bool equal = true;
  std::string report;  // unified-diff-like listing of the differing lines; empty when equal
};

GoldenComparison compare_with_golden(std::string_view golden, std::string_view actual,
                                     const std::vector<std::string>& masked_prefixes,
                                     std::string_view golden_name);

// The lines of a text, without their line ends (a last line end opens no further line).
std::vector<std::string> split_lines(std::string_view text);

}  // namespace pondara::testing
