// PET from temperatures: FAO-56 extraterrestrial radiation, Hargreaves-Samani daily sums,
// and their spread over the daylight hours.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "model/units.h"
#include "shell/rain/pet.h"
#include "tests/platform/expect_error.h"
#include "tests/platform/temp_dir.h"

namespace pondara::rain {
namespace {

using pondara::testing::TempDir;
using pondara::testing::thrown_error;

// FAO-56, Example 8 and 9: 20 deg S on 3 September (J = 246) has Ra = 32.2 MJ m-2 day-1
// and N = 11.7 h (the paper's figures, rounded to one decimal).
TEST(rain_pet, extraterrestrial_radiation_of_the_fao56_worked_example) {
  EXPECT_NEAR(extraterrestrial_radiation(-20, 246), 32.2, 0.05);
  EXPECT_NEAR(daylight_hours(-20, 246), 11.7, 0.05);
  // The equator has 12 hours of daylight every day; the poles none or all of the day.
  for (int j : {1, 80, 172, 266, 355}) EXPECT_NEAR(daylight_hours(0, j), 12.0, 1e-12) << j;
  EXPECT_DOUBLE_EQ(daylight_hours(89, 172), 24.0);
  EXPECT_DOUBLE_EQ(daylight_hours(89, 355), 0.0);
  EXPECT_DOUBLE_EQ(extraterrestrial_radiation(89, 355), 0.0);
}

// Daily sums computed by hand from FAO-56 eqs. 21-25 and eq. 52 (Python at development
// time, independent of this code). For 41.53 N on 15 July 1990 (J = 196): dr = 0.967887,
// delta = 0.374581 rad, ws = 1.926436 rad, Ra = 40.76007 MJ m-2 day-1; with Tmax 32 C and
// Tmin 20 C, ET0 = 0.0023 (26 + 17.8) sqrt(12) (0.408 Ra) = 5.803469 mm/day.
TEST(rain_pet, hargreaves_samani_daily_sums_against_hand_computed_values) {
  struct Case {
    double tmax, tmin, latitude;
    int j;
    double ra_mj, et0_mm;
  };
  const Case cases[] = {
      {32.0, 20.0, 41.53, 196, 40.760074, 5.803469},  // Des Moines, mid-July
      {1.0, -9.0, 41.53, 15, 14.068326, 0.576115},    // mid-January
      {12.0, 2.0, 41.53, 60, 22.879108, 1.683754},    // 29 February of a leap year (J = 60)
      {5.0, -5.0, 41.53, 366, 12.885578, 0.680631},   // 31 December of a leap year
      {30.0, 18.0, 0.0, 80, 37.824213, 5.139547},     // equator, March
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.j);
    const double ra = extraterrestrial_radiation(c.latitude, c.j);
    EXPECT_NEAR(ra, c.ra_mj, 5e-6);
    EXPECT_NEAR(hargreaves_samani_mm(c.tmax, c.tmin, ra * mm_evaporated_per_MJ_m2), c.et0_mm, 5e-6);
  }
  // Below Tmean = -17.8 C the formula turns negative: no PET.
  EXPECT_EQ(hargreaves_samani_mm(-20, -30, 10), 0.0);
}

TEST(rain_pet, daylight_hours_share_a_day_along_a_half_sine) {
  // 12 hours of daylight about noon: sunrise at 6:00, the hour 6-7 takes
  // (1 - cos(pi/12)) / 2 = 0.0170371 and the hour 11-12 (cos(5 pi/12) - cos(pi/2)) / 2 =
  // 0.1294095; the night takes nothing; the morning mirrors the afternoon.
  const auto s = daylight_shares(12, 12);
  EXPECT_NEAR(s[6], 0.0170371, 1e-7);
  EXPECT_NEAR(s[11], 0.1294095, 1e-7);
  for (int h = 0; h < 6; ++h) {
    EXPECT_EQ(s[static_cast<std::size_t>(h)], 0.0) << h;
    EXPECT_EQ(s[static_cast<std::size_t>(23 - h)], 0.0) << 23 - h;
  }
  for (int h = 6; h < 12; ++h)
    EXPECT_NEAR(s[static_cast<std::size_t>(h)], s[static_cast<std::size_t>(23 - h)], 1e-15) << h;

  // Whatever the day length and noon, the hours sum to the day.
  for (double n : {0.0, 9.06, 14.72, 23.5, 24.0}) {
    for (double noon : {12.0, 12.243, 11.5, 13.0}) {
      const auto shares = daylight_shares(n, noon);
      EXPECT_NEAR(std::accumulate(shares.begin(), shares.end(), 0.0), 1.0, 1e-12)
          << n << " " << noon;
    }
  }
  // A later solar noon moves the PET to later hours: Des Moines keeps 90 W time at 93.65 W.
  const auto late = daylight_shares(14.72, 12.243);
  EXPECT_GT(late[12], late[11]);
}

TEST(rain_pet, temperature_files) {
  TempDir dir;
  const auto c = read_daily_temperatures(
      dir.write("t.csv", "date,tmax,tmin\n1992-02-28,10,0\n1992-02-29,12.5,-1.5\n"), false);
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c.at(8094).tmax_c, 12.5);  // 1992-02-29 is day 8094 from 1970-01-01
  const auto f =
      read_daily_temperatures(dir.write("f.csv", "Date;TMIN;TMAX\n1990-07-15;68;89.6\n"), true);
  EXPECT_NEAR(f.begin()->second.tmax_c, 32.0, 1e-12);
  EXPECT_NEAR(f.begin()->second.tmin_c, 20.0, 1e-12);

  struct Case {
    const char* text;
    const char* detail;
    long line;
  };
  const Case cases[] = {
      {"date,high,low\n1990-01-01,1,0\n",
       "a temperature file needs the columns date, tmax and tmin; no 'tmax' among 'date', "
       "'high', 'low'",
       1},
      {"date,tmax,tmin\n1990-02-30,1,0\n", "not a date YYYY-MM-DD: '1990-02-30'", 2},
      {"date,tmax,tmin\n1990-01-01,1,0\n1990-01-01,2,0\n", "the date 1990-01-01 repeats line 2", 3},
      {"date,tmax,tmin\n1990-01-01,1,3\n", "tmax is below tmin", 2},
      {"date,tmax,tmin\n1990-01-01,,3\n", "empty field", 2},
      {"date,tmax,tmin\n1990-01-01,40,30\n1990-07-01,95,70\n",
       "tmax 95 C is above any air temperature measured on Earth: are these Fahrenheit? "
       "(--temperature-units F)",
       3},
  };
  for (const Case& k : cases) {
    const std::string path = dir.write("bad.csv", k.text);
    const Error e = thrown_error([&] { read_daily_temperatures(path, false); });
    EXPECT_EQ(e.detail(), k.detail);
    EXPECT_EQ(e.line(), k.line);
  }
}

}  // namespace
}  // namespace pondara::rain
