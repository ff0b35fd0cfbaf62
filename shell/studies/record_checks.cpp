#include "shell/studies/record_checks.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

#include "model/climate.h"
#include "platform/calendar.h"

namespace pondara::studies {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Days and years of the record's hours.
class Calendar {
 public:
  explicit Calendar(const std::optional<RecordStart>& start) {
    if (!start) return;
    dated_ = true;
    first_day_ = days_from_civil(start->year, start->month, start->day);
    minute_of_day_ = start->hour * 60LL + start->minute;
  }

  long long day_of(long long hour) const {
    if (!dated_) return hour / 24;
    const long long minutes = minute_of_day_ + hour * 60;
    return first_day_ + minutes / 1440;  // hours and minutes never run negative
  }

  int year_of(long long hour) const {
    if (!dated_) return static_cast<int>(hour / 8760) + 1;
    return static_cast<int>(civil_from_days(day_of(hour)).year);
  }

 private:
  bool dated_ = false;
  long long first_day_ = 0;
  long long minute_of_day_ = 0;
};

struct Day {
  double depth_cm = 0;
  bool overflowed = false;
  int year = 0;
};

struct Year {
  double precip_cm = 0, inflow_cm = 0, overflow_cm = 0;  // inflow and overflow over the facility
  double overflows = 0, longest_ponding_h = 0;
};

double capture_of(double inflow, double overflow) {
  return inflow > 0 ? (inflow - overflow) / inflow * 100 : 100;
}

double results_depth(UnitSystem units, double cm) {
  return units == UnitSystem::US ? cm * UnitTable::in_per_cm : cm;
}

// The share of the rain days (those `counted`) without overflow, in %; 100 for none.
double share_without_overflow(const std::vector<double>& depths,
                              const std::vector<bool>& overflowed, double deepest) {
  double days = 0, dry = 0;
  for (std::size_t k = 0; k < depths.size(); ++k) {
    if (!(depths[k] <= deepest)) continue;
    days += 1;
    if (!overflowed[k]) dry += 1;
  }
  return days > 0 ? dry / days * 100 : 100;
}

}  // namespace

double percentile(std::vector<double> values, double p) {
  return percentile_linear(std::move(values), p);
}

std::vector<std::pair<int, double>> year_starts(const RainfallRecord& record, double stime) {
  const auto last_hour = static_cast<long long>(std::max(0.0, std::ceil(stime) - 1));
  const Calendar calendar(record.start);
  std::vector<std::pair<int, double>> starts;
  for (long long hour = 0; hour <= last_hour; ++hour) {
    const int year = calendar.year_of(hour);
    if (starts.empty() || starts.back().first != year) {
      starts.emplace_back(year, static_cast<double>(hour));
    }
  }
  return starts;
}

double rain_day_threshold(UnitSystem units) { return units == UnitSystem::US ? 0.1 : 2.54; }

RecordCheck check_record(const RainfallRecord& record, const RunDetails& run,
                         const std::vector<HourFlows>& flows, UnitSystem units,
                         const std::string& rain) {
  RecordCheck c;
  const double stime = run.forcing.grid.stime;
  const double dt = run.forcing.grid.dt;
  const LoopOutcome& loop = run.loop;

  if (record.design_storm) {
    c.design_storm = true;
    const double end = record.design_storm->end_h;
    if (loop.hp > 0) {
      c.drawdown_h = std::numeric_limits<double>::infinity();
    } else {
      double empty_at = end;
      // An episode ends in the step that empties the pond: empty one step after its time.
      for (const Episode& e : loop.surv.ponded.list) empty_at = std::max(empty_at, e.end + dt);
      c.drawdown_h = empty_at - end;
    }
    c.storm_overflow_depth = rainfall_depth_from_cm(units, run.totals.Drunoff);
    return c;
  }

  // The hours the run simulates, [0, stime): anything at or after its end (the closing
  // record, the open episode listed at the end) counts in the last of them.
  const auto last_hour = static_cast<long long>(std::max(0.0, std::ceil(stime) - 1));
  auto hour_of = [&](double t) {
    return std::clamp(static_cast<long long>(std::floor(t)), 0LL, last_hour);
  };
  const Calendar calendar(record.start);
  std::map<long long, Day> days;
  std::map<int, Year> years;
  auto day_at = [&](long long hour) -> Day& {
    Day& d = days[calendar.day_of(hour)];
    d.year = calendar.year_of(hour);
    return d;
  };
  for (std::size_t k = 0; k < record.size(); ++k) {
    const long long hour = hour_of(record.time[k]);
    day_at(hour).depth_cm += record.precipitation[k];
    years[calendar.year_of(hour)].precip_cm += record.precipitation[k];
  }
  for (const HourFlows& row : flows) {
    const long long hour = hour_of(row.t - 1);
    Year& y = years[calendar.year_of(hour)];
    y.inflow_cm += row.inflow;
    y.overflow_cm += row.overflow;
    if (row.overflow > 0) day_at(hour).overflowed = true;
  }
  for (const Episode& e : loop.surv.overflow.list) {
    years[calendar.year_of(hour_of(e.end))].overflows += 1;
  }
  for (const Episode& e : loop.surv.ponded.list) {
    Year& y = years[calendar.year_of(hour_of(e.end))];
    y.longest_ponding_h = std::max(y.longest_ponding_h, e.duration);
  }

  // Inflow and overflow over the facility, as depths over the whole drainage area.
  const double share = run.design.Arg / (run.design.Arg + run.design.TribA);
  const double threshold = rain_day_threshold(units);
  std::map<int, std::vector<double>> year_days;
  for (const auto& [key, d] : days) {
    const double depth = rainfall_depth_from_cm(units, d.depth_cm);
    // A file's decimals may sum a day of exactly the threshold a hair below it.
    if (depth < threshold * (1 - 1e-9)) continue;
    c.rain_day_depths.push_back(depth);
    c.rain_day_overflowed.push_back(d.overflowed);
    year_days[d.year].push_back(depth);
  }
  for (const auto& [number, y] : years) {
    YearRow row;
    row.rain = rain;
    row.year = number;
    row.Dprecip = results_depth(units, y.precip_cm);
    row.Drunon = results_depth(units, y.inflow_cm * share);
    row.Drunoff = results_depth(units, y.overflow_cm * share);
    row.overflows = y.overflows;
    row.longest_ponding_h = y.longest_ponding_h;
    row.capture_pct = capture_of(row.Drunon, row.Drunoff);
    const std::vector<double>& depths = year_days[number];
    row.rain_days = static_cast<double>(depths.size());
    row.p85_day_depth = percentile(depths, 85);
    row.p90_day_depth = percentile(depths, 90);
    row.p95_day_depth = percentile(depths, 95);
    c.years.push_back(row);
  }
  return c;
}

CheckMetrics check_metrics(const std::vector<RecordCheck>& checks) {
  CheckMetrics m{kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN};
  std::vector<double> depths;
  std::vector<bool> overflowed;
  bool any_record = false;
  for (const RecordCheck& c : checks) {
    if (c.design_storm) {
      m.drawdown_h = std::isnan(m.drawdown_h) ? c.drawdown_h : std::max(m.drawdown_h, c.drawdown_h);
      m.storm_overflow_depth = std::isnan(m.storm_overflow_depth)
                                   ? c.storm_overflow_depth
                                   : m.storm_overflow_depth + c.storm_overflow_depth;
      continue;
    }
    if (!any_record) m.max_overflows_in_a_year = 0;
    any_record = true;
    for (const YearRow& y : c.years) {
      m.max_overflows_in_a_year = std::max(m.max_overflows_in_a_year, y.overflows);
    }
    depths.insert(depths.end(), c.rain_day_depths.begin(), c.rain_day_depths.end());
    overflowed.insert(overflowed.end(), c.rain_day_overflowed.begin(), c.rain_day_overflowed.end());
  }
  if (!any_record) return m;
  m.p85_day_depth = percentile(depths, 85);
  m.p90_day_depth = percentile(depths, 90);
  m.p95_day_depth = percentile(depths, 95);
  m.storm_capture_pct =
      share_without_overflow(depths, overflowed, std::numeric_limits<double>::infinity());
  m.p90_storm_capture_pct = share_without_overflow(depths, overflowed, m.p90_day_depth);
  return m;
}

}  // namespace pondara::studies
