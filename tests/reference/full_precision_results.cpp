// Prints the results of every run of a batch with 17 significant digits, in the layout of
// the reference model's --dump, so the two can be compared below the summary's printed
// digits.
#include <cstdio>
#include <string>

#include "platform/error.h"
#include "shell/batch_driver.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s WORKDIR INPUT_STEM si|us\n", argv[0]);
    return 2;
  }
  pondara::BatchSettings s;
  s.workdir = argv[1];
  s.input = argv[2];
  s.output = "full_precision_summary";
  s.units = std::string(argv[3]) == "si" ? 1 : 2;
  s.jobs = 1;
  try {
    const pondara::BatchResult r = pondara::run_batch(s);
    for (std::size_t i = 0; i < r.rows.size(); ++i) {
      const pondara::SummaryRow& v = r.rows[i];
      // Precip Runon Runoff Evap Recharge Drain maxpond Overflows
      std::printf("run %zu %s:", i + 1, r.stems[i].c_str());
      for (std::size_t c : {9, 10, 11, 12, 13, 14, 16, 17}) std::printf(" %.17g", v[c]);
      std::printf("\n");
    }
  } catch (const pondara::Error& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
