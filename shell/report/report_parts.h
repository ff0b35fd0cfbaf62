#pragma once
// The pieces the report's pages share: the page's head, the study table's columns and
// cells, the rainfall files, and the sections every kind of report ends with.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/design.h"
#include "shell/plots/plot_data.h"
#include "shell/report/report.h"
#include "shell/studies/design_table.h"
#include "shell/studies/study.h"
#include "shell/studies/study_file.h"

namespace pondara::report::parts {

// <!DOCTYPE html> to <body>: the title, the style and a policy that loads nothing.
std::string page_start(const std::string& title);

// What each of the table's columns holds, as the studies engine tells it.
using Columns = studies::StudyColumns;
inline Columns columns_of(const plots::StudyTable& t) { return studies::study_columns(t); }
const char* kind_text(StudyKind k);
std::optional<double> cell_number(const plots::StudyTable& t, std::size_t row, std::size_t col);
std::string design_name(const plots::StudyTable& t, const Columns& c, std::size_t row);
// A number's cell, rounded for reading, its table text kept in data-csv.
std::string number_cell(const std::string& cell);
std::string header_cell(const std::string& column);
// The study's rows over `cols`, the design's name first, in slices a printed page holds.
std::string rows_table(const plots::StudyTable& t, const Columns& c,
                       const std::vector<std::size_t>& cols, const std::string& css_class);

struct RainFile {
  std::string as_written;
  std::string path;  // resolved; empty when not found
  std::string unit;
  std::map<std::string, std::string> meta;  // the header's key=value fields
  std::optional<RecordStart> start;
  std::size_t hours = 0;
  double total = 0;  // in `unit`
  double peak = 0;
};
RainFile read_rain_file(const std::filesystem::path& dir, const std::string& as_written);
std::vector<std::string> split_rain(const std::string& cell);

// --seed as the studies take it; "" gives their default, 1. Throws Error for another text.
std::uint64_t seed_of(const std::string& text);

// The rainfall files the table's rain column names, each once (appended to `inputs`), and
// for each row the files it names.
struct Rainfall {
  std::vector<RainFile> files;
  std::vector<std::vector<std::size_t>> of_row;
};
Rainfall rainfall_of(const plots::StudyTable& t, const Columns& c, const std::filesystem::path& dir,
                     std::vector<std::string>& inputs);

// The sections' bodies (without <section>): rainfall (warns of files not found), warnings
// (with the rain files' missing start dates and stations, then `notes`), and
// reproducibility (the program and each input's SHA-256).
std::string rainfall_body(const std::vector<RainFile>& rain, std::vector<std::string>& warnings);
std::string warnings_body(const std::vector<RainFile>& rain, std::vector<std::string>& warnings,
                          const std::vector<std::string>& notes, const std::string& none_text);
std::string reproducibility_body(const std::string& version,
                                 const std::vector<std::string>& inputs);

std::string soils_path(const ReportSettings& s, const std::filesystem::path& dir);

// Whether the report has costs to show: a cost table given (--costs) or the study's own
// life_cycle_cost column.
bool has_costs(const plots::StudyTable& t, const ReportSettings& s);
// The cost section's body: the unit costs, each design's costs by part (with the cost table;
// else the study's totals), whether it meets the targets, and the cheapest of each site
// (the study's `chosen` column, else the cheapest meeting the report's targets) with what it
// saves against the next. `site` gives the designs as the engine runs them; the cost table
// is appended to `inputs`.
std::string cost_body(const plots::StudyTable& t, const Columns& c, const ReportSettings& s,
                      const std::function<const studies::StudySite&()>& site,
                      std::vector<std::string>& inputs);

}  // namespace pondara::report::parts

namespace pondara::report {

// The report of an uncertainty study's SUMMARY.csv or SAMPLES.csv (kind says which).
Report uncertainty_report(const ReportSettings& settings, const plots::StudyTable& t,
                          StudyKind kind);

}  // namespace pondara::report
