#include "shell/studies/study.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "model/io/pondara_files.h"
#include "model/io/soils_reader.h"
#include "platform/error.h"
#include "shell/batch/parallel_runs.h"
#include "shell/batch/rainfall_header.h"
#include "shell/batch/rainfall.h"
#include "shell/studies/csv.h"

namespace pondara::studies {

namespace fs = std::filesystem;

namespace {

// A header whose precipitation column names its depth unit (precip_mm, precip_in,
// "Precip (in)") decides how the file is read, whatever the table's units, by the rule the
// rainfall reader checks it with; one that does not is read as the batch would read it in
// the table's unit system (mm for SI, inches for US).
UnitSystem depth_units_of(const std::string& header, UnitSystem table_units) {
  const std::vector<std::string> fields = rain::header_fields(header);
  if (fields.size() < 2) return table_units;
  const std::optional<std::string> named = rain::depth_unit_named(fields[1]);
  if (!named) return table_units;
  return *named == "mm" ? UnitSystem::SI : UnitSystem::US;
}

// rundays that reads every record of a file of `records` hourly records: (records - 1) / 24
// days, nudged down where 24 times it would round up past the last record.
double whole_record_days(std::size_t records) {
  double days = static_cast<double>(records - 1) / UnitTable::hours_per_day;
  while (days > 0 && rainfall_records_needed(days) > records) days = std::nextafter(days, 0.0);
  return days;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (std::size_t k = 0; k < parts.size(); ++k) text += (k ? ";" : "") + parts[k];
  return text;
}

// The largest overflow of a run: the hourly rows with overflow form events of consecutive
// hours; the largest by depth, and the hour it starts.
struct OverflowEvent {
  double depth = 0;
  double start = 0;  // [h]
};

OverflowEvent largest_overflow(const std::vector<HourRow>& rows) {
  constexpr std::size_t kOverflow = 4;
  OverflowEvent best, current;
  bool in_event = false;
  for (const HourRow& row : rows) {
    if (row[kOverflow] > 0) {
      if (!in_event) current = {0, row[0]};
      in_event = true;
      current.depth += row[kOverflow];
      if (current.depth > best.depth) best = current;
    } else {
      in_event = false;
    }
  }
  return best;
}

}  // namespace

const std::vector<std::string>& metric_names() {
  static const std::vector<std::string> names = {
      "years",      "overflows_per_year", "max_ponding_h",  "ponded_h_per_year",
      "stayon_pct", "capture_pct",        "underdrain_pct", "recharge_pct"};
  return names;
}

const std::vector<std::string>& target_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n = metric_names();
    for (const char* r : {"Dprecip", "Dimp", "Dperv", "Drunon", "Drunoff", "Devap", "Drecharge",
                          "Dudrain", "Dstore", "tctpmax", "tstponded", "inot"}) {
      n.emplace_back(r);
    }
    return n;
  }();
  return names;
}

std::optional<double> Evaluation::value(const std::string& name) const {
  const Metrics& m = metrics;
  const std::array<double, 8> mv = {
      m.years,      m.overflows_per_year, m.max_ponding_h,  m.ponded_h_per_year,
      m.stayon_pct, m.capture_pct,        m.underdrain_pct, m.recharge_pct};
  const std::array<double, 12> rv = results.as_array();
  const std::vector<std::string>& names = target_names();
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (names[k] == name) return k < mv.size() ? mv[k] : rv[k - mv.size()];
  }
  return std::nullopt;
}

RunResults aggregate(const std::vector<RunResults>& per_file) {
  RunResults a = per_file.front();
  for (std::size_t k = 1; k < per_file.size(); ++k) {
    const RunResults& r = per_file[k];
    a.Dprecip += r.Dprecip;
    a.Dimp += r.Dimp;
    a.Dperv += r.Dperv;
    a.Drunon += r.Drunon;
    a.Drunoff += r.Drunoff;
    a.Devap += r.Devap;
    a.Drecharge += r.Drecharge;
    a.Dudrain += r.Dudrain;
    a.Dstore += r.Dstore;
    a.tctpmax = std::max(a.tctpmax, r.tctpmax);
    a.tstponded += r.tstponded;
    a.inot += r.inot;
  }
  return a;
}

Metrics metrics_of(const RunResults& r, double span_h) {
  Metrics m;
  m.years = span_h / UnitTable::hours_per_year;
  m.overflows_per_year = r.inot / m.years;
  m.max_ponding_h = r.tctpmax;
  m.ponded_h_per_year = r.tstponded / m.years;
  // The batch's stay-on depth, as its summary computes it.
  const double stayon = r.Dprecip - r.Drunoff - r.Dudrain;
  m.stayon_pct = r.Dprecip > 0 ? stayon / r.Dprecip * 100 : 0;
  m.capture_pct = r.Drunon > 0 ? (r.Drunon - r.Drunoff) / r.Drunon * 100 : 100;
  m.underdrain_pct = r.Drunon > 0 ? r.Dudrain / r.Drunon * 100 : 0;
  m.recharge_pct = r.Drunon > 0 ? r.Drecharge / r.Drunon * 100 : 0;
  return m;
}

std::string date_time_after(const RecordStart& start, double hours, const std::string& basis) {
  using namespace std::chrono;
  const sys_days day = year_month_day{year{start.year}, month{static_cast<unsigned>(start.month)},
                                      std::chrono::day{static_cast<unsigned>(start.day)}};
  const auto minutes_in =
      static_cast<long long>(std::llround(hours * 60)) + start.hour * 60LL + start.minute;
  const sys_time<minutes> t = day + minutes{minutes_in};
  const sys_days d = floor<days>(t);
  const year_month_day ymd{d};
  const auto of_day = duration_cast<minutes>(t - d).count();
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02lld:%02lld", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<long long>(of_day / 60), static_cast<long long>(of_day % 60));
  return basis.empty() ? std::string(text) : std::string(text) + " " + basis;
}

StudySite::StudySite(const DesignTable& table, const std::string& soils_path,
                     const RecordReader& reader)
    : table_(table) {
  const RecordReader read = reader ? reader : RecordReader(read_rainfall);
  soils_path_ = soils_path.empty() ? (table.dir / "soilsQAV.txt").string() : soils_path;
  soils_ = read_soils_table(soils_path_);
  const std::size_t rain_column = [&] {
    for (std::size_t k = 0; k < table.columns.size(); ++k) {
      if (table.columns[k].kind == Column::Kind::rain) return k;
    }
    return std::size_t{0};
  }();
  for (const DesignRow& row : table.rows) {
    auto row_error = [&](const std::string& what) {
      return Error("column '" + table.columns[rain_column].header + "': " + what, table.path,
                   row.line, static_cast<int>(rain_column + 1));
    };
    const std::optional<double> rundays = row.value[static_cast<std::size_t>(Input::rundays)];
    for (const std::string& name : row.rain) {
      auto found = files_.find(name);
      if (found == files_.end()) {
        const fs::path written(name);
        fs::path path = written.is_absolute() || table.dir.empty() ? written : table.dir / written;
        if (!fs::is_regular_file(path)) {
          fs::path with_ext = path;
          with_ext += ".txt";
          if (!fs::is_regular_file(with_ext)) {
            throw row_error("rainfall file not found: '" + path.string() + "' (nor with .txt)");
          }
          path = with_ext;
        }
        File f;
        f.path = path.string();
        const RainfallFileShape shape = rainfall_file_shape(f.path);
        f.records = shape.records;
        f.depth_units = depth_units_of(shape.header, table.units);
        if (f.records < 2) throw row_error("rainfall file '" + f.path + "' holds no records");
        found = files_.emplace(name, f).first;
      }
      const File& f = found->second;
      std::size_t records = f.records;
      try {
        if (rundays) records = rainfall_records_needed(*rundays);
        auto key = std::make_pair(f.path, records);
        if (!records_.contains(key)) records_[key] = read(f.path, records, f.depth_units);
      } catch (const Error& e) {
        throw Error("design '" + row.name + "': " + e.what(), table.path, row.line);
      }
    }
  }
}

std::vector<std::string> StudySite::input_files() const {
  std::vector<std::string> files = {soils_path_};
  for (const auto& [name, f] : files_) files.push_back(f.path);
  return files;
}

const StudySite::File& StudySite::file_of(const DesignRow& row, std::size_t k) const {
  return files_.at(row.rain[k]);
}

Evaluation StudySite::evaluate(const DesignRow& row, std::optional<Override> change,
                               const std::string& details_stem) const {
  try {
    const ModelInputs base = model_inputs_of(table_, row, soils_, change);
    Evaluation e;
    std::vector<RunResults> per_file;
    double longest = -1;
    double largest = 0;
    for (std::size_t k = 0; k < row.rain.size(); ++k) {
      const File& f = file_of(row, k);
      ModelInputs in = base;
      const bool whole = std::isnan(base.rundays);
      const std::size_t records = whole ? f.records : rainfall_records_needed(base.rundays);
      in.rundays = whole ? whole_record_days(f.records) : base.rundays;
      in.nprecip = records_.at({f.path, records});
      if (!details_stem.empty()) {
        in.Summary = 1;
        in.Record = 1;
        in.outpre =
            row.rain.size() == 1 ? details_stem : details_stem + "_" + std::to_string(k + 1);
      }
      const std::optional<RecordStart>& start = in.nprecip->start;
      const ModelRun run = run_model_kept(table_.units, in, soils_, nullptr, start.has_value());
      ++e.simulations;
      per_file.push_back(run.results);
      e.rundays.push_back(in.rundays);
      e.span_h += run.details.forcing.grid.stime;
      if (k == 0) e.inputs = in;
      if (start) {
        const EpisodeCounter& ponded = run.details.loop.surv.ponded;
        if (ponded.longest > longest && ponded.longest > 0) {
          for (const Episode& ep : ponded.list) {
            if (ep.duration == ponded.longest) {
              longest = ponded.longest;
              e.longest_ponding_start =
                  date_time_after(*start, ep.end - ep.duration, in.nprecip->time_basis);
              break;
            }
          }
        }
        const OverflowEvent o = largest_overflow(run.details.loop.hourly.rows());
        if (o.depth > largest) {
          largest = o.depth;
          e.largest_overflow_start = date_time_after(*start, o.start, in.nprecip->time_basis);
        }
      }
    }
    e.results = aggregate(per_file);
    e.metrics = metrics_of(e.results, e.span_h);
    return e;
  } catch (const Error& err) {
    if (err.file() == table_.path) throw;
    throw Error("design '" + row.name + "': " + err.what(), table_.path, row.line);
  }
}

void side_by_side(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work,
                  const std::function<void(std::size_t, std::size_t)>& progress) {
  InOrderSettings order;
  order.runs = count;
  order.threads =
      std::max(1u, std::min<unsigned>(threads_for_jobs(threads),
                                      static_cast<unsigned>(std::max<std::size_t>(count, 1))));
  run_in_order(
      order,
      [&work](std::size_t i) {
        RunOutcome o;
        o.run = i;
        o.computed = true;
        try {
          work(i);
        } catch (...) {
          o.failure = std::current_exception();
        }
        return o;
      },
      [](const RunOutcome&) {},
      [&progress, count](std::size_t done) {
        if (progress) progress(done, count);
      });
}

std::vector<Evaluation> run_designs(const StudySite& site, const RunSettings& settings) {
  const DesignTable& table = site.table();
  std::vector<Evaluation> out(table.rows.size());
  side_by_side(
      table.rows.size(), settings.jobs,
      [&](std::size_t i) {
        const DesignRow& row = table.rows[i];
        const std::string stem = settings.details_dir.empty()
                                     ? std::string()
                                     : (fs::path(settings.details_dir) / row.name).string();
        out[i] = site.evaluate(row, std::nullopt, stem);
      },
      settings.progress);
  return out;
}

namespace {

std::string with_unit(const std::string& name, const std::string& unit) {
  return unit.empty() ? name : name + "[" + unit + "]";
}

double input_as_used(const Evaluation& e, Input input, UnitSystem units) {
  return input == Input::Rd ? area_ratio_of(e.inputs, units) : design_value(e.inputs, input);
}

}  // namespace

std::vector<std::string> metric_header() {
  std::vector<std::string> h = metric_names();
  h.emplace_back("longest_ponding_start");
  h.emplace_back("largest_overflow_start");
  return h;
}

std::vector<std::string> metric_cells(const Evaluation& e) {
  std::vector<std::string> cells;
  for (const std::string& name : metric_names()) cells.push_back(number_text(*e.value(name)));
  cells.push_back(e.longest_ponding_start);
  cells.push_back(e.largest_overflow_start);
  return cells;
}

std::vector<std::string> results_header(UnitSystem units) {
  std::vector<std::string> h = {"name", "rain"};
  for (const DesignField& f : design_fields()) h.push_back(with_unit(f.name, f.unit(units)));
  const std::string depth = units == UnitSystem::US ? "in" : "cm";
  for (const char* r : {"Dprecip", "Dimp", "Dperv", "Drunon", "Drunoff", "Devap", "Drecharge",
                        "Dudrain", "Dstore"}) {
    h.push_back(with_unit(r, depth));
  }
  h.emplace_back("tctpmax[h]");
  h.emplace_back("tstponded[h]");
  h.emplace_back("inot");
  for (const std::string& m : metric_header()) h.push_back(m);
  return h;
}

std::vector<std::string> results_row(const DesignTable& table, const DesignRow& row,
                                     const Evaluation& e) {
  std::vector<std::string> cells = {row.name, joined(row.rain)};
  for (const DesignField& f : design_fields()) {
    const Input input = f.input;
    if (input == Input::Rd) {
      // A given ratio stays as given (in US units the batch's areas are not exactly in
      // that ratio); otherwise it is the areas' ratio.
      const std::optional<double> given = row.value[static_cast<std::size_t>(Input::Rd)];
      cells.push_back(number_text(given ? *given : input_as_used(e, input, table.units)));
      continue;
    }
    if (input == Input::rundays) {
      std::vector<std::string> days;
      for (double d : e.rundays) days.push_back(number_text(d));
      const bool same = std::all_of(days.begin(), days.end(),
                                    [&](const std::string& d) { return d == days.front(); });
      cells.push_back(same ? days.front() : joined(days));
      continue;
    }
    cells.push_back(number_text(input_as_used(e, input, table.units)));
  }
  for (double v : e.results.as_array()) cells.push_back(number_text(v));
  for (const std::string& c : metric_cells(e)) cells.push_back(c);
  return cells;
}

void check_not_an_input(const std::string& output, const std::vector<std::string>& inputs,
                        const std::string& what) {
  std::error_code ec;
  const fs::path out = fs::weakly_canonical(fs::absolute(output), ec);
  for (const std::string& input : inputs) {
    std::error_code ec2;
    const fs::path in = fs::weakly_canonical(fs::absolute(input), ec2);
    if (!ec && !ec2 && out == in) {
      throw Error(what + " '" + output + "' would replace the input file '" + input +
                  "': choose another name");
    }
  }
}

void run_command(const std::string& designs, const std::string& output, const TableOptions& options,
                 const std::string& soils, const RunSettings& settings) {
  const DesignTable table = read_design_table(designs, options);
  std::vector<std::string> inputs = {designs};
  check_not_an_input(output, inputs, "the output");
  const StudySite site(table, soils);
  for (const std::string& f : site.input_files()) inputs.push_back(f);
  check_not_an_input(output, inputs, "the output");
  if (!settings.details_dir.empty()) {
    for (const DesignRow& row : table.rows) {
      if (row.name.find_first_of("/\\:*?\"<>|") != std::string::npos || row.name == "." ||
          row.name == "..") {
        throw Error("the name '" + row.name +
                        "' cannot name the design's files in --details (no / \\ : * ? \" < > |)",
                    table.path, row.line);
      }
      const std::string stem = (fs::path(settings.details_dir) / row.name).string();
      const std::size_t files = row.rain.size();
      for (std::size_t k = 0; k < files; ++k) {
        const std::string s = files == 1 ? stem : stem + "_" + std::to_string(k + 1);
        check_not_an_input(s + ".txt", inputs, "the report");
        check_not_an_input(s + "_WB.txt", inputs, "the time series");
      }
    }
    std::error_code ec;
    fs::create_directories(settings.details_dir, ec);
    if (ec) throw Error("cannot create the directory: " + ec.message(), settings.details_dir);
  }
  const std::vector<Evaluation> results = run_designs(site, settings);
  std::vector<std::vector<std::string>> rows;
  for (std::size_t i = 0; i < results.size(); ++i) {
    rows.push_back(results_row(table, table.rows[i], results[i]));
  }
  write_csv_file(output, results_header(table.units), rows);
}

}  // namespace pondara::studies
