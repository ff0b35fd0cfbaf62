#include "python/design_runs.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

#include "model/io/pondara_us.h"
#include "model/pondara.h"
#include "model/report/unit_labels.h"
#include "platform/error.h"
#include "shell/batch/input_checks.h"
#include "shell/batch/parallel_runs.h"
#include "shell/batch/rainfall.h"
#include "shell/batch/summary_row.h"

namespace pondara {

namespace {

double rundays_of(const KeywordDesign& design, const RainfallRecord& record) {
  const auto given = design.values.find("rundays");
  if (given == design.values.end()) return whole_record_rundays(record.size());
  const double fields[] = {given->second};
  try {
    check_design({}, 0, fields);
  } catch (const Error& e) {
    throw Error(e.detail());
  }
  return given->second;
}

// The records the batch would have read for the run: it reads no further than rundays.
std::shared_ptr<const RainfallRecord> records_of_run(const NamedRecord& named, double rundays) {
  const RainfallRecord& record = *named.record;
  const std::size_t needed = rainfall_records_needed(rundays);
  if (record.size() < needed) {
    if (named.whole_file) {
      // As the batch says it: the first missing line follows the header and the records.
      throw Error("Internal size mismatch: the run needs " + std::to_string(needed) +
                      " hourly records after the header line, the file has " +
                      std::to_string(record.size()),
                  named.path, static_cast<long>(record.size()) + 2);
    }
    throw Error("the run needs " + std::to_string(needed) + " hourly records, the record has " +
                std::to_string(record.size()) +
                (named.path.empty() ? std::string() : " (read from " + named.path + ")"));
  }
  if (record.size() == needed) return named.record;
  auto part = std::make_shared<RainfallRecord>(record);
  part->time.resize(needed);
  part->precipitation.resize(needed);
  part->pet.resize(needed);
  return part;
}

// Calls task(i) for i < n on `jobs` threads. Items above a failed one are not started;
// the failure of the lowest item is thrown, as run i + 1.
template <class Task>
void side_by_side(std::size_t n, unsigned jobs, Task task) {
  std::vector<std::exception_ptr> failures(n);
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> lowest_failure{n};
  auto work = [&] {
    for (std::size_t i = next++; i < n; i = next++) {
      if (i > lowest_failure.load()) continue;
      try {
        task(i);
      } catch (...) {
        failures[i] = std::current_exception();
        std::size_t seen = lowest_failure.load();
        while (i < seen && !lowest_failure.compare_exchange_weak(seen, i)) {
        }
      }
    }
  };
  const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(threads_for_jobs(jobs), n));
  if (threads <= 1) {
    work();
  } else {
    std::vector<std::jthread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (!failures[i]) continue;
    try {
      std::rethrow_exception(failures[i]);
    } catch (const Error& e) {
      throw e.in_run(static_cast<int>(i + 1));
    }
  }
}

const NamedRecord& record_for(const std::vector<NamedRecord>& records, std::size_t i) {
  return records.size() == 1 ? records[0] : records[i];
}

void check_pairing(std::size_t designs, std::size_t records) {
  if (records == 1 || records == designs) return;
  throw Error("designs and records do not pair: " + std::to_string(designs) + " designs, " +
              std::to_string(records) + " records (give one record for all, or one per design)");
}

}  // namespace

DesignRun run_design(const KeywordDesign& design, const NamedRecord& record,
                     const SoilsTable& soils, bool hourly) {
  check_keyword_design(design);
  const double rundays = rundays_of(design, *record.record);
  DesignRun run;
  run.design = design_in_own_units(design, rundays);
  double span_h = 0;  // the hours the run simulated
  try {
    const std::shared_ptr<const RainfallRecord> records = records_of_run(record, rundays);
    const CoreDesign core = core_design(design, rundays);
    SimulationOptions opt;
    opt.pi = core.pi;
    opt.record = hourly;
    RunDetails details = simulate(core.design, *records, soils, opt);
    span_h = details.forcing.grid.stime;
    const bool us = design.units == UnitSystem::US;
    run.results = us ? us_results_of(results_of(details)) : results_of(details);
    // As the batch checks its row; the area ratio (0 here) is an input, not a result.
    check_run_results(summary_row_of(run.design, 0, run.results).values());
    if (hourly) {
      // Scaled as the _WB file scales them, so the two agree to the bit.
      const ReportUnits& units = us ? kUsReportUnits : kMetricReportUnits;
      run.hourly = std::move(details.loop.hourly.rows());
      for (HourRow& row : run.hourly) {
        for (std::size_t c = 1; c <= 7; ++c) row[c] = row[c] * units.length;
      }
    }
  } catch (const Error& e) {
    if (!e.file().empty()) throw;
    // A failure of the computation itself says which design failed, as the batch does.
    throw Error(e.detail() + " (" + design_text(run_line_fields(design, run.design)) + ")");
  }
  run.metrics = study_metrics(run.results, span_h);
  return run;
}

std::vector<DesignRun> run_designs(const std::vector<KeywordDesign>& designs,
                                   const std::vector<NamedRecord>& records, const SoilsTable& soils,
                                   unsigned jobs) {
  check_pairing(designs.size(), records.size());
  std::vector<DesignRun> runs(designs.size());
  side_by_side(designs.size(), jobs, [&](std::size_t i) {
    runs[i] = run_design(designs[i], record_for(records, i), soils, false);
  });
  return runs;
}

std::vector<Sizing> size_designs(const std::vector<KeywordDesign>& designs,
                                 const std::vector<NamedRecord>& records, const SoilsTable& soils,
                                 const SizingRequest& request, unsigned jobs) {
  check_pairing(designs.size(), records.size());
  if (!model_name(request.vary) || request.vary == "rundays") {
    throw Error("cannot size by '" + request.vary +
                "': vary a design value such as Rd, Arg, "
                "dmin, Srz or St");
  }
  std::vector<Sizing> sizings(designs.size());
  side_by_side(designs.size(), jobs, [&](std::size_t i) {
    const KeywordDesign& design = designs[i];
    const NamedRecord& record = record_for(records, i);
    sizings[i] = size_design(request.targets, request.range, [&](double value) {
      const DesignRun run = run_design(design.with(request.vary, value), record, soils, false);
      return Evaluation{run.design, run.results, run.metrics};
    });
  });
  return sizings;
}

}  // namespace pondara
