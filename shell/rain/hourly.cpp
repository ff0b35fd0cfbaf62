// The batch's own rainfall files, read back as a source: their hours are already hours, so
// reading one only gives it a date (its header's start=, or the one given) and keeps its
// depths as they are.

#include <cmath>
#include <sstream>

#include "platform/error.h"
#include "platform/text.h"
#include "platform/text_reader.h"
#include "shell/batch/rainfall_header.h"
#include "shell/rain/calendar.h"
#include "shell/rain/sources.h"

namespace pondara::rain {

namespace {

std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t k = 0;
  while (k < line.size()) {
    while (k < line.size() && (line[k] == ' ' || line[k] == '\t' || line[k] == '\r')) ++k;
    if (k == line.size()) break;
    std::size_t e = k;
    while (e < line.size() && line[e] != ' ' && line[e] != '\t' && line[e] != '\r') ++e;
    fields.push_back(line.substr(k, e - k));
    k = e;
  }
  return fields;
}

}  // namespace

HourlyPiece read_hourly(const std::string& path, const HourlyOptions& o) {
  std::istringstream in(read_text_file(path));
  std::string header;
  std::getline(in, header);
  HourlyPiece piece;
  piece.file = path;
  piece.format = "hourly";

  // The depth unit: the header's, or the one given; a header that names another is refused.
  const std::vector<std::string> head = header_fields(header);
  const std::optional<std::string> named =
      head.size() >= 2 ? depth_unit_named(head[1]) : std::nullopt;
  if (named && !o.source_unit.empty() && *named != o.source_unit) {
    throw Error("the precipitation column '" + head[1] + "' is in " + *named +
                    ", not in the --source-units " + o.source_unit,
                path, 1, 2);
  }
  if (!named && o.source_unit.empty()) {
    throw Error("the header names no depth unit: give --source-units mm or in", path, 1, 2);
  }
  piece.source_units = named ? *named : o.source_unit;
  const UnitSystem units = piece.source_units == "mm" ? UnitSystem::SI : UnitSystem::US;

  RainfallRecord meta;
  read_rainfall_header(path, units, meta);
  std::optional<std::int64_t> first_hour;
  if (meta.start) {
    const RecordStart& s = *meta.start;
    if (s.minute != 0) {
      throw Error("the header's start= is not on a whole hour", path, 1);
    }
    first_hour = days_from_civil(s.year, s.month, s.day) * 24 + s.hour;
    if (o.start_hour && *o.start_hour != *first_hour) {
      throw Error("the header dates the file from " + format_hour(*first_hour) + "; --start says " +
                      format_hour(*o.start_hour) + ": leave --start out for files dated already",
                  path, 1);
    }
    piece.notes.push_back("dated by its header: start " + format_hour(*first_hour));
  } else if (o.start_hour) {
    first_hour = *o.start_hour;
    piece.notes.push_back("dated by --start" +
                          std::string(o.follows ? " (after the file before it)" : "") +
                          ": time 0 is " + format_hour(*first_hour));
  } else {
    throw Error(
        "the file carries no date: give --start YYYY-MM-DDTHH:MM, the calendar time of its "
        "time 0",
        path, 1);
  }
  piece.first_hour = *first_hour;
  piece.station = o.station.empty() ? meta.station : o.station;
  piece.time_basis = meta.time_basis;

  std::string line;
  long line_number = 1;
  long last_line = 0;
  while (std::getline(in, line)) {
    ++line_number;
    const std::vector<std::string> f = fields_of(line);
    if (f.empty()) continue;
    if (f.size() < 3) {
      throw Error(
          "expected time, precipitation and PET; found " + std::to_string(f.size()) + " field(s)",
          path, line_number, static_cast<int>(f.size()) + 1);
    }
    double v[3];
    for (int k = 0; k < 3; ++k) {
      const std::optional<double> x = parse_number(f[static_cast<std::size_t>(k)]);
      if (!x || !std::isfinite(*x)) {
        throw Error("not a number: '" + f[static_cast<std::size_t>(k)] + "'", path, line_number,
                    k + 1);
      }
      v[k] = *x;
    }
    const std::size_t expected = piece.state.size();
    if (!(std::fabs(v[0] - static_cast<double>(expected)) <= 1e-9)) {
      throw Error("record times must be 0, 1, 2, ... hours; this record has time " + f[0] +
                      ", expected " + std::to_string(expected),
                  path, line_number, 1);
    }
    for (int k = 1; k < 3; ++k) {
      if (v[k] < 0) {
        throw Error(std::string(k == 1 ? "precipitation" : "PET") +
                        " below 0: " + f[static_cast<std::size_t>(k)],
                    path, line_number, k + 1);
      }
    }
    piece.precip_cm.push_back(rainfall_depth_cm(units, v[1]));
    piece.pet_cm.push_back(rainfall_depth_cm(units, v[2]));
    piece.state.push_back(HourState::listed);
    piece.lines.push_back(line_number);
    ++piece.records;
    last_line = line_number;
  }
  if (piece.state.empty()) throw Error("the file holds no records", path);
  // A file of the batch's format ends with a closing record of depth 0 at 24 D h, read by a
  // run of D days but no hour of rain: it would overlap the next year's first hour.
  const std::size_t n = piece.state.size();
  if (n > 1 && (n - 1) % 24 == 0 && piece.precip_cm.back() == 0 && piece.pet_cm.back() == 0) {
    piece.precip_cm.pop_back();
    piece.pet_cm.pop_back();
    piece.state.pop_back();
    piece.lines.pop_back();
    piece.notes.push_back("the closing record at " + std::to_string(n - 1) + " h (line " +
                          std::to_string(last_line) + ", depth 0) is not an hour: left out");
  }
  return piece;
}

}  // namespace pondara::rain
