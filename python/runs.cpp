// Runs and sweeps: pondara.simulate, run and sweep.

#include "python/module.h"

namespace pondara::python {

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

}  // namespace pondara::python
