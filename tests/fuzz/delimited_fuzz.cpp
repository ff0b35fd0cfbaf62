// The delimited-text reader on any bytes. The first byte picks the delimiter (given or
// detected, among which candidates) and whether rows must be as wide as the header; the
// rest is the text. What it reads must hold together, and the writer must give it back:
// written with the table's delimiter and read again, the same header and rows.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/delimited.h"
#include "platform/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  static constexpr char kGiven[] = {0, ',', ';', '\t'};
  static constexpr std::string_view kCandidates[] = {",;\t", ",\t"};
  pondara::DelimitedOptions options;
  options.delimiter = kGiven[data[0] & 3];
  options.candidates = kCandidates[(data[0] >> 2) & 1];
  options.same_width = (data[0] & 8) != 0;
  try {
    const pondara::DelimitedTable t = pondara::parse_delimited(text, "f.csv", options);
    if (t.rows.size() != t.lines.size()) __builtin_trap();
    if (t.header.empty() && (t.header_line != 0 || !t.rows.empty())) __builtin_trap();
    long previous = t.header_line;
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
      if (t.lines[r] <= previous || t.rows[r].empty()) __builtin_trap();
      if (options.same_width && t.rows[r].size() != t.header.size()) __builtin_trap();
      previous = t.lines[r];
    }
    if (t.header.empty()) return 0;

    std::ostringstream out;
    pondara::write_csv_row(out, t.header, t.delimiter);
    for (const auto& row : t.rows) pondara::write_csv_row(out, row, t.delimiter);
    const std::string written = out.str();
    if (written.starts_with("\xEF\xBB\xBF")) return 0;  // a field that reads as a byte order mark
    pondara::DelimitedOptions again;
    again.delimiter = t.delimiter;
    const pondara::DelimitedTable back = pondara::parse_delimited(written, "f.csv", again);
    if (back.header != t.header || back.rows != t.rows) __builtin_trap();
  } catch (const pondara::Error&) {
  }
  return 0;
}
