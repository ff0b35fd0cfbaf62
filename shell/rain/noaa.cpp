// NOAA NCEI hourly (DSI-3240) and 15-minute (DSI-3260) precipitation as Climate Data Online
// writes them in CSV: one row per wet interval, one zero row at the start of every month
// the station reported, flags for trace, missing, deleted and accumulated periods.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "model/units.h"
#include "platform/delimited.h"
#include "platform/error.h"
#include "shell/rain/calendar.h"
#include "shell/rain/sources.h"

namespace pondara::rain {

namespace {

constexpr double kMissingValue = 999.99;

bool is_missing_value(double v) { return std::fabs(v - kMissingValue) < 1e-6; }

struct NoaaStamp {
  std::int64_t end_minute;  // from 1970-01-01 00:00
  bool daily_total;         // the 25:00 rows of the hourly set
};

// "yyyymmdd HH:MM", the end of the interval, 24:00 closing the day.
NoaaStamp parse_noaa_date(const std::string& text, int step, const std::string& path, long line,
                          int field) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  char tail = 0;
  const bool shaped =
      text.size() == 14 && text[8] == ' ' && text[11] == ':' &&
      std::sscanf(text.c_str(), "%4d%2d%2d %2d:%2d%c", &y, &mo, &d, &h, &mi, &tail) == 5;
  if (!shaped || !is_valid_date(y, mo, d)) {
    throw Error("not a NOAA date 'yyyymmdd HH:MM': '" + text + "'", path, line, field);
  }
  const std::int64_t day = day_number({y, mo, d});
  if (step == 60 && h == 25 && mi == 0) return {day * 1440 + 1440, true};
  const int minute_of_day = h * 60 + mi;
  if (mi % step != 0 || minute_of_day < step || minute_of_day > 1440) {
    char detail[160];
    std::snprintf(detail, sizeof detail, "'%s' is not the end of a %s (01:00 ... 24:00%s)",
                  text.c_str(), step == 60 ? "clock hour" : "quarter hour",
                  step == 60 ? "" : " in steps of 15 minutes");
    throw Error(detail, path, line, field);
  }
  return {day * 1440 + minute_of_day, false};
}

std::string records_text(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " record" : " records");
}

struct SlotPeriod {
  FlaggedPeriod::Kind kind;
  std::int64_t first, end;  // slots, end exclusive
  long line;
  double total_cm;
};

struct NoaaColumns {
  std::size_t station, date, value, mflag, qflag;
  std::optional<std::size_t> name, latitude, longitude;
};

NoaaColumns noaa_columns(const DelimitedTable& t, int step) {
  const std::string value_name = step == 60 ? "HPCP" : "QPCP";
  const std::string other_name = step == 60 ? "QPCP" : "HPCP";
  if (!t.find_column(value_name) && t.find_column(other_name)) {
    throw Error("this is a NOAA " + std::string(step == 60 ? "15-minute" : "hourly") +
                    " file (column " + other_name + "): read it with --from " +
                    (step == 60 ? "noaa-15min" : "noaa-hpd"),
                t.path, 1);
  }
  auto required = [&](const std::string& name) {
    const auto c = t.find_column(name);
    if (!c) {
      throw Error("not a NOAA precipitation file: no column '" + name + "'; its columns are " +
                      t.column_list(),
                  t.path, 1);
    }
    return *c;
  };
  NoaaColumns c{required("STATION"),
                required("DATE"),
                required(value_name),
                required("Measurement Flag"),
                required("Quality Flag"),
                std::nullopt,
                std::nullopt,
                std::nullopt};
  c.name = t.find_column("STATION_NAME");
  c.latitude = t.find_column("LATITUDE");
  c.longitude = t.find_column("LONGITUDE");
  return c;
}

struct NoaaRow {
  std::int64_t slot;
  char flag;
  double value;
  long line;
};

// The rows as written, before their flags are read, and what the notes count of them.
struct NoaaRecords {
  std::vector<NoaaRow> rows;
  std::map<std::int64_t, bool> months;  // months (year*12 + month - 1) with a record
  std::map<std::string, std::size_t> quality_flags;
  std::size_t daily_totals = 0;
};

// Reads the rows in time order; the first names the station (and where it is) in `piece`.
NoaaRecords noaa_records(const DelimitedTable& t, const NoaaColumns& c, int step,
                         HourlyPiece& piece) {
  const std::string& path = t.path;
  NoaaRecords records;
  std::int64_t previous_slot = INT64_MIN;
  std::optional<std::int64_t> first_day;  // of the first record
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    const long line = t.lines[r];
    const std::string& station = t.field(r, c.station);
    if (piece.station.empty()) {
      piece.station = station;
      if (c.name && !t.field(r, *c.name).empty()) piece.station += " " + t.field(r, *c.name);
      auto coordinate = [&](std::optional<std::size_t> k) -> std::optional<double> {
        if (!k) return std::nullopt;
        try {
          return t.number(r, *k);
        } catch (const Error&) {
          return std::nullopt;
        }
      };
      piece.latitude = coordinate(c.latitude);
      piece.longitude = coordinate(c.longitude);
    } else if (!piece.station.starts_with(station) ||
               (piece.station.size() > station.size() && piece.station[station.size()] != ' ')) {
      throw Error("a second station, " + station + ", in a file of " + piece.station +
                      ": give each station's records a file of their own",
                  path, line, static_cast<int>(c.station) + 1);
    }
    const NoaaStamp stamp =
        parse_noaa_date(t.field(r, c.date), step, path, line, static_cast<int>(c.date) + 1);
    const std::int64_t slot = stamp.end_minute / step - 1;
    if (slot < previous_slot) {
      throw Error(
          "the records go back in time here ('" + t.field(r, c.date) + "'); sort the file by DATE",
          path, line, static_cast<int>(c.date) + 1);
    }
    previous_slot = slot;
    const std::int64_t day = floor_div(slot * step, 1440);
    if (!first_day) first_day = day;
    check_record_span(*first_day, day, t.field(r, c.date), path, line,
                      static_cast<int>(c.date) + 1);
    const CivilDate date = date_of_day(day);
    records.months[std::int64_t{date.year} * 12 + date.month - 1] = true;
    if (stamp.daily_total) {
      ++records.daily_totals;
      continue;
    }
    const std::string& mflag = t.field(r, c.mflag);
    if (mflag.size() > 1) {
      throw Error("measurement flag '" + mflag + "' is not a NOAA flag", path, line,
                  static_cast<int>(c.mflag) + 1);
    }
    const std::string& qflag = t.field(r, c.qflag);
    if (!qflag.empty()) ++records.quality_flags[qflag];
    records.rows.push_back({slot, mflag.empty() ? ' ' : mflag[0], t.number(r, c.value), line});
    ++piece.records;
  }
  return records;
}

// The file's intervals, from the start of its first month to the end of its last: their
// depths and states, the flagged periods, and the flags counted for the notes.
struct Slots {
  std::int64_t first = 0, end = 0;  // end exclusive
  std::vector<double> value;        // [cm]
  std::vector<HourState> state;
  std::vector<long> line;  // of the record read into the slot, 0: none
  std::vector<SlotPeriod> periods;
  std::size_t traces = 0, month_starts = 0, estimated = 0, missing_records = 0, continued = 0;
};

// The slots of the months the file covers, each month without a record a gap.
Slots month_slots(const std::map<std::int64_t, bool>& months, int step) {
  const std::int64_t first_month = months.begin()->first;
  const std::int64_t last_month = months.rbegin()->first;
  auto month_start_slot = [&](std::int64_t m) {
    const std::int64_t year = floor_div(m, 12);
    const int month = static_cast<int>(m - year * 12) + 1;
    return day_number({static_cast<int>(year), month, 1}) * 1440 / step;
  };
  Slots slots;
  slots.first = month_start_slot(first_month);
  slots.end = month_start_slot(last_month + 1);
  const auto count = static_cast<std::size_t>(slots.end - slots.first);
  slots.value.assign(count, 0.0);
  slots.state.assign(count, HourState::filled);
  slots.line.assign(count, 0);
  for (std::int64_t m = first_month; m <= last_month; ++m) {
    if (!months.count(m)) {
      slots.periods.push_back(
          {FlaggedPeriod::gap, month_start_slot(m), month_start_slot(m + 1), 0, 0});
    }
  }
  return slots;
}

// Walks the rows' measurement flags: values into their slots, flagged periods opened and
// closed. A period still open at the end is missing to the end of the last month.
void read_flags(const std::vector<NoaaRow>& rows, const NoaaColumns& c, UnitSystem units,
                const std::string& path, Slots& slots, HourlyPiece& piece) {
  struct Open {
    FlaggedPeriod::Kind kind;
    std::int64_t slot;
    long line;
  };
  std::optional<Open> open;
  std::int64_t last_value_slot = INT64_MIN;
  const int c_flag_field = static_cast<int>(c.mflag) + 1;
  std::vector<SlotPeriod>& periods = slots.periods;
  for (const NoaaRow& row : rows) {
    const auto i = static_cast<std::size_t>(row.slot - slots.first);
    auto begin_period = [&](FlaggedPeriod::Kind kind) {
      if (open) {
        throw Error(std::string("a ") + FlaggedPeriod::kind_name(kind) +
                        " period begins inside the " + FlaggedPeriod::kind_name(open->kind) +
                        " period begun on line " + std::to_string(open->line),
                    path, row.line, c_flag_field);
      }
      open = Open{kind, row.slot, row.line};
    };
    auto end_period = [&](FlaggedPeriod::Kind kind, double total_cm) {
      if (!open || open->kind != kind) {
        throw Error(std::string("the end of a ") + FlaggedPeriod::kind_name(kind) +
                        " period without its beginning",
                    path, row.line, c_flag_field);
      }
      periods.push_back({kind, open->slot, row.slot + 1, open->line, total_cm});
      open.reset();
    };
    switch (row.flag) {
      case '[':
        begin_period(FlaggedPeriod::deleted);
        continue;
      case '{':
        begin_period(FlaggedPeriod::missing);
        continue;
      case 'a':
        begin_period(FlaggedPeriod::accumulation);
        continue;
      case ']':
        end_period(FlaggedPeriod::deleted, 0);
        continue;
      case '}':
        end_period(FlaggedPeriod::missing, 0);
        continue;
      case 'A':
        if (is_missing_value(row.value)) {
          // Said on a month's last interval: the accumulation goes on into the next month.
          if (!open || open->kind != FlaggedPeriod::accumulation)
            end_period(FlaggedPeriod::accumulation, 0);
          ++slots.continued;
          continue;
        }
        end_period(FlaggedPeriod::accumulation, rainfall_depth_cm(units, row.value));
        continue;
      default:
        break;
    }
    const bool missing = row.flag == 'M' || is_missing_value(row.value);
    if (open) {
      if (missing) continue;
      throw Error(std::string("a value inside the ") + FlaggedPeriod::kind_name(open->kind) +
                      " period begun on line " + std::to_string(open->line),
                  path, row.line, c_flag_field);
    }
    if (row.slot == last_value_slot) {
      throw Error("a second record for the same interval", path, row.line,
                  static_cast<int>(c.date) + 1);
    }
    last_value_slot = row.slot;
    switch (row.flag) {
      case ' ':
        break;
      case 'T':
        ++slots.traces;
        break;
      case 'g':
        ++slots.month_starts;
        break;
      case 'E':
        ++slots.estimated;
        break;
      case 'M':
        break;
      default:
        throw Error(std::string("measurement flag '") + row.flag + "' is not one this reader knows",
                    path, row.line, c_flag_field);
    }
    if (missing) {
      ++slots.missing_records;
      if (!periods.empty() && periods.back().kind == FlaggedPeriod::missing &&
          periods.back().end == row.slot) {
        periods.back().end = row.slot + 1;
      } else {
        periods.push_back({FlaggedPeriod::missing, row.slot, row.slot + 1, row.line, 0});
      }
      continue;
    }
    if (row.value < 0) {
      throw Error("a negative depth", path, row.line, static_cast<int>(c.value) + 1);
    }
    slots.value[i] = row.flag == 'T' ? 0.0 : rainfall_depth_cm(units, row.value);
    slots.state[i] = HourState::listed;
    slots.line[i] = row.line;
  }
  if (open) {
    piece.notes.push_back(std::string("the ") + FlaggedPeriod::kind_name(open->kind) +
                          " period begun on line " + std::to_string(open->line) +
                          " does not end in the file: its intervals to the end of the file's "
                          "last month are missing");
    periods.push_back({FlaggedPeriod::missing, open->slot, slots.end, open->line, 0});
  }
}

// The flagged periods into the slots (an accumulation spread evenly over its period, the
// others missing) and into the piece's list, in hours.
void apply_periods(Slots& slots, int step, HourlyPiece& piece) {
  for (const SlotPeriod& p : slots.periods) {
    const auto a = static_cast<std::size_t>(p.first - slots.first);
    const auto b = static_cast<std::size_t>(p.end - slots.first);
    if (p.kind == FlaggedPeriod::accumulation) {
      // The total covers the whole period, known only to have fallen somewhere in it.
      const double share = p.total_cm / static_cast<double>(b - a);
      for (std::size_t s = a; s < b; ++s) {
        slots.value[s] = share;
        slots.state[s] = HourState::accumulated;
        slots.line[s] = p.line;
      }
    } else {
      for (std::size_t s = a; s < b; ++s) slots.state[s] = HourState::missing;
    }
    piece.periods.push_back(
        {p.kind, floor_div(p.first * step, 60), ceil_div(p.end * step, 60), p.line, p.total_cm});
  }
}

// Into hours, in time order; an hour is as doubtful as its most doubtful interval.
void into_hours(const Slots& slots, int step, HourlyPiece& piece) {
  const int per_hour = 60 / step;
  piece.first_hour = slots.first / per_hour;
  const std::size_t count = slots.value.size();
  const std::size_t hours = count / static_cast<std::size_t>(per_hour);
  piece.precip_cm.assign(hours, 0.0);
  piece.state.assign(hours, HourState::filled);
  piece.lines.assign(hours, 0);
  std::vector<double> largest(hours, 0.0);
  for (std::size_t s = 0; s < count; ++s) {
    const std::size_t h = s / static_cast<std::size_t>(per_hour);
    piece.precip_cm[h] += slots.value[s];
    if (slots.line[s] != 0 && (piece.lines[h] == 0 || !(slots.value[s] <= largest[h]))) {
      piece.lines[h] = slots.line[s];
      largest[h] = slots.value[s];
    }
    piece.state[h] = std::max(piece.state[h], slots.state[s]);
  }
}

void add_flag_notes(const Slots& slots, const NoaaRecords& records, int step, HourlyPiece& piece) {
  const std::string interval = step == 60 ? "hour" : "quarter hour";
  if (slots.traces)
    piece.notes.push_back("T (trace): " + records_text(slots.traces) + ", read as 0");
  if (slots.month_starts)
    piece.notes.push_back("g (first record of a month): " + records_text(slots.month_starts) +
                          ", read as given");
  if (slots.estimated)
    piece.notes.push_back("E (evaporation may have occurred): " + records_text(slots.estimated) +
                          ", read as given");
  if (slots.missing_records)
    piece.notes.push_back("M or 999.99 (missing): " + records_text(slots.missing_records) +
                          ", each " + interval + " missing");
  if (slots.continued)
    piece.notes.push_back("A with 999.99 (accumulation goes on into the next month): " +
                          records_text(slots.continued));
  if (records.daily_totals)
    piece.notes.push_back("25:00 (daily totals): " + records_text(records.daily_totals) +
                          " skipped; the hours carry the depths");
  for (const auto& [flag, count] : records.quality_flags)
    piece.notes.push_back("quality flag " + flag + ": " + records_text(count) + ", read as given");
}

}  // namespace

HourlyPiece read_noaa(const std::string& path, int step, const std::string& source_unit) {
  const DelimitedTable t = read_delimited(path, {.delimiter = ','});
  if (t.header.empty()) throw Error("the file is empty", path);
  const NoaaColumns c = noaa_columns(t, step);
  if (t.rows.empty()) throw Error("the file holds no records", path);

  const UnitSystem units = source_unit == "mm" ? UnitSystem::SI : UnitSystem::US;
  HourlyPiece piece;
  piece.file = path;
  piece.format = step == 60 ? "noaa-hpd" : "noaa-15min";
  piece.source_units = source_unit;

  const NoaaRecords records = noaa_records(t, c, step, piece);
  Slots slots = month_slots(records.months, step);
  read_flags(records.rows, c, units, path, slots, piece);
  apply_periods(slots, step, piece);
  into_hours(slots, step, piece);
  add_flag_notes(slots, records, step, piece);
  return piece;
}

}  // namespace pondara::rain
