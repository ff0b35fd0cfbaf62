#include "model/loop/survivability.h"

#include <cmath>

namespace pondara {

void EpisodeCounter::step(bool start_beyond, bool end_beyond, double t, double dt) {
  if (!start_beyond) return;
  if (end_beyond) {
    total = total + dt;
    current = current + dt;
    return;
  }
  if (current > longest) longest = current;
  if (keeps_list) list.push_back({t, current});
  current = 0;
}

void EpisodeCounter::finish_longest() {
  if (current > longest) longest = current;
}

void EpisodeCounter::finish_listed(double t) {
  double listed = 0;
  for (const Episode& e : list) listed = listed + e.duration;
  if (listed < total) list.push_back({t, current});
}

void OverflowCounter::step(bool start_full, bool end_full, double t, double dt) {
  if (!start_full) return;
  if (end_full) {
    current = current + dt;
    return;
  }
  if (t > prevof + 24) {
    list.push_back({t, current});
    current = 0;
    prevof = t;
  }
}

void Survivability::finalise(double t) {
  rz_saturated.finish_longest();
  rz_saturated.finish_listed(t);
  tz_saturated.finish_longest();
  ponded.finish_longest();
  ponded.finish_listed(t);
}

void HourlyRecord::add(double t, const StepDepths& r, double hp, double theta_RZ, double theta_TZ,
                       double theta_CZ) {
  depth_[0][s_] = r.inflow / 4;
  depth_[1][s_] = r.udrain / 4;
  depth_[2][s_] = r.infilt / 4;
  depth_[3][s_] = r.runoff / 4;
  depth_[4][s_] = r.evapot / 4;
  depth_[5][s_] = r.recharge / 4;
  ++s_;
  if (std::fmod(t, 1.0) != 0) return;
  auto sum = [](const std::array<double, kSteps>& v) {
    double total = 0;
    for (double x : v) total = total + x;
    return total;
  };
  rows_.push_back({t, sum(depth_[0]), hp, sum(depth_[2]), sum(depth_[3]), sum(depth_[1]),
                   sum(depth_[5]), sum(depth_[4]), theta_RZ, theta_TZ, theta_CZ});
  for (auto& v : depth_) v.fill(0.0);
  s_ = 0;
}

}  // namespace pondara
