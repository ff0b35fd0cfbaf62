// The Python module `pondara`: records, named designs, runs, sweeps and sizing over the
// design-study engine (shell/studies), the one the run, sweep and size commands use. This
// file only converts between Python and the engine's calls, and lets go of the GIL while
// they run.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cctype>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <thread>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "model/design_fields.h"
#include "model/output_fields.h"
#include "platform/error.h"
#include "platform/text.h"
#include "shell/batch/input_checks.h"
#include "shell/batch/parallel_runs.h"
#include "shell/studies/cost_table.h"
#include "shell/studies/named_design.h"
#include "shell/studies/pollutants.h"
#include "shell/studies/sizing.h"
#include "shell/studies/study.h"
#include "shell/studies/sweep.h"
#include "shell/studies/uncertainty.h"

namespace py = pybind11;
using namespace pondara;
using namespace pondara::studies;

namespace {

constexpr const char* kSoilsTable = "soilsQAV.txt";

UnitSystem units_of(const std::string& text) {
  const std::optional<UnitSystem> units = parse_unit_system(text);
  if (!units) throw Error("units must be 'si' or 'us', not '" + text + "'");
  return *units;
}

std::string type_name(const py::handle& h) { return py::str(py::type::of(h).attr("__name__")); }

// A file name as os.fspath takes it; anything else is named as the argument it was given
// for, not by the TypeError of deep inside.
std::string path_of(const py::object& path, const char* argument = "path") {
  if (!py::isinstance<py::str>(path) && !py::isinstance<py::bytes>(path) &&
      !py::hasattr(path, "__fspath__")) {
    throw Error(std::string(argument) + " must be a file name (str or os.PathLike), not " +
                type_name(path));
  }
  return py::str(py::module_::import("os").attr("fspath")(path));
}

// Throws Error naming `argument` unless `value` can be iterated over.
void check_iterable(const py::handle& value, const char* argument, const char* what) {
  if (!py::isinstance<py::iterable>(value)) {
    throw Error(std::string(argument) + " must be " + what + ", not " + type_name(value));
  }
}

// A read-only array over memory `owner` keeps alive.
py::array_t<double> view(const std::vector<double>& v, const py::object& owner) {
  py::array_t<double> a({static_cast<py::ssize_t>(v.size())}, {sizeof(double)}, v.data(), owner);
  py::detail::array_proxy(a.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
  return a;
}

py::object text_or_none(const std::string& text) {
  if (text.empty()) return py::none();
  return py::str(text);
}

// How often a long call looks for Ctrl-C: well under the second a user waits for it.
constexpr std::chrono::milliseconds kSignalPoll(100);

// Runs `work` (engine calls that touch no Python object) on a thread of its own, while
// this thread waits without the GIL and, between waits, lets Python check for signals: a
// Ctrl-C sets `stop`, which the engine's threads check before each design or size, waits
// for the work under way to end and raises KeyboardInterrupt. Without this the engine
// would hold the interpreter until every design had run.
template <class Work>
auto interruptible(Work work, std::atomic<bool>& stop) -> decltype(work()) {
  using Result = decltype(work());
  std::packaged_task<Result()> task(std::move(work));
  std::future<Result> done = task.get_future();
  std::thread worker(std::move(task));
  for (;;) {
    bool ready = false;
    {
      py::gil_scoped_release free;
      ready = done.wait_for(kSignalPoll) == std::future_status::ready;
    }
    if (ready) break;
    if (PyErr_CheckSignals() != 0) {
      stop = true;
      {
        py::gil_scoped_release free;
        worker.join();
      }
      throw py::error_already_set();  // the signal's exception; the work's outcome is moot
    }
  }
  worker.join();
  return done.get();
}

// ---- doubts ---------------------------------------------------------------------------

// pondara.PlausibilityWarning, set when the module is made.
PyObject* plausibility_warning = nullptr;

// The site's doubts as warnings.warn(..., pondara.PlausibilityWarning), or with strict the
// first as pondara.Error: the command's --strict.
void warn_doubts(const StudySite& site, bool strict) {
  report_doubts(site, strict, [](const std::string& doubt) {
    if (PyErr_WarnEx(plausibility_warning, doubt.c_str(), 2) != 0) throw py::error_already_set();
  });
}

// The targets' doubts (a percentage given as a fraction) told as the site's are.
void warn_target_doubts(const std::vector<Target>& targets, bool strict) {
  for (const Target& t : targets) {
    const std::string doubt = target_doubt(t);
    if (doubt.empty()) continue;
    if (strict) throw Error(doubt + " (strict: a doubt is an error)");
    if (PyErr_WarnEx(plausibility_warning, doubt.c_str(), 2) != 0) throw py::error_already_set();
  }
}

// ---- records -------------------------------------------------------------------------

struct PyRecord {
  Rain rain;
};

PyRecord read_record(const py::object& path_like, const std::string& units,
                     const std::optional<double>& rundays) {
  const std::string path = path_of(path_like);
  const UnitSystem u = units_of(units);
  py::gil_scoped_release free;
  return PyRecord{read_rain(path, rundays, u)};
}

using Array = py::array_t<double, py::array::c_style | py::array::forcecast>;

std::span<const double> span_of(const Array& a) {
  return {a.data(), static_cast<std::size_t>(a.size())};
}

PyRecord record_of_arrays(const Array& p, const Array& e, const std::optional<Array>& t,
                          const std::string& unit, const py::object& start,
                          const std::string& station, const std::string& time_basis) {
  if (p.ndim() != 1 || e.ndim() != 1 || (t && t->ndim() != 1)) {
    throw Error("precipitation, pet and time must be one-dimensional arrays");
  }
  HourlySeries series;
  series.precipitation = span_of(p);
  series.pet = span_of(e);
  if (t) series.time = span_of(*t);
  series.unit = unit;
  std::shared_ptr<RainfallRecord> rec = rainfall_record_of(series);
  rec->station = station;
  rec->time_basis = time_basis;
  if (!start.is_none()) {
    // A datetime or a date; anything else is named here, not by the attribute it lacks.
    const py::module_ datetime = py::module_::import("datetime");
    if (!py::isinstance(start, datetime.attr("date"))) {
      throw Error("start must be a datetime.datetime or datetime.date, not " + type_name(start));
    }
    auto part = [&](const char* name) {
      return py::hasattr(start, name) ? start.attr(name).cast<int>() : 0;
    };
    rec->start =
        RecordStart{part("year"), part("month"), part("day"), part("hour"), part("minute")};
  }
  return PyRecord{{std::move(rec), {}, false}};
}

// ---- soils ---------------------------------------------------------------------------

struct PySoils {
  SoilsTable table;
  std::string path;
};

PySoils read_soils(const py::object& path_like) {
  PySoils s;
  s.path = path_of(path_like, "soils");
  py::gil_scoped_release free;
  s.table = read_checked_soils_table(s.path);
  return s;
}

// A soils argument: a table read before, or the path of one.
SoilsTable soils_of(const py::object& soils) {
  if (py::isinstance<PySoils>(soils)) return soils.cast<const PySoils&>().table;
  try {
    return read_soils(soils).table;
  } catch (const Error& e) {
    // Scripts run anywhere; the batch's habit of finding the table in the current folder
    // is worth naming when it fails.
    if (e.file() != kSoilsTable || e.detail() != "File not found.") throw;
    throw Error(e.detail() +
                    " (the soils table is read from the current folder, as the "
                    "batch reads it; pass soils= its path or pondara.read_soils(path))",
                e.file());
  }
}

// ---- designs -------------------------------------------------------------------------

struct PyDesign {
  StudyDesign design;
};

// A design value as Python gives it: a number, or "auto" (nothing) for Kcz.
std::optional<double> value_of(const std::string& name, const py::handle& value) {
  if (py::isinstance<py::str>(value)) {
    if (lower(py::str(value).cast<std::string>()) == "auto") return std::nullopt;
  } else if (!py::isinstance<py::bool_>(value)) {  // Python's bool is an int; no value is one
    try {
      return value.cast<double>();
    } catch (const py::cast_error&) {
    }
  }
  throw Error("design value " + name + " must be a number" +
              (input_named(name) == Input::Kcz ? std::string(" or 'auto'") : std::string()) +
              ", not " + std::string(py::str(py::repr(value))));
}

std::vector<NamedValue> values_of(const py::kwargs& kwargs) {
  std::vector<NamedValue> values;
  for (const auto& [key, value] : kwargs) {
    const std::string name = py::str(key);
    values.emplace_back(name, value_of(name, value));
  }
  return values;
}

PyDesign design_of_kwargs(const std::string& units, const std::string& name,
                          const py::kwargs& kwargs) {
  // Checked now, so that a mistake shows where the design is written, not where it runs.
  return PyDesign{named_design(name, units_of(units), values_of(kwargs))};
}

// A value of the design in its own units: as given, the default, or (Arg) from Rd.
py::object design_value_of(const StudyDesign& d, Input input) {
  const std::optional<double>& given = d.row.value[static_cast<std::size_t>(input)];
  if (input == Input::Kcz && d.row.kcz_auto) return py::str("auto");
  if (input == Input::Rd || input == Input::rundays) {
    if (!given) return py::none();  // Rd: given as Arg; rundays: the whole record
    return py::float_(*given);
  }
  // A table's column in its own unit gives its value as written.
  if (given && !d.table->columns.empty()) return py::float_(*given);
  return py::float_(design_value(inputs_without_soils(d), input));
}

std::string design_repr(const StudyDesign& d) {
  std::string text = "Design(";
  if (!d.row.name.empty()) text += "name='" + d.row.name + "', ";
  text += std::string("units='") + unit_system_name(d.table->units) + "'";
  for (std::size_t k = 0; k < kInputs; ++k) {
    const auto input = static_cast<Input>(k);
    if (input == Input::Kcz && d.row.kcz_auto) {
      text += ", Kcz='auto'";
    } else if (d.row.value[k]) {
      text += std::string(", ") + input_name(input) + "=" + number_text(*d.row.value[k]);
    }
  }
  if (!d.rain.empty()) text += ", " + std::to_string(d.rain.size()) + " record(s)";
  return text + ")";
}

std::vector<StudyDesign> designs_of(const py::object& designs) {
  std::vector<StudyDesign> list;
  if (py::isinstance<PyDesign>(designs)) {
    list.push_back(designs.cast<const PyDesign&>().design);
    return list;
  }
  check_iterable(designs, "designs", "a pondara.Design or a list of them");
  for (const py::handle d : designs) {
    if (!py::isinstance<PyDesign>(d)) {
      throw Error("designs must be pondara.Design objects, not " + type_name(d));
    }
    list.push_back(d.cast<const PyDesign&>().design);
  }
  return list;
}

// ---- records of designs --------------------------------------------------------------

// One entry of a records argument: a Record, or a list of Records run one after another.
std::vector<Rain> years_of(const py::handle& entry) {
  auto refuse = [](const py::handle& h) {
    return Error(
        "records must be pondara.Record objects (pondara.read_rainfall), or lists of "
        "them, not " +
        type_name(h));
  };
  if (py::isinstance<PyRecord>(entry)) return {entry.cast<const PyRecord&>().rain};
  if (py::isinstance<py::str>(entry) || !py::isinstance<py::sequence>(entry)) throw refuse(entry);
  std::vector<Rain> years;
  for (const py::handle r : entry) {
    if (!py::isinstance<PyRecord>(r)) throw refuse(r);
    years.push_back(r.cast<const PyRecord&>().rain);
  }
  if (years.empty()) throw Error("an empty list of records");
  return years;
}

// Gives each design its records: `records` None keeps the designs' own (read_designs);
// one Record, or one list of Records, serves every design; otherwise entry i is design
// i's. A single design takes a list of Records as its years.
void give_records(std::vector<StudyDesign>& designs, const py::object& records, bool single) {
  if (records.is_none()) {
    for (std::size_t i = 0; i < designs.size(); ++i) {
      if (designs[i].rain.empty()) {
        throw Error("design " + std::to_string(i + 1) +
                    " has no records: give records= (pondara.read_rainfall), or read the "
                    "designs with pondara.read_designs");
      }
    }
    return;
  }
  auto all_records = [](const py::object& list) {
    if (py::isinstance<py::str>(list) || !py::isinstance<py::sequence>(list)) return false;
    for (const py::handle r : list) {
      if (!py::isinstance<PyRecord>(r)) return false;
    }
    return true;
  };
  std::vector<std::vector<Rain>> entries;
  if (py::isinstance<PyRecord>(records) || (single && all_records(records))) {
    entries.push_back(years_of(records));
  } else {
    if (py::isinstance<py::str>(records) || !py::isinstance<py::sequence>(records)) {
      years_of(records);  // refuses it
    }
    for (const py::handle entry : records) entries.push_back(years_of(entry));
    if (entries.empty()) throw Error("no record given");
  }
  if (entries.size() != 1 && entries.size() != designs.size()) {
    throw Error("designs and records do not pair: " + std::to_string(designs.size()) +
                " designs, " + std::to_string(entries.size()) +
                " records (give one record, or one list of years, for all, or one per design)");
  }
  for (std::size_t i = 0; i < designs.size(); ++i) {
    designs[i].rain = entries.size() == 1 ? entries[0] : entries[i];
  }
}

// The site of a study call: its designs with their records, the soils, and the doubts
// about them warned of (or, strict, refused) before anything runs.
// ---- pollutants -------------------------------------------------------------------------

struct PyPollutant {
  Pollutant pollutant;
};

PyPollutant pollutant_of(const std::string& name, std::optional<double> emc,
                         std::optional<double> emc_impervious, std::optional<double> emc_pervious,
                         double emc_rain, std::optional<double> effluent,
                         std::optional<double> removal, const py::kwargs& unknown) {
  // A misspelt keyword is named with the one meant, where pybind would only say that the
  // arguments do not match.
  for (const auto& [key, value] : unknown) {
    static const std::string_view kKeywords[] = {"emc",      "emc_impervious", "emc_pervious",
                                                 "emc_rain", "effluent",       "removal"};
    const std::string typed = py::str(key);
    const std::string maybe = closest_name(typed, kKeywords, 4);
    throw Error("pollutant '" + name + "': unknown keyword '" + typed + "'" +
                (maybe.empty() ? std::string() : " (did you mean " + maybe + "?)") +
                "; the keywords are emc, emc_impervious, emc_pervious, emc_rain, effluent and "
                "removal");
  }
  Pollutant p;
  p.name = name;
  if (!emc && !(emc_impervious && emc_pervious)) {
    throw Error("pollutant '" + name + "': emc (mg/L of the runoff) is missing" +
                (emc_impervious || emc_pervious ? std::string(" for the surface without its own")
                                                : std::string()));
  }
  if (emc && !(std::isfinite(*emc) && *emc >= 0)) {
    throw Error("pollutant '" + name + "': emc = " + number_text(*emc) +
                ": a concentration must be a finite number of mg/L, 0 or more");
  }
  p.emc_impervious = emc_impervious.value_or(emc.value_or(0));
  p.emc_pervious = emc_pervious.value_or(emc.value_or(0));
  p.emc_rain = emc_rain;
  p.effluent = effluent;
  p.removal = removal;
  const Pollutant one[] = {p};
  check_pollutants(one);
  return {p};
}

// pollutants= as a script gives it: Pollutant objects or the command line's texts
// ("TSS:emc=60,effluent=10"), one or a list.
std::vector<Pollutant> pollutants_of(const py::object& given) {
  std::vector<Pollutant> list;
  if (given.is_none()) return list;
  auto one = [&](const py::handle& p) {
    if (py::isinstance<PyPollutant>(p)) {
      list.push_back(p.cast<const PyPollutant&>().pollutant);
    } else if (py::isinstance<py::str>(p)) {
      list.push_back(parse_pollutant(p.cast<std::string>()));
    } else {
      throw Error(
          "pollutants must be pondara.Pollutant objects (or texts such as "
          "'TSS:emc=60,effluent=10'), not " +
          std::string(py::str(py::repr(p))));
    }
  };
  if (py::isinstance<PyPollutant>(given) || py::isinstance<py::str>(given)) {
    one(given);
  } else {
    check_iterable(given, "pollutants", "a pondara.Pollutant or a list of them");
    for (const py::handle p : given) one(p);
  }
  check_pollutants(list);
  return list;
}

StudySite site_of(std::vector<StudyDesign> designs, const py::object& records, bool single,
                  const py::object& soils, bool strict,
                  const std::vector<Pollutant>& pollutants = {}) {
  give_records(designs, records, single);
  for (StudyDesign& d : designs) d.pollutants = pollutants;
  StudySite site(soils_of(soils), std::move(designs));
  warn_doubts(site, strict);
  return site;
}

constexpr const char* kTargetsWhat = "a text such as 'overflows_per_year<=2' or a list of them";
constexpr const char* kUncertainWhat = "a text such as 'Kcz=lognormal(auto,3)' or a list of them";

// Texts as the command line writes them (targets, uncertain inputs): one text, or a list.
std::vector<std::string> texts_of(const py::object& texts, const char* argument, const char* what) {
  std::vector<std::string> list;
  if (texts.is_none()) return list;
  if (py::isinstance<py::str>(texts)) {
    list.push_back(texts.cast<std::string>());
    return list;
  }
  check_iterable(texts, argument, what);
  for (const py::handle t : texts) list.push_back(py::str(t).cast<std::string>());
  return list;
}

std::vector<Target> targets_of(const py::object& targets) {
  std::vector<Target> list;
  for (const std::string& t : texts_of(targets, "targets", kTargetsWhat)) {
    list.push_back(parse_target(t));
  }
  return list;
}

// ---- results -------------------------------------------------------------------------

struct PyResults {
  Evaluation evaluation;
  StudyDesign design;
  std::optional<CostRates> costs;  // run(..., costs=): the frame prices the design
};

struct PySizing {
  SizingResult result;
  StudyDesign design;  // at the size found (at the range's top when none works)
  std::string vary;
  std::optional<CostRates> costs;
  std::optional<bool> chosen;  // size(..., choose='cheapest')
};

// costs= as a script gives it: None, a cost table's path, or a dict of its items and values
// ({'surface[$/m2]': 60, ...}), read by the cost table's one reader either way.
// A cost table's doubt (a discount rate written as a fraction) as a PlausibilityWarning.
CostRates told_cost_doubt(CostRates rates) {
  const std::string doubt = cost_doubt(rates);
  if (!doubt.empty() && PyErr_WarnEx(plausibility_warning, ("costs=: " + doubt).c_str(), 2) != 0)
    throw py::error_already_set();
  return rates;
}

std::optional<CostRates> costs_of(const py::object& costs) {
  if (costs.is_none()) return std::nullopt;
  if (py::isinstance<py::dict>(costs)) {
    DelimitedTable t;
    t.path = "costs=";
    t.header = {"item", "value"};
    long line = 1;
    for (const auto& [item, value] : costs.cast<py::dict>()) {
      const std::string v = py::isinstance<py::str>(value) ? value.cast<std::string>()
                                                           : number_text(value.cast<double>());
      t.rows.push_back({py::str(item).cast<std::string>(), v});
      t.lines.push_back(++line);
    }
    return told_cost_doubt(cost_table_of(t));
  }
  return told_cost_doubt(
      read_cost_table(py::module_::import("os").attr("fspath")(costs).cast<std::string>()));
}

// The design's costs by part, as the report itemises them.
py::dict cost_dict(const CostRates& rates, const StudyDesign& design, const Evaluation& e) {
  const CostBreakdown c = cost_of(rates, e.inputs, design.table->units);
  py::dict d;
  d["currency"] = rates.currency;
  for (const auto& [name, v] : {std::pair{"surface", c.surface},
                                {"excavation", c.excavation},
                                {"media", c.media},
                                {"storage", c.storage},
                                {"underdrain", c.underdrain},
                                {"fixed", c.fixed},
                                {"capital_cost", c.capital},
                                {"maintenance_cost", c.maintenance},
                                {"maintenance_present_value", c.maintenance_present},
                                {"life_cycle_cost", c.life_cycle}}) {
    d[name] = v;
  }
  return d;
}

// A check that does not apply (no design storm, no rain day) is None, as RESULTS.csv leaves
// its cell empty.
py::object value_or_none(double v) {
  if (std::isnan(v)) return py::none();
  return py::float_(v);
}

py::dict results_dict(const Evaluation& e) {
  py::dict d;
  for (const std::string& name : target_names()) {
    // The twelve results first, as the results table lists them, then the metrics.
    if (std::find(metric_names().begin(), metric_names().end(), name) == metric_names().end()) {
      d[name.c_str()] = *e.value(name);
    }
  }
  for (const std::string& name : metric_names()) d[name.c_str()] = value_or_none(*e.value(name));
  for (const PollutantLoads& p : e.loads) {
    for (const std::string_view row : pollutant_columns()) {
      d[pollutant_column(p.name, row).c_str()] = pollutant_value(p.total, row, e.units);
    }
  }
  return d;
}

// An hourly row's columns, named as the output schema names them.
py::dict hourly_dict(const std::vector<HourRow>& rows) {
  py::dict d;
  const std::span<const std::string_view> names = hourly_columns();
  for (std::size_t c = 0; c < names.size(); ++c) {
    py::array_t<double> a(static_cast<py::ssize_t>(rows.size()));
    double* out = a.mutable_data();
    for (std::size_t k = 0; k < rows.size(); ++k) out[k] = rows[k][c];
    d[std::string(names[c]).c_str()] = a;
  }
  return d;
}

py::object hourly_of(const PyResults& r) {
  const auto& hourly = r.evaluation.hourly;
  if (hourly.empty()) return py::none();
  if (hourly.size() == 1) return hourly_dict(hourly.front());
  py::list each;
  for (const auto& rows : hourly) each.append(hourly_dict(rows));
  return each;
}

// ---- pandas tables -------------------------------------------------------------------

// pandas is a convenience, not a dependency: imported when a table is asked for.
py::module_ pandas() {
  try {
    return py::module_::import("pandas");
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_ImportError)) throw;
    throw Error(
        "the tables need pandas, which is not installed (Debian: python3-pandas; or pip "
        "install pandas); the results' attributes and as_dict() do without");
  }
}

// A column of the results table: numbers as floats (NaN where a cell is empty), or, when
// a cell is not a number, the cells as written (None where empty).
py::object column_of(const std::vector<std::vector<std::string>>& rows, std::size_t c) {
  std::vector<double> numbers;
  for (const std::vector<std::string>& row : rows) {
    const std::string& cell = row[c];
    if (cell.empty() || cell == "nan") {
      numbers.push_back(std::nan(""));
    } else if (const std::optional<double> v = parse_number(cell)) {
      numbers.push_back(*v);
    } else {
      py::list cells;
      for (const std::vector<std::string>& r : rows) {
        cells.append(r[c].empty() ? py::object(py::none()) : py::object(py::str(r[c])));
      }
      return cells;
    }
  }
  return py::cast(numbers);
}

// The run command's results table in memory: one row per design, the columns and units of
// RESULTS.csv (Drunoff[cm], Rd[%], ...), so that a script and the command agree.
py::object results_frame(const std::vector<const PyResults*>& list,
                         const std::vector<bool>& unpriced = {}) {
  if (list.empty()) throw Error("no results to make a table of");
  const UnitSystem units = list.front()->design.table->units;
  // Priced results give the cost columns, all in one currency.
  const CostRates* costs = list.front()->costs ? &*list.front()->costs : nullptr;
  for (const PyResults* r : list) {
    if (r->costs.has_value() != (costs != nullptr) ||
        (costs != nullptr && r->costs->currency != costs->currency)) {
      throw Error(
          "results priced at different cost tables (or some not priced) have different "
          "columns; make a table of each");
    }
  }
  std::vector<std::vector<std::string>> rows;
  for (const PyResults* r : list) {
    if (r->design.table->units != units) {
      throw Error("results of SI and US designs have different columns; make a table of each");
    }
    if (pollutant_names(r->design.pollutants) != pollutant_names(list.front()->design.pollutants)) {
      throw Error(
          "results of runs with different pollutants have different columns; make a "
          "table of each");
    }
    DesignRow row = r->design.row;
    // A design given in Python names its records by their files, if any.
    if (row.rain.empty()) {
      for (const Rain& rain : r->design.rain) {
        if (!rain.path.empty()) row.rain.push_back(rain.path);
      }
    }
    rows.push_back(results_row(*r->design.table, row, r->evaluation, costs));
    // A sizing that found no size has no cost, as in SIZING.csv.
    if (costs != nullptr && rows.size() <= unpriced.size() && unpriced[rows.size() - 1]) {
      for (std::size_t k = 0; k < cost_columns().size(); ++k) rows.back().rbegin()[k].clear();
    }
  }
  const std::vector<std::string> header =
      results_header(units, pollutant_names(list.front()->design.pollutants), costs);
  py::dict columns;
  for (std::size_t c = 0; c < header.size(); ++c) columns[header[c].c_str()] = column_of(rows, c);
  return pandas().attr("DataFrame")(columns, py::arg("columns") = py::cast(header));
}

// Results, Sizings, or a list of either, as one table.
py::object frame_of(const py::object& results) {
  const bool one = py::isinstance<PyResults>(results) || py::isinstance<PySizing>(results);
  py::list items;
  if (one) {
    items.append(results);
  } else {
    check_iterable(results, "results", "Results or Sizing objects, or a list of them");
    items = py::list(results);
  }
  std::vector<const PyResults*> list;
  std::vector<PyResults> of_sizings;  // kept alive while the table is made
  of_sizings.reserve(items.size());
  py::list found, simulations, notes, chosen;
  std::vector<bool> unpriced;
  bool sizings = false, choice = false;
  for (const py::handle item : items) {
    if (py::isinstance<PySizing>(item)) {
      const PySizing& s = item.cast<const PySizing&>();
      of_sizings.push_back({s.result.evaluation, s.design, s.costs});
      list.push_back(&of_sizings.back());
      unpriced.push_back(!s.result.size.has_value());
      if (s.chosen) choice = true;
      chosen.append(s.chosen ? py::int_(*s.chosen ? 1 : 0) : py::object(py::none()));
      found.append(s.result.size.has_value());
      simulations.append(s.result.simulations);
      notes.append(s.result.note);
      sizings = true;
    } else if (py::isinstance<PyResults>(item)) {
      list.push_back(&item.cast<const PyResults&>());
    } else {
      throw Error("pondara.frame takes Results or Sizing objects (run(), size()), not " +
                  type_name(item));
    }
  }
  if (sizings && of_sizings.size() != list.size()) {
    throw Error("pondara.frame takes Results or Sizing objects, not both in one table");
  }
  py::object table = results_frame(list, unpriced);
  if (sizings) {
    // The sized input's column holds the size; the size command's last columns follow.
    for (const auto& [name, column] :
         {std::pair{"found", &found}, {"simulations", &simulations}, {"note", &notes}}) {
      table.attr("__setitem__")(output_field(name).name, *column);
    }
    if (choice) table.attr("__setitem__")(output_field("chosen").name, chosen);
  }
  return table;
}

// One record's hourly water balance as a table: depths in the design's unit, indexed by
// the date and time of each hour when the record has a start date, else by its hours.
py::object hourly_table(const std::vector<HourRow>& rows, const Rain& rain, UnitSystem units) {
  const py::module_ pd = pandas();
  const py::dict d = hourly_dict(rows);
  py::dict columns;
  // The hours index the frame; the other columns are headed name[unit] as the schema says.
  for (const std::string_view name : hourly_columns().subspan(1)) {
    const std::string key(name);
    columns[output_field(name).header(units).c_str()] = d[key.c_str()];
  }
  py::object index;
  const py::object hours = d[std::string(hourly_columns()[0]).c_str()];
  const std::optional<RecordStart>& start =
      rain.record ? rain.record->start : std::optional<RecordStart>();
  if (start) {
    const py::object origin =
        pd.attr("Timestamp")(start->year, start->month, start->day, start->hour, start->minute);
    index = pd.attr("DatetimeIndex")(origin + pd.attr("to_timedelta")(hours, "h"),
                                     py::arg("name") = "time");
  } else {
    index = pd.attr("Index")(hours, py::arg("name") = "time_h");
  }
  return pd.attr("DataFrame")(columns, py::arg("index") = index);
}

py::object hourly_frame_of(const PyResults& r) {
  const auto& hourly = r.evaluation.hourly;
  if (hourly.empty()) {
    throw Error("no hourly water balance was kept: simulate(..., hourly=True) keeps it");
  }
  const UnitSystem units = r.design.table->units;
  auto rain_of = [&](std::size_t k) {
    return k < r.design.rain.size() ? r.design.rain[k] : Rain{};
  };
  if (hourly.size() == 1) return hourly_table(hourly.front(), rain_of(0), units);
  py::list each;
  for (std::size_t k = 0; k < hourly.size(); ++k)
    each.append(hourly_table(hourly[k], rain_of(k), units));
  return each;
}

// ---- per-year rows ---------------------------------------------------------------------

// The per-year table of the run command's --per-year, one dict per design and year, keyed
// by the table's column names without their units.
py::list per_year_list(const PyResults& r) {
  py::list rows;
  for (const YearRow& y : r.evaluation.years) {
    // In the order and under the names of the per-year table's columns (the schema's).
    const std::vector<py::object> values = {py::str(r.design.row.name),
                                            py::str(y.rain),
                                            py::int_(y.year),
                                            py::float_(y.Dprecip),
                                            py::float_(y.Drunon),
                                            py::float_(y.Drunoff),
                                            py::float_(y.overflows),
                                            py::float_(y.longest_ponding_h),
                                            py::float_(y.capture_pct),
                                            py::float_(y.rain_days),
                                            value_or_none(y.p85_day_depth),
                                            value_or_none(y.p90_day_depth),
                                            value_or_none(y.p95_day_depth),
                                            py::int_(y.service_year)};
    const std::span<const std::string_view> names = per_year_columns();
    py::dict d;
    for (std::size_t k = 0; k < names.size() && k < values.size(); ++k) {
      d[std::string(names[k]).c_str()] = values[k];
    }
    for (std::size_t p = 0; p < y.loads.size() && p < r.design.pollutants.size(); ++p) {
      for (const std::string_view row : pollutant_columns()) {
        d[pollutant_column(r.design.pollutants[p].name, row).c_str()] =
            pollutant_value(y.loads[p], row, r.evaluation.units);
      }
    }
    rows.append(d);
  }
  return rows;
}

void add_per_year(py::class_<PyResults>& results) {
  results
      .def_property_readonly(
          "per_year", &per_year_list,
          "One dict per year of each record (design storms aside), as the run command's "
          "--per-year table: name, rain, year (calendar, or the 365-day block from 1 when the "
          "record has no start date), Dprecip, Drunon, Drunoff (the design's depth unit), "
          "overflows, longest_ponding_h, capture_pct, rain_days, p85/p90/p95_day_depth "
          "(mm or in; None for a year without rain days) and service_year (1 in the first "
          "record's first year, on over the years and records).")
      .def(
          "per_year_frame",
          [](const PyResults& r) { return pandas().attr("DataFrame")(per_year_list(r)); },
          "per_year as a pandas DataFrame (needs pandas).");
}

// ---- the module, step by step ---------------------------------------------------------

// The engine's messages name the commands' options (its one set of checks serves both);
// a Python user typed keywords, so each option the functions take a keyword for is named by
// it: "--vary dmin needs --range LO:HI" becomes "vary dmin needs range=(LO, HI)".
std::string in_keywords(std::string text) {
  auto replace_all = [&text](const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
  };
  replace_all("--range LO:HI", "range=(LO, HI)");
  replace_all("at least one --target", "at least one target, e.g. targets='overflows_per_year<=2'");
  replace_all("--samples N", "samples=N");
  replace_all("--reliability P", "reliability=P");
  replace_all("--choose cheapest needs --costs COSTS.csv",
              "choose='cheapest' needs costs= (a cost table's path or a dict of items)");
  if (text.starts_with("--choose ")) {
    const std::size_t colon = text.find(':');
    if (colon != std::string::npos) {
      text = "choose='" + text.substr(9, colon - 9) + "'" + text.substr(colon);
      replace_all("the one choice is cheapest", "the one choice is 'cheapest'");
    }
  }
  static const std::pair<const char*, const char*> kKeywords[] = {
      {"--target", "targets"},  {"--uncertain", "uncertain"}, {"--reliability", "reliability"},
      {"--samples", "samples"}, {"--seed", "seed"},           {"--vary", "vary"},
      {"--range", "range"},     {"--tolerance", "tolerance"}, {"--jobs", "jobs"},
      {"--soils", "soils"},     {"--strict", "strict"},       {"--units", "units"}};
  for (const auto& [option, keyword] : kKeywords) {
    const std::string o(option);
    for (std::size_t at = text.find(o); at != std::string::npos; at = text.find(o, at)) {
      const std::size_t end = at + o.size();
      // A whole option only: "--target" in "--targets" or "--tolerance-x" is not it.
      if (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) ||
                                text[end] == '-' || text[end] == '_')) {
        at = end;
        continue;
      }
      text.replace(at, o.size(), keyword);
      at += std::string_view(keyword).size();
    }
  }
  return text;
}

// A count given as a Python int: a negative one is refused with the range its keyword
// takes, where a C++ size would only say the arguments do not match.
std::size_t count_given(long long value, const char* keyword, int least) {
  if (value < least) {
    throw Error(std::string(keyword) + " " + std::to_string(value) + ": a whole number from " +
                std::to_string(least) + " to " + std::to_string(kMostSamples));
  }
  return static_cast<std::size_t>(value);
}

void add_error(py::module_& m) {
  static py::exception<Error> error(m, "Error", PyExc_ValueError);
  plausibility_warning =
      PyErr_NewExceptionWithDoc("pondara.PlausibilityWarning",
                                "A value far outside practice: a record in inches read as mm, "
                                "a root zone deeper than 3 m, an EIA that looks like a fraction.",
                                PyExc_UserWarning, nullptr);
  if (plausibility_warning == nullptr) throw py::error_already_set();
  m.add_object("PlausibilityWarning", py::reinterpret_borrow<py::object>(plausibility_warning));
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const Error& e) {
      error(in_keywords(e.what()).c_str());
    }
  });
}

void add_records(py::module_& m) {
  py::class_<PyRecord>(m, "Record",
                       "An hourly rainfall record: times [h], precipitation and PET [cm per "
                       "hour].")
      .def(py::init(&record_of_arrays), py::arg("precipitation"), py::arg("pet"),
           py::arg("time") = py::none(), py::kw_only(), py::arg("unit") = "cm",
           py::arg("start") = py::none(), py::arg("station") = "", py::arg("time_basis") = "",
           "A record from arrays of hourly depths in `unit` ('cm', 'mm' or 'in'); time, "
           "when given, must run 0, 1, 2, ... hours. `start` (a datetime) dates hour 0.")
      .def_property_readonly("time",
                             [](py::object self) {
                               return view(self.cast<const PyRecord&>().rain.record->time, self);
                             })
      .def_property_readonly(
          "precipitation",
          [](py::object self) {
            return view(self.cast<const PyRecord&>().rain.record->precipitation, self);
          },
          "[cm per hour]")
      .def_property_readonly(
          "pet",
          [](py::object self) { return view(self.cast<const PyRecord&>().rain.record->pet, self); },
          "[cm per hour]")
      .def_property_readonly("path", [](const PyRecord& r) { return r.rain.path; })
      .def_property_readonly("source_units",
                             [](const PyRecord& r) { return r.rain.record->source_units; })
      .def_property_readonly("station", [](const PyRecord& r) { return r.rain.record->station; })
      .def_property_readonly("time_basis",
                             [](const PyRecord& r) { return r.rain.record->time_basis; })
      .def_property_readonly("start",
                             [](const PyRecord& r) -> py::object {
                               const auto& s = r.rain.record->start;
                               if (!s) return py::none();
                               return py::module_::import("datetime")
                                   .attr("datetime")(s->year, s->month, s->day, s->hour, s->minute);
                             })
      .def_property_readonly(
          "days", [](const PyRecord& r) { return whole_record_days(r.rain.record->size()); },
          "The run length of the whole record [days].")
      .def("__len__", [](const PyRecord& r) { return r.rain.record->size(); })
      .def("__repr__", [](const PyRecord& r) {
        return "Record(" + std::to_string(r.rain.record->size()) + " hours" +
               (r.rain.path.empty() ? std::string() : " from '" + r.rain.path + "'") + ")";
      });

  m.def("read_rainfall", &read_record, py::arg("path"), py::kw_only(), py::arg("units") = "si",
        py::arg("rundays") = py::none(),
        "Reads a rainfall file (header line, then time [h], precipitation and PET per hour, "
        "in mm for units='si' or inches for units='us'), as the batch reads it. With rundays "
        "only the records such a run reads; else the whole file.");
}

void add_soils(py::module_& m) {
  py::class_<PySoils>(m, "Soils", "The soils table (soilsQAV.txt), read and checked.")
      .def_property_readonly("path", [](const PySoils& s) { return s.path; })
      .def("__repr__", [](const PySoils& s) { return "Soils('" + s.path + "')"; });
  m.def("read_soils", &read_soils, py::arg("path") = kSoilsTable,
        "Reads and checks a soils table, for runs that should not read it each time.");
}

// The class's help lists the inputs from the design's vocabulary, as `run --help` does.
const std::string& design_doc() {
  static const std::string doc =
      "A facility on its site, by keyword: a design table's column names, in SI units or, "
      "with units='us', US customary ones. Kcz is a number or 'auto' (the native soil's "
      "conductivity from the soils table); rundays omitted runs the whole record; name= "
      "names the design in results and messages.\n\n" +
      studies::design_inputs_text();
  return doc;
}

void add_designs(py::module_& m) {
  py::class_<PyDesign>(m, "Design", design_doc().c_str())
      .def(py::init(&design_of_kwargs), py::kw_only(), py::arg("units") = "si",
           py::arg("name") = "")
      .def_property_readonly(
          "units", [](const PyDesign& d) { return unit_system_name(d.design.table->units); })
      .def_property_readonly("name", [](const PyDesign& d) { return d.design.row.name; })
      .def_property_readonly(
          "records",
          [](const PyDesign& d) {
            std::vector<PyRecord> out;
            for (const Rain& r : d.design.rain) out.push_back({r});
            return out;
          },
          "The records the design runs on when run() or size() is given none (read_designs).")
      .def(
          "replace",
          [](const PyDesign& d, const py::kwargs& kwargs) {
            return PyDesign{with_values(d.design, values_of(kwargs))};
          },
          "The same design with some values changed (Rd and Arg replace each other); a "
          "design of a table takes them in its columns' units.")
      .def(
          "as_dict",
          [](const PyDesign& d) {
            py::dict out;
            for (std::size_t k = 0; k < kInputs; ++k) {
              const auto input = static_cast<Input>(k);
              if (input == Input::Kcz && d.design.row.kcz_auto) {
                out["Kcz"] = "auto";
              } else if (d.design.row.value[k]) {
                out[input_name(input)] = *d.design.row.value[k];
              }
            }
            return out;
          },
          "The values given, by model name.")
      .def("__getattr__",
           [](const PyDesign& d, const std::string& name) -> py::object {
             const std::optional<Input> input = input_named(name);
             if (!input) throw py::attribute_error("Design has no value '" + name + "'");
             return design_value_of(d.design, *input);
           })
      .def("__repr__", [](const PyDesign& d) { return design_repr(d.design); })
      .def("__eq__", [](const PyDesign& a, const PyDesign& b) {
        return a.design.table->units == b.design.table->units &&
               a.design.row.name == b.design.row.name && a.design.row.value == b.design.row.value &&
               a.design.row.kcz_auto == b.design.row.kcz_auto;
      });

  m.def(
      "read_designs",
      [](const py::object& path, const std::optional<std::string>& units) {
        TableOptions options;
        if (units) options.units = units_of(*units);
        const std::string file = path_of(path);
        TableDesigns read;
        {
          py::gil_scoped_release free;
          read = read_table_designs(read_design_table(file, options));
        }
        std::vector<PyDesign> out;
        for (StudyDesign& d : read.designs) out.push_back({std::move(d)});
        return out;
      },
      py::arg("path"), py::kw_only(), py::arg("units") = py::none(),
      "The designs of a design table (the run and size commands' DESIGNS.csv), each with its "
      "name and the records of its rain cell, read as the commands read them. units: the "
      "model's unit system, as --units (None: that of the columns' units).");
}

void add_results(py::module_& m) {
  py::class_<PyResults> results(
      m, "Results",
      "The twelve results (Dprecip ... inot, depths in the design's units, summed over its "
      "records), the design-study metrics and the dates of one design's run.");
  for (const std::string& name : target_names()) {
    results.def_property_readonly(name.c_str(), [name](const PyResults& r) {
      return value_or_none(*r.evaluation.value(name));
    });
  }
  // The facility's area and volumes, as the results table gives them (the output schema's).
  for (std::size_t k = 0; k < facility_columns().size(); ++k) {
    const OutputField& f = output_field(facility_columns()[k]);
    static std::vector<std::string> docs(facility_columns().size());  // outlive the module
    std::string& doc = docs[k];
    doc = std::string(f.description) + " [" + f.unit(UnitSystem::SI) + ", or " +
          f.unit(UnitSystem::US) + " for US units].";
    results.def_property_readonly(
        f.name,
        [k](const PyResults& r) {
          return facility_size(r.evaluation.inputs, r.evaluation.results, r.design.table->units)
              .as_array()[k];
        },
        doc.c_str());
  }
  results.def_property_readonly("design", [](const PyResults& r) { return PyDesign{r.design}; })
      .def_property_readonly(
          "rundays", [](const PyResults& r) { return r.evaluation.inputs.rundays; },
          "The run length of the (first) record [days].")
      .def_property_readonly(
          "Arg", [](const PyResults& r) { return r.evaluation.inputs.Arg; },
          "The facility area as run (m2, or ft2 for US units).")
      .def_property_readonly(
          "longest_ponding_start",
          [](const PyResults& r) { return text_or_none(r.evaluation.longest_ponding_start); },
          "'YYYY-MM-DDTHH:MM' (and the time basis) of the start of the longest ponding; None "
          "when the record has no start date.")
      .def_property_readonly(
          "largest_overflow_start",
          [](const PyResults& r) { return text_or_none(r.evaluation.largest_overflow_start); },
          "The start of the largest overflow, as longest_ponding_start.")
      .def_property_readonly("simulations",
                             [](const PyResults& r) { return r.evaluation.simulations; })
      .def_property_readonly(
          "hourly", &hourly_of,
          "With hourly=True: the hourly water balance as numpy arrays (time_h, runon, ponding, "
          "infiltration, runoff, drain, recharge, et in the design's depth unit; theta_rz, "
          "theta_sz, theta_cz), the numbers of the batch's _WB file; a list of them, one per "
          "record, for a design with several records.")
      .def("as_dict", [](const PyResults& r) { return results_dict(r.evaluation); })
      .def_property_readonly(
          "costs",
          [](const PyResults& r) -> py::object {
            if (!r.costs) return py::none();
            return cost_dict(*r.costs, r.design, r.evaluation);
          },
          "With run(..., costs=): the design's costs by part (surface, excavation, media, "
          "storage, underdrain, fixed), capital_cost, maintenance_cost a year, "
          "maintenance_present_value and life_cycle_cost, in the table's currency; else None.")
      .def(
          "to_frame", [](const py::object& self) { return frame_of(self); },
          "A one-row pandas DataFrame with the run command's columns (pondara.frame).")
      .def("hourly_frame", &hourly_frame_of,
           "With hourly=True: the hourly water balance as a pandas DataFrame (depths in the "
           "design's unit, e.g. runoff[cm]; theta_rz, theta_sz, theta_cz), indexed by date "
           "and time (a DatetimeIndex) when the record has a start date, else by hours "
           "(time_h); a list of them for a design with several records.")
      .def("__repr__", [](const PyResults& r) {
        std::string text = "Results(";
        const std::array<double, 12> values = r.evaluation.results.as_array();
        const std::span<const std::string_view> names = result_columns();
        for (std::size_t k = 0; k < names.size(); ++k) {
          text += std::string(names[k]) + "=" + number_text(values[k]) + ", ";
        }
        return text + "overflows_per_year=" + number_text(r.evaluation.metrics.overflows_per_year) +
               ")";
      });
  add_per_year(results);
}

void add_runs(py::module_& m) {
  m.def(
      "simulate",
      [](const PyDesign& d, const py::object& records, bool hourly, const py::object& soils,
         bool strict, const py::object& pollutants, const py::object& targets) {
        const std::vector<Target> limits =
            targets.is_none() ? std::vector<Target>{} : targets_of(targets);
        warn_target_doubts(limits, strict);
        const StudySite site =
            site_of({d.design}, records, true, soils, strict, pollutants_of(pollutants));
        PyResults out{{}, site.designs().front(), std::nullopt};
        py::gil_scoped_release free;
        out.evaluation = site.evaluate(site.designs().front(), std::nullopt, {}, hourly);
        add_year_target_metrics(out.evaluation, limits);
        return out;
      },
      py::arg("design"), py::arg("records") = py::none(), py::arg("hourly") = false, py::kw_only(),
      py::arg("soils") = kSoilsTable, py::arg("strict") = false, py::arg("pollutants") = py::none(),
      py::arg("targets") = py::none(),
      "Runs one design on a record, or on a list of records one after another (None: the "
      "design's own). pollutants=[pondara.Pollutant('TSS', emc=60, effluent=10)] adds each "
      "pollutant's loads (TSS_load_in ... TSS_outflow_emc, see docs/quality.md). soils: the soils "
      "table or its path (default: soilsQAV.txt in the "
      "current folder, as the batch). targets: the targets that apply per year "
      "('capture_pct>=90', ...) for service_life and p_year_over_overflow_target. What is far "
      "outside practice (a record in inches "
      "read as mm, a root zone deeper than 3 m) is a pondara.PlausibilityWarning, or with "
      "strict=True a pondara.Error.");

  m.def(
      "run",
      [](const py::object& designs, const py::object& records, std::optional<long long> jobs,
         const py::object& soils, bool strict, const py::object& pollutants,
         const py::object& targets, const py::object& costs) {
        const std::vector<Target> limits =
            targets.is_none() ? std::vector<Target>{} : targets_of(targets);
        warn_target_doubts(limits, strict);
        std::atomic<bool> stop{false};
        const std::optional<CostRates> rates = costs_of(costs);
        RunSettings settings;
        settings.jobs = jobs_given(jobs);
        settings.stop = &stop;
        const StudySite site =
            site_of(designs_of(designs), records, false, soils, strict, pollutants_of(pollutants));
        std::vector<Evaluation> runs =
            interruptible([&] { return run_designs(site, settings); }, stop);
        std::vector<PyResults> out;
        for (std::size_t i = 0; i < runs.size(); ++i) {
          add_year_target_metrics(runs[i], limits);
          out.push_back({std::move(runs[i]), site.designs()[i], rates});
        }
        return out;
      },
      py::arg("designs"), py::arg("records") = py::none(), py::arg("jobs") = py::none(),
      py::kw_only(), py::arg("soils") = kSoilsTable, py::arg("strict") = false,
      py::arg("pollutants") = py::none(), py::arg("targets") = py::none(),
      py::arg("costs") = py::none(),
      "Runs designs side by side in threads (jobs; None = every core). records: one Record "
      "(or one list of Records, years run one after another) for every design, or one entry "
      "per design; None: each design's own (read_designs). Results in the designs' order; "
      "the first failing design raises, named as run i + 1 (a design of a table by its "
      "line). targets: as simulate's, for service_life and p_year_over_overflow_target. "
      "costs: a cost table's path or a dict of its items ({'surface[$/m2]': 60, "
      "'life[yr]': 25, ...}, docs/cost.md): Results.costs and the frame's cost columns.");
}

void add_sizing(py::module_& m) {
  py::class_<PySizing>(m, "Sizing", "The smallest value of one design input meeting targets.")
      .def_property_readonly("found", [](const PySizing& s) { return s.result.size.has_value(); })
      .def_property_readonly(
          "value",
          [](const PySizing& s) -> py::object {
            if (!s.result.size) return py::none();
            return py::float_(*s.result.size);
          },
          "The size found, None when no size in the range meets every target.")
      .def_property_readonly("vary", [](const PySizing& s) { return s.vary; })
      .def_property_readonly(
          "design", [](const PySizing& s) { return PyDesign{s.design}; },
          "The design at the size found (at the range's top when none).")
      .def_property_readonly(
          "results",
          [](const PySizing& s) {
            return PyResults{s.result.evaluation, s.design, s.costs};
          },
          "Results and metrics at that size (at the range's top when none works).")
      .def_property_readonly("simulations", [](const PySizing& s) { return s.result.simulations; })
      .def_property_readonly(
          "costs",
          [](const PySizing& s) -> py::object {
            if (!s.costs || !s.result.size) return py::none();
            return cost_dict(*s.costs, s.design, s.result.evaluation);
          },
          "With costs=: the costs at the size found by part, as Results.costs; None when no "
          "size was found.")
      .def_property_readonly(
          "chosen", [](const PySizing& s) { return s.chosen; },
          "With choose='cheapest': whether this design is the cheapest of its site (a "
          "design table's `site` column) that meets every target; else None.")
      .def_property_readonly(
          "share", [](const PySizing& s) { return s.result.share; },
          "With reliability=: the share of the samples meeting every target at the size "
          "found (None otherwise).")
      .def_property_readonly(
          "sample_sizes",
          [](const PySizing& s) {
            std::vector<std::optional<double>> out;
            for (double x : s.result.sample_sizes) {
              out.push_back(std::isinf(x) ? std::nullopt : std::optional<double>(x));
            }
            return out;
          },
          "With reliability=: each sample's smallest size found to meet every target, in draw "
          "order (None where no size in the range does); the share known at a size is the "
          "share of these at most it. Empty otherwise.")
      .def_property_readonly(
          "note", [](const PySizing& s) { return s.result.note; },
          "The size command's note: why no size works, or what to beware of.")
      .def_property_readonly(
          "governing", [](const PySizing& s) { return s.result.governing; },
          "The target that sets the size, as SIZING.csv's governing_target: the last met as "
          "the size grows ('' when every target holds at the range's low end, none works, or "
          "with reliability=).")
      .def_property_readonly(
          "why", [](const PySizing& s) { return s.result.size ? std::string() : s.result.note; },
          "When none works: the note saying which targets fail at the range's top.")
      .def_property_readonly(
          "warnings", [](const PySizing& s) { return s.result.warnings; },
          "Targets that are not monotone over the sizes evaluated, as the size command warns.")
      .def(
          "to_frame", [](const py::object& self) { return frame_of(self); },
          "A one-row pandas DataFrame (pondara.frame).")
      .def("__repr__", [](const PySizing& s) {
        if (!s.result.size) return "Sizing(none: " + s.result.note + ")";
        return "Sizing(" + s.vary + "=" + number_text(*s.result.size) + ", " +
               std::to_string(s.result.simulations) + " simulations)";
      });

  m.def(
      "size",
      [](const py::object& designs, const py::object& records, const py::object& targets,
         const std::string& vary, const std::optional<std::pair<double, double>>& range,
         double tolerance, std::optional<long long> samples, std::optional<long long> jobs,
         const py::object& soils, bool strict, const py::object& uncertain,
         std::optional<std::uint64_t> seed, std::optional<double> reliability,
         const py::object& pollutants, const py::object& costs,
         const std::string& choose) -> py::object {
        SizingOptions o;
        o.costs = costs_of(costs);
        o.choose = choose;
        o.vary = vary;
        o.range = range;
        o.tolerance = tolerance;
        if (samples) o.samples = count_given(*samples, "samples", 0);
        o.targets = texts_of(targets, "targets", kTargetsWhat);
        o.uncertain = texts_of(uncertain, "uncertain", kUncertainWhat);
        if (seed) o.seed = std::to_string(*seed);
        o.reliability = reliability;
        o.jobs = jobs_given(jobs);
        o.strict = strict;
        SizingSettings s = sizing_settings(o);
        warn_target_doubts(s.targets, strict);
        const std::vector<Pollutant> given = pollutants_of(pollutants);
        check_pollutant_targets(s.targets, given);
        const bool one = py::isinstance<PyDesign>(designs);
        const StudySite site = site_of(designs_of(designs), records, one, soils, strict, given);
        std::atomic<bool> stop{false};
        s.stop = &stop;
        std::vector<SizingResult> sizings =
            interruptible([&] { return size_designs(site, s); }, stop);
        std::vector<PySizing> out;
        for (std::size_t i = 0; i < sizings.size(); ++i) {
          const StudyDesign& d = site.designs()[i];
          const double at = sizings[i].size.value_or(sizings[i].at);
          out.push_back({sizings[i], with_values(d, {{input_name(s.vary), at}}), vary, s.costs,
                         std::nullopt});
        }
        if (s.choose_cheapest) {
          std::vector<CostOption> options;
          for (std::size_t i = 0; i < sizings.size(); ++i) {
            const StudyDesign& d = site.designs()[i];
            options.push_back(
                {d.row.site, sizings[i].size.has_value(),
                 cost_of(*s.costs, sizings[i].evaluation.inputs, d.table->units).life_cycle});
          }
          const std::vector<std::string> cells =
              chosen_cells(cheapest_per_site(options), options.size());
          for (std::size_t i = 0; i < out.size(); ++i) out[i].chosen = cells[i] == "1";
        }
        if (one) return py::cast(out.front());
        return py::cast(out);
      },
      py::arg("designs"), py::arg("records") = py::none(), py::arg("targets") = py::none(),
      py::kw_only(), py::arg("vary") = "Rd", py::arg("range") = py::none(),
      py::arg("tolerance") = 0.1, py::arg("samples") = py::none(), py::arg("jobs") = py::none(),
      py::arg("soils") = kSoilsTable, py::arg("strict") = false, py::arg("uncertain") = py::none(),
      py::arg("seed") = py::none(), py::arg("reliability") = py::none(),
      py::arg("pollutants") = py::none(), py::arg("costs") = py::none(), py::arg("choose") = "",
      "The size command's sizing: the smallest value of `vary` (default Rd, range 1 to 50 %) "
      "for which every target holds, e.g. targets=['overflows_per_year<=2', "
      "'max_ponding_h<=48']. `samples` sizes between the range's ends first (none by default), "
      "then a search from the low end narrowing the bracket to `tolerance` (a warning for a "
      "target that is not monotone over the sizes evaluated). "
      "records as run() takes them. One Design gives one Sizing, a list a list, side by side. "
      "With uncertain=['Kcz=lognormal(auto,3)', ...], samples=N, seed=S and reliability=P: the "
      "smallest size at which a share P of the N samples (drawn as uncertainty() draws them) "
      "meets every target; Sizing.share is the share reached. With pollutants=[...], a target "
      "may name a pollutant's column, e.g. 'TSS_load_reduction>=80'. costs as run() takes "
      "them: Sizing.costs at the size found; with choose='cheapest', Sizing.chosen marks the "
      "cheapest design of each site (a table's `site` column) that meets every target.");
}

void add_uncertainty(py::module_& m) {
  m.def(
      "uncertainty",
      [](const py::object& designs, const py::object& records, const py::object& uncertain,
         long long samples, std::uint64_t seed, const py::object& targets,
         std::optional<long long> jobs, const py::object& soils, bool strict,
         const py::object& pollutants, const py::object& costs) -> py::object {
        UncertaintySettings s;
        s.costs = costs_of(costs);
        for (const std::string& u : texts_of(uncertain, "uncertain", kUncertainWhat)) {
          s.uncertain.push_back(parse_uncertain(u));
        }
        s.samples = count_given(samples, "samples", 1);
        s.seed = seed;
        s.targets = targets_of(targets);
        warn_target_doubts(s.targets, strict);
        s.jobs = jobs_given(jobs);
        check_uncertainty(s);
        const std::vector<Pollutant> given = pollutants_of(pollutants);
        check_pollutant_targets(s.targets, given);
        const bool one = py::isinstance<PyDesign>(designs);
        const StudySite site = site_of(designs_of(designs), records, one, soils, strict, given);
        std::atomic<bool> stop{false};
        s.stop = &stop;
        const UncertaintyStudy study(site, s);
        std::vector<std::vector<std::string>> rows;
        interruptible(
            [&] {
              run_uncertainty(study, rows);
              return 0;
            },
            stop);
        auto frame = [](const std::vector<std::string>& header,
                        const std::vector<std::vector<std::string>>& table) {
          py::dict columns;
          for (std::size_t c = 0; c < header.size(); ++c) {
            columns[header[c].c_str()] = column_of(table, c);
          }
          return pandas().attr("DataFrame")(columns, py::arg("columns") = py::cast(header));
        };
        return py::make_tuple(frame(study.header(), rows),
                              frame(study.summary_header(), study.summary_rows(rows)));
      },
      py::arg("designs"), py::arg("records") = py::none(), py::kw_only(),
      py::arg("uncertain") = py::none(), py::arg("samples") = 100, py::arg("seed") = 1,
      py::arg("targets") = py::none(), py::arg("jobs") = py::none(), py::arg("soils") = kSoilsTable,
      py::arg("strict") = false, py::arg("pollutants") = py::none(), py::arg("costs") = py::none(),
      "The uncertainty command's Monte Carlo study: each design run on `samples` samples of "
      "its uncertain inputs, e.g. uncertain=['Kcz=lognormal(auto,3)', "
      "'rain_scale=uniform(0.8,1.2)'], sample k of design d drawn from (seed, d, k) alone. "
      "Returns (samples, summary) as pandas DataFrames with the columns of SAMPLES.csv and "
      "SUMMARY.csv; targets add meets_targets and p_meets_targets. With pollutants=[...], "
      "their concentrations may be uncertain too: 'TSS.emc=lognormal(60,2)'. costs (as "
      "run() takes them) add each sample's costs and their means.");
}

void add_pollutants(py::module_& m) {
  py::class_<PyPollutant>(m, "Pollutant",
                          "A pollutant whose loads a run books: event-mean concentrations "
                          "[mg/L] of the runoff (emc, or emc_impervious and emc_pervious) and "
                          "of the rain on the facility (emc_rain, default 0), and the treated "
                          "water's: effluent [mg/L] or removal [%], one of the two. See "
                          "docs/quality.md for typical values and their sources.")
      .def(py::init(&pollutant_of), py::arg("name"), py::kw_only(), py::arg("emc") = py::none(),
           py::arg("emc_impervious") = py::none(), py::arg("emc_pervious") = py::none(),
           py::arg("emc_rain") = 0.0, py::arg("effluent") = py::none(),
           py::arg("removal") = py::none())
      .def_property_readonly("name", [](const PyPollutant& p) { return p.pollutant.name; })
      .def_property_readonly("emc_impervious",
                             [](const PyPollutant& p) { return p.pollutant.emc_impervious; })
      .def_property_readonly("emc_pervious",
                             [](const PyPollutant& p) { return p.pollutant.emc_pervious; })
      .def_property_readonly("emc_rain", [](const PyPollutant& p) { return p.pollutant.emc_rain; })
      .def_property_readonly("effluent", [](const PyPollutant& p) { return p.pollutant.effluent; })
      .def_property_readonly("removal", [](const PyPollutant& p) { return p.pollutant.removal; })
      .def("__repr__", [](const PyPollutant& p) {
        const Pollutant& q = p.pollutant;
        return "Pollutant('" + q.name + "', emc_impervious=" + number_text(q.emc_impervious) +
               ", emc_pervious=" + number_text(q.emc_pervious) +
               ", emc_rain=" + number_text(q.emc_rain) +
               (q.effluent ? ", effluent=" + number_text(*q.effluent)
                           : ", removal=" + number_text(*q.removal)) +
               ")";
      });
}

void add_frames(py::module_& m) {
  m.def("frame", &frame_of, py::arg("results"),
        "A pandas DataFrame of Results (or Sizings, or a list of either): one row per design, "
        "the columns of the run command's RESULTS.csv with their units in the names "
        "(name, rain, the inputs as run such as Rd[%], Dprecip[cm] ... inot, the metrics, "
        "the two dates); for Sizings the sized input's column holds the size found, then "
        "found, simulations and note. Needs pandas; numpy is all the rest needs.");
}

void add_sweep(py::module_& m) {
  m.def(
      "sweep",
      [](const py::object& designs, const py::dict& vary, const py::object& records) {
        const bool one = py::isinstance<PyDesign>(designs);
        std::vector<StudyDesign> bases = designs_of(designs);
        if (!records.is_none()) give_records(bases, records, one);
        std::vector<Vary> varies;
        for (const auto& [key, values] : vary) {
          const std::string name = py::str(key);
          if (py::isinstance<py::str>(values)) {
            // "START:STOP:STEP" or "V1,V2,...", as the command's --vary takes them.
            varies.push_back(parse_vary(name + "=" + values.cast<std::string>()));
            continue;
          }
          Vary v;
          v.column = name;
          const py::iterable list = py::isinstance<py::iterable>(values)
                                        ? values.cast<py::iterable>()
                                        : py::iterable(py::make_tuple(values));
          for (const py::handle value : list) {
            const std::optional<double> number = value_of(name, value);
            v.values.push_back(number ? number_text(*number) : "auto");
          }
          varies.push_back(std::move(v));
        }
        std::vector<PyDesign> out;
        for (StudyDesign& d : sweep_designs(bases, varies)) out.push_back({std::move(d)});
        return out;
      },
      py::arg("designs"), py::kw_only(), py::arg("vary"), py::arg("records") = py::none(),
      "The sweep command in memory: every design at every combination of the varied values "
      "(a dict NAME: list of values, or NAME: 'START:STOP:STEP'; the first name varies "
      "slowest), named <name>_<NAME><value>..., in the designs' units. records, as run() "
      "takes them, are given to the designs made; else they keep their own.");
}

}  // namespace

PYBIND11_MODULE(pondara, m) {
  m.doc() =
      "Pondara: the water balance of rain gardens and bioretention basins, from Python.\n\n"
      "read_rainfall() reads a record, Design() describes a facility, read_designs() reads a\n"
      "design table, simulate() runs one design, run() runs many side by side, sweep()\n"
      "multiplies designs by varied values and size() finds the smallest facility that\n"
      "meets targets such as 'overflows_per_year<=2'. Errors raise pondara.Error.";
  m.attr("__version__") = PONDARA_VERSION;
  add_error(m);
  add_records(m);
  add_soils(m);
  add_designs(m);
  add_results(m);
  add_runs(m);
  add_sizing(m);
  add_sweep(m);
  add_uncertainty(m);
  add_pollutants(m);
  add_frames(m);
}
