#pragma once
// Designs of the bundled example, their US customary twins, and readers for the lines of
// a written report.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/design_fields.h"
#include "model/io/contract.h"
#include "model/io/pondara_files.h"
#include "model/io/pondara_us.h"
#include "model/io/soils_reader.h"
#include "model/pondara.h"
#include "model/units.h"
#include "shell/batch/rainfall.h"
#include "tests/model/report/golden_compare.h"
#include "tests/test_paths.h"

namespace pondara::testing {

inline std::string example_file(std::string_view name) {
  return std::string(PONDARA_SOURCE_DIR) + "/examples/" + std::string(name);
}

inline ModelEnvironment example_environment() {
  ModelEnvironment env;
  env.soils_table = example_file("soilsQAV.txt");
  return env;
}

// One line of the example's run-definition file.
struct ExampleDesign {
  const char* rainfall;
  double rundays, avet, dmin, Srz, St, Nsoil, Kcz, Urate, CN, EIA, Rd;
};

// Lines 1, 4 and 7 of examples/designs.txt: no storage layer and no underdrain; a deep
// storage layer over clay with an underdrain, which ponds and overflows in its first week;
// an all-impervious catchment. `days` shortens the year to keep the files small.
inline ExampleDesign example_design(int line, double days) {
  switch (line) {
    case 1:
      return {"rain_desmoines_2005", days, 0.3, 15, 60, 0, 3, 1.09, 0, 75, 50, 10};
    case 3:
      return {"rain_columbus_1993", days, 0.3, 15, 60, 30, 6, 0.15, 2.5, 80, 70, 8};
    case 4:
      return {"rain_columbus_1993", days, 0.3, 20, 45, 45, 11, 0.03, 5, 80, 90, 5};
    case 7:
      return {"rain_columbus_1993", days, 0.3, 30, 60, 30, 2, 2.99, 0, 85, 100, 6};
    default:
      ADD_FAILURE() << "no example design line " << line;
      return {};
  }
}

// The metric model inputs the batch driver builds for a design in SI units.
inline ModelInputs metric_inputs(const ExampleDesign& d) {
  ModelInputs in;
  const std::string path = example_file(std::string(d.rainfall) + ".txt");
  in.nprecip = read_rainfall(path, rainfall_records_needed(d.rundays), UnitSystem::SI);
  in.Sd = 0.35;
  in.rundays = d.rundays;
  in.avet = d.avet;
  in.dmin = d.dmin;
  in.Srz = d.Srz;
  in.St = d.St;
  in.Rsoilnumber = 2;
  in.Ssoilnumber = 1;
  in.Nsoilnumber = d.Nsoil;
  in.Krz = 10;
  in.Kst = 15;
  in.Kcz = d.Kcz;
  in.Urate = d.Urate;
  in.CN = d.CN;
  in.EIA = d.EIA;
  in.TribA = batch_tributary_area(UnitSystem::SI);
  in.Arg = facility_area(d.Rd, Design::batch_defaults().TribA, UnitSystem::SI);
  return in;
}

// The same physical case in the US twin's units, converted with the twin's own factors
// (the inverses of those it converts back with). Rainfall and Sd stay in cm.
inline ModelInputs us_inputs_of_metric(const ModelInputs& m) {
  const double C1 = UnitTable::ft2_per_m2, C2 = UnitTable::acres_per_m2;
  const double C3 = UnitTable::in_per_cm;
  ModelInputs us = m;
  us.avet = m.avet * C3;
  us.dmin = m.dmin * C3;
  us.Srz = m.Srz * C3;
  us.St = m.St * C3;
  us.Krz = m.Krz * C3;
  us.Kst = m.Kst * C3;
  us.Kcz = m.Kcz * C3;
  us.Urate = m.Urate * C3;
  us.Arg = m.Arg * C1;
  us.TribA = m.TribA * C2;
  return us;
}

// Runs behind the files, for checks against the model's own values.
inline RunDetails metric_run(const ModelInputs& in) {
  return simulate(in, *in.nprecip, read_soils_table(example_environment().soils_table),
                  {UnitTable::pi_si, true});
}
inline RunDetails us_run(const ModelInputs& us) {
  return simulate(metric_design_of_us(us), *us.nprecip,
                  read_soils_table(example_environment().soils_table), {UnitTable::pi_us, true});
}

// The first line that starts with `prefix`; fails the test when there is none.
inline std::string line_starting(const std::string& text, std::string_view prefix) {
  for (const std::string& line : split_lines(text)) {
    if (line.starts_with(prefix)) return line;
  }
  ADD_FAILURE() << "no line starts with '" << prefix << "'";
  return {};
}

// The numbers of a line after its label (the text up to the first tab), as printed.
inline std::vector<double> numbers_after_label(const std::string& line) {
  std::vector<double> out;
  const std::size_t tab = line.find('\t');
  if (tab == std::string::npos) return out;
  const char* p = line.c_str() + tab;
  while (*p != '\0') {
    char* end = nullptr;
    const double v = std::strtod(p, &end);
    if (end == p) {
      ++p;
      continue;
    }
    out.push_back(v);
    p = end;
  }
  return out;
}

}  // namespace pondara::testing
