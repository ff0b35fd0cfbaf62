#include "shell/cli.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <string>

#include "platform/error.h"
#include "platform/formatted_output.h"
#include "model/units.h"
#include "shell/batch_driver.h"
#include "shell/input_checks.h"
#include "shell/mpi_batch.h"
#include "shell/rain/rain_command.h"
#include "shell/studies/commands.h"

namespace pondara {

namespace {

constexpr const char* kDescription =
    R"(pondara_multiple - water balance of rain gardens and bioretention basins.

Without arguments it opens the main window. The 'batch' command runs a batch from the
command line with the same driver:

  pondara_multiple batch --input designs --output summary [--units si|us] [--jobs N] [--echo]
  mpirun -np K pondara_multiple batch ...   (the K ranks share the runs; rank 0 writes)
  pondara_multiple plot hourly|study ...    (pictures of a run or a study: plot --help)

The 'rain' command makes a rainfall file from NOAA, CSV or rain-gauge records:

  pondara_multiple rain --from noaa-hpd|noaa-15min|csv|gauge INPUT... --output STEM

Files (names are stems: ".txt" is appended; relative to the current directory):
  <input>.txt    run-definition file: line 1 the number of runs, line 2 a header, then one
                 run per line: rainfall stem, rundays, avet, dmin, Srz, St, native soil
                 number, Kcz, Urate, CN, EIA, Rd (tab-separated; see docs/file-formats.md)
  <stem>.txt     hourly rainfall of a run: header, then time (h), precipitation and PET
                 (mm for SI, inches for US units)
  soilsQAV.txt   soils table in the current directory (11 soil textures)
  <output>.txt   the batch summary written at the end: 18 numbers per run

Design studies over CSV tables of designs (see docs/studies.md):
  pondara_multiple run DESIGNS.csv --output RESULTS.csv [--details DIR] [--jobs N]
  pondara_multiple sweep BASE.csv --vary NAME=LIST|START:STOP:STEP ... --output DESIGNS.csv
  pondara_multiple size DESIGNS.csv --target METRIC<=X ... [--vary Rd] [--range LO:HI]
                        [--tolerance T] --output SIZING.csv
)";

}  // namespace

bool wants_command_line(int argc, char** argv) {
  if (argc < 2) return false;
  const std::string first = argv[1];
  return first == "batch" || first == "rain" || first == "--help" || first == "-h" ||
         first == "--version" || StudyCommands::names(first);
}

int run_command_line(int argc, char** argv, const MpiJob* mpi) {
  CLI::App app{kDescription, "pondara_multiple"};
  app.set_version_flag("--version", "pondara_multiple " PONDARA_VERSION);
  app.require_subcommand(0, 1);

  BatchSettings settings;
  std::string units = "si";
  bool quiet = false;
  CLI::App* batch = app.add_subcommand("batch", "Run a batch of designs and write the summary");
  batch->footer(run_line_text());
  batch->add_option("--input,-i", settings.input, "Stem of the run-definition file")->required();
  batch->add_option("--output,-o", settings.output, "Stem of the summary file")->required();
  batch->add_option("--units,-u", units, "Unit system of the inputs and results")
      ->check(CLI::IsMember({"si", "us"}, CLI::ignore_case))
      ->default_str("si");
  bool echo = false;
  batch->add_flag("--echo", echo, "Echo the metric model's inflow of storm steps on stdout");
  batch->add_flag("--quiet,-q", quiet, "No echo (the default; kept for older scripts)");
  batch
      ->add_option("--jobs,-j", settings.jobs,
                   "Runs computed at once (default 0: one per hardware thread); the summary "
                   "and the echo do not depend on it")
      ->default_str("0");
  batch->add_flag("--details", settings.details,
                  "Also write each run's report <output>_<i>.txt and hourly water balance "
                  "<output>_<i>_WB.txt");
  RainCommand rain(app);

  const StudyCommands studies(app);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  }
  if (rain.chosen()) return rain.run();
  // Studies run in one process; under mpirun the other ranks leave rank 0 to it.
  if (studies.chosen()) return mpi != nullptr && mpi->rank() != 0 ? 0 : studies.execute();
  if (!*batch) {
    std::cout << app.help();
    return 0;
  }

  // The option's check admits si and us in any case; parsed here once for the whole batch.
  settings.units = *parse_unit_system(units);
  std::ios::sync_with_stdio(false);
  settings.echo = echo && !quiet ? &std::cout : nullptr;
  settings.warn = [](const std::string& text) {
    std::cout.flush();
    std::cerr << "pondara_multiple: warning: " << text << "\n";
  };
  try {
    // Under mpirun only rank 0 speaks for the batch; the other ranks end silently.
    const RankedBatch ranked = run_batch_on_ranks(settings, mpi);
    if (!ranked.reports) return ranked.exit_status;
    const BatchResult& result = ranked.result;
    std::cout.flush();
    std::cerr << "Summary of " << result.rows.size() << " run(s) written to "
              << result.summary_path.string() << "\n";
    return 0;
  } catch (const Error& e) {
    std::cout.flush();
    std::cerr << "pondara_multiple: error: " << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << "pondara_multiple: error: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace pondara
