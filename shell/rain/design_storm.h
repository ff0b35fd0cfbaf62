#pragma once
// Design storms as rainfall files: a storm of a given depth shaped by a cumulative mass
// curve (an SCS 24-hour type or a user's curve), between dry days, so that a run shows how
// the facility takes the storm and how long its pond takes to empty.

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "model/climate.h"
#include "model/design.h"
#include "model/units.h"

namespace pondara::rain {

// Bounds on what a design storm allocates, checked before its record is made (an hour of the
// record takes some 24 bytes): a storm of more than a leap year is no design storm, and a
// century of dry days on either side is more than any pond needs to drain.
inline constexpr double kLongestMassCurveHours = 8784;
inline constexpr int kMostDryDays = 36600;

// A storm's mass curve: hours from its start and the fraction of its depth fallen by then,
// from (0, 0) to (duration, 1); fractions never fall.
struct MassCurve {
  std::string name;  // "scs-ii", or the file it was read from
  std::vector<double> hours;
  std::vector<double> fraction;

  double duration() const { return hours.back(); }
  // The fraction at `hour`, linear between points; 0 before the storm, 1 after it.
  double at(double hour) const;
};

// The SCS type I, IA, II and III 24-hour distributions by name (scs-i, scs-ia, scs-ii,
// scs-iii); nullopt for another name.
std::optional<MassCurve> scs_mass_curve(const std::string& type);

// A CSV of hour and cumulative fraction, a header line of names optional: from hour 0 with
// fraction 0 to a last point with fraction 1, hours rising, fractions never falling, the
// last hour at most kLongestMassCurveHours. Throws
// Error naming the file, line and field.
MassCurve read_mass_curve(const std::string& path);

struct DesignStormOptions {
  std::string type;          // scs-i | scs-ia | scs-ii | scs-iii; or empty with mass_curve
  std::string mass_curve;    // a CSV file
  double depth = 0;          // the storm's depth, in source_units
  std::string source_units;  // mm | in
  int dry_days_before = 3;
  int dry_days_after = 3;
  std::optional<double> pet_daily_mm;  // even over the 24 hours; none: 0
  UnitSystem units = UnitSystem::SI;   // of the file written
  std::string output_stem;             // the file written is output_stem + ".txt"
  // A storm deeper than the world's records (model/plausibility.h): told to warn, or
  // refused before anything is written when strict.
  bool strict = false;
  std::function<void(const std::string&)> warn;
  ClimateChange climate;  // applied to the storm's hours (no monthly factors)
};

// The record: dry days, the storm from the day boundary after them (hourly depths are the
// mass curve's differences at whole hours times the depth; a curve that ends between hours
// fills its last hour), the dry days after it and the closing record. Its design_storm
// names the storm and the hours it spans.
RainfallRecord design_storm_record(const MassCurve& curve, double depth_cm,
                                   const DesignStormOptions& options);

// Checks the options, builds the record and writes it; tells `report` what it wrote.
// Throws Error.
std::filesystem::path write_design_storm(const DesignStormOptions& options, std::ostream& report);

}  // namespace pondara::rain
