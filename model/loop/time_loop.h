#pragma once
// The time loop: storm phases (which last while the storm flag is set or water stays
// ponded) alternate with inter-storm steps, each step of fixed length dt.

#include <cstddef>
#include <functional>
#include <ostream>
#include <utility>
#include <vector>

#include "model/design.h"
#include "model/forcing.h"
#include "model/loop/soil_column.h"
#include "model/loop/survivability.h"
#include "model/quality.h"
#include "model/setup.h"

namespace pondara {

// What a run has counted so far. Each value only grows until the run ends, where the
// results take them as they stand: inot = overflows, tctpmax = longest_ponding_h,
// tstponded = ponded_h.
struct RunningCounts {
  double overflows = 0;          // listed overflow episodes
  double longest_ponding_h = 0;  // the longest ponding episode, the one under way included
  double ponded_h = 0;           // hours ponded in all
  double t = 0;                  // time after the step [h]
};

// Asked after every storm step (the only steps that change the counts): true when the
// caller already knows what it needs of the run (a limit on a count is exceeded, say), and
// the run ends there. Its outcome is then partial and says so (LoopOutcome::stopped).
using StopRule = std::function<bool(const RunningCounts&)>;

struct LoopOptions {
  bool record = false;             // collect the hourly record
  bool overflow_steps = false;     // list the steps that overflow (LoopOutcome::overflow_steps)
  std::ostream* echo = nullptr;    // inflow echo of pre-ponding storm steps; null = silent
  const StopRule* stop = nullptr;  // null: the run goes to its end
  // (from t [h], Krz [cm/h]) in time order: the root zone's conductivity from the first step
  // at or after t (a clogging medium, year by year); empty: the set-up's throughout.
  std::vector<std::pair<double, double>> root_zone_conductivity;
  // Booked with every step's flows (forcing with its sources); null: no loads.
  LoadBook* loads = nullptr;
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
  // The steps that overflowed, in step order: (step index n, overflow rate roff [cm/h]); only
  // when LoopOptions::overflow_steps. Overflow is rare, so this stays short where the
  // hourly record holds a row per hour.
  std::vector<std::pair<std::size_t, double>> overflow_steps;
  bool stopped = false;  // ended early by LoopOptions::stop: counts and volumes are partial
  // What the method computed, for measuring it: relative conductivities evaluated, and the
  // Green-Ampt integrations with their steps (accepted and rejected) and right-hand sides.
  struct Work {
    long soil_evaluations = 0;
    long integrations = 0, integrator_steps = 0, integrator_evaluations = 0;
  } work;
};

// Two columns of the hourly record (time, inflow, overflow: its columns 0, 1 and 4), to the
// bit, rebuilt after a run from the forcing's inflow and the overflowing steps, for callers
// that need these and not the whole record (loop from a run with overflow_steps or record).
struct HourFlows {
  double t, inflow, overflow;
};
std::vector<HourFlows> hourly_flows(const Forcing& fc, const LoopOutcome& loop);

LoopOutcome run_time_loop(const Design& in, const RunSetup& s, const Forcing& fc,
                          const LoopOptions& opt);

}  // namespace pondara
