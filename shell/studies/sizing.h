#pragma once
// Sizing: for each design, the smallest value of one input (by default Rd, the facility
// area as a percentage of the tributary area) at which every target holds, found by
// climbing from the low end of the range with candidates aimed by what the runs so far
// showed, then narrowing the bracket down to the tolerance.

#include <atomic>
#include <cstdint>
#include <cstddef>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/studies/cost_table.h"
#include "shell/studies/design_table.h"
#include "shell/studies/sampling.h"
#include "shell/studies/study.h"

namespace pondara::studies {

// "metric<=number" (or <, >=, >): a metric or one of the twelve results of RESULTS.csv.
struct Target {
  enum class Op { le, lt, ge, gt };
  std::string metric;
  Op op = Op::le;
  double value = 0;
  std::string text;  // as written

  // A service_life of NaN (no year fails) holds as infinite.
  bool holds(double v) const;
};

// Throws Error naming the target: no comparison, an unknown metric, a value that is not a
// number.
Target parse_target(const std::string& text);
// The doubt about a target on a percentage given as a fraction (capture_pct>=0.9, which
// every design meets); "" when none.
std::string target_doubt(const Target& t);

// The metrics of `e` that the targets decide: the targets on overflows
// (overflows_per_year, max_overflows_in_a_year), the longest ponding (max_ponding_h) and
// capture (capture_pct) apply to each year of its records, to the year's overflows,
// longest_ponding_h and capture_pct. service_life: whole years of service before the first
// year failing one (NaN when none fails or none applies); p_year_over_overflow_target: the
// share of years whose overflows fail the overflow targets (NaN without one).
void add_year_target_metrics(Evaluation& e, const std::vector<Target>& targets);
// Throws Error for a target on a pollutant's column (TSS_load_reduction) whose pollutant is
// not among `pollutants`.
void check_pollutant_targets(const std::vector<Target>& targets,
                             const std::vector<Pollutant>& pollutants);

// "LO:HI" as --range gives it (an empty text included: a range given empty is no range).
// Throws Error naming the option unless both are numbers.
std::pair<double, double> parse_range(const std::string& text);

struct SizingSettings {
  Input vary = Input::Rd;
  std::optional<double> lo, hi;  // default for Rd: 1 to 50 %; required for other inputs
  double tolerance = 0.1;        // in the varied input's unit
  std::size_t samples = 0;       // sizes evaluated between the ends before the search
  std::vector<Target> targets;
  unsigned jobs = 0;
  // A candidate below the size ends its run once every target fails for good (each an
  // upper limit on a count that only grows: overflows, ponding); false runs each to its
  // end. The sizes, metrics, counts and notes are the same either way.
  bool decide_early = true;
  std::function<void(std::size_t, std::size_t)> progress;
  // Set from any thread: no further evaluation starts and the sizing throws (side_by_side).
  const std::atomic<bool>* stop = nullptr;
  // Reliability sizing: with `reliability`, the smallest size at which at least that share
  // of the `draws` samples of the uncertain inputs meets every target. Sample k of design d
  // is drawn from (seed, d, k) as the uncertainty study draws it, and the same samples are
  // run at every size (common random numbers).
  std::vector<Uncertain> uncertain;
  std::size_t draws = 0;
  std::uint64_t seed = 0;
  std::optional<double> reliability;  // 0 < P <= 1
  // The site's doubts (StudySite::doubts) are refused, not warned about.
  bool strict = false;
  // Unit costs: SIZING.csv prices each design at the size found (cost_table.h).
  std::optional<CostRates> costs;
  // Mark in a column `chosen` the cheapest design of each site that met every target.
  bool choose_cheapest = false;
};

// The size command's options as a front end is given them (the command line's options,
// the Python module's keywords), before the sizing's rules make settings of them.
struct SizingOptions {
  std::string vary = "Rd";
  std::optional<std::pair<double, double>> range;
  double tolerance = 0.1;
  // The sizes evaluated between the range's ends before the search (default none); with
  // uncertain inputs, the number of samples drawn, which must then be given.
  std::optional<std::size_t> samples;
  std::vector<std::string> targets;    // "METRIC<=NUMBER" each
  std::vector<std::string> uncertain;  // "NAME=DIST(...)" each
  std::optional<std::string> seed;     // only with uncertain inputs (default 1)
  std::optional<double> reliability;
  unsigned jobs = 0;
  bool strict = false;
  std::optional<CostRates> costs;  // the cost table as read
  std::string choose;              // "cheapest", or "" for no choice
};

// The settings of `options`, refused as the size command refuses them: an unknown input to
// vary, uncertain inputs without samples, a seed without them, a target that does not
// parse, a choice other than cheapest or one without costs, and what sizing_range refuses. Throws
// Error naming the option.
SizingSettings sizing_settings(const SizingOptions& options);

// The range a sizing searches. Throws Error for an empty range, a tolerance that is not
// positive, an input that is not a size, or a missing range; with uncertain inputs, for a
// reliability outside (0, 1], no samples, or the sized input also uncertain.
std::pair<double, double> sizing_range(const SizingSettings& s);

struct SizingResult {
  std::optional<double> size;   // the smallest size found; none when none works
  double at = 0;                // the size the evaluation is of (HI when none works)
  Evaluation evaluation;        // metrics at that size
  std::size_t simulations = 0;  // model runs this design took
  // What they cost, in whole runs: a run ended early counts the share of its record it ran.
  double work = 0;
  std::string note;                   // why no size works, or what to beware of
  std::vector<std::string> warnings;  // targets not monotone over the range
  // Reliability sizing: the share of samples meeting every target at `at`, and for each
  // sample, in draw order, the smallest size found where it meets every target (kNoSize
  // when none in the range does): its own smallest size to the tolerance where that
  // decides the size found, a size above it farther away. The share known at any size is
  // the share of these at most that size (share_within), exact at `at`.
  std::optional<double> share;
  std::vector<double> sample_sizes;
  // The target that sets the size: the last to be met as the size grows, the one failing
  // just below the size found (several, "; " between them, when they fail there together,
  // within the tolerance of each other; a candidate ended early there names only those it
  // had failed). Empty when every target holds at the low end, when no size works, and for
  // a reliability sizing, whose share joins the targets.
  std::string governing;
};

// A sample's size when no size in the range works for it.
inline constexpr double kNoSize = std::numeric_limits<double>::infinity();

// The share of `sizes` at most `x`.
double share_within(const std::vector<double>& sizes, double x);

// Refuses, naming the target and the design, a target whose metric no record of a design
// can give: a design storm's (drawdown_h, storm_overflow_depth) on a design without a
// design-storm record, or a rain day's or year's (max_overflows_in_a_year, the day-depth
// percentiles, the storm captures) on one that runs on design storms alone. Else the
// target would compare NaN and silently fail for every size.
void check_targets_apply(const StudySite& site, const std::vector<Target>& targets);

// Sizes one design. `threads` evaluate the sizes asked for between the ends side by side
// (SizingSettings::samples) and, for a reliability sizing, the samples; the search itself
// takes one candidate at a time, so its path, sizes and counts do not depend on them.
SizingResult size_design(const StudySite& site, const StudyDesign& design, const SizingSettings& s,
                         unsigned threads = 1);

// Reliability sizing's share: the share of the `s.draws` samples of design `design` of the
// site (drawn as the sizing draws them) meeting every target at each of `sizes`, the same
// samples at every size. Throws Error without uncertain inputs or samples.
std::vector<double> shares_at(const StudySite& site, std::size_t design, const SizingSettings& s,
                              const std::vector<double>& sizes, unsigned threads = 1);

// Every design of the site, side by side. A design in memory that fails is named by its
// place in the list (run i + 1).
std::vector<SizingResult> size_designs(const StudySite& site, const SizingSettings& s);

// SIZING.csv: the design's columns with the size in the varied column (added when the
// table has none), then the metrics at that size (of the design as given, without draws),
// p_meets_targets for a reliability sizing (else the target that governs), the simulations
// and the note; with costs, the costs at the size found (empty where none is), and with the
// choice, `chosen` (which size_command fills in, since it compares the rows).
std::vector<std::string> sizing_header(const DesignTable& table, const SizingSettings& s);
std::vector<std::string> sizing_row(const DesignTable& table, const DesignRow& row,
                                    const SizingSettings& s, const SizingResult& r);

// The options the choice compares, one per design: its site, whether its sizing found a
// size (met every target, and the reliability), its life-cycle cost there.
std::vector<CostOption> cost_options(const DesignTable& table, const SizingSettings& s,
                                     const std::vector<SizingResult>& results);

// The table a reliability sizing writes beside SIZING.csv: each sample's smallest size found
// to meet every target (SizingResult::sample_sizes), one row per design and sample (name,
// sample, the varied input; empty where no size in the range works), from which the share
// known to meet the targets at any size follows without running anything again.
// SIZING.csv's stem with "_samples".
std::string sizing_samples_path(const std::string& output);
std::vector<std::string> sizing_samples_header(const DesignTable& table, const SizingSettings& s);

// Reads the designs and their files, sizes every design and writes SIZING.csv and, when
// per_year names a file, each design's per-year table at the size found (at the range's
// top when none works), and for a reliability sizing the samples' sizes
// (sizing_samples_path). Warnings go to `warn`, one line each. The designs are sized by
// `engine` as run_command's are; true on the process that wrote the tables. With the
// choice, `told` is given its text (choice_text), one line per site.
bool size_command(const std::string& designs, const std::string& output,
                  const TableOptions& options, const std::string& soils,
                  const SizingSettings& settings,
                  const std::function<void(const std::string&)>& warn,
                  const std::string& per_year = {}, const ItemEngine& engine = {},
                  const std::function<void(const std::string&)>& told = {});

}  // namespace pondara::studies
