#pragma once
// The time loop: storm phases (which last while the storm flag is set or water stays
// ponded) alternate with inter-storm steps, each step of fixed length dt.

#include <cstddef>
#include <ostream>

#include "model/design.h"
#include "model/forcing.h"
#include "model/loop/soil_column.h"
#include "model/loop/survivability.h"
#include "model/setup.h"

namespace pondara {

struct LoopOptions {
  bool record = false;           // collect the hourly record
  std::ostream* echo = nullptr;  // inflow echo of pre-ponding storm steps; null = silent
};

struct LoopOutcome {
  double t = 0;       // time after the last step [h]
  std::size_t n = 1;  // step index as the loop leaves it: steps taken + 1
  double tcpu = 0;    // processor time when the loop started [s]
  SoilColumn column;  // final soil state
  double hp = 0;      // final ponding depth [cm]
  // Running volumes [m3].
  double V_inp = 0, V_roff = 0, V_inf = 0, V_ud = 0, V_et = 0;
  // Sum of the per-step recharge rates perc3, in step order [cm/h].
  double perc3_sum = 0;
  Survivability surv;
  HourlyRecord hourly;  // rows only when LoopOptions::record
};

LoopOutcome run_time_loop(const Design& in, const RunSetup& s, const Forcing& fc,
                          const LoopOptions& opt);

}  // namespace pondara
