#include "shell/studies/study_file.h"

#include <algorithm>
#include <span>
#include <utility>

#include "model/design_fields.h"
#include "model/output_fields.h"
#include "platform/delimited.h"
#include "platform/error.h"
#include "platform/text.h"
#include "shell/batch/summary_row.h"
#include "shell/studies/study.h"

namespace pondara::studies {

namespace {

// A table's kind is told by the groups of the output schema its columns fall in, and by
// the one study column each study's own table adds (the sample's number, the samples
// summarised, the simulations a sizing took), tried in this order; a table that fits none
// is a table of designs. Names before their units. An output added to the schema takes
// its table with it: nothing here names a result, a metric or a per-year column.
struct ColumnsHeld {
  std::vector<std::string> names;  // before their units
  std::vector<const OutputField*> fields;

  bool has(std::string_view name) const {
    return std::find(names.begin(), names.end(), name) != names.end();
  }
  bool has_group(OutputGroup group) const {
    return std::any_of(fields.begin(), fields.end(),
                       [&](const OutputField* f) { return f != nullptr && f->group == group; });
  }
  // A statistic of a metric (max_ponding_h_p50), not the metric itself.
  bool has_statistic() const {
    for (std::size_t k = 0; k < names.size(); ++k) {
      if (fields[k] != nullptr && fields[k]->group == OutputGroup::metric &&
          names[k] != fields[k]->name)
        return true;
    }
    return false;
  }
  // Every column of the group's table, as the schema lists them.
  bool has_every(OutputGroup group, std::span<const std::string_view> table) const {
    return std::all_of(table.begin(), table.end(), [&](std::string_view n) {
      return output_field(n).group != group || has(n);
    });
  }
};

// The study column a study's own table is told by, as the schema names it.
std::string_view study_column(std::string_view name) { return output_field(name).name; }

bool is_batch_summary(const ColumnsHeld& held) {
  const std::span<const SummaryColumn> titles = summary_columns();
  return std::all_of(titles.begin(), titles.end(),
                     [&](const SummaryColumn& c) { return held.has(split_unit(c.title).name); });
}

StudyTable study_table_of(DelimitedTable csv, const std::filesystem::path& path) {
  const std::string file = path.string();
  if (csv.header.empty()) throw Error("the file is empty; a results table has a header line", file);
  for (std::size_t c = 0; c < csv.header.size(); ++c) {
    if (csv.header[c].empty()) {
      throw Error("the header names no column here", file, csv.header_line,
                  static_cast<int>(c) + 1);
    }
  }
  if (csv.header.size() < 2) {
    throw Error("the header has one column; is the file comma-separated (a CSV)?", file,
                csv.header_line);
  }
  if (csv.rows.empty()) throw Error("the file holds a header but no rows", file);
  StudyTable table;
  table.file = path;
  table.columns = std::move(csv.header);
  table.rows = std::move(csv.rows);
  table.lines = std::move(csv.lines);
  table.kind = study_kind(table.columns);
  return table;
}

constexpr DelimitedOptions kStudyText{.same_width = true};

}  // namespace

StudyKind study_kind(const std::vector<std::string>& columns) {
  ColumnsHeld held;
  for (const std::string& c : columns) {
    held.names.push_back(split_unit(c).name);
    held.fields.push_back(output_field_named(held.names.back()));
  }
  const bool outputs = held.has_group(OutputGroup::result) ||
                       held.has_group(OutputGroup::facility) || held.has_group(OutputGroup::metric);
  if (is_batch_summary(held)) return StudyKind::batch_summary;
  if (held.has(study_column("samples")) && held.has_statistic())
    return StudyKind::uncertainty_summary;
  if (held.has(study_column("sample")) && held.has(study_column("name")) && outputs)
    return StudyKind::uncertainty_samples;
  if (held.has(study_column("simulations")) && held.has(study_column("note")))
    return StudyKind::sizing;
  if (held.has_group(OutputGroup::per_year) &&
      held.has_every(OutputGroup::per_year, per_year_columns()))
    return StudyKind::per_year;
  if (outputs) return StudyKind::results;
  return StudyKind::designs;
}

NameAndUnit split_unit(const std::string& column) {
  const std::string t = trim(column);
  if (t.size() >= 2 && (t.back() == ']' || t.back() == ')')) {
    const char open = t.back() == ']' ? '[' : '(';
    const std::size_t at = t.rfind(open);
    if (at != std::string::npos && at > 0) {
      return {trim(t.substr(0, at)), trim(t.substr(at + 1, t.size() - at - 2))};
    }
  }
  return {t, ""};
}

StudyTable parse_study_table(std::string_view text, const std::filesystem::path& path) {
  return study_table_of(parse_delimited(text, path.string(), kStudyText), path);
}

StudyTable read_study_table(const std::filesystem::path& path) {
  return study_table_of(read_delimited(path.string(), kStudyText), path);
}

StudyTable read_batch_summary(const std::filesystem::path& path) {
  const std::string file = path.string();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec))
    throw Error("cannot read the batch summary", file);
  DelimitedTable tsv = read_delimited(file, {.delimiter = '\t'});
  // Its run lines are read against their titles: a header of another width would leave a
  // column without cells, or cells without a column.
  if (!tsv.header.empty() && tsv.header.size() != SummaryRow::kColumns)
    throw Error("the titles of a batch summary are " + std::to_string(SummaryRow::kColumns) +
                    "; this line has " + std::to_string(tsv.header.size()),
                file, tsv.header_line);
  StudyTable table;
  table.file = path;
  table.columns = std::move(tsv.header);
  long previous = tsv.header_line;
  for (std::size_t r = 0; r < tsv.rows.size(); ++r) {
    // The run lines end at the blank line above the list of files.
    if (tsv.lines[r] != previous + 1) break;
    previous = tsv.lines[r];
    if (tsv.rows[r].size() != SummaryRow::kColumns)
      throw Error("a run line of a batch summary has " + std::to_string(SummaryRow::kColumns) +
                      " numbers; this one has " + std::to_string(tsv.rows[r].size()),
                  file, tsv.lines[r]);
    table.rows.push_back(std::move(tsv.rows[r]));
    table.lines.push_back(tsv.lines[r]);
  }
  table.kind = study_kind(table.columns);
  return table;
}

void write_study_table(const std::filesystem::path& path, StudyKind kind,
                       const std::vector<std::string>& header,
                       const std::vector<std::vector<std::string>>& rows) {
  if (study_kind(header) != kind)
    throw Error(
        "the table's columns would not read back as the table written (a column the "
        "readers tell its kind by was renamed)",
        path.string());
  write_csv_file(path.string(), header, rows);
}

void write_study_table(const StudyTable& table, const std::filesystem::path& path) {
  write_study_table(path, table.kind, table.columns, table.rows);
}

std::size_t StudyTable::column(const std::string& name) const {
  const auto find = [this](const auto& fits) {
    std::vector<std::size_t> hits;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      if (fits(columns[c])) hits.push_back(c);
    }
    return hits;
  };
  const std::string wanted = trim(name);
  std::vector<std::size_t> hits = find([&](const std::string& c) { return c == wanted; });
  if (hits.empty()) hits = find([&](const std::string& c) { return split_unit(c).name == wanted; });
  if (hits.empty()) {
    hits = find([&](const std::string& c) {
      return lower(c) == lower(wanted) || lower(split_unit(c).name) == lower(wanted);
    });
  }
  if (hits.empty()) {
    // An input by another of its names (Nsoil for the results' Nsoilnumber), as design
    // tables and the commands' options take it.
    if (const std::optional<DesignInput> input = design_input_named(wanted)) {
      hits = find(
          [&](const std::string& c) { return design_input_named(split_unit(c).name) == input; });
    }
  }
  if (hits.size() == 1) return hits[0];
  std::string names;
  for (const std::string& c : columns) names += (names.empty() ? "" : ", ") + c;
  if (hits.empty())
    throw Error("no column \"" + wanted + "\"; the columns are: " + names, file.string());
  std::string which;
  for (std::size_t c : hits) which += (which.empty() ? "" : ", ") + columns[c];
  throw Error("\"" + wanted + "\" could be any of " + which + "; name one in full", file.string());
}

double StudyTable::number(std::size_t row, std::size_t col) const {
  const std::optional<double> v = parse_number(trim(rows.at(row).at(col)));
  if (!v) {
    throw Error("column " + columns.at(col) + " holds \"" + rows[row][col] + "\", not a number",
                file.string(), lines.at(row), static_cast<int>(col) + 1);
  }
  return *v;
}

std::optional<std::size_t> StudyColumns::named(const std::string& column) const {
  const auto it = by_name.find(column);
  if (it == by_name.end()) return std::nullopt;
  return it->second;
}

StudyColumns study_columns(const StudyTable& t) {
  StudyColumns c;
  for (std::size_t k = 0; k < t.columns.size(); ++k) {
    const std::string name = split_unit(t.columns[k]).name;
    c.by_name.emplace(name, k);
    if (lower(name) == "name" && !c.name) {
      c.name = k;
    } else if (is_rain_column(name) && !c.rain) {
      c.rain = k;
    } else if (input_named(name)) {
      c.inputs.push_back(k);
    } else {
      c.results.push_back(k);
    }
  }
  return c;
}

std::optional<std::array<std::size_t, 4>> metric_statistics(const StudyTable& t,
                                                            const std::string& metric) {
  const StudyColumns c = study_columns(t);
  if (c.named(metric)) return std::nullopt;
  std::array<std::size_t, 4> at{};
  for (std::size_t i = 0; i < kStatistics.size(); ++i) {
    const auto k = c.named(metric + "_" + kStatistics[i]);
    if (!k) return std::nullopt;
    at[i] = *k;
  }
  return at;
}

std::vector<std::size_t> drawn_columns(const StudyTable& t) {
  const StudyColumns c = study_columns(t);
  std::vector<std::size_t> drawn;
  const std::optional<std::size_t> sample = c.named("sample");
  if (!sample) return drawn;
  // Up to the first output column, as the output schema names them.
  for (std::size_t k = *sample + 1;
       k < t.columns.size() && output_field_named(split_unit(t.columns[k]).name) == nullptr; ++k)
    drawn.push_back(k);
  return drawn;
}

std::string record_stem(const std::string& stem, std::size_t records, std::size_t k) {
  return records == 1 ? stem : stem + "_" + std::to_string(k + 1);
}

std::vector<std::filesystem::path> hourly_files(const std::filesystem::path& dir,
                                                const std::string& name) {
  const auto file = [&](std::size_t records, std::size_t k) {
    return dir / (record_stem(name, records, k) + "_WB.txt");
  };
  std::error_code ec;
  if (std::filesystem::exists(file(1, 0), ec)) return {file(1, 0)};
  std::vector<std::filesystem::path> files;
  for (std::size_t k = 0; std::filesystem::exists(file(2, k), ec); ++k) files.push_back(file(2, k));
  return files;
}

DesignTable design_table_of(const StudyTable& t) {
  const StudyColumns c = study_columns(t);
  DelimitedTable csv;
  csv.path = t.file.string();
  csv.header_line = 1;
  // The name, the rainfall, the inputs and the outputs the schema names: the design table's
  // reader keeps the outputs aside and reads the facility area the one way (Arg where a
  // results table shows Rd beside it). Columns it does not know are left out.
  std::vector<std::size_t> keep;
  for (std::size_t k = 0; k < t.columns.size(); ++k) {
    const bool known = (c.name && k == *c.name) || (c.rain && k == *c.rain) ||
                       std::find(c.inputs.begin(), c.inputs.end(), k) != c.inputs.end() ||
                       output_field_named(split_unit(t.columns[k]).name) != nullptr;
    if (known) keep.push_back(k);
  }
  for (std::size_t k : keep) csv.header.push_back(t.columns[k]);
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    std::vector<std::string> row;
    for (std::size_t k : keep) row.push_back(k < t.rows[r].size() ? t.rows[r][k] : "");
    csv.rows.push_back(row);
    csv.lines.push_back(t.lines[r]);
  }
  return design_table_of(csv);
}

}  // namespace pondara::studies
