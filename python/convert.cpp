// Converters between Python's arguments and the engine's that every part of the module uses:
// units, file names, designs and their records, targets' texts, counts, pandas' tables.

#include "python/module.h"

namespace pondara::python {

namespace {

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

}  // namespace

UnitSystem units_of(const std::string& text) {
  const std::optional<UnitSystem> units = parse_unit_system(text);
  if (!units) throw Error("units must be 'si' or 'us', not '" + text + "'");
  return *units;
}

std::string type_name(const py::handle& h) { return py::str(py::type::of(h).attr("__name__")); }

// A file name as os.fspath takes it; anything else is named as the argument it was given
// for, not by the TypeError of deep inside.
std::string path_of(const py::object& path, const char* argument) {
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

py::object text_or_none(const std::string& text) {
  if (text.empty()) return py::none();
  return py::str(text);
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

// ---- designs -------------------------------------------------------------------------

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
StudySite site_of(std::vector<StudyDesign> designs, const py::object& records, bool single,
                  const py::object& soils, bool strict, const std::vector<Pollutant>& pollutants) {
  give_records(designs, records, single);
  for (StudyDesign& d : designs) d.pollutants = pollutants;
  StudySite site(soils_of(soils), std::move(designs));
  warn_doubts(site, strict);
  return site;
}

StudySite study_site_of(const py::object& designs, const py::object& records,
                        const py::object& soils, bool strict, const py::object& pollutants,
                        const std::vector<Target>& targets) {
  const std::vector<Pollutant> given = pollutants_of(pollutants);
  check_pollutant_targets(targets, given);
  return site_of(designs_of(designs), records, py::isinstance<PyDesign>(designs), soils, strict,
                 given);
}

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

// A check that does not apply (no design storm, no rain day) is None, as RESULTS.csv leaves
// its cell empty.
py::object value_or_none(double v) {
  if (std::isnan(v)) return py::none();
  return py::float_(v);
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

// A count given as a Python int: a negative one is refused with the range its keyword
// takes, where a C++ size would only say the arguments do not match.
std::size_t count_given(long long value, const char* keyword, int least) {
  if (value < least) {
    throw Error(std::string(keyword) + " " + std::to_string(value) + ": a whole number from " +
                std::to_string(least) + " to " + std::to_string(kMostSamples));
  }
  return static_cast<std::size_t>(value);
}

}  // namespace pondara::python
