#include "shell/batch/rainfall_header.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/error.h"
#include "platform/text.h"

namespace pondara::rain {

namespace {

std::optional<std::string> unit_word(const std::string& word) {
  if (word == "mm") return std::string("mm");
  if (word == "in" || word == "inch" || word == "inches") return std::string("in");
  return std::nullopt;
}

std::string unit_name(const std::string& unit) { return unit == "mm" ? "mm" : "inches"; }

std::string clean(std::string value) {
  for (char& c : value)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return value;
}

// FROM-TO, two numbers as the writer below gives them (%.17g); the '-' that parts them is
// the first after the first character that is not an exponent's sign.
std::optional<std::pair<double, double>> hour_span(std::string_view text) {
  for (std::size_t dash = text.find('-', 1); dash != std::string_view::npos;
       dash = text.find('-', dash + 1)) {
    if (text[dash - 1] == 'e' || text[dash - 1] == 'E') continue;
    const std::optional<double> from = parse_number(text.substr(0, dash));
    const std::optional<double> to = parse_number(text.substr(dash + 1));
    if (!from || !to) return std::nullopt;
    return std::pair{*from, *to};
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> depth_unit_named(std::string_view name) {
  const std::size_t open = name.find_last_of("([");
  if (open != std::string_view::npos) {
    const char close_char = name[open] == '(' ? ')' : ']';
    const std::size_t close = name.find(close_char, open);
    if (close != std::string_view::npos) {
      return unit_word(lower(trim(name.substr(open + 1, close - open - 1))));
    }
  }
  std::size_t end = name.size();
  while (end > 0 && !std::isalnum(static_cast<unsigned char>(name[end - 1]))) --end;
  std::size_t begin = end;
  while (begin > 0 && std::isalnum(static_cast<unsigned char>(name[begin - 1]))) --begin;
  return unit_word(lower(trim(name.substr(begin, end - begin))));
}

std::vector<std::string> header_fields(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::vector<std::string> fields;
  if (line.find('\t') != std::string_view::npos) {
    for (;;) {
      const std::size_t tab = line.find('\t');
      fields.emplace_back(line.substr(0, tab));
      if (tab == std::string_view::npos) break;
      line.remove_prefix(tab + 1);
    }
    return fields;
  }
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) fields.emplace_back(line.substr(start, i - start));
  }
  return fields;
}

namespace {

// The header line of the file at path, without a byte-order mark; empty when unreadable.
std::string header_line_of(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return {};  // the reader of its numbers says so
  std::ifstream in(path, std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line)) return {};
  if (line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
  return line;
}

// The metadata fields (4th on) of a header into the record.
void read_metadata(const std::vector<std::string>& fields, RainfallRecord& record) {
  std::string storm_name;
  std::optional<std::pair<double, double>> storm_span;
  for (std::size_t f = 3; f < fields.size(); ++f) {
    const std::size_t eq = fields[f].find('=');
    if (eq == std::string::npos) continue;
    const std::string key = fields[f].substr(0, eq);
    const std::string value = fields[f].substr(eq + 1);
    if (key == "time_basis") record.time_basis = value;
    if (key == "station") record.station = value;
    if (key == "storm") storm_name = value;
    if (key == "storm_hours") {
      const auto span = hour_span(value);
      if (span && span->first >= 0 && span->second > span->first) storm_span = span;
    }
    if (key == "start") {
      RecordStart s;
      char tail = 0;
      if (std::sscanf(value.c_str(), "%4d-%2d-%2d %2d:%2d%c", &s.year, &s.month, &s.day, &s.hour,
                      &s.minute, &tail) == 5) {
        record.start = s;
      }
    }
  }
  // The span alone says where the storm ends; the name only tells which one it was.
  if (storm_span) {
    record.design_storm = RainfallRecord::Storm{storm_name.empty() ? "design storm" : storm_name,
                                                storm_span->first, storm_span->second};
  }
}

}  // namespace

void read_rainfall_header(const std::string& path, UnitSystem units, RainfallRecord& record) {
  const std::string line = header_line_of(path);
  if (line.empty()) return;
  const std::vector<std::string> fields = header_fields(line);
  if (fields.size() >= 2) {
    const std::optional<std::string> named = depth_unit_named(fields[1]);
    const std::string batch_unit = units == UnitSystem::SI ? "mm" : "in";
    if (named && *named != batch_unit) {
      throw Error("the precipitation column '" + fields[1] + "' is in " + unit_name(*named) +
                      ", but a batch in " + (units == UnitSystem::SI ? "SI" : "US") +
                      " units reads rainfall in " + unit_name(batch_unit),
                  path, 1, 2);
    }
  }
  read_metadata(fields, record);
}

std::optional<RecordStart> rainfall_header_start(const std::string& path) {
  RainfallRecord record;
  read_metadata(header_fields(header_line_of(path)), record);
  return record.start;
}

std::string rainfall_header_line(UnitSystem units, const RainfallRecord& record,
                                 const std::vector<std::pair<std::string, std::string>>& extra) {
  const std::string unit = units == UnitSystem::SI ? "mm" : "in";
  std::string line = "time_h\tprecip_" + unit + "\tpet_" + unit;
  if (record.start) {
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", record.start->year,
                  record.start->month, record.start->day, record.start->hour, record.start->minute);
    line += std::string("\tstart=") + text;
  }
  if (!record.time_basis.empty()) line += "\ttime_basis=" + clean(record.time_basis);
  if (!record.station.empty()) line += "\tstation=" + clean(record.station);
  if (record.design_storm) {
    char span[64];
    std::snprintf(span, sizeof span, "%.17g-%.17g", record.design_storm->start_h,
                  record.design_storm->end_h);
    line += "\tstorm=" + clean(record.design_storm->name) + "\tstorm_hours=" + span;
  }
  for (const auto& [key, value] : extra) line += "\t" + key + "=" + clean(value);
  return line;
}

}  // namespace pondara::rain
