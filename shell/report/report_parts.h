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
#include "model/soils_table.h"
#include "model/units.h"
#include "shell/plots/look.h"
#include "shell/plots/plot_data.h"
#include "shell/report/report.h"
#include "shell/studies/design_table.h"
#include "shell/studies/study.h"
#include "shell/studies/sizing.h"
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
// `cell` may show a cell its own way (row, column); an empty text leaves it to number_cell.
using CellText = std::function<std::string(std::size_t, std::size_t)>;
std::string rows_table(const plots::StudyTable& t, const Columns& c,
                       const std::vector<std::size_t>& cols, const std::string& css_class,
                       const CellText& cell = {});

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
// The designs a chart draws: each palette colour solid, then each again dashed.
inline constexpr std::size_t kMaxCurves = 2 * plots::kSeries.size();
inline bool dashed_series(std::size_t d) { return d >= plots::kSeries.size(); }
// "One curve per design" or "the first 14 of the 20 designs, one curve each": what a chart
// with `drawn` of `designs` curves shows, for its caption.
std::string curves_drawn(std::size_t drawn, std::size_t designs);

// The inputs whose values differ between the table's rows (the rainfall counted as one),
// by column and name. A band or a curve against an input is drawn only when this is that
// one input: the designs then form a sweep of it, everything else equal.
struct SweptInputs {
  std::vector<std::size_t> columns;  // inputs only
  std::vector<std::string> names;    // with "rainfall" when the rain differs
  bool one_input() const { return columns.size() == 1 && names.size() == 1; }
};
SweptInputs swept_inputs(const plots::StudyTable& t, const Columns& c);

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& items);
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
// ---------------------------------------------------------------------------------------
// Page one: the decision (summary.cpp).

// A target's reading on one design: the table's value (none when the table lacks the
// metric or the cell is empty) and whether it meets the target.
struct TargetCheck {
  std::optional<double> value;
  std::optional<bool> pass;
};
struct Verdict {
  std::size_t row = 0;
  std::string name, site;           // site: the table's `site` column, else ""
  std::optional<double> area;       // m2 or ft2, at the size
  std::optional<double> volume;     // m3 or ft3 the facility holds at the size
  std::vector<TargetCheck> checks;  // one per target, in order
  bool sized = true;                // false: a sizing found no size in its range
  bool meets = false;               // sized, and every target passes
  std::string governing;            // a sizing's governing_target, as written
  // The life-cycle cost: the table's life_cycle_cost, or priced by the report's --costs.
  std::optional<double> cost;
  std::string currency;
};
// The units a table's results are in, told by its columns' units.
UnitSystem units_of(const plots::StudyTable& t, const Columns& c);
// Each design's verdict. `soils` gives the layers' porosity (none: no storage volume).
std::vector<Verdict> verdicts(const plots::StudyTable& t, const Columns& c,
                              const std::vector<studies::Target>& targets, const SoilsTable* soils);
std::optional<SoilsTable> soils_for_summary(const std::string& path);

// The option a site builds among `candidates` (those meeting every target): the cheapest
// over its life where each of them has a cost (the costs' one rule, cheapest_per_site),
// else the smallest area. No row when there is no candidate.
struct Choice {
  std::optional<std::size_t> row;
  bool by_cost = false;
  std::string rule;  // "the smallest area", "the cheapest over its life"
};
Choice option_to_build(const plots::StudyTable& t, const Columns& c,
                       const std::vector<Verdict>& candidates);

// A target in words: "overflows in the worst year ≤ 2"; "m2" as "m²".
std::string target_title(const studies::Target& target, UnitSystem units);
std::string unit_text(const std::string& unit);

// The study table's columns `cols` as a sheet, the design's name first.
Sheet table_sheet(const std::string& name, const plots::StudyTable& t, const Columns& c,
                  const std::vector<std::size_t>& cols);
// The table's inputs, the whole table named for its kind (results, sizing, samples), and
// the pollutants' loads where it has them.
std::vector<Sheet> table_sheets(const plots::StudyTable& t, const Columns& c);
// The compliance table as a sheet.
Sheet summary_sheet(const plots::StudyTable& t, const Columns& c,
                    const std::vector<studies::Target>& targets,
                    const std::vector<Verdict>& verdicts);

// The compliance table and one sentence per site.
std::string summary_body(const plots::StudyTable& t, const Columns& c,
                         const std::vector<studies::Target>& targets,
                         const std::vector<Verdict>& verdicts, bool targets_given);

}  // namespace pondara::report::parts

namespace pondara::report {

// The report of an uncertainty study's SUMMARY.csv or SAMPLES.csv (kind says which).
Report uncertainty_report(const ReportSettings& settings, const plots::StudyTable& t,
                          StudyKind kind);

}  // namespace pondara::report
