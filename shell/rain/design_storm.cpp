#include "shell/rain/design_storm.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>

#include "model/plausibility.h"
#include "platform/delimited.h"
#include "platform/error.h"
#include "platform/file_names.h"
#include "platform/text.h"
#include "platform/whole_file.h"
#include "shell/rain/import.h"

namespace pondara::rain {

namespace {

// The SCS (now NRCS) 24-hour rainfall distributions: the fraction of the 24-hour depth
// fallen by each hour, as tabulated from SCS (1986), Urban Hydrology for Small Watersheds,
// Technical Release 55, 2nd ed., Appendix B (the curves of Figure B-1), and NRCS National
// Engineering Handbook Part 630, Chapter 4. Hours between the tabulated ones are taken
// linearly between their neighbours.
constexpr double kScsHours[] = {0,  2,    4,     6,  7,    8,  8.5,  9,  9.5, 9.75, 10, 10.5,
                                11, 11.5, 11.75, 12, 12.5, 13, 13.5, 14, 16,  20,   24};
constexpr double kScsI[] = {0,     0.035, 0.076, 0.125, 0.156, 0.194, 0.219, 0.254,
                            0.303, 0.362, 0.515, 0.583, 0.624, 0.654, 0.669, 0.682,
                            0.706, 0.727, 0.748, 0.767, 0.830, 0.926, 1};
constexpr double kScsIA[] = {0,     0.050, 0.116, 0.206, 0.268, 0.425, 0.480, 0.520,
                             0.550, 0.564, 0.577, 0.601, 0.624, 0.645, 0.655, 0.664,
                             0.683, 0.701, 0.719, 0.736, 0.800, 0.906, 1};
constexpr double kScsII[] = {0,     0.022, 0.048, 0.080, 0.098, 0.120, 0.133, 0.147,
                             0.163, 0.172, 0.181, 0.204, 0.235, 0.283, 0.357, 0.663,
                             0.735, 0.772, 0.799, 0.820, 0.880, 0.952, 1};
constexpr double kScsIII[] = {0,     0.020, 0.043, 0.072, 0.089, 0.115, 0.130, 0.148,
                              0.167, 0.178, 0.189, 0.216, 0.250, 0.298, 0.339, 0.500,
                              0.702, 0.751, 0.785, 0.811, 0.886, 0.957, 1};

MassCurve table_curve(const char* name, const double (&fraction)[std::size(kScsHours)]) {
  MassCurve c;
  c.name = name;
  c.hours.assign(std::begin(kScsHours), std::end(kScsHours));
  c.fraction.assign(std::begin(fraction), std::end(fraction));
  return c;
}

std::string number(double v, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

}  // namespace

double MassCurve::at(double hour) const {
  if (hour <= hours.front()) return fraction.front();
  if (hour >= hours.back()) return fraction.back();
  const auto above = std::upper_bound(hours.begin(), hours.end(), hour);
  const auto k = static_cast<std::size_t>(above - hours.begin());
  const double s = (hour - hours[k - 1]) / (hours[k] - hours[k - 1]);
  return fraction[k - 1] + s * (fraction[k] - fraction[k - 1]);
}

std::optional<MassCurve> scs_mass_curve(const std::string& type) {
  if (type == "scs-i") return table_curve("scs-i", kScsI);
  if (type == "scs-ia") return table_curve("scs-ia", kScsIA);
  if (type == "scs-ii") return table_curve("scs-ii", kScsII);
  if (type == "scs-iii") return table_curve("scs-iii", kScsIII);
  return std::nullopt;
}

MassCurve read_mass_curve(const std::string& path) {
  const DelimitedTable t = read_delimited(path);
  MassCurve c;
  c.name = path;
  std::vector<std::pair<std::vector<std::string>, long>> rows;
  // A first line of two numbers is a point, not a header.
  if (t.header.size() >= 2 && parse_number(t.header[0]) && parse_number(t.header[1])) {
    rows.emplace_back(t.header, t.header_line);
  }
  for (std::size_t r = 0; r < t.rows.size(); ++r) rows.emplace_back(t.rows[r], t.lines[r]);
  for (const auto& [fields, line] : rows) {
    if (fields.size() < 2) {
      throw Error("expected hour and cumulative fraction, the line has " +
                      std::to_string(fields.size()) + " field(s)",
                  path, line);
    }
    double v[2];
    for (int f = 0; f < 2; ++f) {
      const std::optional<double> n = parse_number(fields[static_cast<std::size_t>(f)]);
      if (!n || !std::isfinite(*n)) {
        throw Error("not a number: '" + fields[static_cast<std::size_t>(f)] + "'", path, line,
                    f + 1);
      }
      v[f] = *n;
    }
    const double hour = v[0], fraction = v[1];
    if (c.hours.empty() && (hour != 0 || fraction != 0)) {
      throw Error("the curve must start at hour 0 with fraction 0", path, line);
    }
    if (!c.hours.empty() && !(hour > c.hours.back())) {
      throw Error("hours must rise from line to line", path, line, 1);
    }
    if (hour > kLongestMassCurveHours) {
      throw Error("hour " + number(hour, 0) + ": a design storm's mass curve spans at most " +
                      number(kLongestMassCurveHours, 0) +
                      " hours (a year); is the hour column in minutes or seconds?",
                  path, line, 1);
    }
    if (!(fraction >= 0 && fraction <= 1)) {
      throw Error("a cumulative fraction lies from 0 to 1 (not a percentage)", path, line, 2);
    }
    if (!c.fraction.empty() && fraction < c.fraction.back()) {
      throw Error("a cumulative fraction never falls", path, line, 2);
    }
    c.hours.push_back(hour);
    c.fraction.push_back(fraction);
  }
  if (c.hours.size() < 2) throw Error("a mass curve needs at least two points", path);
  if (c.fraction.back() != 1) {
    throw Error("the curve must end at fraction 1, it ends at " + number(c.fraction.back(), 4),
                path, rows.back().second, 2);
  }
  return c;
}

RainfallRecord design_storm_record(const MassCurve& curve, double depth_cm,
                                   const DesignStormOptions& o) {
  if (!(curve.duration() <= kLongestMassCurveHours) || o.dry_days_before < 0 ||
      o.dry_days_after < 0 || o.dry_days_before > kMostDryDays || o.dry_days_after > kMostDryDays) {
    throw Error("a design storm of " + number(curve.duration(), 0) + " h between " +
                std::to_string(o.dry_days_before) + " and " + std::to_string(o.dry_days_after) +
                " dry days is beyond the " + number(kLongestMassCurveHours, 0) + " h and " +
                std::to_string(kMostDryDays) + " days a design storm may take");
  }
  const auto storm_hours = static_cast<std::size_t>(std::ceil(curve.duration()));
  const std::size_t storm_days = (storm_hours + 23) / 24;
  const std::size_t days = static_cast<std::size_t>(o.dry_days_before) + storm_days +
                           static_cast<std::size_t>(o.dry_days_after);
  const std::size_t hours = days * 24;
  const std::size_t first = static_cast<std::size_t>(o.dry_days_before) * 24;
  RainfallRecord r;
  r.time.resize(hours + 1);
  r.precipitation.assign(hours + 1, 0.0);
  const double pet_cm =
      o.pet_daily_mm ? rainfall_depth_cm(UnitSystem::SI, *o.pet_daily_mm) / 24 : 0;
  r.pet.assign(hours, pet_cm);
  r.pet.push_back(0.0);  // the closing record, as the importer writes it
  for (std::size_t k = 0; k <= hours; ++k) r.time[k] = static_cast<double>(k);
  for (std::size_t h = 0; h < storm_hours; ++h) {
    const double from = curve.at(static_cast<double>(h));
    const double to = curve.at(static_cast<double>(h + 1));
    r.precipitation[first + h] = (to - from) * depth_cm;
  }
  r.design_storm =
      RainfallRecord::Storm{curve.name + " " + number(o.depth, 2) + " " + o.source_units,
                            static_cast<double>(first), static_cast<double>(first + storm_hours)};
  r.source_units = o.source_units;
  return r;
}

std::filesystem::path write_design_storm(const DesignStormOptions& o, std::ostream& report) {
  if (o.type.empty() == o.mass_curve.empty()) {
    throw Error(
        "give one storm shape: --design-storm scs-i|scs-ia|scs-ii|scs-iii or --mass-curve FILE");
  }
  if (o.source_units != "mm" && o.source_units != "in") {
    throw Error("--depth needs --source-units mm or in: the unit of the storm's depth");
  }
  if (!(o.depth > 0) || !std::isfinite(o.depth)) throw Error("--depth must be above 0");
  if (o.dry_days_before < 0 || o.dry_days_after < 0 || o.dry_days_before > kMostDryDays ||
      o.dry_days_after > kMostDryDays) {
    throw Error("--dry-days-before and --dry-days-after: a whole number from 0 to " +
                std::to_string(kMostDryDays));
  }
  if (o.pet_daily_mm && !(*o.pet_daily_mm >= 0 && std::isfinite(*o.pet_daily_mm))) {
    throw Error("--pet-daily must be a finite number, 0 or more");
  }
  std::optional<MassCurve> curve;
  if (!o.type.empty()) {
    curve = scs_mass_curve(o.type);
    if (!curve) {
      throw Error("--design-storm must be scs-i, scs-ia, scs-ii or scs-iii; not '" + o.type + "'");
    }
  } else {
    curve = read_mass_curve(o.mass_curve);
  }
  const std::filesystem::path output = o.output_stem + ".txt";
  check_file_name_length(output, "--output");
  if (!o.mass_curve.empty()) {
    if (same_file(output, o.mass_curve)) {
      throw Error("the output would overwrite this input: choose another --output", o.mass_curve);
    }
  }
  const double depth_cm =
      rainfall_depth_cm(o.source_units == "mm" ? UnitSystem::SI : UnitSystem::US, o.depth);
  RainfallRecord r = design_storm_record(*curve, depth_cm, o);
  if (!o.climate.monthly.empty()) {
    throw Error("--monthly-factors need a dated record; a design storm has no date: use --scale");
  }
  std::vector<std::pair<std::string, std::string>> fields = {{"source", "design storm"}};
  if (!o.climate.changes_nothing()) {
    const ClimateApplied applied = apply_climate(r, o.climate);
    report << "Climate: " << o.climate.describe() << "\n";
    if (o.climate.warming_K != 0) {
      report << "  warming: " << applied.heavy_hours << " of the storm's wet hours times "
             << number(applied.warming_factor, 6) << "\n";
    }
    fields.emplace_back("climate", o.climate.describe());
  }
  for (const std::string& doubt : design_storm_doubts(r)) {
    if (o.strict) throw Error(doubt + " (strict: a doubt is an error)");
    if (o.warn) o.warn(doubt);
  }
  const std::string pet = o.pet_daily_mm ? "--pet-daily " + number(*o.pet_daily_mm, 2) +
                                               " mm/day, even over the 24 hours"
                                         : std::string("none given: written as 0");
  fields.emplace_back("pet", pet);
  fields.emplace_back("made_by", "pondara_multiple rain");
  write_whole_file(output, rainfall_file_text(r, o.units, fields));
  const std::size_t days = (r.size() - 1) / 24;
  report << "Design storm: " << r.design_storm->name << ", hours "
         << number(r.design_storm->start_h, 0) << " to " << number(r.design_storm->end_h, 0) << " ("
         << o.dry_days_before << " dry day(s) before, " << o.dry_days_after << " after)\n";
  report << "PET: " << pet << "\n";
  report << "Records: " << r.size() << " (times 0 to " << r.size() - 1
         << " h; the last is the closing record of depth 0 that a run of rundays = " << days
         << " reads)\n";
  report << "Wrote " << output.string() << " (" << (o.units == UnitSystem::SI ? "mm" : "inches")
         << "; use it with rundays up to " << days << " in a batch with --units "
         << unit_system_name(o.units) << ")\n";
  return output;
}

}  // namespace pondara::rain
