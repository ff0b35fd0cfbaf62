#include "shell/studies/uncertainty.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>

#include "model/output_fields.h"
#include "platform/delimited.h"
#include "platform/error.h"
#include "platform/file_names.h"
#include "platform/whole_file.h"
#include "platform/text.h"
#include "shell/batch/parallel_runs.h"
#include "shell/studies/study_bytes.h"
#include "shell/studies/study_file.h"

namespace pondara::studies {

namespace fs = std::filesystem;

namespace {

// The results' columns of the run command's table: after name, rain and the inputs.
constexpr std::size_t kResultsFrom = 2 + kInputs;

constexpr const auto& kStats = kStatistics;

// The column of `header` named `name`, with or without its unit.
std::size_t column_of(const std::vector<std::string>& header, const std::string& name) {
  for (std::size_t k = 0; k < header.size(); ++k) {
    if (header[k] == name || header[k].rfind(name + "[", 0) == 0) return k;
  }
  return header.size();
}

}  // namespace

void check_uncertainty(const UncertaintySettings& s) {
  if (s.uncertain.empty()) {
    throw Error("no --uncertain input, e.g. --uncertain 'Kcz=lognormal(auto,3)'");
  }
  if (s.samples == 0) throw Error("--samples must be at least 1");
  check_sample_count(s.samples, 0, "--samples");
  check_uncertain(s.uncertain);
}

UncertaintyStudy::UncertaintyStudy(const StudySite& site, UncertaintySettings settings)
    : site_(site), settings_(std::move(settings)) {
  check_uncertainty(settings_);
  const std::vector<StudyDesign>& designs = site_.designs();
  if (designs.empty()) throw Error("no design to study");
  check_sample_count(settings_.samples, designs.size(), "--samples");
  check_targets_apply(site_, settings_.targets);
  const DesignTable& first = *designs.front().table;
  for (const Uncertain& x : settings_.uncertain) units_.push_back(draw_unit(x, first));
  for (std::size_t d = 0; d < designs.size(); ++d) {
    const DesignTable& table = *designs[d].table;
    in_list(designs[d], d, [&] {
      if (table.units != first.units) {
        throw Error("design '" + designs[d].row.name +
                    "': the designs of one study must share a unit system");
      }
      for (std::size_t j = 0; j < settings_.uncertain.size(); ++j) {
        if (draw_unit(settings_.uncertain[j], table) != units_[j]) {
          throw Error("design '" + designs[d].row.name + "': gives " + settings_.uncertain[j].name +
                      " in another unit than the first design");
        }
      }
      // Draws that cannot be made (no weight in the allowed range) are refused up front.
      draw_sample(site_, d, 1, settings_.uncertain, settings_.seed);
    });
  }
}

std::vector<std::string> UncertaintyStudy::header() const {
  std::vector<std::string> h = {"name", "sample"};
  for (std::size_t j = 0; j < settings_.uncertain.size(); ++j) {
    const std::string& unit = units_[j];
    h.push_back(settings_.uncertain[j].name + (unit.empty() ? "" : "[" + unit + "]"));
  }
  const DesignTable& first = *site_.designs().front().table;
  const std::vector<std::string> results =
      results_header(first.units, pollutant_names(site_.designs().front().pollutants));
  h.insert(h.end(), results.begin() + kResultsFrom, results.end());
  if (!settings_.targets.empty()) h.emplace_back("meets_targets");
  if (settings_.costs) {
    for (const std::string& c : cost_header(*settings_.costs, site_.designs().front().table->units))
      h.push_back(c);
  }
  return h;
}

std::vector<std::string> UncertaintyStudy::row(std::size_t item) const {
  const std::size_t n = settings_.samples;
  const std::size_t d = item / n, k = item % n + 1;
  const StudyDesign& design = site_.designs().at(d);
  std::vector<std::string> cells = {design.row.name, std::to_string(k)};
  in_list(design, d, [&] {
    const DrawnSample s = draw_sample(site_, d, k, settings_.uncertain, settings_.seed);
    for (const double v : s.values) cells.push_back(number_text(v));
    Evaluation e = site_.evaluate(s.design);
    add_year_target_metrics(e, settings_.targets);
    for (const std::string& c : facility_cells(e, design.table->units)) cells.push_back(c);
    for (const double v : e.results.as_array()) cells.push_back(number_text(v));
    for (const std::string& c : metric_cells(e)) cells.push_back(c);
    if (!settings_.targets.empty()) {
      const bool meets = std::all_of(settings_.targets.begin(), settings_.targets.end(),
                                     [&](const Target& t) { return t.holds(*e.value(t.metric)); });
      cells.emplace_back(meets ? "1" : "0");
    }
    if (settings_.costs) {
      for (std::string& c : cost_cells(*settings_.costs, e.inputs, design.table->units))
        cells.push_back(std::move(c));
    }
  });
  return cells;
}

double percentile_of(const std::vector<double>& sorted, double p) {
  const double h = static_cast<double>(sorted.size() - 1) * p / 100;
  const auto lo = static_cast<std::size_t>(std::floor(h));
  if (lo + 1 >= sorted.size()) return sorted[lo];
  // A service life beyond the record is infinite: the line towards it is too.
  if (std::isinf(sorted[lo + 1])) return h == static_cast<double>(lo) ? sorted[lo] : sorted[lo + 1];
  return sorted[lo] + (h - static_cast<double>(lo)) * (sorted[lo + 1] - sorted[lo]);
}

std::vector<std::string> summary_cells(const std::vector<std::string>& cells,
                                       bool empty_is_infinite) {
  std::vector<double> values;
  for (const std::string& cell : cells) {
    if (const std::optional<double> v = parse_number(cell)) values.push_back(*v);
  }
  // A check that does not apply to the design applies to none of its samples.
  if (values.empty()) return std::vector<std::string>(std::size(kStats));
  if (empty_is_infinite) {
    for (const std::string& cell : cells)
      if (trim(cell).empty()) values.push_back(std::numeric_limits<double>::infinity());
  }
  double sum = 0;
  for (const double v : values) sum += v;
  std::vector<std::string> out = {number_text(sum / static_cast<double>(values.size()))};
  std::sort(values.begin(), values.end());
  for (const double p : {5.0, 50.0, 95.0}) out.push_back(number_text(percentile_of(values, p)));
  return out;
}

std::string share_cell(const std::vector<std::string>& meets) {
  std::size_t met = 0;
  for (const std::string& m : meets) met += m == "1" ? 1 : 0;
  return number_text(static_cast<double>(met) / static_cast<double>(meets.size()));
}

namespace {

// The pollutant columns of a table's pollutants, by name (TSS_load_in, ...).
std::vector<std::string> pollutant_metric_names(const std::vector<Pollutant>& pollutants) {
  std::vector<std::string> names;
  for (const Pollutant& p : pollutants) {
    for (const std::string_view row : pollutant_columns())
      names.push_back(pollutant_column(p.name, row));
  }
  return names;
}

// The design table's columns besides the name, so that a summary of a sweep can be drawn
// against the input it varies.
std::vector<std::size_t> given_columns(const DesignTable& table) {
  std::vector<std::size_t> k;
  for (std::size_t c = 0; c < table.columns.size(); ++c) {
    const Column::Kind kind = table.columns[c].kind;
    if (kind != Column::Kind::name && kind != Column::Kind::output) k.push_back(c);
  }
  return k;
}

}  // namespace

std::vector<std::string> UncertaintyStudy::summary_header() const {
  std::vector<std::string> h = {"name"};
  const DesignTable& table = *site_.designs().front().table;
  for (const std::size_t c : given_columns(table)) h.push_back(table.columns[c].header);
  h.emplace_back("samples");
  for (const std::string& m : metric_names()) {
    for (const char* stat : kStats)
      h.push_back(statistic_header(output_field(m), stat, table.units));
  }
  // A pollutant's columns as the metrics: TSS_load_reduction_p50[%].
  for (const std::string& c : pollutant_metric_names(site_.designs().front().pollutants)) {
    const std::string u = pollutant_column_named(c)->field->unit(table.units);
    for (const char* stat : kStats) {
      h.push_back(c + "_" + stat + (u.empty() ? std::string() : "[" + u + "]"));
    }
  }
  if (!settings_.targets.empty()) h.emplace_back("p_meets_targets");
  if (settings_.costs) {
    for (const std::string& c : cost_header(*settings_.costs, table.units)) h.push_back(c);
  }
  return h;
}

std::vector<std::vector<std::string>> UncertaintyStudy::summary_rows(
    const std::vector<std::vector<std::string>>& rows) const {
  const std::vector<std::string> h = header();
  auto column = [&](const std::string& name) { return column_of(h, name); };
  const std::size_t n = settings_.samples;
  std::vector<std::vector<std::string>> out;
  for (std::size_t d = 0; d < site_.designs().size(); ++d) {
    const StudyDesign& design = site_.designs()[d];
    std::vector<std::string> cells = {design.row.name};
    const DesignTable& first = *site_.designs().front().table;
    for (const std::size_t c : given_columns(first)) {
      // Designs in memory each have a table without columns.
      cells.push_back(c < design.row.cells.size() ? design.row.cells[c] : std::string());
    }
    cells.push_back(std::to_string(n));
    std::vector<std::string> summarised = metric_names();
    for (const std::string& c : pollutant_metric_names(site_.designs().front().pollutants)) {
      summarised.push_back(c);
    }
    for (const std::string& m : summarised) {
      const std::size_t c = column(m);
      std::vector<std::string> of_design;
      for (std::size_t k = 0; k < n; ++k) of_design.push_back(rows.at(d * n + k).at(c));
      // A sample in which no year fails lasts beyond the record: it counts, as infinite,
      // wherever another sample has a service life.
      for (std::string& s : summary_cells(of_design, m == "service_life"))
        cells.push_back(std::move(s));
    }
    if (!settings_.targets.empty()) {
      const std::size_t c = column("meets_targets");
      std::vector<std::string> of_design;
      for (std::size_t k = 0; k < n; ++k) of_design.push_back(rows.at(d * n + k).at(c));
      cells.push_back(share_cell(of_design));
    }
    if (settings_.costs) {
      const std::vector<std::string> costs = cost_header(*settings_.costs, first.units);
      for (const std::string& name : costs) {
        const std::size_t c = column(name);
        std::vector<std::string> of_design;
        for (std::size_t k = 0; k < n; ++k) of_design.push_back(rows.at(d * n + k).at(c));
        cells.push_back(summary_cells(of_design).front());
      }
    }
    out.push_back(std::move(cells));
  }
  return out;
}

namespace {

using Rows = std::vector<std::vector<std::string>>;

// The one way a study's rows are computed, on the engine's processes: `make` (on each of
// them, in the engine's prepare) gives the study, and on the gathering process the rows
// `rows` already holds are kept (a resumed study's); the rest are appended in item order as
// they come in, `saved` every `save_every` of them (read once `make` has run, which may set
// it). False on a process that only helps (another MPI rank).
bool compute_rows(const ItemEngine& engine, unsigned jobs,
                  const std::function<const UncertaintyStudy&()>& make, Rows& rows,
                  const std::function<void(const Rows&)>& saved, const std::size_t& save_every) {
  std::size_t since_saved = 0;
  const ItemPrepare prepare = [&] {
    const UncertaintyStudy& study = make();
    ItemWork work;
    work.count = study.items();
    work.first = std::min(rows.size(), work.count);
    work.compute = [&study](std::size_t item) { return cells_bytes(study.row(item)); };
    work.in_order = [&](std::size_t, std::string&& bytes) {
      rows.push_back(cells_from_bytes(bytes));
      if (saved && save_every > 0 && ++since_saved >= save_every) {
        saved(rows);
        since_saved = 0;
      }
    };
    work.progress = study.settings().progress;
    work.stop = study.settings().stop;
    return work;
  };
  return (engine ? engine(jobs, prepare) : compute_items_here(jobs, prepare)).has_value();
}

}  // namespace

void run_uncertainty(const UncertaintyStudy& study, std::vector<std::vector<std::string>>& rows,
                     const std::function<void(const std::vector<std::vector<std::string>>&)>& saved,
                     std::size_t save_every) {
  compute_rows(
      {}, study.settings().jobs, [&]() -> const UncertaintyStudy& { return study; }, rows, saved,
      save_every);
}

std::string study_record_path(const std::string& samples_path) { return samples_path + ".study"; }

namespace {

// FNV-1a, 64 bits: a digest that tells an edited design table, record or soils table from
// the one the rows were computed from (not a defence against forgery).
void add_bytes(std::uint64_t& h, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (std::size_t k = 0; k < size; ++k) {
    h ^= bytes[k];
    h *= 1099511628211ull;
  }
}

void add_numbers(std::uint64_t& h, const std::vector<double>& values) {
  add_bytes(h, values.data(), values.size() * sizeof(double));
}

std::string hex(std::uint64_t h) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

constexpr std::uint64_t kFnvStart = 14695981039346656037ull;

std::vector<std::pair<std::string, std::string>> record_entries(const UncertaintyStudy& study) {
  const UncertaintySettings& s = study.settings();
  std::vector<std::pair<std::string, std::string>> e = {{"seed", std::to_string(s.seed)},
                                                        {"samples", std::to_string(s.samples)}};
  for (const Uncertain& x : s.uncertain) e.emplace_back("uncertain", x.text);
  for (const Target& t : s.targets) e.emplace_back("target", t.text);
  // The designs as read, the records they run on (each once) and the soils table: what
  // the kept rows' results were computed from, besides the options above.
  std::uint64_t designs = kFnvStart, records = kFnvStart, soils = kFnvStart;
  std::set<const RainfallRecord*> seen;
  for (const StudyDesign& d : study.site().designs()) {
    std::string row = std::string(unit_system_name(d.table->units)) + '\x1f' + d.row.name;
    for (const std::string& c : d.row.cells) row += '\x1f' + c;
    row += '\x1e';
    add_bytes(designs, row.data(), row.size());
    for (const Rain& rain : d.rain) {
      if (!rain.record || !seen.insert(rain.record.get()).second) continue;
      add_numbers(records, rain.record->precipitation);
      add_numbers(records, rain.record->pet);
    }
  }
  for (const SoilsTable::Row& r : study.site().soils().rows) {
    const double v[] = {r.total_porosity, r.effective_porosity, r.suction_head, r.ksat};
    add_bytes(soils, v, sizeof v);
  }
  e.emplace_back("designs", hex(designs));
  e.emplace_back("records", hex(records));
  e.emplace_back("soils", hex(soils));
  // The unit costs and the concentrations keep the columns as they were: rows priced or
  // booked by other ones would mix two studies in one table. Kept only where given, so that
  // a record of a study without them reads as before.
  if (s.costs) {
    std::uint64_t costs = kFnvStart;
    const CostRates& c = *s.costs;
    const double v[] = {c.surface, c.excavation,  c.media,         c.storage, c.underdrain,
                        c.fixed,   c.maintenance, c.discount_rate, c.life};
    add_bytes(costs, v, sizeof v);
    add_bytes(costs, c.currency.data(), c.currency.size());
    e.emplace_back("costs", hex(costs));
  }
  std::uint64_t loads = kFnvStart;
  bool booked = false;
  for (const StudyDesign& d : study.site().designs()) {
    for (const Pollutant& p : d.pollutants) {
      booked = true;
      const double v[] = {p.emc_impervious, p.emc_pervious, p.emc_rain, p.effluent.value_or(-1),
                          p.removal.value_or(-1)};
      add_bytes(loads, p.name.data(), p.name.size());
      add_bytes(loads, v, sizeof v);
    }
  }
  if (booked) e.emplace_back("pollutants", hex(loads));
  return e;
}

void check_study_record(const UncertaintyStudy& study, const std::string& samples_path) {
  const std::string path = study_record_path(samples_path);
  std::error_code ec;
  if (!fs::exists(path, ec)) return;  // written before the record was kept: the draws decide
  const DelimitedTable t = read_delimited(path, {.delimiter = '\t'});
  std::map<std::string, std::string> kept, now;
  auto add = [](std::map<std::string, std::string>& m, const std::string& k, const std::string& v) {
    std::string& all = m[k];
    all += (all.empty() ? "" : " ") + v;
  };
  for (const std::vector<std::string>& row : t.rows) {
    if (row.size() >= 2) add(kept, row[0], row[1]);
  }
  for (const auto& [k, v] : record_entries(study)) add(now, k, v);
  const std::pair<const char*, const char*> kFiles[] = {
      {"designs", "the design table (its rows or units)"},
      {"records", "a rainfall record of the designs"},
      {"soils", "the soils table"},
      {"costs", "the cost table (--costs)"},
      {"pollutants", "a pollutant's concentrations (--pollutant)"}};
  for (const auto& [key, what] : kFiles) {
    if (kept[key] == now[key]) continue;
    throw Error("--resume: " + std::string(what) + " changed since " + samples_path +
                    " was computed; leave out --resume to compute the study afresh",
                path);
  }
  for (const char* key : {"seed", "samples", "uncertain", "target"}) {
    if (kept[key] == now[key]) continue;
    const std::string o = std::string("--") + key;
    throw Error("--resume: " + samples_path + " was computed with " + o + " " +
                    (kept[key].empty() ? "(none)" : kept[key]) + ", this study has " + o + " " +
                    (now[key].empty() ? "(none)" : now[key]) + ": give the same " + o +
                    ", or leave out --resume to compute the study afresh",
                path);
  }
}

}  // namespace

std::string study_record(const UncertaintyStudy& study) {
  std::string text = "key\tvalue\n";
  for (const auto& [k, v] : record_entries(study)) text += k + "\t" + v + "\n";
  return text;
}

std::vector<std::vector<std::string>> rows_to_resume(const UncertaintyStudy& study,
                                                     const std::string& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return {};
  const DelimitedTable t = read_delimited(path, {.delimiter = ','});
  const std::vector<std::string> header = study.header();
  if (t.header != header) {
    throw Error(
        "--resume: the file was not written by this command (its columns differ); remove it, "
        "or leave out --resume to replace it",
        path, t.header_line);
  }
  const std::size_t n = study.settings().samples;
  const std::vector<StudyDesign>& designs = study.site().designs();
  if (t.rows.size() > study.items()) {
    throw Error("--resume: the file holds " + std::to_string(t.rows.size()) +
                    " rows, more than the study's " + std::to_string(study.items()),
                path);
  }
  for (std::size_t i = 0; i < t.rows.size(); ++i) {
    const std::vector<std::string>& row = t.rows[i];
    if (row.size() != header.size() || row[0] != designs[i / n].row.name ||
        row[1] != std::to_string(i % n + 1)) {
      throw Error("--resume: this row is not sample " + std::to_string(i % n + 1) + " of design '" +
                      designs[i / n].row.name + "' (the rows must be the study's, in order)",
                  path, t.lines[i]);
    }
  }
  check_study_record(study, path);
  // Each kept row proves its draws: the values its seed draws for it, to the last digit.
  const UncertaintySettings& s = study.settings();
  for (std::size_t i = 0; i < t.rows.size(); ++i) {
    const std::vector<double> values =
        drawn_values(study.site(), i / n, i % n + 1, s.uncertain, s.seed);
    for (std::size_t j = 0; j < values.size(); ++j) {
      const std::string drawn = number_text(values[j]);
      if (t.rows[i][2 + j] != drawn) {
        throw Error("--resume: sample " + std::to_string(i % n + 1) + " of design '" +
                        designs[i / n].row.name + "' holds " + s.uncertain[j].name + " = " +
                        t.rows[i][2 + j] + ", but --seed " + std::to_string(s.seed) + " draws " +
                        drawn +
                        ": the row was edited or drawn by another study; "
                        "leave out --resume to compute the study afresh",
                    path, t.lines[i], static_cast<int>(3 + j));
      }
    }
  }
  return t.rows;
}

bool uncertainty_command(const std::string& designs, const std::string& output,
                         const std::string& summary, const TableOptions& options,
                         const std::string& soils, const UncertaintySettings& settings, bool resume,
                         const ItemEngine& engine, bool reports) {
  check_uncertainty(settings);
  std::unique_ptr<const DesignTable> table;
  std::unique_ptr<const StudySite> site;
  std::unique_ptr<const UncertaintyStudy> study;
  Rows rows;
  bool computing = false;  // the output may be written: the study is checked, its rows read
  // On every process that computes samples: the checks and the inputs read.
  const auto make = [&]() -> const UncertaintyStudy& {
    table = std::make_unique<const DesignTable>(read_design_table(designs, options));
    std::vector<std::string> inputs = {designs};
    site = open_study_site(*table, soils, output, inputs);
    if (!summary.empty()) check_not_an_input(summary, inputs, "the summary");
    check_outputs({{"the output", output},
                   {"the summary", summary},
                   {"the study's record", study_record_path(output)}},
                  inputs);
    report_doubts(*site, settings.strict, settings.warn);
    study = std::make_unique<const UncertaintyStudy>(*site, settings);
    // Only the process that writes decides where a resumed study starts: it hands out the
    // items still missing by their numbers, so the others need not read the file.
    if (resume && reports) rows = rows_to_resume(*study, output);
    computing = true;
    return *study;
  };
  bool recorded = false;
  const auto save = [&](const Rows& r) {
    // The record first: rows are never on disk without the study they belong to.
    if (!recorded) write_whole_file(study_record_path(output), study_record(*study));
    recorded = true;
    write_study_table(output, StudyKind::uncertainty_samples, study->header(), r);
  };
  // Saved every few hundred rows, so that even a run killed outright keeps most of its work.
  std::size_t every = 0;
  try {
    if (!compute_rows(
            engine, settings.jobs,
            [&]() -> const UncertaintyStudy& {
              const UncertaintyStudy& s = make();
              every = std::max<std::size_t>(256, s.items() / 50);
              return s;
            },
            rows, save, every)) {
      return false;
    }
  } catch (const Error&) {
    if (!computing) throw;
    save(rows);
    if (settings.stop != nullptr && settings.stop->load()) {
      throw Error("stopped: " + std::to_string(rows.size()) + " of " +
                      std::to_string(study->items()) +
                      " samples written; the same command with --resume computes the rest",
                  output);
    }
    throw;
  }
  save(rows);
  if (!summary.empty()) {
    write_study_table(summary, StudyKind::uncertainty_summary, study->summary_header(),
                      study->summary_rows(rows));
  }
  return true;
}

}  // namespace pondara::studies
