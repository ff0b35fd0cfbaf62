#include "model/plausibility.h"

#include <algorithm>
#include <cstdio>

namespace pondara {

namespace {

std::string rounded(double v, const char* format = "%.3g") {
  char text[48];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

// Millimetres the way a reader says them: 48, 1.22, 1219.
std::string mm_text(double mm) { return rounded(mm, mm >= 100 ? "%.0f" : "%.3g"); }

// "44 mm (1.7 in)": a depth in cm as the file's unit and the other.
std::string both_units(double cm, bool inches_first) {
  const std::string mm = mm_text(cm * UnitTable::mm_per_cm) + " mm";
  const std::string in = rounded(cm / UnitTable::cm_per_inch) + " in";
  return inches_first ? in + " (" + mm + ")" : mm + " (" + in + ")";
}

}  // namespace

std::vector<std::string> record_doubts(const RainfallRecord& r, const std::string& read_as) {
  std::vector<std::string> doubts;
  const double hours = static_cast<double>(r.size());
  if (r.design_storm) return design_storm_doubts(r);
  if (hours < Plausibility::min_record_hours) return doubts;
  double total = 0, largest = 0;
  for (const double p : r.precipitation) {
    total += p;
    largest = std::max(largest, p);
  }
  const double yearly_cm = total * UnitTable::hours_per_year / hours;
  const double yearly_mm = yearly_cm * UnitTable::mm_per_cm;
  const double largest_mm = largest * UnitTable::mm_per_cm;
  const bool inches = read_as == "in";
  const std::string as = inches ? std::string("inches") : read_as;
  if (total > 0 && yearly_mm < Plausibility::least_yearly_mm) {
    doubts.push_back("read as " + as + ", the record gets " + both_units(yearly_cm, inches) +
                     " a year, less than " + rounded(Plausibility::least_yearly_mm) + " mm" +
                     (inches
                          ? std::string()
                          : "; are its depths in inches? (as inches: " +
                                mm_text(yearly_mm * UnitTable::cm_per_inch * 10) + " mm a year)"));
  } else if (yearly_mm > Plausibility::most_yearly_mm) {
    doubts.push_back("read as " + as + ", the record gets " + both_units(yearly_cm, inches) +
                     " a year, more than " + rounded(Plausibility::most_yearly_mm, "%.0f") + " mm" +
                     (inches ? "; are its depths in mm? (as mm: " +
                                   mm_text(yearly_mm / UnitTable::cm_per_inch / 10) + " mm a year)"
                             : std::string()));
  }
  if (total > 0 && largest_mm <= Plausibility::least_largest_hour_mm) {
    doubts.push_back("read as " + as + ", the record's largest hour is " +
                     both_units(largest, inches) + ", at most " +
                     rounded(Plausibility::least_largest_hour_mm) + " mm in a year or more" +
                     (inches ? std::string() : "; are its depths in inches?"));
  } else if (largest_mm > Plausibility::most_largest_hour_mm) {
    doubts.push_back("read as " + as + ", the record's largest hour is " +
                     both_units(largest, inches) + ", more than the " +
                     rounded(Plausibility::most_largest_hour_mm) + " mm of the wettest hours" +
                     (inches ? "; are its depths in mm?" : std::string()));
  }
  return doubts;
}

std::vector<std::string> design_storm_doubts(const RainfallRecord& r) {
  std::vector<std::string> doubts;
  if (!r.design_storm) return doubts;
  double largest = 0, day = 0, wettest_day = 0;
  const std::size_t n = r.precipitation.size();
  for (std::size_t k = 0; k < n; ++k) {
    largest = std::max(largest, r.precipitation[k]);
    day += r.precipitation[k];
    if (k >= 24) day -= r.precipitation[k - 24];
    wettest_day = std::max(wettest_day, day);
  }
  const std::string name = "the design storm " + r.design_storm->name;
  if (largest * UnitTable::mm_per_cm > Plausibility::record_hour_mm) {
    doubts.push_back(
        name + " puts " + both_units(largest, false) +
        " in one hour, more than the world's record hour (" +
        rounded(Plausibility::record_hour_mm) +
        " mm, Holt, Missouri, 1947): was its depth given in another unit (rain --source-units)?");
  } else if (wettest_day * UnitTable::mm_per_cm > Plausibility::record_day_mm) {
    doubts.push_back(name + " puts " + both_units(wettest_day, false) +
                     " in 24 hours, more than the world's record day (" +
                     rounded(Plausibility::record_day_mm, "%.0f") +
                     " mm, Foc-Foc, La Reunion, 1966): was its depth given in another unit (rain "
                     "--source-units)?");
  }
  return doubts;
}

std::string design_doubt(DesignInput input, double value, UnitSystem units) {
  const bool inches = std::string_view(design_field(input).unit(units)) == "in";
  const double cm = inches ? value * UnitTable::cm_per_in : value;
  const std::string given = std::string(design_field(input).name) + " = " + rounded(value, "%.6g") +
                            " " + design_field(input).unit(units);
  auto too_deep = [&](double limit_cm, const char* what) {
    if (!(cm > limit_cm)) return std::string();
    return given + ": " + what + " deeper than " + rounded(limit_cm / UnitTable::cm_per_m) +
           " m is far outside practice (a depth in mm typed as " + (inches ? "in" : "cm") + "?)";
  };
  switch (input) {
    case DesignInput::Srz:
      return too_deep(Plausibility::deepest_root_zone_cm, "a root zone");
    case DesignInput::St:
      return too_deep(Plausibility::deepest_storage_cm, "a storage layer");
    case DesignInput::dmin:
      return too_deep(Plausibility::deepest_ponding_cm, "a ponding depth");
    case DesignInput::TribA: {
      // In the model's unit: m2 (SI) or acres (US).
      const bool acres = std::string_view(design_field(input).unit(units)) == "acre";
      const double area_m2 = acres ? value * UnitTable::m2_per_acre : value;
      if (area_m2 > Plausibility::most_catchment_m2) {
        return given + ": a catchment above " + rounded(Plausibility::most_catchment_m2 / 1e6) +
               " km2 is a watershed, not a lot a rain garden drains (" +
               rounded(area_m2 / UnitTable::m2_per_acre, "%.6g") +
               " acre: an area in m2 typed in an acre column?)";
      }
      if (!(area_m2 > 0 && area_m2 < Plausibility::least_catchment_m2)) return {};
      return given + ": a catchment under " + rounded(Plausibility::least_catchment_m2) +
             " m2 is smaller than any roof or lot a rain garden drains" +
             (acres ? std::string()
                    : " (an area in acres? " + rounded(value, "%.6g") +
                          " acre = " + rounded(value * UnitTable::m2_per_acre, "%.0f") + " m2)");
    }
    case DesignInput::EIA:
      if (value > 0 && value <= Plausibility::most_fraction_like_eia_pct) {
        return given + ": an EIA of at most " + rounded(Plausibility::most_fraction_like_eia_pct) +
               " % looks like a fraction (EIA is in %: 0.9 means 0.9 %, not 90 %)";
      }
      return {};
    case DesignInput::rain_scale:
      if (!(value > Plausibility::most_rain_scale)) return {};
      return "rain_scale = " + rounded(value, "%.6g") + ": a factor on every depth above " +
             rounded(Plausibility::most_rain_scale) +
             " (a percentage typed as the factor? 1.1 for 10 % more rain)";
    case DesignInput::warming:
      if (!(value > Plausibility::most_warming_K)) return {};
      return given + ": a warming of more than " + rounded(Plausibility::most_warming_K) +
             " K is beyond every projection (a temperature typed for its change?)";
    default:
      return {};
  }
}

std::string removal_doubt(double removal_pct) {
  if (!(removal_pct > 0 && removal_pct <= Plausibility::most_fraction_like_removal_pct)) return {};
  return "removal = " + rounded(removal_pct) +
         " %: a fraction? removal is a percentage (80 for 80 %)";
}

}  // namespace pondara
