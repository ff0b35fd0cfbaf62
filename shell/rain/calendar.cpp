#include "shell/rain/calendar.h"

#include <cstdio>

#include "platform/error.h"

namespace pondara::rain {

void check_record_span(std::int64_t first_day, std::int64_t day, const std::string& stamp,
                       const std::string& path, long line, int field) {
  if (day - first_day > std::int64_t{kLongestRecordYears} * 366) {
    throw Error("'" + stamp + "' is more than " + std::to_string(kLongestRecordYears) +
                    " years after the file's first record: is the year mistyped?",
                path, line, field);
  }
}

namespace {

std::optional<int> digits(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

std::optional<CivilDate> parse_iso_date(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const auto y = digits(text.substr(0, 4));
  const auto m = digits(text.substr(5, 2));
  const auto d = digits(text.substr(8, 2));
  if (!y || !m || !d || !is_valid_date(*y, *m, *d)) return std::nullopt;
  return CivilDate{*y, *m, *d};
}

std::string format_date(std::int64_t n) {
  const CivilDate d = date_of_day(n);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
  return text;
}

std::string format_hour(std::int64_t hour) {
  char text[16];
  std::snprintf(text, sizeof text, " %02d:00", static_cast<int>(hour - floor_div(hour, 24) * 24));
  return format_date(floor_div(hour, 24)) + text;
}

}  // namespace pondara::rain
