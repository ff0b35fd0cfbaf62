#pragma once
// Monte Carlo studies: every design of a site run on N samples of its uncertain inputs,
// one row per design and sample (SAMPLES.csv), and per design each metric's mean and
// percentiles and the share of samples meeting every target (SUMMARY.csv). Each row is made
// from its item number alone (design d = item / N, sample k = item % N + 1), so that
// threads, ranks and a resumed run all write the same bytes.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shell/batch/parallel_runs.h"
#include "shell/studies/sampling.h"
#include "shell/studies/cost_table.h"
#include "shell/studies/sizing.h"
#include "shell/studies/study.h"

namespace pondara::studies {

struct UncertaintySettings {
  std::vector<Uncertain> uncertain;
  std::size_t samples = 0;
  std::uint64_t seed = 0;
  std::vector<Target> targets;
  unsigned jobs = 0;
  // (rows done, rows in all), on the calling thread.
  std::function<void(std::size_t, std::size_t)> progress;
  // Set from any thread: no further sample starts; the rows done so far are kept.
  const std::atomic<bool>* stop = nullptr;
  // The site's doubts (StudySite::doubts): given to warn, or refused when strict.
  bool strict = false;
  std::function<void(const std::string&)> warn;
  // Unit costs: each sample's costs (of the design as drawn) and, in the summary, their
  // means (the design's own when no drawn input changes its size or depths).
  std::optional<CostRates> costs;
};

// Throws Error: no uncertain input, no samples, a name given twice.
void check_uncertainty(const UncertaintySettings& s);

class UncertaintyStudy {
 public:
  // Checks the settings against every design (a draw range without weight is refused here,
  // before any simulation).
  UncertaintyStudy(const StudySite& site, UncertaintySettings settings);

  const StudySite& site() const { return site_; }
  const UncertaintySettings& settings() const { return settings_; }
  std::size_t items() const { return site_.designs().size() * settings_.samples; }

  // SAMPLES.csv: name, sample, the drawn values (with units), the twelve results and the
  // metrics as the run command writes them, meets_targets when there are targets, and the
  // costs with a cost table.
  std::vector<std::string> header() const;
  // The row of one item, computed from its number alone. Thread-safe.
  std::vector<std::string> row(std::size_t item) const;

  // SUMMARY.csv from the rows of SAMPLES.csv (all of them): the design's name, its table's
  // other columns as written, samples, each
  // metric's mean, p05, p50 and p95 (linear between order statistics), p_meets_targets, and
  // with a cost table the mean of each cost.
  std::vector<std::string> summary_header() const;
  std::vector<std::vector<std::string>> summary_rows(
      const std::vector<std::vector<std::string>>& rows) const;

 private:
  const StudySite& site_;
  UncertaintySettings settings_;
  std::vector<std::string> units_;  // of each uncertain input, as the header names it
};

// The p-th percentile (0..100) of `sorted` values, linear between order statistics.
double percentile_of(const std::vector<double>& sorted, double p);

// SUMMARY.csv's cells of one metric from its cells in the samples of one design: mean, p05,
// p50 and p95 of those that are numbers, four empty cells when none is. With
// empty_is_infinite (a service life no year ends), the empty cells count as infinite when
// another is a number.
std::vector<std::string> summary_cells(const std::vector<std::string>& cells,
                                       bool empty_is_infinite = false);
// p_meets_targets from the meets_targets cells of one design's samples (not empty).
std::string share_cell(const std::vector<std::string>& meets);

// Computes the rows from rows.size() on, appending each to `rows` in item order; `saved`
// (if given) is called with the rows so far from time to time (every `save_every` rows), so
// a run killed outright still leaves most of its work. When settings.stop is set, the rows
// under way finish, the rows done stay in `rows` and an Error saying the study was stopped
// is thrown; any other failure is thrown as well, with the rows before it kept.
void run_uncertainty(
    const UncertaintyStudy& study, std::vector<std::vector<std::string>>& rows,
    const std::function<void(const std::vector<std::vector<std::string>>&)>& saved = {},
    std::size_t save_every = 0);

// The file beside SAMPLES.csv that records the study its rows belong to (SAMPLES.csv.study):
// the seed, the samples, the uncertain inputs, the targets and digests of the designs, their
// records and the soils table, one "key<TAB>value" a line under a "key<TAB>value" header.
// SAMPLES.csv itself stays a plain table for every reader.
std::string study_record_path(const std::string& samples_path);
std::string study_record(const UncertaintyStudy& study);

// Reads SAMPLES.csv back for --resume: the rows it holds, complete and in order. Throws Error
// when its header is not `header` (another command wrote it), a row is not the item it
// stands for, a row's drawn values are not the ones its seed draws (the row was edited, or
// drawn with another seed or distribution), or the study record beside it names another
// seed, sample count, uncertain input or target, or other designs, records or soils. A missing file
// gives no rows.
std::vector<std::vector<std::string>> rows_to_resume(const UncertaintyStudy& study,
                                                     const std::string& path);

// The command: reads the designs, writes SAMPLES.csv (output) and SUMMARY.csv (summary, if
// given). On a stop (SIGINT, SIGTERM) or a failure, SAMPLES.csv holds the rows done.
// The samples are computed by `engine` (this process's threads when empty; across MPI ranks
// with compute_items_on_ranks), every process reading the designs itself; `reports` is false
// on the processes that only help, which then write nothing and return false.
bool uncertainty_command(const std::string& designs, const std::string& output,
                         const std::string& summary, const TableOptions& options,
                         const std::string& soils, const UncertaintySettings& settings, bool resume,
                         const ItemEngine& engine = {}, bool reports = true);

}  // namespace pondara::studies
