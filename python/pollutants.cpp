// Pollutants and costs: pondara.Pollutant, the pollutants= and costs= arguments, and the
// costs by part that Results and Sizing give.

#include <string_view>

#include "model/design_fields.h"
#include "python/module.h"

namespace pondara::python {

namespace {

// A cost table's doubt (a discount rate written as a fraction) as a PlausibilityWarning.
CostRates told_cost_doubt(CostRates rates) {
  const std::string doubt = cost_doubt(rates);
  if (!doubt.empty() && PyErr_WarnEx(plausibility_warning, ("costs=: " + doubt).c_str(), 2) != 0)
    throw py::error_already_set();
  return rates;
}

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

}  // namespace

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

// costs= as a script gives it: None, a cost table's path, or a dict of its items and values
// ({'surface[$/m2]': 60, ...}), read by the cost table's one reader either way.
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

}  // namespace pondara::python
