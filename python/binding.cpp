// The Python module `pondara`: records, named designs, runs and sizing over the simulation
// core. Everything that decides a number is in C++ (python/*.cpp, the core); this file
// only converts between Python and those calls, and lets go of the GIL while they run.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "python/design_runs.h"
#include "python/keyword_design.h"
#include "python/sizing.h"
#include "python/study_metrics.h"
#include "shell/batch/input_checks.h"
#include "shell/batch/rainfall.h"

namespace py = pybind11;
using namespace pondara;

namespace {

std::string number_text(double value) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

UnitSystem units_of(const std::string& text) {
  const std::optional<UnitSystem> units = parse_unit_system(text);
  if (!units) throw Error("units must be 'si' or 'us', not '" + text + "'");
  return *units;
}

std::string path_of(const py::object& path) {
  return py::str(py::module_::import("os").attr("fspath")(path));
}

// A read-only array over memory `owner` keeps alive.
py::array_t<double> view(const std::vector<double>& v, const py::object& owner) {
  py::array_t<double> a({static_cast<py::ssize_t>(v.size())}, {sizeof(double)}, v.data(), owner);
  py::detail::array_proxy(a.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
  return a;
}

// ---- records -------------------------------------------------------------------------

struct PyRecord {
  NamedRecord named;
};

PyRecord read_record(const py::object& path_like, const std::string& units,
                     const std::optional<double>& rundays) {
  const std::string path = path_of(path_like);
  const UnitSystem u = units_of(units);
  // A header that names the other depth unit is refused by the reader, as by the batch:
  // inches read as mm would give a record 25 times too dry.
  PyRecord r;
  r.named.path = path;
  r.named.whole_file = !rundays;
  {
    py::gil_scoped_release free;
    // A file with a header alone asks for one record, so the reader says it has none.
    const std::size_t records = rundays
                                    ? rainfall_records_needed(*rundays)
                                    : std::max<std::size_t>(rainfall_file_shape(path).records, 1);
    r.named.record = read_rainfall(path, records, u);
  }
  return r;
}

PyRecord record_of_arrays(
    const py::array_t<double, py::array::c_style | py::array::forcecast>& p,
    const py::array_t<double, py::array::c_style | py::array::forcecast>& e,
    const std::optional<py::array_t<double, py::array::c_style | py::array::forcecast>>& t,
    const std::string& unit, const py::object& start, const std::string& station,
    const std::string& time_basis) {
  if (p.ndim() != 1 || e.ndim() != 1 || (t && t->ndim() != 1)) {
    throw Error("precipitation, pet and time must be one-dimensional arrays");
  }
  const auto n = static_cast<std::size_t>(p.size());
  if (static_cast<std::size_t>(e.size()) != n || (t && static_cast<std::size_t>(t->size()) != n)) {
    throw Error("precipitation, pet and time must be arrays of one length; they have " +
                std::to_string(p.size()) + ", " + std::to_string(e.size()) +
                (t ? ", " + std::to_string(t->size()) : std::string(" and no time")));
  }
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
  auto rec = std::make_shared<RainfallRecord>();
  rec->time.resize(n);
  rec->precipitation.resize(n);
  rec->pet.resize(n);
  const double* pp = p.data();
  const double* ep = e.data();
  for (std::size_t i = 0; i < n; ++i) {
    const double time = t ? t->data()[i] : static_cast<double>(i);
    if (!(std::fabs(time - static_cast<double>(i)) <= 1e-9)) {
      throw Error("record times must be 0, 1, 2, ... hours; time[" + std::to_string(i) + "] is " +
                  number_text(time) + ", expected " + std::to_string(i));
    }
    for (const auto& [name, value] : {std::pair{"precipitation", pp[i]}, std::pair{"pet", ep[i]}}) {
      if (!(value >= 0 && value <= most)) {
        throw Error(std::string(name) + "[" + std::to_string(i) + "] = " + number_text(value) +
                    " is outside the allowed range: a number from 0 to " + number_text(most) +
                    " (" + unit + " in an hour)");
      }
    }
    rec->time[i] = time;
    rec->precipitation[i] = unit == "cm" ? pp[i] : rainfall_depth_cm(file_units, pp[i]);
    rec->pet[i] = unit == "cm" ? ep[i] : rainfall_depth_cm(file_units, ep[i]);
  }
  rec->source_units = unit;
  rec->station = station;
  rec->time_basis = time_basis;
  if (!start.is_none()) {
    RecordStart s;
    s.year = start.attr("year").cast<int>();
    s.month = start.attr("month").cast<int>();
    s.day = start.attr("day").cast<int>();
    s.hour = py::hasattr(start, "hour") ? start.attr("hour").cast<int>() : 0;
    s.minute = py::hasattr(start, "minute") ? start.attr("minute").cast<int>() : 0;
    rec->start = s;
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
  s.path = path_of(path_like);
  py::gil_scoped_release free;
  s.table = read_checked_soils_table(s.path);
  return s;
}

constexpr const char* kSoilsTable = "soilsQAV.txt";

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
  KeywordDesign design;
};

double number_of(const std::string& name, const py::handle& value) {
  // Python's bool is an int; a design value is never one.
  if (!py::isinstance<py::bool_>(value)) {
    try {
      return value.cast<double>();
    } catch (const py::cast_error&) {
    }
  }
  throw Error("design value " + name + " must be a number, not " +
              std::string(py::str(py::repr(value))));
}

PyDesign design_of_kwargs(const std::string& units, const py::kwargs& values) {
  std::vector<std::pair<std::string, double>> list;
  for (const auto& [key, value] : values) {
    const std::string name = py::str(key);
    list.emplace_back(name, number_of(name, value));
  }
  // Checked now, so that a mistake shows where the design is written, not where it runs.
  KeywordDesign design = keyword_design(list, units_of(units));
  check_keyword_design(design);
  return PyDesign{std::move(design)};
}

std::vector<KeywordDesign> designs_of(const py::object& designs) {
  std::vector<KeywordDesign> list;
  if (py::isinstance<PyDesign>(designs)) {
    list.push_back(designs.cast<const PyDesign&>().design);
    return list;
  }
  for (const py::handle d : designs) {
    if (!py::isinstance<PyDesign>(d)) {
      throw Error("designs must be pondara.Design objects, not " +
                  std::string(py::str(py::type::of(d).attr("__name__"))));
    }
    list.push_back(d.cast<const PyDesign&>().design);
  }
  return list;
}

std::vector<NamedRecord> records_of(const py::object& records) {
  std::vector<NamedRecord> list;
  if (py::isinstance<PyRecord>(records)) {
    list.push_back(records.cast<const PyRecord&>().named);
    return list;
  }
  for (const py::handle r : records) {
    if (!py::isinstance<PyRecord>(r)) {
      throw Error("records must be pondara.Record objects (pondara.read_rainfall), not " +
                  std::string(py::str(py::type::of(r).attr("__name__"))));
    }
    list.push_back(r.cast<const PyRecord&>().named);
  }
  if (list.empty()) throw Error("no record given");
  return list;
}

unsigned jobs_of(const std::optional<int>& jobs) {
  if (!jobs) return 0;
  if (*jobs < 1)
    throw Error("jobs = " + std::to_string(*jobs) + " must be 1 or more (None: every core)");
  return static_cast<unsigned>(*jobs);
}

// ---- results -------------------------------------------------------------------------

struct PyResults {
  DesignRun run;
  KeywordDesign design;
};

struct PySizing {
  Sizing sizing;
  KeywordDesign design;  // at the size found (hi when none works)
  std::string vary;
};

py::dict results_dict(const RunResults& r, const StudyMetrics& m) {
  py::dict d;
  for (const ResultField& f : kResultFields) d[f.name] = r.*f.member;
  for (const MetricField& f : kMetricFields) d[f.name] = m.*f.member;
  return d;
}

constexpr const char* kHourlyNames[] = {"time_h",   "runon",    "ponding",  "infiltration",
                                        "runoff",   "drain",    "recharge", "et",
                                        "theta_rz", "theta_sz", "theta_cz"};

py::object hourly_of(const PyResults& r) {
  if (r.run.hourly.empty()) return py::none();
  py::dict d;
  const std::size_t rows = r.run.hourly.size();
  for (std::size_t c = 0; c < std::size(kHourlyNames); ++c) {
    py::array_t<double> a(static_cast<py::ssize_t>(rows));
    double* out = a.mutable_data();
    for (std::size_t k = 0; k < rows; ++k) out[k] = r.run.hourly[k][c];
    d[kHourlyNames[c]] = a;
  }
  return d;
}

std::string design_repr(const KeywordDesign& d) {
  std::string text = std::string("Design(units='") + unit_system_name(d.units) + "'";
  for (const std::string& name : design_names()) {
    const auto it = d.values.find(name);
    if (it != d.values.end()) text += ", " + name + "=" + number_text(it->second);
  }
  return text + ")";
}

// A design value in the design's units: as given, or the batch's default, or (Arg) from Rd.
py::object design_value(const KeywordDesign& d, const std::string& name) {
  const std::string model = *model_name(name);
  if (model == "Rd") {
    if (!d.has("Rd")) return py::none();
    return py::float_(d.values.at("Rd"));
  }
  if (model == "rundays" && !d.has("rundays")) return py::none();  // the whole record
  const Design own = design_in_own_units(d, d.has("rundays") ? d.values.at("rundays") : 0);
  for (const auto& [key, value] :
       {std::pair{"Sd", own.Sd}, std::pair{"avet", own.avet}, std::pair{"rundays", own.rundays},
        std::pair{"dmin", own.dmin}, std::pair{"Srz", own.Srz}, std::pair{"St", own.St},
        std::pair{"Rsoilnumber", own.Rsoilnumber}, std::pair{"Ssoilnumber", own.Ssoilnumber},
        std::pair{"Nsoilnumber", own.Nsoilnumber}, std::pair{"Krz", own.Krz},
        std::pair{"Kst", own.Kst}, std::pair{"Kcz", own.Kcz}, std::pair{"Urate", own.Urate},
        std::pair{"CN", own.CN}, std::pair{"EIA", own.EIA}, std::pair{"Arg", own.Arg},
        std::pair{"TribA", own.TribA}}) {
    if (model == key) return py::float_(value);
  }
  return py::none();
}

}  // namespace

PYBIND11_MODULE(pondara, m) {
  m.doc() =
      "Pondara: the water balance of rain gardens and bioretention basins, from Python.\n\n"
      "read_rainfall() reads a record, Design() describes a facility, simulate() runs one\n"
      "design, run() runs many side by side and size() finds the smallest facility that\n"
      "meets targets such as 'overflows_per_year<=2'. Errors raise pondara.Error.";
  m.attr("__version__") = PONDARA_VERSION;
  static py::exception<Error> error(m, "Error", PyExc_ValueError);
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const Error& e) {
      error(e.what());
    }
  });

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
                               return view(self.cast<const PyRecord&>().named.record->time, self);
                             })
      .def_property_readonly(
          "precipitation",
          [](py::object self) {
            return view(self.cast<const PyRecord&>().named.record->precipitation, self);
          },
          "[cm per hour]")
      .def_property_readonly(
          "pet",
          [](py::object self) {
            return view(self.cast<const PyRecord&>().named.record->pet, self);
          },
          "[cm per hour]")
      .def_property_readonly("path", [](const PyRecord& r) { return r.named.path; })
      .def_property_readonly("source_units",
                             [](const PyRecord& r) { return r.named.record->source_units; })
      .def_property_readonly("station", [](const PyRecord& r) { return r.named.record->station; })
      .def_property_readonly("time_basis",
                             [](const PyRecord& r) { return r.named.record->time_basis; })
      .def_property_readonly("start",
                             [](const PyRecord& r) -> py::object {
                               const auto& s = r.named.record->start;
                               if (!s) return py::none();
                               return py::module_::import("datetime")
                                   .attr("datetime")(s->year, s->month, s->day, s->hour, s->minute);
                             })
      .def_property_readonly(
          "days", [](const PyRecord& r) { return whole_record_rundays(r.named.record->size()); },
          "The run length of the whole record [days].")
      .def("__len__", [](const PyRecord& r) { return r.named.record->size(); })
      .def("__repr__", [](const PyRecord& r) {
        return "Record(" + std::to_string(r.named.record->size()) + " hours" +
               (r.named.path.empty() ? std::string() : " from '" + r.named.path + "'") + ")";
      });

  m.def("read_rainfall", &read_record, py::arg("path"), py::kw_only(), py::arg("units") = "si",
        py::arg("rundays") = py::none(),
        "Reads a rainfall file (header line, then time [h], precipitation and PET per hour, "
        "in mm for units='si' or inches for units='us'), as the batch reads it. With rundays "
        "only the records such a run reads; else the whole file.");

  py::class_<PySoils>(m, "Soils", "The soils table (soilsQAV.txt), read and checked.")
      .def_property_readonly("path", [](const PySoils& s) { return s.path; })
      .def("__repr__", [](const PySoils& s) { return "Soils('" + s.path + "')"; });
  m.def("read_soils", &read_soils, py::arg("path") = "soilsQAV.txt",
        "Reads and checks a soils table, for runs that should not read it each time.");

  py::class_<PyDesign> design(
      m, "Design",
      "A facility on its site. Keywords are the model's names (dmin, Srz, St, Nsoilnumber, "
      "Kcz, Urate, CN, EIA, Arg, TribA, Sd, Krz, Kst, Rsoilnumber, Ssoilnumber, rundays, "
      "avet) or the batch's (Nsoil, Rd: facility area in % of the tributary area). SI: cm, "
      "cm/h, %, m2; units='us': in, in/h, %, ft2 for Arg and acres for TribA. Omitted values "
      "are the batch's (Sd 0.35 cm, Krz 10, Kst 15, soils 2 and 1, TribA 1000 m2); rundays "
      "omitted runs the whole record.");
  design.def(py::init(&design_of_kwargs), py::kw_only(), py::arg("units") = "si")
      .def_property_readonly("units",
                             [](const PyDesign& d) { return unit_system_name(d.design.units); })
      .def(
          "replace",
          [](const PyDesign& d, const py::kwargs& values) {
            KeywordDesign changed = d.design;
            for (const auto& [key, value] : values) {
              const std::string name = py::str(key);
              changed = changed.with(name, number_of(name, value));
            }
            check_keyword_design(changed);
            return PyDesign{changed};
          },
          "The same design with some values changed (Rd and Arg replace each other).")
      .def(
          "as_dict",
          [](const PyDesign& d) {
            py::dict out;
            for (const auto& [name, value] : d.design.values) out[name.c_str()] = value;
            return out;
          },
          "The values given, by model name.")
      .def("__repr__", [](const PyDesign& d) { return design_repr(d.design); })
      .def("__eq__", [](const PyDesign& a, const PyDesign& b) {
        return a.design.units == b.design.units && a.design.values == b.design.values;
      });
  for (const std::string& name : design_names()) {
    design.def_property_readonly(
        name.c_str(), [name](const PyDesign& d) { return design_value(d.design, name); });
  }

  py::class_<PyResults> results(
      m, "Results",
      "The twelve results (Dprecip ... inot, depths in the design's units) and the "
      "design-study metrics of one run.");
  for (const ResultField& f : kResultFields) {
    const auto member = f.member;
    results.def_property_readonly(f.name,
                                  [member](const PyResults& r) { return r.run.results.*member; });
  }
  for (const MetricField& f : kMetricFields) {
    const auto member = f.member;
    results.def_property_readonly(f.name,
                                  [member](const PyResults& r) { return r.run.metrics.*member; });
  }
  results.def_property_readonly("design", [](const PyResults& r) { return PyDesign{r.design}; })
      .def_property_readonly("rundays", [](const PyResults& r) { return r.run.design.rundays; })
      .def_property_readonly(
          "Arg", [](const PyResults& r) { return r.run.design.Arg; },
          "The facility area as run (m2, or ft2 for US units).")
      .def_property_readonly(
          "hourly", &hourly_of,
          "With hourly=True: the hourly water balance as numpy arrays (time_h, runon, ponding, "
          "infiltration, runoff, drain, recharge, et in the design's depth unit; theta_rz, "
          "theta_sz, theta_cz), the numbers of the batch's _WB file.")
      .def("as_dict", [](const PyResults& r) { return results_dict(r.run.results, r.run.metrics); })
      .def("__repr__", [](const PyResults& r) {
        std::string text = "Results(";
        for (const ResultField& f : kResultFields) {
          text += std::string(f.name) + "=" + number_text(r.run.results.*f.member) + ", ";
        }
        return text + "overflows_per_year=" + number_text(r.run.metrics.overflows_per_year) + ")";
      });

  m.def(
      "simulate",
      [](const PyDesign& d, const PyRecord& r, bool hourly, const py::object& soils) {
        const SoilsTable table = soils_of(soils);
        PyResults out{{}, d.design};
        py::gil_scoped_release free;
        out.run = run_design(d.design, r.named, table, hourly);
        return out;
      },
      py::arg("design"), py::arg("record"), py::arg("hourly") = false, py::kw_only(),
      py::arg("soils") = kSoilsTable,
      "Runs one design on a record. soils: the soils table or its path (default: "
      "soilsQAV.txt in the current folder, as the batch).");

  m.def(
      "run",
      [](const py::object& designs, const py::object& records, std::optional<int> jobs,
         const py::object& soils) {
        const std::vector<KeywordDesign> list = designs_of(designs);
        const std::vector<NamedRecord> recs = records_of(records);
        const SoilsTable table = soils_of(soils);
        const unsigned threads = jobs_of(jobs);
        std::vector<DesignRun> runs;
        {
          py::gil_scoped_release free;
          runs = run_designs(list, recs, table, threads);
        }
        std::vector<PyResults> out;
        for (std::size_t i = 0; i < runs.size(); ++i) out.push_back({std::move(runs[i]), list[i]});
        return out;
      },
      py::arg("designs"), py::arg("records"), py::arg("jobs") = py::none(), py::kw_only(),
      py::arg("soils") = kSoilsTable,
      "Runs designs side by side in threads (jobs; None = every core): design i on "
      "records[i], or all on one record. Results in the designs' order; the first failing "
      "design raises, named as run i + 1.");

  py::class_<PySizing>(m, "Sizing", "The smallest value of one design input meeting targets.")
      .def_property_readonly("found", [](const PySizing& s) { return s.sizing.found; })
      .def_property_readonly(
          "value",
          [](const PySizing& s) -> py::object {
            if (!s.sizing.found) return py::none();
            return py::float_(s.sizing.value);
          },
          "The size found, None when no size in the range meets every target.")
      .def_property_readonly("vary", [](const PySizing& s) { return s.vary; })
      .def_property_readonly(
          "design", [](const PySizing& s) { return PyDesign{s.design}; },
          "The design at the size found (at the range's top when none).")
      .def_property_readonly(
          "results",
          [](const PySizing& s) {
            PyResults r;
            r.run.results = s.sizing.at.results;
            r.run.metrics = s.sizing.at.metrics;
            r.run.design = s.sizing.at.design;
            r.design = s.design;
            return r;
          },
          "Results and metrics at that size (at the range's top when none works).")
      .def_property_readonly("simulations", [](const PySizing& s) { return s.sizing.simulations; })
      .def_property_readonly(
          "why", [](const PySizing& s) { return s.sizing.why; },
          "When none works: the targets that fail at the range's top.")
      .def_property_readonly("warnings", [](const PySizing& s) { return s.sizing.warnings; })
      .def("__repr__", [](const PySizing& s) {
        if (!s.sizing.found) return "Sizing(none: " + s.sizing.why + ")";
        return "Sizing(" + s.vary + "=" + number_text(s.sizing.value) + ", " +
               std::to_string(s.sizing.simulations) + " simulations)";
      });

  m.def(
      "size",
      [](const py::object& designs, const py::object& records, const py::object& targets,
         const std::string& vary, const std::optional<std::pair<double, double>>& range,
         double tolerance, std::optional<int> jobs, const py::object& soils) -> py::object {
        SizingRequest request;
        if (py::isinstance<py::str>(targets)) {
          request.targets.push_back(parse_target(targets.cast<std::string>()));
        } else {
          for (const py::handle t : targets) {
            request.targets.push_back(parse_target(py::str(t).cast<std::string>()));
          }
        }
        if (request.targets.empty()) throw Error("no target given, e.g. 'overflows_per_year<=2'");
        request.vary = vary;
        if (range) {
          request.range = {range->first, range->second, tolerance};
        } else if (model_name(vary) == std::optional<std::string>("Rd")) {
          request.range = {1, 50, tolerance};
        } else {
          throw Error("size by " + vary + " needs a range=(lo, hi); only Rd has one (1 to 50 %)");
        }
        const bool one = py::isinstance<PyDesign>(designs);
        const std::vector<KeywordDesign> list = designs_of(designs);
        const std::vector<NamedRecord> recs = records_of(records);
        const SoilsTable table = soils_of(soils);
        const unsigned threads = jobs_of(jobs);
        std::vector<Sizing> sizings;
        {
          py::gil_scoped_release free;
          sizings = size_designs(list, recs, table, request, threads);
        }
        std::vector<PySizing> out;
        for (std::size_t i = 0; i < sizings.size(); ++i) {
          out.push_back({sizings[i], list[i].with(vary, sizings[i].value), vary});
        }
        if (one) return py::cast(out.front());
        return py::cast(out);
      },
      py::arg("designs"), py::arg("records"), py::arg("targets"), py::kw_only(),
      py::arg("vary") = "Rd", py::arg("range") = py::none(), py::arg("tolerance") = 0.1,
      py::arg("jobs") = py::none(), py::arg("soils") = kSoilsTable,
      "The smallest value of `vary` (default Rd, range 1 to 50 %) for which every target "
      "holds, e.g. targets=['overflows_per_year<=2', 'max_ponding_h<=48']: the range ends "
      "first, then its quarters (a warning when a target is not monotone there), then "
      "bisection to `tolerance`. One Design gives one Sizing, a list a list, side by side.");
}
