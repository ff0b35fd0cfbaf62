#include "shell/studies/commands.h"

#include <CLI/CLI.hpp>
#include <algorithm>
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
#include "platform/text.h"
#include "shell/studies/sizing.h"
#include "shell/studies/study.h"
#include "shell/studies/sweep.h"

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

void warn_on_stderr(const std::string& w) {
  std::cerr << "pondara_multiple: warning: " << w << "\n";
}

}  // namespace

struct StudyCommands::Impl {
  CLI::App* run = nullptr;
  CLI::App* sweep = nullptr;
  CLI::App* size = nullptr;
  CLI::Option* range_option = nullptr;

  std::string designs, output, details, soils, units, per_year;
  unsigned jobs = 0;
  bool strict = false;
  std::vector<std::string> varies, targets;
  std::string vary = "Rd", range;
  double tolerance = 0.1;
  std::size_t samples = 3;

  TableOptions table_options() const {
    TableOptions o;
    if (!units.empty()) o.units = *parse_unit_system(units);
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
  auto running = [&m](CLI::App* c) {
    c->add_option("--jobs,-j", m.jobs,
                  "Designs computed at once (default 0: every hardware "
                  "thread)");
    c->add_option("--soils", m.soils,
                  "Soils table (default: soilsQAV.txt beside the design table)");
    c->add_flag("--strict", m.strict,
                "Refuse what is far outside practice (a record in inches read as mm, a root "
                "zone deeper than 3 m, ...) instead of warning about it");
    c->add_option("--per-year", m.per_year,
                  "Also write one row per design and year (CSV): precipitation, inflow, "
                  "overflow, overflows, longest ponding, capture and rain-day percentiles");
  };

  m.run = app.add_subcommand("run", "Run a table of designs (CSV) and write their results");
  common(m.run, "Design table DESIGNS.csv: one design per row, columns name[unit]");
  m.run->footer(design_inputs_text());
  running(m.run);
  m.run->add_option("--details", m.details,
                    "Also write each design's report DIR/<name>.txt and hourly water balance "
                    "DIR/<name>_WB.txt");

  m.sweep = app.add_subcommand("sweep", "Write the designs of a base table times varied inputs");
  common(m.sweep, "Base design table BASE.csv");
  m.sweep->footer(design_inputs_text());
  m.sweep->add_option("--vary", m.varies, "NAME=V1,V2,... or NAME=START:STOP:STEP; repeatable")
      ->required();

  m.size = app.add_subcommand(
      "size", "Find each design's smallest size (default Rd) that meets every target");
  common(m.size, "Design table DESIGNS.csv");
  running(m.size);
  m.size
      ->add_option("--target", m.targets,
                   "METRIC<=NUMBER (or <, >=, >), e.g. overflows_per_year<=2; repeatable")
      ->required();
  m.size->add_option("--vary", m.vary,
                     "The input to size (default Rd, the facility area in % "
                     "of the tributary area)");
  m.range_option =
      m.size->add_option("--range", m.range, "LO:HI, in the input's unit (default 1:50 for Rd)");
  m.size->add_option("--tolerance", m.tolerance,
                     "Bisect until the bracket is this narrow (default 0.1)");
  m.size->add_option("--samples", m.samples,
                     "Sizes evaluated between the range's ends before bisecting, to check "
                     "that each target is monotone (default 3)");
}

StudyCommands::~StudyCommands() = default;

bool StudyCommands::names(const std::string& command) {
  return command == "run" || command == "sweep" || command == "size";
}

bool StudyCommands::chosen() const { return *impl_->run || *impl_->sweep || *impl_->size; }

int StudyCommands::execute() const {
  const Impl& m = *impl_;
  try {
    if (*m.sweep) {
      sweep_command(m.designs, m.varies, m.output, m.table_options());
      std::cerr << "Designs written to " << m.output << "\n";
      return kExitSuccess;
    }
    if (*m.run) {
      RunSettings s;
      s.jobs = m.jobs;
      s.details_dir = m.details;
      s.progress = terminal_progress("run");
      s.strict = m.strict;
      s.warn = warn_on_stderr;
      run_command(m.designs, m.output, m.table_options(), m.soils, s, m.per_year);
      std::cerr << "Results written to " << m.output << "\n";
      return kExitSuccess;
    }
    SizingSettings s;
    const std::optional<Input> vary = input_named(m.vary);
    if (!vary) {
      const std::string maybe = closest_input_name(m.vary);
      throw Error("--vary " + m.vary + ": unknown input" +
                  (maybe.empty() ? std::string() : " (did you mean " + maybe + "?)"));
    }
    s.vary = *vary;
    if (m.range_option->count() > 0) std::tie(s.lo, s.hi) = parse_range(m.range);
    s.tolerance = m.tolerance;
    s.samples = m.samples;
    for (const std::string& t : m.targets) s.targets.push_back(parse_target(t));
    s.jobs = m.jobs;
    s.progress = terminal_progress("size");
    s.strict = m.strict;
    size_command(m.designs, m.output, m.table_options(), m.soils, s, warn_on_stderr, m.per_year);
    std::cerr << "Sizes written to " << m.output << "\n";
    return kExitSuccess;
  } catch (const std::exception& e) {
    return report_failure(e);
  }
}

}  // namespace pondara
