#pragma once
// Calendar arithmetic for rainfall records. Every time is a whole number of seconds, minutes
// or hours from 1970-01-01 00:00 of the record's own clock (local standard time, as the
// sources keep it): sums of floating-point hours drift across a year's bucket boundaries,
// whole numbers do not.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/calendar.h"

namespace pondara::rain {

// The program's one calendar (platform/calendar.h).
using pondara::ceil_div;
using pondara::CivilDate;
using pondara::date_of_day;
using pondara::day_number;
using pondara::day_of_year;
using pondara::days_in_year;
using pondara::floor_div;
using pondara::is_valid_date;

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
