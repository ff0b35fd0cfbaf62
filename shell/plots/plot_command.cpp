// pondara_multiple plot hourly|study ...: pictures of a run's hourly water balance or of a
// results table, drawn without a display. A module of its own (shell/program_modules.h), so
// that only a start with "plot" loads Qt.

#include <algorithm>
#include <CLI/CLI.hpp>
#include <QApplication>
#include <clocale>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "platform/error.h"
#include "platform/exit_status.h"
#include "platform/file_names.h"
#include "shell/batch/number_option.h"
#include "shell/batch/option_names.h"
#include "shell/plots/charts.h"
#include "shell/plots/plot_data.h"

namespace {

using namespace pondara;
using namespace pondara::plots;

// Pixels of the pictures: wide enough for a year's storms to stand apart, and for the
// labels to stay legible when a document scales the picture down.
constexpr QSize kHourlySize(1400, 820);
constexpr QSize kStudySize(1000, 640);

constexpr const char* kDescription =
    R"(Draws a picture (PNG or SVG, by the name's ending) without a display:

  pondara_multiple plot hourly OUT_3_WB.txt --output run3.png [--from H|DATE --to H|DATE]
      [--start "1990-01-01 00:00"]
        a run's hourly water balance (written by 'batch ... --details'): inflow,
        infiltration, overflow and underdrain, ponding depth on its own axis, and the
        root zone's water content below
  pondara_multiple plot study RESULTS.csv --x Rd --y overflows_per_year [--group Nsoil]
      [--target 2] --output study.svg
        one column of a results table (CSV with a header) against another, one line per
        value of --group; a column "Rd[%]" is found as Rd; a cost on an axis
        (--x life_cycle_cost) draws each option as a point, the one size --choose chose
        ringed; a row with an empty cell on an axis is left out and counted
)";

int plot(int argc, char** argv) {
  CLI::App app{kDescription, "pondara_multiple plot"};
  app.require_subcommand(1, 1);
  app.fallthrough();

  std::string input;
  std::string output;
  std::string from;
  std::string to;
  std::string start;
  CLI::App* hourly =
      app.add_subcommand("hourly", "A run's hydrograph from its <output>_<i>_WB.txt");
  hourly->add_option("file", input, "The run's hourly water-balance file")->required();
  hourly->add_option("--from", from,
                     "First hour shown: hours, or a date 1990-06-01 or 1990-06-01T12:00 when "
                     "the record's start is known (default: the first of the file)");
  hourly->add_option("--to", to, "Last hour shown, as --from (default: the last of the file)");
  hourly->add_option("--start", start,
                     "Date and time of hour 0, \"YYYY-MM-DD HH:MM\": dates on the time axis");
  std::string rainfall;
  hourly->add_option("--rainfall", rainfall,
                     "The run's rainfall file: the start= its header declares (as 'rain' "
                     "writes it) dates the time axis");

  StudyPlotSpec spec;
  std::optional<double> target;
  CLI::App* study = app.add_subcommand("study", "A results column against a design column");
  study->add_option("file", input, "The results table (CSV with a header line)")->required();
  study->add_option("--x", spec.x, "Column along the horizontal axis, e.g. Rd")->required();
  study
      ->add_option("--y", spec.y,
                   "Column along the vertical axis, e.g. overflows_per_year (of a summary "
                   "with METRIC_p05, _p50 and _p95: the median in its p05-p95 band)")
      ->required();
  study->add_option("--group", spec.group, "One line per value of this column, e.g. Nsoil");
  study->add_option("--target", target, "Draw a horizontal line at this value of --y")
      ->transform(number_rule());
  study->add_option("--title", spec.title, "Title above the plot");

  for (CLI::App* sub : {hourly, study}) {
    sub->add_option("--output,-o", output, "The picture to write: a name ending in .png or .svg")
        ->required();
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    for (int k = 1; k < argc && e.get_exit_code() != 0; ++k) {
      for (const CLI::App* sub : {hourly, study}) {
        if (sub->get_name() != argv[k]) continue;
        const std::string unknown = unknown_option(*sub, k + 1, argc, argv, "plot ");
        if (unknown.empty()) continue;
        std::cerr << "pondara_multiple: error: " << unknown << "\n";
        return kExitUsage;
      }
    }
    return usage_exit_status(app.exit(e));
  }

  try {
    // Read before Qt starts, so a wrong file is told without waiting for the toolkit.
    check_file_name_length(output, "--output");
    // The picture against every file it is drawn from, the rainfall file that dates it too.
    check_not_an_input(output, {input, rainfall}, "--output");
    const std::filesystem::path in(input);
    std::optional<HourlySeries> series;
    std::optional<StudyTable> table;
    std::optional<RecordStart> given;
    std::optional<RecordStart> record;
    if (*hourly) {
      if (!start.empty()) given = parse_start(start);
      // A mistyped --rainfall would silently leave the axis in hours.
      std::error_code ec;
      if (!rainfall.empty() && !std::filesystem::exists(rainfall, ec)) {
        throw Error("File not found.", rainfall);
      }
      record = record_start(given, rainfall);
      std::optional<double> first, last;
      if (!from.empty()) first = hour_of(from, record, "--from");
      if (!to.empty()) last = hour_of(to, record, "--to");
      series = hours_between(read_hourly_file(in), first, last);
    } else {
      table = read_study_table(in);
      // Unknown columns are refused before anything is drawn.
      for (const std::string* c : {&spec.x, &spec.y, &spec.group}) {
        // An uncertainty summary's metric is drawn from its percentile columns.
        const bool band = c == &spec.y && studies::metric_statistics(*table, spec.y).has_value();
        if (!c->empty() && !band) table->column(*c);
      }
      check_finite_option("--target", target);
      spec.target = target;
    }

    // No display is needed: draw on the offscreen platform unless one was chosen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int qt_argc = 1;
    char name[] = "pondara_multiple";
    char* qt_argv[] = {name, nullptr};
    // The toolkit's chatter about the offscreen platform would bury the one line that
    // matters; its errors still come through.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
      if (type == QtCriticalMsg || type == QtFatalMsg) std::cerr << text.toStdString() << "\n";
    });
    QApplication qt_app(qt_argc, qt_argv);
    // Qt takes the user's locale for the whole process: the pictures' numbers stay C's, as
    // the files they are read from write them.
    std::setlocale(LC_NUMERIC, "C");

    std::unique_ptr<QWidget> drawing;
    if (series) {
      HourlyPlotOptions options;
      options.start = record;
      options.title = hourly_title(in, rainfall);
      drawing = hourly_drawing(*series, options, kHourlySize);
    } else {
      drawing = study_drawing(*table, spec, kStudySize);
    }
    save_drawing(*drawing, output, {in, rainfall});
    std::cerr << "Plot written to " << output << "\n";
    return kExitSuccess;
  } catch (const std::exception& e) {
    return report_failure(e);
  }
}

}  // namespace

// argv[1] is "plot".
extern "C" __attribute__((visibility("default"))) int pondara_plot_main(int argc, char** argv) {
  return plot(argc - 1, argv + 1);
}
