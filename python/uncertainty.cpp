// The Monte Carlo study: pondara.uncertainty.

#include "python/module.h"

namespace pondara::python {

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
        const StudySite site =
            study_site_of(designs, records, soils, strict, pollutants, s.targets);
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

}  // namespace pondara::python
