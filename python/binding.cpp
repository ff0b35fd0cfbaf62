// The Python module `pondara`: records, named designs, runs, sweeps and sizing over the
// design-study engine (shell/studies), the one the run, sweep and size commands use. This
// file only converts between Python and the engine's calls, and lets go of the GIL while
// they run. Each topic's classes and functions are in a file of their own (python/*.cpp,
// sharing python/module.h); this one makes the error type and the module.

// pybind11 (Python.h) before the standard headers, as Python asks.
#include "python/module.h"

#include <cctype>
#include <string>
#include <string_view>
#include <utility>

namespace pondara::python {

namespace {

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

}  // namespace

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

}  // namespace pondara::python

PYBIND11_MODULE(pondara, m) {
  using namespace pondara::python;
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
