#pragma once
// A study table as a file: the CSV a study writes (RESULTS.csv, SIZING.csv, the per-year
// table, an uncertainty study's SAMPLES.csv and SUMMARY.csv) or takes (DESIGNS.csv), read
// once into named columns that know what the table is. The report, the plots and the
// scripts read tables through here, so what makes a table of one kind, and which of its
// columns are a design's inputs and which its results, is decided in one place.

#include <array>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/studies/design_table.h"

namespace pondara::studies {

// What a study table holds, told by its columns (study_kind).
enum class StudyKind {
  results,              // run: one row of results per design
  sizing,               // size: the size found and its results, per design
  designs,              // a design table (DESIGNS.csv, sweep): inputs only
  per_year,             // run or size --per-year: results per design and year
  uncertainty_summary,  // uncertainty --summary: statistics of the samples per design
  uncertainty_samples,  // uncertainty: one row per sample of each design
  batch_summary,        // a batch's summary file (TAB-separated, its historic titles)
};

// The kind of a table with these columns (names as the header gives them, units in
// brackets or not), from the output schema's groups: the one place that tells tables apart.
StudyKind study_kind(const std::vector<std::string>& columns);

// "Rd[%]" -> {"Rd", "%"}; "Nsoil" -> {"Nsoil", ""}; "maxpond(hr)" -> {"maxpond", "hr"}.
struct NameAndUnit {
  std::string name;
  std::string unit;
};
NameAndUnit split_unit(const std::string& column);

// A table of results with named columns, read from an RFC 4180 CSV file with a header.
struct StudyTable {
  std::filesystem::path file;
  std::vector<std::string> columns;            // names as the header gives them
  std::vector<std::vector<std::string>> rows;  // the cells as written, unquoted
  std::vector<long> lines;                     // the file line each row starts on
  StudyKind kind = StudyKind::designs;         // study_kind(columns), set by the readers

  // The column a user means by `name`: the exact name, else the one whose name before a
  // bracketed unit matches ("Rd" finds "Rd[%]" or "Rd [%]"), ignoring case if nothing else
  // does. Throws Error listing the columns when none or more than one fits.
  std::size_t column(const std::string& name) const;
  // The number in row `row` of column `col`; throws Error naming the file, line and column.
  double number(std::size_t row, std::size_t col) const;
};

// Reads a study table. Throws Error naming the file, line and column: an empty file, a
// header naming no column or one column only (not comma-separated), no rows, a row of
// another width than the header.
StudyTable read_study_table(const std::filesystem::path& path);
StudyTable parse_study_table(std::string_view text, const std::filesystem::path& path);
// Reads a batch's summary file: its titles and its run lines, up to the blank line before
// the list of files, each cell trimmed. Throws Error naming the file and line of a run line
// that does not hold the summary's columns.
StudyTable read_batch_summary(const std::filesystem::path& path);
// Writes a table of `kind` to `path` by temp-and-rename (write_csv_file), the one way the
// commands write their tables. Throws Error, before writing, when the header would read back
// as a table of another kind: a column renamed where the readers still look for it.
void write_study_table(const std::filesystem::path& path, StudyKind kind,
                       const std::vector<std::string>& header,
                       const std::vector<std::vector<std::string>>& rows);
void write_study_table(const StudyTable& table, const std::filesystem::path& path);

// What each column of a study table holds: the design's name and rainfall, its inputs
// (the design vocabulary's names), and the rest, its results.
struct StudyColumns {
  std::optional<std::size_t> name, rain;
  std::vector<std::size_t> inputs;             // design inputs
  std::vector<std::size_t> results;            // everything else
  std::map<std::string, std::size_t> by_name;  // name before the unit -> column

  // The column of that name before its unit, exactly as written.
  std::optional<std::size_t> named(const std::string& column) const;
};
StudyColumns study_columns(const StudyTable& table);

// The columns of `metric`'s statistics, in the schema's order (kStatistics), when the table holds
// all four and not the metric itself (a summary, not a results table that happens to hold such
// names).
std::optional<std::array<std::size_t, 4>> metric_statistics(const StudyTable& table,
                                                            const std::string& metric);

// The columns of the values an uncertainty study's samples table drew: those after
// `sample`, up to the first of a run's results.
std::vector<std::size_t> drawn_columns(const StudyTable& table);

// The stem of a design's files for its record k (from 0) of `records`, as run --details
// names them: the design's stem for a design of one record, else <stem>_<k+1>.
std::string record_stem(const std::string& stem, std::size_t records, std::size_t k);
// The hourly files run --details wrote of the design `name` in `dir`: <name>_WB.txt, else
// <name>_1_WB.txt, <name>_2_WB.txt ... as far as they go; none when there are none.
std::vector<std::filesystem::path> hourly_files(const std::filesystem::path& dir,
                                                const std::string& name);

// The designs of a study table's rows as a design table: their names, rainfall and inputs
// as the table gives them (a results table gives every input as used; of Rd and Arg, Rd),
// its results left out. Throws Error as read_design_table does.
DesignTable design_table_of(const StudyTable& table);

}  // namespace pondara::studies
