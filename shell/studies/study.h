#pragma once
// Running the designs of a table: each design over its rainfall files, the twelve results
// aggregated over the files, the metrics engineers ask for, and the results table. The
// soils table and every rainfall record are read once and shared by all the simulations.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/design.h"
#include "model/io/contract.h"
#include "model/soils_table.h"
#include "shell/studies/design_table.h"

namespace pondara::studies {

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

  // A metric or one of the twelve results by name; nothing for another name.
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

// The soils table and the rainfall records of a design table, read once. The table must
// outlive the site.
class StudySite {
 public:
  // Reads the soils table (soils_path, or soilsQAV.txt beside the design table when empty)
  // and every row's rainfall files. Throws Error naming the row and column of a file that
  // is missing or unreadable.
  StudySite(const DesignTable& table, const std::string& soils_path,
            const RecordReader& reader = {});

  const DesignTable& table() const { return table_; }
  const SoilsTable& soils() const { return soils_; }
  // The files read: the soils table and the rainfall files, for outputs to steer clear of.
  std::vector<std::string> input_files() const;

  // One design at its inputs, with `change` applied. With a details stem, each file's
  // report and hourly series are written as <stem>.txt and <stem>_WB.txt (<stem>_<k> when
  // the design has several files). Thread-safe. Throws Error naming the design.
  Evaluation evaluate(const DesignRow& row, std::optional<Override> change = {},
                      const std::string& details_stem = {}) const;

 private:
  struct File {
    std::string path;
    UnitSystem depth_units = UnitSystem::SI;
    std::size_t records = 0;  // data lines of the whole file
  };
  const File& file_of(const DesignRow& row, std::size_t k) const;

  const DesignTable& table_;
  std::string soils_path_;
  SoilsTable soils_;
  std::map<std::string, File> files_;  // by the row's text
  std::map<std::pair<std::string, std::size_t>, std::shared_ptr<const RainfallRecord>> records_;
};

// Calls work(0..count-1) on `threads` threads (0: every hardware thread). progress, if any,
// gets (done, count) on the calling thread. The lowest failing index's exception is
// rethrown once the work under way has ended.
void side_by_side(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work,
                  const std::function<void(std::size_t, std::size_t)>& progress = {});

struct RunSettings {
  unsigned jobs = 0;
  std::string details_dir;  // empty: no per-design files
  std::function<void(std::size_t, std::size_t)> progress;
};

// Every design of the table, side by side.
std::vector<Evaluation> run_designs(const StudySite& site, const RunSettings& settings);

// The results table: the design's name, rain and every input as used, the twelve results,
// the metrics and the two date-times; the header names carry the units.
std::vector<std::string> results_header(UnitSystem units);
std::vector<std::string> results_row(const DesignTable& table, const DesignRow& row,
                                     const Evaluation& e);
// Metric columns (the tail of results_header) and their values.
std::vector<std::string> metric_header();
std::vector<std::string> metric_cells(const Evaluation& e);

// Throws Error unless `output` is none of `inputs` (an output never replaces an input).
void check_not_an_input(const std::string& output, const std::vector<std::string>& inputs,
                        const std::string& what);

// Reads a design table and its files and runs every design; writes RESULTS.csv.
void run_command(const std::string& designs, const std::string& output, const TableOptions& options,
                 const std::string& soils, const RunSettings& settings);

}  // namespace pondara::studies
