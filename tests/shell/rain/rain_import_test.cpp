// Whole imports: inputs joined into one record, the period, gaps and accumulations, PET,
// the written file and its use by a batch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "shell/rain/calendar.h"
#include "shell/rain/import.h"
#include "shell/batch/rainfall.h"
#include "tests/platform/expect_error.h"
#include "tests/platform/temp_dir.h"
#include "tests/test_paths.h"

namespace pondara::rain {
namespace {

using pondara::testing::TempDir;
using pondara::testing::thrown_error;

struct Wet {
  std::string date;  // "yyyymmdd HH:MM", the end of the hour
  std::string value;
  std::string flag = " ";
};

// A NOAA hourly file of `year`: the zero record opening every month, then `wet` in order.
std::string noaa_year(int year, const std::vector<Wet>& wet) {
  std::string text =
      "STATION,STATION_NAME,ELEVATION,LATITUDE,LONGITUDE,DATE,HPCP,Measurement Flag,"
      "Quality Flag\n";
  std::vector<std::pair<std::string, std::string>> rows;
  char date[32];
  for (int m = 1; m <= 12; ++m) {
    std::snprintf(date, sizeof date, "%04d%02d01 01:00", year, m);
    const bool wet_then =
        std::any_of(wet.begin(), wet.end(), [&](const Wet& w) { return w.date == date; });
    if (!wet_then) rows.push_back({date, "0.00,g"});
  }
  for (const Wet& w : wet) rows.push_back({w.date, w.value + "," + w.flag});
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [d, rest] : rows) {
    text += "COOP:132203,DES MOINES INTERNATIONAL AIRPORT IA US,291.7,41.5339,-93.6528," + d + "," +
            rest + ", \n";
  }
  return text;
}

class RainImport : public ::testing::Test {
 protected:
  ImportOptions options(const std::string& from, std::vector<std::string> inputs,
                        const std::string& output = "out") const {
    ImportOptions o;
    o.from = from;
    o.inputs = std::move(inputs);
    o.output_stem = dir_.file(output);
    return o;
  }

  ImportResult run(const ImportOptions& o) {
    report_.str("");
    return import_rain(o, report_);
  }

  std::string report() const { return report_.str(); }

  std::vector<std::string> lines_of(const std::string& path) const {
    std::vector<std::string> lines;
    std::istringstream in(TempDir::read(path));
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }

  TempDir dir_;
  std::ostringstream report_;
};

// The 1990 Des Moines year written out as NOAA publishes it (wet hours in hundredths of an
// inch, a zero record opening each month) reads back as the same precipitation, hour for
// hour, as the rainfall file it was made from.
TEST_F(RainImport, des_moines_1990_through_the_noaa_layout_and_back) {
  const std::string original =
      std::string(PONDARA_SOURCE_DIR) + "/examples/rain_desmoines_1990.txt";
  const auto source = read_rainfall(original, 8761, UnitSystem::SI);
  std::vector<Wet> wet;
  for (std::size_t t = 0; t < 8760; ++t) {
    const double mm = source->precipitation[t] * 10;
    if (mm == 0) continue;
    const CivilDate d = date_of_day(day_number({1990, 1, 1}) + static_cast<std::int64_t>(t / 24));
    char date[32], value[32];
    std::snprintf(date, sizeof date, "%04d%02d%02d %02d:00", d.year, d.month, d.day,
                  static_cast<int>(t % 24) + 1);
    std::snprintf(value, sizeof value, "%.2f", mm / 25.4);
    wet.push_back({date, value});
  }
  ASSERT_EQ(wet.size(), 612u);  // the wet hours the data's README counts
  const std::string noaa = dir_.write("3240_1990.csv", noaa_year(1990, wet));

  const ImportResult r = run(options("noaa-hpd", {noaa}, "rain_1990"));
  EXPECT_EQ(r.days, 365);
  const auto back = read_rainfall(r.output.string(), rainfall_records_needed(365), UnitSystem::SI);
  ASSERT_EQ(back->size(), source->size());
  for (std::size_t t = 0; t < back->size(); ++t)
    ASSERT_EQ(back->precipitation[t], source->precipitation[t]) << "hour " << t;
  EXPECT_EQ(back->station, "COOP:132203 DES MOINES INTERNATIONAL AIRPORT IA US");
  EXPECT_EQ(back->time_basis, "LST");
  ASSERT_TRUE(back->start.has_value());
  EXPECT_EQ(back->start->year, 1990);
  // 612 wet hours and the 12 zero records opening the months were listed; 8760 - 624 not.
  EXPECT_NE(report().find("Hours: 624 from the inputs' values, 8136 not listed and written as 0"),
            std::string::npos)
      << report();
  EXPECT_NE(report().find("Totals: precipitation 1115.8 mm, PET 0.0 mm"), std::string::npos)
      << report();
}

// The example shipped for users (README) is the bundled record in the NOAA layout.
TEST_F(RainImport, the_bundled_noaa_example_reads_as_the_bundled_record) {
  const std::string examples = std::string(PONDARA_SOURCE_DIR) + "/examples/";
  const ImportResult r = run(options("noaa-hpd", {examples + "noaa_desmoines_1990.csv"}));
  const auto source = read_rainfall(examples + "rain_desmoines_1990.txt", 8761, UnitSystem::SI);
  const auto back = read_rainfall(r.output.string(), 8761, UnitSystem::SI);
  EXPECT_EQ(back->precipitation, source->precipitation);
}

// A year in inches imported as mm is 25.4 times too dry: a warning names the inputs and the
// unit the depths are likely in, and strict refuses it before anything is written. The
// same year in its own unit passes quietly.
TEST_F(RainImport, a_year_implausible_for_its_unit_is_warned_about_or_refused_when_strict) {
  const std::string examples = std::string(PONDARA_SOURCE_DIR) + "/examples/";
  const std::string inches = examples + "noaa_desmoines_1990.csv";
  std::vector<std::string> warnings;
  auto warn = [&](const std::string& w) { warnings.push_back(w); };

  ImportOptions own = options("noaa-hpd", {inches}, "own");
  own.warn = warn;
  run(own);
  EXPECT_EQ(warnings, std::vector<std::string>{});

  ImportOptions as_mm = options("noaa-hpd", {inches}, "as_mm");
  as_mm.source_units = "mm";
  as_mm.warn = warn;
  run(as_mm);
  ASSERT_EQ(warnings.size(), 1u);
  // 1,116 mm a year: its 43.93 inches read as mm.
  EXPECT_EQ(warnings[0], inches +
                             ": read as mm, the record gets 43.9 mm (1.73 in) a year, less than 50 "
                             "mm; are its depths in inches? (as inches: 1116 mm a year)");

  as_mm.strict = true;
  as_mm.output_stem = dir_.file("strict");
  const Error e = thrown_error([&] { run(as_mm); });
  EXPECT_EQ(e.file(), inches);
  EXPECT_TRUE(e.detail().ends_with("(strict: a doubt is an error)")) << e.detail();
  EXPECT_FALSE(std::filesystem::exists(dir_.file("strict.txt")));
}

// Two years given out of order, the second a leap year: joined in time order, 731 days.
TEST_F(RainImport, joined_two_year_record_with_a_leap_day) {
  const std::string y1991 = dir_.write(
      "1991.csv", noaa_year(1991, {{"19910301 05:00", "0.05"}, {"19911231 24:00", "0.10"}}));
  const std::string y1992 = dir_.write("1992.csv", noaa_year(1992, {{"19920101 01:00", "0.20"},
                                                                    {"19920229 12:00", "0.30"},
                                                                    {"19921231 24:00", "0.40"}}));
  const ImportResult r = run(options("noaa-hpd", {y1992, y1991}));
  EXPECT_EQ(r.days, 731);
  const RainfallRecord& rec = r.record;
  ASSERT_EQ(rec.size(), 731u * 24 + 1);
  const std::size_t feb29_noon = (365 + 31 + 28) * 24 + 11;  // the hour 11:00-12:00
  const struct {
    std::size_t hour;
    double cm;
  } expected[] = {
      {(31 + 28) * 24 + 4, 0.05 * 2.54},
      {8759, 0.10 * 2.54},
      {8760, 0.20 * 2.54},
      {feb29_noon, 0.30 * 2.54},
      {17543, 0.40 * 2.54},
      {17544, 0.0},
      {feb29_noon - 1, 0.0},
      {feb29_noon + 1, 0.0},
  };
  for (const auto& e : expected) EXPECT_EQ(rec.precipitation[e.hour], e.cm) << e.hour;
  const double total = std::accumulate(rec.precipitation.begin(), rec.precipitation.end(), 0.0);
  EXPECT_NEAR(total, 1.05 * 2.54, 1e-12);
  EXPECT_EQ(rec.time.back(), 17544.0);

  // The file: 731 days for rundays = 731, read as the batch reads it.
  const auto back = read_rainfall(r.output.string(), rainfall_records_needed(731), UnitSystem::SI);
  EXPECT_EQ(back->precipitation[feb29_noon], 7.62 / 10);  // "7.6200" mm
  EXPECT_EQ(back->start->year, 1991);

  const std::string text = report();
  for (const char* line :
       {"Read 2 files (noaa-hpd):\n",
        "Period: 1991-01-01 00:00 to 1993-01-01 00:00 LST, 731 days (the whole days of "
        "the input)\n",
        "Records: 17545 (times 0 to 17544 h; the last, at 17544 h, is the closing record of "
        "depth 0 that a run of rundays = 731 reads)\n",
        "    g (first record of a month): 12 records, read as given\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\nin:\n" << text;
  }

  const std::string again = dir_.write("1991b.csv", noaa_year(1991, {}));
  EXPECT_EQ(thrown_error([&] {
              run(options("noaa-hpd", {y1991, again, y1992}));
            }).detail(),
            "the inputs overlap: " + y1991 + " runs to 1992-01-01 00:00, " + again +
                " begins at 1991-01-01 00:00");
}

TEST_F(RainImport, us_units_write_inches_that_only_a_us_batch_reads) {
  const std::string y1991 = dir_.write("1991.csv", noaa_year(1991, {{"19911231 24:00", "0.10"}}));
  ImportOptions o = options("noaa-hpd", {y1991}, "rain_us");
  o.units = UnitSystem::US;
  const ImportResult r = run(o);
  const std::vector<std::string> lines = lines_of(r.output.string());
  ASSERT_EQ(lines.size(), 8762u);
  EXPECT_TRUE(lines[0].starts_with("time_h\tprecip_in\tpet_in\tstart=1991-01-01 00:00\t"))
      << lines[0];
  EXPECT_EQ(lines[8760], "8759\t0.100000\t0.000000");
  EXPECT_EQ(lines[8761], "8760\t0.000000\t0.000000");
  EXPECT_EQ(read_rainfall(r.output.string(), 8761, UnitSystem::US)->precipitation[8759],
            0.1 * 2.54);
  const Error e = thrown_error([&] { read_rainfall(r.output.string(), 8761, UnitSystem::SI); });
  EXPECT_EQ(e.detail(),
            "the precipitation column 'precip_in' is in inches, but a batch in SI units reads "
            "rainfall in mm");
  // A metric download read as inches: 25.4 mm taken for 25.4 in is more than any hour of
  // rain ever measured.
  const std::string metric = dir_.write("m.csv", noaa_year(1991, {{"19910105 03:00", "25.4"}}));
  EXPECT_EQ(thrown_error([&] { run(options("noaa-hpd", {metric}, "rain_m")); }).detail(),
            "the hour 1991-01-05 02:00 to 1991-01-05 03:00 holds 645.2 mm (25.40 in), more than "
            "any hour of rain ever measured (305 mm): is --source-units right?");
  // Metric NOAA downloads: --source-units mm, written in mm.
  const std::string mm = dir_.write("mm.csv", noaa_year(1991, {{"19910105 03:00", "12.7"}}));
  ImportOptions m = options("noaa-hpd", {mm}, "rain_mm");
  m.source_units = "mm";
  EXPECT_EQ(lines_of(run(m).output.string())[4 * 24 + 3], "98\t12.7000\t0.0000");
}

TEST_F(RainImport, the_period_its_gaps_and_accumulations) {
  const std::string y1991 =
      dir_.write("1991.csv", noaa_year(1991, {{"19911201 05:00", "999.99", "a"},
                                              {"19911201 08:00", "0.40", "A"},
                                              {"19911231 24:00", "0.10"}}));
  ImportOptions o = options("noaa-hpd", {y1991});
  o.start = CivilDate{1991, 12, 2};
  o.end = CivilDate{1992, 1, 1};
  EXPECT_EQ(run(o).days, 30);

  // Beyond the input: refused by the date given and the date that fits, before a period is
  // told, unless written as 0; so before it.
  o.end = CivilDate{1992, 1, 3};
  EXPECT_EQ(thrown_error([&] { run(o); }).what(),
            std::string("--end 1992-01-03 is after the inputs' last record (1992-01-01 00:00 is "
                        "the end of the last hour): give --end 1992-01-01 or earlier (the day "
                        "after the last written), or leave it out (--gaps zero would write the "
                        "hours after it as dry)"));
  EXPECT_EQ(report().find("Period"), std::string::npos) << report();
  const CivilDate end = *o.end;
  o.end = std::nullopt;
  o.start = CivilDate{1990, 12, 1};
  EXPECT_EQ(thrown_error([&] { run(o); }).what(),
            std::string("--start 1990-12-01 is before the inputs' first record (1991-01-01 "
                        "00:00): give --start 1991-01-01 or later, or leave it out to start at "
                        "the inputs' first whole day (--gaps zero would write the hours before "
                        "it as dry)"));
  o.start = CivilDate{1991, 12, 2};
  o.end = end;
  o.gaps = GapRule::zero;
  ImportResult r = run(o);
  EXPECT_EQ(r.days, 32);
  EXPECT_EQ(r.record.precipitation[30 * 24 - 1], 0.10 * 2.54);
  EXPECT_EQ(r.record.precipitation[30 * 24], 0.0);

  // The accumulation of 1 December: 0.40 in over the hours 4:00 to 8:00.
  o.start = CivilDate{1991, 12, 1};
  o.end = CivilDate{1991, 12, 2};
  const Error accumulations = thrown_error([&] { run(o); });
  EXPECT_EQ(accumulations.detail(),
            "4 hours of the period lie in accumulations, the first 1991-12-01 04:00 to "
            "1991-12-01 08:00 (1 period listed on stdout): --accumulations spread spreads each "
            "total evenly over its hours");
  EXPECT_EQ(accumulations.file(), y1991);
  EXPECT_EQ(accumulations.line(), 14);
  EXPECT_NE(report().find("  accumulation 1991-12-01 04:00 to 1991-12-01 08:00 (4 hours), total "
                          "10.2 mm, " +
                          y1991 + " line 14\n"),
            std::string::npos)
      << report();
  o.accumulations = AccumulationRule::spread;
  r = run(o);
  for (std::size_t h = 4; h < 8; ++h) EXPECT_EQ(r.record.precipitation[h], 0.40 * 2.54 / 4) << h;
  EXPECT_EQ(r.record.precipitation[3], 0.0);
  EXPECT_EQ(r.record.precipitation[8], 0.0);

  o.start = CivilDate{1991, 12, 5};
  o.end = CivilDate{1991, 12, 5};
  EXPECT_EQ(thrown_error([&] { run(o); }).detail(),
            "--end must come after --start (the end date is not included); the period is "
            "1991-12-05 to 1991-12-05");
}

// PET over the 15 July 1990 at Des Moines: Tmax 32 C and Tmin 20 C at 41.53 N give
// 5.803469 mm by FAO-56 (worked in rain_pet_test.cpp), spread over the daylight hours.
TEST_F(RainImport, pet_from_temperatures_constants_and_monthly_values) {
  const std::string rain = dir_.write("1990.csv", noaa_year(1990, {}));
  const std::string temps =
      dir_.write("t.csv", "date,tmax,tmin\n1990-07-14,30,19\n1990-07-15,32,20\n1990-07-16,31,21\n");
  ImportOptions o = options("noaa-hpd", {rain});
  o.start = CivilDate{1990, 7, 15};
  o.end = CivilDate{1990, 7, 16};
  o.pet_temperature = temps;
  o.latitude = 41.53;
  ImportResult r = run(o);
  const auto& pet = r.record.pet;
  EXPECT_NEAR(std::accumulate(pet.begin(), pet.end(), 0.0), 0.5803469, 1e-7);
  for (std::size_t h : {0u, 1u, 2u, 3u, 21u, 22u, 23u, 24u}) EXPECT_EQ(pet[h], 0.0) << h;
  EXPECT_NEAR(pet[11], pet[12], 1e-15);  // noon at 12:00
  EXPECT_GT(pet[11], pet[10]);
  EXPECT_NE(report().find("PET: Hargreaves-Samani with FAO-56 Ra from tmax, tmin of " + temps +
                          " (C), latitude 41.53 (--latitude), half sine over daylight, solar "
                          "noon 12:00 LST\n"),
            std::string::npos)
      << report();

  // The station's own time meridian: noon at 12:15 LST, the latitude from the NOAA file.
  o.latitude.reset();
  o.longitude = -93.65;
  o.utc_offset = -6;
  r = run(o);
  EXPECT_NE(report().find("latitude 41.53 (LATITUDE of " + rain +
                          "), half sine over daylight, "
                          "solar noon 12:15 LST"),
            std::string::npos)
      << report();
  EXPECT_GT(r.record.pet[12], r.record.pet[11]);

  // Fahrenheit: the same day.
  dir_.write("f.csv", "date,tmax,tmin\n1990-07-15,89.6,68\n");
  o.pet_temperature = dir_.file("f.csv");
  o.fahrenheit = true;
  o.latitude = 41.53;
  o.longitude.reset();
  o.utc_offset.reset();
  const auto f = run(o).record.pet;
  EXPECT_NEAR(std::accumulate(f.begin(), f.end(), 0.0), 0.5803469, 1e-7);

  // A day without temperatures.
  o.end = CivilDate{1990, 7, 17};
  EXPECT_EQ(thrown_error([&] { run(o); }).detail(),
            "no temperatures for 1990-07-16: the file must hold every day of the period");

  // A constant, along the half sine at the file's latitude.
  ImportOptions d = options("noaa-hpd", {rain});
  d.start = CivilDate{1990, 1, 30};
  d.end = CivilDate{1990, 2, 2};
  d.pet_daily_mm = 2.4;
  r = run(d);
  auto day_sum = [&](std::size_t day) {
    return std::accumulate(r.record.pet.begin() + static_cast<std::ptrdiff_t>(day * 24),
                           r.record.pet.begin() + static_cast<std::ptrdiff_t>(day * 24 + 24), 0.0);
  };
  for (std::size_t day = 0; day < 3; ++day) EXPECT_NEAR(day_sum(day), 0.24, 1e-12) << day;
  EXPECT_EQ(r.record.pet[2], 0.0);  // night
  EXPECT_EQ(r.record.pet[72], 0.0);

  // Monthly values: January's 3.1 mm/day, February's 6.2.
  d.pet_daily_mm.reset();
  d.pet_monthly_mm = {3.1, 6.2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  d.latitude = 41.53;
  r = run(d);
  EXPECT_NEAR(day_sum(0), 0.31, 1e-12);
  EXPECT_NEAR(day_sum(1), 0.31, 1e-12);
  EXPECT_NEAR(day_sum(2), 0.62, 1e-12);
  EXPECT_EQ(r.record.pet[0], 0.0);  // night

  d.pet_monthly_mm = {1, 2, 3};
  EXPECT_EQ(thrown_error([&] { run(d); }).detail(),
            "--pet-monthly takes 12 values, January to December; got 3");
  d.pet_daily_mm = 1;
  EXPECT_EQ(thrown_error([&] { run(d); }).detail(),
            "give one PET source: --pet-temperature, --pet-daily, --pet-monthly or --pet-column");
}

TEST_F(RainImport, csv_and_gauge_inputs_with_the_csv_pet_column) {
  const std::string csv =
      dir_.write("logger.csv",
                 "stamp,rain_mm,et_mm\n2024-02-28 23:30,0.5,0.02\n2024-02-29 00:00,1.5,0.02\n"
                 "2024-02-29 00:30,0,0.02\n2024-02-29 01:00,0.25,0.02\n");
  ImportOptions o = options("csv", {csv});
  o.csv.depth_column = "rain_mm";
  o.csv.pet_column = "et_mm";
  o.start = CivilDate{2024, 2, 29};
  o.end = CivilDate{2024, 3, 1};
  o.gaps = GapRule::zero;
  o.time_basis = "EST";
  ImportResult r = run(o);
  EXPECT_EQ(r.record.precipitation[0], 0.0 + 0.25 / 10);  // 00:30 and 01:00 end hour 0
  EXPECT_TRUE(lines_of(r.output.string())[0].starts_with(
      "time_h\tprecip_mm\tpet_mm\tstart=2024-02-29 00:00\ttime_basis=EST\tsource=csv "))
      << lines_of(r.output.string())[0];
  EXPECT_EQ(r.record.pet[0], 0.0 + 0.02 / 10 + 0.02 / 10);
  EXPECT_EQ(r.days, 1);
  EXPECT_NE(report().find("  gap 2024-02-29 01:00 to 2024-03-01 00:00 (23 hours), in no input\n"),
            std::string::npos)
      << report();
  EXPECT_NE(report().find("PET: from the column 'et_mm' of the input\n"), std::string::npos)
      << report();

  o.csv.pet_column.clear();
  o.pet_temperature = dir_.write("t.csv", "date,tmax,tmin\n2024-02-29,10,0\n");
  EXPECT_EQ(thrown_error([&] { run(o); }).detail(),
            "--pet-temperature needs --latitude DEG (the station's latitude, north positive)");

  const std::string gauge =
      dir_.write("gauge.dat", "; 2024\nRG1 2024 03 01 10 00 4.0\nRG1 2024 03 01 10 30 2.0\n");
  ImportOptions g = options("gauge", {gauge});
  g.source_units = "mm";
  g.gauge.value = GaugeValue::intensity;
  g.gauge.interval_minutes = 30;
  r = run(g);
  EXPECT_EQ(r.days, 1);
  EXPECT_EQ(r.record.precipitation[10], 0.2 + 0.1);  // 4 and 2 mm/h over half an hour
  EXPECT_EQ(r.record.station, "RG1");
  EXPECT_NE(report().find("Hours: 1 from the inputs' values, 23 not listed and written as 0"),
            std::string::npos)
      << report();

  // Without a latitude a daily constant is spread evenly over the 24 hours.
  g.pet_daily_mm = 2.4;
  r = run(g);
  for (std::size_t h = 0; h < 24; ++h) EXPECT_NEAR(r.record.pet[h], 0.01, 1e-15) << h;
  EXPECT_NE(
      report().find("PET: --pet-daily 2.40 mm/day, even over the 24 hours (no latitude given)"),
      std::string::npos)
      << report();

  g.source_units.clear();
  EXPECT_EQ(thrown_error([&] { run(g); }).detail(),
            "--source-units mm|in is needed: a gauge file does not say its unit");
}

TEST_F(RainImport, refusals_before_anything_is_written) {
  const std::string input = dir_.write("rain.txt", "RG1 2024 03 01 10 00 4.0\n");
  ImportOptions o = options("gauge", {input}, "rain");  // rain.txt again
  o.source_units = "mm";
  const Error e = thrown_error([&] { run(o); });
  EXPECT_EQ(e.detail(), "the output would overwrite this input: choose another --output");
  EXPECT_EQ(e.file(), input);
  EXPECT_EQ(TempDir::read(input), "RG1 2024 03 01 10 00 4.0\n");

  o.output_stem = dir_.file("other");
  o.csv.pet_column = "pet";
  EXPECT_EQ(thrown_error([&] { run(o); }).detail(),
            "--pet-column reads a column of the CSV input; it needs --from csv");
  o.csv.pet_column.clear();
  o.longitude = -93;
  EXPECT_EQ(thrown_error([&] { run(o); }).detail(),
            "--longitude and --utc-offset go together: they place solar noon in local standard "
            "time");
  o.longitude.reset();
  o.inputs = {dir_.file("missing.csv")};
  const Error missing = thrown_error([&] { run(o); });
  EXPECT_EQ(missing.detail(), "File not found.");
  EXPECT_EQ(missing.file(), dir_.file("missing.csv"));
  EXPECT_FALSE(std::filesystem::exists(dir_.file("other.txt")));
}

}  // namespace
}  // namespace pondara::rain
