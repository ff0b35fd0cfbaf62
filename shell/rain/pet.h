#pragma once
// Potential evapotranspiration where no weather source publishes it: Hargreaves-Samani
// reference ET from daily temperature extremes, with the extraterrestrial radiation of
// FAO Irrigation and Drainage Paper 56 (Allen et al. 1998, eqs. 21-25), spread over the
// daylight hours along a half sine.

#include <array>
#include <cstdint>
#include <map>
#include <string>

namespace pondara::rain {

// FAO-56 eq. 25: sunset hour angle [rad]; polar day and night give pi and 0.
double sunset_hour_angle(double latitude_deg, int day_of_year);
// FAO-56 eq. 21 with eqs. 22-25: extraterrestrial radiation [MJ m-2 day-1].
double extraterrestrial_radiation(double latitude_deg, int day_of_year);
// FAO-56 eq. 34: daylight hours N [h].
double daylight_hours(double latitude_deg, int day_of_year);

// Hargreaves and Samani (1985), FAO-56 eq. 52: 0.0023 (Tmean + 17.8) (Tmax - Tmin)^0.5 Ra,
// Ra as evaporation equivalent [mm/day]; 0 where Tmean is below -17.8 C.
double hargreaves_samani_mm(double tmax_c, double tmin_c, double ra_mm);

// The shares of a day's PET in its hours 0..23 (local standard time): a half sine from
// sunrise to sunset, solar_noon_h -/+ daylight_h / 2, each hour taking the integral over
// its daylight part. They sum to 1 (rescaled when daylight runs past midnight; even shares
// when the sun does not rise).
std::array<double, 24> daylight_shares(double daylight_h, double solar_noon_h);

struct DailyTemperature {
  double tmax_c = 0, tmin_c = 0;
  long line = 0;
};

// A daily CSV with the columns date (YYYY-MM-DD), tmax and tmin, in C or (fahrenheit) F;
// by day number from 1970-01-01. Error for a repeated date, a missing value or tmax < tmin.
std::map<std::int64_t, DailyTemperature> read_daily_temperatures(const std::string& path,
                                                                 bool fahrenheit);

}  // namespace pondara::rain
