#include "shell/studies/study.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <span>
#include <stdexcept>

#include "model/climate.h"
#include "model/io/pondara_files.h"
#include "model/forcing.h"
#include "model/io/soils_reader.h"
#include "model/output_fields.h"
#include "model/plausibility.h"
#include "model/report/unit_labels.h"
#include "platform/calendar.h"
#include "platform/delimited.h"
#include "platform/error.h"
#include "platform/file_names.h"
#include "platform/text.h"
#include "shell/batch/input_checks.h"
#include "shell/batch/parallel_runs.h"
#include "shell/batch/rainfall.h"
#include "shell/batch/rainfall_header.h"
#include "shell/studies/cost_table.h"
#include "shell/studies/sizing.h"
#include "shell/studies/study_bytes.h"
#include "shell/studies/study_file.h"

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

// Whether a rainfall header's precipitation field names its depth unit.
bool names_depth_unit(const std::string& header) {
  const std::vector<std::string> fields = rain::header_fields(header);
  return fields.size() >= 2 && rain::depth_unit_named(fields[1]).has_value();
}

// The doubts of a site's records and designs, each once, in the designs' order.
std::vector<Error> doubts_of(const std::vector<StudyDesign>& designs, const SoilsTable& soils) {
  std::vector<Error> doubts;
  std::vector<std::string> told;
  auto add = [&](Error e) {
    if (std::find(told.begin(), told.end(), e.what()) != told.end()) return;
    told.emplace_back(e.what());
    doubts.push_back(std::move(e));
  };
  for (const StudyDesign& d : designs) {
    for (const Rain& rain : d.rain) {
      if (!rain.record) continue;
      const std::string& unit = rain.record->source_units;
      if (!rain.unit_named) {
        add(Error("the header names no depth unit, so it is read as " +
                      std::string(unit == "in" ? "inches" : "mm") +
                      " (the table's unit system); name it in the header, e.g. " +
                      (unit == "in" ? "time_h precip_in pet_in" : "time_h precip_mm pet_mm"),
                  rain.path, 1));
      }
      const std::string where = rain.path.empty() ? "design '" + d.row.name + "': " : "";
      for (const std::string& doubt : record_doubts(*rain.record, unit)) {
        add(Error(where + doubt, rain.path));
      }
    }
    for (const Pollutant& p : d.pollutants) {
      // A share written as a fraction (0.8 for 80 %) removes next to nothing.
      const std::string doubt = p.removal ? removal_doubt(*p.removal) : std::string();
      if (!doubt.empty()) add(Error("pollutant '" + p.name + "': " + doubt));
    }
    const DesignTable& table = *d.table;
    ModelInputs in;
    try {
      in = model_inputs_of(table, d.row, soils);
    } catch (const Error&) {
      continue;  // the run refuses it, naming where
    }
    for (const Input input : {Input::dmin, Input::Srz, Input::St, Input::EIA, Input::TribA,
                              Input::rain_scale, Input::warming}) {
      const std::string doubt = design_doubt(input, design_value(in, input), table.units);
      if (doubt.empty()) continue;
      const std::size_t k = table.column_index(input);
      if (!table.path.empty() && k < table.columns.size()) {
        add(Error("column '" + table.columns[k].header + "': " + doubt, table.path, d.row.line,
                  static_cast<int>(k + 1)));
      } else {
        // A design in memory without a name (one Python Design) is the only one.
        add(Error(d.row.name.empty() ? doubt : "design '" + d.row.name + "': " + doubt));
      }
    }
  }
  return doubts;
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

OverflowEvent largest_overflow(const std::vector<HourFlows>& rows) {
  OverflowEvent best, current;
  bool in_event = false;
  for (const HourFlows& row : rows) {
    if (row.overflow > 0) {
      if (!in_event) current = {0, row.t};
      in_event = true;
      current.depth += row.overflow;
      if (current.depth > best.depth) best = current;
    } else {
      in_event = false;
    }
  }
  return best;
}

// The records a run of `needed` records reads: the batch reads no further.
Error run_longer_than_record(double rundays, std::size_t needed, std::size_t records,
                             const std::string& path) {
  const double most = whole_record_days(records);
  return Error("rundays = " + number_text(rundays) + " needs " + std::to_string(needed) +
               " hourly records, the record has " + std::to_string(records) +
               (path.empty() ? std::string() : " (" + path + ")") + ": give rundays at most " +
               number_text(std::floor(most * 1000) / 1000) +
               ", or leave it out to run the whole record");
}

// A run longer than its record is told by the rundays the user gave and the longest the
// record runs, not by the reader's count of missing lines.
std::shared_ptr<const RainfallRecord> records_of_run(const Rain& rain, double rundays,
                                                     std::size_t needed) {
  const RainfallRecord& record = *rain.record;
  if (record.size() < needed)
    throw run_longer_than_record(rundays, needed, record.size(), rain.path);
  if (record.size() == needed) return rain.record;
  auto part = std::make_shared<RainfallRecord>(record);
  part->time.resize(needed);
  part->precipitation.resize(needed);
  part->pet.resize(needed);
  return part;
}

// The hourly rows of a run as its _WB file prints them: depths in the variant's unit.
std::vector<HourRow> water_balance_rows(const RunDetails& details, UnitSystem units) {
  const ReportUnits& scale = units == UnitSystem::US ? kUsReportUnits : kMetricReportUnits;
  std::vector<HourRow> rows = details.loop.hourly.rows();
  for (HourRow& row : rows) {
    for (std::size_t c = 1; c <= 7; ++c) row[c] = row[c] * scale.length;
  }
  return rows;
}

}  // namespace

namespace {

// Where Metrics holds each metric of the schema's (model/output_fields.h), in its order;
// the checks codes ask for come after the first eight, so that older tables keep their
// columns.
constexpr double Metrics::*kMembers[] = {
    &Metrics::years,
    &Metrics::overflows_per_year,
    &Metrics::max_ponding_h,
    &Metrics::ponded_h_per_year,
    &Metrics::stayon_pct,
    &Metrics::capture_pct,
    &Metrics::underdrain_pct,
    &Metrics::recharge_pct,
    &Metrics::max_overflows_in_a_year,
    &Metrics::p85_day_depth,
    &Metrics::p90_day_depth,
    &Metrics::p95_day_depth,
    &Metrics::storm_capture_pct,
    &Metrics::p90_storm_capture_pct,
    &Metrics::drawdown_h,
    &Metrics::storm_overflow_depth,
    &Metrics::overflows_1in2,
    &Metrics::overflows_1in10,
    &Metrics::service_life,
    &Metrics::p_year_over_overflow_target,
};
constexpr std::size_t kFirstCheck = 8;

}  // namespace

const std::vector<std::string>& metric_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const std::string_view c : metric_columns()) {
      if (output_field(c).numeric()) n.emplace_back(c);
    }
    if (n.size() != std::size(kMembers)) throw std::logic_error("a metric without its member");
    return n;
  }();
  return names;
}

const std::vector<std::string>& target_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n = metric_names();
    for (const std::string_view r : result_columns()) n.emplace_back(r);
    return n;
  }();
  return names;
}

double pollutant_value(const Loads& l, std::string_view row, UnitSystem units) {
  const double mass = units == UnitSystem::US ? 1 / kKgPerLb : 1;
  if (row == "load_in") return l.in * mass;
  if (row == "load_overflow") return l.overflow * mass;
  if (row == "load_underdrain") return l.underdrain * mass;
  if (row == "load_out") return l.out() * mass;
  if (row == "load_to_soil") return l.to_soil * mass;
  if (row == "load_reduction") return l.reduction_pct();
  if (row == "outflow_emc") return l.outflow_emc();
  throw std::logic_error("a pollutant column without its value: " + std::string(row));
}

std::vector<std::string> pollutant_names(const std::vector<Pollutant>& pollutants) {
  std::vector<std::string> names;
  for (const Pollutant& p : pollutants) names.push_back(p.name);
  return names;
}

std::optional<double> Evaluation::value(const std::string& name) const {
  if (const std::optional<PollutantColumn> p = pollutant_column_named(name)) {
    for (const PollutantLoads& l : loads) {
      if (l.name == p->pollutant) return pollutant_value(l.total, p->field->name, units);
    }
  }
  const std::vector<std::string>& metric_named = metric_names();
  for (std::size_t k = 0; k < metric_named.size(); ++k) {
    if (name == metric_named[k]) return metrics.*kMembers[k];
  }
  const std::array<double, 12> rv = results.as_array();
  const std::span<const std::string_view> results_named = result_columns();
  for (std::size_t k = 0; k < results_named.size(); ++k) {
    if (results_named[k] == name) return rv[k];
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
  const auto minutes_in =
      static_cast<long long>(std::llround(hours * 60)) + start.hour * 60LL + start.minute;
  const std::int64_t t = days_from_civil(start.year, start.month, start.day) * 1440 + minutes_in;
  const std::int64_t day = floor_div(t, 1440);
  const CivilDay d = civil_from_days(day);
  const auto of_day = static_cast<long long>(t - day * 1440);
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02lld:%02lld", static_cast<int>(d.year),
                d.month, d.day, of_day / 60, of_day % 60);
  return basis.empty() ? std::string(text) : std::string(text) + " " + basis;
}

TableDesigns read_table_designs(const DesignTable& table, const RecordReader& reader) {
  const RecordReader read = reader ? reader : RecordReader(read_rainfall);
  const std::size_t rain_column = [&] {
    for (std::size_t k = 0; k < table.columns.size(); ++k) {
      if (table.columns[k].kind == Column::Kind::rain) return k;
    }
    return std::size_t{0};
  }();
  struct File {
    std::string path;
    UnitSystem depth_units = UnitSystem::SI;
    bool unit_named = true;
    std::size_t records = 0;  // data lines of the whole file
  };
  std::map<std::string, File> files;  // by the row's text
  std::map<std::pair<std::string, std::size_t>, std::shared_ptr<const RainfallRecord>> records;
  const auto shared = std::make_shared<const DesignTable>(table);
  TableDesigns out;
  for (const DesignRow& row : table.rows) {
    auto row_error = [&](const std::string& what) {
      return Error("column '" + table.columns[rain_column].header + "': " + what, table.path,
                   row.line, static_cast<int>(rain_column + 1));
    };
    StudyDesign design{shared, row, {}, table.pollutants};
    const std::optional<double> rundays = row.value[static_cast<std::size_t>(Input::rundays)];
    for (const std::string& name : row.rain) {
      auto found = files.find(name);
      if (found == files.end()) {
        const fs::path written(name);
        fs::path path = written.is_absolute() || table.dir.empty() ? written : table.dir / written;
        std::error_code ec;
        if (!fs::is_regular_file(path, ec)) {
          fs::path with_ext = path;
          with_ext += ".txt";
          if (!fs::is_regular_file(with_ext, ec)) {
            if (fs::is_directory(path, ec) || fs::is_directory(with_ext, ec)) {
              throw row_error("the rainfall file '" + path.string() + "' is a folder, not a file");
            }
            throw row_error("rainfall file not found: '" + path.string() + "' (nor with .txt)");
          }
          path = with_ext;
        }
        File f;
        f.path = path.string();
        const RainfallFileShape shape = rainfall_file_shape(f.path);
        f.records = shape.records;
        f.depth_units = depth_units_of(shape.header, table.units);
        f.unit_named = names_depth_unit(shape.header);
        if (f.records < 2) throw row_error("rainfall file '" + f.path + "' holds no records");
        found = files.emplace(name, f).first;
      }
      const File& f = found->second;
      std::size_t count = f.records;
      try {
        if (rundays) count = rainfall_records_needed(*rundays);
        if (rundays && count > f.records) {
          throw run_longer_than_record(*rundays, count, f.records, f.path);
        }
        auto key = std::make_pair(f.path, count);
        if (!records.contains(key)) records[key] = read(f.path, count, f.depth_units);
        design.rain.push_back({records.at(key), f.path, !rundays, f.unit_named});
      } catch (const Error& e) {
        throw Error("design '" + row.name + "': " + e.what(), table.path, row.line);
      }
    }
    out.designs.push_back(std::move(design));
  }
  for (const auto& [name, f] : files) out.files.push_back(f.path);
  return out;
}

double whole_record_days(std::size_t records) {
  if (records < 2) return 0;
  double days = static_cast<double>(records - 1) / UnitTable::hours_per_day;
  while (days > 0 && rainfall_records_needed(days) > records) days = std::nextafter(days, 0.0);
  return days;
}

Rain read_rain(const std::string& path, std::optional<double> rundays, UnitSystem units) {
  Rain r;
  r.path = path;
  r.whole_file = !rundays;
  // A file with a header alone asks for one record, so the reader says it has none.
  const std::size_t records = rundays ? rainfall_records_needed(*rundays)
                                      : std::max<std::size_t>(rainfall_file_shape(path).records, 1);
  r.record = read_rainfall(path, records, units);
  // Read whole, so the header is there: whether it names the depth unit, for the doubts.
  r.unit_named = names_depth_unit(rainfall_file_shape(path).header);
  return r;
}

std::shared_ptr<RainfallRecord> rainfall_record_of(const HourlySeries& series) {
  const std::size_t n = series.precipitation.size();
  if (series.pet.size() != n || (series.time && series.time->size() != n)) {
    throw Error(
        "precipitation, pet and time must be arrays of one length; they have " + std::to_string(n) +
        ", " + std::to_string(series.pet.size()) +
        (series.time ? ", " + std::to_string(series.time->size()) : std::string(" and no time")));
  }
  const std::string& unit = series.unit;
  double most = 0;  // the reader's limit of an hour's depth, in `unit`
  UnitSystem file_units = UnitSystem::SI;
  if (unit == "mm") {
    most = most_hourly_depth(false);
  } else if (unit == "in") {
    most = most_hourly_depth(true);
    file_units = UnitSystem::US;
  } else if (unit == "cm") {
    most = most_hourly_depth(false) / UnitTable::mm_per_cm;
  } else {
    throw Error("unit must be 'cm', 'mm' or 'in', not '" + unit + "'");
  }
  auto record = std::make_shared<RainfallRecord>();
  record->time.resize(n);
  record->precipitation.resize(n);
  record->pet.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double time = series.time ? (*series.time)[i] : static_cast<double>(i);
    // As read_rainfall: the model interpolates on hourly records from time 0.
    if (!(std::fabs(time - static_cast<double>(i)) <= 1e-9)) {
      throw Error("record times must be 0, 1, 2, ... hours; time[" + std::to_string(i) + "] is " +
                  number_text(time) + ", expected " + std::to_string(i));
    }
    const double p = series.precipitation[i], e = series.pet[i];
    for (const auto& [name, value] : {std::pair{"precipitation", p}, std::pair{"pet", e}}) {
      if (!(value >= 0 && value <= most)) {
        throw Error(std::string(name) + "[" + std::to_string(i) + "] = " + number_text(value) +
                    " is outside the allowed range: a number from 0 to " + number_text(most) +
                    " (" + unit + " in an hour)");
      }
    }
    record->time[i] = time;
    record->precipitation[i] = unit == "cm" ? p : rainfall_depth_cm(file_units, p);
    record->pet[i] = unit == "cm" ? e : rainfall_depth_cm(file_units, e);
  }
  record->source_units = unit;
  return record;
}

StudySite::StudySite(const DesignTable& table, const std::string& soils_path,
                     const RecordReader& reader) {
  const std::string soils = soils_path.empty() ? (table.dir / "soilsQAV.txt").string() : soils_path;
  soils_ = read_soils_table(soils);
  TableDesigns designs = read_table_designs(table, reader);
  designs_ = std::move(designs.designs);
  files_ = {soils};
  for (std::string& f : designs.files) files_.push_back(std::move(f));
  doubts_ = doubts_of(designs_, soils_);
}

StudySite::StudySite(SoilsTable soils, std::vector<StudyDesign> designs)
    : soils_(std::move(soils)), designs_(std::move(designs)) {
  doubts_ = doubts_of(designs_, soils_);
}

void report_doubts(const StudySite& site, bool strict,
                   const std::function<void(const std::string&)>& warn) {
  for (const Error& d : site.doubts()) {
    if (strict) {
      throw Error(d.detail() + " (strict: a doubt is an error)", d.file(), d.line(), d.field());
    }
    if (warn) warn(d.what());
  }
}

std::vector<std::string> StudySite::input_files() const { return files_; }

namespace {

// The hours the runs of a design will simulate, over all its records, as the runs' time
// grids will find them; nothing when a record cannot be run (the run itself says why).
std::optional<double> span_of_runs(const StudyDesign& design, double rundays) {
  double span = 0;
  for (const Rain& rain : design.rain) {
    const std::size_t records = rain.record->size();
    const bool whole = std::isnan(rundays);
    if (records < 2) return std::nullopt;
    const double days = whole ? whole_record_days(records) : rundays;
    const std::size_t needed = whole ? records : rainfall_records_needed(days);
    if (needed == 0 || needed > records) return std::nullopt;
    try {
      span += make_time_grid(days, rain.record->time[needed - 1]).stime;
    } catch (const Error&) {
      return std::nullopt;
    }
  }
  return span;
}

}  // namespace

Evaluation StudySite::evaluate(const StudyDesign& design, std::optional<Override> change,
                               const std::string& details_stem, bool hourly,
                               const DecidedEarly* decided) const {
  const DesignTable& table = *design.table;
  const DesignRow& row = design.row;
  try {
    const ModelInputs base = model_inputs_of(table, row, soils_, change);
    check_run_length(base.rundays);
    if (design.rain.empty()) throw Error("no rainfall record to run on");
    Evaluation e;
    std::vector<RunResults> per_file;
    std::vector<RecordCheck> checks;
    double longest = -1;
    double largest = 0;
    // The counts of the records run so far, for the early decision. The results add them
    // up in the same order (aggregate), so a partial sum never exceeds the final one.
    RunningTotals before;
    int service_year = 1;
    StopRule stop;
    if (decided && *decided && details_stem.empty()) {
      if (const std::optional<double> span = span_of_runs(design, base.rundays)) {
        before.years = *span / UnitTable::hours_per_year;
        stop = [&](const RunningCounts& c) {
          RunningTotals now = before;
          now.inot = before.inot + c.overflows;
          now.tctpmax = std::max(before.tctpmax, c.longest_ponding_h);
          now.tstponded = before.tstponded + c.ponded_h;
          now.hours = before.hours + c.t;
          return (*decided)(now);
        };
      }
    }
    e.units = table.units;
    for (std::size_t k = 0; k < design.rain.size(); ++k) {
      const Rain& rain = design.rain[k];
      ModelInputs in = base;
      const bool whole = std::isnan(base.rundays);
      const std::size_t records = rain.record->size();
      if (whole && records < 2) {
        throw Error("the record holds " + std::to_string(records) + " hour(s): nothing to run");
      }
      in.rundays = whole ? whole_record_days(records) : base.rundays;
      in.nprecip = whole ? rain.record
                         : records_of_run(rain, in.rundays, rainfall_records_needed(in.rundays));
      // Another climate changes the design's records in memory; today's leaves them be.
      if (in.rain_scale != 1 || in.warming != 0) {
        auto changed = std::make_shared<RainfallRecord>(*in.nprecip);
        ClimateChange climate;
        climate.scale = in.rain_scale;
        climate.warming_K = in.warming;
        apply_climate(*changed, climate);
        in.nprecip = std::move(changed);
      }
      // Each record of a design is the next stretch of its years of service.
      in.service_year = service_year;
      service_year += static_cast<int>(year_start_hours(*in.nprecip).size()) + 1;
      if (!details_stem.empty()) {
        in.Summary = 1;
        in.Record = 1;
        in.outpre = record_stem(details_stem, design.rain.size(), k);
      }
      const std::optional<RecordStart>& start = in.nprecip->start;
      // The checks count days and years from the hourly inflow and overflow, which the
      // overflowing steps and the forcing give without keeping the whole hourly record.
      // The loads of each year, in the periods the years start at.
      LoadOptions loads{design.pollutants, {}};
      std::vector<std::pair<int, double>> years;
      if (!design.pollutants.empty()) {
        const std::size_t needed = in.nprecip->size();
        if (needed >= 2) {
          years =
              year_starts(*in.nprecip, make_time_grid(in.rundays, in.nprecip->time.back()).stime);
        }
        for (const auto& y : years) loads.period_starts_h.push_back(y.second);
      }
      const ModelRun run =
          run_model_kept(table.units, in, soils_, nullptr, hourly, stop ? &stop : nullptr, true,
                         design.pollutants.empty() ? nullptr : &loads);
      ++e.simulations;
      // A candidate stopped early is refused for non-finite results of the part it ran, as
      // its whole run would be.
      check_finite(run.results);
      if (run.details.loop.stopped) {
        e.complete = false;
        return e;
      }
      per_file.push_back(run.results);
      e.rundays.push_back(in.rundays);
      e.span_h += run.details.forcing.grid.stime;
      if (k == 0) e.inputs = in;
      const std::vector<HourFlows> flows = hourly_flows(run.details.forcing, run.details.loop);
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
        const OverflowEvent o = largest_overflow(flows);
        if (o.depth > largest) {
          largest = o.depth;
          e.largest_overflow_start = date_time_after(*start, o.start, in.nprecip->time_basis);
        }
      }
      if (hourly) e.hourly.push_back(water_balance_rows(run.details, table.units));
      checks.push_back(
          check_record(*in.nprecip, run.details, flows, table.units,
                       rain.path.empty() ? "record " + std::to_string(k + 1) : rain.path));
      const std::size_t years_before = e.years.size();
      for (YearRow y : checks.back().years) {
        y.service_year = in.service_year + static_cast<int>(e.years.size() - years_before);
        for (std::size_t j = 0; j < years.size(); ++j) {
          if (years[j].first != y.year) continue;
          for (const PollutantLoads& p : run.details.loads) y.loads.push_back(p.per_period[j]);
        }
        e.years.push_back(std::move(y));
      }
      for (std::size_t j = 0; j < run.details.loads.size(); ++j) {
        const PollutantLoads& p = run.details.loads[j];
        if (e.loads.size() <= j) e.loads.push_back({p.name, {}, {}});
        e.loads[j].total.add(p.total);
      }
      if (stop) {
        before.inot = before.inot + run.details.loop.surv.overflow.count();
        before.tctpmax = std::max(before.tctpmax, run.details.loop.surv.ponded.longest);
        before.tstponded = before.tstponded + run.details.loop.surv.ponded.total;
        before.hours += run.details.forcing.grid.stime;
        if (k + 1 < design.rain.size() && (*decided)(before)) {
          e.complete = false;
          return e;
        }
      }
    }
    e.results = aggregate(per_file);
    e.metrics = metrics_of(e.results, e.span_h);
    const CheckMetrics c = check_metrics(checks);
    e.metrics.max_overflows_in_a_year = c.max_overflows_in_a_year;
    e.metrics.p85_day_depth = c.p85_day_depth;
    e.metrics.p90_day_depth = c.p90_day_depth;
    e.metrics.p95_day_depth = c.p95_day_depth;
    e.metrics.storm_capture_pct = c.storm_capture_pct;
    e.metrics.p90_storm_capture_pct = c.p90_storm_capture_pct;
    e.metrics.drawdown_h = c.drawdown_h;
    e.metrics.storm_overflow_depth = c.storm_overflow_depth;
    if (e.years.size() >= kYearsForReturnPeriods) {
      std::vector<double> counts;
      for (const YearRow& y : e.years) counts.push_back(y.overflows);
      e.metrics.overflows_1in2 = percentile(counts, 50);
      e.metrics.overflows_1in10 = percentile(counts, 90);
    }
    return e;
  } catch (const Error& err) {
    // A design in memory without a name has nothing to add to what failed.
    if (table.path.empty() ? row.name.empty() : err.file() == table.path) throw;
    throw Error("design '" + row.name + "': " + err.what(), table.path, row.line);
  }
}

void check_finite(const RunResults& r) {
  // A design where the model cannot compute gives NaN or infinity; a table of such numbers
  // would pass for results, so it is refused as the batch refuses it.
  const std::array<double, 12> values = r.as_array();
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (!std::isfinite(values[k])) {
      throw Error(std::string("the results are not finite numbers (") +
                  std::string(result_columns()[k]) + " = " + number_text(values[k]) +
                  "): the model cannot compute this design");
    }
  }
}

void check_run_length(double rundays) {
  if (std::isnan(rundays)) return;
  const double fields[] = {rundays};
  try {
    check_design({}, 0, fields);
  } catch (const Error& e) {
    throw Error(e.detail());
  }
}

void in_list(const StudyDesign& design, std::size_t i, const std::function<void()>& work) {
  if (!design.table->path.empty()) return work();
  try {
    work();
  } catch (const Error& e) {
    throw e.in_run(static_cast<int>(i + 1));
  }
}

namespace {

// Design i of the site as run_designs evaluates it.
Evaluation evaluate_listed(const StudySite& site, const RunSettings& settings, std::size_t i) {
  const StudyDesign& d = site.designs()[i];
  const std::string stem = settings.details_dir.empty()
                               ? std::string()
                               : (fs::path(settings.details_dir) / d.row.name).string();
  Evaluation e;
  in_list(d, i, [&] { e = site.evaluate(d, std::nullopt, stem, settings.hourly); });
  return e;
}

}  // namespace

std::vector<Evaluation> run_designs(const StudySite& site, const RunSettings& settings) {
  std::vector<Evaluation> out(site.designs().size());
  side_by_side(
      out.size(), settings.jobs,
      [&](std::size_t i) { out[i] = evaluate_listed(site, settings, i); }, settings.progress,
      settings.stop);
  return out;
}

namespace {

std::string with_unit(const std::string& name, const std::string& unit) {
  return unit.empty() ? name : name + "[" + unit + "]";
}

// The Rd a study's table shows beside the Arg it gives (read_design_table reads the Arg).
std::optional<std::string> shown_ratio(const DesignTable& table, const DesignRow& row) {
  for (std::size_t k = 0; k < table.columns.size() && k < row.cells.size(); ++k) {
    const Column& c = table.columns[k];
    if (c.kind != Column::Kind::output) continue;
    if (input_named(c.header.substr(0, c.header.find('['))) == Input::Rd) return trim(row.cells[k]);
  }
  return std::nullopt;
}

double input_as_used(const Evaluation& e, Input input, UnitSystem units) {
  return input == Input::Rd ? area_ratio_of(e.inputs, units) : design_value(e.inputs, input);
}

}  // namespace

std::vector<std::string> metric_header(UnitSystem units, std::span<const std::string> pollutants) {
  std::vector<std::string> h = headers_of(metric_columns(), units);
  for (std::string& c : pollutant_headers(pollutants, units)) h.push_back(std::move(c));
  return h;
}

std::vector<std::string> metric_cells(const Evaluation& e) {
  std::vector<std::string> cells;
  // A check that does not apply (no design storm, no rain day) is an empty cell.
  auto cell = [](double v) { return std::isnan(v) ? std::string() : number_text(v); };
  for (std::size_t k = 0; k < kFirstCheck; ++k)
    cells.push_back(number_text(e.metrics.*kMembers[k]));
  cells.push_back(e.longest_ponding_start);
  cells.push_back(e.largest_overflow_start);
  for (std::size_t k = kFirstCheck; k < std::size(kMembers); ++k) {
    cells.push_back(cell(e.metrics.*kMembers[k]));
  }
  for (const PollutantLoads& p : e.loads) {
    for (const std::string_view row : pollutant_columns()) {
      cells.push_back(number_text(pollutant_value(p.total, row, e.units)));
    }
  }
  return cells;
}

std::vector<std::string> facility_header(UnitSystem units) {
  return headers_of(facility_columns(), units);
}

std::vector<std::string> facility_cells(const Evaluation& e, UnitSystem units) {
  std::vector<std::string> cells;
  for (const double v : facility_size(e.inputs, e.results, units).as_array()) {
    cells.push_back(number_text(v));
  }
  return cells;
}

std::vector<std::string> results_header(UnitSystem units, std::span<const std::string> pollutants,
                                        const CostRates* costs) {
  std::vector<std::string> h = {output_field("name").header(units),
                                output_field("rain").header(units)};
  for (const DesignField& f : design_fields()) h.push_back(with_unit(f.name, f.unit(units)));
  for (const std::string& c : facility_header(units)) h.push_back(c);
  for (const std::string& c : headers_of(result_columns(), units)) h.push_back(c);
  for (const std::string& m : metric_header(units, pollutants)) h.push_back(m);
  if (costs != nullptr) {
    for (const std::string& c : cost_header(*costs, units)) h.push_back(c);
  }
  return h;
}

std::vector<std::string> results_row(const DesignTable& table, const DesignRow& row,
                                     const Evaluation& e, const CostRates* costs) {
  std::vector<std::string> cells = {row.name, joined(row.rain)};
  for (const DesignField& f : design_fields()) {
    const Input input = f.input;
    if (input == Input::Rd) {
      // A given ratio stays as given (in US units the batch's areas are not exactly in
      // that ratio); otherwise it is the areas' ratio.
      const std::optional<double> given = row.value[static_cast<std::size_t>(Input::Rd)];
      // A results table read again shows its Rd beside the Arg it runs: shown as it was.
      const std::optional<std::string> shown = shown_ratio(table, row);
      cells.push_back(given   ? number_text(*given)
                      : shown ? *shown
                              : number_text(input_as_used(e, input, table.units)));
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
  for (const std::string& c : facility_cells(e, table.units)) cells.push_back(c);
  for (double v : e.results.as_array()) cells.push_back(number_text(v));
  for (const std::string& c : metric_cells(e)) cells.push_back(c);
  if (costs != nullptr) {
    for (const std::string& c : cost_cells(*costs, e.inputs, table.units)) cells.push_back(c);
  }
  return cells;
}

std::string output_columns_text(bool per_year) {
  std::string text =
      "Output columns (headed name[unit], unit SI | US; a target names a metric or result\n"
      "with or without its unit):\n";
  auto line = [&](std::string_view name) {
    const OutputField& f = output_field(name);
    const std::string si = f.unit(UnitSystem::SI), us = f.unit(UnitSystem::US);
    std::string l = "  " + std::string(f.name);
    if (!si.empty()) l += " [" + (si == us ? si : si + " | " + us) + "]";
    if (l.size() < 32) l.resize(32, ' ');
    text += l + " " + f.description + "\n";
  };
  for (const std::string_view n : facility_columns()) line(n);
  for (const std::string_view n : result_columns()) line(n);
  for (const std::string_view n : metric_columns()) line(n);
  text += "Per pollutant (--pollutant NAME:...), NAME_<column>, e.g. TSS_load_reduction:\n";
  for (const std::string_view n : pollutant_columns()) line(n);
  text += "With --costs, in the cost table's currency:\n";
  for (const std::string_view n : cost_columns()) line(n);
  if (per_year) {
    text += "Per-year table (--per-year) besides those:\n";
    for (const std::string_view n : per_year_columns()) {
      if (output_field(n).group == OutputGroup::per_year) line(n);
    }
  }
  return text;
}

std::vector<std::string> per_year_header(UnitSystem units,
                                         std::span<const std::string> pollutants) {
  std::vector<std::string> h = headers_of(per_year_columns(), units);
  for (std::string& c : pollutant_headers(pollutants, units)) h.push_back(std::move(c));
  return h;
}

std::vector<std::vector<std::string>> per_year_rows(const std::string& name, const Evaluation& e) {
  auto cell = [](double v) { return std::isnan(v) ? std::string() : number_text(v); };
  std::vector<std::vector<std::string>> rows;
  for (const YearRow& y : e.years) {
    rows.push_back({name, y.rain, std::to_string(y.year), number_text(y.Dprecip),
                    number_text(y.Drunon), number_text(y.Drunoff), number_text(y.overflows),
                    number_text(y.longest_ponding_h), number_text(y.capture_pct),
                    number_text(y.rain_days), cell(y.p85_day_depth), cell(y.p90_day_depth),
                    cell(y.p95_day_depth), std::to_string(y.service_year)});
    for (const Loads& l : y.loads) {
      for (const std::string_view row : pollutant_columns()) {
        rows.back().push_back(number_text(pollutant_value(l, row, e.units)));
      }
    }
  }
  return rows;
}

std::unique_ptr<const StudySite> open_study_site(const DesignTable& table, const std::string& soils,
                                                 const std::string& output,
                                                 std::vector<std::string>& inputs) {
  check_not_an_input(output, inputs, "the output");
  auto site = std::make_unique<const StudySite>(table, soils);
  for (const std::string& f : site->input_files()) inputs.push_back(f);
  check_not_an_input(output, inputs, "the output");
  return site;
}

void check_per_year_output(const std::string& per_year, const std::string& output,
                           const std::vector<std::string>& inputs) {
  check_outputs({{"the output", output}, {"the per-year table", per_year}}, inputs);
}

bool run_command(const std::string& designs, const std::string& output, const TableOptions& options,
                 const std::string& soils, const RunSettings& settings, const std::string& per_year,
                 const ItemEngine& engine) {
  std::unique_ptr<const DesignTable> table;
  std::unique_ptr<const StudySite> site;
  // On every process that computes designs: the checks, the inputs read, the directory.
  for (const std::string& t : settings.targets) parse_target(t);  // refused before any run
  const ItemPrepare prepare = [&] {
    table = std::make_unique<const DesignTable>(read_design_table(designs, options));
    std::vector<std::string> inputs = {designs};
    site = open_study_site(*table, soils, output, inputs);
    if (!per_year.empty()) check_per_year_output(per_year, output, inputs);
    {
      std::vector<Target> targets;
      for (const std::string& t : settings.targets) targets.push_back(parse_target(t));
      check_targets_apply(*site, targets);
    }
    report_doubts(*site, settings.strict, settings.warn);
    if (!settings.details_dir.empty()) {
      // Each design's files, by their names in any case (a file system may not tell "A"
      // from "a"): two designs writing one file would leave the later's numbers under both.
      std::map<std::string, const DesignRow*> writer;
      for (const DesignRow& row : table->rows) {
        if (row.name.find_first_of("/\\:*?\"<>|") != std::string::npos || row.name == "." ||
            row.name == "..") {
          throw Error("the name '" + row.name +
                          "' cannot name the design's files in --details (no / \\ : * ? \" < > |)",
                      table->path, row.line);
        }
        const std::string stem = (fs::path(settings.details_dir) / row.name).string();
        const std::size_t files = row.rain.size();
        for (std::size_t k = 0; k < files; ++k) {
          const std::string s = files == 1 ? stem : stem + "_" + std::to_string(k + 1);
          check_outputs({{"the output", output},
                         {"the per-year table", per_year},
                         {"the report", s + ".txt"},
                         {"the time series", s + "_WB.txt"}},
                        inputs);
          try {
            check_file_name_length(s + "_WB.txt", "the design's name in --details");
          } catch (const Error& e) {
            throw Error(e.detail(), table->path, row.line);
          }
          for (const char* ending : {".txt", "_WB.txt"}) {
            const std::string file = fs::path(s).filename().string() + ending;
            const auto [it, fresh] = writer.emplace(lower(file), &row);
            if (!fresh) {
              throw Error("--details: the designs '" + it->second->name + "' (line " +
                              std::to_string(it->second->line) + ") and '" + row.name +
                              "' would both write " + file + "; rename one",
                          table->path, row.line);
            }
          }
        }
      }
      std::error_code ec;
      fs::create_directories(settings.details_dir, ec);
      if (ec) throw Error("cannot create the directory: " + ec.message(), settings.details_dir);
    }
    ItemWork work;
    work.count = site->designs().size();
    work.compute = [&](std::size_t i) {
      return evaluation_bytes(evaluate_listed(*site, settings, i));
    };
    work.progress = settings.progress;
    work.stop = settings.stop;
    return work;
  };
  const std::optional<std::vector<std::string>> computed =
      engine ? engine(settings.jobs, prepare) : compute_items_here(settings.jobs, prepare);
  if (!computed) return false;
  std::vector<Evaluation> results;
  for (const std::string& bytes : *computed) results.push_back(evaluation_from_bytes(bytes));
  std::vector<Target> targets;
  for (const std::string& t : settings.targets) targets.push_back(parse_target(t));
  for (Evaluation& e : results) add_year_target_metrics(e, targets);
  const CostRates* costs = settings.costs ? &*settings.costs : nullptr;
  std::vector<std::vector<std::string>> rows;
  for (std::size_t i = 0; i < results.size(); ++i) {
    rows.push_back(results_row(*table, table->rows[i], results[i], costs));
  }
  const std::vector<std::string> pollutants = pollutant_names(table->pollutants);
  write_study_table(output, StudyKind::results, results_header(table->units, pollutants, costs),
                    rows);
  if (!per_year.empty()) {
    std::vector<std::vector<std::string>> years;
    for (std::size_t i = 0; i < results.size(); ++i) {
      for (auto& r : per_year_rows(table->rows[i].name, results[i])) {
        years.push_back(std::move(r));
      }
    }
    write_study_table(per_year, StudyKind::per_year, per_year_header(table->units, pollutants),
                      years);
  }
  return true;
}

}  // namespace pondara::studies
