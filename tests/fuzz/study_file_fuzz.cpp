// The study-table reader (shell/studies/study_file.h) on any bytes: the first byte picks
// the CSV reader of RESULTS.csv, SIZING.csv, SAMPLES.csv and the like, or the reader of a
// batch's TAB-separated summary (from a file), and which column and row to look at; the
// rest is the file. A table read must hold together for everything that reads one after:
//  - every row as wide as the header, on rising lines, its kind the one its columns tell;
//  - each column sorted once into name, rainfall, inputs or results, a metric's statistics
//    and the drawn columns of a samples table among the table's own columns;
//  - a column found by its name without the unit, any cell read as a number or refused with
//    the project's error (another exception escaping is a finding);
//  - a CSV table written back as the commands write it reads back the same.

#include <cstddef>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "input_file.h"
#include "platform/delimited.h"
#include "platform/error.h"
#include "shell/studies/study_file.h"

namespace {

using namespace pondara;
using namespace pondara::studies;

void check(const StudyTable& t, std::uint8_t pick, bool csv) {
  const std::size_t width = t.columns.size();
  if (t.rows.size() != t.lines.size() || t.kind != study_kind(t.columns)) __builtin_trap();
  long previous = 0;
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    if (t.lines[r] <= previous || t.rows[r].size() != width) __builtin_trap();
    previous = t.lines[r];
  }

  const StudyColumns c = study_columns(t);
  std::multiset<std::size_t> sorted(c.inputs.begin(), c.inputs.end());
  sorted.insert(c.results.begin(), c.results.end());
  if (c.name) sorted.insert(*c.name);
  if (c.rain) sorted.insert(*c.rain);
  if (sorted.size() != width ||
      std::set<std::size_t>(sorted.begin(), sorted.end()).size() != width ||
      (width > 0 && *sorted.rbegin() >= width))
    __builtin_trap();
  for (const auto& [name, k] : c.by_name) {
    if (k >= width) __builtin_trap();
  }
  // One result's statistics: each look-up sorts every column again.
  if (!c.results.empty()) {
    const std::string metric = split_unit(t.columns[c.results[pick % c.results.size()]]).name;
    for (const std::string stem : {metric, metric.substr(0, metric.rfind('_'))}) {
      if (const auto stats = metric_statistics(t, stem)) {
        for (std::size_t s : *stats) {
          if (s >= width) __builtin_trap();
        }
      }
    }
  }
  for (std::size_t k : drawn_columns(t)) {
    if (k >= width) __builtin_trap();
  }
  if (width == 0 || t.rows.empty()) return;

  const std::string& name = t.columns[pick % width];
  try {
    const std::size_t k = t.column(split_unit(name).name);
    if (k >= width) __builtin_trap();
  } catch (const Error&) {
    // Two columns of one name, or of one name before their units: named as such.
  }
  const std::size_t row = (pick >> 3) % t.rows.size();
  for (std::size_t k = 0; k < width; ++k) {
    try {
      t.number(row, k);
    } catch (const Error&) {
    }
  }
  try {
    design_table_of(t);
  } catch (const Error&) {
  }

  if (!csv) return;
  std::ostringstream out;
  write_csv_row(out, t.columns);
  for (const auto& r : t.rows) write_csv_row(out, r);
  const std::string written = out.str();
  if (written.starts_with("\xEF\xBB\xBF")) return;  // a cell that reads as a byte order mark
  const StudyTable back = parse_study_table(written, t.file);
  if (back.columns != t.columns || back.rows != t.rows || back.kind != t.kind) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t pick = data[0];
  const bool csv = (pick & 1) == 0;
  try {
    if (csv) {
      const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
      check(parse_study_table(text, "RESULTS.csv"), pick >> 1, true);
    } else {
      const pondara::fuzz::InputFile file(data + 1, size - 1);
      check(read_batch_summary(file.path()), pick >> 1, false);
    }
  } catch (const Error&) {
  }
  return 0;
}
