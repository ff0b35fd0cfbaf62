#include "shell/rain/pet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "model/units.h"
#include "platform/delimited.h"
#include "platform/error.h"
#include "shell/rain/calendar.h"

namespace pondara::rain {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kSolarConstant = 0.0820;  // Gsc [MJ m-2 min-1]

double radians(double deg) { return deg * kPi / 180; }

double declination(int j) { return 0.409 * std::sin(2 * kPi / 365 * j - 1.39); }  // eq. 24

}  // namespace

double sunset_hour_angle(double latitude_deg, int j) {
  const double x = -std::tan(radians(latitude_deg)) * std::tan(declination(j));
  return std::acos(std::clamp(x, -1.0, 1.0));  // eq. 25
}

double extraterrestrial_radiation(double latitude_deg, int j) {
  const double phi = radians(latitude_deg);
  const double dr = 1 + 0.033 * std::cos(2 * kPi / 365 * j);  // eq. 23
  const double delta = declination(j);
  const double ws = sunset_hour_angle(latitude_deg, j);
  return 24 * 60 / kPi * kSolarConstant * dr *
         (ws * std::sin(phi) * std::sin(delta) +
          std::cos(phi) * std::cos(delta) * std::sin(ws));  // eq. 21
}

double daylight_hours(double latitude_deg, int j) {
  return 24 / kPi * sunset_hour_angle(latitude_deg, j);
}

double hargreaves_samani_mm(double tmax_c, double tmin_c, double ra_mm) {
  const double tmean = (tmax_c + tmin_c) / 2;
  return std::max(0.0, 0.0023 * (tmean + 17.8) * std::sqrt(tmax_c - tmin_c) * ra_mm);
}

std::array<double, 24> daylight_shares(double daylight_h, double solar_noon_h) {
  std::array<double, 24> share{};
  double sum = 0;
  if (daylight_h > 0) {
    const double rise = solar_noon_h - daylight_h / 2;
    const double set = solar_noon_h + daylight_h / 2;
    for (int h = 0; h < 24; ++h) {
      const double a = std::max<double>(h, rise);
      const double b = std::min<double>(h + 1, set);
      if (b <= a) continue;
      share[static_cast<std::size_t>(h)] =
          (std::cos(kPi * (a - rise) / daylight_h) - std::cos(kPi * (b - rise) / daylight_h)) / 2;
      sum += share[static_cast<std::size_t>(h)];
    }
  }
  if (sum <= 0) {
    share.fill(1.0 / 24);
    return share;
  }
  for (double& s : share) s /= sum;
  return share;
}

std::map<std::int64_t, DailyTemperature> read_daily_temperatures(const std::string& path,
                                                                 bool fahrenheit) {
  const DelimitedTable t = read_delimited(path);
  if (t.header.empty()) throw Error("the file is empty", path);
  auto column = [&](const char* name) {
    const auto c = t.find_column(name);
    if (!c) {
      throw Error(std::string("a temperature file needs the columns date, tmax and tmin; no '") +
                      name + "' among " + t.column_list(),
                  path, 1);
    }
    return *c;
  };
  const std::size_t c_date = column("date");
  const std::size_t c_max = column("tmax");
  const std::size_t c_min = column("tmin");
  std::map<std::int64_t, DailyTemperature> days;
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    const long line = t.lines[r];
    const std::string& text = t.field(r, c_date);
    const auto date = parse_iso_date(text);
    if (!date) {
      throw Error("not a date YYYY-MM-DD: '" + text + "'", path, line,
                  static_cast<int>(c_date) + 1);
    }
    DailyTemperature d{t.number(r, c_max), t.number(r, c_min), line};
    if (fahrenheit) {
      d.tmax_c = celsius_from_fahrenheit(d.tmax_c);
      d.tmin_c = celsius_from_fahrenheit(d.tmin_c);
    }
    // Beyond any air temperature measured on Earth (56.7 C): Fahrenheit read as Celsius.
    if (!fahrenheit && d.tmax_c > 60) {
      char detail[160];
      std::snprintf(detail, sizeof detail,
                    "tmax %g C is above any air temperature measured on Earth: are these "
                    "Fahrenheit? (--temperature-units F)",
                    d.tmax_c);
      throw Error(detail, path, line, static_cast<int>(c_max) + 1);
    }
    if (d.tmax_c < d.tmin_c) {
      throw Error("tmax is below tmin", path, line, static_cast<int>(c_max) + 1);
    }
    const auto [it, added] = days.emplace(day_number(*date), d);
    if (!added) {
      throw Error("the date " + text + " repeats line " + std::to_string(it->second.line), path,
                  line, static_cast<int>(c_date) + 1);
    }
  }
  return days;
}

}  // namespace pondara::rain
