#include "shell/batch/batch_driver.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <sstream>
#include <type_traits>
#include <utility>

#include "model/design_fields.h"
#include "model/io/contract.h"
#include "model/io/pondara_files.h"
#include "model/plausibility.h"
#include "platform/error.h"
#include "platform/file_names.h"
#include <system_error>
#include "shell/batch/batch_runs.h"
#include "shell/batch/input_checks.h"
#include "shell/batch/parallel_runs.h"
#include "shell/batch/rainfall.h"
#include "shell/batch/run_definition.h"
#include "shell/batch/summary_file.h"

namespace pondara {

namespace {

constexpr const char* kFileExt = ".txt";

// A relative name is found in workdir; in the current directory it stays as typed, so the
// names the reports and messages print are the user's own.
std::filesystem::path resolve(const std::filesystem::path& workdir, const std::string& name) {
  const std::filesystem::path p(name);
  if (p.is_absolute() || workdir.empty() || workdir == ".") return p;
  return workdir / p;
}

using RecordKey = std::pair<std::string, std::size_t>;  // rainfall file, records read

// Rainfall records shared by the runs that read the same file, within a memory budget:
// beyond it a record is read again when its run comes. A record leaves the cache once the
// last run that reads it has taken it, so what stays is bounded by the budget and by the
// records still to be used, not by the number of runs. Safe for concurrent runs; a file is
// read outside the lock, so two runs may both read one that is not cached yet.
class RainfallCache {
 public:
  explicit RainfallCache(UnitSystem units) : units_(units) {}

  void expect_use(const RecordKey& key) { ++uses_[key]; }

  // The record, read or cached, kept for the runs still to read it. For the check before
  // the runs, which uses nothing up.
  std::shared_ptr<const RainfallRecord> check(const RecordKey& key) { return fetch(key, false); }

  // The record for one run.
  std::shared_ptr<const RainfallRecord> take(const RecordKey& key) { return fetch(key, true); }

 private:
  static std::size_t bytes_of(const RainfallRecord& r) { return 3 * r.size() * sizeof(double); }

  std::shared_ptr<const RainfallRecord> fetch(const RecordKey& key, bool use) {
    {
      const std::lock_guard lock(mutex_);
      if (auto it = cache_.find(key); it != cache_.end()) {
        std::shared_ptr<const RainfallRecord> m = it->second;
        if (use) used_once(key);
        return m;
      }
    }
    std::shared_ptr<const RainfallRecord> m = read_rainfall(key.first, key.second, units_);
    const std::lock_guard lock(mutex_);
    if (use) used_once(key);
    const auto uses = uses_.find(key);
    const std::size_t bytes = bytes_of(*m);
    if (uses != uses_.end() && uses->second > 0 && bytes_ + bytes <= kBudgetBytes &&
        cache_.emplace(key, m).second) {
      bytes_ += bytes;
    }
    return m;
  }

  void used_once(const RecordKey& key) {
    const auto uses = uses_.find(key);
    if (uses == uses_.end() || uses->second == 0) return;
    if (--uses->second > 0) return;
    if (auto it = cache_.find(key); it != cache_.end()) {
      bytes_ -= bytes_of(*it->second);
      cache_.erase(it);
    }
  }

  static constexpr std::size_t kBudgetBytes = std::size_t{256} << 20;
  UnitSystem units_;
  std::mutex mutex_;
  std::map<RecordKey, std::size_t> uses_;  // runs still to take each record
  std::map<RecordKey, std::shared_ptr<const RainfallRecord>> cache_;
  std::size_t bytes_ = 0;
};

// The model inputs of one run, in the batch's units: the design read from its line of the
// run-definition file over the values every batch fixes.
ModelInputs model_inputs(const Matrix& VarMtrx, std::size_t row, UnitSystem units,
                         std::shared_ptr<const RainfallRecord> nprecip) {
  ModelInputs in;
  static_cast<Design&>(in) = Design::batch_defaults();
  in.nprecip = std::move(nprecip);
  in.Summary = 0;
  in.Record = 0;
  // The run line's fields in the vocabulary's order; Rd, which no Design holds, makes the
  // facility area of the batch's tributary area.
  std::size_t col = 0;
  double Rd = 0;
  for (const DesignField& f : design_fields()) {
    if (f.batch_name == nullptr) continue;
    const double v = VarMtrx(row, col++);
    if (f.input == DesignInput::Rd) {
      Rd = v;
    } else {
      in.*f.member = v;
    }
  }
  in.TribA = batch_tributary_area(units);
  in.Arg = facility_area(Rd, Design::batch_defaults().TribA, units);
  return in;
}

std::span<const double> design_of(const RunDefinition& def, std::size_t i) {
  return {def.VarMtrx.values.data() + i * def.VarMtrx.cols, def.VarMtrx.cols};
}

// The soils table, read and checked once, by the check before the runs (or, on the other
// ranks of an MPI batch, by the first run that needs it), and shared by all runs. A table
// that cannot be read fails every run that asks, each in its own name.
class SharedSoilsTable {
 public:
  explicit SharedSoilsTable(std::string path) : path_(std::move(path)) {}

  const SoilsTable& get() {
    std::call_once(once_, [this] {
      try {
        table_ = read_checked_soils_table(path_);
      } catch (...) {
        failure_ = std::current_exception();
      }
    });
    if (failure_) std::rethrow_exception(failure_);
    return table_;
  }

 private:
  std::string path_;
  std::once_flag once_;
  SoilsTable table_;
  std::exception_ptr failure_;
};

}  // namespace

struct BatchRuns::Impl {
  explicit Impl(const BatchSettings& s)
      : settings(s),
        outname(resolve(s.workdir, concat_file_name({s.output, kFileExt}))),
        varfile(resolve(s.workdir, concat_file_name({s.input, kFileExt})).string()),
        def(read_run_definition(varfile)),
        rainfall(s.units) {
    paths.reserve(def.runs);
    for (std::size_t i = 0; i < def.runs; ++i) {
      paths.push_back(resolve(s.workdir, concat_file_name({def.stems[i], kFileExt})).string());
    }
    // A run whose period is unusable fails when it is checked or computed.
    for (std::size_t i = 0; i < def.runs; ++i) {
      try {
        rainfall.expect_use({paths[i], rainfall_records_needed(def.VarMtrx(i, 0))});
      } catch (const Error&) {
      }
    }
  }

  BatchSettings settings;
  std::filesystem::path outname;
  std::string varfile;
  RunDefinition def;
  std::vector<std::string> paths;  // rainfall file of each run
  RainfallCache rainfall;
  SharedSoilsTable soils{resolve(settings.workdir, "soilsQAV.txt").string()};
};

BatchRuns::BatchRuns(const BatchSettings& settings) : impl_(std::make_unique<Impl>(settings)) {}
BatchRuns::~BatchRuns() = default;

std::size_t BatchRuns::runs() const { return impl_->def.runs; }
const std::vector<std::string>& BatchRuns::stems() const { return impl_->def.stems; }
const std::filesystem::path& BatchRuns::summary_path() const { return impl_->outname; }

void BatchRuns::check_inputs() {
  const RunDefinition& def = impl_->def;
  const BatchSettings& s = impl_->settings;
  // Designs first: they need no file read, and a typo there is the commonest fault.
  for (std::size_t i = 0; i < def.runs; ++i) {
    try {
      check_design(impl_->varfile, static_cast<long>(i) + 3, design_of(def, i));
    } catch (const Error& e) {
      throw e.in_run(static_cast<int>(i + 1));
    }
  }
  check_file_name_length(concat_file_name({s.output, kFileExt}), "--output");
  if (s.details) {
    // The longest of the run files' names: that of the last run's water balance.
    check_file_name_length(
        concat_file_name({s.output, "_", std::to_string(def.runs), "_WB", kFileExt}),
        "--output (with --details)");
  }
  check_output_stem(s.output, resolve(s.workdir, concat_file_name({s.output})));
  std::set<std::string> doubted;
  for (std::size_t i = 0; i < def.runs; ++i) {
    const std::string& path = impl_->paths[i];
    try {
      const std::size_t records = rainfall_records_needed(def.VarMtrx(i, 0));
      check_file_name_length(path, "the rainfall stem '" + def.stems[i].substr(0, 24) + "...'");
      std::error_code ec;
      if (!std::filesystem::exists(path, ec)) {
        throw Error("File not found. (the rainfall stem '" + def.stems[i] + "' is element " +
                        std::to_string(def.stem_element[i]) +
                        " of the run-definition file read as tab-separated texts)",
                    path);
      }
      const std::shared_ptr<const RainfallRecord> record = impl_->rainfall.check({path, records});
      // A file in inches read as mm runs without a word and overflows never: say so, once
      // per file (model/plausibility.h).
      if (s.warn && doubted.insert(path).second) {
        for (const std::string& doubt :
             record_doubts(*record, s.units == UnitSystem::SI ? "mm" : "in")) {
          s.warn(Error(doubt, path).what());
        }
      }
    } catch (const Error& e) {
      throw e.in_run(static_cast<int>(i + 1));
    }
  }
  impl_->soils.get();
  check_outputs_are_no_inputs();

  // The format runs the counted lines only; a longer file usually means a forgotten count.
  const FurtherLines more = further_lines(impl_->varfile, static_cast<long>(def.runs) + 3);
  if (s.warn && more.count > 0) {
    s.warn(impl_->varfile + ": line 1 counts " + std::to_string(def.runs) + " run" +
           (def.runs == 1 ? "" : "s") + ", but " + std::to_string(more.count) + " more run line" +
           (more.count == 1 ? " follows" : "s follow") + " (from line " +
           std::to_string(more.first) + "); only the counted runs are run");
  }
}

void BatchRuns::check_outputs_are_no_inputs() const {
  const Impl& c = *impl_;
  std::vector<BatchInput> inputs;
  inputs.push_back({c.varfile, "the run-definition file"});
  inputs.push_back({resolve(c.settings.workdir, "soilsQAV.txt"), "the soils table"});
  for (std::size_t i = 0; i < c.def.runs; ++i) {
    // Runs often share a record: one entry per file keeps the check short.
    if (i > 0 && c.paths[i] == c.paths[i - 1]) continue;
    inputs.push_back({c.paths[i], "the rainfall file of run " + std::to_string(i + 1)});
  }
  check_output_is_no_input(c.outname, "the summary", inputs);
  if (!c.settings.details) return;
  for (std::size_t i = 0; i < c.def.runs; ++i) {
    const std::string outpre = details_stem(i);
    check_output_is_no_input(concat_file_name({outpre, kFileExt}),
                             "the report of run " + std::to_string(i + 1), inputs);
    check_output_is_no_input(concat_file_name({outpre, "_WB", kFileExt}),
                             "the water balance of run " + std::to_string(i + 1), inputs);
  }
}

std::string BatchRuns::details_stem(std::size_t i) const {
  const BatchSettings& s = impl_->settings;
  return resolve(s.workdir, concat_file_name({s.output, "_", std::to_string(i + 1)})).string();
}

RunOutcome BatchRuns::compute(std::size_t i, bool keep_echo) {
  Impl& c = *impl_;
  const int run = static_cast<int>(i + 1);
  RunOutcome outcome;
  outcome.run = i;
  outcome.computed = true;
  std::ostringstream echo;
  try {
    const std::size_t records = rainfall_records_needed(c.def.VarMtrx(i, 0));
    std::shared_ptr<const RainfallRecord> record = c.rainfall.take({c.paths[i], records});
    ModelInputs in = model_inputs(c.def.VarMtrx, i, c.settings.units, std::move(record));
    in.outpre = c.settings.output;
    if (c.settings.details) {
      in.Summary = 1;
      in.Record = 1;
      in.outpre = details_stem(i);
    }
    const RunResults r =
        run_model(c.settings.units, in, c.soils.get(), keep_echo ? &echo : nullptr);
    outcome.row = summary_row_of(in, c.def.VarMtrx(i, 10), r);
    check_run_results(outcome.row.values());
  } catch (const Error& e) {
    // A failure of the computation itself (no file to blame) says which design failed.
    const Error told =
        e.file().empty() ? Error(e.detail() + " (" + design_text(design_of(c.def, i)) + ")") : e;
    outcome.failure = std::make_exception_ptr(told.in_run(run));
  } catch (...) {
    outcome.failure = std::current_exception();
  }
  if (keep_echo) outcome.echo = std::move(echo).str();
  return outcome;
}

BatchResult run_batch_with(const BatchSettings& settings, const BatchProgress& progress,
                           unsigned threads, RemoteRuns* remote) {
  BatchRuns batch(settings);
  const std::size_t runs = batch.runs();

  // Everything that can fail before the runs fails now, so no computed run is lost.
  batch.check_inputs();
  PendingSummary summary(batch.summary_path());

  BatchResult result;
  result.stems = batch.stems();
  result.rows.assign(runs, SummaryRow{});

  std::ostream* const echo = settings.echo;
  InOrderSettings order;
  order.runs = runs;
  order.threads = threads;
  order.bounded_lookahead = echo != nullptr;
  order.remote = remote;
  run_in_order(
      order, [&batch, echo](std::size_t i) { return batch.compute(i, echo != nullptr); },
      [&result, echo](const RunOutcome& o) {
        if (echo != nullptr && !o.echo.empty()) {
          *echo << o.echo;
          echo->flush();
        }
        if (!o.failure) result.rows[o.run] = o.row;
      },
      [&progress, runs](std::size_t done) {
        if (progress) progress(done, runs);
      });

  summary.commit(result.rows, result.stems);
  result.summary_path = batch.summary_path();
  return result;
}

BatchResult run_batch(const BatchSettings& settings, const BatchProgress& progress) {
  return run_batch_with(settings, progress, threads_for_jobs(settings.jobs), nullptr);
}

}  // namespace pondara
