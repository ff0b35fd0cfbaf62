#include "model/loop/time_loop.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "model/loop/green_ampt.h"
#include "model/record_cursor.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/interpolation.h"

namespace pondara {
namespace {

class TimeLoop {
 public:
  TimeLoop(const Design& in, const RunSetup& s, const Forcing& fc, const LoopOptions& opt)
      : in_(in),
        s_(s),
        fc_(fc),
        opt_(opt),
        dt_(fc.grid.dt),
        p_(ColumnParameters::from(s, in.Srz, in.Arg, fc.grid.dt)),
        soil_{s.layers.KSAT[0], s.layers.NSAT[0], std::fabs(s.hwf)},
        pet_(fc.record_time, fc.record_pet) {
    out_.column.theta_RZ = s.layers.theta_init[0];
    out_.column.theta_TZ = s.layers.theta_init[1];
    out_.column.theta_CZ = s.layers.theta_init[2];
    out_.hp = s.hp_0;
  }

  LoopOutcome run() {
    double& t = out_.t;
    std::size_t& n = out_.n;
    const double stime = fc_.grid.stime;
    t = 0;
    n = 1;
    out_.tcpu = thread_cpu_time_seconds();
    while (t < stime) {
      change_conductivity_when_due();
      if (fc_.indstorm[n - 1] == 1) {
        ga_.reset(out_.column.theta_RZ);
        // A phase lasts while the flag is set or water stays ponded, and may take a step
        // that starts exactly at stime.
        while ((fc_.indstorm[n - 1] == 1 || ga_.ponding == 1) && t <= stime) {
          change_conductivity_when_due();
          storm_step();
          if (opt_.stop && decided()) {
            out_.stopped = true;
            return finish();
          }
          if (t > stime) break;
        }
      } else {
        inter_storm_step();
      }
    }
    out_.surv.finalise(t);
    return finish();
  }

 private:
  double inp(std::size_t k) const { return fc_.inp[k - 1]; }

  LoopOutcome finish() {
    out_.work.soil_evaluations = out_.column.soil_evaluations;
    out_.work.integrations = ga_.integrations;
    out_.work.integrator_steps = ga_.integrator_steps;
    out_.work.integrator_evaluations = ga_.integrator_evaluations;
    return std::move(out_);
  }

  void change_conductivity_when_due() {
    const auto& changes = opt_.root_zone_conductivity;
    if (next_change_ == changes.size() || out_.t < changes[next_change_].first) return;
    const double Krz = changes[next_change_++].second;
    p_.L.KSAT[0] = Krz;
    soil_.Ks = Krz;
    out_.column.rate_memo[0].valid = false;  // the memo's rate is of the old conductivity
  }

  bool decided() const {
    const EpisodeCounter& ponded = out_.surv.ponded;
    RunningCounts c;
    c.overflows = out_.surv.overflow.count();
    c.longest_ponding_h = ponded.current > ponded.longest ? ponded.current : ponded.longest;
    c.ponded_h = ponded.total;
    c.t = out_.t;
    return (*opt_.stop)(c);
  }

  void storm_step() {
    SoilColumn& c = out_.column;
    double& hp = out_.hp;
    const std::size_t n = out_.n;
    const double t = out_.t;

    // S1: infiltration capacity.
    GreenAmptStep step{inp(n), n > 1 ? inp(n - 1) : 0.0, n == 1, hp, t, dt_};
    bool pre_ponding = false;
    double f = infiltration_capacity(ga_, step, soil_, pre_ponding);
    if (pre_ponding && opt_.echo) display_long(*opt_.echo, "ans", inp(n));

    // S2: no more than the water on hand, and the cap a saturated column set.
    f = std::fmin(inp(n) + hp / dt_, f);
    if (c.flim > 0) f = std::fmin(c.flim, f);

    // S3-S7: the soil column.
    percolation_rates(c, p_);
    apply_percolation_caps(c, StepKind::Storm);
    underdrain_capacity(c, p_, hp);
    underdrain_flow(c, p_);
    update_layers(c, p_, StepKind::Storm, f);
    lower_bound_corrections(c, p_, StepKind::Storm);
    c.flim = c.perc1lim = c.perc2lim = c.perc3lim = 0;
    saturation_cascade(c, p_, StepKind::Storm, f);

    // S8: surface balance.
    const double hpold = hp;
    hp = hp + dt_ * (inp(n) - f);
    if (hp <= 0) {
      hp = 0;
      ga_.ponding = 0;
    } else {
      ga_.ponding = 1;
    }

    // S9: overflow. hp - dt*roff lands on dmin only up to rounding, and the full-basin
    // counter sees that last bit, so the subtraction stays as it is.
    double roff = 0;
    if (hp > in_.dmin) {
      roff = (hp - in_.dmin) / dt_;
      hp = hp - dt_ * roff;
    }

    if (roff != 0 && opt_.overflow_steps) out_.overflow_steps.emplace_back(n, roff);

    // S10: running volumes.
    book_volumes(inp(n), roff, f, c.uflow, 0.0);

    // S11: survivability counters.
    count_layers(t);
    out_.surv.overflow.step(hpold >= in_.dmin, hp >= in_.dmin, t, dt_);
    out_.surv.ponded.step(hpold > 0, hp > 0, t, dt_);

    // S12, S13.
    finish_step(f, roff, 0.0);
  }

  void inter_storm_step() {
    SoilColumn& c = out_.column;
    const std::size_t n = out_.n;
    const double t = out_.t;

    const double f = 0;  // I1
    const double roff = 0;
    percolation_rates(c, p_);                         // I2
    underdrain_capacity(c, p_, out_.hp);              // I3
    apply_percolation_caps(c, StepKind::InterStorm);  // I4
    underdrain_flow(c, p_);                           // I5
    const double Pevap = pet_.at(t);
    c.et = evapotranspiration(c.theta_RZ, Pevap, p_);      // I6
    update_layers(c, p_, StepKind::InterStorm, f);         // I7
    lower_bound_corrections(c, p_, StepKind::InterStorm);  // I8
    c.perc1lim = c.perc2lim = c.perc3lim = 0;              // I9: flim keeps its value
    double unused_f = 0;
    saturation_cascade(c, p_, StepKind::InterStorm, unused_f);

    book_volumes(inp(n), roff, f, c.uflow, c.et);  // I10
    count_layers(t);                               // I11
    finish_step(f, roff, c.et);                    // I12, I13
  }

  // Adds the step's volumes [m3]; the rates are in cm/h over the facility area.
  void book_volumes(double inflow, double roff, double f, double uflow, double et) {
    const double A = s_.A_perv;
    out_.V_inp = out_.V_inp + inflow / 100 * A * dt_;
    out_.V_roff = out_.V_roff + roff / 100 * A * dt_;
    out_.V_inf = out_.V_inf + f / 100 * A * dt_;
    out_.V_ud = out_.V_ud + uflow / 100 * A * dt_;
    out_.V_et = out_.V_et + et / 100 * A * dt_;
  }

  void count_layers(double t) {
    const SoilColumn& c = out_.column;
    const SoilLayers& L = s_.layers;
    Survivability& sv = out_.surv;
    const double rz_sat = s_.nsfactor * L.NSAT[0];
    const double rz_wilt = s_.nwiltfactor * s_.rzwilt;
    const double tz_sat = s_.nsfactor * L.NSAT[1];
    sv.rz_saturated.step(c.theta_RZold > rz_sat, c.theta_RZ > rz_sat, t, dt_);
    sv.rz_wilting.step(c.theta_RZold < rz_wilt, c.theta_RZ < rz_wilt, t, dt_);
    sv.tz_saturated.step(c.theta_TZold > tz_sat, c.theta_TZ > tz_sat, t, dt_);
  }

  // Hourly record, the recharge sum, then on to the next step.
  void finish_step(double f, double roff, double et) {
    const SoilColumn& c = out_.column;
    out_.perc3_sum = out_.perc3_sum + c.perc3;
    if (opt_.loads) {
      const std::size_t k = out_.n - 1;
      opt_.loads->step(out_.t, fc_.inp_rain[k], fc_.inp_impervious[k], fc_.inp_pervious[k], roff,
                       c.uflow, c.perc3);
    }
    if (opt_.record) {
      out_.hourly.add(out_.t, {inp(out_.n), c.uflow, f, roff, et, c.perc3}, out_.hp, c.theta_RZ,
                      c.theta_TZ, c.theta_CZ);
    }
    out_.t = out_.t + dt_;
    out_.n = out_.n + 1;
  }

  const Design& in_;
  const RunSetup& s_;
  const Forcing& fc_;
  const LoopOptions& opt_;
  const double dt_;
  ColumnParameters p_;   // changes only with the root zone's conductivity
  SoilParameters soil_;  // likewise
  std::size_t next_change_ = 0;
  RecordCursor pet_;  // steps only move forward in time
  GreenAmptState ga_;
  LoopOutcome out_;
};

}  // namespace

std::vector<HourFlows> hourly_flows(const Forcing& fc, const LoopOutcome& loop) {
  // The hourly record's arithmetic step by step: each step's depth is its rate / 4 in one
  // of four slots, and a row sums the slots left to right from 0 whenever a step starts on
  // a whole hour. Steps without overflow put +0 in their slot, which changes no sum.
  std::vector<HourFlows> rows;
  const std::size_t steps = loop.n - 1;
  rows.reserve(steps / 4 + 1);
  std::array<double, 4> inflow{}, overflow{};
  std::size_t s = 0;
  auto next_overflow = loop.overflow_steps.begin();
  const auto no_overflow = loop.overflow_steps.end();
  const double dt = fc.grid.dt;
  double t = 0;
  for (std::size_t n = 1; n <= steps; ++n) {
    inflow[s] = fc.inp[n - 1] / 4;
    double roff = 0;
    if (next_overflow != no_overflow && next_overflow->first == n) roff = (next_overflow++)->second;
    overflow[s] = roff / 4;
    ++s;
    // The loop's t is (n - 1) dt exactly (dt is 15 min, a power of two in hours), so the
    // whole hours are every fourth step from the first; another dt asks fmod as the record.
    const bool whole_hour = dt == 0.25 ? (n - 1) % 4 == 0 : std::fmod(t, 1.0) == 0;
    if (whole_hour) {
      double in_sum = 0, over_sum = 0;
      for (double x : inflow) in_sum = in_sum + x;
      for (double x : overflow) over_sum = over_sum + x;
      rows.push_back({t, in_sum, over_sum});
      inflow.fill(0.0);
      overflow.fill(0.0);
      s = 0;
    }
    t = t + dt;
  }
  return rows;
}

LoopOutcome run_time_loop(const Design& in, const RunSetup& s, const Forcing& fc,
                          const LoopOptions& opt) {
  return TimeLoop(in, s, fc, opt).run();
}

}  // namespace pondara
