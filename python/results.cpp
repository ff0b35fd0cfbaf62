// pondara.Results: the twelve results, the metrics, the costs, the hourly water balance and
// the per-year rows of one design's run.

#include <pybind11/numpy.h>

#include "python/module.h"

namespace pondara::python {

namespace {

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

py::object hourly_of(const PyResults& r) {
  const auto& hourly = r.evaluation.hourly;
  if (hourly.empty()) return py::none();
  if (hourly.size() == 1) return hourly_dict(hourly.front());
  py::list each;
  for (const auto& rows : hourly) each.append(hourly_dict(rows));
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

}  // namespace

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

}  // namespace pondara::python
