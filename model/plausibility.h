#pragma once
// Values a model runs without complaint but that are far outside practice: most often a
// slip of units (a rainfall file in inches read as mm, 600 mm typed in a cm column, an EIA
// of 0.9 meant as 90 %). Deserts and odd designs exist, so these are doubts the edges warn
// about (stderr, Python's warnings), not refusals; --strict (strict=True) makes them
// errors. Every threshold is in this one table (docs/studies.md lists it).

#include <string>
#include <vector>

#include "model/design.h"
#include "model/design_fields.h"
#include "model/units.h"

namespace pondara {

struct Plausibility {
  // A record is judged by its yearly depth and largest hour only when it spans a year or
  // more and is not a design storm: a single event says nothing about a climate.
  static constexpr double min_record_hours = 8760;
  // Yearly depth, scaled to 8,760 h: the driest inhabited places get some 20 mm, the
  // wettest some 12,000 mm. An inch file read as mm is 25.4 times too dry (a humid
  // 1,000 mm a year reads as 39 mm), a mm file read as inches 25.4 times too wet.
  static constexpr double least_yearly_mm = 50;
  static constexpr double most_yearly_mm = 15000;
  // Largest hour of a year or more: a record of 1 mm or less at most is a record in
  // inches read as mm (or no record at all); the world's wettest hours are some 300 mm.
  static constexpr double least_largest_hour_mm = 1;
  static constexpr double most_largest_hour_mm = 300;
  // Design depths, in cm: root zones and storage layers are some 30 to 150 cm deep,
  // pondings 5 to 45 cm; three times that is a value typed in mm where cm was meant.
  static constexpr double deepest_root_zone_cm = 300;
  static constexpr double deepest_storage_cm = 300;
  static constexpr double deepest_ponding_cm = 100;
  // An EIA above 0 and at most this many % looks like a fraction (0.9 for 90 %).
  static constexpr double most_fraction_like_eia_pct = 1;
  // A design storm is judged against the world's point-rainfall records, as the WMO's
  // Archive of Weather and Climate Extremes (wmo.asu.edu) lists them: 305 mm in one hour
  // (Holt, Missouri, 22 June 1947) and 1,825 mm in 24 hours (Foc-Foc, La Reunion, 7-8
  // January 1966). A storm deeper than either has never been measured anywhere: most
  // often a depth in mm typed with --source-units in, or a depth for another duration.
  static constexpr double record_hour_mm = 305;
  static constexpr double record_day_mm = 1825;
  // A catchment (tributary area) under 10 m2 is a roof downpipe at the smallest; an area in
  // acres or hectares typed as m2 (TribA = 0.4 meant as 0.4 acre, 1,619 m2) is the usual
  // cause.
  static constexpr double least_catchment_m2 = 10;
  // One above 1 km2 (100 ha, 247 acres) is a watershed, not a lot or street a rain garden or
  // bioretention basin drains: most often an area in m2 typed in an acre column.
  static constexpr double most_catchment_m2 = 1e6;
  // A pollutant's removal above 0 and at most this many % looks like a fraction too.
  static constexpr double most_fraction_like_removal_pct = 1;
  // A factor on every depth above this is a percentage typed as the factor (110 for 1.1);
  // projections change a climate's depths by tens of per cent, not by multiples.
  static constexpr double most_rain_scale = 5;
  // A warming above this many K is beyond the projections of this century for any
  // scenario: a temperature typed for its change (a warming of 275 K).
  static constexpr double most_warming_K = 10;
};

// The doubts about a record whose depths were read as `read_as` ("mm", "in" or "cm"): its yearly
// depth or largest hour out of the table's range, each with the unit it is likely in.
// Empty when none (or when the record is too short to judge, or holds no rain at all: a
// dry record is no slip of units). A design storm is judged by design_storm_doubts.
std::vector<std::string> record_doubts(const RainfallRecord& record, const std::string& read_as);

// The doubts about a design-storm record (none for another record): its largest hour or
// its largest 24 hours deeper than the world's records.
std::vector<std::string> design_storm_doubts(const RainfallRecord& record);

// The doubt about one value of a design, given in the model's unit of `units` (cm or
// inches for depths, % for EIA); "" when none.
std::string design_doubt(DesignInput input, double value, UnitSystem units);

// The doubt about a pollutant's removal [%] (a fraction written for a percentage); "" when
// none.
std::string removal_doubt(double removal_pct);

}  // namespace pondara
