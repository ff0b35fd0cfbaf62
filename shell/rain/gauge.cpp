// The rain-gauge file of urban drainage models: STATION YEAR MONTH DAY HOUR MINUTE VALUE,
// blank-separated, ';' starting a comment, the time marking the start of the interval and
// only wet intervals listed.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "model/units.h"
#include "platform/error.h"
#include "platform/text.h"
#include "platform/text_reader.h"
#include "shell/rain/calendar.h"
#include "shell/rain/sources.h"

namespace pondara::rain {

namespace {

constexpr std::int64_t kHour = 3600;

}  // namespace

HourlyPiece read_gauge(const std::string& path, const GaugeOptions& o) {
  if (o.source_unit.empty()) {
    throw Error("--source-units mm|in is needed: a gauge file does not say its unit");
  }
  if (o.interval_minutes < 1 || o.interval_minutes > 60) {
    throw Error("--interval must be 1 to 60 minutes; " + std::to_string(o.interval_minutes) +
                " cannot make hourly depths");
  }
  std::istringstream in(read_text_file(path));
  const UnitSystem units = o.source_unit == "mm" ? UnitSystem::SI : UnitSystem::US;
  const std::int64_t step = std::int64_t{o.interval_minutes} * 60;

  HourlyPiece piece;
  piece.file = path;
  piece.format = "gauge";
  piece.source_units = o.source_unit;
  struct Interval {
    std::int64_t start;  // [s]
    double depth_cm;
    long line;
  };
  std::vector<Interval> intervals;
  std::vector<std::string> other_stations;
  std::string line;
  long number = 0;
  double previous_value = 0;
  std::size_t straddling = 0;
  while (std::getline(in, line)) {
    ++number;
    if (const std::size_t c = line.find(';'); c != std::string::npos) line.erase(c);
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string w; fields >> w;) f.push_back(w);
    if (f.empty()) continue;
    if (f.size() != 7) {
      throw Error(
          "a gauge record has 7 fields (STATION YEAR MONTH DAY HOUR MINUTE VALUE); "
          "this line has " +
              std::to_string(f.size()),
          path, number);
    }
    const std::string& station = f[0];
    if (!o.station.empty() && station != o.station) continue;
    if (piece.station.empty()) {
      piece.station = station;
    } else if (station != piece.station) {
      throw Error("a second station, " + station + ", in a file of " + piece.station +
                      ": choose one with --station",
                  path, number, 1);
    }
    int parts[5] = {0, 0, 0, 0, 0};
    for (int k = 0; k < 5; ++k) {
      const std::string& w = f[static_cast<std::size_t>(k) + 1];
      const auto [end, error] = std::from_chars(w.data(), w.data() + w.size(), parts[k]);
      if (error != std::errc{} || end != w.data() + w.size()) {
        throw Error("not a whole number: '" + w + "'", path, number, k + 2);
      }
    }
    if (!is_valid_date(parts[0], parts[1], parts[2]) || parts[3] < 0 || parts[3] > 23 ||
        parts[4] < 0 || parts[4] > 59) {
      throw Error(
          "not a date and time: " + f[1] + " " + f[2] + " " + f[3] + " " + f[4] + " " + f[5], path,
          number, 2);
    }
    const std::optional<double> read = parse_number(f[6]);
    if (!read) throw Error("not a number: '" + f[6] + "'", path, number, 7);
    const double value = *read;
    if (value < 0) throw Error("a negative value", path, number, 7);
    const std::int64_t day = day_number({parts[0], parts[1], parts[2]});
    if (!intervals.empty()) {
      check_record_span(floor_div(intervals.front().start, 86400), day,
                        f[1] + " " + f[2] + " " + f[3], path, number, 2);
    }
    const std::int64_t start = day * 86400 + parts[3] * kHour + parts[4] * 60;
    if (!intervals.empty() && start < intervals.back().start + step) {
      throw Error("this interval begins before the one of the line before ends (interval " +
                      std::to_string(o.interval_minutes) + " min)",
                  path, number, 2);
    }
    double depth = value;
    if (o.value == GaugeValue::intensity) {
      depth = value * static_cast<double>(o.interval_minutes) / 60;
    } else if (o.value == GaugeValue::cumulative) {
      // A running total over a series of consecutive intervals; it starts afresh after a
      // dry interval that is not listed.
      const bool continues = !intervals.empty() && start == intervals.back().start + step;
      if (continues && value < previous_value) {
        char detail[160];
        std::snprintf(detail, sizeof detail,
                      "a cumulative value that falls (from %g to %g) without a dry interval "
                      "between",
                      previous_value, value);
        throw Error(detail, path, number, 7);
      }
      depth = continues ? value - previous_value : value;
      previous_value = value;
    }
    if (floor_div(start, kHour) != floor_div(start + step - 1, kHour)) ++straddling;
    intervals.push_back({start, rainfall_depth_cm(units, depth), number});
    ++piece.records;
  }
  if (intervals.empty()) {
    throw Error(o.station.empty() ? "the file holds no records"
                                  : "the file holds no records of station " + o.station,
                path);
  }
  const std::int64_t first_day = floor_div(intervals.front().start, 86400);
  const std::int64_t last_day = floor_div(intervals.back().start, 86400);
  piece.first_hour = first_day * 24;
  const auto hours = static_cast<std::size_t>((last_day + 1 - first_day) * 24);
  piece.precip_cm.assign(hours, 0.0);
  piece.state.assign(hours, HourState::filled);
  piece.lines.assign(hours, 0);
  std::vector<double> largest(hours, 0.0);
  for (const Interval& i : intervals) {
    const auto h = static_cast<std::size_t>(floor_div(i.start, kHour) - piece.first_hour);
    piece.precip_cm[h] += i.depth_cm;
    if (piece.lines[h] == 0 || !(i.depth_cm <= largest[h])) {
      piece.lines[h] = i.line;
      largest[h] = i.depth_cm;
    }
    piece.state[h] = HourState::listed;
  }
  const char* kinds[] = {"depth", "intensity (per hour)", "cumulative depth"};
  piece.notes.push_back(std::string("values: ") + kinds[static_cast<int>(o.value)] + " in " +
                        o.source_unit + ", interval " + std::to_string(o.interval_minutes) +
                        " min from the stamp; intervals not listed are dry, from the first "
                        "record's day to the last's");
  if (straddling) {
    piece.notes.push_back(std::to_string(straddling) +
                          (straddling == 1 ? " interval crosses" : " intervals cross") +
                          " a clock hour; each counts in the hour it starts in");
  }
  return piece;
}

}  // namespace pondara::rain
