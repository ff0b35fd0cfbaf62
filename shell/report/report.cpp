#include "shell/report/report.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>

#include <unistd.h>

#include "model/cost.h"
#include "model/design_fields.h"
#include "model/output_fields.h"
#include "platform/error.h"
#include "platform/file_names.h"
#include "platform/text.h"
#include "platform/text_reader.h"
#include "shell/batch/parallel_runs.h"
#include "shell/batch/rainfall.h"
#include "shell/batch/rainfall_header.h"
#include "shell/plots/look.h"
#include "shell/plots/plot_data.h"
#include "shell/report/report_parts.h"
#include "shell/studies/cost_table.h"
#include "shell/report/sha256.h"
#include "shell/report/svg.h"
#include "shell/studies/design_table.h"
#include "shell/studies/pollutants.h"
#include "shell/studies/sampling.h"
#include "shell/studies/sizing.h"
#include "shell/studies/study.h"

namespace pondara::report {

namespace fs = std::filesystem;
using plots::human_number;
using plots::StudyTable;
using namespace parts;

namespace parts {

namespace {
constexpr const char* kCss = R"(
body { font-family: "DejaVu Sans", Arial, sans-serif; color: #1a1a1a; margin: 2em auto;
       max-width: 60em; padding: 0 1.5em; line-height: 1.45; }
h1 { font-size: 1.6em; border-bottom: 3px solid #0072B2; padding-bottom: .2em; }
h2 { font-size: 1.25em; margin-top: 1.8em; color: #0072B2; break-after: avoid; }
h3 { font-size: 1.05em; break-after: avoid; }
table { border-collapse: collapse; margin: .6em 0 1em; font-size: .82em; }
th, td { border: 1px solid #bbbbbb; padding: .2em .45em; text-align: right; }
th { background: #eef4f9; vertical-align: bottom; overflow-wrap: normal; hyphens: none; }
td:not(.text) { white-space: nowrap; }
td.text, th.text { text-align: left; }
td.name, th.name { white-space: nowrap; }
tr:nth-child(even) td { background: #fafafa; }
.sub { color: #555555; }
.note { color: #555555; font-size: .9em; }
.warn { color: #8a3b00; }
.hash { font-family: "DejaVu Sans Mono", monospace; font-size: .8em; word-break: break-all; }
figure { margin: .8em 0; break-inside: avoid; }
svg { max-width: 100%; height: auto; }
nav ol { columns: 2; }
td.verdict { text-align: left; font-weight: bold; }
td.pass { color: #00684a; }
td.fail { color: #b3261e; }
ul.decision { font-size: 1.05em; }
@media print { body { margin: 0; max-width: none; } h2 { break-before: auto; } }
)";
}  // namespace

std::string page_start(const std::string& title) {
  return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
         "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
         "style-src 'unsafe-inline'; img-src data:\">\n<title>" +
         escape(title) + "</title>\n<style>" + kCss + "</style></head><body>\n";
}

// ---------------------------------------------------------------------------------------
// The study table's columns.

const char* kind_text(StudyKind k) {
  switch (k) {
    case StudyKind::results:
      return "results of a run of designs";
    case StudyKind::per_year:
      return "results of a run of designs, per year";
    case StudyKind::batch_summary:
      return "the summary of a batch";
    case StudyKind::sizing:
      return "a sizing of designs";
    case StudyKind::designs:
      return "a table of designs, run for this report";
    case StudyKind::uncertainty_summary:
      return "the summary of an uncertainty study";
    case StudyKind::uncertainty_samples:
      return "the samples of an uncertainty study";
  }
  return "";
}

std::optional<double> cell_number(const StudyTable& t, std::size_t row, std::size_t col) {
  if (row >= t.rows.size() || col >= t.rows[row].size()) return std::nullopt;
  return parse_number(trim(t.rows[row][col]));
}

std::string design_name(const StudyTable& t, const Columns& c, std::size_t row) {
  if (c.name && *c.name < t.rows[row].size() && !trim(t.rows[row][*c.name]).empty())
    return t.rows[row][*c.name];
  return "design_" + std::to_string(row + 1);
}

// A cell as the report shows it: a number rounded for reading, with the table's own text
// kept in data-csv so that a reader (and the tests) can hold the two side by side.
std::string number_cell(const std::string& cell) {
  const std::string text = trim(cell);
  const std::optional<double> v = parse_number(text);
  if (!v) return "<td class=\"text\">" + escape(text) + "</td>";
  return "<td data-csv=\"" + escape(text) + "\">" + escape(human_number(*v, 4)) + "</td>";
}

// A column's heading: what people call it and its unit (the output schema's title, an
// input's name), in words that break between words only. The name the table heads it by,
// which a user types for a target or a plot, is in the heading's tooltip with its one-line
// description, and in data-column.
std::string header_cell(const std::string& column) {
  const std::string name = plots::split_unit(column).name;
  std::string title = plots::column_title(column);
  const std::string unit = plots::unit_of_column(column);
  // A name of several words (an input's, rain_scale) in words, the name in the tooltip.
  std::replace(title.begin(), title.end(), '_', ' ');
  // A hyphen in a title (stay-on) does not break it either.
  std::string h;
  for (const char ch : escape(title)) h += ch == '-' ? std::string("\u2011") : std::string(1, ch);
  if (!unit.empty()) h += "<br><span class=\"sub\">[" + escape(unit_text(unit)) + "]</span>";
  std::string tip;
  if (const OutputField* f = output_field_named(name)) {
    tip = f->description;
  } else if (const std::optional<DesignInput> input = design_input_named(name)) {
    tip = design_field(*input).description;
  }
  if (title != name) tip = name + (tip.empty() ? "" : ": " + tip);
  return "<th" + (tip.empty() ? std::string() : " title=\"" + escape(tip) + "\"") +
         (title != name ? " data-column=\"" + escape(name) + "\"" : std::string()) + ">" + h +
         "</th>";
}

// A table of the study's rows over `cols`, the design's name first, in slices narrow
// enough for a printed page.
std::string rows_table(const StudyTable& t, const Columns& c, const std::vector<std::size_t>& cols,
                       const std::string& css_class, const CellText& cell) {
  constexpr std::size_t kPerSlice = 7;
  std::string out;
  for (std::size_t from = 0; from < cols.size() || (from == 0 && cols.empty()); from += kPerSlice) {
    out += "<table class=\"" + css_class + "\"><thead><tr><th class=\"text\">design</th>";
    const std::size_t to = std::min(cols.size(), from + kPerSlice);
    for (std::size_t k = from; k < to; ++k) out += header_cell(t.columns[cols[k]]);
    out += "</tr></thead><tbody>\n";
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
      out += "<tr><td class=\"text\">" + escape(design_name(t, c, r)) + "</td>";
      for (std::size_t k = from; k < to; ++k) {
        const std::size_t col = cols[k];
        const std::string own = cell ? cell(r, col) : std::string();
        out += !own.empty() ? own
                            : number_cell(col < t.rows[r].size() ? t.rows[r][col] : std::string());
      }
      out += "</tr>\n";
    }
    out += "</tbody></table>\n";
    if (cols.empty()) break;
  }
  return out;
}

// ---------------------------------------------------------------------------------------
// Rainfall files.

std::string resolve(const fs::path& dir, const std::string& file) {
  for (const fs::path& p :
       {dir / file, fs::path(file), dir / (file + ".txt"), fs::path(file + ".txt")}) {
    std::error_code ec;
    if (fs::is_regular_file(p, ec)) return p.lexically_normal().string();
  }
  return {};
}

// A rainfall file as the batch reads it: its header line and hourly records, the depths in
// the unit the header names (not converted: the table shows them as the file gives them).
RainFile read_rain_file(const fs::path& dir, const std::string& as_written) {
  RainFile r;
  r.as_written = as_written;
  r.path = resolve(dir, as_written);
  if (r.path.empty()) return r;
  const RainfallFileShape shape = rainfall_file_shape(r.path);
  const std::vector<std::string> fields = rain::header_fields(trim(shape.header));
  if (fields.size() >= 2) r.unit = rain::depth_unit_named(fields[1]).value_or("");
  for (std::size_t k = 3; k < fields.size(); ++k) {
    const std::size_t eq = fields[k].find('=');
    if (eq != std::string::npos) r.meta[fields[k].substr(0, eq)] = fields[k].substr(eq + 1);
  }
  r.start = rain::rainfall_header_start(r.path);
  const Matrix records = read_numeric_range(r.path, 1, 0, shape.records, 2);
  for (std::size_t i = 0; i < records.rows; ++i) {
    const double p = records(i, 1);
    ++r.hours;
    r.total += p;
    r.peak = std::max(r.peak, p);
  }
  if (r.unit.empty()) r.unit = "mm or in (the header names none)";
  return r;
}

std::vector<std::string> split_rain(const std::string& cell) {
  std::vector<std::string> out;
  std::string part;
  std::istringstream in(cell);
  while (std::getline(in, part, ';')) {
    part = trim(part);
    if (!part.empty()) out.push_back(part);
  }
  return out;
}

std::string date_text(const RecordStart& start, double hours) {
  return studies::date_time_after(start, hours, "").substr(0, 16);
}

std::uint64_t seed_of(const std::string& text) {
  return text.empty() ? 1 : studies::parse_seed(text);  // the studies' default when not given
}

Rainfall rainfall_of(const StudyTable& t, const Columns& c, const fs::path& dir,
                     std::vector<std::string>& inputs) {
  Rainfall out;
  out.of_row.resize(t.rows.size());
  std::map<std::string, std::size_t> index;
  if (!c.rain) return out;
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    for (const std::string& f : split_rain(t.rows[r][*c.rain])) {
      auto it = index.find(f);
      if (it == index.end()) {
        it = index.emplace(f, out.files.size()).first;
        out.files.push_back(read_rain_file(dir, f));
        if (!out.files.back().path.empty()) inputs.push_back(out.files.back().path);
      }
      out.of_row[r].push_back(it->second);
    }
  }
  return out;
}

std::string rainfall_body(const std::vector<RainFile>& rain, std::vector<std::string>& warnings) {
  std::string h;
  if (rain.empty()) {
    h += "<p>The table names no rainfall files.</p>\n";
  } else {
    h += "<table class=\"rainfall\"><thead><tr><th class=\"text\">file</th><th class=\"text\">"
         "station</th><th class=\"text\">period</th><th>hours</th><th>total</th><th>per year"
         "</th><th>wettest hour</th><th class=\"text\">unit</th><th class=\"text\">source and "
         "notes</th></tr></thead><tbody>\n";
    for (const RainFile& f : rain) {
      if (f.path.empty()) {
        h += "<tr><td class=\"text\">" + escape(f.as_written) +
             "</td><td class=\"text warn\" colspan=\"8\">not found beside the study "
             "table</td></tr>\n";
        warnings.push_back("rainfall file " + f.as_written +
                           " not found beside the study table: its rainfall is not described");
        continue;
      }
      const double hours = f.hours > 0 ? static_cast<double>(f.hours - 1) : 0;
      std::string period = f.start ? date_text(*f.start, 0) + " to " + date_text(*f.start, hours)
                                   : "hours 0 to " + human_number(hours) + " (no start date)";
      std::string source;
      for (const auto& [k, v] : f.meta) {
        if (k == "start" || k == "station") continue;
        source += (source.empty() ? "" : "; ") + k + "=" + v;
      }
      const std::string unit = f.unit.size() <= 2 ? f.unit : "";
      h += "<tr><td class=\"text\">" + escape(fs::path(f.as_written).filename().string()) +
           "</td><td class=\"text\">" +
           escape(f.meta.count("station") ? f.meta.at("station") : std::string("not given")) +
           "</td><td class=\"text\">" + escape(period) + "</td><td>" +
           human_number(static_cast<double>(f.hours)) + "</td><td>" + human_number(f.total) + " " +
           escape(unit) + "</td><td>" +
           (hours >= 24 * 300 ? human_number(f.total / (hours / 8760)) + " " + escape(unit) : "-") +
           "</td><td>" + human_number(f.peak) + " " + escape(unit) + "</td><td class=\"text\">" +
           escape(f.unit) + "</td><td class=\"text\">" +
           escape(source.empty() ? "the header names no source" : source) + "</td></tr>\n";
    }
    h += "</tbody></table>\n<p class=\"note\">Totals and the wettest hour are summed from the "
         "files' precipitation column, in the unit their header names. Station, start date "
         "and source come from the header's key=value fields, as <code>pondara_multiple "
         "rain</code> writes them.</p>\n";
  }
  return h;
}

std::string curves_drawn(std::size_t drawn, std::size_t designs) {
  if (drawn >= designs) return designs == 1 ? "The curve is the design's" : "One curve per design";
  return "The first " + std::to_string(drawn) + " of the " + std::to_string(designs) +
         " designs, one curve each (the others are in the tables)";
}

SweptInputs swept_inputs(const StudyTable& t, const Columns& c) {
  SweptInputs out;
  const auto differs = [&](std::size_t k) {
    for (std::size_t r = 1; r < t.rows.size(); ++r)
      if (trim(t.rows[r][k]) != trim(t.rows[0][k])) return true;
    return false;
  };
  for (std::size_t k : c.inputs) {
    if (!differs(k)) continue;
    out.columns.push_back(k);
    out.names.push_back(plots::split_unit(t.columns[k]).name);
  }
  if (c.rain && differs(*c.rain)) out.names.emplace_back("rainfall");
  return out;
}

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i)
    out += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
  return out;
}

std::string warnings_body(const std::vector<RainFile>& rain, std::vector<std::string>& warnings,
                          const std::vector<std::string>& notes, const std::string& none_text) {
  // One line per kind, naming every file it concerns. A design storm has neither date nor
  // station by nature: it is not warned of.
  std::vector<std::string> undated, unnamed;
  for (const RainFile& f : rain) {
    if (f.path.empty() || f.meta.count("storm")) continue;
    if (!f.start) undated.push_back(f.as_written);
    if (!f.meta.count("station")) unnamed.push_back(f.as_written);
  }
  const auto files = [](const std::vector<std::string>& v) {
    return (v.size() == 1 ? "rainfall file " : "rainfall files ") + listed(v);
  };
  if (!undated.empty())
    warnings.push_back(files(undated) + (undated.size() == 1 ? " declares" : " declare") +
                       " no start date: hours stand for dates");
  if (!unnamed.empty())
    warnings.push_back(files(unnamed) + (unnamed.size() == 1 ? " names" : " name") + " no station");
  std::string h;
  if (warnings.empty()) {
    h += "<p>" + escape(none_text) + "</p>\n";
  } else {
    h += "<ul>\n";
    for (const std::string& w : warnings) h += "<li class=\"warn\">" + escape(w) + "</li>\n";
    h += "</ul>\n";
  }
  for (const std::string& n : notes) h += "<p class=\"note\">" + escape(n) + "</p>\n";
  return h;
}

std::string reproducibility_body(const std::string& version,
                                 const std::vector<std::string>& inputs) {
  std::string h =
      "<p>Program: <b>pondara_multiple " + escape(version) +
      "</b>. The files this report read, "
      "with their SHA-256 (as <code>sha256sum</code> prints it): the same files and program "
      "give the same numbers to the last digit.</p>\n<table class=\"files\"><thead><tr><th "
      "class=\"text\">file</th><th>bytes</th><th class=\"text\">SHA-256</th></tr></thead><tbody>\n";
  std::set<std::string> seen;
  for (const std::string& f : inputs) {
    if (!seen.insert(fs::path(f).lexically_normal().string()).second) continue;
    std::error_code ec;
    const auto bytes = fs::file_size(f, ec);
    h += "<tr><td class=\"text\">" + escape(f) + "</td><td>" +
         (ec ? std::string("-") : human_number(static_cast<double>(bytes), 15)) +
         "</td><td class=\"text hash\">" +
         escape(ec ? std::string("not readable") : sha256_file(f)) + "</td></tr>\n";
  }
  return h + "</tbody></table>\n";
}

// ---------------------------------------------------------------------------------------
// The engine, for what the table does not hold.

struct Engine {
  std::unique_ptr<studies::StudySite> site;
  studies::DesignTable table;
};

std::string soils_path(const ReportSettings& s, const fs::path& dir) {
  if (!s.soils.empty()) return s.soils;
  return (dir / "soilsQAV.txt").string();
}

}  // namespace parts

namespace {

// ---------------------------------------------------------------------------------------
// Hydrographs.

struct Window {
  std::string what;
  std::size_t record = 0;
  double from = 0, to = 0;
};

// The largest event of a series: hours with inflow, apart from the next by at least six dry
// hours, with the most inflow in all.
std::optional<Window> largest_event(const plots::HourlySeries& s) {
  double best = 0, sum = 0;
  std::optional<Window> w;
  std::size_t first = 0, last = 0;
  bool open = false;
  for (std::size_t i = 0; i <= s.size(); ++i) {
    const bool wet = i < s.size() && s.inflow[i] > 0;
    if (wet) {
      if (!open || s.hour[i] - s.hour[last] > 6) {
        if (open && sum > best) best = sum, w = Window{"", 0, s.hour[first], s.hour[last]};
        open = true;
        first = i;
        sum = 0;
      }
      last = i;
      sum += s.inflow[i];
    } else if (i == s.size() && open && sum > best) {
      best = sum, w = Window{"", 0, s.hour[first], s.hour[last]};
    }
  }
  if (w) {
    w->from = std::max(s.hour.front(), w->from - 12);
    w->to = std::min(s.hour.back(), w->to + 48);
    if (w->to - w->from < 2) w->to = std::min(s.hour.back(), w->from + 2);
  }
  return w;
}

// The calendar month (or, without a start date, the 30 days from hour 0 on) with most inflow.
std::optional<Window> wettest_month(const plots::HourlySeries& s,
                                    const std::optional<RecordStart>& start) {
  std::map<std::string, std::pair<double, std::pair<double, double>>> months;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const std::string key = start ? date_text(*start, s.hour[i]).substr(0, 7)
                                  : std::to_string(static_cast<long>(s.hour[i] / 720));
    auto it = months.find(key);
    if (it == months.end())
      it = months.emplace(key, std::make_pair(0.0, std::make_pair(s.hour[i], s.hour[i]))).first;
    it->second.first += s.inflow[i];
    it->second.second.second = s.hour[i];
  }
  std::optional<Window> w;
  double best = -1;
  for (const auto& [key, v] : months) {
    if (v.first > best && v.second.second > v.second.first) {
      best = v.first;
      w = Window{start ? key
                       : "days " + human_number(v.second.first / 24) + " to " +
                             human_number(v.second.second / 24),
                 0, v.second.first, v.second.second};
    }
  }
  return w;
}

double total_between(const std::vector<double>& v, const plots::HourlySeries& s, double from,
                     double to) {
  double sum = 0;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (s.hour[i] >= from && s.hour[i] <= to) sum += v[i];
  return sum;
}

std::string hydrograph_figures(const plots::HourlySeries& all, const Window& w,
                               const std::optional<RecordStart>& start, std::optional<double> rim,
                               const std::string& heading) {
  const plots::HourlySeries s = plots::hours_between(all, w.from, w.to);
  const std::string u = s.depth_unit;
  const plots::HydrographColours& col = plots::kHydrograph;
  // Each series by its column's title in the output schema: a depth in the hour, so a rate.
  const auto per_hour = [&u](const char* column) {
    return std::string(output_field(column).title) + " [" + u + "/h]";
  };
  SvgChart rates;
  rates.title = heading + ": inflow and outflows";
  rates.y_title = "depth per hour [" + u + "/h]";
  rates.series.push_back({per_hour("runon"), s.hour, s.inflow, col.inflow, SvgSeries::Style::area});
  rates.series.push_back({per_hour("infiltration"), s.hour, s.infiltration, col.infiltration});
  rates.series.push_back({per_hour("runoff"), s.hour, s.overflow, col.overflow});
  if (std::any_of(s.underdrain.begin(), s.underdrain.end(), [](double v) { return v > 0; }))
    rates.series.push_back({per_hour("drain"), s.hour, s.underdrain, col.underdrain});
  SvgChart pond;
  pond.title = heading + ": ponding";
  pond.y_title = "ponding depth [" + u + "]";
  pond.series.push_back({std::string(output_field("ponding").title) + " [" + u + "]", s.hour,
                         s.ponding, col.ponding});
  if (rim) pond.across.push_back({*rim, "rim (dmin) " + human_number(*rim) + " " + u, col.rim});
  for (SvgChart* c : {&rates, &pond}) {
    c->height = c == &rates ? 300 : 240;
    if (start) {
      const RecordStart st = *start;
      const bool long_span = w.to - w.from > 24 * 6;
      c->x_label = [st, long_span](double h) {
        const std::string d = date_text(st, h);
        return long_span ? d.substr(5, 5) : d.substr(5, 5) + " " + d.substr(11, 5);
      };
      c->x_title = "date (" + std::to_string(st.year) + "), record from " + date_text(st, 0);
    } else {
      c->x_label = [](double h) { return human_number(h); };
      c->x_title = "hour of the record [h]";
    }
  }
  std::string out = "<figure>" + svg_chart(rates) + svg_chart(pond);
  out += "<figcaption class=\"note\">Hours " + human_number(w.from) + " to " + human_number(w.to);
  if (start) out += " (" + date_text(*start, w.from) + " to " + date_text(*start, w.to) + ")";
  out +=
      ". Inflow " + human_number(total_between(s.inflow, s, w.from, w.to)) + " " + u +
      ", infiltration " + human_number(total_between(s.infiltration, s, w.from, w.to)) + " " + u +
      ", overflow " + human_number(total_between(s.overflow, s, w.from, w.to)) + " " + u +
      ", deepest ponding " +
      human_number(s.ponding.empty() ? 0 : *std::max_element(s.ponding.begin(), s.ponding.end())) +
      " " + u + ".</figcaption></figure>\n";
  return out;
}

// A length in `unit` (cm, mm, m, in, ft) in `to` (cm or in); none for another unit.
std::optional<double> length_in(double v, const std::string& unit, const std::string& to) {
  static const std::map<std::string, double> cm = {{"cm", 1},    {"mm", 0.1},   {"m", 100},
                                                   {"in", 2.54}, {"ft", 30.48}, {"", 1}};
  const auto a = cm.find(lower(unit));
  if (a == cm.end()) return std::nullopt;
  return v * a->second / (to == "in" ? 2.54 : 1.0);
}

// Each sample's own smallest size by design name, as a reliability sizing keeps them beside
// its table (studies::sizing_samples_path); none when the table has no such companion.
std::map<std::string, std::vector<double>> kept_sample_sizes(const StudyTable& t) {
  std::map<std::string, std::vector<double>> out;
  const std::filesystem::path path = studies::sizing_samples_path(t.file.string());
  std::error_code ec;
  if (t.file.empty() || !std::filesystem::exists(path, ec)) return out;
  const StudyTable kept = studies::read_study_table(path);
  if (kept.columns.size() != 3 || studies::split_unit(kept.columns[0]).name != "name" ||
      studies::split_unit(kept.columns[1]).name != "sample")
    return out;
  for (const std::vector<std::string>& row : kept.rows) {
    const std::optional<double> x = parse_number(trim(row[2]));
    out[row[0]].push_back(x ? *x : studies::kNoSize);
  }
  return out;
}

// While the curves must be simulated: how far, with the time left, on stderr when it is a
// terminal (a log or a pipe gets nothing). Steps may come from the pool's threads.
class CurveProgress {
 public:
  CurveProgress(std::size_t total, const char* what, const char* unit)
      : total_(total),
        what_(what),
        unit_(unit),
        shown_(isatty(fileno(stderr)) != 0),
        start_(std::chrono::steady_clock::now()) {}
  ~CurveProgress() {
    if (shown_ && done_ > 0) std::fprintf(stderr, "\n");
  }
  CurveProgress(const CurveProgress&) = delete;
  CurveProgress& operator=(const CurveProgress&) = delete;
  void step() {
    const std::lock_guard<std::mutex> lock(mutex_);
    ++done_;
    if (!shown_) return;
    const double spent =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const double left = spent / static_cast<double>(done_) * static_cast<double>(total_ - done_);
    std::fprintf(stderr, "\rreport: %s, %zu of %zu %s, %.0f s left   ", what_, done_, total_, unit_,
                 left);
    std::fflush(stderr);
  }

 private:
  std::mutex mutex_;
  std::size_t total_, done_ = 0;
  const char* what_;
  const char* unit_;
  bool shown_;
  std::chrono::steady_clock::time_point start_;
};

// A reliability sizing: the share of the samples meeting every target against the size,
// with the reliability required and the size found. The share is the sizing's own: from
// the samples' own sizes it kept beside its table, or, without them, run again on the same
// samples (the options the sizing took, given again); without either, the table's one
// point.
std::string reliability_part(const ReportSettings& settings, const StudyTable& t, const Columns& c,
                             const studies::StudySite& site, const studies::SizingSettings& curves,
                             std::size_t share_col, std::size_t vary_col,
                             const std::vector<studies::Target>& targets,
                             const std::string& vary_title, std::vector<std::string>& warnings) {
  std::string h = "<h3>Reliability</h3>\n";
  studies::SizingSettings ss = curves;
  ss.targets = targets;
  for (const std::string& u : settings.uncertain)
    ss.uncertain.push_back(studies::parse_uncertain(u));
  studies::check_uncertain(ss.uncertain);
  ss.draws = settings.samples.value_or(0);
  ss.seed = seed_of(settings.seed);
  ss.reliability = settings.reliability;
  const std::map<std::string, std::vector<double>> kept = kept_sample_sizes(t);
  const bool from_kept = !kept.empty();
  const bool can_draw = from_kept || (!ss.uncertain.empty() && ss.draws > 0 && !targets.empty());
  std::size_t kept_draws = 0;
  SvgChart chart;
  chart.title = "Share of the samples meeting every target against " + vary_title;
  chart.x_title = vary_title;
  chart.y_title = "share meeting every target";
  chart.y_top = 1;
  constexpr std::size_t kMaxCurves = 7, kPoints = 11;
  const std::size_t n = std::min(kMaxCurves, t.rows.size());
  if (can_draw) {
    if (ss.reliability && !from_kept) studies::sizing_range(ss);  // the sizing's own checks
    const auto [lo, hi] = studies::sizing_range(curves);
    CurveProgress progress(from_kept ? 0 : n, "reliability curves", "designs");
    std::vector<double> sizes;
    for (std::size_t p = 0; p < kPoints; ++p)
      sizes.push_back(lo + (hi - lo) * static_cast<double>(p) / static_cast<double>(kPoints - 1));
    for (std::size_t d = 0; d < n; ++d) {
      std::vector<double> xs = sizes;
      if (const auto found = cell_number(t, d, vary_col)) xs.push_back(*found);
      std::sort(xs.begin(), xs.end());
      xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
      std::vector<double> share;
      if (from_kept) {
        const auto own = c.name ? kept.find(t.rows[d][*c.name]) : kept.end();
        if (own == kept.end()) continue;
        kept_draws = own->second.size();
        for (double x : xs) share.push_back(studies::share_within(own->second, x));
      } else {
        share = studies::shares_at(site, d, ss, xs, threads_for_jobs(settings.jobs));
        progress.step();
      }
      SvgSeries se{design_name(t, c, d), xs, share, plots::series_colour(d)};
      chart.series.push_back(se);
      // The share at the size found, run again, is the table's: else the options differ.
      const auto found = cell_number(t, d, vary_col);
      const auto table_share = cell_number(t, d, share_col);
      if (found && table_share) {
        const std::size_t at =
            static_cast<std::size_t>(std::find(xs.begin(), xs.end(), *found) - xs.begin());
        if (share[at] != *table_share)
          warnings.push_back("design " + design_name(t, c, d) + ": the share drawn again at " +
                             human_number(*found) + " is " + human_number(share[at] * 100) +
                             " %, the table's " + human_number(*table_share * 100) +
                             " %: the --uncertain, --samples, --seed or --target given differ "
                             "from the sizing's");
      }
    }
  }
  for (std::size_t d = 0; d < n; ++d) {
    const auto x = cell_number(t, d, vary_col);
    const auto y = cell_number(t, d, share_col);
    if (!x || !y) continue;
    SvgSeries dot{can_draw ? std::string() : design_name(t, c, d),
                  {*x},
                  {*y},
                  plots::series_colour(d),
                  SvgSeries::Style::points};
    chart.series.push_back(dot);
    chart.upright.push_back({*x, "size found " + human_number(*x), plots::series_colour(d)});
  }
  if (ss.reliability)
    chart.across.push_back({*ss.reliability,
                            "reliability " + human_number(*ss.reliability * 100) + " %",
                            plots::kTarget});
  h += "<figure>" + svg_chart(chart) + "</figure>\n";
  if (from_kept)
    h += "<p class=\"note\">Each curve is the share of the design's " + std::to_string(kept_draws) +
         " samples known to meet every target at " + std::to_string(kPoints) +
         " sizes of the range, from the smallest size the sizing found for each sample (kept "
         "beside its table: to the tolerance near the size found, farther away the first "
         "size that held, so that the curve there is a lower bound); the dots are the "
         "table's share at the size found.</p>\n";
  else if (can_draw)
    h += "<p class=\"note\">Each curve is the share of the design's " + std::to_string(ss.draws) +
         " samples meeting every target at " + std::to_string(kPoints) +
         " sizes of the range, the same samples at every size (drawn as the sizing drew them); "
         "the dots are the table's share at the size found.</p>\n";
  else
    h += "<p class=\"note\">The dots are the table's share at the size found. The curve "
         "of the share against the size needs the sizing's options given again: "
         "<code>--uncertain</code>, <code>--samples</code>, <code>--seed</code> and "
         "<code>--target</code>.</p>\n";
  if (!ss.reliability)
    h += "<p class=\"note\">Give <code>--reliability P</code> to mark the share required.</p>\n";
  h += "<table class=\"share\"><thead><tr><th class=\"text\">design</th>" +
       header_cell(t.columns[vary_col]) + "<th>share meeting every target</th>" +
       "</tr></thead><tbody>\n";
  for (std::size_t r = 0; r < t.rows.size(); ++r)
    h += "<tr><td class=\"text\">" + escape(design_name(t, c, r)) + "</td>" +
         number_cell(t.rows[r][vary_col]) + number_cell(t.rows[r][share_col]) + "</tr>\n";
  return h + "</tbody></table>\n";
}

// The report of a table of designs or of their results, built one section at a time: what
// the sections share (the table, its rainfall, the files read, and the engine for what the
// table does not hold) is here.
struct StudyPage {
  StudyPage(const ReportSettings& s, Report& r, StudyTable table, std::vector<std::string> read)
      : settings(s),
        report(r),
        t(std::move(table)),
        c(columns_of(t)),
        dir(fs::path(s.study).parent_path()),
        inputs(std::move(read)) {}

  const ReportSettings& settings;
  Report& report;
  StudyTable t;
  Columns c;
  fs::path dir;                     // where the table's relative rainfall files are
  std::vector<std::string> inputs;  // every file read, in order
  std::vector<std::string> notes;   // what the reader should know, besides warnings
  Engine engine;
  std::vector<RainFile> rain;
  std::vector<std::vector<std::size_t>> rain_of_row;

  // The studies engine on the table's designs, made when a section first needs it.
  const studies::StudySite& site();
  // A table of designs (sweep's output) is run here, into the results a run would write.
  void run_designs();
  // With --costs, every design is priced at that table (cost_table.h).
  void price_rows();

  // What the sizing section is asked to draw (sizing_asked).
  struct SizingAsked {
    std::vector<studies::Target> targets;
    std::vector<std::string> metrics;
    studies::Input vary = studies::Input::Rd;
    std::optional<std::size_t> vary_col;
    std::string vary_title;
    bool has_measures = false;
  };
  SizingAsked sizing_asked() const;
  std::string sizing_curves(const SizingAsked& a);
  std::string design_points(const SizingAsked& a);

  std::string head();
  std::string summary_section();
  std::string inputs_section();
  std::string rainfall_section();
  std::string method_section();
  std::string results_section();
  CellText year_cells(const StudyTable& years, const Columns& yc);
  std::string sizing_section();
  std::string cost_section();
  std::string hydrograph_section();
  std::string balance_section();
  std::string quality_section();
  std::string warnings_section();
  // The pollutants of the table's columns, in their order (TSS of TSS_load_in[kg]).
  std::vector<std::string> pollutants() const;
  int numbered = 7;  // the sections numbered so far
  std::string reproducibility_section();
};

const studies::StudySite& StudyPage::site() {
  if (!engine.site) {
    // A design the sizing found no size for is run where the sizing left it, at the
    // range's top (its row's metrics are of that size).
    StudyTable sized = t;
    if (report.kind == StudyKind::sizing) {
      const SizingAsked a = sizing_asked();
      std::optional<double> top;
      if (!settings.range.empty())
        top = studies::parse_range(settings.range).second;
      else if (a.vary == studies::Input::Rd)
        top = 50;  // size's default range, 1:50
      for (std::size_t r = 0; a.vary_col && top && r < sized.rows.size(); ++r)
        if (trim(sized.rows[r][*a.vary_col]).empty())
          sized.rows[r][*a.vary_col] = studies::number_text(*top);
    }
    engine.table = studies::design_table_of(sized);
    engine.table.pollutants = studies::parse_pollutants(settings.pollutants);
    const std::string soils = soils_path(settings, dir);
    engine.site = std::make_unique<studies::StudySite>(engine.table, soils);
    inputs.push_back(soils);
  }
  return *engine.site;
}

void StudyPage::run_designs() {
  studies::TableOptions options;
  options.pollutants = studies::parse_pollutants(settings.pollutants);
  const studies::DesignTable designs = studies::read_design_table(settings.study, options);
  engine.table = designs;
  const std::string soils = soils_path(settings, dir);
  engine.site = std::make_unique<studies::StudySite>(designs, soils);
  inputs.push_back(soils);
  studies::RunSettings rs;
  rs.jobs = settings.jobs;
  const std::vector<studies::Evaluation> evs = studies::run_designs(*engine.site, rs);
  // Priced as run --costs prices them.
  std::optional<CostRates> rates;
  if (!settings.costs.empty()) rates = studies::read_cost_table(settings.costs);
  const CostRates* costs = rates ? &*rates : nullptr;
  StudyTable results;
  results.file = t.file;
  results.columns =
      studies::results_header(designs.units, studies::pollutant_names(designs.pollutants), costs);
  results.kind = StudyKind::results;
  for (std::size_t i = 0; i < evs.size(); ++i) {
    results.rows.push_back(studies::results_row(designs, designs.rows[i], evs[i], costs));
    results.lines.push_back(designs.rows[i].line);
  }
  t = results;
  c = columns_of(t);
  notes.push_back("The study table holds designs only; the report ran them (" +
                  std::to_string(evs.size()) + " designs) as the run command would.");
}

// A study table priced at other unit costs, or at none, is priced here at the report's:
// its own cost columns give way to these, so that the summary's choice, the results and the
// cost section tell one set of costs. A sizing that found no size has none.
void StudyPage::price_rows() {
  const CostRates rates = studies::read_cost_table(settings.costs);
  const studies::StudySite& st = site();
  const SizingAsked a = sizing_asked();
  std::vector<std::size_t> kept;
  for (std::size_t k = 0; k < t.columns.size(); ++k) {
    const OutputField* f = output_field_named(plots::split_unit(t.columns[k]).name);
    if (f == nullptr || f->group != OutputGroup::cost) kept.push_back(k);
  }
  StudyTable priced = t;
  priced.columns.clear();
  for (const std::size_t k : kept) priced.columns.push_back(t.columns[k]);
  const UnitSystem units = engine.table.units;
  for (std::string& h : studies::cost_header(rates, units)) priced.columns.push_back(std::move(h));
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    std::vector<std::string>& row = priced.rows[r];
    row.clear();
    for (const std::size_t k : kept) row.push_back(t.rows[r][k]);
    const bool found =
        report.kind != StudyKind::sizing || !a.vary_col || !trim(t.rows[r][*a.vary_col]).empty();
    const studies::StudyDesign& d = st.designs().at(r);
    for (std::string& cell : studies::cost_cells(
             rates, studies::model_inputs_of(*d.table, d.row, st.soils()), d.table->units))
      row.push_back(found ? std::move(cell) : std::string());
  }
  t = std::move(priced);
  c = columns_of(t);
}

// The page's head, title and table of contents.
std::string StudyPage::head() {
  const fs::path study_path(settings.study);
  const std::string title =
      settings.title.empty() ? "Study report: " + study_path.stem().string() : settings.title;
  std::string h = page_start(title);
  h += "<h1>" + escape(title) + "</h1>\n<p class=\"sub\">" + escape(kind_text(report.kind)) +
       ": <b>" + escape(study_path.filename().string()) + "</b>, " + std::to_string(t.rows.size()) +
       " design(s). Written by pondara_multiple " + escape(settings.version) + ".</p>\n";
  h += "<nav><ol><li><a href=\"#inputs\">Inputs</a></li><li><a href=\"#rainfall\">Rainfall</a>"
       "</li><li><a href=\"#method\">Method</a></li><li><a href=\"#results\">Results</a></li>"
       "<li><a href=\"#sizing\">Sizing</a></li>" +
       std::string(has_costs(t, settings) ? "<li><a href=\"#costs\">Costs</a></li>" : "") +
       "<li><a href=\"#hydrograph\">Hydrograph</a></li>"
       "<li><a href=\"#balance\">Mass balance</a></li>" +
       std::string(pollutants().empty() ? "" : "<li><a href=\"#quality\">Water quality</a></li>") +
       "<li><a href=\"#warnings\">Warnings</a>"
       "</li><li><a href=\"#reproducibility\">Reproducibility</a></li></ol></nav>\n";
  return h;
}

// Page one: what each design is at its size, whether it meets each target, which target
// sets a sizing's size, and the option each site builds.
std::string StudyPage::summary_section() {
  std::vector<studies::Target> targets;
  for (const std::string& text : settings.targets) targets.push_back(studies::parse_target(text));
  const std::optional<SoilsTable> soils = soils_for_summary(soils_path(settings, dir));
  std::vector<Verdict> v = verdicts(t, c, targets, soils ? &*soils : nullptr);
  if (!settings.costs.empty() && !c.named("life_cycle_cost")) {
    // Priced as the Costs section prices them, so that page one chooses as it does.
    const CostRates rates = studies::read_cost_table(settings.costs);
    for (Verdict& d : v) {
      if (!d.sized) continue;
      const studies::StudyDesign& design = site().designs().at(d.row);
      const ModelInputs in = studies::model_inputs_of(*design.table, design.row, site().soils());
      d.cost = cost_of(rates, in, design.table->units).life_cycle;
      d.currency = rates.currency;
    }
  }
  report.sheets.push_back(summary_sheet(t, c, targets, v));
  for (Sheet& s : table_sheets(t, c)) report.sheets.push_back(std::move(s));
  std::string h = "<section id=\"summary\"><h2>Summary</h2>\n";
  h += summary_body(t, c, targets, v, !targets.empty());
  if (!soils)
    h += "<p class=\"note\">The soils table (" + escape(soils_path(settings, dir)) +
         ") could not be read: the storage volume is left out.</p>\n";
  return h + "</section>\n";
}

// The designs' inputs, and the batch's values the table leaves to it.
std::string StudyPage::inputs_section() {
  std::string h =
      "<section id=\"inputs\"><h2>1. Inputs</h2>\n<p>The designs as the model used them, "
      "each value in the unit of its column.</p>\n";
  std::vector<std::size_t> cols = c.inputs;
  h += rows_table(t, c, cols, "inputs");
  std::string fixed;
  // The batch's values are in the system the designs run in: a table in inches leaves
  // Krz at 10 in/h, not 10 cm/h.
  UnitSystem fixed_units = UnitSystem::SI;
  try {
    const studies::DesignTable designs = studies::design_table_of(t);
    fixed_units = designs.fixed_units.value_or(designs.units);
  } catch (const Error&) {
    // A table the engine cannot read is reported all the same; its units stay SI's.
  }
  for (const DesignField& f : design_fields()) {
    if (!f.batch_fixed || !f.batch_value()) continue;
    const auto col = std::find_if(c.inputs.begin(), c.inputs.end(), [&](std::size_t k) {
      return studies::input_named(trim(plots::split_unit(t.columns[k]).name)) == f.input;
    });
    std::string what;
    const std::string unit =
        f.input == DesignInput::TribA ? std::string("m2") : std::string(f.unit(fixed_units));
    const std::string batch = human_number(*f.batch_value()) + (unit.empty() ? "" : " " + unit);
    if (col == c.inputs.end()) {
      what = batch + ", the batch's value (the table does not set it)";
    } else {
      bool all_batch = true;
      for (std::size_t r = 0; r < t.rows.size(); ++r) {
        const std::optional<double> v = cell_number(t, r, *col);
        if (!v || *v != *f.batch_value()) all_batch = false;
      }
      if (!all_batch) continue;
      what = batch + ", the batch's value, in every design";
    }
    fixed += "<li><b>" + escape(f.name) + "</b> (" + escape(f.description) + "): " + escape(what) +
             "</li>\n";
  }
  if (!fixed.empty()) h += "<h3>Fixed values</h3>\n<ul>\n" + fixed + "</ul>\n";
  const auto same_rain = [&] {
    for (std::size_t r = 1; r < t.rows.size(); ++r)
      if (trim(t.rows[r][*c.rain]) != trim(t.rows[0][*c.rain])) return false;
    return true;
  };
  if (c.rain && t.rows.size() > 1 && same_rain()) {
    h += "<p>Rainfall of every design: " + escape(listed(split_rain(t.rows[0][*c.rain]))) +
         ".</p>\n";
  } else if (c.rain) {
    h += "<p>Rainfall of each design: ";
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
      h += (r ? "; " : "") + std::string("<b>") + escape(design_name(t, c, r)) +
           "</b>: " + escape(t.rows[r][*c.rain]);
    }
    h += ".</p>\n";
  }
  h += "</section>\n";
  return h;
}

// Each rainfall file: station, period, totals.
std::string StudyPage::rainfall_section() {
  std::string h = "<section id=\"rainfall\"><h2>2. Rainfall</h2>\n";
  h += rainfall_body(rain, report.warnings);
  h += "</section>\n";
  return h;
}

// What the model does, in words.
std::string StudyPage::method_section() {
  std::string h = R"(<section id="method"><h2>3. Method</h2>
<p>Each design is a rain garden or bioretention basin that receives the runoff of its
tributary area: the impervious part (EIA) runs off what exceeds its depression storage
(Sd), the pervious part by the SCS curve number (CN). The facility holds water on its
surface up to the depression depth dmin and overflows above it. Water infiltrates by
Green&ndash;Ampt into a root zone (depth Srz, conductivity Krz), may pass through a
storage layer (St, Kst) and drains into the native soil (conductivity Kcz) as recharge, or
leaves by an underdrain (Urate). Evapotranspiration draws on the root zone at the record's
potential rate. The soil water of each layer is integrated in time with an adaptive
Dormand&ndash;Prince scheme over the hourly rainfall record; the results are summed over
every hour of every rainfall file of the design, one file after another.</p>
<p>Depths of the results are over the facility plus its tributary area. Overflows are
counted as episodes: an overflow within 24 hours of the last one joins it. A design is
sized by evaluating the ends of the range and a few sizes between them, then bisecting the
bracket in which the targets first hold. The model assumes one facility per tributary area,
a uniform soil in each layer and no snow; the root zone clogs only where a design sets
<code>clogging</code>.</p>
</section>
)";
  // Another climate or a medium that clogs, when any design has one.
  auto column_set = [&](const char* name) {
    const std::optional<std::size_t> k = c.named(name);
    if (!k) return false;
    for (const auto& row : t.rows) {
      const std::optional<double> v = parse_number(trim(row[*k]));
      if (v && *v != (std::string_view(name) == "rain_scale" ? 1.0 : 0.0)) return true;
    }
    return false;
  };
  const bool climate = column_set("rain_scale") || column_set("warming");
  const bool clogging = column_set("clogging");
  if (climate || clogging) {
    h.insert(h.size() - std::string_view("</section>\n").size(),
             std::string(climate ? "<p>Designs with <code>rain_scale</code> or "
                                   "<code>warming</code> run on their records changed in memory: "
                                   "every depth times rain_scale, then the hours at or above the "
                                   "95th percentile of the wet hours times 1.07<sup>warming</sup> "
                                   "(7 %/K), the other hours as they are.</p>\n"
                                 : "") +
                 (clogging ? "<p>Designs with <code>clogging</code> lose that share of the root "
                             "zone's conductivity Krz each year of service: Krz &times; (1 &minus; "
                             "clogging/100)<sup>k&minus;1</sup> in year k, counted over the years "
                             "of each record and on over the design's records.</p>\n"
                           : ""));
  }
  return h;
}

// The results, and the per-year table when given.
std::string StudyPage::results_section() {
  std::string h =
      "<section id=\"results\"><h2>4. Results</h2>\n<p>One row per design. Numbers are "
      "rounded to four significant digits for reading; the study table holds them in "
      "full.</p>\n";
  // By topic, as the output schema groups the columns, rather than one table squeezed.
  struct Topic {
    const char* heading;
    std::vector<std::size_t> cols;
  };
  Topic topics[] = {{"The water balance", {}},
                    {"The facility and the water through it", {}},
                    {"What the targets ask of a design", {}},
                    {"Pollutant loads", {}},
                    {"What the design costs", {}},
                    {"Other columns", {}}};
  for (std::size_t k : c.results) {
    const OutputField* f = output_field_named(plots::split_unit(t.columns[k]).name);
    const std::size_t topic = f == nullptr                         ? 5
                              : f->group == OutputGroup::result    ? 0
                              : f->group == OutputGroup::facility  ? 1
                              : f->group == OutputGroup::metric    ? 2
                              : f->group == OutputGroup::pollutant ? 3
                              : f->group == OutputGroup::cost      ? 4
                                                                   : 5;
    topics[topic].cols.push_back(k);
  }
  for (const Topic& topic : topics) {
    if (topic.cols.empty()) continue;
    h += "<h3>" + std::string(topic.heading) + "</h3>\n" + rows_table(t, c, topic.cols, "results");
  }
  if (!settings.per_year.empty()) {
    const StudyTable years = plots::read_study_table(settings.per_year);
    inputs.push_back(settings.per_year);
    const Columns yc = columns_of(years);
    std::vector<std::size_t> cols;
    for (std::size_t k = 0; k < years.columns.size(); ++k)
      if (!yc.name || k != *yc.name) cols.push_back(k);
    h += "<h3>Per year (" + escape(fs::path(settings.per_year).filename().string()) + ")</h3>\n" +
         rows_table(years, yc, cols, "per-year", year_cells(years, yc));
    report.sheets.push_back(table_sheet("per year", years, yc, cols));
    h += "<p>A year's <code>service_year</code> counts the years of service from the first "
         "record's first year. Over long records the results give the overflow count of a "
         "year exceeded once in 2 and once in 10 years (<code>overflows_1in2</code>, "
         "<code>overflows_1in10</code>, from 10 years of record), and a sizing the share of "
         "years over its overflow target and the <code>service_life</code>: the whole years "
         "before the first year that fails a target on the year's overflows, longest ponding "
         "or capture.</p>\n";
  }
  h += "</section>\n";
  return h;
}

// The year of a per-year row as a reader names it: the calendar year as a plain number
// (1990, not 1,990); for a record without dates, its file (and the year's place in it,
// when the record holds more than one).
CellText StudyPage::year_cells(const StudyTable& years, const Columns& yc) {
  const std::optional<std::size_t> year = yc.named("year");
  if (!year || !yc.rain) return {};
  std::map<std::string, bool> dated;
  std::map<std::string, std::size_t> blocks;
  for (std::size_t r = 0; r < years.rows.size(); ++r) {
    const std::string file = trim(years.rows[r][*yc.rain]);
    if (!dated.count(file)) {
      const auto known = std::find_if(rain.begin(), rain.end(),
                                      [&](const RainFile& f) { return f.as_written == file; });
      dated[file] = known != rain.end() ? known->start.has_value()
                                        : read_rain_file(dir, file).start.has_value();
    }
    const auto y = cell_number(years, r, *year);
    if (y) blocks[file] = std::max(blocks[file], static_cast<std::size_t>(*y));
  }
  const std::size_t year_col = *year, rain_col = *yc.rain;
  return [&years, dated, blocks, year_col, rain_col](std::size_t r,
                                                     std::size_t col) -> std::string {
    if (col != year_col) return {};
    const std::string text = trim(years.rows[r][col]);
    const std::string file = trim(years.rows[r][rain_col]);
    const std::optional<double> y = parse_number(text);
    if (!y) return {};
    if (dated.at(file))
      return "<td class=\"year\" data-year=\"" + escape(text) + "\">" + escape(text) + "</td>";
    const std::string named = fs::path(file).filename().string() +
                              (blocks.at(file) > 1 ? ", year " + escape(text) : std::string());
    return "<td class=\"text year\" data-year=\"" + escape(text) + "\">" + escape(named) + "</td>";
  };
}

// The measures against the size: a sizing's curves, run again, or the designs' points.
std::string StudyPage::sizing_section() {
  const SizingAsked a = sizing_asked();
  std::string h = "<section id=\"sizing\"><h2>5. Sizing</h2>\n";
  if (a.targets.empty()) {
    if (a.has_measures)
      h += "<p class=\"note\">No targets were given to the report (<code>--target</code>, as "
           "<code>size</code> takes them); the curves show the overflows and the longest "
           "ponding.</p>\n";
  } else {
    h += "<p>Targets: ";
    for (std::size_t i = 0; i < a.targets.size(); ++i)
      h += (i ? ", " : "") + std::string("<b>") +
           escape(target_title(a.targets[i], units_of(t, c))) + "</b> (<code>" +
           escape(a.targets[i].text) + "</code>)";
    h += ".</p>\n";
  }
  h += report.kind == StudyKind::sizing && a.vary_col ? sizing_curves(a) : design_points(a);
  return h + "</section>\n";
}

// What each design costs and which is the cheapest that meets the targets; nothing
// without costs.
std::string StudyPage::cost_section() {
  if (!has_costs(t, settings)) return {};
  ++numbered;  // the contents number it 6, and the sections after it on from there
  return "<section id=\"costs\"><h2>6. Costs</h2>\n" +
         cost_body(
             t, c, settings, [this]() -> const studies::StudySite& { return site(); }, inputs) +
         "</section>\n";
}

// What the sizing section draws: the targets given, the measures they name (else the
// overflows and the longest ponding), and the input sized and its column.
StudyPage::SizingAsked StudyPage::sizing_asked() const {
  SizingAsked a;
  for (const std::string& text : settings.targets) a.targets.push_back(studies::parse_target(text));
  for (const studies::Target& tg : a.targets)
    if (std::find(a.metrics.begin(), a.metrics.end(), tg.metric) == a.metrics.end())
      a.metrics.push_back(tg.metric);
  if (a.metrics.empty()) a.metrics = {"overflows_per_year", "max_ponding_h"};
  const std::optional<studies::Input> vary = studies::input_named(settings.vary);
  if (!vary) throw Error("--vary " + settings.vary + ": unknown input");
  a.vary = *vary;
  for (std::size_t k : c.inputs)
    if (studies::input_named(trim(plots::split_unit(t.columns[k]).name)) == *vary) a.vary_col = k;
  a.vary_title =
      a.vary_col ? plots::axis_title(t.columns[*a.vary_col]) : std::string(settings.vary);
  // A table with none of the curves' measures (a batch's summary) says so below instead.
  a.has_measures = report.kind == StudyKind::sizing ||
                   std::any_of(a.metrics.begin(), a.metrics.end(),
                               [&](const std::string& m) { return c.named(m).has_value(); });
  return a;
}

// A sizing's curves: each design evaluated again across the range, the size found marked.
std::string StudyPage::sizing_curves(const SizingAsked& a) {
  const std::vector<studies::Target>& targets = a.targets;
  const std::vector<std::string>& metrics = a.metrics;
  const std::optional<std::size_t>& vary_col = a.vary_col;
  const std::string& vary_title = a.vary_title;
  const studies::Input vary = a.vary;
  std::string h;
  studies::SizingSettings ss;
  ss.vary = vary;
  if (!settings.range.empty()) {
    const std::size_t colon = settings.range.find(':');
    const auto lo =
        colon == std::string::npos ? std::nullopt : parse_number(settings.range.substr(0, colon));
    const auto hi =
        colon == std::string::npos ? std::nullopt : parse_number(settings.range.substr(colon + 1));
    if (!lo || !hi) throw Error("--range '" + settings.range + "': expected LO:HI, two numbers");
    ss.lo = lo;
    ss.hi = hi;
  }
  // The range's checks are size's, which asks for a target; the curves need none.
  ss.targets = targets;
  if (ss.targets.empty()) ss.targets.push_back(studies::parse_target(metrics.front() + "<=0"));
  const auto [lo, hi] = studies::sizing_range(ss);
  // A load target's curve needs its pollutant's loads, which the runs book only when given.
  studies::check_pollutant_targets(targets, studies::parse_pollutants(settings.pollutants));
  const studies::StudySite& st = site();
  constexpr std::size_t kPoints = 13;
  const std::size_t n = std::min(kMaxCurves, st.designs().size());
  std::vector<std::vector<studies::Evaluation>> evals(n, std::vector<studies::Evaluation>(kPoints));
  std::vector<double> sizes;
  for (std::size_t p = 0; p < kPoints; ++p)
    sizes.push_back(lo + (hi - lo) * static_cast<double>(p) / static_cast<double>(kPoints - 1));
  CurveProgress progress(n * kPoints, "sizing curves", "runs");
  side_by_side(n * kPoints, settings.jobs, [&](std::size_t k) {
    studies::Evaluation& e = evals[k / kPoints][k % kPoints];
    e = st.evaluate(st.designs()[k / kPoints], studies::Override{vary, sizes[k % kPoints]});
    // The metrics the targets decide (service_life) are drawn as the sizing read them.
    studies::add_year_target_metrics(e, targets);
    progress.step();
  });
  for (const std::string& m : metrics) {
    SvgChart chart;
    chart.title = plots::column_title(m) + " against " + vary_title;
    chart.x_title = vary_title;
    chart.y_title = plots::axis_title(m);
    chart.x_label = {};
    for (std::size_t d = 0; d < n; ++d) {
      SvgSeries se;
      se.label = design_name(t, c, d);
      se.colour = plots::series_colour(d);
      se.dashed = dashed_series(d);
      for (std::size_t p = 0; p < kPoints; ++p) {
        se.x.push_back(sizes[p]);
        se.y.push_back(evals[d][p].value(m).value_or(studies::kNoValue));
      }
      chart.series.push_back(se);
      if (const auto found = cell_number(t, d, *vary_col))
        chart.upright.push_back({*found, human_number(*found), se.colour});
    }
    for (const studies::Target& tg : targets)
      if (tg.metric == m)
        chart.across.push_back(
            {tg.value, "target: " + target_title(tg, units_of(t, c)), plots::kTarget});
    h += "<figure>" + svg_chart(chart) + "</figure>\n";
  }
  std::size_t marked = 0;
  for (std::size_t d = 0; d < n; ++d) marked += cell_number(t, d, *vary_col) ? 1 : 0;
  h += "<p class=\"note\">" + curves_drawn(n, st.designs().size()) + ", each evaluated at " +
       std::to_string(kPoints) + " sizes from " + human_number(lo) + " to " + human_number(hi) +
       "; the dotted lines mark the " + std::to_string(marked) +
       (marked == 1 ? " size" : " sizes") + " found (the study table's " + escape(vary_title) +
       ")" + (marked < n ? "; a design without a size found has no line" : "") + ".</p>\n";
  h += "<table><thead><tr><th class=\"text\">design</th>" + header_cell(t.columns[*vary_col]) +
       "<th class=\"text\">note</th></tr></thead><tbody>\n";
  const std::optional<std::size_t> note = c.named("note");
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    h += "<tr><td class=\"text\">" + escape(design_name(t, c, r)) + "</td>" +
         number_cell(t.rows[r][*vary_col]) + "<td class=\"text\">" +
         escape(note ? t.rows[r][*note] : std::string()) + "</td></tr>\n";
  }
  h += "</tbody></table>\n";
  if (const auto share_col = c.named("p_meets_targets"))
    h += reliability_part(settings, t, c, st, ss, *share_col, *vary_col, targets, vary_title,
                          report.warnings);
  return h;
}

// Another table's designs as points of each measure against the size they give.
std::string StudyPage::design_points(const SizingAsked& a) {
  const std::vector<studies::Target>& targets = a.targets;
  const std::vector<std::string>& metrics = a.metrics;
  const std::optional<std::size_t>& vary_col = a.vary_col;
  const std::string& vary_title = a.vary_title;
  std::string h;
  std::set<double> sizes;
  if (vary_col)
    for (std::size_t r = 0; r < t.rows.size(); ++r)
      if (const auto v = cell_number(t, r, *vary_col)) sizes.insert(*v);
  if (sizes.size() < 2) {
    h += "<p>The designs share one size (" + escape(vary_title) +
         "), so there is no curve to draw; <code>pondara_multiple size</code> finds the "
         "smallest size that meets the targets, and its table makes this section's "
         "curves.</p>\n";
  } else {
    if (std::none_of(metrics.begin(), metrics.end(),
                     [&](const std::string& m) { return c.named(m).has_value(); }))
      h += "<p>The table holds none of the measures the curves show, so there is no curve "
           "to draw; <code>pondara_multiple run</code> and <code>size</code> write them.</p>\n";
    for (const std::string& m : metrics) {
      const std::optional<std::size_t> mc = c.named(m);
      if (!mc) continue;
      SvgChart chart;
      chart.title = plots::column_title(m) + " of each design against " + vary_title;
      chart.x_title = vary_title;
      chart.y_title = plots::axis_title(t.columns[*mc]);
      SvgSeries se;
      se.label = "designs";
      se.colour = plots::series_colour(0);
      se.style = SvgSeries::Style::points;
      for (std::size_t r = 0; r < t.rows.size(); ++r) {
        const auto x = cell_number(t, r, *vary_col);
        const auto y = cell_number(t, r, *mc);
        if (x && y) se.x.push_back(*x), se.y.push_back(*y);
      }
      chart.series.push_back(se);
      for (const studies::Target& tg : targets)
        if (tg.metric == m)
          chart.across.push_back(
              {tg.value, "target: " + target_title(tg, units_of(t, c)), plots::kTarget});
      h += "<figure>" + svg_chart(chart) + "</figure>\n";
    }
  }
  return h;
}

// One design's largest event and wettest month, from its hourly files or run again.
std::string StudyPage::hydrograph_section() {
  std::string h =
      "<section id=\"hydrograph\"><h2>" + std::to_string(numbered - 1) + ". Hydrograph</h2>\n";
  std::size_t row = 0;
  if (!settings.design.empty()) {
    bool found = false;
    for (std::size_t r = 0; r < t.rows.size() && !found; ++r)
      if (design_name(t, c, r) == settings.design) row = r, found = true;
    if (!found)
      throw Error("--design " + settings.design + ": no design of that name in the study table",
                  settings.study);
  }
  const std::string name = design_name(t, c, row);
  std::vector<plots::HourlySeries> series;
  std::string source;
  if (!settings.details_dir.empty()) {
    for (const fs::path& p : studies::hourly_files(settings.details_dir, name)) {
      series.push_back(plots::read_hourly_file(p));
      inputs.push_back(p.string());
    }
    if (series.empty())
      report.warnings.push_back("no hourly file of design " + name + " in " + settings.details_dir +
                                " (" + name + "_WB.txt): the design was run again");
    else
      source = "the hourly files in " + settings.details_dir;
  }
  std::optional<double> rim;
  if (series.empty()) {
    const studies::StudySite& st = site();
    const studies::Evaluation e = st.evaluate(st.designs()[row], std::nullopt, {}, true);
    for (std::size_t k = 0; k < e.hourly.size(); ++k)
      series.push_back(plots::hourly_series(
          e.hourly[k], engine.table.units == UnitSystem::US ? "in" : "cm", name));
    rim = e.inputs.dmin;
    source = "the design run again for this report";
  }
  if (!rim) {
    for (std::size_t k : c.inputs) {
      if (studies::input_named(trim(plots::split_unit(t.columns[k]).name)) != DesignInput::dmin)
        continue;
      if (const auto v = cell_number(t, row, k))
        rim = length_in(*v, plots::split_unit(t.columns[k]).unit, series.front().depth_unit);
    }
  }
  std::optional<Window> event, month;
  std::size_t event_record = 0, month_record = 0;
  double event_size = -1, month_size = -1;
  std::vector<std::optional<RecordStart>> starts(series.size());
  for (std::size_t k = 0; k < series.size(); ++k) {
    if (k < rain_of_row[row].size()) starts[k] = rain[rain_of_row[row][k]].start;
    if (const auto w = largest_event(series[k])) {
      const double size = total_between(series[k].inflow, series[k], w->from, w->to);
      if (size > event_size) event_size = size, event = w, event_record = k;
    }
    if (const auto w = wettest_month(series[k], starts[k])) {
      const double size = total_between(series[k].inflow, series[k], w->from, w->to);
      if (size > month_size) month_size = size, month = w, month_record = k;
    }
  }
  auto record_name = [&](std::size_t k) {
    return k < rain_of_row[row].size()
               ? fs::path(rain[rain_of_row[row][k]].as_written).filename().string()
               : "record " + std::to_string(k + 1);
  };
  h += "<p>Design <b>" + escape(name) + "</b>, from " + escape(source) + ".</p>\n";
  if (!event) {
    h += "<p>No hour of the record brings inflow: there is no event to show.</p>\n";
  } else {
    h += "<h3>The largest event</h3>\n" +
         hydrograph_figures(series[event_record], *event, starts[event_record], rim,
                            name + ", " + record_name(event_record));
    h += "<h3>The wettest month" +
         (month && !month->what.empty() ? " (" + escape(month->what) + ")" : std::string()) +
         "</h3>\n" +
         hydrograph_figures(series[month_record], *month, starts[month_record], rim,
                            name + ", " + record_name(month_record));
  }
  h += "</section>\n";
  return h;
}

// The water balance of each design and its residual.
std::string StudyPage::balance_section() {
  std::string h =
      "<section id=\"balance\"><h2>" + std::to_string(numbered) +
      ". Mass balance</h2>\n<p>What flows in leaves as overflow, "
      "evapotranspiration, recharge or underdrain flow, or stays as a change of soil water; "
      "the residual is what the terms leave unexplained (the ponded water left at the end, "
      "and the difference of the two recharge estimates the model averages). Depths over the "
      "facility plus its tributary area.</p>\n";
  static const char* kTerms[] = {"Drunon", "Drunoff", "Devap", "Drecharge", "Dudrain", "Dstore"};
  std::vector<std::array<double, 6>> values(t.rows.size());
  std::string unit;
  bool from_table = true;
  for (const char* term : kTerms) {
    const auto col = c.named(term);
    if (!col)
      from_table = false;
    else
      unit = plots::split_unit(t.columns[*col]).unit;
  }
  std::vector<bool> have(t.rows.size(), true);
  std::vector<std::string> open;  // designs whose balance does not close
  if (from_table) {
    for (std::size_t r = 0; r < t.rows.size(); ++r)
      for (std::size_t i = 0; i < 6; ++i) {
        const auto v = cell_number(t, r, *c.named(kTerms[i]));
        if (!v) have[r] = false;
        values[r][i] = v.value_or(0);
      }
  } else {
    const studies::StudySite& st = site();
    unit = engine.table.units == UnitSystem::US ? "in" : "cm";
    std::vector<studies::Evaluation> evs(st.designs().size());
    side_by_side(evs.size(), settings.jobs,
                 [&](std::size_t i) { evs[i] = st.evaluate(st.designs()[i]); });
    for (std::size_t r = 0; r < evs.size(); ++r) {
      const RunResults& x = evs[r].results;
      values[r] = {x.Drunon, x.Drunoff, x.Devap, x.Drecharge, x.Dudrain, x.Dstore};
    }
    h += "<p class=\"note\">The study table holds no water balance: each design was run "
         "again at the size the table gives.</p>\n";
  }
  h += "<table class=\"balance\"><thead><tr><th class=\"text\">design</th>";
  // Headed as the results tables head these columns, by the schema's titles.
  for (const char* term : kTerms)
    h += header_cell(unit.empty() ? std::string(term) : std::string(term) + "[" + unit + "]");
  h += "<th>residual<br><span class=\"sub\">[" + escape(unit) +
       "]</span></th><th>residual<br><span class=\"sub\">[% of "
       "inflow]</span></th></tr></thead><tbody>\n";
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    const std::string name = design_name(t, c, r);
    h += "<tr><td class=\"text\">" + escape(name) + "</td>";
    if (!have[r]) {
      h += "<td class=\"text\" colspan=\"8\">not every term is a number</td></tr>\n";
      continue;
    }
    const auto& v = values[r];
    for (std::size_t i = 0; i < 6; ++i) {
      if (from_table)
        h += number_cell(t.rows[r][*c.named(kTerms[i])]);
      else
        h += "<td>" + human_number(v[i]) + "</td>";
    }
    const double residual = v[0] - v[1] - v[2] - v[3] - v[4] - v[5];
    const double share = v[0] != 0 ? 100 * residual / v[0] : studies::kNoValue;
    h += "<td>" + human_number(residual, 3) + "</td><td>" + human_number(share, 3) + "</td></tr>\n";
    if (std::isfinite(share) && std::fabs(share) > 1)
      open.push_back(name + " (" + human_number(share, 3) + " %)");
  }
  if (!open.empty())
    report.warnings.push_back(std::string(open.size() == 1 ? "the water balance of design "
                                                           : "the water balances of designs ") +
                              listed(open) + " leave more than 1 % of the inflow unexplained");
  h += "</tbody></table>\n";
  h += "</section>\n";
  return h;
}

std::vector<std::string> StudyPage::pollutants() const {
  std::vector<std::string> names;
  for (std::size_t k : c.results) {
    const std::optional<PollutantColumn> p =
        pollutant_column_named(plots::split_unit(t.columns[k]).name);
    if (p && std::find(names.begin(), names.end(), p->pollutant) == names.end())
      names.push_back(p->pollutant);
  }
  return names;
}

// Each pollutant's loads per path and design, per year when the per-year table holds them,
// and the load targets met.
std::string StudyPage::quality_section() {
  const std::vector<std::string> names = pollutants();
  if (names.empty()) return {};
  std::string h = "<section id=\"quality\"><h2>" + std::to_string(++numbered) +
                  ". Water quality</h2>\n<p>Loads are concentrations times the volumes of "
                  "the water balance, step by step: runoff and the rain on the facility bring "
                  "their event-mean concentrations, overflow leaves untreated at the inflow's, "
                  "the underdrain at the treated concentration. What neither carries out is "
                  "retained; the load recharged below the facility is part of it. See "
                  "docs/quality.md for the method and its assumptions.</p>\n";
  auto column = [](const Columns& cols, const std::string& p, std::string_view row) {
    return cols.named(pollutant_column(p, row));
  };
  const bool years_file = !settings.per_year.empty();
  StudyTable years;
  Columns yc;
  if (years_file) {
    years = plots::read_study_table(settings.per_year);
    yc = columns_of(years);
  }
  for (const std::string& p : names) {
    const auto in = column(c, p, "load_in");
    const auto out = column(c, p, "load_out");
    const std::string unit = in ? plots::split_unit(t.columns[*in]).unit : std::string();
    h += "<h3>" + escape(p) +
         "</h3>\n<table class=\"quality\"><thead><tr><th "
         "class=\"text\">design</th>";
    const std::string_view rows[] = {"load_in",    "load_overflow", "load_underdrain",
                                     "load_out",   "load_to_soil",  "load_reduction",
                                     "outflow_emc"};
    for (const std::string_view row : rows) {
      if (const auto k = column(c, p, row)) h += header_cell(t.columns[*k]);
      if (row == "load_out")
        h += "<th>retained<br><span class=\"sub\">[" + escape(unit) + "]</span></th>";
    }
    h += "</tr></thead><tbody>\n";
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
      h += "<tr><td class=\"text\">" + escape(design_name(t, c, r)) + "</td>";
      for (const std::string_view row : rows) {
        if (const auto k = column(c, p, row)) h += number_cell(t.rows[r][*k]);
        if (row == "load_out") {
          const auto a = in ? cell_number(t, r, *in) : std::nullopt;
          const auto b = out ? cell_number(t, r, *out) : std::nullopt;
          h += a && b ? "<td>" + human_number(*a - *b) + "</td>" : std::string("<td></td>");
        }
      }
      h += "</tr>\n";
    }
    h += "</tbody></table>\n";
    if (years_file && column(yc, p, "load_in")) {
      std::vector<std::size_t> cols;
      for (const char* k : {"year", "rain"})
        if (const auto col = yc.named(k)) cols.push_back(*col);
      for (const std::string_view row : {"load_in", "load_out", "load_reduction", "outflow_emc"})
        if (const auto col = column(yc, p, row)) cols.push_back(*col);
      h += "<h4>" + escape(p) + " per year (" +
           escape(fs::path(settings.per_year).filename().string()) + ")</h4>\n" +
           rows_table(years, yc, cols, "per-year", year_cells(years, yc));
    }
  }
  // The load targets, design by design.
  std::vector<studies::Target> targets;
  for (const std::string& text : settings.targets) {
    studies::Target tg = studies::parse_target(text);
    if (pollutant_column_named(tg.metric)) targets.push_back(tg);
  }
  if (!targets.empty()) {
    h += "<h3>Load targets</h3>\n<table class=\"quality\"><thead><tr><th "
         "class=\"text\">design</th>";
    for (const studies::Target& tg : targets)
      h += "<th title=\"" + escape(tg.text) + "\">" + escape(target_title(tg, units_of(t, c))) +
           "</th>";
    h += "</tr></thead><tbody>\n";
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
      h += "<tr><td class=\"text\">" + escape(design_name(t, c, r)) + "</td>";
      for (const studies::Target& tg : targets) {
        const auto k = c.named(tg.metric);
        const auto v = k ? cell_number(t, r, *k) : std::nullopt;
        h += !v ? std::string("<td class=\"text\">not in the table</td>")
                : "<td class=\"text\">" + std::string(tg.holds(*v) ? "met" : "<b>not met</b>") +
                      " (" + human_number(*v) + ")</td>";
      }
      h += "</tr>\n";
    }
    h += "</tbody></table>\n";
  }
  return h + "</section>\n";
}

// The warnings met and the notes, with the rainfall files' gaps.
std::string StudyPage::warnings_section() {
  std::string h;
  if (const auto note = c.named("note")) {
    // Each note once, with the designs it was written of.
    std::vector<std::pair<std::string, std::vector<std::string>>> by_note;
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
      const std::string n = trim(t.rows[r][*note]);
      if (n.empty()) continue;
      auto it =
          std::find_if(by_note.begin(), by_note.end(), [&](const auto& x) { return x.first == n; });
      if (it == by_note.end()) it = by_note.insert(by_note.end(), {n, {}});
      it->second.push_back(design_name(t, c, r));
    }
    for (const auto& [n, designs] : by_note) report.warnings.push_back(listed(designs) + ": " + n);
  }
  h += "<section id=\"warnings\"><h2>" + std::to_string(++numbered) + ". Warnings</h2>\n" +
       warnings_body(rain, report.warnings, notes,
                     "None: every design ran, every note is empty, and every balance closes "
                     "within 1 % of the inflow.");
  h += "</section>\n";
  return h;
}

// The program and every file read, with its SHA-256.
std::string StudyPage::reproducibility_section() {
  std::string h = "<section id=\"reproducibility\"><h2>" + std::to_string(++numbered) +
                  ". Reproducibility</h2>\n" + reproducibility_body(settings.version, inputs) +
                  "</section>\n";
  return h;
}

}  // namespace

// ---------------------------------------------------------------------------------------

namespace {

// Whether `path` holds a batch's summary, whose report needs the run-definition file too.
bool holds_a_batch_summary(const std::filesystem::path& path) {
  try {
    return studies::read_batch_summary(path).kind == StudyKind::batch_summary;
  } catch (const Error&) {
    return false;  // not a summary either: the study reader's own message stands
  }
}

}  // namespace

Report make_report(const ReportSettings& settings) {
  StudyTable table;
  try {
    table = plots::read_study_table(settings.study);
  } catch (const Error&) {
    // A summary read as a study table breaks at its list of files, which says nothing of
    // what the file is.
    if (holds_a_batch_summary(settings.study)) {
      throw Error(
          "a batch's summary, not a study table: the window's Report button writes a batch's "
          "report (it reads the run-definition file too); report takes the tables run, sweep, "
          "size and uncertainty write",
          settings.study);
    }
    throw;
  }
  // A per-year table holds no design to run again, and a table of another kind given as
  // the per-year one has no year to show: each is told by what it is.
  if (table.kind == StudyKind::per_year) {
    throw Error(
        "a per-year table (run or size --per-year), not a study table: give the table the "
        "study wrote (RESULTS.csv, SIZING.csv), with --per-year " +
            fs::path(settings.study).filename().string(),
        settings.study);
  }
  if (!settings.per_year.empty()) {
    const StudyKind kind = plots::read_study_table(settings.per_year).kind;
    if (kind != StudyKind::per_year) {
      throw Error(std::string("--per-year takes the per-year table run or size --per-year writes, "
                              "not ") +
                      kind_text(kind),
                  settings.per_year);
    }
  }
  return make_report(settings, std::move(table), {settings.study});
}

Report make_report(const ReportSettings& settings, StudyTable t, std::vector<std::string> inputs) {
  Report report;
  report.warnings = settings.warnings;
  report.kind = t.kind;
  if (report.kind == StudyKind::uncertainty_summary ||
      report.kind == StudyKind::uncertainty_samples)
    return uncertainty_report(settings, t, report.kind);
  StudyPage page(settings, report, std::move(t), std::move(inputs));
  if ((!settings.uncertain.empty() || settings.samples || !settings.seed.empty() ||
       settings.reliability) &&
      !(report.kind == StudyKind::sizing && page.c.named("p_meets_targets")))
    report.warnings.push_back(
        "--uncertain, --samples, --seed and --reliability are for uncertainty studies and "
        "reliability sizings: not used for this table");
  if (report.kind == StudyKind::designs) page.run_designs();
  if (page.t.rows.empty()) throw Error("the study table has no designs", settings.study);
  if (!settings.costs.empty() && report.kind != StudyKind::designs) page.price_rows();

  // Rainfall files, each once.
  Rainfall rainfall = rainfall_of(page.t, page.c, page.dir, page.inputs);
  page.rain = std::move(rainfall.files);
  page.rain_of_row = std::move(rainfall.of_row);

  // The decision first, above the contents: page one is what a reviewer signs.
  std::string h = page.head();
  h.insert(h.find("<nav>"), page.summary_section());
  h += page.inputs_section();
  h += page.rainfall_section();
  h += page.method_section();
  h += page.results_section();
  h += page.sizing_section();
  h += page.cost_section();
  h += page.hydrograph_section();
  h += page.balance_section();
  h += page.quality_section();
  h += page.warnings_section();
  h += page.reproducibility_section();
  report.html = std::move(h) + "</body></html>\n";
  report.inputs = std::move(page.inputs);
  return report;
}

Report write_report(const ReportSettings& settings, const std::string& output) {
  return write_page(make_report(settings), output);
}

Report write_report(const ReportSettings& settings, StudyTable table,
                    std::vector<std::string> inputs, const std::string& output) {
  return write_page(make_report(settings, std::move(table), std::move(inputs)), output);
}

Report write_page(Report r, const std::string& output) {
  check_not_an_input(output, r.inputs, "the report");
  std::error_code ec;
  const std::string temp = output + ".partial";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) throw Error("cannot write the file", output);
    out << r.html;
    out.flush();
    if (!out) {
      out.close();
      std::remove(temp.c_str());
      throw Error("cannot write the file", output);
    }
  }
  fs::rename(temp, output, ec);
  if (ec) {
    std::remove(temp.c_str());
    throw Error("cannot write the file: " + ec.message(), output);
  }
  return r;
}

}  // namespace pondara::report
