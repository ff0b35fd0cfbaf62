#include "shell/studies/commands.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <memory>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#ifdef _WIN32
#include <io.h>
#define PONDARA_ISATTY(f) _isatty(_fileno(f))
#else
#include <unistd.h>
#define PONDARA_ISATTY(f) isatty(fileno(f))
#endif

#include "model/design_fields.h"
#include "model/units.h"
#include "platform/error.h"
#include "platform/exit_status.h"
#include "platform/file_names.h"
#include "platform/text.h"
#include "shell/batch/number_option.h"
#include "shell/studies/cost_table.h"
#include "shell/studies/pollutants.h"
#include "shell/studies/sizing.h"
#include "shell/studies/study.h"
#include "shell/studies/sweep.h"
#include "shell/studies/uncertainty.h"

namespace pondara {

using namespace studies;

namespace {

// "run: 12 of 40 designs" rewritten in place on a terminal; nothing when stderr is a pipe
// or a file, so logs and scripts see only the outcome.
std::function<void(std::size_t, std::size_t)> terminal_progress(const char* command) {
  if (!PONDARA_ISATTY(stderr)) return {};
  return [command](std::size_t done, std::size_t all) {
    std::fprintf(stderr, "\r%s: %zu of %zu designs", command, done, all);
    if (done == all) std::fputc('\n', stderr);
    std::fflush(stderr);
  };
}

// The same with the time left, for work whose items take about as long each: "uncertainty:
// 120 of 1000 samples, 3 min 10 s left".
std::function<void(std::size_t, std::size_t)> terminal_progress_left(const char* command,
                                                                     const char* items) {
  if (!PONDARA_ISATTY(stderr)) return {};
  struct Start {
    std::chrono::steady_clock::time_point at = std::chrono::steady_clock::now();
    std::size_t done = 0;
    bool set = false;
  };
  auto start = std::make_shared<Start>();
  return [command, items, start](std::size_t done, std::size_t all) {
    const auto now = std::chrono::steady_clock::now();
    if (!start->set) {
      // A resumed study starts with rows already done: the rate counts from here.
      *start = {now, done - std::min<std::size_t>(done, 1), true};
    }
    const double seconds = std::chrono::duration<double>(now - start->at).count();
    const double rate = seconds > 0 ? static_cast<double>(done - start->done) / seconds : 0;
    std::string left;
    if (rate > 0 && done < all) {
      const auto s = static_cast<long long>(static_cast<double>(all - done) / rate + 0.5);
      left = s >= 3600 ? std::to_string(s / 3600) + " h " + std::to_string(s % 3600 / 60) + " min"
             : s >= 60 ? std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s"
                       : std::to_string(s) + " s";
      left = ", " + left + " left";
    }
    std::fprintf(stderr, "\r%s: %zu of %zu %s%s\033[K", command, done, all, items, left.c_str());
    if (done == all) std::fputc('\n', stderr);
    std::fflush(stderr);
  };
}

// Set by SIGINT or SIGTERM while a study runs: the samples under way finish and the rows done
// are written. A second signal ends the program at once.
std::atomic<bool> g_stop{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void stop_study(int signal_number) {
  g_stop.store(true);
  std::signal(signal_number, SIG_DFL);
}

class StopOnSignals {
 public:
  StopOnSignals() {
    g_stop.store(false);
    int_ = std::signal(SIGINT, stop_study);
    term_ = std::signal(SIGTERM, stop_study);
  }
  ~StopOnSignals() {
    std::signal(SIGINT, int_);
    std::signal(SIGTERM, term_);
  }
  StopOnSignals(const StopOnSignals&) = delete;
  StopOnSignals& operator=(const StopOnSignals&) = delete;

 private:
  void (*int_)(int) = SIG_DFL;
  void (*term_)(int) = SIG_DFL;
};

void warn_on_stderr(const std::string& w) {
  std::cerr << "pondara_multiple: warning: " << w << "\n";
}

}  // namespace

struct StudyCommands::Impl {
  CLI::App* run = nullptr;
  CLI::App* sweep = nullptr;
  CLI::App* size = nullptr;
  CLI::App* uncertainty = nullptr;
  CLI::Option* range_option = nullptr;

  std::string designs, output, details, soils, units, per_year;
  unsigned jobs = 0;
  bool strict = false;
  std::vector<std::string> varies, targets;
  std::string vary = "Rd", range;
  double tolerance = 0.1;
  std::size_t samples = 0;
  std::vector<std::string> uncertain;
  std::vector<std::string> pollutants;
  std::string seed = "1", summary;
  std::optional<double> reliability;
  bool resume = false;
  std::string costs, choose;

  // The cost table, read before any design runs: a mistake in it costs no simulation.
  std::optional<CostRates> cost_rates() const {
    if (costs.empty()) return std::nullopt;
    return read_cost_table(costs);
  }

  UncertaintySettings uncertainty_settings() const {
    UncertaintySettings s;
    for (const std::string& u : uncertain) s.uncertain.push_back(parse_uncertain(u));
    s.samples = samples;
    s.seed = parse_seed(seed);
    for (const std::string& t : targets) s.targets.push_back(parse_target(t));
    s.jobs = jobs;
    s.costs = cost_rates();
    return s;
  }

  TableOptions table_options() const {
    TableOptions o;
    if (!units.empty()) o.units = *parse_unit_system(units);
    o.pollutants = parse_pollutants(pollutants);
    return o;
  }
};

StudyCommands::StudyCommands(CLI::App& app) : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  auto common = [&m](CLI::App* c, const char* what) {
    c->add_option("designs", m.designs, what)->required();
    c->add_option("--output,-o", m.output, "The table to write (CSV)")->required();
    c->add_option("--units,-u", m.units,
                  "Unit system of the model that runs the designs and of columns without a "
                  "unit (default: that of the columns' units, else si)")
        ->check(CLI::IsMember({"si", "us"}, CLI::ignore_case));
  };
  auto with_pollutants = [&m](CLI::App* c) {
    c->add_option("--pollutant", m.pollutants,
                  "NAME:emc=C[,emc_impervious=C][,emc_pervious=C][,emc_rain=C],effluent=C "
                  "(or removal=R %): a pollutant's loads in, out and removed, concentrations "
                  "in mg/L, e.g. 'TSS:emc=60,effluent=10'; repeatable (see docs/quality.md)");
  };
  auto running = [&m](CLI::App* c) {
    c->add_option("--jobs,-j", m.jobs,
                  "Designs computed at once (default 0: every hardware "
                  "thread)")
        ->transform(jobs_rule());
    c->add_option("--soils", m.soils,
                  "Soils table (default: soilsQAV.txt beside the design table)");
    c->add_flag("--strict", m.strict,
                "Refuse what is far outside practice (a record in inches read as mm, a root "
                "zone deeper than 3 m, ...) instead of warning about it");
    c->add_option("--costs", m.costs,
                  "Unit costs COSTS.csv (item,value; see docs/cost.md): adds capital_cost, "
                  "maintenance_cost and life_cycle_cost");
    c->add_option("--per-year", m.per_year,
                  "Also write one row per design and year (CSV): precipitation, inflow, "
                  "overflow, overflows, longest ponding, capture and rain-day percentiles");
  };

  m.run = app.add_subcommand("run", "Run a table of designs (CSV) and write their results");
  common(m.run,
         "Design table DESIGNS.csv: one design per row, columns name[unit] (a results or sizing "
         "table too)");
  m.run->footer(design_inputs_text() + "\n" + output_columns_text(true));
  running(m.run);
  m.run->add_option("--target", m.targets,
                    "METRIC<=NUMBER (or <, >=, >): the targets that decide service_life and "
                    "p_year_over_overflow_target; repeatable");
  with_pollutants(m.run);
  m.run->add_option("--details", m.details,
                    "Also write each design's report DIR/<name>.txt and hourly water balance "
                    "DIR/<name>_WB.txt");

  m.sweep = app.add_subcommand("sweep", "Write the designs of a base table times varied inputs");
  common(m.sweep, "Base design table BASE.csv (a results or sizing table too)");
  m.sweep->footer(design_inputs_text());
  m.sweep->add_option("--vary", m.varies, "NAME=V1,V2,... or NAME=START:STOP:STEP; repeatable")
      ->required();

  m.size = app.add_subcommand(
      "size", "Find each design's smallest size (default Rd) that meets every target");
  common(m.size, "Design table DESIGNS.csv (a results or sizing table too)");
  m.size->footer(output_columns_text(true));
  running(m.size);
  with_pollutants(m.size);
  m.size
      ->add_option("--target", m.targets,
                   "METRIC<=NUMBER (or <, >=, >), e.g. overflows_per_year<=2; repeatable")
      ->required();
  m.size->add_option("--vary", m.vary,
                     "The input to size (default Rd, the facility area in % "
                     "of the tributary area)");
  m.range_option =
      m.size->add_option("--range", m.range, "LO:HI, in the input's unit (default 1:50 for Rd)");
  m.size
      ->add_option("--tolerance", m.tolerance,
                   "Narrow the bracket until it is this narrow (default 0.1)")
      ->transform(number_rule());
  m.size
      ->add_option("--samples", m.samples,
                   "Sizes evaluated between the range's ends before the search, to check "
                   "that each target is monotone (default 0); with --uncertain, the number "
                   "of samples drawn")
      ->transform(count_rule(0, kMostSamples));
  m.size->add_option("--uncertain", m.uncertain,
                     "NAME=DIST(...): an uncertain input for a reliability sizing; repeatable "
                     "(see uncertainty --help)");
  m.size->add_option("--seed", m.seed, "With --uncertain: the seed of the draws (default 1)");
  m.size
      ->add_option("--reliability", m.reliability,
                   "With --uncertain: the share of samples that must meet every target, "
                   "e.g. 0.9")
      ->transform(number_rule());
  m.size->add_option("--choose", m.choose,
                     "cheapest: mark in a column `chosen` the design of each site (a column "
                     "`site`, else all one site) that meets every target at the lowest "
                     "life-cycle cost; needs --costs");

  m.uncertainty = app.add_subcommand(
      "uncertainty", "Run each design on N samples of its uncertain inputs (Monte Carlo)");
  common(m.uncertainty, "Design table DESIGNS.csv (a results or sizing table too)");
  m.uncertainty->footer(
      std::string(
          "Distributions, each truncated to the values the input may take:\n"
          "  normal(mean,sd)  lognormal(median,gsd)  uniform(lo,hi)  triangular(lo,mode,hi)\n"
          "NAME is a design input (in the unit the table gives it in) or rain_scale, a factor on\n"
          "every precipitation depth of the design's records, or a concentration of a --pollutant\n"
          "as POLLUTANT.KEY (TSS.emc, TSS.effluent, TP.removal); Kcz=lognormal(auto,gsd) takes "
          "the\n"
          "median from the soils table for the design's native soil. Sample k of the design in "
          "row\n"
          "d is drawn from (seed, d, k) alone: the files are the same whatever --jobs, and after\n"
          "--resume. Ctrl-C (or SIGTERM) writes the rows done; --resume computes the rest.\n\n") +
      output_columns_text());
  with_pollutants(m.uncertainty);
  m.uncertainty
      ->add_option("--uncertain", m.uncertain,
                   "NAME=DIST(...), e.g. 'Kcz=lognormal(auto,3)'; "
                   "repeatable")
      ->required();
  m.uncertainty->add_option("--samples", m.samples, "Samples per design")
      ->required()
      ->transform(count_rule(1, kMostSamples));
  m.uncertainty->add_option("--seed", m.seed, "Seed of the draws (default 1)");
  m.uncertainty->add_option("--target", m.targets,
                            "METRIC<=NUMBER (or <, >=, >): adds meets_targets and "
                            "p_meets_targets; repeatable");
  m.uncertainty->add_option("--summary", m.summary,
                            "Also write one row per design (CSV): each metric's mean, p05, p50 "
                            "and p95, and p_meets_targets");
  m.uncertainty->add_flag("--resume", m.resume,
                          "Keep the rows the output already holds and compute the rest");
  m.uncertainty
      ->add_option("--jobs,-j", m.jobs,
                   "Samples computed at once (default 0: every hardware thread)")
      ->transform(jobs_rule());
  m.uncertainty->add_option("--soils", m.soils,
                            "Soils table (default: soilsQAV.txt beside the design table)");
  m.uncertainty->add_flag("--strict", m.strict,
                          "Refuse what is far outside practice (a record in inches read as mm, "
                          "a root zone deeper than 3 m, ...) instead of warning about it");
  m.uncertainty->add_option("--costs", m.costs,
                            "Unit costs COSTS.csv (item,value; see docs/cost.md): adds each "
                            "sample's costs, and their means to the summary");
  for (CLI::App* c : {m.run, m.size, m.uncertainty}) {
    c->footer(c->get_footer() + "\n" + cost_items_text());
  }
}

StudyCommands::~StudyCommands() = default;

bool StudyCommands::names(const std::string& command) {
  return command == "run" || command == "sweep" || command == "size" || command == "uncertainty";
}

bool StudyCommands::chosen() const {
  return *impl_->run || *impl_->sweep || *impl_->size || *impl_->uncertainty;
}

int StudyCommands::execute(const ItemEngine& engine, bool reports) const {
  const Impl& m = *impl_;
  try {
    check_file_name_length(m.output, "--output");
    if (!m.per_year.empty()) check_file_name_length(m.per_year, "--per-year");
    if (!m.details.empty()) check_file_name_length(m.details, "--details");
    // The cost table is an input the site does not list: an output named like it (the
    // `costs.csv` typed after -o) would replace the user's prices with a study table.
    if (!m.costs.empty()) {
      check_outputs({{"the output", m.output},
                     {"the per-year table", m.per_year},
                     {"the summary", m.summary}},
                    {m.costs});
    }
    if (!m.costs.empty()) {
      const std::string doubt = cost_doubt(read_cost_table(m.costs));
      if (!doubt.empty() && m.strict)
        throw Error(doubt + " (strict: a doubt is an error)", m.costs);
      if (!doubt.empty() && reports) warn_on_stderr(m.costs + ": " + doubt);
    }
    for (const std::string& text : m.targets) {
      const std::string doubt = target_doubt(parse_target(text));
      if (doubt.empty()) continue;
      if (m.strict) throw Error(doubt + " (strict: a doubt is an error)");
      if (reports) warn_on_stderr(doubt);
    }
    if (*m.sweep && !reports) return kExitSuccess;  // a table written once, by rank 0
    if (*m.sweep) {
      sweep_command(m.designs, m.varies, m.output, m.table_options());
      std::cerr << "Designs written to " << m.output << "\n";
      return kExitSuccess;
    }
    if (*m.run) {
      RunSettings s;
      s.jobs = m.jobs;
      s.details_dir = m.details;
      s.targets = m.targets;
      if (reports) s.progress = terminal_progress("run");
      s.strict = m.strict;
      s.costs = m.cost_rates();
      // The site's doubts are told once, by the process that reports.
      if (reports) s.warn = warn_on_stderr;
      if (run_command(m.designs, m.output, m.table_options(), m.soils, s, m.per_year, engine)) {
        std::cerr << "Results written to " << m.output << "\n";
      }
      return kExitSuccess;
    }
    const TableOptions table_options = m.table_options();
    if (*m.uncertainty) {
      UncertaintySettings s = m.uncertainty_settings();
      check_pollutant_targets(s.targets, table_options.pollutants);
      if (reports) s.progress = terminal_progress_left("uncertainty", "samples");
      // On every rank: mpirun passes a SIGINT or SIGTERM on to each, and each ends its samples
      // under way, so that rank 0 can write the rows done.
      const StopOnSignals signals;
      s.stop = &g_stop;
      s.strict = m.strict;
      if (reports) s.warn = warn_on_stderr;
      if (!uncertainty_command(m.designs, m.output, m.summary, m.table_options(), m.soils, s,
                               m.resume, engine, reports)) {
        return kExitSuccess;
      }
      std::cerr << "Samples written to " << m.output
                << (m.summary.empty() ? "" : ", summary to " + m.summary) << "\n";
      return kExitSuccess;
    }
    SizingOptions o;
    o.vary = m.vary;
    if (m.range_option->count() > 0) o.range = parse_range(m.range);
    o.tolerance = m.tolerance;
    if (m.size->count("--samples") > 0) o.samples = m.samples;
    o.targets = m.targets;
    o.uncertain = m.uncertain;
    if (m.size->count("--seed") > 0) o.seed = m.seed;
    o.reliability = m.reliability;
    o.jobs = m.jobs;
    o.strict = m.strict;
    o.costs = m.cost_rates();
    o.choose = m.choose;
    SizingSettings s = sizing_settings(o);
    check_pollutant_targets(s.targets, table_options.pollutants);
    if (reports) s.progress = terminal_progress_left("size", "designs");
    const std::function<void(const std::string&)> warn =
        reports ? std::function<void(const std::string&)>(warn_on_stderr)
                : [](const std::string&) {};
    const std::function<void(const std::string&)> told = [reports](const std::string& text) {
      if (reports) std::cout << text << std::flush;
    };
    if (size_command(m.designs, m.output, m.table_options(), m.soils, s, warn, m.per_year, engine,
                     told)) {
      std::cerr << "Sizes written to " << m.output << "\n";
    }
    return kExitSuccess;
  } catch (const std::exception& e) {
    // Another rank's failures reach rank 0 through the engine; one before it (in the
    // options) is rank 0's too, and it reports it.
    if (!reports) return kExitSuccess;
    return report_failure(e);
  }
}

}  // namespace pondara
