#pragma once
// The study report: one self-contained HTML page (inline CSS and SVG, no script, nothing
// loaded from elsewhere, printable) an engineer can hand a reviewer. It reads the table a
// study wrote (run, size, a design table from sweep, uncertainty's samples or summary, or
// any results table with more columns), and the rainfall files, the per-year table and the hourly
// files it names; designs whose hourly water balance is not at hand, and the sizing curves, are
// computed again through the studies engine.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "shell/plots/plot_data.h"
#include "shell/report/workbook.h"
#include "shell/studies/study_file.h"

namespace pondara::report {

struct ReportSettings {
  std::string study;        // STUDY.csv
  std::string details_dir;  // <name>_WB.txt (or <name>_1_WB.txt); empty: run the design again
  std::string title;        // empty: from the study's file name
  std::string per_year;     // the per-year table (run/size --per-year); empty: none
  std::string soils;        // empty: soilsQAV.txt beside the study table
  std::string design;       // the design whose hydrographs are shown; empty: the first
  std::vector<std::string> targets;   // "METRIC<=X" as size takes them, marked on the curves
  std::string vary = "Rd";            // the sized input (size's --vary)
  std::string range;                  // "LO:HI" the curves span; empty: size's default
  std::string version;                // the program's
  std::vector<std::string> warnings;  // met before the report (a batch's), listed first
  unsigned jobs = 0;
  // An uncertainty study's options, given again (its tables do not record them): each
  // NAME=DIST(...) as written, the number of samples (checked against the tables), the seed
  // ("" : the commands' default, 1) and the share a reliability must reach.
  std::vector<std::string> uncertain;
  std::optional<std::size_t> samples;
  std::string seed;
  std::optional<double> reliability;
  // Unit costs (COSTS.csv, docs/cost.md): the cost section itemises each design's costs.
  std::string costs;
  // Pollutants as run, size and uncertainty take them (--pollutant), for the designs the
  // report runs again (a sweep's table, the sizing curves): their loads and load targets.
  std::vector<std::string> pollutants;
};

// What kind of table a study table is: the studies engine tells it from its columns.
using StudyKind = studies::StudyKind;

struct Report {
  std::string html;
  StudyKind kind = StudyKind::results;
  std::vector<std::string> inputs;    // every file read, in the order listed
  std::vector<std::string> warnings;  // as listed in the Warnings section
  // The page's tables for a workbook (report --xlsx): the summary, the inputs, the results
  // (or the sizing, the samples), the per-year table.
  std::vector<Sheet> sheets;
};

// Builds the report. Throws Error naming the file, line and column of what it cannot read.
Report make_report(const ReportSettings& settings);

// Writes the page to `output` by temp-and-rename; refuses an output that is one of the
// inputs. Returns the report (its warnings are for the caller to show).
Report write_report(const ReportSettings& settings, const std::string& output);

// The same report of a table built in memory (a batch's runs: shell/report/batch_report.h).
// `settings.study` names the file the table stands for: the page's title and the directory
// relative rainfall files are found in. The table's kind decides the page (a table built in
// memory takes studies::study_kind of its columns). `inputs` are the files it was made from, listed
// first under Reproducibility.
Report make_report(const ReportSettings& settings, plots::StudyTable table,
                   std::vector<std::string> inputs);
Report write_report(const ReportSettings& settings, plots::StudyTable table,
                    std::vector<std::string> inputs, const std::string& output);
// Writes a report's page to `output` by temp-and-rename, refusing to replace one of its inputs.
Report write_page(Report report, const std::string& output);

// The Chromium the PDF and the browser test use: $PONDARA_CHROMIUM, else chromium,
// chromium-browser or google-chrome on the PATH; empty when none is installed.
std::string find_chromium();
// Prints `html_file` to `pdf` with headless Chromium (no network, no sandbox when root).
// Throws Error saying so when no Chromium is installed or the printing fails.
void print_pdf(const std::string& html_file, const std::string& pdf);

}  // namespace pondara::report
