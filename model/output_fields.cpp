#include "model/output_fields.h"

#include <algorithm>
#include <stdexcept>

#include "model/design_fields.h"

namespace pondara {

namespace {

using Q = OutputQuantity;
using G = OutputGroup;

// clang-format off
const OutputField kFields[] = {
  // name, group, quantity, unit {SI, US}, title, description[, historic title]
  {"name", G::study, Q::text, {"", ""}, "design", "the design's name"},
  {"rain", G::study, Q::text, {"", ""}, "rainfall", "the design's rainfall files, ';' between them"},
  {"sample", G::study, Q::count, {"", ""}, "sample", "the draw's number, from 1"},
  {"samples", G::study, Q::count, {"", ""}, "samples", "draws of the design summarised"},
  {"meets_targets", G::study, Q::count, {"", ""}, "meets the targets",
   "1 when the draw meets every target, else 0"},
  {"p_meets_targets", G::study, Q::share, {"", ""}, "share meeting the targets",
   "share of the draws that meet every target"},
  {"simulations", G::study, Q::count, {"", ""}, "simulations", "runs the sizing took"},
  {"note", G::study, Q::text, {"", ""}, "note", "what the sizing found, when not a size"},
  {"governing_target", G::study, Q::text, {"", ""}, "governing target",
   "the target met last as the size grows, which sets the size"},
  {"found", G::study, Q::count, {"", ""}, "size found",
   "whether the sizing found a size in its range (Python's frame of sizings)"},

  {"Dprecip", G::result, Q::depth, {"cm", "in"}, "precipitation", "total precipitation",
   "Precip"},
  {"Dimp", G::result, Q::depth, {"cm", "in"}, "impervious runoff",
   "runoff of the impervious area"},
  {"Dperv", G::result, Q::depth, {"cm", "in"}, "pervious runoff", "runoff of the pervious area"},
  {"Drunon", G::result, Q::depth, {"cm", "in"}, "inflow", "inflow to the facility", "Runon"},
  {"Drunoff", G::result, Q::depth, {"cm", "in"}, "overflow", "overflow of the facility",
   "Runoff"},
  {"Devap", G::result, Q::depth, {"cm", "in"}, "evapotranspiration", "evapotranspiration",
   "Evap"},
  {"Drecharge", G::result, Q::depth, {"cm", "in"}, "recharge",
   "recharge below the native-soil layer", "Recharge"},
  {"Dudrain", G::result, Q::depth, {"cm", "in"}, "underdrain outflow", "underdrain outflow",
   "Drain"},
  {"Dstore", G::result, Q::depth, {"cm", "in"}, "storage change",
   "change of the soil water storage"},
  {"tctpmax", G::result, Q::duration, {"h", "h"}, "longest ponding", "longest ponded period",
   "maxpond(hr)"},
  {"tstponded", G::result, Q::duration, {"h", "h"}, "time ponded", "total ponded time"},
  {"inot", G::result, Q::count, {"", ""}, "overflow episodes", "listed overflow episodes",
   "Overflows"},

  {"area", G::facility, Q::area, {"m2", "ft2"}, "facility area",
   "the facility's area as run: Rd % of the tributary area"},
  {"inflow_volume", G::facility, Q::volume, {"m3", "ft3"}, "inflow volume",
   "water into the facility"},
  {"overflow_volume", G::facility, Q::volume, {"m3", "ft3"}, "overflow volume",
   "water over the facility's rim"},
  {"underdrain_volume", G::facility, Q::volume, {"m3", "ft3"}, "underdrain volume",
   "water out through the underdrain"},
  {"recharge_volume", G::facility, Q::volume, {"m3", "ft3"}, "recharge volume",
   "water below the native-soil layer"},

  {"years", G::metric, Q::years, {"yr", "yr"}, "years simulated", "simulated span over 8,760 h"},
  {"overflows_per_year", G::metric, Q::per_year, {"1/yr", "1/yr"}, "overflows per year",
   "overflow episodes per year"},
  {"max_ponding_h", G::metric, Q::duration, {"h", "h"}, "longest ponding",
   "longest ponded period"},
  {"ponded_h_per_year", G::metric, Q::hours_year, {"h/yr", "h/yr"}, "hours ponded per year",
   "ponded time per year"},
  {"stayon_pct", G::metric, Q::percent, {"%", "%"}, "stay-on",
   "precipitation neither overflowed nor drained"},
  {"capture_pct", G::metric, Q::percent, {"%", "%"}, "capture", "inflow not overflowed"},
  {"underdrain_pct", G::metric, Q::percent, {"%", "%"}, "underdrained",
   "inflow out through the underdrain"},
  {"recharge_pct", G::metric, Q::percent, {"%", "%"}, "recharged", "inflow recharged"},
  {"longest_ponding_start", G::metric, Q::text, {"", ""}, "longest ponding starts",
   "date and time the longest ponding starts"},
  {"largest_overflow_start", G::metric, Q::text, {"", ""}, "largest overflow starts",
   "date and time the largest overflow starts"},
  {"max_overflows_in_a_year", G::metric, Q::count, {"", ""}, "overflows in the worst year",
   "overflow episodes in the worst year"},
  {"p85_day_depth", G::metric, Q::day_depth, {"mm", "in"}, "85th percentile day",
   "85th percentile of the rain days' depths"},
  {"p90_day_depth", G::metric, Q::day_depth, {"mm", "in"}, "90th percentile day",
   "90th percentile of the rain days' depths"},
  {"p95_day_depth", G::metric, Q::day_depth, {"mm", "in"}, "95th percentile day",
   "95th percentile of the rain days' depths"},
  {"storm_capture_pct", G::metric, Q::percent, {"%", "%"}, "rain days captured",
   "rain days without overflow"},
  {"p90_storm_capture_pct", G::metric, Q::percent, {"%", "%"}, "days to p90 captured",
   "rain days up to the 90th percentile depth without overflow"},
  {"drawdown_h", G::metric, Q::duration, {"h", "h"}, "drawdown",
   "from the design storm's end until the pond is empty"},
  {"storm_overflow_depth", G::metric, Q::day_depth, {"mm", "in"}, "storm overflow",
   "overflow of the design storm"},

  {"overflows_1in2", G::metric, Q::count, {"", ""}, "overflows, 1-in-2 year",
   "overflows in a year exceeded once in 2 years (records of 10 years or more)"},
  {"overflows_1in10", G::metric, Q::count, {"", ""}, "overflows, 1-in-10 year",
   "overflows in a year exceeded once in 10 years (records of 10 years or more)"},
  {"service_life", G::metric, Q::years, {"yr", "yr"}, "service life",
   "whole years before the first year that fails a per-year target; empty: none fails"},
  {"p_year_over_overflow_target", G::metric, Q::share, {"", ""}, "years over the overflow target",
   "share of the years with more overflows than the overflow target allows"},

  {"year", G::per_year, Q::count, {"", ""}, "year",
   "calendar year, or the 365-day block from 1 when the record has no start date"},
  {"overflows", G::per_year, Q::count, {"", ""}, "overflows", "overflow episodes in the year"},
  {"longest_ponding_h", G::per_year, Q::duration, {"h", "h"}, "longest ponding",
   "longest ponded period of the year"},
  {"rain_days", G::per_year, Q::count, {"", ""}, "rain days", "days with rain"},
  {"service_year", G::per_year, Q::count, {"", ""}, "year of service",
   "1 in the first record's first year, one more for each further year and record"},

  {"time_h", G::hourly, Q::duration, {"h", "h"}, "time", "hours from the record's start",
   "Time(hr)"},  // the one historic title with its unit
  {"runon", G::hourly, Q::depth, {"cm", "in"}, "inflow", "inflow of the hour", "Runon"},
  {"ponding", G::hourly, Q::depth, {"cm", "in"}, "ponding", "ponding depth at the hour's end",
   "Ponding"},
  {"infiltration", G::hourly, Q::depth, {"cm", "in"}, "infiltration", "infiltration of the hour",
   "Infil"},
  {"runoff", G::hourly, Q::depth, {"cm", "in"}, "overflow", "overflow of the hour", "Runoff"},
  {"drain", G::hourly, Q::depth, {"cm", "in"}, "underdrain", "underdrain outflow of the hour",
   "Drain"},
  {"recharge", G::hourly, Q::depth, {"cm", "in"}, "recharge", "recharge of the hour", "Recharge"},
  {"et", G::hourly, Q::depth, {"cm", "in"}, "evapotranspiration", "ET of the hour", "ET"},
  {"theta_rz", G::hourly, Q::water_content, {"", ""}, "root-zone water content",
   "volumetric water content of the root zone", "ThetaRZ"},
  {"theta_sz", G::hourly, Q::water_content, {"", ""}, "storage-layer water content",
   "volumetric water content of the storage layer", "ThetaSZ"},
  {"theta_cz", G::hourly, Q::water_content, {"", ""}, "native-soil water content",
   "volumetric water content of the native soil", "ThetaCZ"},

  {"capital_cost", G::cost, Q::money, {"$", "$"}, "capital cost",
   "surface, excavation, media, storage, underdrain and fixed costs of the facility"},
  {"maintenance_cost", G::cost, Q::money_per_year, {"$/yr", "$/yr"}, "maintenance cost",
   "maintenance of the facility per year"},
  {"life_cycle_cost", G::cost, Q::money, {"$", "$"}, "life-cycle cost",
   "capital plus the present value of the maintenance over the life"},
  {"chosen", G::study, Q::count, {"", ""}, "chosen",
   "1 for the cheapest option of its site that meets every target, else 0"},

  {"stayon_depth", G::summary, Q::depth, {"cm", "in"}, "stay-on",
   "precipitation less overflow and underdrain", "Stayon"},

  // Template rows: each pollutant's columns are NAME_<row>.
  {"load_in", G::pollutant, Q::mass, {"kg", "lb"}, "load in",
   "the pollutant's load in runoff and rain on the facility"},
  {"load_overflow", G::pollutant, Q::mass, {"kg", "lb"}, "load overflowed",
   "load over the rim, untreated"},
  {"load_underdrain", G::pollutant, Q::mass, {"kg", "lb"}, "load underdrained",
   "load out through the underdrain, treated"},
  {"load_out", G::pollutant, Q::mass, {"kg", "lb"}, "load out",
   "load out, overflow plus underdrain"},
  {"load_to_soil", G::pollutant, Q::mass, {"kg", "lb"}, "load to the soil",
   "treated load recharged below the facility (part of the load retained)"},
  {"load_reduction", G::pollutant, Q::percent, {"%", "%"}, "load reduction",
   "(load in - load out) / load in"},
  {"outflow_emc", G::pollutant, Q::concentration, {"mg/L", "mg/L"}, "outflow concentration",
   "flow-weighted concentration of overflow and underdrain water"},
};

constexpr std::string_view kResults[] = {"Dprecip",   "Dimp",    "Dperv",  "Drunon",
                                         "Drunoff",   "Devap",   "Drecharge", "Dudrain",
                                         "Dstore",    "tctpmax", "tstponded", "inot"};
constexpr std::string_view kFacility[] = {"area", "inflow_volume", "overflow_volume",
                                          "underdrain_volume", "recharge_volume"};
constexpr std::string_view kMetrics[] = {
    "years", "overflows_per_year", "max_ponding_h", "ponded_h_per_year", "stayon_pct",
    "capture_pct", "underdrain_pct", "recharge_pct", "longest_ponding_start",
    "largest_overflow_start", "max_overflows_in_a_year", "p85_day_depth", "p90_day_depth",
    "p95_day_depth", "storm_capture_pct", "p90_storm_capture_pct", "drawdown_h",
    "storm_overflow_depth", "overflows_1in2", "overflows_1in10", "service_life",
    "p_year_over_overflow_target"};
constexpr std::string_view kPerYear[] = {
    "name", "rain", "year", "Dprecip", "Drunon", "Drunoff", "overflows", "longest_ponding_h",
    "capture_pct", "rain_days", "p85_day_depth", "p90_day_depth", "p95_day_depth",
    "service_year"};
constexpr std::string_view kPollutant[] = {"load_in",  "load_overflow",  "load_underdrain",
                                           "load_out", "load_to_soil",   "load_reduction",
                                           "outflow_emc"};
constexpr std::string_view kHourly[] = {"time_h", "runon", "ponding", "infiltration",
                                        "runoff", "drain", "recharge", "et",
                                        "theta_rz", "theta_sz", "theta_cz"};
constexpr std::string_view kCosts[] = {"capital_cost", "maintenance_cost", "life_cycle_cost"};
// The summary titles the depression depth "Sd", the root zone "Sr", the native soil
// "Texture" and its conductivity "Kn", the underdrain "Ku".
constexpr SummaryColumn kSummary[] = {
    {"Sd", "dmin"},           {"Sr", "Srz"},         {"St", "St"},
    {"Texture", "Nsoilnumber"}, {"Kn", "Kcz"},        {"Ku", "Urate"},
    {"CN", "CN"},             {"EIA", "EIA"},        {"Rd", "Rd"},
    {"Precip", "Dprecip"},    {"Runon", "Drunon"},   {"Runoff", "Drunoff"},
    {"Evap", "Devap"},        {"Recharge", "Drecharge"}, {"Drain", "Dudrain"},
    {"Stayon", "stayon_depth"}, {"maxpond(hr)", "tctpmax"}, {"Overflows", "inot"}};
// clang-format on

std::string_view name_before_unit(std::string_view name) {
  const std::size_t bracket = name.find('[');
  if (bracket == std::string_view::npos || name.back() != ']') return name;
  name = name.substr(0, bracket);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return name;
}

const OutputField* exactly_named(std::string_view name) {
  for (const OutputField& f : kFields) {
    if (name == f.name) return &f;
  }
  return nullptr;
}

}  // namespace

std::string OutputField::header(UnitSystem units) const {
  const std::string u = unit(units);
  return u.empty() ? std::string(name) : std::string(name) + "[" + u + "]";
}

std::string OutputField::titled(UnitSystem units) const {
  const std::string u = unit(units);
  return u.empty() ? std::string(title) : std::string(title) + " [" + u + "]";
}

std::string OutputField::unit(UnitSystem units, std::string_view currency) const {
  if (currency.empty()) return unit(units);
  if (quantity == OutputQuantity::money) return std::string(currency);
  if (quantity == OutputQuantity::money_per_year) return std::string(currency) + "/yr";
  return unit(units);
}

std::string OutputField::header(UnitSystem units, std::string_view currency) const {
  const std::string u = unit(units, currency);
  return u.empty() ? std::string(name) : std::string(name) + "[" + u + "]";
}

std::string OutputField::titled(UnitSystem units, std::string_view currency) const {
  const std::string u = unit(units, currency);
  return u.empty() ? std::string(title) : std::string(title) + " [" + u + "]";
}

std::span<const OutputField> output_fields() { return kFields; }

const OutputField* output_field_named(std::string_view name) {
  name = name_before_unit(name);
  if (const OutputField* f = exactly_named(name)) return f->group == G::pollutant ? nullptr : f;
  if (const std::optional<PollutantColumn> p = pollutant_column_named(name)) return p->field;
  // A statistic of a metric, as an uncertainty summary names it.
  for (const char* stat : kStatistics) {
    const std::string_view tail = stat;
    if (name.size() > tail.size() + 1 && name.substr(name.size() - tail.size()) == tail &&
        name[name.size() - tail.size() - 1] == '_') {
      const std::string_view base = name.substr(0, name.size() - tail.size() - 1);
      const OutputField* f = exactly_named(base);
      if (f != nullptr && f->group == OutputGroup::metric && f->numeric()) return f;
      if (const std::optional<PollutantColumn> p = pollutant_column_named(base)) return p->field;
    }
  }
  return nullptr;
}

const OutputField& output_field(std::string_view name) {
  const OutputField* f = exactly_named(name);
  if (f == nullptr) throw std::out_of_range("no output column " + std::string(name));
  return *f;
}

std::span<const std::string_view> result_columns() { return kResults; }
std::span<const std::string_view> facility_columns() { return kFacility; }
std::span<const std::string_view> metric_columns() { return kMetrics; }
std::span<const std::string_view> per_year_columns() { return kPerYear; }
std::span<const std::string_view> hourly_columns() { return kHourly; }
std::span<const std::string_view> cost_columns() { return kCosts; }
std::span<const std::string_view> pollutant_columns() { return kPollutant; }

std::string pollutant_column(std::string_view pollutant, std::string_view row) {
  return std::string(pollutant) + "_" + std::string(row);
}

std::optional<PollutantColumn> pollutant_column_named(std::string_view name) {
  name = name_before_unit(name);
  for (const std::string_view row : kPollutant) {
    if (name.size() < row.size() + 2 || name.substr(name.size() - row.size()) != row) continue;
    const std::string_view pollutant = name.substr(0, name.size() - row.size() - 1);
    if (name[pollutant.size()] != '_') continue;
    const char first = pollutant.front();
    const bool identifier =
        (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z') || first == '_';
    bool plain = identifier;
    for (char c : pollutant) {
      plain = plain && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
                        (c >= '0' && c <= '9'));
    }
    if (!plain) continue;
    return PollutantColumn{std::string(pollutant), &output_field(row)};
  }
  return std::nullopt;
}

std::vector<std::string> pollutant_headers(std::span<const std::string> pollutants,
                                           UnitSystem units) {
  std::vector<std::string> h;
  for (const std::string& p : pollutants) {
    for (const std::string_view row : kPollutant) {
      const OutputField& f = output_field(row);
      const std::string u = f.unit(units);
      const std::string name = pollutant_column(p, row);
      h.push_back(u.empty() ? name : name + "[" + u + "]");
    }
  }
  return h;
}
std::span<const SummaryColumn> summary_columns() { return kSummary; }

std::string summary_unit(const SummaryColumn& column, UnitSystem units) {
  if (const OutputField* f = exactly_named(column.shows)) return f->unit(units);
  return design_field(*design_input_named(column.shows)).unit(units);
}

std::vector<std::string> headers_of(std::span<const std::string_view> names, UnitSystem units) {
  std::vector<std::string> h;
  for (std::string_view n : names) h.push_back(output_field(n).header(units));
  return h;
}

std::string statistic_header(const OutputField& metric, std::string_view stat, UnitSystem units) {
  const std::string u = metric.unit(units);
  const std::string name = std::string(metric.name) + "_" + std::string(stat);
  return u.empty() ? name : name + "[" + u + "]";
}

std::string summary_header_line() {
  std::string line;
  for (const SummaryColumn& c : kSummary)
    line += (line.empty() ? "" : "\t ") + std::string(c.title);
  return line + "\n";
}

std::string hourly_header_line(UnitSystem units) {
  std::string line;
  for (const std::string_view name : kHourly) {
    const OutputField& f = output_field(name);
    // Appended piece by piece: GCC 12 at -O3 takes a temporary's concatenation here for an
    // overlapping copy (-Wrestrict), which would fail a Release build with warnings as errors.
    if (!line.empty()) line += "\t ";
    line += f.historic;
    if (f.quantity == OutputQuantity::depth) {
      line += '(';
      line += f.unit(units);
      line += ')';
    }
  }
  return line + "\n";
}

FacilitySize facility_size(const Design& as_run, const RunResults& r, UnitSystem units) {
  // Depths are over the facility plus its tributary area: a volume is a depth over both.
  const bool si = units == UnitSystem::SI;
  const double drainage =
      si ? as_run.Arg + as_run.TribA : as_run.Arg + as_run.TribA * UnitTable::ft2_per_acre;
  const double per_depth = si ? 1 / UnitTable::cm_per_m : 1 / UnitTable::in_per_ft;
  FacilitySize s;
  s.area = as_run.Arg;
  s.inflow_volume = r.Drunon * per_depth * drainage;
  s.overflow_volume = r.Drunoff * per_depth * drainage;
  s.underdrain_volume = r.Dudrain * per_depth * drainage;
  s.recharge_volume = r.Drecharge * per_depth * drainage;
  return s;
}

}  // namespace pondara
