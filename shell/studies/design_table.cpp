#include "shell/studies/design_table.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>

#include "model/output_fields.h"
#include "platform/error.h"
#include "platform/text_reader.h"
#include "platform/text.h"

namespace pondara::studies {

namespace {

using Quantity = InputQuantity;

const DesignField& info(Input input) { return design_field(input); }

bool is_name_column(const std::string& name) { return lower(name) == "name"; }
// The site a design is an option for: a label, which a choice among options groups by.
bool is_site_column(const std::string& name) { return lower(name) == "site"; }

std::string name_of_column(const std::string& header) {
  const std::size_t bracket = header.find('[');
  return trim(bracket == std::string::npos ? header : header.substr(0, bracket));
}

// A column the output schema names, other than the name and the rainfall a design gives.
bool is_output_column(const std::string& header) {
  const std::string name = name_of_column(header);
  if (is_name_column(name) || is_rain_column(name) || is_site_column(name) || input_named(name))
    return false;
  return output_field_named(name) != nullptr;
}

// The known column name closest to a misspelt one, or "".
std::string suggestion_for(const std::string& name) {
  std::vector<std::string_view> known = {"name", "rain"};
  for (const std::string_view n : design_input_names()) known.push_back(n);
  return closest_name(name, known, 3);
}

// --- Units ---------------------------------------------------------------------------

// The length a length, rate or ET-rate unit is built on ("cm" of "cm/h"), or "" when the
// unit does not fit the quantity.
std::string length_of(const std::string& unit, Quantity q) {
  std::string base = unit;
  if (q == Quantity::rate || q == Quantity::et_rate) {
    const std::size_t slash = unit.find('/');
    if (slash == std::string::npos) return {};
    const std::string per = unit.substr(slash + 1);
    const bool hours = per == "h" || per == "hr";
    const bool days = per == "d" || per == "day";
    if ((q == Quantity::rate && !hours) || (q == Quantity::et_rate && !days)) return {};
    base = unit.substr(0, slash);
  }
  if (base == "cm" || base == "mm" || base == "m" || base == "in" || base == "ft") return base;
  return {};
}

bool is_us_length(const std::string& base) { return base == "in" || base == "ft"; }

const char* units_accepted(Quantity q) {
  switch (q) {
    case Quantity::days:
      return "d";
    case Quantity::et_rate:
      return "cm/d, mm/d, in/d";
    case Quantity::length:
      return "cm, mm, m, in, ft";
    case Quantity::rate:
      return "cm/h, mm/h, in/h";
    case Quantity::number:
      return "none";
    case Quantity::percent:
      return "%";
    case Quantity::area:
      return "m2, ha, ft2, acre";
    case Quantity::warming:
      return "K";
    case Quantity::percent_per_year:
      return "%/yr";
  }
  return "";
}

const char* quantity_name(Quantity q) {
  switch (q) {
    case Quantity::days:
      return "a run length";
    case Quantity::et_rate:
      return "a daily evapotranspiration";
    case Quantity::length:
      return "a length";
    case Quantity::rate:
      return "a rate";
    case Quantity::number:
      return "a number without unit";
    case Quantity::percent:
      return "a percentage";
    case Quantity::area:
      return "an area";
    case Quantity::warming:
      return "a warming";
    case Quantity::percent_per_year:
      return "a share per year";
  }
  return "";
}

bool unit_fits(const std::string& unit_written, Quantity q) {
  const std::string unit = lower(unit_written);
  switch (q) {
    case Quantity::days:
      return unit == "d" || unit == "day" || unit == "days";
    case Quantity::et_rate:
    case Quantity::length:
    case Quantity::rate:
      return !length_of(unit, q).empty();
    case Quantity::number:
      return unit.empty() || unit == "-";
    case Quantity::percent:
      return unit == "%";
    case Quantity::area:
      return unit == "m2" || unit == "ha" || unit == "ft2" || unit == "acre" || unit == "ac";
    case Quantity::warming:
      return unit == "k";
    case Quantity::percent_per_year:
      return unit == "%/yr" || unit == "%/a" || unit == "%/year";
  }
  return false;
}

// A length-based value in `unit` in the model variant's unit: cm-based for SI, inch-based
// for US. Sd is in cm in both variants.
double length_to_model(double v, const std::string& unit, Quantity q, bool to_inches) {
  const std::string base = length_of(lower(unit), q);
  if (to_inches) {
    if (base == "in") return v;
    if (base == "ft") return v * UnitTable::in_per_ft;
    if (base == "cm") return v * UnitTable::in_per_cm;
    if (base == "mm") return v / UnitTable::mm_per_cm * UnitTable::in_per_cm;
    return v * UnitTable::cm_per_m * UnitTable::in_per_cm;  // m
  }
  if (base == "cm") return v;
  if (base == "mm") return v / UnitTable::mm_per_cm;
  if (base == "m") return v * UnitTable::cm_per_m;
  if (base == "in") return v * UnitTable::cm_per_in;
  return v * UnitTable::in_per_ft * UnitTable::cm_per_in;  // ft
}

// An area in `unit` in the unit the variant takes `input` in: m2 for SI; ft2 (Arg) and
// acres (TribA) for US. Square metres become US units with the batch's own factors, so
// that the batch's 1,000 m2 tributary area gives the batch's numbers; feet and acres are
// related exactly.
double area_to_model(double v, const std::string& unit_written, Input input, UnitSystem units) {
  std::string unit = lower(unit_written);
  if (unit == "ac") unit = "acre";
  if (unit == "ha") {
    v = v * UnitTable::m2_per_ha;
    unit = "m2";
  }
  if (unit == "m2") return area_from_m2(input, v, units);
  if (units == UnitSystem::SI) {
    if (unit == "ft2") return v * UnitTable::m2_per_ft2;
    return v * UnitTable::m2_per_acre;
  }
  if (std::string_view(info(input).unit(units)) == "ft2") {
    if (unit == "ft2") return v;
    return v * UnitTable::ft2_per_acre;  // acre
  }
  if (unit == "acre") return v;
  return v / UnitTable::ft2_per_acre;  // ft2
}

// Whether the model variant takes a length-based input in inches (the US twin does, but
// for Sd, which it takes in cm).
bool model_takes_inches(Input input, UnitSystem units) {
  return std::string_view(info(input).unit(units)).starts_with("in");
}

double to_model_units(double v, const std::string& unit, Input input, UnitSystem units) {
  const Quantity q = info(input).quantity;
  switch (q) {
    case Quantity::length:
    case Quantity::rate:
    case Quantity::et_rate:
      return length_to_model(v, unit, q, model_takes_inches(input, units));
    case Quantity::area:
      return area_to_model(v, unit, input, units);
    default:
      return v;
  }
}

// A cell's number: the blanks around it do not count.
std::optional<double> number_in(const std::string& cell) { return parse_number(trim(cell)); }

// Rows may name several rainfall files, simulated one after another.
std::vector<std::string> split_rain(const std::string& text) {
  std::vector<std::string> files;
  std::size_t start = 0;
  for (;;) {
    const std::size_t semi = text.find(';', start);
    const std::string part = trim(text.substr(start, semi - start));
    if (!part.empty()) files.push_back(part);
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  return files;
}

// The model checks none of its inputs, and some (a zero facility area, a negative depth)
// give NaN or nonsense rather than an error; a design table is typed by hand, so its values
// are checked once they are in the model's units, against the ranges of the design's
// vocabulary. Soil numbers are left to the soils table, whose lookup names them.
std::string refusal(const DesignField& f) {
  const ValueRange& r = *f.range;
  std::string what =
      f.quantity == Quantity::area ? "(the " + std::string(f.description) + ") " : "";
  if (r.low_open) {
    what += "must be above " + number_text(r.low);
    if (r.has_high()) what += " and at most " + number_text(r.high);
  } else if (r.has_high()) {
    what += "must be from " + number_text(r.low) + " to " + number_text(r.high);
  } else if (std::isinf(r.low)) {
    what += "must be a finite number";
  } else {
    what += r.low == 0 ? "must not be negative" : "must be at least " + number_text(r.low);
  }
  return what;
}

}  // namespace

void check_ranges(const DesignTable& table, const DesignRow& row, const ModelInputs& in,
                  const std::optional<Override>& change) {
  auto check = [&](const DesignField& f) {
    const double v = design_value(in, f.input);
    if (f.input == Input::rundays && std::isnan(v)) return;  // the whole record
    if (f.range->contains(v)) return;
    // Name what the user gave: the column, the sized value, or Rd for a facility area
    // made from it.
    Input named = f.input;
    if (f.input == Input::Arg && table.column_of(Input::Arg) == nullptr) named = Input::Rd;
    std::string where;
    int field = 0;
    const bool sized = change && change->input == named;
    const std::optional<double> rd = named != Input::Rd ? std::nullopt
                                     : sized            ? std::optional<double>(change->value)
                                             : row.value[static_cast<std::size_t>(Input::Rd)];
    if (rd) {
      // The value typed, not the area made of it (Arg > 0 exactly when Rd > 0).
      const std::size_t k = table.column_index(Input::Rd);
      if (!sized && k < table.columns.size()) {
        where = "column '" + table.columns[k].header + "': ";
        field = static_cast<int>(k + 1);
      }
      throw Error(where + "Rd = " + number_text(*rd) +
                      " must be above 0 (it makes the facility area Arg = " + number_text(v) + ")",
                  table.path, row.line, field);
    }
    if (sized) {
      where = std::string(input_name(named)) + " = " + number_text(change->value) + ": ";
    } else if (const std::size_t k = table.column_index(named); k < table.columns.size()) {
      where = "column '" + table.columns[k].header + "': ";
      field = static_cast<int>(k + 1);
    }
    throw Error(where + f.name + " = " + number_text(v) + " " + refusal(f), table.path, row.line,
                field);
  };
  // The facility area last: made from Rd, it is also made from the tributary area, whose
  // own refusal says more.
  for (const DesignField& f : design_fields()) {
    if (f.member != nullptr && f.range && !f.range->whole && f.input != Input::Arg) check(f);
  }
  check(design_field(Input::Arg));
}

double model_units_per(const DesignTable& table, Input input) {
  return to_model_units(1, table.unit_of(input), input, table.units);
}

const char* input_name(Input input) { return info(input).name; }

std::optional<Input> input_named(const std::string& name) { return design_input_named(name); }

std::string model_unit(Input input, UnitSystem units) { return info(input).unit(units); }

bool is_continuous(Input input) {
  const Quantity q = info(input).quantity;
  return q != Quantity::number && q != Quantity::days;
}

const Column* DesignTable::column_of(Input input) const {
  const std::size_t k = column_index(input);
  return k < columns.size() ? &columns[k] : nullptr;
}

std::size_t DesignTable::column_index(Input input) const {
  for (std::size_t k = 0; k < columns.size(); ++k) {
    if (columns[k].kind == Column::Kind::input && columns[k].input == input) return k;
  }
  return columns.size();
}

std::string DesignTable::unit_of(Input input) const {
  const Column* c = column_of(input);
  if (c == nullptr || (c->unit.empty() && info(input).quantity != Quantity::number)) {
    return model_unit(input, units);
  }
  return c->unit;
}

DesignTable design_table_of(const DelimitedTable& csv, const TableOptions& options) {
  if (csv.header.empty()) throw Error("the table is empty: no header line", csv.path);
  DesignTable t;
  t.path = csv.path;
  t.dir = std::filesystem::path(csv.path).parent_path();
  auto column_error = [&](std::size_t k, const std::string& what) {
    return Error("column '" + csv.header[k] + "': " + what, csv.path, 1, static_cast<int>(k + 1));
  };

  // Two mistakes a header shows at once: a batch's run-definition file (its first line is
  // the number of runs) and a table saved with semicolons between the fields.
  if (!csv.header.empty() && number_in(csv.header[0])) {
    throw Error(
        "this looks like a batch run-definition file (line 1 the number of runs); a "
        "design table starts with its header line: name,rain,dmin[cm],... (see "
        "docs/studies.md)",
        csv.path, 1);
  }
  // The study's cost table given where the designs go (size costs.csv ...).
  if (csv.header.size() >= 2 && lower(trim(csv.header[0])) == "item" &&
      lower(trim(csv.header[1])) == "value") {
    throw Error(
        "this is a cost table (item,value), not a design table: give it with --costs beside the "
        "designs",
        csv.path, 1);
  }
  if (csv.header.size() == 1 && csv.header[0].find(';') != std::string::npos) {
    throw Error(
        "the header has no comma or TAB between its names: save the table with "
        "commas or TABs as separators, not semicolons",
        csv.path, 1);
  }

  // A study's own table (RESULTS.csv, SIZING.csv) is a design table too: its result and
  // metric columns, which the output schema names, are outputs, not read. It shows the
  // facility area twice, as Rd and as Arg: Arg, the area as run, is read, and Rd shown.
  const bool study_output = std::any_of(csv.header.begin(), csv.header.end(),
                                        [](const auto& h) { return is_output_column(trim(h)); });

  // Columns: names, units and the unit system they imply.
  std::optional<std::size_t> si_column, us_column;
  for (std::size_t k = 0; k < csv.header.size(); ++k) {
    Column c;
    c.header = trim(csv.header[k]);
    std::string name = c.header;
    const std::size_t bracket = name.find('[');
    if (bracket != std::string::npos) {
      if (name.back() != ']') throw column_error(k, "a unit in brackets must end the name");
      c.unit = trim(name.substr(bracket + 1, name.size() - bracket - 2));
      name = trim(name.substr(0, bracket));
    }
    if (name.empty()) throw column_error(k, "a column needs a name (a stray separator?)");
    if (is_name_column(name) || is_rain_column(name)) {
      c.kind = is_name_column(name) ? Column::Kind::name : Column::Kind::rain;
      if (!c.unit.empty()) throw column_error(k, "this column takes no unit");
    } else if (is_site_column(name)) {
      c.kind = Column::Kind::site;
      if (!c.unit.empty()) throw column_error(k, "this column takes no unit");
    } else if (const std::optional<Input> input = input_named(name)) {
      c.input = *input;
      const Quantity q = info(c.input).quantity;
      if (!c.unit.empty() && !unit_fits(c.unit, q)) {
        throw column_error(k, "unknown unit '" + c.unit + "' for " + quantity_name(q) + " (use " +
                                  units_accepted(q) + ")");
      }
      if (q == Quantity::length || q == Quantity::rate || q == Quantity::et_rate) {
        // A unit says which model runs the table unless both take the input in it (Sd).
        const DesignField& f = info(c.input);
        if (!c.unit.empty() && std::string_view(f.unit(UnitSystem::SI)) != f.unit(UnitSystem::US)) {
          (is_us_length(length_of(lower(c.unit), q)) ? us_column : si_column) = k;
        }
      }
    } else if (is_output_column(c.header)) {
      c.kind = Column::Kind::output;
    } else {
      const std::string maybe = suggestion_for(name);
      throw column_error(
          k, "unknown column" + (maybe.empty() ? std::string() : " (did you mean " + maybe + "?)"));
    }
    for (std::size_t j = 0; j < t.columns.size(); ++j) {
      const Column& o = t.columns[j];
      const bool same = o.kind == c.kind && (c.kind != Column::Kind::input || o.input == c.input);
      const bool area_twice = c.kind == Column::Kind::input && o.kind == Column::Kind::input &&
                              ((c.input == Input::Rd && o.input == Input::Arg) ||
                               (c.input == Input::Arg && o.input == Input::Rd));
      if (c.kind == Column::Kind::output) break;  // kept aside, never read
      if (same) throw column_error(k, "the column '" + o.header + "' sets the same input");
      if (area_twice && study_output) continue;
      if (area_twice) {
        throw column_error(k, "the column '" + o.header +
                                  "' sets the facility area already (give Rd or Arg, not both)");
      }
    }
    t.columns.push_back(c);
  }
  if (study_output && t.column_of(Input::Arg) != nullptr) {
    for (Column& c : t.columns) {
      if (c.kind == Column::Kind::input && c.input == Input::Rd) c.kind = Column::Kind::output;
    }
  }

  // The system the columns' units are in, when they are all of one.
  const std::optional<UnitSystem> bracketed =
      si_column && !us_column   ? std::optional(UnitSystem::SI)
      : us_column && !si_column ? std::optional(UnitSystem::US)
                                : std::nullopt;
  if (options.units) {
    t.units = *options.units;
    if (bracketed && *bracketed != t.units) {
      // A column without a unit would be read in the --units system and the others in
      // theirs: two systems in one study.
      for (std::size_t k = 0; k < t.columns.size(); ++k) {
        const Column& c = t.columns[k];
        if (c.kind != Column::Kind::input || !c.unit.empty()) continue;
        const DesignField& f = info(c.input);
        if (std::string_view(f.unit(UnitSystem::SI)) == f.unit(UnitSystem::US)) continue;
        throw column_error(
            k, std::string("no unit, and the other columns are in ") +
                   (*bracketed == UnitSystem::SI ? "SI" : "US") + " units while --units " +
                   unit_system_name(t.units) + " would read it in " + f.unit(t.units) +
                   ": give its unit in brackets, e.g. " + f.name + "[" + f.unit(*bracketed) + "]");
      }
    }
  } else if (si_column && us_column) {
    throw Error("column '" + csv.header[*si_column] + "' is in SI units and column '" +
                    csv.header[*us_column] +
                    "' in US units: say which model runs the designs with --units si|us",
                csv.path, 1);
  } else {
    t.units = us_column ? UnitSystem::US : UnitSystem::SI;
  }
  t.fixed_units = bracketed.value_or(t.units);

  auto has = [&](Column::Kind kind, Input input) {
    return std::any_of(t.columns.begin(), t.columns.end(), [&](const Column& c) {
      return c.kind == kind && (kind != Column::Kind::input || c.input == input);
    });
  };
  if (!has(Column::Kind::rain, Input::Rd)) {
    throw Error("no column 'rain': every design needs its rainfall file", csv.path, 1);
  }
  for (const DesignField& f : design_fields()) {
    const Input required = f.input;
    if (f.required && !has(Column::Kind::input, required)) {
      throw Error(
          std::string("no column '") + input_name(required) + "': it has no fixed value (e.g. " +
              input_name(required) +
              (model_unit(required, t.units).empty() ? std::string()
                                                     : "[" + model_unit(required, t.units) + "]") +
              ")",
          csv.path, 1);
    }
  }
  if (!has(Column::Kind::input, Input::Rd) && !has(Column::Kind::input, Input::Arg)) {
    throw Error("no column 'Rd' or 'Arg': every design needs its facility area", csv.path, 1);
  }

  // Rows.
  std::size_t note_column = t.columns.size();
  for (std::size_t k = 0; k < t.columns.size(); ++k) {
    if (t.columns[k].kind == Column::Kind::output &&
        name_of_column(t.columns[k].header) == "note") {
      note_column = k;
    }
  }
  std::map<std::string, long> line_of_name;
  for (std::size_t r = 0; r < csv.rows.size(); ++r) {
    DesignRow row;
    row.line = csv.lines[r];
    row.cells = csv.rows[r];
    for (std::size_t k = 0; k < t.columns.size(); ++k) {
      const Column& c = t.columns[k];
      const std::string cell = trim(row.cells[k]);
      auto cell_error = [&](const std::string& what) {
        return Error("column '" + c.header + "': " + what, csv.path, row.line,
                     static_cast<int>(k + 1));
      };
      if (c.kind == Column::Kind::name) {
        row.name = cell;
        if (const std::string problem = design_name_problem(cell); !problem.empty()) {
          throw cell_error(problem);
        }
        continue;
      }
      if (c.kind == Column::Kind::rain) {
        row.rain = split_rain(cell);
        if (row.rain.empty()) throw cell_error("no rainfall file named");
        continue;
      }
      if (c.kind == Column::Kind::output) continue;
      if (c.kind == Column::Kind::site) {
        row.site = cell;
        continue;
      }
      // A results table gives a run length per file when the files' whole records differ:
      // the design ran on whole records, as it will again.
      if (study_output && c.input == Input::rundays && cell.find(';') != std::string::npos) {
        continue;
      }
      if (c.input == Input::Kcz && lower(cell) == "auto") {
        row.kcz_auto = true;
        continue;
      }
      if (cell.empty() && note_column < row.cells.size()) {
        // A sizing's table leaves the size empty where it found none, and says why.
        throw cell_error("empty field: the sizing found no size for this design (" +
                         trim(row.cells[note_column]) + ")");
      }
      if (cell.empty()) throw cell_error("empty field");
      const std::optional<double> v = number_in(cell);
      if (!v) {
        throw cell_error("not a number: '" + cell + "'" +
                         (c.input == Input::Kcz ? " (a number or auto)" : ""));
      }
      row.value[static_cast<std::size_t>(c.input)] = v;
    }
    if (row.name.empty()) row.name = "design_" + std::to_string(r + 1);
    if (const auto [it, fresh] = line_of_name.emplace(row.name, row.line); !fresh) {
      throw Error("the name '" + row.name + "' is given to the design on line " +
                      std::to_string(it->second) + " too",
                  csv.path, row.line);
    }
    t.rows.push_back(std::move(row));
  }
  if (t.rows.empty()) {
    throw Error("no designs: the table has its header line but no rows", csv.path, 1);
  }
  check_pollutants(options.pollutants);
  t.pollutants = options.pollutants;
  return t;
}

std::string design_name_problem(std::string_view name) {
  for (std::size_t k = 0; k < name.size(); ++k) {
    const auto c = static_cast<unsigned char>(name[k]);
    if (c >= 0x20 && c != 0x7f) continue;
    const char* what = c == 0      ? "a NUL byte"
                       : c == '\n' ? "a newline"
                       : c == '\r' ? "a carriage return"
                       : c == '\t' ? "a TAB"
                                   : "a control character";
    char code[8];
    std::snprintf(code, sizeof code, "0x%02X", c);
    return std::string("the design's name holds ") + what + " (byte " + code + ") at character " +
           std::to_string(k + 1) + "; a name is printable text";
  }
  return {};
}

DesignTable read_design_table(const std::string& path, const TableOptions& options) {
  // A run-definition file given by mistake fails on its field counts before its header is
  // read; its first line says what it is.
  std::istringstream in(read_text_file(path));
  std::string first;
  if (std::getline(in, first)) {
    const std::string field = first.substr(0, first.find_first_of("\t,"));
    if (number_in(field)) design_table_of(parse_delimited(field + "\n", path), options);
  }
  return design_table_of(read_delimited(path, kDesignTableText), options);
}

ModelInputs model_inputs_of(const DesignTable& table, const DesignRow& row, const SoilsTable& soils,
                            std::optional<Override> change) {
  auto given = [&](Input input) -> std::optional<double> {
    if (change && change->input == input) return change->value;
    return row.value[static_cast<std::size_t>(input)];
  };
  auto value = [&](Input input, double fixed) {
    const std::optional<double> v = given(input);
    return v ? to_model_units(*v, table.unit_of(input), input, table.units) : fixed;
  };
  // A value the batch fixes is the number it passes in the table's system (10 for Krz:
  // cm/h in SI, in/h in US), converted when the model runs in the other.
  auto fixed_value = [&](const DesignField& f) {
    const std::optional<double> v = f.batch_value();
    if (!v) return 0.0;
    const UnitSystem given_in = table.fixed_units.value_or(table.units);
    if (given_in == table.units) return *v;
    return to_model_units(*v, f.unit(given_in), f.input, table.units);
  };
  ModelInputs in;
  static_cast<Design&>(in) = Design::batch_defaults();
  // Each input as given, else the batch's value, else 0; the run length, Kcz and the areas
  // follow their own rules below.
  for (const DesignField& f : design_fields()) {
    if (f.member == nullptr || f.input == Input::rundays || f.input == Input::Kcz ||
        f.quantity == Quantity::area) {
      continue;
    }
    in.*f.member = given(f.input) ? value(f.input, 0) : fixed_value(f);
  }
  in.rundays = given(Input::rundays).value_or(std::numeric_limits<double>::quiet_NaN());
  in.Summary = 0;
  in.Record = 0;

  const bool kcz_changed = change && change->input == Input::Kcz;
  if (kcz_changed || (!row.kcz_auto && given(Input::Kcz))) {
    in.Kcz = value(Input::Kcz, 0);
  } else {
    // The native soil's own conductivity, in cm/h in the soils table.
    try {
      const double ksat = soils.soil(in.Nsoilnumber, "Nsoilnumber").ksat;
      in.Kcz = table.units == UnitSystem::US ? ksat * UnitTable::in_per_cm : ksat;
    } catch (const Error& e) {
      const std::size_t k = table.column_index(Input::Nsoilnumber);
      throw Error("Kcz auto: " + e.detail(), table.path, row.line, static_cast<int>(k + 1));
    }
  }

  // The tributary area defaults to the batch's 1,000 m2, converted as the batch does; the
  // facility area is Rd % of it, computed in the unit the tributary area is given in and
  // then converted: for an area in m2 the batch's own facility_area, the same bits.
  const std::optional<double> trib = given(Input::TribA);
  const double trib_given = trib.value_or(*info(Input::TribA).batch_value());
  const std::string trib_unit = trib ? lower(table.unit_of(Input::TribA)) : "m2";
  in.TribA = to_model_units(trib_given, trib_unit, Input::TribA, table.units);
  if (const std::optional<double> Rd = given(Input::Rd);
      Rd && !(change && change->input == Input::Arg)) {
    in.Arg = trib_unit == "m2"
                 ? facility_area(*Rd, trib_given, table.units)
                 : to_model_units(*Rd / 100 * trib_given, trib_unit, Input::Arg, table.units);
  } else {
    in.Arg = value(Input::Arg, 0);
  }
  check_ranges(table, row, in, change);
  return in;
}

double area_ratio_of(const ModelInputs& in, UnitSystem units) {
  if (units == UnitSystem::SI) return in.Arg / in.TribA * 100;
  return in.Arg / (in.TribA * UnitTable::ft2_per_acre) * 100;
}

std::string number_text(double value) {
  if (std::isnan(value)) return "nan";
  char text[64];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  if (error != std::errc{}) return "nan";
  return std::string(text, end);
}

std::string closest_input_name(const std::string& name) { return suggestion_for(name); }

// The inputs a design table's columns may set, from the design's vocabulary: names, the
// units the model takes them in, what they mean and whether a design must give them.
std::string design_inputs_text() {
  std::string text =
      "Design inputs (column names in any case; unit as the model takes it, SI | US):\n";
  for (const DesignField& f : design_fields()) {
    std::string names = f.name;
    for (const char* alias : f.aliases) {
      if (alias != nullptr) names += std::string(", ") + alias;
    }
    const std::string si = f.unit(UnitSystem::SI), us = f.unit(UnitSystem::US);
    const std::string unit = si.empty() ? "-" : si == us ? si : si + " | " + us;
    std::string line = "  " + names;
    line.resize(std::max<std::size_t>(line.size() + 1, 22), ' ');
    line += unit;
    line.resize(std::max<std::size_t>(line.size() + 1, 36), ' ');
    line += f.description;
    if (f.required) line += " (required)";
    if (const std::optional<double> v = f.batch_value()) {
      line += " (default " + number_text(*v) + (f.quantity == InputQuantity::area ? " m2)" : ")");
    }
    text += line + "\n";
  }
  return text +
         "Left out, rundays is the whole record and Kcz the native soil's (auto); Rd or Arg "
         "gives the facility area.\n";
}

bool is_rain_column(const std::string& name) {
  return lower(name) == "rain" || lower(name) == "rainfall";
}

}  // namespace pondara::studies
