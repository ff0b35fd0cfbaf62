#include "shell/batch/batch_command.h"

#include <CLI/CLI.hpp>
#include <exception>
#include <iostream>

#include "model/output_fields.h"
#include "model/units.h"
#include "platform/error.h"
#include "platform/exit_status.h"
#include "shell/batch/number_option.h"
#include "shell/batch/input_checks.h"

namespace pondara {

namespace {

constexpr const char* kFooter =
    R"(Files (names are stems: ".txt" is appended; relative to the current directory):
  INPUT.txt      run-definition file: line 1 the number of runs, line 2 a header, then one
                 run per line: rainfall stem, rundays, avet, dmin, Srz, St, native soil
                 number, Kcz, Urate, CN, EIA, Rd (tab-separated)
  STEM.txt       hourly rainfall of a run: header, then time (h), precipitation and PET
                 (mm for SI, inches for US units)
  soilsQAV.txt   soils table in the current directory (11 soil textures)
  OUTPUT.txt     the summary written at the end: 18 numbers per run)";

constexpr const char* kRanks =
    "Under mpirun -np K the K ranks share the runs and rank 0 writes the summary.";

// The summary's columns from the output schema: title, unit (SI | US) and what it shows.
std::string summary_columns_text() {
  std::string text = "Summary columns (unit SI | US):\n";
  for (const SummaryColumn& c : summary_columns()) {
    const std::string si = summary_unit(c, UnitSystem::SI), us = summary_unit(c, UnitSystem::US);
    std::string line = "  " + std::string(c.title);
    if (!si.empty()) line += " [" + (si == us ? si : si + " | " + us) + "]";
    if (line.size() < 26) line.resize(26, ' ');
    text += line + " " + c.shows + "\n";
  }
  return text;
}

}  // namespace

BatchCommand::BatchCommand(CLI::App& app)
    : command_(app.add_subcommand("batch", "Run a batch of designs and write the summary")) {
  command_->add_option("--input,-i", settings_.input, "Stem of the run-definition file")
      ->required();
  command_->footer(std::string(kFooter) + "\n" + summary_columns_text() + "\n" + kRanks + "\n\n" +
                   run_line_text());
  command_->add_option("--output,-o", settings_.output, "Stem of the summary file")->required();
  command_->add_option("--units,-u", units_, "Unit system of the inputs and results")
      ->check(CLI::IsMember({"si", "us"}, CLI::ignore_case))
      ->default_str("si");
  command_->add_flag("--echo", echo_, "Echo the metric model's inflow of storm steps on stdout");
  command_->add_flag("--quiet,-q", quiet_, "No echo (the default; kept for older scripts)");
  command_
      ->add_option("--jobs,-j", settings_.jobs,
                   "Runs computed at once (default 0: one per hardware thread); the summary "
                   "and the echo do not depend on it")
      ->default_str("0")
      ->transform(jobs_rule());
  command_->add_flag("--details", settings_.details,
                     "Also write each run's report <output>_<i>.txt and hourly water balance "
                     "<output>_<i>_WB.txt");
}

bool BatchCommand::chosen() const { return command_->parsed(); }

int BatchCommand::run(const std::function<RankedBatch(const BatchSettings&)>& run) const {
  BatchSettings settings = settings_;
  // The option's check admits si and us in any case; parsed here once for the whole batch.
  settings.units = *parse_unit_system(units_);
  std::ios::sync_with_stdio(false);
  settings.echo = echo_ && !quiet_ ? &std::cout : nullptr;
  settings.warn = [](const std::string& text) {
    std::cout.flush();
    std::cerr << "pondara_multiple: warning: " << text << "\n";
  };
  try {
    // Under mpirun only rank 0 speaks for the batch; the other ranks end silently.
    const RankedBatch ranked = run(settings);
    if (!ranked.reports) return ranked.exit_status;
    const BatchResult& result = ranked.result;
    std::cout.flush();
    std::cerr << "Summary of " << result.rows.size() << " run(s) written to "
              << result.summary_path.string() << "\n";
    return kExitSuccess;
  } catch (const std::exception& e) {
    return report_failure(e);
  }
}

}  // namespace pondara
