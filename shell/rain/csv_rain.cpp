// Rainfall from any delimited file with a timestamp column and a depth column: logger
// exports at any step, or the times of a tipping bucket's tips.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

#include "model/units.h"
#include "platform/delimited.h"
#include "platform/error.h"
#include "platform/text.h"
#include "shell/rain/calendar.h"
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
  const std::string word = lower(text);
  return word.empty() || word == "na" || word == "nan";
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

// The columns read: from the options, or the one other column of a two-column file.
struct Columns {
  std::size_t time = 0, depth = 0;
  std::optional<std::size_t> pet;
};

Columns columns_of(const DelimitedTable& t, const CsvOptions& o) {
  const std::string& path = t.path;
  if (t.header.size() < 2) {
    throw Error("a timestamp and a depth column are needed; the header holds " + t.column_list() +
                    " (delimiters tried: comma, semicolon, tab)",
                path, 1);
  }
  for (const char* noaa : {"HPCP", "QPCP"}) {
    if (o.depth_column.empty() && t.find_column(noaa) && t.find_column("Measurement Flag")) {
      throw Error(std::string("this is a NOAA file (column ") + noaa + "): read it with --from " +
                      (noaa[0] == 'H' ? "noaa-hpd" : "noaa-15min") + ", which knows its flags",
                  path, 1);
    }
  }
  Columns c;
  c.time = t.column_index(o.time_column, "--time-column");
  if (!o.depth_column.empty()) {
    c.depth = t.column_index(o.depth_column, "--depth-column");
  } else if (t.header.size() == 2) {
    c.depth = c.time == 0 ? 1 : 0;
  } else {
    // The batch's own rainfall files look like a CSV of three columns; they have no dates.
    const bool batch_file = t.header.size() >= 3 && lower(trim(t.header[0])) == "time_h";
    throw Error("--depth-column is needed: the file has " + std::to_string(t.header.size()) +
                    " columns (" + t.column_list() + ")" +
                    (batch_file ? "; a rainfall file of the batch's format is read by --from "
                                  "hourly --start YYYY-MM-DDTHH:MM"
                                : ""),
                path, 1);
  }
  if (c.depth == c.time) throw Error("the time and depth columns are the same column", path, 1);
  if (!o.pet_column.empty()) c.pet = t.column_index(o.pet_column, "--pet-column");
  return c;
}

// The depth unit of the file, which the PET column must share.
std::string source_units_of(const DelimitedTable& t, const Columns& c, const CsvOptions& o) {
  const std::string units = unit_of_options(t, c.depth, o.source_unit);
  if (c.pet) {
    const auto pet_unit = depth_unit_named(t.header[*c.pet]);
    if (pet_unit && *pet_unit != units) {
      throw Error("the PET column '" + t.header[*c.pet] + "' is in " + *pet_unit +
                      ", the depths in " + units,
                  t.path, 1, static_cast<int>(*c.pet) + 1);
    }
  }
  return units;
}

// Every row's stamp and depths [cm], in increasing time; `blanks` counts the rows with a
// value missing.
std::vector<Sample> samples_of(const DelimitedTable& t, const Columns& c, UnitSystem units,
                               std::size_t& blanks) {
  const std::string& path = t.path;
  std::vector<Sample> samples;
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    const long line = t.lines[r];
    const std::string& stamp_text = t.field(r, c.time);
    const auto stamp = parse_timestamp(stamp_text);
    if (!stamp) {
      throw Error("not a timestamp 'YYYY-MM-DD HH:MM[:SS]': '" + stamp_text + "'", path, line,
                  static_cast<int>(c.time) + 1);
    }
    if (!samples.empty() && *stamp <= samples.back().stamp) {
      throw Error(std::string(*stamp == samples.back().stamp ? "the timestamp repeats line "
                                                             : "the time goes back from line ") +
                      std::to_string(samples.back().line) + ": '" + stamp_text + "'",
                  path, line, static_cast<int>(c.time) + 1);
    }
    if (!samples.empty()) {
      check_record_span(floor_div(samples.front().stamp, 86400), floor_div(*stamp, 86400),
                        stamp_text, path, line, static_cast<int>(c.time) + 1);
    }
    Sample s{*stamp, std::nullopt, std::nullopt, line};
    auto read_depth = [&](std::size_t k) -> std::optional<double> {
      if (is_blank_value(t.field(r, k))) return std::nullopt;
      const double v = t.number(r, k);
      if (v < 0) throw Error("a negative depth", path, line, static_cast<int>(k) + 1);
      return rainfall_depth_cm(units, v);
    };
    s.depth = read_depth(c.depth);
    if (c.pet) s.pet = read_depth(*c.pet);
    if (!s.depth || (c.pet && !s.pet)) ++blanks;
    samples.push_back(s);
  }
  return samples;
}

// The step [s]: given, or the smallest between two stamps when every other is a multiple
// of it; 0 for a tipping bucket's times.
std::int64_t step_of(const std::vector<Sample>& samples, const CsvOptions& o,
                     const std::string& path, std::size_t time_column) {
  if (o.step == "tips") return 0;
  if (!o.step.empty()) {
    const auto minutes = whole(o.step);
    if (!minutes || *minutes < 1 || *minutes > 60) {
      throw Error("--step must be a whole number of minutes from 1 to 60, or tips; not '" + o.step +
                  "'");
    }
    return std::int64_t{*minutes} * 60;
  }
  if (samples.size() < 2) throw Error("one record gives no step: give --step MINUTES", path);
  std::int64_t step = INT64_MAX;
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
      throw Error(detail, path, samples[k].line, static_cast<int>(time_column) + 1);
    }
  }
  return step;
}

// A stretch of time [s) without values: a gap between records or a record without one.
struct Range {
  std::int64_t a, b;
  FlaggedPeriod::Kind kind;
  long line;
};

// Marks the hours the unknown ranges touch as missing, and lists them as flagged periods
// (touching ranges of one kind merged).
void flag_unknown(const std::vector<Range>& unknown, std::int64_t first_hour, std::int64_t end_hour,
                  HourlyPiece& piece) {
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
}

}  // namespace

HourlyPiece read_csv_rain(const std::string& path, const CsvOptions& o) {
  const DelimitedTable t = read_delimited(path);
  if (t.header.empty()) throw Error("the file is empty", path);
  const Columns c = columns_of(t, o);

  HourlyPiece piece;
  piece.file = path;
  piece.format = "csv";
  piece.source_units = source_units_of(t, c, o);
  const UnitSystem units = piece.source_units == "mm" ? UnitSystem::SI : UnitSystem::US;

  std::size_t blanks = 0;
  const std::vector<Sample> samples = samples_of(t, c, units, blanks);
  piece.records = samples.size();
  if (samples.empty()) throw Error("the file holds no records", path);

  const bool tips = o.step == "tips";
  const std::int64_t step = step_of(samples, o, path, c.time);  // [s]

  const bool at_end = o.stamp == Stamp::end;
  // The hour a depth counts in: the one its stamp falls in, an end stamp on the hour
  // closing the hour before.
  auto hour_of = [&](std::int64_t stamp) {
    return at_end ? floor_div(stamp - 1, kHour) : floor_div(stamp, kHour);
  };
  std::int64_t first_hour = 0, end_hour = 0;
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
      if (!samples[k].depth || (c.pet && !samples[k].pet)) {
        unknown.push_back({a, a + step, FlaggedPeriod::missing, samples[k].line});
      }
      if (floor_div(a, kHour) != floor_div(a + step - 1, kHour)) ++straddling;
    }
  }

  piece.first_hour = first_hour;
  const auto hours = static_cast<std::size_t>(end_hour - first_hour);
  piece.precip_cm.assign(hours, 0.0);
  if (c.pet) piece.pet_cm.assign(hours, 0.0);
  piece.state.assign(hours, tips ? HourState::filled : HourState::listed);
  piece.lines.assign(hours, 0);
  std::vector<double> largest(hours, 0.0);
  double dropped = 0;
  for (const Sample& s : samples) {
    const std::int64_t h = hour_of(s.stamp);
    if (h < first_hour || h >= end_hour) {
      dropped += s.depth.value_or(0);
      continue;
    }
    const auto i = static_cast<std::size_t>(h - first_hour);
    if (s.depth) {
      piece.precip_cm[i] += *s.depth;
      if (piece.lines[i] == 0 || !(*s.depth <= largest[i])) {
        piece.lines[i] = s.line;
        largest[i] = *s.depth;
      }
    }
    if (s.pet) piece.pet_cm[i] += *s.pet;
    if (tips) piece.state[i] = HourState::listed;
  }
  flag_unknown(unknown, first_hour, end_hour, piece);

  const char* delimiter = t.delimiter == ',' ? "comma" : t.delimiter == ';' ? "semicolon" : "tab";
  piece.notes.push_back(std::string("columns: time '") + t.header[c.time] + "', depth '" +
                        t.header[c.depth] + "'" +
                        (c.pet ? ", PET '" + t.header[*c.pet] + "'" : std::string()) +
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
