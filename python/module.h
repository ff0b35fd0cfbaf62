// What the parts of the Python module `pondara` share: the objects it hands to Python
// (records, soils, designs, results, sizings, pollutants), the converters of its arguments,
// and the add_* function by which each part adds its classes and functions to the module.
// The module is made in parts so that its compilers run side by side; this header is theirs
// alone.

#pragma once

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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

namespace pondara::python {

namespace py = pybind11;
using namespace pondara::studies;

constexpr const char* kSoilsTable = "soilsQAV.txt";

// ---- the objects handed to Python ------------------------------------------------------

struct PyRecord {
  Rain rain;
};

struct PySoils {
  SoilsTable table;
  std::string path;
};

struct PyDesign {
  StudyDesign design;
};

struct PyPollutant {
  Pollutant pollutant;
};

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

// ---- converters (convert.cpp) ----------------------------------------------------------

UnitSystem units_of(const std::string& text);
std::string type_name(const py::handle& h);
// A file name as os.fspath takes it; anything else is named as the argument it was given
// for, not by the TypeError of deep inside.
std::string path_of(const py::object& path, const char* argument = "path");
// Throws Error naming `argument` unless `value` can be iterated over.
void check_iterable(const py::handle& value, const char* argument, const char* what);
py::object text_or_none(const std::string& text);

// pondara.PlausibilityWarning, set when the module is made.
extern PyObject* plausibility_warning;
// The site's doubts as warnings.warn(..., pondara.PlausibilityWarning), or with strict the
// first as pondara.Error: the command's --strict.
void warn_doubts(const StudySite& site, bool strict);
// The targets' doubts (a percentage given as a fraction) told as the site's are.
void warn_target_doubts(const std::vector<Target>& targets, bool strict);

// A design value as Python gives it: a number, or "auto" (nothing) for Kcz.
std::optional<double> value_of(const std::string& name, const py::handle& value);
std::vector<NamedValue> values_of(const py::kwargs& kwargs);
std::vector<StudyDesign> designs_of(const py::object& designs);
// Gives each design its records: `records` None keeps the designs' own (read_designs);
// one Record, or one list of Records, serves every design; otherwise entry i is design
// i's. A single design takes a list of Records as its years.
void give_records(std::vector<StudyDesign>& designs, const py::object& records, bool single);
// The site of a study call: its designs with their records, the soils, and the doubts
// about them warned of (or, strict, refused) before anything runs.
StudySite site_of(std::vector<StudyDesign> designs, const py::object& records, bool single,
                  const py::object& soils, bool strict,
                  const std::vector<Pollutant>& pollutants = {});
// The site of a sizing or an uncertainty study: `designs` one Design or many, each with the
// pollutants given, once every target on a pollutant's column names one of them.
StudySite study_site_of(const py::object& designs, const py::object& records,
                        const py::object& soils, bool strict, const py::object& pollutants,
                        const std::vector<Target>& targets);

constexpr const char* kTargetsWhat = "a text such as 'overflows_per_year<=2' or a list of them";
constexpr const char* kUncertainWhat = "a text such as 'Kcz=lognormal(auto,3)' or a list of them";

// Texts as the command line writes them (targets, uncertain inputs): one text, or a list.
std::vector<std::string> texts_of(const py::object& texts, const char* argument, const char* what);
std::vector<Target> targets_of(const py::object& targets);
// A count given as a Python int: a negative one is refused with the range its keyword
// takes, where a C++ size would only say the arguments do not match.
std::size_t count_given(long long value, const char* keyword, int least);

// A check that does not apply (no design storm, no rain day) is None, as RESULTS.csv leaves
// its cell empty.
py::object value_or_none(double v);
// pandas is a convenience, not a dependency: imported when a table is asked for.
py::module_ pandas();
// A column of the results table: numbers as floats (NaN where a cell is empty), or, when
// a cell is not a number, the cells as written (None where empty).
py::object column_of(const std::vector<std::vector<std::string>>& rows, std::size_t c);

// ---- converters of the parts -----------------------------------------------------------

// A soils argument: a table read before, or the path of one (records.cpp).
SoilsTable soils_of(const py::object& soils);
// pollutants= as a script gives it: Pollutant objects or the command line's texts
// ("TSS:emc=60,effluent=10"), one or a list (pollutants.cpp).
std::vector<Pollutant> pollutants_of(const py::object& given);
// costs= as a script gives it: None, a cost table's path, or a dict of its items and values
// ({'surface[$/m2]': 60, ...}), read by the cost table's one reader either way.
std::optional<CostRates> costs_of(const py::object& costs);
// The design's costs by part, as the report itemises them.
py::dict cost_dict(const CostRates& rates, const StudyDesign& design, const Evaluation& e);
// An hourly row's columns, named as the output schema names them (results.cpp).
py::dict hourly_dict(const std::vector<HourRow>& rows);
// Results, Sizings, or a list of either, as one table (frames.cpp).
py::object frame_of(const py::object& results);
py::object hourly_frame_of(const PyResults& r);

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

// ---- the parts, each adding its classes and functions to the module ---------------------

void add_error(py::module_& m);        // binding.cpp
void add_records(py::module_& m);      // records.cpp
void add_soils(py::module_& m);        // records.cpp
void add_designs(py::module_& m);      // records.cpp
void add_results(py::module_& m);      // results.cpp
void add_frames(py::module_& m);       // frames.cpp
void add_runs(py::module_& m);         // runs.cpp
void add_sweep(py::module_& m);        // runs.cpp
void add_sizing(py::module_& m);       // sizing.cpp
void add_uncertainty(py::module_& m);  // uncertainty.cpp
void add_pollutants(py::module_& m);   // pollutants.cpp

}  // namespace pondara::python
