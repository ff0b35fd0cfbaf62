#pragma once
// What codes check beyond the twelve results, from one record's run: the rain days and
// whether each overflowed, the years of the record, and on a design-storm record how long
// the pond takes to empty after the storm.
//
// Hours: the record's value at time k is the depth from k to k + 1, so it belongs to hour
// k; the hourly water-balance row at time t holds the steps from t - 0.75 to t, the hour
// t - 1. Days are calendar days of the record's clock when it has a start date, else
// 24-hour blocks from hour 0; years likewise calendar years, else 365-day blocks.

#include <string>
#include <utility>
#include <vector>

#include "model/design.h"
#include "model/pondara.h"
#include "model/units.h"

namespace pondara::studies {

// The percentile p (0 to 100) of values, linear between order statistics: numpy's default
// (method "linear"), to the bit. NaN for no values.
double percentile(std::vector<double> values, double p);

// The shortest daily total that makes a rain day: 2.54 mm, or 0.1 in.
double rain_day_threshold(UnitSystem units);

// One year of one record.
struct YearRow {
  std::string rain;      // the record's file (or "record k" for one in memory)
  int service_year = 1;  // year of service: 1 in the first record's first year, on over records
  int year = 0;          // the calendar year, or the 365-day block counted from 1
  double Dprecip = 0, Drunon = 0, Drunoff = 0;  // as the twelve results: cm or in
  double overflows = 0;                         // listed overflow episodes
  double longest_ponding_h = 0;
  double capture_pct = 100;                                        // (Drunon - Drunoff) / Drunon
  double rain_days = 0;                                            // days of at least the threshold
  double p85_day_depth = 0, p90_day_depth = 0, p95_day_depth = 0;  // mm or in; NaN: none
  std::vector<Loads> loads;  // each pollutant's of the year [kg], when the run booked them
};

// The hours the years of a run's record start at, for the loads' periods: (year, first
// hour), the first at hour 0, as check_record numbers the years.
std::vector<std::pair<int, double>> year_starts(const RainfallRecord& record, double stime);

struct RecordCheck {
  bool design_storm = false;
  // Every record but a design storm's: its rain days' depths (mm or in) and whether
  // overflow left the facility on the day, and its years.
  std::vector<double> rain_day_depths;
  std::vector<bool> rain_day_overflowed;
  std::vector<YearRow> years;
  // A design storm's: hours from the end of the storm until the pond is empty (infinity
  // when it is still ponded at the end of the record) and the overflow depth (mm or in).
  double drawdown_h = 0;
  double storm_overflow_depth = 0;
};

// The checks of one run of `record` (as the run read it); `rain` names it in the rows.
// `flows` are the run's hourly inflow and overflow (hourly_flows).
RecordCheck check_record(const RainfallRecord& record, const RunDetails& run,
                         const std::vector<HourFlows>& flows, UnitSystem units,
                         const std::string& rain);

// The checks' metrics over all the records of a design.
struct CheckMetrics {
  double max_overflows_in_a_year;
  double p85_day_depth, p90_day_depth, p95_day_depth;
  double storm_capture_pct, p90_storm_capture_pct;
  double drawdown_h, storm_overflow_depth;
};
CheckMetrics check_metrics(const std::vector<RecordCheck>& checks);

}  // namespace pondara::studies
