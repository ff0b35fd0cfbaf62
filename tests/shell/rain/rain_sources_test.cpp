// The source readers, each on small files that carry every flag and layout it knows.
#include <gtest/gtest.h>

#include <string>

#include "shell/rain/calendar.h"
#include "shell/rain/sources.h"
#include "tests/platform/expect_error.h"
#include "tests/platform/temp_dir.h"

namespace pondara::rain {
namespace {

using pondara::testing::TempDir;
using pondara::testing::thrown_error;

constexpr double kCmPerIn = 2.54;

// The refusals count fields from 1 in this order: STATION is 1, DATE 6, HPCP 7 and Measurement
// Flag 8. A column moved here shifts the field numbers expected there and has to move in noaa_row
// too.
const char* const kNoaaHeader =
    "STATION,STATION_NAME,ELEVATION,LATITUDE,LONGITUDE,DATE,HPCP,Measurement Flag,Quality Flag\n";

// One data row in the column order of kNoaaHeader. Name and coordinates are fixed, and the first
// test checks them. Nothing is validated or quoted, so a test can pass a malformed date or depth,
// but an argument with a comma in it would shift the later fields.
std::string noaa_row(const std::string& date, const std::string& value, const std::string& flag,
                     const std::string& quality = " ", const std::string& station = "COOP:1") {
  return station + ",TEST FIELD IA US,291.7,41.5,-93.6," + date + "," + value + "," + flag + "," +
         quality + "\n";
}

// The hour that begins at h:00, on the same count of hours as first_hour. NOAA stamps name the end
// of an hour, so a record stamped 05:00 is looked up with h = 4.
std::int64_t hour_at(int y, int m, int d, int h) { return day_number({y, m, d}) * 24 + h; }

// The hour must not lie before the piece: the difference would be negative and turn into a huge
// unsigned index.
std::size_t index_of(const HourlyPiece& p, std::int64_t hour) {
  return static_cast<std::size_t>(hour - p.first_hour);
}

// February of a leap year with every flag of the hourly set.
TEST(rain_noaa, hourly_flags_periods_and_month_coverage) {
  TempDir dir;
  const std::string path = dir.write(
      "hpd.csv",
      std::string(kNoaaHeader) + noaa_row("19920201 01:00", "0.00", "g") +
          noaa_row("19920201 05:00", "0.10", " ") + noaa_row("19920201 06:00", "0.00", "T") +
          noaa_row("19920201 24:00", "0.25", " ", "Q") +
          noaa_row("19920201 25:00", "0.35", " ") +  // the day's total
          noaa_row("19920210 03:00", "999.99", "[") + noaa_row("19920210 05:00", "999.99", "]") +
          noaa_row("19920212 08:00", "999.99", "{") + noaa_row("19920212 08:00", "999.99", "}") +
          noaa_row("19920215 10:00", "999.99", "a") + noaa_row("19920215 12:00", "0.30", "A") +
          noaa_row("19920229 24:00", "999.99", " "));
  // The second argument is the length of a record's interval in minutes, the third the unit of its
  // depths.
  const HourlyPiece p = read_noaa(path, 60, "in");
  // Twelve rows less the daily total. The rows that only open or close a period count as records.
  EXPECT_EQ(p.records, 11u);  // the 25:00 total is not a record of an hour
  EXPECT_EQ(p.first_hour, hour_at(1992, 2, 1, 0));
  EXPECT_EQ(p.state.size(), 29u * 24);
  EXPECT_EQ(p.station, "COOP:1 TEST FIELD IA US");
  // An absent coordinate would come out as 0 here and fail the comparison.
  EXPECT_EQ(p.latitude.value_or(0), 41.5);
  EXPECT_EQ(p.longitude.value_or(0), -93.6);

  struct Hour {
    int day, hour;  // the hour from hour:00 to hour+1:00
    double cm;
    HourState state;
  };
  // The rows test both edges of each kind of period. "[" at 03:00 and "]" at 05:00 are ends of
  // hours, so hours 2, 3 and 4 are deleted, while 1 and 5 are filled. "a" at 10:00 and "A" at
  // 12:00 span hours 9, 10 and 11, each with a third of 0.30 in.
  const Hour hours[] = {
      {1, 0, 0.0, HourState::listed},               // g, 0
      {1, 1, 0.0, HourState::filled},               // not listed
      {1, 4, 0.10 * kCmPerIn, HourState::listed},   // 05:00 ends the hour 4-5
      {1, 5, 0.0, HourState::listed},               // trace
      {1, 23, 0.25 * kCmPerIn, HourState::listed},  // 24:00 closes the day
      {2, 0, 0.0, HourState::filled},
      {10, 1, 0.0, HourState::filled},
      {10, 2, 0.0, HourState::missing},  // deleted 02-05
      {10, 4, 0.0, HourState::missing},
      {10, 5, 0.0, HourState::filled},
      {12, 7, 0.0, HourState::missing},  // a missing period of one hour
      {15, 8, 0.0, HourState::filled},
      {15, 9, 0.30 * kCmPerIn / 3, HourState::accumulated},  // 0.30 in over hours 9-12
      {15, 11, 0.30 * kCmPerIn / 3, HourState::accumulated},
      {15, 12, 0.0, HourState::filled},
      {29, 23, 0.0, HourState::missing},  // 999.99 without a flag
  };
  for (const Hour& h : hours) {
    SCOPED_TRACE(std::to_string(h.day) + " " + std::to_string(h.hour));
    const std::size_t i = index_of(p, hour_at(1992, 2, h.day, h.hour));
    // A missing hour carries depth 0 just as a dry one does; only the state tells them apart, so
    // both are checked.
    EXPECT_EQ(p.precip_cm[i], h.cm);
    EXPECT_EQ(p.state[i], h.state);
  }
  // Periods come in time order, whatever their kind.
  ASSERT_EQ(p.periods.size(), 4u);
  EXPECT_EQ(p.periods[0].kind, FlaggedPeriod::deleted);
  EXPECT_EQ(p.periods[0].first_hour, hour_at(1992, 2, 10, 2));
  // end_hour is exclusive: "]" at 05:00 closes the hour 4-5, so the period ends at hour 5 and is
  // three hours long.
  EXPECT_EQ(p.periods[0].end_hour, hour_at(1992, 2, 10, 5));
  // The line is that of the row that begins the period, not the one that closes it.
  EXPECT_EQ(p.periods[0].line, 7);
  EXPECT_EQ(p.periods[1].kind, FlaggedPeriod::missing);
  // "{" and "}" share the stamp 08:00. Such a pair is a period of one hour and must not be refused
  // as a second record for the same interval.
  EXPECT_EQ(p.periods[1].end_hour - p.periods[1].first_hour, 1);
  EXPECT_EQ(p.periods[2].kind, FlaggedPeriod::accumulation);
  // The period keeps the undivided total, while precip_cm holds the equal shares.
  EXPECT_EQ(p.periods[2].total_cm, 0.30 * kCmPerIn);
  // A lone 999.99 without a flag is entered as a period too; its stamp 24:00 puts it in hour 23 of
  // the 29th.
  EXPECT_EQ(p.periods[3].kind, FlaggedPeriod::missing);
  EXPECT_EQ(p.periods[3].first_hour, hour_at(1992, 2, 29, 23));

  // The whole list is compared, so an extra note or another order fails. The order is not that of
  // the file: the g row comes before the T row. The missing count is 1 because the 999.99 values
  // on the rows that open or close a period are not counted in it.
  const std::vector<std::string> notes = {
      "T (trace): 1 record, read as 0", "g (first record of a month): 1 record, read as given",
      "M or 999.99 (missing): 1 record, each hour missing",
      "25:00 (daily totals): 1 record skipped; the hours carry the depths",
      "quality flag Q: 1 record, read as given"};
  EXPECT_EQ(p.notes, notes);
}

// An accumulation that goes on into the next month (A with 999.99 on the month's last hour),
// an estimate flag and an explicit missing flag.
TEST(rain_noaa, accumulation_across_a_month_end_and_the_e_and_m_flags) {
  TempDir dir;
  // The accumulation opens at 20:00 on 31 January, is carried over by "A" with 999.99 at 24:00 and
  // closes only at the "A" row that has a depth.
  const std::string path = dir.write(
      "hpd.csv",
      std::string(kNoaaHeader) + noaa_row("19900101 01:00", "0.00", "g") +
          noaa_row("19900110 07:00", "0.03", "E") + noaa_row("19900111 07:00", "0.00", "M") +
          noaa_row("19900131 20:00", "999.99", "a") + noaa_row("19900131 24:00", "999.99", "A") +
          noaa_row("19900201 04:00", "0.50", "A"));
  const HourlyPiece p = read_noaa(path, 60, "in");
  // Coverage runs to the end of the last month with a record: February counts in full, 28 days,
  // though its only row is stamped 04:00 on the 1st.
  EXPECT_EQ(p.state.size(), (31u + 28u) * 24);
  EXPECT_EQ(p.precip_cm[index_of(p, hour_at(1990, 1, 10, 6))], 0.03 * kCmPerIn);
  // The flag M outweighs the value: the row says 0.00, yet the hour is missing and not a listed
  // dry one.
  EXPECT_EQ(p.state[index_of(p, hour_at(1990, 1, 11, 6))], HourState::missing);
  // 19:00 on 31 January to 04:00 on 1 February: nine hours share the 0.50 in.
  for (int h = 19; h < 24; ++h)
    EXPECT_EQ(p.precip_cm[index_of(p, hour_at(1990, 1, 31, h))], 0.50 * kCmPerIn / 9) << h;
  // The month boundary does not restart the division: five hours in January and four in February
  // take equal ninths.
  for (int h = 0; h < 4; ++h)
    EXPECT_EQ(p.precip_cm[index_of(p, hour_at(1990, 2, 1, h))], 0.50 * kCmPerIn / 9) << h;
  EXPECT_EQ(p.state[index_of(p, hour_at(1990, 2, 1, 4))], HourState::filled);
  // Only the M row counts as missing. The 999.99 on the "A" row has a note of its own, and the "a"
  // row and the closing "A" get none.
  const std::vector<std::string> notes = {
      "g (first record of a month): 1 record, read as given",
      "E (evaporation may have occurred): 1 record, read as given",
      "M or 999.99 (missing): 1 record, each hour missing",
      "A with 999.99 (accumulation goes on into the next month): 1 record"};
  EXPECT_EQ(p.notes, notes);
}

// Unlisted hours in a month that has a record are filled as dry, but a month with no record at all
// is unknown. February has none and becomes one gap; March has a single row and is covered to its
// end.
TEST(rain_noaa, a_month_without_any_record_is_a_gap_and_metric_files_read_mm) {
  TempDir dir;
  const std::string path =
      dir.write("hpd.csv", std::string(kNoaaHeader) + noaa_row("19900101 01:00", "0.0", "g") +
                               noaa_row("19900301 01:00", "2.5", " "));
  // The HPCP column does not name its unit, so the caller's "mm" decides how the depths are read.
  const HourlyPiece p = read_noaa(path, 60, "mm");
  EXPECT_EQ(p.first_hour, hour_at(1990, 1, 1, 0));
  EXPECT_EQ(p.end_hour(), hour_at(1990, 4, 1, 0));
  ASSERT_EQ(p.periods.size(), 1u);
  EXPECT_EQ(p.periods[0].kind, FlaggedPeriod::gap);
  EXPECT_EQ(p.periods[0].first_hour, hour_at(1990, 2, 1, 0));
  EXPECT_EQ(p.periods[0].end_hour, hour_at(1990, 3, 1, 0));
  EXPECT_EQ(p.state[index_of(p, hour_at(1990, 2, 14, 12))], HourState::missing);
  // The stamp 01:00 closes hour 0, and 2.5 mm is 0.25 cm.
  EXPECT_EQ(p.precip_cm[index_of(p, hour_at(1990, 3, 1, 0))], 0.25);
}

// Quarter hours summed into hours in time order; 24:00 closes the last hour of the year.
TEST(rain_noaa, fifteen_minute_records_sum_into_hours) {
  TempDir dir;
  // Only the name of the depth column differs from kNoaaHeader; the column order is the same, so
  // noaa_row serves here too.
  std::string text =
      "STATION,STATION_NAME,ELEVATION,LATITUDE,LONGITUDE,DATE,QPCP,Measurement Flag,Quality Flag\n";
  text += noaa_row("19901201 00:15", "0.00", "g") + noaa_row("19901201 00:30", "0.02", " ") +
          noaa_row("19901201 01:00", "0.03", " ") + noaa_row("19901201 01:15", "0.01", " ") +
          noaa_row("19901215 10:15", "999.99", "a") + noaa_row("19901215 11:00", "0.08", "A") +
          noaa_row("19901231 24:00", "0.04", " ");
  const HourlyPiece p = read_noaa(dir.write("q.csv", text), 15, "in");
  EXPECT_EQ(p.state.size(), 31u * 24);
  // The quarters ending at 00:15, 00:30 and 01:00 are added in that order; 00:45 is not listed and
  // adds nothing.
  EXPECT_EQ(p.precip_cm[0], 0.0 + 0.02 * kCmPerIn + 0.03 * kCmPerIn);
  EXPECT_EQ(p.precip_cm[1], 0.01 * kCmPerIn);
  // One listed quarter is enough to make the hour listed: 01:15 is the only one in hour 1.
  EXPECT_EQ(p.state[1], HourState::listed);
  // 0.08 in over the quarters 10:00-11:00: all four in hour 10.
  const double quarter = 0.08 * kCmPerIn / 4;
  // Day 15 begins 14 * 24 hours into the piece. The sum is written as four additions of 0.02 in to
  // round as the reader's running sum does.
  EXPECT_EQ(p.precip_cm[14 * 24 + 10], quarter + quarter + quarter + quarter);
  EXPECT_EQ(p.state[14 * 24 + 10], HourState::accumulated);
  // 24:00 on the 31st falls in the last hour of December and must not open January.
  EXPECT_EQ(p.precip_cm.back(), 0.04 * kCmPerIn);

  // The same file read as hourly is refused on its column name; otherwise quarter-hour depths
  // would pass for hourly ones.
  const Error e = thrown_error([&] { read_noaa(dir.file("q.csv"), 60, "in"); });
  EXPECT_EQ(e.detail(),
            "this is a NOAA 15-minute file (column QPCP): read it with --from noaa-15min");
}

TEST(rain_noaa, refusals_name_line_field_and_cause) {
  struct Case {
    const char* name;
    std::string body;  // after the header
    std::string detail;
    long line;
    int field;
  };
  const Case cases[] = {
      {"unknown flag", noaa_row("19900101 01:00", "0.10", "Z"),
       "measurement flag 'Z' is not one this reader knows", 2, 8},
      {"end without begin", noaa_row("19900101 01:00", "999.99", "]"),
       "the end of a deleted period without its beginning", 2, 8},
      {"nested periods",
       noaa_row("19900101 01:00", "999.99", "{") + noaa_row("19900101 02:00", "999.99", "["),
       "a deleted period begins inside the missing period begun on line 2", 3, 8},
      {"value inside a period",
       noaa_row("19900101 01:00", "999.99", "{") + noaa_row("19900101 02:00", "0.20", " "),
       "a value inside the missing period begun on line 2", 3, 8},
      {"back in time",
       noaa_row("19900101 05:00", "0.10", " ") + noaa_row("19900101 03:00", "0.10", " "),
       "the records go back in time here ('19900101 03:00'); sort the file by DATE", 3, 6},
      {"mistyped year",
       noaa_row("19900101 05:00", "0.10", " ") + noaa_row("91900131 24:00", "0.10", " "),
       "'91900131 24:00' is more than 200 years after the file's first record: is the year "
       "mistyped?",
       3, 6},
      {"repeated hour",
       noaa_row("19900101 05:00", "0.10", " ") + noaa_row("19900101 05:00", "0.20", " "),
       "a second record for the same interval", 3, 6},
      {"second station",
       noaa_row("19900101 05:00", "0.10", " ") +
           noaa_row("19900101 06:00", "0.10", " ", " ", "COOP:2"),
       "a second station, COOP:2, in a file of COOP:1 TEST FIELD IA US: give each station's "
       "records a file of their own",
       3, 1},
      {"impossible date", noaa_row("19900230 01:00", "0.10", " "),
       "not a NOAA date 'yyyymmdd HH:MM': '19900230 01:00'", 2, 6},
      {"hour 00:00", noaa_row("19900101 00:00", "0.10", " "),
       "'19900101 00:00' is not the end of a clock hour (01:00 ... 24:00)", 2, 6},
      {"negative", noaa_row("19900101 01:00", "-0.10", " "), "a negative depth", 2, 7},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.write("bad.csv", std::string(kNoaaHeader) + c.body);
    const Error e = thrown_error([&] { read_noaa(path, 60, "in"); });
    EXPECT_EQ(e.detail(), c.detail);
    EXPECT_EQ(e.line(), c.line);
    EXPECT_EQ(e.field(), c.field);
  }
  // DATE and HPCP are present, but without the flag column the file is refused, and the message
  // lists the columns it does have.
  const std::string no_flags = dir.write("x.csv", "STATION,DATE,HPCP\nCOOP:1,19900101 01:00,0\n");
  EXPECT_EQ(thrown_error([&] { read_noaa(no_flags, 60, "in"); }).detail(),
            "not a NOAA precipitation file: no column 'Measurement Flag'; its columns are "
            "'STATION', 'DATE', 'HPCP'");
  // This name was not written to the directory, so opening the file fails.
  EXPECT_EQ(thrown_error([&] { read_noaa(dir.file("none.csv"), 60, "in"); }).detail(),
            "File not found.");
}

// --- CSV ----------------------------------------------------------------------------------

TEST(rain_csv, intervals_count_in_the_hour_of_their_stamp) {
  TempDir dir;
  const std::string path = dir.write("s.csv",
                                     "time;depth\n2021-03-01 00:00;1\n2021-03-01 00:30;2\n"
                                     "2021-03-01 01:00;4\n2021-03-01 01:30;8\n");
  CsvOptions o;
  // The column is called just "depth", which names no unit, so the unit has to be given.
  o.source_unit = "mm";
  o.stamp = Stamp::start;  // [00:00, 00:30) ... [01:30, 02:00): two whole hours
  HourlyPiece p = read_csv_rain(path, o);
  EXPECT_EQ(p.first_hour, hour_at(2021, 3, 1, 0));
  ASSERT_EQ(p.precip_cm.size(), 2u);
  // The sum is left as a sum on purpose: in doubles 0.1 + 0.2 is not equal to 0.3, and EXPECT_EQ
  // allows no tolerance.
  EXPECT_EQ(p.precip_cm[0], 0.1 + 0.2);
  EXPECT_EQ(p.precip_cm[1], 0.4 + 0.8);

  // End stamps: (23:30, 00:00] belongs to the day before, (01:00, 01:30] to an hour the
  // file does not cover whole, so only hour 0 is kept: 00:30 and 01:00.
  o.stamp = Stamp::end;
  p = read_csv_rain(path, o);
  EXPECT_EQ(p.first_hour, hour_at(2021, 3, 1, 0));
  ASSERT_EQ(p.precip_cm.size(), 1u);
  // Stamps 00:30 and 01:00 give 2 mm and 4 mm. The 1 mm at 00:00 and the 8 mm at 01:30 are
  // dropped, and the note says so.
  EXPECT_EQ(p.precip_cm[0], 0.2 + 0.4);
  EXPECT_EQ(p.notes.back(), "depths of the partly covered first and last hours are left out");
}

// "WHEN" finds the column "when", so letter case does not matter. No unit is set, so inches come
// from the name rain_in, and the stamps count as ends of intervals, the default.
TEST(rain_csv, columns_by_name_in_any_order) {
  TempDir dir;
  const std::string path =
      dir.write("n.csv", "site,rain_in,when\nA,0.1,2022-01-01 00:30\nA,0.2,2022-01-01 01:00\n");
  CsvOptions o;
  o.time_column = "WHEN";
  o.depth_column = "rain_in";
  const HourlyPiece p = read_csv_rain(path, o);
  ASSERT_EQ(p.precip_cm.size(), 1u);
  EXPECT_EQ(p.precip_cm[0], 0.1 * kCmPerIn + 0.2 * kCmPerIn);
}

// With default options the reader works out delimiter, columns, unit and step from the file
// itself. The stamps mix a blank and a "T" as separator, and one has seconds.
TEST(rain_csv, units_named_by_the_column_leap_day_and_t_separator) {
  TempDir dir;
  const std::string path =
      dir.write("a.csv",
                "\"Date Time\",\"Rain (in)\"\n2020-02-28 23:15,0.02\n2020-02-28 23:30,0\n"
                "2020-02-28T23:45:00,0.01\n2020-02-29 00:00,0.03\n2020-02-29 00:15,0.01\n"
                "2020-02-29 00:30,0\n2020-02-29 00:45,0\n2020-02-29 01:00,0.04\n");
  const HourlyPiece p = read_csv_rain(path, CsvOptions{});
  EXPECT_EQ(p.source_units, "in");
  EXPECT_EQ(p.first_hour, hour_at(2020, 2, 28, 23));
  ASSERT_EQ(p.precip_cm.size(), 2u);
  // The stamp 2020-02-29 00:00 ends the last quarter of the 28th, so its 0.03 in belongs to hour
  // 23 of that day.
  EXPECT_EQ(p.precip_cm[0], 0.02 * kCmPerIn + 0.0 + 0.01 * kCmPerIn + 0.03 * kCmPerIn);
  EXPECT_EQ(p.precip_cm[1], 0.01 * kCmPerIn + 0.0 + 0.0 + 0.04 * kCmPerIn);
  // In "depth in in" the second "in" is the unit, inches.
  EXPECT_EQ(p.notes[0],
            "columns: time 'Date Time', depth 'Rain (in)' (delimiter: comma), depth in in "
            "(named by the column)");
  EXPECT_EQ(p.notes[1], "step 15 min (from the timestamps), stamps at the end of each interval");
}

TEST(rain_csv, gaps_missing_values_pet_column_and_crossing_intervals) {
  TempDir dir;
  // 20-minute steps; 01:00 is not listed, 01:40 has no value.
  const std::string path =
      dir.write("g.csv",
                "time\tp_mm\tpet_mm\n2021-06-01 00:20\t1\t0.1\n2021-06-01 00:40\t0\t0.1\n"
                "2021-06-01 01:00\t0\t0.1\n2021-06-01 01:20\t0\t0.1\n"
                "2021-06-01 02:00\t\t0.1\n2021-06-01 02:20\t3\t0.2\n2021-06-01 02:40\t0\t0.2\n"
                "2021-06-01 03:00\tNA\t0.2\n");
  CsvOptions o;
  o.depth_column = "p_mm";
  // A column can also be given by its number, counted from 1: this is pet_mm.
  o.pet_column = "3";
  o.step = "20";
  HourlyPiece p = read_csv_rain(path, o);
  ASSERT_EQ(p.state.size(), 3u);
  EXPECT_EQ(p.state[0], HourState::listed);
  // In a CSV file one unlisted or empty interval makes the whole hour missing; unlisted hours are
  // not taken as dry here, as they are in a NOAA month.
  EXPECT_EQ(p.state[1], HourState::missing);  // 01:20-01:40 not listed, 01:40-02:00 empty
  EXPECT_EQ(p.state[2], HourState::missing);  // 02:40-03:00 NA
  EXPECT_EQ(p.precip_cm[2], 0.3);             // what is known of it is kept
  // PET is converted like the rain: three times 0.1 mm is three times 0.01 cm.
  EXPECT_EQ(p.pet_cm[0], 0.01 + 0.01 + 0.01);
  ASSERT_EQ(p.periods.size(), 2u);
  EXPECT_EQ(p.periods[0].kind, FlaggedPeriod::gap);
  // Periods have whole-hour bounds, so a gap of 20 minutes is widened to the clock hour 1-2.
  EXPECT_EQ(p.periods[0].first_hour, hour_at(2021, 6, 1, 1));
  EXPECT_EQ(p.periods[0].end_hour, hour_at(2021, 6, 1, 2));
  EXPECT_EQ(p.periods[1].kind, FlaggedPeriod::missing);

  // 40-minute steps cross clock hours; each counts where its stamp falls.
  const std::string forty =
      dir.write("f.csv", "t,mm\n2021-06-01 00:40,1\n2021-06-01 01:20,2\n2021-06-01 02:00,4\n");
  p = read_csv_rain(forty, CsvOptions{});
  ASSERT_EQ(p.precip_cm.size(), 2u);
  EXPECT_EQ(p.precip_cm[0], 0.1);
  // The interval 00:40-01:20 is not split: its 2 mm go whole to hour 1, where the 4 mm stamped
  // 02:00 also fall.
  EXPECT_EQ(p.precip_cm[1], 0.2 + 0.4);
  EXPECT_EQ(p.notes[2], "1 interval crosses a clock hour; each counts in the hour of its stamp");
}

TEST(rain_csv, tipping_bucket_times) {
  TempDir dir;
  const std::string path =
      dir.write("tips.csv",
                "time,tip_mm\n2021-07-04 13:02:17,0.2\n2021-07-04 13:02:50,0.2\n"
                "2021-07-04 14:00:00,0.2\n2021-07-05 02:31:09,0.2\n");
  // With default options the reader looks for a step. The first two tips are 33 s apart, less than
  // a minute, so it refuses and points to the options that help.
  CsvOptions o;
  EXPECT_EQ(thrown_error([&] { read_csv_rain(path, o); }).detail(),
            "the timestamps keep no step of 1 to 60 minutes (the smallest is 33 s, this one "
            "comes 33 s after line 2): give --step tips for a tipping bucket's times, or "
            "--step MINUTES");
  o.step = "tips";
  const HourlyPiece p = read_csv_rain(path, o);
  // In tips mode the piece covers whole days, from midnight before the first tip to midnight after
  // the last: two days, 48 hours.
  EXPECT_EQ(p.first_hour, hour_at(2021, 7, 4, 0));
  ASSERT_EQ(p.state.size(), 48u);
  EXPECT_EQ(p.precip_cm[13], 0.02 + 0.02 + 0.02);  // 14:00:00 ends the hour 13-14
  EXPECT_EQ(p.precip_cm[24 + 2], 0.02);
  EXPECT_EQ(p.state[13], HourState::listed);
  // An hour without a tip is filled as dry, not missing, since tips keep no step from which a gap
  // could be told.
  EXPECT_EQ(p.state[12], HourState::filled);
}

TEST(rain_csv, refusals) {
  struct Case {
    const char* name;
    const char* text;
    CsvOptions options;
    std::string detail;
    long line;
  };
  // An empty string leaves an option unset: the depth column and unit are then taken from the
  // header and the step from the timestamps.
  auto with = [](const char* depth, const char* unit, const char* step = "") {
    CsvOptions o;
    o.depth_column = depth;
    o.source_unit = unit;
    o.step = step;
    return o;
  };
  const Case cases[] = {
      {"typo in a column", "time,rain_mm\n2021-01-01 01:00,0\n", with("precp", ""),
       "--depth-column 'precp' names no column; the columns are 'time', 'rain_mm'", 1},
      {"column number too large", "time,rain_mm\n2021-01-01 01:00,0\n", with("3", ""),
       "--depth-column 3: the file has 2 columns ('time', 'rain_mm')", 1},
      {"which depth column", "time,a,b\n2021-01-01 01:00,0,0\n", with("", "mm"),
       "--depth-column is needed: the file has 3 columns ('time', 'a', 'b')", 1},
      {"no unit", "time,rain\n2021-01-01 01:00,0\n", with("", ""),
       "--source-units mm|in is needed: the depth column 'rain' does not name its unit", 1},
      {"units disagree", "time,rain_mm\n2021-01-01 01:00,0\n", with("", "in"),
       "the depth column 'rain_mm' is in mm, but --source-units says in", 1},
      {"not a timestamp", "time,rain_mm\n01/02/2021 01:00,0\n", with("", ""),
       "not a timestamp 'YYYY-MM-DD HH:MM[:SS]': '01/02/2021 01:00'", 2},
      {"repeated stamp", "time,rain_mm\n2021-01-01 01:00,0\n2021-01-01 01:00,1\n", with("", ""),
       "the timestamp repeats line 2: '2021-01-01 01:00'", 3},
      {"decimal comma", "time;rain_mm\n2021-01-01 01:00;0,2\n", with("", "", "60"),
       "not a number: '0,2' (write decimals with a point)", 2},
      {"negative depth", "time,rain_mm\n2021-01-01 01:00,-1\n", with("", "", "60"),
       "a negative depth", 2},
      {"daily data", "time,rain_mm\n2021-01-01 00:00,1\n2021-01-02 00:00,1\n", with("", ""),
       "the timestamps keep no step of 1 to 60 minutes (the smallest is 86400 s, this one "
       "comes 86400 s after line 2): give --step tips for a tipping bucket's times, or --step "
       "MINUTES",
       3},
      {"a NOAA file",
       "STATION,DATE,HPCP,Measurement Flag,Quality Flag\nCOOP:1,19900101 01:00,0.00,g, \n",
       with("", ""),
       "this is a NOAA file (column HPCP): read it with --from noaa-hpd, which knows its flags", 1},
      {"mistyped year", "time,rain_mm\n1990-01-01 01:00,0\n9190-01-01 02:00,1\n",
       with("", "", "60"),
       "'9190-01-01 02:00' is more than 200 years after the file's first record: is the year "
       "mistyped?",
       3},
      {"unclosed quote", "time,rain_mm\n\"2021-01-01 01:00,1\n", with("", ""),
       "a quoted field is not closed (its quote opens here)", 2},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.write("bad.csv", c.text);
    const Error e = thrown_error([&] { read_csv_rain(path, c.options); });
    EXPECT_EQ(e.detail(), c.detail);
    EXPECT_EQ(e.line(), c.line);
  }
}

// --- rain-gauge files ------------------------------------------------------------------------

TEST(rain_gauge, depth_intensity_and_cumulative_values) {
  TempDir dir;
  // Semicolons begin comments, on a line of their own or after a record; blank lines are skipped,
  // and months, days and hours may have a leading zero or not.
  const std::string path = dir.write("g.dat",
                                     "; gauge STA01, 30-minute intervals\n"
                                     "STA01 2019 12 31 23 00 0.5\n"
                                     "STA01 2020 1 1 0 30 0.2 ; half past midnight\n"
                                     "\n"
                                     "STA01 2020 01 01 01 00 0.4\n");
  GaugeOptions o;
  o.source_unit = "mm";
  o.interval_minutes = 30;
  HourlyPiece p = read_gauge(path, o);
  // Coverage begins at midnight of the first day, although the first record is at 23:00.
  EXPECT_EQ(p.first_hour, hour_at(2019, 12, 31, 0));
  ASSERT_EQ(p.state.size(), 48u);
  // Gauge stamps mark the start of an interval, unlike NOAA's: 23 00 counts in hour 23, and 0 30
  // on the next day in hour 24 of the piece.
  EXPECT_EQ(p.precip_cm[23], 0.05);
  EXPECT_EQ(p.precip_cm[24], 0.02);
  EXPECT_EQ(p.precip_cm[25], 0.04);
  EXPECT_EQ(p.state[22], HourState::filled);
  EXPECT_EQ(p.station, "STA01");

  o.value = GaugeValue::intensity;  // mm/h over 30 minutes: half the value
  p = read_gauge(path, o);
  // 0.5 mm/h over 30 minutes is 0.25 mm, or 0.025 cm.
  EXPECT_EQ(p.precip_cm[23], 0.5 * 30 / 60 / 10);

  const std::string cumulative =
      dir.write("c.dat",
                "G 2020 1 1 0 0 0.1\nG 2020 1 1 0 15 0.3\nG 2020 1 1 0 30 0.6\n"
                "G 2020 1 1 2 0 0.2\n");
  // Each depth is now the rise since the record before: 0.1, 0.3, 0.6 give 0.1, 0.2 and 0.3 in,
  // the first value counting in full. The fall to 0.2 is accepted because unlisted intervals lie
  // between, and 0.2 then counts in full as well.
  o.value = GaugeValue::cumulative;
  o.interval_minutes = 15;
  o.source_unit = "in";
  p = read_gauge(cumulative, o);
  // The differences are rounded, hence the tolerance in place of an exact comparison.
  EXPECT_NEAR(p.precip_cm[0], 0.6 * kCmPerIn, 1e-12);  // 0.1 + 0.2 + 0.3
  EXPECT_NEAR(p.precip_cm[2], 0.2 * kCmPerIn, 1e-12);  // a new series after dry intervals
}

TEST(rain_gauge, refusals) {
  struct Case {
    const char* name;
    const char* text;
    int interval;
    GaugeValue value;
    std::string detail;
    long line;
  };
  const Case cases[] = {
      {"six fields", "S 2020 1 1 0 0\n", 60, GaugeValue::depth,
       "a gauge record has 7 fields (STATION YEAR MONTH DAY HOUR MINUTE VALUE); this line has 6",
       1},
      {"two stations", "S 2020 1 1 0 0 1\nT 2020 1 1 1 0 1\n", 60, GaugeValue::depth,
       "a second station, T, in a file of S: choose one with --station", 2},
      {"overlap", "S 2020 1 1 0 0 1\nS 2020 1 1 0 30 1\n", 60, GaugeValue::depth,
       "this interval begins before the one of the line before ends (interval 60 min)", 2},
      {"falling total", "S 2020 1 1 0 0 1\nS 2020 1 1 1 0 0.5\n", 60, GaugeValue::cumulative,
       "a cumulative value that falls (from 1 to 0.5) without a dry interval between", 2},
      {"mistyped year", "S 2019 12 31 23 0 1\nS 20120 1 1 1 0 1\n", 60, GaugeValue::depth,
       "'20120 1 1' is more than 200 years after the file's first record: is the year "
       "mistyped?",
       2},
      {"bad date", "S 2021 2 29 0 0 1\n", 60, GaugeValue::depth,
       "not a date and time: 2021 2 29 0 0", 1},
      {"daily interval", "S 2020 1 1 0 0 1\n", 1440, GaugeValue::depth,
       "--interval must be 1 to 60 minutes; 1440 cannot make hourly depths", 0},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GaugeOptions o;
    o.source_unit = "mm";
    o.interval_minutes = c.interval;
    o.value = c.value;
    const std::string path = dir.write("bad.dat", c.text);
    const Error e = thrown_error([&] { read_gauge(path, o); });
    EXPECT_EQ(e.detail(), c.detail);
    EXPECT_EQ(e.line(), c.line);
  }
  // Choosing a station turns the two-station file, refused above, into a valid one: the record of
  // S is passed over and not counted. T's 2 mm at 1:00 land in hour 1 as 0.2 cm.
  GaugeOptions o;
  o.station = "T";
  o.source_unit = "mm";
  const HourlyPiece p = read_gauge(dir.write("two.dat", "S 2020 1 1 0 0 1\nT 2020 1 1 1 0 2\n"), o);
  EXPECT_EQ(p.precip_cm[1], 0.2);
  EXPECT_EQ(p.records, 1u);
}

}  // namespace
}  // namespace pondara::rain
