#include "shell/cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "model/design_fields.h"
#include "platform/exit_status.h"
#include "shell/batch/batch_command.h"
#include "shell/batch/mpi_batch.h"
#include "shell/batch/option_names.h"
#include "shell/rain/rain_command.h"
#include "shell/report/report_command.h"
#include "shell/studies/commands.h"

namespace pondara {

namespace {

constexpr const char* kDescription =
    R"(pondara_multiple - water balance of rain gardens and bioretention basins.

Without arguments it opens the main window; with a command it runs from the command line.
Each command lists its options with: pondara_multiple COMMAND --help. The manual page
(man pondara_multiple) describes every command, its files and examples.)";

constexpr const char* kFooter =
    R"(Exit status: 0 success; 1 a failed run or a refused input (one line on stderr
names the run, file, line and field); 2 a usage error (unknown command or option, a
missing or malformed value).

Examples:
  pondara_multiple batch --input designs --output summary
  mpirun -np K pondara_multiple batch ...   (the K ranks share the runs; rank 0 writes)
  pondara_multiple rain --from noaa-hpd 3240_1990.csv --output rain_1990
  pondara_multiple run designs.csv --output results.csv
  pondara_multiple sweep base.csv --vary Rd=5:20:5 --output designs.csv
  pondara_multiple size designs.csv --target overflows_per_year<=2 --output sizing.csv
  pondara_multiple uncertainty designs.csv --uncertain 'Kcz=lognormal(auto,3)' \
      --samples 100 --output samples.csv
  pondara_multiple report sizing.csv --target overflows_per_year<=2 --output sizing.html
  pondara_multiple plot study results.csv --x Rd --y overflows_per_year --output study.svg)";

// `plot` is dispatched by main() to the plotting module before this command line parses;
// it is declared here so that the help lists it and a build without plots refuses it.
constexpr const char* kPlotLine =
    "Draw a run's hourly water balance or a study's results (PNG, SVG): plot --help";

bool is_command(const CLI::App& app, const std::string& name) {
  const auto commands = app.get_subcommands({});
  return std::any_of(commands.begin(), commands.end(),
                     [&](const CLI::App* c) { return c->get_name() == name; });
}

std::string command_list(const CLI::App& app) {
  std::string list;
  for (const CLI::App* c : app.get_subcommands({})) {
    list += (list.empty() ? "" : ", ") + c->get_name();
  }
  return list;
}

// The command a misspelt one most likely meant: the closest by edits, if close at all.
std::string closest_command(const CLI::App& app, const std::string& typed) {
  std::vector<std::string_view> names;
  for (const CLI::App* c : app.get_subcommands({})) names.push_back(c->get_name());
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
  CLI::App app{kDescription, "pondara_multiple"};
  app.set_version_flag("--version", "pondara_multiple " PONDARA_VERSION);
  app.require_subcommand(0, 1);

  const BatchCommand batch(app);
  RainCommand rain(app);
  const StudyCommands studies(app);
  const ReportCommand report(app, PONDARA_VERSION);
  CLI::App* plot = app.add_subcommand("plot", kPlotLine);
  plot->prefix_command();  // its arguments are the plotting module's to parse
  app.footer(kFooter);     // after the commands, which would take it as their own

  if (argc >= 2 && argv[1][0] != '-' && !is_command(app, argv[1])) {
    const std::string typed = argv[1];
    const std::string near = closest_command(app, typed);
    std::cerr << "pondara_multiple: error: unknown command '" << typed << "'"
              << (near.empty() ? "" : " (did you mean '" + near + "'?)") << "; the commands are "
              << command_list(app) << " (pondara_multiple --help; no arguments opens the window)\n";
    return kExitUsage;
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const bool command = argc >= 2 && argv[1][0] != '-';
    const std::string unknown = command
                                    ? unknown_option(*app.get_subcommand(argv[1]), 2, argc, argv)
                                    : unknown_option(app, 1, argc, argv);
    if (!unknown.empty() && e.get_exit_code() != 0) {
      std::cerr << "pondara_multiple: error: " << unknown << "\n";
      return kExitUsage;
    }
    return usage_exit_status(app.exit(e));
  }
  if (*plot) {
    std::cerr << "pondara_multiple: error: this build draws no plots (they need the Qt build)\n";
    return kExitFailure;
  }
  if (rain.chosen()) return rain.run();
  if (report.chosen()) return mpi != nullptr && mpi->rank() != 0 ? kExitSuccess : report.execute();
  // Under mpirun the ranks share a study's designs; rank 0 writes and reports.
  if (studies.chosen()) {
    return studies.execute(
        [mpi](unsigned jobs, const ItemPrepare& prepare) {
          return compute_items_on_ranks(mpi, jobs, prepare);
        },
        mpi == nullptr || mpi->rank() == 0);
  }
  if (batch.chosen()) {
    return batch.run(
        [mpi](const BatchSettings& settings) { return run_batch_on_ranks(settings, mpi); });
  }
  std::cout << app.help();
  return kExitSuccess;
}

}  // namespace pondara
