// Prints the results of every run of a batch with 17 significant digits, in the layout of
// the reference model's --dump, so the two can be compared below the summary's printed
// digits.
#include <cstdio>
#include <string>

#include "model/units.h"
#include "platform/error.h"
#include "shell/batch/batch_driver.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s WORKDIR INPUT_STEM si|us\n", argv[0]);
    return 2;
  }
  pondara::BatchSettings s;
  s.workdir = argv[1];
  s.input = argv[2];
  s.output = "full_precision_summary";
  const auto units = pondara::parse_unit_system(argv[3]);
  if (!units) {
    std::fprintf(stderr, "units must be si or us\n");
    return 2;
  }
  s.units = *units;
  s.jobs = 1;
  try {
    const pondara::BatchResult r = pondara::run_batch(s);
    for (std::size_t i = 0; i < r.rows.size(); ++i) {
      const pondara::SummaryRow& v = r.rows[i];
      std::printf("run %zu %s:", i + 1, r.stems[i].c_str());
      for (double x :
           {v.Dprecip, v.Drunon, v.Drunoff, v.Devap, v.Drecharge, v.Dudrain, v.tctpmax, v.inot}) {
        std::printf(" %.17g", x);
      }
      std::printf("\n");
    }
  } catch (const pondara::Error& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
