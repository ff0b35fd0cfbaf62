#include "shell/cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>

#include "model/design_fields.h"
#include "shell/batch/batch_command.h"
#include "shell/batch/mpi_batch.h"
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

// The commands, as the program's first argument names them. `plot` is dispatched by main
// (it loads the plotting module) but belongs in the list a user is shown.
constexpr std::array<const char*, 6> kCommands = {"batch", "rain", "run", "sweep", "size", "plot"};

std::string command_list() {
  std::string list;
  for (const char* name : kCommands) list += (list.empty() ? "" : ", ") + std::string(name);
  return list;
}

// The command a misspelt one most likely meant: the closest by edits, if close at all.
std::string closest_command(const std::string& typed) {
  const std::array<std::string_view, kCommands.size()> names = {
      kCommands[0], kCommands[1], kCommands[2], kCommands[3], kCommands[4], kCommands[5]};
  return closest_name(typed, names, 3);
}

}  // namespace

bool wants_command_line(int argc, char** argv) {
  // Only a start without arguments opens the window (and the window's test hook, which the
  // Wine suite drives); anything else is a command, and an unknown one is refused by name
  // rather than opening a window the user did not ask for.
  if (argc < 2) return false;
  return std::strcmp(argv[1], "--test-batch") != 0;
}

int run_command_line(int argc, char** argv, const MpiJob* mpi) {
  if (argc >= 2 && argv[1][0] != '-' &&
      std::find_if(kCommands.begin(), kCommands.end(), [&](const char* name) {
        return std::strcmp(name, argv[1]) == 0;
      }) == kCommands.end()) {
    const std::string typed = argv[1];
    const std::string near = closest_command(typed);
    std::cerr << "pondara_multiple: error: unknown command '" << typed << "'"
              << (near.empty() ? "" : " (did you mean '" + near + "'?)") << "; the commands are "
              << command_list() << " (pondara_multiple --help; no arguments opens the window)\n";
    return 1;
  }

  CLI::App app{kDescription, "pondara_multiple"};
  app.set_version_flag("--version", "pondara_multiple " PONDARA_VERSION);
  app.require_subcommand(0, 1);

  const BatchCommand batch(app);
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
  if (batch.chosen()) {
    return batch.run(
        [mpi](const BatchSettings& settings) { return run_batch_on_ranks(settings, mpi); });
  }
  std::cout << app.help();
  return 0;
}

}  // namespace pondara
