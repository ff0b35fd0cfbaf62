// Records, soils tables and designs: pondara.Record, read_rainfall, Soils, read_soils,
// Design and read_designs.

#include <pybind11/numpy.h>

#include "python/module.h"

namespace pondara::python {

namespace {

// A read-only array over memory `owner` keeps alive.
py::array_t<double> view(const std::vector<double>& v, const py::object& owner) {
  py::array_t<double> a({static_cast<py::ssize_t>(v.size())}, {sizeof(double)}, v.data(), owner);
  py::detail::array_proxy(a.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
  return a;
}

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

PySoils read_soils(const py::object& path_like) {
  PySoils s;
  s.path = path_of(path_like, "soils");
  py::gil_scoped_release free;
  s.table = read_checked_soils_table(s.path);
  return s;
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

}  // namespace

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

}  // namespace pondara::python
