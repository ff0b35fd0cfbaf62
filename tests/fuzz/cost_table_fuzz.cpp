// The cost-table reader on any bytes. A table read must price in one named currency with
// every unit cost, rate and life finite and at least 0, and a life wherever there is
// maintenance; its costs of any facility are then finite too.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "input_file.h"
#include "model/cost.h"
#include "platform/error.h"
#include "shell/studies/cost_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const pondara::fuzz::InputFile file(data, size);
  try {
    const pondara::CostRates r = pondara::studies::read_cost_table(file.path());
    for (const double v : {r.surface, r.excavation, r.media, r.storage, r.underdrain, r.fixed,
                           r.maintenance, r.discount_rate, r.life}) {
      if (!std::isfinite(v) || v < 0) __builtin_trap();
    }
    if (r.currency.empty() || (r.maintenance > 0 && r.life == 0)) __builtin_trap();
    pondara::Design d;
    d.Arg = 100;
    d.dmin = 20;
    d.Srz = 45;
    d.St = 30;
    d.Urate = 1;
    const pondara::CostBreakdown c = pondara::cost_of(r, d, pondara::UnitSystem::SI);
    if (std::isnan(c.life_cycle) || c.life_cycle < 0) __builtin_trap();
  } catch (const pondara::Error&) {
  }
  return 0;
}
