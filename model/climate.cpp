#include "model/climate.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/calendar.h"
#include "platform/error.h"
#include "platform/text.h"

namespace pondara {

double percentile_linear(std::vector<double> values, double p) {
  if (values.empty()) return std::numeric_limits<double>::quiet_NaN();
  std::sort(values.begin(), values.end());
  const double q = p / 100;
  const double index = static_cast<double>(values.size() - 1) * q;
  const double below = std::floor(index);
  const auto k = static_cast<std::size_t>(below);
  if (k + 1 >= values.size()) return values.back();
  const double gamma = index - below;
  const double a = values[k], b = values[k + 1];
  const double diff = b - a;
  // numpy's _lerp: from the nearer end, so the result stays within [a, b].
  return gamma >= 0.5 ? b - diff * (1 - gamma) : a + diff * gamma;
}

void ClimateChange::check() const {
  if (!monthly.empty()) {
    if (monthly.size() != 12) {
      throw Error("--monthly-factors takes 12 factors, January to December; got " +
                  std::to_string(monthly.size()));
    }
    for (double f : monthly) {
      if (!(std::isfinite(f) && f >= 0)) {
        throw Error("--monthly-factors must be finite numbers, 0 or more; not " + short_number(f));
      }
    }
  }
  if (!(std::isfinite(scale) && scale >= 0)) {
    throw Error("--scale (the rain scale) must be a finite number, 0 or more; not " +
                short_number(scale));
  }
  if (!std::isfinite(warming_K)) throw Error("the warming must be a finite number of kelvin");
  if (!(std::isfinite(scaling_rate_pct) && scaling_rate_pct > -100)) {
    throw Error("--scaling-rate must be a finite number of %/K above -100; not " +
                short_number(scaling_rate_pct));
  }
  if (!(heavy_percentile >= 0 && heavy_percentile <= 100)) {
    throw Error("--heavy-percentile must lie from 0 to 100; not " + short_number(heavy_percentile));
  }
}

std::string ClimateChange::describe() const {
  std::string text;
  auto add = [&](const std::string& part) { text += (text.empty() ? "" : "; ") + part; };
  if (!monthly.empty()) {
    std::string factors;
    for (double f : monthly) factors += (factors.empty() ? "" : ",") + short_number(f);
    add("monthly factors " + factors);
  }
  if (scale != 1) add("scale " + short_number(scale));
  if (warming_K != 0) {
    add("warming " + short_number(warming_K) + " K at " + short_number(scaling_rate_pct) +
        " %/K on the hours at or above p" + short_number(heavy_percentile) +
        " of the wet hours (x" + short_number(warming_factor(warming_K, scaling_rate_pct)) + ")");
  }
  return text.empty() ? "none" : text;
}

double warming_factor(double warming_K, double scaling_rate_pct) {
  return std::pow(1 + scaling_rate_pct / 100, warming_K);
}

ClimateApplied apply_climate(RainfallRecord& record, const ClimateChange& change) {
  change.check();
  ClimateApplied applied;
  std::vector<double>& depth = record.precipitation;
  if (!change.monthly.empty()) {
    if (!record.start) {
      throw Error(
          "monthly factors need the record's start date (a header with start=, or rain "
          "--from hourly --start to date the file)");
    }
    const RecordStart& s = *record.start;
    const std::int64_t first_minute =
        days_from_civil(s.year, s.month, s.day) * 1440 + s.hour * 60LL + s.minute;
    for (std::size_t k = 0; k < depth.size(); ++k) {
      const std::int64_t minute = first_minute + static_cast<std::int64_t>(k) * 60;
      const int month = date_of_day(floor_div(minute, 1440)).month;
      depth[k] = depth[k] * change.monthly[static_cast<std::size_t>(month - 1)];
    }
  }
  if (change.scale != 1) {
    for (double& d : depth) d = d * change.scale;
  }
  if (change.warming_K != 0) {
    std::vector<double> wet;
    for (double d : depth)
      if (d > 0) wet.push_back(d);
    if (wet.empty()) return applied;
    applied.heavy_threshold_cm = percentile_linear(wet, change.heavy_percentile);
    applied.warming_factor = warming_factor(change.warming_K, change.scaling_rate_pct);
    for (double& d : depth) {
      if (d > 0 && d >= applied.heavy_threshold_cm) {
        d = d * applied.warming_factor;
        ++applied.heavy_hours;
      }
    }
  }
  return applied;
}

std::vector<double> year_start_hours(const RainfallRecord& record) {
  std::vector<double> starts;
  const std::size_t hours = record.size();
  if (hours < 2) return starts;
  const auto last = static_cast<std::int64_t>(hours - 1);
  if (!record.start) {
    for (std::int64_t h = 8760; h < last; h += 8760) starts.push_back(static_cast<double>(h));
    return starts;
  }
  // The hour k belongs to the day its start falls in, as the per-year results place it.
  const RecordStart& s = *record.start;
  const std::int64_t first_day = days_from_civil(s.year, s.month, s.day);
  const std::int64_t minute0 = s.hour * 60LL + s.minute;
  std::int64_t year = date_of_day(first_day).year;
  for (;;) {
    const std::int64_t next_day = days_from_civil(year + 1, 1, 1);
    // The first hour k with minute0 + 60 k >= (next_day - first_day) * 1440.
    const std::int64_t minutes = (next_day - first_day) * 1440 - minute0;
    const std::int64_t k = ceil_div(minutes, 60);
    if (k >= last) break;
    starts.push_back(static_cast<double>(k));
    ++year;
  }
  return starts;
}

double clogged_conductivity(double Krz, double clogging_pct, int year) {
  if (clogging_pct == 0 || year <= 1) return Krz;
  return Krz * std::pow(1 - clogging_pct / 100, year - 1);
}

}  // namespace pondara
