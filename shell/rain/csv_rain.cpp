// Rainfall from any delimited file with a timestamp column and a depth column: logger
// exports at any step, or the times of a tipping bucket's tips.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

#include "model/units.h"
#include "platform/error.h"
#include "shell/rain/calendar.h"
#include "shell/rain/delimited.h"
#include "shell/batch/rainfall_header.h"
#include "shell/rain/sources.h"

namespace pondara::rain {

namespace {

constexpr std::int64_t kHour = 3600;  // [s]

std::optional<int> whole(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// "YYYY-MM-DD HH:MM[:SS]" with a T or blanks between date and time; 24:00 closes a day.
std::optional<std::int64_t> parse_timestamp(std::string_view text) {
  if (text.size() < 16) return std::nullopt;
  const auto date = parse_iso_date(text.substr(0, 10));
  std::size_t i = 10;
  if (text[i] == 'T') {
    ++i;
  } else {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i == 10) return std::nullopt;
  }
  const std::string_view time = text.substr(i);
  if (!date || (time.size() != 5 && time.size() != 8) || time[2] != ':' ||
      (time.size() == 8 && time[5] != ':')) {
    return std::nullopt;
  }
  const auto h = whole(time.substr(0, 2));
  const auto m = whole(time.substr(3, 2));
  const auto s = time.size() == 8 ? whole(time.substr(6, 2)) : std::optional<int>(0);
  if (!h || !m || !s || *m > 59 || *s > 59 || *h > 24 || (*h == 24 && (*m || *s))) {
    return std::nullopt;
  }
  return day_number(*date) * 86400 + *h * kHour + *m * 60 + *s;
}

bool is_blank_value(const std::string& text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.empty() || lower == "na" || lower == "nan";
}

std::string unit_of_options(const DelimitedTable& t, std::size_t depth, const std::string& given) {
  const auto named = depth_unit_named(t.header[depth]);
  if (given.empty()) {
    if (named) return *named;
    throw Error("--source-units mm|in is needed: the depth column '" + t.header[depth] +
                    "' does not name its unit",
                t.path, 1, static_cast<int>(depth) + 1);
  }
  if (named && *named != given) {
    throw Error("the depth column '" + t.header[depth] + "' is in " + *named +
                    ", but --source-units says " + given,
                t.path, 1, static_cast<int>(depth) + 1);
  }
  return given;
}

struct Sample {
  std::int64_t stamp;  // [s]
  std::optional<double> depth, pet;
  long line;
};

}  // namespace

HourlyPiece read_csv_rain(const std::string& path, const CsvOptions& o) {
  const DelimitedTable t = read_delimited(path, 0);
  if (t.header.size() < 2) {
    throw Error("a timestamp and a depth column are needed; the header holds " + column_list(t) +
                    " (delimiters tried: comma, semicolon, tab)",
                path, 1);
  }
  for (const char* noaa : {"HPCP", "QPCP"}) {
    if (o.depth_column.empty() && find_column(t, noaa) && find_column(t, "Measurement Flag")) {
      throw Error(std::string("this is a NOAA file (column ") + noaa + "): read it with --from " +
                      (noaa[0] == 'H' ? "noaa-hpd" : "noaa-15min") + ", which knows its flags",
                  path, 1);
    }
  }
  const std::size_t c_time = column_index(t, o.time_column, "--time-column");
  std::size_t c_depth = 0;
  if (!o.depth_column.empty()) {
    c_depth = column_index(t, o.depth_column, "--depth-column");
  } else if (t.header.size() == 2) {
    c_depth = c_time == 0 ? 1 : 0;
  } else {
    throw Error("--depth-column is needed: the file has " + std::to_string(t.header.size()) +
                    " columns (" + column_list(t) + ")",
                path, 1);
  }
  if (c_depth == c_time) throw Error("the time and depth columns are the same column", path, 1);
  std::optional<std::size_t> c_pet;
  if (!o.pet_column.empty()) c_pet = column_index(t, o.pet_column, "--pet-column");

  HourlyPiece piece;
  piece.file = path;
  piece.format = "csv";
  piece.source_units = unit_of_options(t, c_depth, o.source_unit);
  if (c_pet) {
    const auto pet_unit = depth_unit_named(t.header[*c_pet]);
    if (pet_unit && *pet_unit != piece.source_units) {
      throw Error("the PET column '" + t.header[*c_pet] + "' is in " + *pet_unit +
                      ", the depths in " + piece.source_units,
                  path, 1, static_cast<int>(*c_pet) + 1);
    }
  }
  const UnitSystem units = piece.source_units == "mm" ? UnitSystem::SI : UnitSystem::US;

  std::vector<Sample> samples;
  std::size_t blanks = 0;
  for (const DelimitedRow& r : t.rows) {
    const std::string& stamp_text = field_of(t, r, c_time);
    const auto stamp = parse_timestamp(stamp_text);
    if (!stamp) {
      throw Error("not a timestamp 'YYYY-MM-DD HH:MM[:SS]': '" + stamp_text + "'", path, r.line,
                  static_cast<int>(c_time) + 1);
    }
    if (!samples.empty() && *stamp <= samples.back().stamp) {
      throw Error(std::string(*stamp == samples.back().stamp ? "the timestamp repeats line "
                                                             : "the time goes back from line ") +
                      std::to_string(samples.back().line) + ": '" + stamp_text + "'",
                  path, r.line, static_cast<int>(c_time) + 1);
    }
    Sample s{*stamp, std::nullopt, std::nullopt, r.line};
    auto read_depth = [&](std::size_t c) -> std::optional<double> {
      if (is_blank_value(field_of(t, r, c))) return std::nullopt;
      const double v = number_field(t, r, c);
      if (v < 0) throw Error("a negative depth", path, r.line, static_cast<int>(c) + 1);
      return rainfall_depth_cm(units, v);
    };
    s.depth = read_depth(c_depth);
    if (c_pet) s.pet = read_depth(*c_pet);
    if (!s.depth || (c_pet && !s.pet)) ++blanks;
    samples.push_back(s);
  }
  piece.records = samples.size();
  if (samples.empty()) throw Error("the file holds no records", path);

  // The step: given, or the smallest between two stamps when every other is a multiple.
  const bool tips = o.step == "tips";
  std::int64_t step = 0;  // [s]
  if (!tips && !o.step.empty()) {
    const auto minutes = whole(o.step);
    if (!minutes || *minutes < 1 || *minutes > 60) {
      throw Error("--step must be a whole number of minutes from 1 to 60, or tips; not '" + o.step +
                  "'");
    }
    step = std::int64_t{*minutes} * 60;
  } else if (!tips) {
    if (samples.size() < 2) throw Error("one record gives no step: give --step MINUTES", path);
    step = INT64_MAX;
    for (std::size_t k = 1; k < samples.size(); ++k)
      step = std::min(step, samples[k].stamp - samples[k - 1].stamp);
    for (std::size_t k = 1; k < samples.size(); ++k) {
      const std::int64_t d = samples[k].stamp - samples[k - 1].stamp;
      if (d % step != 0 || step % 60 != 0 || step > kHour) {
        char detail[240];
        std::snprintf(detail, sizeof detail,
                      "the timestamps keep no step of 1 to 60 minutes (the smallest is %lld s, "
                      "this one comes %lld s after line %ld): give --step tips for a tipping "
                      "bucket's times, or --step MINUTES",
                      static_cast<long long>(step), static_cast<long long>(d), samples[k - 1].line);
        throw Error(detail, path, samples[k].line, static_cast<int>(c_time) + 1);
      }
    }
  }

  const bool at_end = o.stamp == Stamp::end;
  // The hour a depth counts in: the one its stamp falls in, an end stamp on the hour
  // closing the hour before.
  auto hour_of = [&](std::int64_t stamp) {
    return at_end ? floor_div(stamp - 1, kHour) : floor_div(stamp, kHour);
  };
  std::int64_t first_hour = 0, end_hour = 0;
  struct Range {
    std::int64_t a, b;  // [s)
    FlaggedPeriod::Kind kind;
    long line;
  };
  std::vector<Range> unknown;
  std::size_t straddling = 0;
  if (tips) {
    first_hour = floor_div(hour_of(samples.front().stamp), 24) * 24;
    end_hour = (floor_div(hour_of(samples.back().stamp), 24) + 1) * 24;
    if (blanks) {
      throw Error("a tipping bucket's record without a depth: tips cannot be missing", path);
    }
  } else {
    const std::int64_t shift = at_end ? -step : 0;  // interval start from its stamp
    const std::int64_t cover_a = samples.front().stamp + shift;
    const std::int64_t cover_b = samples.back().stamp + shift + step;
    first_hour = ceil_div(cover_a, kHour);
    end_hour = floor_div(cover_b, kHour);
    if (end_hour <= first_hour) throw Error("the file covers no whole clock hour", path);
    for (std::size_t k = 0; k < samples.size(); ++k) {
      const std::int64_t a = samples[k].stamp + shift;
      if (k > 0 && a > samples[k - 1].stamp + shift + step) {
        unknown.push_back(
            {samples[k - 1].stamp + shift + step, a, FlaggedPeriod::gap, samples[k - 1].line});
      }
      if (!samples[k].depth || (c_pet && !samples[k].pet)) {
        unknown.push_back({a, a + step, FlaggedPeriod::missing, samples[k].line});
      }
      if (floor_div(a, kHour) != floor_div(a + step - 1, kHour)) ++straddling;
    }
  }

  piece.first_hour = first_hour;
  const auto hours = static_cast<std::size_t>(end_hour - first_hour);
  piece.precip_cm.assign(hours, 0.0);
  if (c_pet) piece.pet_cm.assign(hours, 0.0);
  piece.state.assign(hours, tips ? HourState::filled : HourState::listed);
  double dropped = 0;
  for (const Sample& s : samples) {
    const std::int64_t h = hour_of(s.stamp);
    if (h < first_hour || h >= end_hour) {
      dropped += s.depth.value_or(0);
      continue;
    }
    const auto i = static_cast<std::size_t>(h - first_hour);
    if (s.depth) piece.precip_cm[i] += *s.depth;
    if (s.pet) piece.pet_cm[i] += *s.pet;
    if (tips) piece.state[i] = HourState::listed;
  }
  for (const Range& r : unknown) {
    const std::int64_t ha = std::max(floor_div(r.a, kHour), first_hour);
    const std::int64_t hb = std::min(ceil_div(r.b, kHour), end_hour);
    if (hb <= ha) continue;
    for (std::int64_t h = ha; h < hb; ++h)
      piece.state[static_cast<std::size_t>(h - first_hour)] = HourState::missing;
    if (!piece.periods.empty() && piece.periods.back().end_hour >= ha &&
        piece.periods.back().kind == r.kind) {
      piece.periods.back().end_hour = std::max(piece.periods.back().end_hour, hb);
    } else {
      piece.periods.push_back({r.kind, ha, hb, r.line, 0});
    }
  }

  const char* delimiter = t.delimiter == ',' ? "comma" : t.delimiter == ';' ? "semicolon" : "tab";
  piece.notes.push_back(std::string("columns: time '") + t.header[c_time] + "', depth '" +
                        t.header[c_depth] + "'" +
                        (c_pet ? ", PET '" + t.header[*c_pet] + "'" : std::string()) +
                        " (delimiter: " + delimiter + "), depth in " + piece.source_units +
                        (o.source_unit.empty() ? " (named by the column)" : ""));
  if (tips) {
    piece.notes.push_back(
        "tipping-bucket times: each depth counts in the hour of its stamp; "
        "hours without a tip are dry, from the first tip's day to the last's");
  } else {
    piece.notes.push_back("step " + std::to_string(step / 60) + " min" +
                          (o.step.empty() ? " (from the timestamps)" : "") + ", stamps at the " +
                          (at_end ? "end" : "start") + " of each interval");
  }
  if (straddling) {
    piece.notes.push_back(std::to_string(straddling) +
                          (straddling == 1 ? " interval crosses" : " intervals cross") +
                          " a clock hour; each counts in the hour of its stamp");
  }
  if (blanks) {
    piece.notes.push_back(std::to_string(blanks) + (blanks == 1 ? " record" : " records") +
                          " without a value (empty, NA): missing");
  }
  if (dropped > 0) {
    piece.notes.push_back("depths of the partly covered first and last hours are left out");
  }
  return piece;
}

}  // namespace pondara::rain
