#pragma once
// End-of-run totals: storage changes, the two recharge estimates, the closure checks and
// the depths the model returns.

#include "model/design.h"
#include "model/loop/time_loop.h"
#include "model/setup.h"

namespace pondara {

struct Totals {
  double DSSW1 = 0, DSSW2 = 0, DSSW3 = 0;  // soil storage change per layer [m3]
  double DSSW = 0;                         // soil storage change [m3]
  double unitSM = 0;                       // DSSW over the facility [m]
  double dVsfce = 0;                       // change of ponded storage [m3]
  double Vinsoil = 0;                      // what the surface balance says entered the soil [m3]
  double infdiff = 0;                      // (V_inf - Vinsoil) / Vinsoil [%]
  double Vr = 0;                           // recharge as the soil balance's remainder [m3]
  double V_rech = 0;                       // recharge summed from the per-step percolation [m3]
  double gwrdiff = 0;                      // (V_rech - Vr) / Vr [%]
  double unitgwr = 0;                      // mean of both recharge estimates over the facility [m]
  double dVsoil = 0;                       // infiltration - recharge - ET [m3]
  double unitet = 0, unitron = 0, unitroff = 0, unitud = 0;                           // [m]
  double Drunon = 0, Drunoff = 0, Drecharge = 0, Devap = 0, Dudrain = 0, Dstore = 0;  // [cm]
  double dVs = 0;    // inflow - overflow - infiltration [m3]
  double ttcpu = 0;  // processor time of the loop and these totals [s]
};

// tcpu_now is the processor time read when the totals are formed.
Totals end_of_run_totals(const Design& in, const RunSetup& s, const LoopOutcome& run, double dt,
                         double tcpu_now);

}  // namespace pondara
