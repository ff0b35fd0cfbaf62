#include "shell/plots/plot_data.h"

#include "shell/batch/rainfall_header.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "model/design_fields.h"
#include "model/loop/survivability.h"
#include "model/output_fields.h"
#include "platform/calendar.h"
#include "platform/delimited.h"
#include "platform/error.h"
#include "platform/text.h"

namespace pondara::plots {

namespace {

// The whole of `cell` as a finite number, or nothing.
std::optional<double> as_number(const std::string& cell) { return parse_number(trim(cell)); }

constexpr std::size_t kHourlyColumns = std::tuple_size_v<HourRow>;

// The historic title of hourly column c without its unit ("Time", "Runon"), from the output
// schema.
std::string historic_title(std::size_t c) {
  return split_unit(output_field(hourly_columns()[c]).historic).name;
}

// What a file whose header is not that of an hourly water balance most likely is, so the
// message can point to the file the user meant.
std::string other_kind(const std::vector<std::string>& header) {
  const std::string first = header.empty() ? std::string() : lower(header[0]);
  if (first == "sd") {
    return "this is a batch summary, not a run's hourly water balance; run the batch with "
           "--details (or tick 'Write details' in the window) and plot <output>_<i>_WB.txt";
  }
  // Rainfall files have time, precipitation and PET; a header of eleven columns that starts
  // with Time is an hourly file with a mistake in it.
  if (first.rfind("time", 0) == 0 && header.size() <= 4) {
    return "this looks like a rainfall record, not a run's hourly water balance "
           "(<output>_<i>_WB.txt, written by a batch with --details)";
  }
  return "not a run's hourly water balance: the header must read Time(hr), Runon(cm|in), "
         "Ponding, Infil, Runoff, Drain, Recharge, ET, ThetaRZ, ThetaSZ, ThetaCZ";
}

// The hourly row's columns the series keeps.
void add_hour(HourlySeries& s, const HourRow& v) {
  s.hour.push_back(v[0]);
  s.inflow.push_back(v[1]);
  s.ponding.push_back(v[2]);
  s.infiltration.push_back(v[3]);
  s.overflow.push_back(v[4]);
  s.underdrain.push_back(v[5]);
  s.theta_rz.push_back(v[8]);
}

// The series of a table read with TABs between the fields, as the model writes them.
HourlySeries hourly_of(const DelimitedTable& table, const std::filesystem::path& path) {
  const std::string file = path.string();
  if (table.header.empty())
    throw Error("the file is empty; an hourly water balance has a header and rows", file);

  const std::vector<std::string>& header = table.header;
  HourlySeries s;
  s.file = path;
  bool ok = header.size() == kHourlyColumns;
  for (std::size_t c = 0; ok && c < kHourlyColumns; ++c) {
    const NameAndUnit nu = split_unit(header[c]);
    ok = nu.name == historic_title(c);
    if (c == 0) ok = ok && nu.unit == "hr";
    if (c >= 1 && c <= 7) {
      if (c == 1) s.depth_unit = nu.unit;
      ok = ok && (nu.unit == "cm" || nu.unit == "in") && nu.unit == s.depth_unit;
    }
  }
  if (!ok) throw Error(other_kind(header), file, table.header_line);

  long previous_line = table.header_line;
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    const long line = table.lines[r];
    // Rows are one line each (a quoted field with a line end is no number), so a row that
    // does not follow the one before has blank lines above it; only trailing ones are
    // harmless, a gap is a damaged file.
    if (line != previous_line + 1)
      throw Error("a blank line inside the rows", file, previous_line + 1);
    previous_line = line;
    const std::vector<std::string>& fields = table.rows[r];
    if (fields.size() != kHourlyColumns) {
      throw Error("has " + std::to_string(fields.size()) + " fields; an hourly row has " +
                      std::to_string(kHourlyColumns),
                  file, line);
    }
    HourRow v{};
    for (std::size_t c = 0; c < kHourlyColumns; ++c) {
      const std::optional<double> n = as_number(fields[c]);
      if (!n)
        throw Error("\"" + fields[c] + "\" is not a number", file, line, static_cast<int>(c) + 1);
      v[c] = *n;
    }
    if (!s.hour.empty() && !(v[0] > s.hour.back())) {
      throw Error("the hours must increase from row to row", file, line, 1);
    }
    add_hour(s, v);
  }
  if (s.hour.empty()) throw Error("the file holds a header but no hourly rows", file);
  return s;
}

constexpr DelimitedOptions kHourlyText{.delimiter = '\t'};

}  // namespace

HourlySeries parse_hourly(std::string_view text, const std::filesystem::path& path) {
  return hourly_of(parse_delimited(text, path.string(), kHourlyText), path);
}

HourlySeries read_hourly_file(const std::filesystem::path& path) {
  return hourly_of(read_delimited(path.string(), kHourlyText), path);
}

HourlySeries hourly_series(const std::vector<HourRow>& rows, const std::string& depth_unit,
                           const std::filesystem::path& file) {
  HourlySeries s;
  s.file = file;
  s.depth_unit = depth_unit;
  for (const HourRow& r : rows) add_hour(s, r);
  return s;
}

void check_finite_option(const std::string& option, std::optional<double> value) {
  if (value && !std::isfinite(*value)) {
    const char* text = std::isnan(*value) ? "nan" : *value > 0 ? "inf" : "-inf";
    throw Error(option + " " + text + ": must be a finite number");
  }
}

HourlySeries hours_between(const HourlySeries& all, std::optional<double> from,
                           std::optional<double> to) {
  check_finite_option("--from", from);
  check_finite_option("--to", to);
  if (from && to && *from >= *to) {
    throw Error("the hours to plot must run forward: --from " + std::to_string(*from) +
                " is not before --to " + std::to_string(*to));
  }
  HourlySeries s;
  s.file = all.file;
  s.depth_unit = all.depth_unit;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const double h = all.hour[i];
    if ((from && h < *from) || (to && h > *to)) continue;
    s.hour.push_back(h);
    s.inflow.push_back(all.inflow[i]);
    s.ponding.push_back(all.ponding[i]);
    s.infiltration.push_back(all.infiltration[i]);
    s.overflow.push_back(all.overflow[i]);
    s.underdrain.push_back(all.underdrain[i]);
    s.theta_rz.push_back(all.theta_rz[i]);
  }
  if (s.size() < 2) {
    char range[96];
    std::snprintf(range, sizeof range, "hours %g to %g", all.hour.front(), all.hour.back());
    throw Error(
        std::string("fewer than two rows lie in the hours asked for; the file holds ") + range,
        all.file.string());
  }
  return s;
}

std::vector<std::size_t> rows_to_draw(const std::vector<double>& hour,
                                      const std::vector<double>& value, double from, double to,
                                      int columns, bool highest_only) {
  const std::size_t n = std::min(hour.size(), value.size());
  const auto first_in = static_cast<std::size_t>(
      std::lower_bound(hour.begin(), hour.begin() + static_cast<std::ptrdiff_t>(n), from) -
      hour.begin());
  const auto past_in = static_cast<std::size_t>(
      std::upper_bound(hour.begin() + static_cast<std::ptrdiff_t>(first_in),
                       hour.begin() + static_cast<std::ptrdiff_t>(n), to) -
      hour.begin());
  // The neighbours outside carry the line to the plot's edges.
  const std::size_t begin = first_in > 0 ? first_in - 1 : 0;
  const std::size_t end = past_in < n ? past_in + 1 : n;
  std::vector<std::size_t> rows;
  const std::size_t width = static_cast<std::size_t>(std::max(columns, 1));
  // Hours a span apart beyond a double (-1e308 to 1e308, in a file edited by hand) have no
  // columns to fall in: they are drawn as they are.
  const double per_hour = static_cast<double>(width) / (to - from);
  if (past_in - first_in <= 4 * width || !(per_hour > 0 && std::isfinite(per_hour))) {
    rows.resize(end - begin);
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = begin + i;
    return rows;
  }
  rows.reserve(4 * width + 2);
  if (begin < first_in) rows.push_back(begin);
  const auto column_of = [&](std::size_t i) {
    // The last column takes hour `to` itself.
    return std::min(static_cast<std::size_t>((hour[i] - from) * per_hour), width - 1);
  };
  std::size_t i = first_in;
  while (i < past_in) {
    const std::size_t first = i, column = column_of(i);
    std::size_t low = i, high = i;
    for (++i; i < past_in && column_of(i) == column; ++i) {
      if (value[i] < value[low]) low = i;
      if (value[i] > value[high]) high = i;
    }
    if (highest_only) {
      rows.push_back(high);
      continue;
    }
    std::array<std::size_t, 4> kept{first, low, high, i - 1};
    std::sort(kept.begin(), kept.end());
    for (std::size_t k : kept) {
      if (rows.empty() || rows.back() != k) rows.push_back(k);
    }
  }
  if (past_in < end) rows.push_back(past_in);
  return rows;
}

RecordStart parse_start(const std::string& text) {
  const std::string t = trim(text);
  const auto digits = [&t](std::size_t at, std::size_t n, int& out) {
    if (at + n > t.size()) return false;
    out = 0;
    for (std::size_t i = at; i < at + n; ++i) {
      if (!std::isdigit(static_cast<unsigned char>(t[i]))) return false;
      out = out * 10 + (t[i] - '0');
    }
    return true;
  };
  RecordStart s;
  bool ok = (t.size() == 10 || t.size() == 16) && digits(0, 4, s.year) && t[4] == '-' &&
            digits(5, 2, s.month) && t[7] == '-' && digits(8, 2, s.day);
  if (ok && t.size() == 16) {
    ok = (t[10] == ' ' || t[10] == 'T') && digits(11, 2, s.hour) && t[13] == ':' &&
         digits(14, 2, s.minute);
  }
  ok = ok && s.month >= 1 && s.month <= 12 && s.day >= 1 &&
       s.day <= days_in_month(s.year, s.month) && s.hour <= 23 && s.minute <= 59;
  if (!ok) {
    throw Error("the start \"" + text +
                "\" is not a date and time \"YYYY-MM-DD HH:MM\" (e.g. \"1990-01-01 00:00\")");
  }
  return s;
}

std::optional<RecordStart> record_start(const std::optional<RecordStart>& given,
                                        const std::filesystem::path& rainfall_file) {
  if (given || rainfall_file.empty()) return given;
  return rain::rainfall_header_start(rainfall_file.string());
}

double epoch_milliseconds(const RecordStart& start, double hours) {
  const std::int64_t days = days_from_civil(start.year, start.month, start.day);
  const double minutes = static_cast<double>(days) * 1440.0 + start.hour * 60.0 + start.minute;
  return (minutes * 60.0 + hours * 3600.0) * 1000.0;
}

std::string unit_of_column(const std::string& column) {
  const NameAndUnit nu = split_unit(column);
  if (!nu.unit.empty()) return nu.unit;
  // A column without brackets (a table written before its headers carried units): the
  // output schema's unit for an output (or a metric's statistic, max_ponding_h_p50), the
  // design vocabulary's for an input, where both unit systems share it.
  std::array<const char*, 2> units{"", ""};
  if (const OutputField* f = output_field_named(nu.name)) {
    units = f->unit_of;
  } else if (const std::optional<DesignInput> input = design_input_named(nu.name)) {
    units = design_field(*input).model_unit;
  }
  return std::string_view(units[0]) == units[1] ? units[0] : "";
}

std::string column_title(const std::string& column) {
  const std::string name = split_unit(column).name;
  const OutputField* f = output_field_named(name);
  // Inputs go by the names engineers give them (Rd, Kcz), as the design tables head them.
  if (f == nullptr) return name;
  std::string title = f->title;
  if (name == f->name) return title;
  std::string_view stat = std::string_view(name).substr(std::string_view(f->name).size() + 1);
  if (f->group == OutputGroup::pollutant) {
    // TSS_load_in: "TSS load in"; a statistic's (TSS_load_in_p50) is split off first.
    if (const std::optional<PollutantColumn> p = pollutant_column_named(name)) {
      return p->pollutant + " " + title;
    }
    const std::size_t cut = name.rfind('_');
    stat = std::string_view(name).substr(cut + 1);
    title = pollutant_column_named(name.substr(0, cut))->pollutant + " " + title;
  }
  if (stat == "mean") return title + ", mean";
  if (stat == "p50") return title + ", median";
  return title + ", " + std::string(stat.substr(stat[1] == '0' ? 2 : 1)) + "th percentile";
}

std::string axis_title(const std::string& column) {
  const std::string unit = unit_of_column(column);
  const std::string title = column_title(column);
  return unit.empty() ? title : title + " [" + unit + "]";
}

double hour_of(const std::string& text, const std::optional<RecordStart>& start,
               const std::string& option) {
  const std::string t = trim(text);
  if (const std::optional<double> hours = parse_number(t)) return *hours;
  if (t.size() >= 10 && t[4] == '-' && t[7] == '-') {
    if (!start) {
      throw Error(option + " " + t +
                  ": a date needs the record's start date (give --start, or --rainfall with a "
                  "file whose header declares start=); or give hours");
    }
    RecordStart at;
    try {
      at = parse_start(t);
    } catch (const Error&) {
      throw Error(option + " " + t +
                  ": not a date \"YYYY-MM-DD\" or date and time \"YYYY-MM-DDTHH:MM\"");
    }
    return (epoch_milliseconds(at, 0) - epoch_milliseconds(*start, 0)) / 3.6e6;
  }
  throw Error(option + " " + t +
              ": expected hours (e.g. 3624) or a date (1990-06-01 or 1990-06-01T12:00)");
}

std::string hourly_title(const std::filesystem::path& file, const std::filesystem::path& rainfall) {
  std::string stem = file.filename().string();
  for (const char* tail : {"_WB.txt", "_wb.txt", ".txt"}) {
    const std::string t = tail;
    if (stem.size() > t.size() && stem.compare(stem.size() - t.size(), t.size(), t) == 0) {
      stem.erase(stem.size() - t.size());
      break;
    }
  }
  std::string title = stem;
  const std::size_t us = stem.rfind('_');
  if (us != std::string::npos && us > 0 && us + 1 < stem.size() &&
      std::all_of(stem.begin() + static_cast<std::ptrdiff_t>(us + 1), stem.end(),
                  [](unsigned char c) { return std::isdigit(c) != 0; })) {
    title = stem.substr(0, us) + ", run " + stem.substr(us + 1);
  }
  if (!rainfall.empty()) title += ", " + rainfall.stem().string();
  return title;
}

}  // namespace pondara::plots
