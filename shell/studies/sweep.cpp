#include "shell/studies/sweep.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "platform/error.h"
#include "platform/text.h"
#include "shell/studies/named_design.h"
#include "shell/studies/study.h"
#include "shell/studies/study_file.h"

namespace pondara::studies {

namespace {

// An odometer over the lists of values, the last vary turning fastest: moves `index` to the
// next combination, false once every one has been given.
bool next_combination(std::vector<std::size_t>& index, const std::vector<Vary>& varies) {
  for (std::size_t v = varies.size(); v-- > 0;) {
    if (++index[v] < varies[v].values.size()) return true;
    index[v] = 0;
  }
  return false;
}

std::optional<double> number_of(const std::string& text) { return parse_number(trim(text)); }

std::vector<std::string> split(const std::string& text, char by) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(by, start);
    parts.push_back(trim(text.substr(start, at - start)));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// A generated value written with 12 significant digits, so 0.1 steps read 0.3, not
// 0.30000000000000004.
std::string step_text(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.12g", v);
  return text;
}

// The file stems of a rain cell, for names: "rain_desmoines_1990+rain_desmoines_2005".
std::string rain_label(const std::string& cell) {
  std::string label;
  for (const std::string& part : split(cell, ';')) {
    if (part.empty()) continue;
    label += (label.empty() ? "" : "+") + std::filesystem::path(part).stem().string();
  }
  return label;
}

}  // namespace

Vary parse_vary(const std::string& text) {
  const std::size_t eq = text.find('=');
  if (eq == std::string::npos || trim(text.substr(0, eq)).empty()) {
    throw Error("--vary '" + text + "': expected NAME=LIST or NAME=START:STOP:STEP");
  }
  Vary v;
  v.column = trim(text.substr(0, eq));
  const std::string spec = trim(text.substr(eq + 1));
  const bool is_rain = is_rain_column(v.column);
  if (spec.empty()) throw Error("--vary '" + text + "': no values");
  if (!is_rain && spec.find(':') != std::string::npos) {
    const std::vector<std::string> parts = split(spec, ':');
    std::optional<double> start, stop, step;
    if (parts.size() == 3) {
      start = number_of(parts[0]);
      stop = number_of(parts[1]);
      step = number_of(parts[2]);
    }
    if (!start || !stop || !step) {
      throw Error("--vary '" + text + "': START:STOP:STEP takes three numbers");
    }
    if (!(*step > 0)) throw Error("--vary '" + text + "': the step must be above 0");
    if (*stop < *start) throw Error("--vary '" + text + "': empty range (STOP is below START)");
    const double count = std::floor((*stop - *start) / *step * (1 + 1e-12)) + 1;
    if (count > 1e6) throw Error("--vary '" + text + "': more than a million values");
    for (double k = 0; k < count; ++k) v.values.push_back(step_text(*start + k * *step));
    return v;
  }
  for (const std::string& value : split(spec, ',')) {
    if (value.empty()) throw Error("--vary '" + text + "': an empty value in the list");
    if (!is_rain && !number_of(value) && lower(value) != "auto") {
      throw Error("--vary '" + text + "': '" + value + "' is not a number");
    }
    v.values.push_back(value);
  }
  return v;
}

DelimitedTable sweep(const DesignTable& base, const std::vector<Vary>& varies) {
  DelimitedTable out;
  out.path = base.path;
  std::vector<std::string> header;
  bool has_name = false;
  // A study's own table (RESULTS.csv, SIZING.csv) gives its designs; its outputs, which
  // the varied values would make stale, are left out.
  std::vector<std::size_t> kept;
  for (std::size_t k = 0; k < base.columns.size(); ++k) {
    const Column& c = base.columns[k];
    if (c.kind == Column::Kind::output) continue;
    kept.push_back(k);
    header.push_back(c.header);
    if (c.kind == Column::Kind::name) has_name = true;
  }
  if (!has_name) header.insert(header.begin(), "name");
  const std::size_t shift = has_name ? 0 : 1;

  // Where each varied value goes.
  struct Target {
    std::size_t column;
    std::string label;  // in names
    bool rain;
  };
  std::vector<Target> targets;
  for (const Vary& v : varies) {
    std::string name = v.column, unit;
    const std::size_t bracket = name.find('[');
    if (bracket != std::string::npos && name.back() == ']') {
      unit = trim(name.substr(bracket + 1, name.size() - bracket - 2));
      name = trim(name.substr(0, bracket));
    }
    const bool rain = is_rain_column(name);
    const std::optional<Input> input = input_named(name);
    if (!rain && !input) throw Error("--vary " + v.column + ": unknown input '" + name + "'");
    std::size_t k = base.columns.size();
    for (std::size_t j = 0; j < base.columns.size(); ++j) {
      const Column& c = base.columns[j];
      if ((rain && c.kind == Column::Kind::rain) ||
          (!rain && c.kind == Column::Kind::input && c.input == *input)) {
        k = j;
      }
    }
    if (k < base.columns.size()) {
      if (!unit.empty() && unit != base.columns[k].unit) {
        throw Error("--vary " + v.column + ": the base table's column is " +
                    base.columns[k].header + "; give the values in its unit");
      }
      const std::size_t at =
          static_cast<std::size_t>(std::find(kept.begin(), kept.end(), k) - kept.begin());
      targets.push_back({at + shift, rain ? "" : name, rain});
    } else {
      if (!rain && ((*input == Input::Rd && base.column_of(Input::Arg)) ||
                    (*input == Input::Arg && base.column_of(Input::Rd)))) {
        throw Error("--vary " + v.column +
                    ": the base table sets the facility area with the other of Rd and Arg");
      }
      if (unit.empty() && !rain) unit = model_unit(*input, base.units);
      header.push_back(unit.empty() ? name : name + "[" + unit + "]");
      targets.push_back({header.size() - 1, rain ? "" : name, rain});
    }
    // Varied twice, the later values would overwrite the earlier under names that keep both.
    for (std::size_t w = 0; w + 1 < targets.size(); ++w) {
      if (targets[w].column == targets.back().column) {
        throw Error("--vary " + v.column + ": varies what --vary " + varies[w].column +
                    " varies already; give each input once, with all its values");
      }
    }
  }
  out.header = header;

  const std::size_t name_column = [&] {
    for (std::size_t j = 0; j < kept.size(); ++j) {
      if (base.columns[kept[j]].kind == Column::Kind::name) return j;
    }
    return std::size_t{0};
  }();
  // The designs a sweep makes are the base's times every --vary's values: bounded before
  // any is made, as each --vary is alone.
  constexpr double kMostDesigns = 1e6;
  double designs = static_cast<double>(base.rows.size());
  std::string product = std::to_string(base.rows.size()) + " base design(s)";
  for (const Vary& v : varies) {
    designs *= static_cast<double>(v.values.size());
    product += " x " + std::to_string(v.values.size());
  }
  if (designs > kMostDesigns) {
    throw Error("--vary: " + product + " values make " + number_text(designs) +
                " designs, more than the million a sweep writes: vary fewer values");
  }
  std::vector<std::size_t> index(varies.size(), 0);
  for (const DesignRow& row : base.rows) {
    std::vector<std::string> cells;
    for (const std::size_t k : kept) cells.push_back(row.cells[k]);
    if (!has_name) cells.insert(cells.begin(), row.name);
    cells.resize(header.size());
    do {
      std::vector<std::string> made = cells;
      std::string name = row.name;
      for (std::size_t v = 0; v < varies.size(); ++v) {
        const std::string& value = varies[v].values[index[v]];
        made[targets[v].column] = value;
        name += "_" + (targets[v].rain ? rain_label(value) : targets[v].label + value);
      }
      made[name_column] = name;
      out.rows.push_back(std::move(made));
      out.lines.push_back(row.line);
    } while (next_combination(index, varies));
  }
  return out;
}

void sweep_command(const std::string& base, const std::vector<std::string>& varies,
                   const std::string& output, const TableOptions& options) {
  if (varies.empty()) throw Error("sweep needs at least one --vary NAME=VALUES");
  std::vector<Vary> parsed;
  for (const std::string& v : varies) parsed.push_back(parse_vary(v));
  const DesignTable table = read_design_table(base, options);
  check_not_an_input(output, {base}, "the output");
  const DelimitedTable product = sweep(table, parsed);
  // The product must itself be a design table: values of the right kind, names unique.
  design_table_of(product, options);
  write_study_table(output, StudyKind::designs, product.header, product.rows);
}

std::vector<StudyDesign> sweep_designs(const std::vector<StudyDesign>& bases,
                                       const std::vector<Vary>& varies) {
  if (varies.empty()) throw Error("sweep needs at least one --vary NAME=VALUES");
  for (const Vary& v : varies) {
    const bool rain = is_rain_column(v.column);
    if (rain) throw Error("vary " + v.column + ": a design's records are given, not varied");
    if (!input_named(v.column)) {
      throw Error("vary " + v.column + ": unknown input (values are in the design's own units)");
    }
    if (v.values.empty()) throw Error("vary " + v.column + ": no values");
  }
  for (std::size_t a = 0; a < varies.size(); ++a) {
    for (std::size_t b = 0; b < a; ++b) {
      const Input x = *input_named(varies[a].column), y = *input_named(varies[b].column);
      const bool area_twice =
          (x == Input::Rd && y == Input::Arg) || (x == Input::Arg && y == Input::Rd);
      if (x == y || area_twice) {
        throw Error("vary " + varies[a].column + ": varies what " + varies[b].column +
                    " varies already; give each input once, with all its values");
      }
    }
  }
  std::vector<StudyDesign> out;
  std::vector<std::size_t> index(varies.size(), 0);
  for (std::size_t b = 0; b < bases.size(); ++b) {
    const StudyDesign& base = bases[b];
    const std::string base_name =
        base.row.name.empty() ? "design_" + std::to_string(b + 1) : base.row.name;
    do {
      std::vector<NamedValue> values;
      std::string name = base_name;
      for (std::size_t v = 0; v < varies.size(); ++v) {
        const std::string& text = varies[v].values[index[v]];
        const std::optional<double> number = number_of(text);
        if (!number && lower(text) != "auto") {
          throw Error("vary " + varies[v].column + ": '" + text + "' is not a number");
        }
        values.emplace_back(varies[v].column, number);
        name += "_" + varies[v].column + text;
      }
      StudyDesign made = with_values(base, values);
      made.row.name = name;
      out.push_back(std::move(made));
    } while (next_combination(index, varies));
  }
  return out;
}

}  // namespace pondara::studies
