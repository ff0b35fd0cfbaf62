#include "shell/batch/input_checks.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>
#include <system_error>
#include <vector>

#include "model/design_fields.h"
#include "model/forcing.h"
#include "model/output_fields.h"
#include "model/io/soils_reader.h"
#include "model/soils_table.h"
#include "platform/file_names.h"
#include "platform/text_reader.h"

namespace pondara {

namespace {

namespace fs = std::filesystem;

// The shortest text that reads back as the same double, so a message never shows a value
// the user did not type (%g would show 100.0000001 as 100).
std::string number_text(double value) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

[[noreturn]] void refuse(const std::string& file, long line, int field, const std::string& name,
                         double value, const std::string& range) {
  throw Error(name + " = " + number_text(value) + " is outside the allowed range: " + range, file,
              line, field);
}

// The inputs a run line gives, fields 2 to 12, in their order.
const std::vector<const DesignField*>& run_line_fields() {
  static const std::vector<const DesignField*> fields = [] {
    std::vector<const DesignField*> f;
    for (const DesignField& d : design_fields()) {
      if (d.batch_name != nullptr) f.push_back(&d);
    }
    return f;
  }();
  return fields;
}

// A range as the batch's refusals word it.
std::string range_text(const ValueRange& r) {
  if (r.whole) return "a whole number from " + number_text(r.low) + " to " + number_text(r.high);
  const std::string low = (r.low_open ? "> " : ">= ") + number_text(r.low);
  if (!r.has_high()) return "a finite number " + low;
  if (r.low_open) return "a number " + low + " and <= " + number_text(r.high);
  return "a number from " + number_text(r.low) + " to " + number_text(r.high);
}

// Grid span [h] of a run, computed as the model computes it, so that the check and the
// storm marking agree on every value of rundays.
double simulated_hours(double rundays) {
  const double time = rundays * 24 * 60;
  return time / 60;
}

// The storm marking with the long dry spell needs gap - 1 grid times: (gap - 2) steps.
constexpr double kShortestHours = (kPerviousGap / kStep - 2) * kStep;
constexpr double kLongestHours = 1e8;  // beyond it the record count is not countable

std::string rundays_range_text() {
  return "a number of days from " + number_text(shortest_rundays()) + " to " +
         number_text(longest_rundays()) + " (the storm marking needs at least " +
         number_text(kShortestHours) + " hours)";
}

void check_rundays(const std::string& file, long line, double rundays) {
  const double hours = simulated_hours(rundays);
  if (hours >= kShortestHours && hours <= kLongestHours) return;
  refuse(file, line, 2, "rundays", rundays, rundays_range_text());
}

}  // namespace

// Both rounded inwards to the digits a message prints, so the bounds a message names are
// themselves accepted.
double shortest_rundays() { return std::ceil(kShortestHours / 24 * 1e5) / 1e5; }
double longest_rundays() { return std::floor(kLongestHours / 24); }

std::string accepted_text(const DesignField& f) {
  if (f.input == DesignInput::rundays) return rundays_range_text();
  return f.range ? range_text(*f.range) : "any number";
}

std::string run_line_text() {
  std::string text = "Run-line fields 2 to 12 (unit in an SI | a US batch):\n";
  for (const DesignField* f : run_line_fields()) {
    const std::string si = f->unit(UnitSystem::SI), us = f->unit(UnitSystem::US);
    std::string line = std::string("  ") + f->batch_name;
    line.resize(std::max<std::size_t>(line.size() + 1, 11), ' ');
    line += si.empty() ? "-" : si == us ? si : si + " | " + us;
    line.resize(std::max<std::size_t>(line.size() + 1, 25), ' ');
    text +=
        line + f->description + "\n" + std::string(25, ' ') + "accepts " + accepted_text(*f) + "\n";
  }
  // The fixed values in the unit the batch's own numbers are in; the tributary area is
  // 1,000 m2 in both systems.
  std::string fixed;
  for (const DesignField& f : design_fields()) {
    const std::optional<double> v = f.batch_value();
    if (!v) continue;
    const std::string si = f.unit(UnitSystem::SI), us = f.unit(UnitSystem::US);
    const std::string unit = f.quantity == InputQuantity::area ? si : si == us ? si : si + "|" + us;
    fixed += (fixed.empty() ? "" : ", ") + std::string(f.name) + " " + number_text(*v) +
             (unit.empty() ? "" : " " + unit);
  }
  return text + "The batch fixes the rest: " + fixed + ".\n";
}

void check_design(const std::string& file, long line, std::span<const double> design) {
  const std::vector<const DesignField*>& fields = run_line_fields();
  for (std::size_t k = 0; k < fields.size() && k < design.size(); ++k) {
    const DesignField& f = *fields[k];
    const double v = design[k];
    const int field = static_cast<int>(k) + 2;
    if (f.input == DesignInput::rundays) {
      check_rundays(file, line, v);
    } else if (f.range && !f.range->contains(v)) {
      refuse(file, line, field, f.batch_name, v, range_text(*f.range));
    }
  }
}

double most_hourly_depth(bool inches) { return inches ? 39.37 : 1000; }

void check_hourly_depths(const std::string& file, long line, double precipitation, double pet,
                         bool inches) {
  const double most = most_hourly_depth(inches);
  // Called for every record of records decades long: the message is made only when needed.
  const bool precipitation_ok = precipitation >= 0 && precipitation <= most;
  if (precipitation_ok && pet >= 0 && pet <= most) return;
  const std::string range = "a number from 0 to " + number_text(most) +
                            (inches ? " (inches in an hour)" : " (mm in an hour)");
  if (!precipitation_ok) refuse(file, line, 2, "precipitation", precipitation, range);
  refuse(file, line, 3, "PET", pet, range);
}

SoilsTable read_checked_soils_table(const std::string& path) {
  const SoilsTable table = read_soils_table(path);
  for (std::size_t k = 0; k < table.rows.size(); ++k) {
    const SoilsTable::Row& row = table.rows[k];
    const long line = static_cast<long>(k) + 1;
    const double total = row.total_porosity;
    const double effective = row.effective_porosity;
    if (!(total > 0 && total < 1)) {
      refuse(path, line, 2, "total porosity", total, "a number > 0 and < 1");
    }
    if (!(effective > 0 && effective < 1)) {
      refuse(path, line, 3, "effective porosity", effective, "a number > 0 and < 1");
    }
    // The model takes the residual content as total minus effective porosity: it must be a
    // content (not negative) and lie below saturation, or the retention curve is flat.
    const double residual = total - effective;
    if (!(residual >= 0 && residual < total)) {
      refuse(path, line, 3, "effective porosity", effective,
             "a number > 0 and <= the total porosity " + number_text(total) +
                 " (the residual content, total minus effective porosity, is " +
                 number_text(residual) + ")");
    }
    if (!std::isfinite(row.suction_head)) {
      refuse(path, line, 4, "suction head", row.suction_head, "a finite number");
    }
    if (!std::isfinite(row.ksat)) {
      refuse(path, line, 5, "saturated conductivity", row.ksat, "a finite number");
    }
  }
  return table;
}

Error short_record_error(const Error& reader_error, std::size_t records_needed) {
  if (reader_error.detail() != "Internal size mismatch" || reader_error.field() != 0 ||
      reader_error.line() < 1) {
    return reader_error;
  }
  // The first missing line is `line`: the file has line - 1 lines, one of them the header.
  const long records = reader_error.line() >= 2 ? reader_error.line() - 2 : 0;
  return Error("Internal size mismatch: the run needs " + std::to_string(records_needed) +
                   " hourly records after the header line, the file has " + std::to_string(records),
               reader_error.file(), reader_error.line());
}

Error missing_run_lines_error(const Error& reader_error, std::size_t runs) {
  if (reader_error.detail() != "Internal size mismatch" || reader_error.field() != 0 ||
      reader_error.line() < 1) {
    return reader_error;
  }
  // Run lines start on line 3.
  const long run_lines = reader_error.line() >= 3 ? reader_error.line() - 3 : 0;
  const std::string follow = run_lines == 1 ? " run line follows" : " run lines follow";
  return Error("Internal size mismatch: line 1 counts " + std::to_string(runs) +
                   " runs, but only " + std::to_string(run_lines) + follow + " the header",
               reader_error.file(), 1, 1);
}

FurtherLines further_lines(const std::string& path, long first_line) {
  FurtherLines out;
  std::istringstream in(read_text_file(path));
  std::string text;
  for (long line = 1; std::getline(in, text); ++line) {
    if (line < first_line) continue;
    // Spreadsheets save rows of empty cells as tabs alone: those are not run lines.
    if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
    if (out.count == 0) out.first = line;
    ++out.count;
  }
  return out;
}

void check_output_stem(const std::string& stem, const fs::path& found) {
  const std::string name = concat_file_name({stem});
  if (name.empty()) {
    throw Error(
        "the output stem is empty: the summary would be the hidden file '.txt'; "
        "give it a name");
  }
  std::error_code ignored;
  if (!found.has_filename() || fs::is_directory(found, ignored)) {
    throw Error(
        "the output stem names a directory; give the summary a file name in it, "
        "such as '" +
            (fs::path(name) / "summary").string() + "'",
        name);
  }
}

void check_output_is_no_input(const fs::path& output, const std::string& what,
                              const std::vector<BatchInput>& inputs) {
  std::error_code ec;
  if (!fs::exists(output, ec)) return;  // an input exists, so it cannot be this file
  for (const BatchInput& input : inputs) {
    if (same_file(output, input.path)) {
      throw Error("writing " + what + " here would overwrite " + input.path.string() + ", " +
                      input.role + "; choose another output stem",
                  output.string());
    }
  }
}

void check_run_results(std::span<const double> row) {
  const std::span<const SummaryColumn> columns = summary_columns();
  for (std::size_t c = 0; c < row.size() && c < columns.size(); ++c) {
    if (!std::isfinite(row[c])) {
      throw Error(std::string("the run's results are not finite numbers (") + columns[c].title +
                  " = " + number_text(row[c]) + "): the model cannot compute this design");
    }
  }
}

std::string design_text(std::span<const double> design) {
  std::string text = "design:";
  const std::vector<const DesignField*>& fields = run_line_fields();
  for (std::size_t k = 0; k < fields.size() && k < design.size(); ++k) {
    text += k == 0 ? " " : ", ";
    text += fields[k]->batch_name;
    text += ' ';
    text += number_text(design[k]);
  }
  return text;
}

}  // namespace pondara
