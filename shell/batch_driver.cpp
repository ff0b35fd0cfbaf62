#include "shell/batch_driver.h"

#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <sstream>
#include <type_traits>
#include <utility>

#include "model/contract.h"
#include "model/pondara.h"
#include "model/report/pondara_us.h"
#include "platform/error.h"
#include "platform/file_names.h"
#include "shell/batch_runs.h"
#include "shell/input_checks.h"
#include "shell/memory_reuse.h"
#include "shell/parallel_runs.h"
#include "shell/rainfall.h"
#include "shell/run_definition.h"
#include "shell/summary_file.h"

namespace pondara {

namespace {

constexpr const char* kFileExt = ".txt";
constexpr double kSd = 0.35;            // depression storage [cm in both unit systems]
constexpr double kRsoilnumber = 2;      // root zone: loamy sand
constexpr double kSsoilnumber = 1;      // storage layer: sand
constexpr double kKrz = 10;             // [cm/h, or in/h in a US batch]
constexpr double kKst = 15;
constexpr double kTributaryArea = 1000; // [m2] before the unit factor

// Area factors of the driver (deliberately rounded: they are part of the results).
struct AreaFactors {
  double C1;  // for the facility area
  double C2;  // for the tributary area
};
AreaFactors area_factors(double units) {
  if (units == 1) return {1, 1};
  return {10.76, 0.0002471027206009538};
}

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
  explicit RainfallCache(double units) : units_(units) {}

  void expect_use(const RecordKey& key) { ++uses_[key]; }

  // The record, read or cached, kept for the runs still to read it. For the check before
  // the runs, which uses nothing up.
  void check(const RecordKey& key) { fetch(key, false); }

  // The record for one run.
  std::shared_ptr<const Matrix> take(const RecordKey& key) { return fetch(key, true); }

 private:
  std::shared_ptr<const Matrix> fetch(const RecordKey& key, bool use) {
    {
      const std::lock_guard lock(mutex_);
      if (auto it = cache_.find(key); it != cache_.end()) {
        std::shared_ptr<const Matrix> m = it->second;
        if (use) used_once(key);
        return m;
      }
    }
    std::shared_ptr<const Matrix> m = read_rainfall(key.first, key.second, units_);
    const std::lock_guard lock(mutex_);
    if (use) used_once(key);
    const auto uses = uses_.find(key);
    const std::size_t bytes = m->values.size() * sizeof(double);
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
      bytes_ -= it->second->values.size() * sizeof(double);
      cache_.erase(it);
    }
  }

  static constexpr std::size_t kBudgetBytes = std::size_t{256} << 20;
  double units_;
  std::mutex mutex_;
  std::map<RecordKey, std::size_t> uses_;  // runs still to take each record
  std::map<RecordKey, std::shared_ptr<const Matrix>> cache_;
  std::size_t bytes_ = 0;
};

ModelInputs model_inputs(const Matrix& VarMtrx, std::size_t row, double units,
                         std::shared_ptr<const Matrix> nprecip) {
  auto v = [&](std::size_t col) { return VarMtrx(row, col - 1); };
  const AreaFactors f = area_factors(units);
  ModelInputs in;
  in.nprecip = std::move(nprecip);
  in.Sd = kSd;
  in.rundays = v(1);
  in.avet = v(2);
  in.Summary = 0;
  in.Record = 0;
  in.dmin = v(3);
  in.Srz = v(4);
  in.St = v(5);
  in.Rsoilnumber = kRsoilnumber;
  in.Ssoilnumber = kSsoilnumber;
  in.Nsoilnumber = v(6);
  in.Krz = kKrz;
  in.Kst = kKst;
  in.Kcz = v(7);
  in.Urate = v(8);
  in.CN = v(9);
  in.EIA = v(10);
  const double Rd = v(11);
  in.TribA = f.C2 * kTributaryArea;
  in.Arg = Rd / 100 * kTributaryArea * f.C1;
  return in;
}

std::span<const double> design_of(const RunDefinition& def, std::size_t i) {
  return {def.VarMtrx.values.data() + i * def.VarMtrx.cols, def.VarMtrx.cols};
}

SummaryRow summary_row(const ModelInputs& in, double Rd, const ModelResults& r) {
  const double StayDpth = r.Dprecip - r.Drunoff - r.Dudrain;
  return {in.dmin,    in.Srz,    in.St,      in.Nsoilnumber, in.Kcz,    in.Urate,
          in.CN,      in.EIA,    Rd,         r.Dprecip,      r.Drunon,  r.Drunoff,
          r.Devap,    r.Drecharge, r.Dudrain, StayDpth,      r.tctpmax, r.inot};
}

static_assert(std::is_same_v<SummaryRow, decltype(RunOutcome::row)>,
              "a run's outcome carries one summary row");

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
    env.soils_table = resolve(s.workdir, "soilsQAV.txt").string();
  }

  BatchSettings settings;
  std::filesystem::path outname;
  std::string varfile;
  RunDefinition def;
  std::vector<std::string> paths;  // rainfall file of each run
  RainfallCache rainfall;
  ModelEnvironment env;  // echo left null: each run gets its own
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
  check_output_stem(s.output, resolve(s.workdir, concat_file_name({s.output})));
  for (std::size_t i = 0; i < def.runs; ++i) {
    const std::string& path = impl_->paths[i];
    try {
      const std::size_t records = rainfall_records_needed(def.VarMtrx(i, 0));
      if (!std::filesystem::exists(path)) {
        throw Error("File not found. (the rainfall stem '" + def.stems[i] + "' is element " +
                        std::to_string(def.stem_element[i]) +
                        " of the run-definition file read as tab-separated texts)",
                    path);
      }
      impl_->rainfall.check({path, records});
    } catch (const Error& e) {
      throw e.in_run(static_cast<int>(i + 1));
    }
  }
  check_soils_table(impl_->env.soils_table);
  check_outputs_are_no_inputs();

  // The format runs the counted lines only; a longer file usually means a forgotten count.
  const FurtherLines more = further_lines(impl_->varfile, static_cast<long>(def.runs) + 3);
  if (s.warn && more.count > 0) {
    s.warn(impl_->varfile + ": line 1 counts " + std::to_string(def.runs) + " run" +
           (def.runs == 1 ? "" : "s") + ", but " + std::to_string(more.count) +
           " more run line" + (more.count == 1 ? " follows" : "s follow") + " (from line " +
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
    check_output_is_no_input(concat_file_name({outpre, kFileExt}), "the report of run " +
                             std::to_string(i + 1), inputs);
    check_output_is_no_input(concat_file_name({outpre, "_WB", kFileExt}),
                             "the water balance of run " + std::to_string(i + 1), inputs);
  }
}

std::string BatchRuns::details_stem(std::size_t i) const {
  const BatchSettings& s = impl_->settings;
  return resolve(s.workdir, concat_file_name({s.output, "_", std::to_string(i + 1)})).string();
}

RunOutcome BatchRuns::compute(std::size_t i, bool keep_echo) {
  const Impl& c = *impl_;
  const int run = static_cast<int>(i + 1);
  RunOutcome outcome;
  outcome.run = i;
  outcome.computed = true;
  std::ostringstream echo;
  try {
    const std::size_t records = rainfall_records_needed(c.def.VarMtrx(i, 0));
    std::shared_ptr<const Matrix> record = impl_->rainfall.take({c.paths[i], records});
    ModelInputs in = model_inputs(c.def.VarMtrx, i, c.settings.units, std::move(record));
    in.outpre = c.settings.output;
    if (c.settings.details) {
      in.Summary = 1;
      in.Record = 1;
      in.outpre = details_stem(i);
    }
    ModelEnvironment env = c.env;
    env.echo = keep_echo ? &echo : nullptr;
    const ModelResults r = c.settings.units == 1 ? pondara(in, env) : pondara_us(in, env);
    outcome.row = summary_row(in, c.def.VarMtrx(i, 10), r);
    check_run_results(outcome.row);
  } catch (const Error& e) {
    // A failure of the computation itself (no file to blame) says which design failed.
    const Error told = e.file().empty() ? Error(e.detail() + " (" +
                                                    design_text(design_of(c.def, i)) + ")")
                                        : e;
    outcome.failure = std::make_exception_ptr(told.in_run(run));
  } catch (...) {
    outcome.failure = std::current_exception();
  }
  if (keep_echo) outcome.echo = std::move(echo).str();
  return outcome;
}

BatchResult run_batch_with(const BatchSettings& settings, const BatchProgress& progress,
                           unsigned threads, RemoteRuns* remote) {
  keep_freed_memory_for_reuse();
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
