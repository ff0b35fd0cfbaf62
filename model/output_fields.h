#pragma once
// What the engine gives out: one row per output column, beside the design's vocabulary
// (model/design_fields.h). The study tables' headers, the help texts, the Python frames,
// the report's headings and the plots' axes read names, units and titles from here, so an
// output is added by adding its row (and the code that computes it).
//
// A column's name is what a target, a Python key or a plot option names it by; a study
// table heads a column with a unit as name[unit] (max_ponding_h[h], p90_day_depth[mm] in
// SI, [in] in US), a column without one by its name alone.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/design.h"
#include "model/units.h"

namespace pondara {

// What a column measures; it decides its unit.
enum class OutputQuantity {
  depth,       // over the facility plus its tributary area [cm | in]
  day_depth,   // a rain day's depth [mm | in]
  duration,    // [h]
  count,       // no unit
  per_year,    // episodes per year [1/yr]
  hours_year,  // hours per year [h/yr]
  years,       // [yr]
  percent,     // [%]
  share,       // 0 to 1, no unit
  area,        // [m2 | ft2]
  volume,      // [m3 | ft3]
  water_content,
  mass,            // a pollutant's load [kg | lb]
  concentration,   // [mg/L] in both systems
  money,           // [currency]: the cost table's label ($, EUR, ...)
  money_per_year,  // [currency/yr]
  text             // names, files, dates, notes
};

// Where a column comes from; a study table's kind is the groups it holds.
enum class OutputGroup {
  study,     // a study table's own columns: name, rain, sample, note ...
  result,    // the twelve results of a run
  facility,  // the facility's area and the volumes through it
  metric,    // what engineers ask of a design
  per_year,  // the per-year table's own columns
  hourly,    // an hourly water balance (the _WB file, the Python frame)
  summary,   // what only the batch summary shows (its stay-on depth)
  // A pollutant's: a template row, whose column is named NAME_row for each pollutant given
  // (TSS_load_in[kg]); see pollutant_columns().
  pollutant,
  cost  // what the design costs, at a cost table's unit costs (model/cost.h)
};

struct OutputField {
  const char* name;  // as a target, a Python key or a plot names it
  OutputGroup group;
  OutputQuantity quantity;
  std::array<const char*, 2> unit_of;  // SI, US; "" when none
  const char* title;                   // for people: a report's headings, a plot's axes
  const char* description;             // one line, without the unit
  // The historic title of a batch summary or _WB column ("maxpond(hr)"); nullptr elsewhere.
  const char* historic = nullptr;

  const char* unit(UnitSystem units) const { return unit_of[units == UnitSystem::SI ? 0 : 1]; }
  bool numeric() const { return quantity != OutputQuantity::text; }
  // The study tables' header: name[unit], or the name alone when it has no unit.
  std::string header(UnitSystem units) const;
  // "title [unit]", or the title alone: an axis or a table heading.
  std::string titled(UnitSystem units) const;
  // The same where money is in `currency` (a cost table's label): [EUR], [EUR/yr].
  std::string unit(UnitSystem units, std::string_view currency) const;
  std::string header(UnitSystem units, std::string_view currency) const;
  std::string titled(UnitSystem units, std::string_view currency) const;
};

// Every row, each name once.
std::span<const OutputField> output_fields();
// The row named `name`, exactly, or with a unit in brackets after it ("max_ponding_h[h]");
// nullptr when none. A statistic of a metric (max_ponding_h_p50) is its metric's row. A
// design input's name is never an output's.
const OutputField* output_field_named(std::string_view name);
// The row `name` names; throws std::out_of_range for an unknown name (a defect).
const OutputField& output_field(std::string_view name);

// The columns of one table kind, in the table's order, by name.
std::span<const std::string_view> result_columns();    // the twelve, as RunResults lists them
std::span<const std::string_view> facility_columns();  // area and the four volumes
// The metrics, with the two dates after the first eight (older tables keep their columns).
std::span<const std::string_view> metric_columns();
std::span<const std::string_view> per_year_columns();  // the per-year table, name and rain first
std::span<const std::string_view> hourly_columns();    // an hourly row, time first
// capital_cost, maintenance_cost and life_cycle_cost, as a table with costs adds them.
std::span<const std::string_view> cost_columns();

// A column of the batch summary: its historic title and what it shows, a design input
// (model/design_fields.h) or an output of this schema, by name.
struct SummaryColumn {
  const char* title;  // as the summary's header line gives it ("maxpond(hr)")
  const char* shows;  // "dmin", "Drunoff", "stayon_depth", ...
};
// The summary's 18 columns, in its order.
std::span<const SummaryColumn> summary_columns();
// The unit a summary column's numbers are in, in a batch of `units` ("" for none).
std::string summary_unit(const SummaryColumn& column, UnitSystem units);

// The statistics an uncertainty summary gives of each metric, as the tails of its names
// (max_ponding_h_p50): mean, 5th, 50th and 95th percentile.
inline constexpr std::array<const char*, 4> kStatistics = {"mean", "p05", "p50", "p95"};
// The summary's column of statistic `stat` of `metric`, e.g. max_ponding_h_p50[h].
std::string statistic_header(const OutputField& metric, std::string_view stat, UnitSystem units);

// The pollutant template rows, in the tables' order: each given pollutant has a column
// NAME_row of each (TSS_load_in, TSS_load_reduction), after the metrics, pollutant by
// pollutant. Its unit and description are the row's; its title starts with the pollutant.
std::span<const std::string_view> pollutant_columns();
// "NAME_row", the column of template row `row` for pollutant `pollutant`.
std::string pollutant_column(std::string_view pollutant, std::string_view row);
// A pollutant column's name split: the pollutant and its template row (either as a table
// heads it, with its unit, or without); nothing for a name of another kind.
struct PollutantColumn {
  std::string pollutant;
  const OutputField* field;
};
std::optional<PollutantColumn> pollutant_column_named(std::string_view name);
// The headers of every pollutant column of `pollutants` (their names), in the tables' order.
std::vector<std::string> pollutant_headers(std::span<const std::string> pollutants,
                                           UnitSystem units);

// Headers of `names` in `units`.
std::vector<std::string> headers_of(std::span<const std::string_view> names, UnitSystem units);

// The batch summary's header line, as every summary file has begun.
std::string summary_header_line();
// The header line of an hourly water-balance file (_WB.txt) in `units`, as every one has
// begun: the historic titles, depths with their unit in parentheses ("Runon(cm)").
std::string hourly_header_line(UnitSystem units);

// The facility's size and the water through it, from a design as run (in the variant's
// units: Arg in m2 or ft2, TribA in m2 or acres) and its results (depths over the facility
// plus its tributary area, cm or in): the area in m2 (ft2), the volumes in m3 (ft3).
struct FacilitySize {
  double area = 0;
  double inflow_volume = 0;
  double overflow_volume = 0;
  double underdrain_volume = 0;
  double recharge_volume = 0;

  std::array<double, 5> as_array() const {
    return {area, inflow_volume, overflow_volume, underdrain_volume, recharge_volume};
  }
};
FacilitySize facility_size(const Design& as_run, const RunResults& results, UnitSystem units);

}  // namespace pondara
