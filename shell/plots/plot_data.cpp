#include "shell/plots/plot_data.h"

#include "shell/batch/rainfall_header.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/error.h"

namespace pondara::plots {

namespace {

std::string trimmed(std::string_view s) {
  std::size_t a = 0;
  std::size_t b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return std::string(s.substr(a, b - a));
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string read_whole(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec))
    throw Error("is a folder, not a file", path.string());
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error("File not found.", path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The whole of `cell` as a finite number, or nothing.
std::optional<double> as_number(const std::string& cell) {
  const std::string t = trimmed(cell);
  if (t.empty()) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  if (end != t.c_str() + t.size() || errno == ERANGE || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::vector<std::string> split(std::string_view line, char separator) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = line.find(separator, start);
    out.push_back(trimmed(line.substr(start, end == std::string_view::npos ? end : end - start)));
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

// The lines of a text, without their line ends (LF or CRLF).
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

constexpr const char* kHourlyNames[] = {"Time",    "Runon",   "Ponding",  "Infil",
                                        "Runoff",  "Drain",   "Recharge", "ET",
                                        "ThetaRZ", "ThetaSZ", "ThetaCZ"};
constexpr std::size_t kHourlyColumns = std::size(kHourlyNames);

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

}  // namespace

HourlySeries parse_hourly(std::string_view text, const std::filesystem::path& path) {
  const std::string file = path.string();
  const std::vector<std::string_view> lines = lines_of(text);
  if (lines.empty())
    throw Error("the file is empty; an hourly water balance has a header and rows", file);

  const std::vector<std::string> header = split(lines[0], '\t');
  HourlySeries s;
  s.file = path;
  bool ok = header.size() == kHourlyColumns;
  for (std::size_t c = 0; ok && c < kHourlyColumns; ++c) {
    const NameAndUnit nu = split_unit(header[c]);
    ok = nu.name == kHourlyNames[c];
    if (c == 0) ok = ok && nu.unit == "hr";
    if (c >= 1 && c <= 7) {
      if (c == 1) s.depth_unit = nu.unit;
      ok = ok && (nu.unit == "cm" || nu.unit == "in") && nu.unit == s.depth_unit;
    }
  }
  if (!ok) throw Error(other_kind(header), file, 1);

  for (std::size_t i = 1; i < lines.size(); ++i) {
    const long line = static_cast<long>(i) + 1;
    if (trimmed(lines[i]).empty()) {
      // Only trailing blank lines: a gap would shift every later hour.
      for (std::size_t j = i; j < lines.size(); ++j) {
        if (!trimmed(lines[j]).empty()) throw Error("a blank line inside the rows", file, line);
      }
      break;
    }
    const std::vector<std::string> fields = split(lines[i], '\t');
    if (fields.size() != kHourlyColumns) {
      throw Error("has " + std::to_string(fields.size()) + " fields; an hourly row has " +
                      std::to_string(kHourlyColumns),
                  file, line);
    }
    double v[kHourlyColumns];
    for (std::size_t c = 0; c < kHourlyColumns; ++c) {
      const std::optional<double> n = as_number(fields[c]);
      if (!n)
        throw Error("\"" + fields[c] + "\" is not a number", file, line, static_cast<int>(c) + 1);
      v[c] = *n;
    }
    if (!s.hour.empty() && !(v[0] > s.hour.back())) {
      throw Error("the hours must increase from row to row", file, line, 1);
    }
    s.hour.push_back(v[0]);
    s.inflow.push_back(v[1]);
    s.ponding.push_back(v[2]);
    s.infiltration.push_back(v[3]);
    s.overflow.push_back(v[4]);
    s.underdrain.push_back(v[5]);
    s.theta_rz.push_back(v[8]);
  }
  if (s.hour.empty()) throw Error("the file holds a header but no hourly rows", file);
  return s;
}

HourlySeries read_hourly_file(const std::filesystem::path& path) {
  return parse_hourly(read_whole(path), path);
}

HourlySeries hours_between(const HourlySeries& all, std::optional<double> from,
                           std::optional<double> to) {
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

namespace {

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int y, int m) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : days[m - 1];
}

// Days from 1970-01-01 to y-m-d in the proleptic Gregorian calendar.
long long days_from_civil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

}  // namespace

RecordStart parse_start(const std::string& text) {
  const std::string t = trimmed(text);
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
  const long long days = days_from_civil(start.year, static_cast<unsigned>(start.month),
                                         static_cast<unsigned>(start.day));
  const double minutes = static_cast<double>(days) * 1440.0 + start.hour * 60.0 + start.minute;
  return (minutes * 60.0 + hours * 3600.0) * 1000.0;
}

NameAndUnit split_unit(const std::string& column) {
  const std::string t = trimmed(column);
  if (t.size() >= 2 && (t.back() == ']' || t.back() == ')')) {
    const char open = t.back() == ']' ? '[' : '(';
    const std::size_t at = t.rfind(open);
    if (at != std::string::npos && at > 0) {
      return {trimmed(t.substr(0, at)), trimmed(t.substr(at + 1, t.size() - at - 2))};
    }
  }
  return {t, ""};
}

std::string axis_title(const std::string& column) {
  const NameAndUnit nu = split_unit(column);
  return nu.unit.empty() ? nu.name : nu.name + " [" + nu.unit + "]";
}

StudyTable parse_study_table(std::string_view text, const std::filesystem::path& path) {
  const std::string file = path.string();
  StudyTable table;
  table.file = path;
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a BOM

  // RFC 4180: fields split by commas, records by line ends; a quoted field may hold commas,
  // line ends and doubled quotes.
  std::vector<std::vector<std::string>> records;
  std::vector<long> starts;
  std::vector<std::string> record;
  std::string field;
  bool quoted = false;      // inside a quoted field
  bool was_quoted = false;  // the current field was quoted (nothing may follow its end)
  bool in_record = false;
  long line = 1;
  long record_line = 1;
  const auto end_field = [&] {
    record.push_back(was_quoted ? field : trimmed(field));
    field.clear();
    was_quoted = false;
  };
  const auto end_record = [&] {
    end_field();
    const bool blank = record.size() == 1 && record[0].empty();
    if (!blank) {
      records.push_back(std::move(record));
      starts.push_back(record_line);
    }
    record.clear();
    in_record = false;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (!in_record) {
      in_record = true;
      record_line = line;
    }
    if (quoted) {
      if (ch == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') {
          field += '"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        if (ch == '\n') ++line;
        field += ch;
      }
      continue;
    }
    if (ch == '"') {
      if (!trimmed(field).empty() || was_quoted) {
        throw Error("a quote inside a field that does not start with one", file, line,
                    static_cast<int>(record.size()) + 1);
      }
      field.clear();
      quoted = true;
      was_quoted = true;
    } else if (ch == ',') {
      end_field();
    } else if (ch == '\n' || ch == '\r') {
      if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      end_record();
      ++line;
    } else if (was_quoted) {
      if (!std::isspace(static_cast<unsigned char>(ch))) {
        throw Error("text after the closing quote of a field", file, line,
                    static_cast<int>(record.size()) + 1);
      }
    } else {
      field += ch;
    }
  }
  if (quoted)
    throw Error("a quoted field is not closed before the end of the file", file, record_line);
  if (in_record) end_record();

  if (records.empty()) throw Error("the file is empty; a results table has a header line", file);
  table.columns = records[0];
  for (std::size_t c = 0; c < table.columns.size(); ++c) {
    if (table.columns[c].empty()) {
      throw Error("the header names no column here", file, starts[0], static_cast<int>(c) + 1);
    }
  }
  if (table.columns.size() < 2) {
    throw Error("the header has one column; is the file comma-separated (a CSV)?", file, starts[0]);
  }
  for (std::size_t r = 1; r < records.size(); ++r) {
    if (records[r].size() != table.columns.size()) {
      throw Error("has " + std::to_string(records[r].size()) + " fields; the header has " +
                      std::to_string(table.columns.size()),
                  file, starts[r]);
    }
    table.rows.push_back(std::move(records[r]));
    table.lines.push_back(starts[r]);
  }
  if (table.rows.empty()) throw Error("the file holds a header but no rows", file);
  return table;
}

StudyTable read_study_table(const std::filesystem::path& path) {
  return parse_study_table(read_whole(path), path);
}

std::size_t StudyTable::column(const std::string& name) const {
  const auto find = [this](const auto& fits) {
    std::vector<std::size_t> hits;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      if (fits(columns[c])) hits.push_back(c);
    }
    return hits;
  };
  const std::string wanted = trimmed(name);
  std::vector<std::size_t> hits = find([&](const std::string& c) { return c == wanted; });
  if (hits.empty()) hits = find([&](const std::string& c) { return split_unit(c).name == wanted; });
  if (hits.empty()) {
    hits = find([&](const std::string& c) {
      return lower(c) == lower(wanted) || lower(split_unit(c).name) == lower(wanted);
    });
  }
  if (hits.size() == 1) return hits[0];
  std::string names;
  for (const std::string& c : columns) names += (names.empty() ? "" : ", ") + c;
  if (hits.empty())
    throw Error("no column \"" + wanted + "\"; the columns are: " + names, file.string());
  std::string which;
  for (std::size_t c : hits) which += (which.empty() ? "" : ", ") + columns[c];
  throw Error("\"" + wanted + "\" could be any of " + which + "; name one in full", file.string());
}

double StudyTable::number(std::size_t row, std::size_t col) const {
  const std::optional<double> v = as_number(rows.at(row).at(col));
  if (!v) {
    throw Error("column " + columns.at(col) + " holds \"" + rows[row][col] + "\", not a number",
                file.string(), lines.at(row), static_cast<int>(col) + 1);
  }
  return *v;
}

}  // namespace pondara::plots
