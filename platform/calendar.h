#pragma once
// The one calendar of the program: the proleptic Gregorian calendar, days counted from
// 1970-01-01. Every reader, writer and plot that turns a date into a count of days, or back,
// goes through here, so a record's dates mean the same in the importer, the studies, the
// plots and the window.

#include <cstdint>

namespace pondara {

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

bool is_leap_year(std::int64_t year);
int days_in_month(std::int64_t year, int month);  // month 1..12
int days_in_year(std::int64_t year);
// Leap years and month ends checked; years -32767..32767 (std::chrono's), so that a mistyped
// year in a record is refused where it stands rather than counted.
bool is_valid_date(std::int64_t year, int month, int day);

// Days from 1970-01-01 to the date (negative before it). A day past its month's end counts
// on into the next month; check the date first where that matters.
std::int64_t days_from_civil(std::int64_t year, int month, int day);
inline std::int64_t day_number(const CivilDate& d) {
  return days_from_civil(d.year, d.month, d.day);
}

// The date of a day counted from 1970-01-01; the year as a 64-bit count for the plots' far
// axes.
struct CivilDay {
  std::int64_t year;
  int month, day;
};
CivilDay civil_from_days(std::int64_t day_number);
// The same for the years a record can hold (years of type int).
CivilDate date_of_day(std::int64_t day_number);

int day_of_year(const CivilDate& date);  // 1..365 or 366

}  // namespace pondara
