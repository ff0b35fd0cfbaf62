#include "calendar.h"

namespace pondara {

// Howard Hinnant's days_from_civil and civil_from_days: exact over the whole range of the
// integers, with the year starting in March so that the leap day ends it.

bool is_leap_year(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(std::int64_t y, int m) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && is_leap_year(y) ? 29 : days[m - 1];
}

int days_in_year(std::int64_t y) { return is_leap_year(y) ? 366 : 365; }

bool is_valid_date(std::int64_t y, int m, int d) {
  return y >= -32767 && y <= 32767 && m >= 1 && m <= 12 && d >= 1 && d <= days_in_month(y, m);
}

std::int64_t days_from_civil(std::int64_t y, int month, int day) {
  const auto m = static_cast<unsigned>(month);
  const auto d = static_cast<unsigned>(day);
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

CivilDay civil_from_days(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), static_cast<int>(m),
          static_cast<int>(d)};
}

CivilDate date_of_day(std::int64_t n) {
  const CivilDay c = civil_from_days(n);
  return {static_cast<int>(c.year), c.month, c.day};
}

int day_of_year(const CivilDate& d) {
  return static_cast<int>(day_number(d) - days_from_civil(d.year, 1, 1)) + 1;
}

}  // namespace pondara
