#pragma once
// Calendar arithmetic for rainfall records. Every time is a whole number of seconds, minutes
// or hours from 1970-01-01 00:00 of the record's own clock (local standard time, as the
// sources keep it): sums of floating-point hours drift across a year's bucket boundaries,
// whole numbers do not.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pondara::rain {

struct CivilDate {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
};

// Division that rounds towards minus infinity, for times before 1970.
inline std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
inline std::int64_t ceil_div(std::int64_t a, std::int64_t b) { return -floor_div(-a, b); }

bool is_valid_date(int year, int month, int day);  // leap years and month ends checked
std::int64_t day_number(const CivilDate& date);    // days from 1970-01-01
CivilDate date_of_day(std::int64_t day_number);
int day_of_year(const CivilDate& date);  // 1..365 or 366
int days_in_year(int year);

// "YYYY-MM-DD" strictly (zero-padded); nullopt for anything else or an impossible date.
std::optional<CivilDate> parse_iso_date(std::string_view text);

// The readers hold a record hour by hour from its first record to its last, so one mistyped
// year (9190 for 1990, 20120 for 2012) would ask for gigabytes; no gauge has run this long.
inline constexpr int kLongestRecordYears = 200;

// Refuses, where it stands, a record dated (day) more than kLongestRecordYears after the
// file's first record (first_day); `stamp` is the date as the file writes it.
void check_record_span(std::int64_t first_day, std::int64_t day, const std::string& stamp,
                       const std::string& path, long line, int field);

// "YYYY-MM-DD HH:MM" of an hour counted from 1970-01-01 00:00.
std::string format_hour(std::int64_t hour);
std::string format_date(std::int64_t day_number);  // "YYYY-MM-DD"

}  // namespace pondara::rain
