#pragma once
// Rainfall of another climate and media that clog: the changes a record is put through
// before a run (monthly factors, a uniform factor, heavier heavy hours with warming) and the
// root zone's conductivity in each year of service. Values in, values out.

#include <cstddef>
#include <string>
#include <vector>

#include "model/design.h"

namespace pondara {

// The percentile p (0 to 100) of values, linear between order statistics: numpy's default
// (method "linear"), to the bit. NaN for no values.
double percentile_linear(std::vector<double> values, double p);

// A change of climate, applied in this order: each month's depths times its factor, every
// depth times `scale`, then the hours at or above the `heavy_percentile`-th percentile of
// the record's wet hours (depth > 0) times (1 + scaling_rate_pct / 100)^warming_K.
struct ClimateChange {
  std::vector<double> monthly;  // 12 factors, January to December; empty: none
  double scale = 1;
  double warming_K = 0;
  double scaling_rate_pct = 7;  // the Clausius-Clapeyron rate of short-duration extremes
  double heavy_percentile = 95;

  bool changes_nothing() const { return monthly.empty() && scale == 1 && warming_K == 0; }
  // Throws Error for factors that are not 12 finite numbers of at least 0, a scale that is
  // not, a warming or rate that is not finite (or a rate of -100 % or less), a percentile
  // outside 0 to 100.
  void check() const;
  // One line for a file's header: "monthly=...; scale=1.1; warming=2 K at 7 %/K above p95".
  std::string describe() const;
};

// What a change did to a record's heavy hours.
struct ClimateApplied {
  double heavy_threshold_cm = 0;  // the percentile of the wet hours, after factors and scale
  std::size_t heavy_hours = 0;    // hours multiplied by the warming factor
  double warming_factor = 1;
};

// (1 + rate / 100)^warming.
double warming_factor(double warming_K, double scaling_rate_pct);

// Changes the record's precipitation in place (PET stays). Monthly factors need the
// record's start date; throws Error without one.
ClimateApplied apply_climate(RainfallRecord& record, const ClimateChange& change);

// The hours (after 0, before the record's last) at which a new year of the record begins:
// calendar years when it has a start date, else every 8,760 h, as the per-year results
// count them.
std::vector<double> year_start_hours(const RainfallRecord& record);

// The root zone's conductivity in year `year` (1, 2, ...) of service: Krz times
// (1 - clogging_pct / 100)^(year - 1); Krz itself when clogging_pct is 0 or year 1.
double clogged_conductivity(double Krz, double clogging_pct, int year);

}  // namespace pondara
