#pragma once
// Running the designs of a table: each design over its rainfall files, the twelve results
// aggregated over the files, the metrics engineers ask for, and the results table. The
// soils table and every rainfall record are read once and shared by all the simulations.

#include <atomic>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "model/cost.h"
#include "model/design.h"
#include "model/io/contract.h"
#include "model/loop/survivability.h"
#include "model/soils_table.h"
#include "platform/error.h"
#include "platform/file_names.h"
#include "shell/batch/parallel_runs.h"
#include "shell/studies/design_table.h"
#include "shell/studies/record_checks.h"

namespace pondara::studies {

inline constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

// The years a record must have for the overflow count's return periods.
inline constexpr std::size_t kYearsForReturnPeriods = 10;

// Metrics of a design, from its twelve results and its simulated span (see metrics_of).
struct Metrics {
  double years = 0;               // simulated span over 8,760 h
  double overflows_per_year = 0;  // inot / years
  double max_ponding_h = 0;       // tctpmax [h]
  double ponded_h_per_year = 0;   // tstponded / years [h]
  double stayon_pct = 0;          // (Dprecip - Drunoff - Dudrain) / Dprecip [%]
  double capture_pct = 0;         // (Drunon - Drunoff) / Drunon: inflow not overflowed [%]
  double underdrain_pct = 0;      // Dudrain / Drunon [%]
  double recharge_pct = 0;        // Drecharge / Drunon [%]
  // What codes check (shell/studies/record_checks.h), over the records that are not design
  // storms; NaN when the design has none.
  double max_overflows_in_a_year = kNoValue;  // overflow episodes in the worst year
  double p85_day_depth = kNoValue;            // percentiles of the rain days' depths [mm or in]
  double p90_day_depth = kNoValue;
  double p95_day_depth = kNoValue;
  double storm_capture_pct = kNoValue;      // rain days without overflow [%]
  double p90_storm_capture_pct = kNoValue;  // the same, of the days up to p90_day_depth [%]
  // Over the design-storm records; NaN when the design has none.
  double drawdown_h = kNoValue;            // from the end of the storm until the pond is empty [h]
  double storm_overflow_depth = kNoValue;  // overflow of the storm [mm or in]
  // The yearly overflow count exceeded once in 2 and once in 10 years on average (its 50th
  // and 90th percentiles over the years); NaN for records of fewer than 10 years.
  double overflows_1in2 = kNoValue;
  double overflows_1in10 = kNoValue;
  // Of the targets that apply per year (add_year_target_metrics): whole years of service
  // before the first year that fails one (NaN: none fails), and the share of years with
  // more overflows than the overflow target allows (NaN: no overflow target).
  double service_life = kNoValue;
  double p_year_over_overflow_target = kNoValue;
};

// The metric names, in the order of the results table.
const std::vector<std::string>& metric_names();
// The names a target may compare: the metrics and the twelve results.
const std::vector<std::string>& target_names();

// A design at one set of inputs, over all its rainfall files.
struct Evaluation {
  ModelInputs inputs;           // as used (variant units), record and rundays of file 1
  std::vector<double> rundays;  // as used, per rainfall file
  double span_h = 0;            // simulated hours over all files
  RunResults results;           // aggregated over the files, variant units
  Metrics metrics;
  // Date-times "YYYY-MM-DDTHH:MM" (and the record's time basis) of the start of the longest
  // ponding and of the largest overflow; empty when the record has no start date.
  std::string longest_ponding_start;
  std::string largest_overflow_start;
  std::size_t simulations = 0;
  // With StudySite::evaluate's `hourly`: each record's hourly water balance, depths in the
  // variant's units, the numbers of its _WB file.
  std::vector<std::vector<HourRow>> hourly;
  // Each year of each record that is not a design storm, in record order.
  std::vector<YearRow> years;
  // Each pollutant's loads over all the records, in the design's order [kg].
  std::vector<PollutantLoads> loads;
  UnitSystem units = UnitSystem::SI;  // of its table: the pollutant columns' kg or lb
  // False when StudySite::evaluate's `decided` ended it early: then nothing in it is the
  // design's (results, metrics and checks are of the part run, or not computed).
  bool complete = true;

  // A metric, one of the twelve results or a pollutant column (TSS_load_reduction) by name;
  // nothing for another name.
  std::optional<double> value(const std::string& name) const;
};

// Combines the results of the files of one design, in file order: depths and times ponded
// add up, the longest ponding is the longest of any file, overflows add up.
RunResults aggregate(const std::vector<RunResults>& per_file);
// The metrics, in this order: years = span_h / 8760; overflows_per_year = inot / years;
// max_ponding_h = tctpmax; ponded_h_per_year = tstponded / years; stayon_pct, capture_pct,
// underdrain_pct, recharge_pct as Metrics says (100 when a share's base is zero for
// capture, 0 for the others).
Metrics metrics_of(const RunResults& r, double span_h);
// "YYYY-MM-DDTHH:MM" `hours` after `start`, followed by the time basis when known.
std::string date_time_after(const RecordStart& start, double hours, const std::string& basis);

// Reads the first `records` hourly records of a rainfall file, depths in `depth_units`
// (read_rainfall by default). A reader of another source (one that knows the record's
// start date, say) plugs in here.
using RecordReader = std::function<std::shared_ptr<const RainfallRecord>(
    const std::string& path, std::size_t records, UnitSystem depth_units)>;

// One year (or any stretch) of rain a design runs on.
struct Rain {
  std::shared_ptr<const RainfallRecord> record;
  std::string path;         // the file it was read from; empty for a record built in memory
  bool whole_file = false;  // every record of the file: a run it is too short for is its fault
  // The file's header names its depth unit; false when the unit is the table's guess.
  bool unit_named = true;
};

// One design as the engine runs it, whether a table's row or values given by name: its
// given values in the units its table's columns (or the model) take, and the records it
// runs on, one after another. A design given by name has a table without columns or file.
struct StudyDesign {
  std::shared_ptr<const DesignTable> table;  // units, column units, the file messages name
  DesignRow row;                             // name, values, Kcz auto, line
  std::vector<Rain> rain;
  // Pollutants whose loads the runs book (its table's, or a sample's drawn from them).
  std::vector<Pollutant> pollutants;
};

// The run length [days] that reads every record of a record of `records` hourly records:
// (records - 1) / 24, nudged down where 24 times it would round up past the last record;
// 0 for fewer than two records, which no run can take.
double whole_record_days(std::size_t records);

// A rainfall file read as a design's table reads it: the records a run of `rundays` reads,
// or (none) the whole file, depths in `units`; whether its header names the depth unit, for
// the doubts. Throws Error as read_rainfall.
Rain read_rain(const std::string& path, std::optional<double> rundays, UnitSystem units);

// Hourly series held in memory (a script's arrays), as a record is built from them.
struct HourlySeries {
  std::span<const double> precipitation, pet;   // depths in `unit` per hour
  std::optional<std::span<const double>> time;  // [h]; none: 0, 1, 2, ...
  std::string unit = "cm";                      // "cm", "mm" or "in"
};

// The record of `series`, held to the rules read_rainfall holds a file to: times 0, 1, 2,
// ... hours, depths from 0 to the most an hour may hold (in the series' unit), the series
// of one length. Depths are converted to cm; source_units is the series' unit. Throws Error
// naming the series and the index ("precipitation[3] = -1 ...").
std::shared_ptr<RainfallRecord> rainfall_record_of(const HourlySeries& series);

// The table's designs with their rainfall files read (by `reader`, read_rainfall by
// default), each file once and only as far as the longest run on it reads, and the files
// read. Throws Error naming the row and column of a file that is missing or unreadable.
struct TableDesigns {
  std::vector<StudyDesign> designs;
  std::vector<std::string> files;
};
TableDesigns read_table_designs(const DesignTable& table, const RecordReader& reader = {});

// What an evaluation has counted so far over its records, the run under way included.
// Each only grows until the end, where the results take them: inot and tstponded add up
// over the records, tctpmax is the largest; years is the whole evaluation's span (known
// before it runs), so overflows_per_year and ponded_h_per_year grow too.
struct RunningTotals {
  double inot = 0;
  double tctpmax = 0;
  double tstponded = 0;
  double years = 0;
  // Hours simulated so far, over the records run and the one under way: with years, the
  // share of the evaluation done.
  double hours = 0;
};
// True when what the caller needs of an evaluation is already certain (a limit on one of
// the totals is exceeded): the evaluation ends there, incomplete.
using DecidedEarly = std::function<bool(const RunningTotals&)>;

// The soils table and the designs run on it, read once and shared by all the simulations.
class StudySite {
 public:
  // The command line's: reads the soils table (soils_path, or soilsQAV.txt beside the
  // design table when empty) and the designs of the table with their rainfall files.
  StudySite(const DesignTable& table, const std::string& soils_path,
            const RecordReader& reader = {});
  // Designs already in memory.
  StudySite(SoilsTable soils, std::vector<StudyDesign> designs);

  const SoilsTable& soils() const { return soils_; }
  const std::vector<StudyDesign>& designs() const { return designs_; }
  // The files read: the soils table and the rainfall files, for outputs to steer clear of.
  std::vector<std::string> input_files() const;
  // What is far outside practice (model/plausibility.h), each once, as the error --strict
  // makes of it: a record's yearly depth or largest hour (naming the file), a header that
  // names no depth unit, a design's depth or EIA (naming the table's line and column, or
  // the design).
  const std::vector<Error>& doubts() const { return doubts_; }

  // One design at its inputs, with `change` applied. With a details stem, each record's
  // report and hourly series are written as <stem>.txt and <stem>_WB.txt (<stem>_<k> when
  // the design has several records); with `hourly`, the evaluation keeps them. With
  // `decided` (and no details), the evaluation may end early, incomplete, once it says so;
  // an evaluation that runs to its end is the same to the bit as without. Thread-safe.
  // Throws Error naming the design.
  Evaluation evaluate(const StudyDesign& design, std::optional<Override> change = {},
                      const std::string& details_stem = {}, bool hourly = false,
                      const DecidedEarly* decided = nullptr) const;

 private:
  SoilsTable soils_;
  std::vector<StudyDesign> designs_;
  std::vector<std::string> files_;
  std::vector<Error> doubts_;
};

// Gives each doubt of the site to `warn` (its what()), or, when `strict`, throws the first.
void report_doubts(const StudySite& site, bool strict,
                   const std::function<void(const std::string&)>& warn);

struct RunSettings {
  unsigned jobs = 0;
  std::string details_dir;  // empty: no per-design files
  bool hourly = false;      // keep each record's hourly water balance
  std::function<void(std::size_t, std::size_t)> progress;
  // Set from any thread: no further design starts and the run throws (side_by_side).
  const std::atomic<bool>* stop = nullptr;
  // The site's doubts (StudySite::doubts): given to warn, or refused when strict.
  bool strict = false;
  std::function<void(const std::string&)> warn;
  // run --target: the targets whose per-year metrics (service_life,
  // p_year_over_overflow_target) the results table gives.
  std::vector<std::string> targets;
  // Unit costs: the results table prices each design (cost_table.h).
  std::optional<CostRates> costs;
};

// Throws Error, with the batch's message, for a run length (rundays; NaN: the whole
// record) shorter or longer than the batch runs.
void check_run_length(double rundays);

// Throws Error naming the first of the twelve results that is NaN or infinite.
void check_finite(const RunResults& results);

// Calls work(); when a design given in memory (no table file) fails, the error names its
// place i in the list, as run i + 1.
void in_list(const StudyDesign& design, std::size_t i, const std::function<void()>& work);

// Every design of the site, side by side. A design in memory that fails is named by its
// place in the list (run i + 1).
std::vector<Evaluation> run_designs(const StudySite& site, const RunSettings& settings);

// The results table: the design's name, rain and every input as used, the facility's area
// and volumes, the twelve results, the metrics and the two date-times. Names, units and
// order come from the output schema (model/output_fields.h): name[unit] where a column has
// a unit.
// With `costs`, the cost columns (cost_table.h) follow, in its currency.
std::vector<std::string> results_header(UnitSystem units,
                                        std::span<const std::string> pollutants = {},
                                        const CostRates* costs = nullptr);
std::vector<std::string> results_row(const DesignTable& table, const DesignRow& row,
                                     const Evaluation& e, const CostRates* costs = nullptr);
// Metric columns (the tail of results_header) and their values.
// The pollutants' columns (pollutant_columns() of each, in lb in US tables) follow them.
std::vector<std::string> metric_header(UnitSystem units,
                                       std::span<const std::string> pollutants = {});
std::vector<std::string> metric_cells(const Evaluation& e);
// A pollutant column's value from its loads [kg] in `units` (lb in US).
double pollutant_value(const Loads& loads, std::string_view row, UnitSystem units);
// The names of `pollutants`, for the headers.
std::vector<std::string> pollutant_names(const std::vector<Pollutant>& pollutants);
// The facility's area and the volumes of inflow, overflow, underdrain and recharge
// (model/output_fields.h's facility_size), as the results and sizing tables give them.
std::vector<std::string> facility_header(UnitSystem units);
std::vector<std::string> facility_cells(const Evaluation& e, UnitSystem units);

// The output columns of the results table (and with `per_year` the per-year table's own),
// one line each from the output schema: name, units (SI | US) and what it holds, for help
// texts.
std::string output_columns_text(bool per_year = false);

// The per-year table: one row per design and year of each record (design storms aside):
// name, rain, year, Dprecip, Drunon, Drunoff (the results' depth unit), overflows,
// longest_ponding_h, capture_pct, rain_days and the year's day-depth percentiles (mm or in),
// headed as the output schema says.
// Each pollutant's columns follow the per-year table's own.
std::vector<std::string> per_year_header(UnitSystem units,
                                         std::span<const std::string> pollutants = {});
std::vector<std::vector<std::string>> per_year_rows(const std::string& name, const Evaluation& e);

// Throws Error unless `output` is none of `inputs` (an output never replaces an input):
// the program's one guard, platform/file_names.h.
using pondara::check_not_an_input;

// The site of a study's design table. `inputs` holds the files read so far (the table) and
// gains the rainfall and soils files the site reads; an output that is one of them is refused
// before the site reads anything, and again once its files are known.
std::unique_ptr<const StudySite> open_study_site(const DesignTable& table, const std::string& soils,
                                                 const std::string& output,
                                                 std::vector<std::string>& inputs);

// Throws Error when the per-year table would replace an input or the output.
void check_per_year_output(const std::string& per_year, const std::string& output,
                           const std::vector<std::string>& inputs);

// Reads a design table and its files and runs every design; writes RESULTS.csv and, when
// per_year names a file, the per-year table. The designs are computed by `engine` (this
// process's threads when empty; the command line under mpirun passes the ranks'): every
// process it runs on reads the inputs, the one that reports writes the tables and returns
// true; the others return false.
bool run_command(const std::string& designs, const std::string& output, const TableOptions& options,
                 const std::string& soils, const RunSettings& settings,
                 const std::string& per_year = {}, const ItemEngine& engine = {});

}  // namespace pondara::studies
