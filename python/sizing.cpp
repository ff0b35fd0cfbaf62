// Sizing: pondara.Sizing and size().

#include "python/module.h"

namespace pondara::python {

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
        const StudySite site =
            study_site_of(designs, records, soils, strict, pollutants, s.targets);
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
        if (py::isinstance<PyDesign>(designs)) return py::cast(out.front());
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

}  // namespace pondara::python
