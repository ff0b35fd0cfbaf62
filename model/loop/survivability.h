#pragma once
// Plant-survivability counters (how long the basin stays ponded or full, how long the root
// zone and storage layer stay near saturation or the root zone near wilting) and the
// hourly water-balance record.

#include <array>
#include <cstddef>
#include <vector>

namespace pondara {

// One listed episode: the start time of the step in which it ended, and its duration [h].
struct Episode {
  double end = 0;
  double duration = 0;
};

// An episode counter: total time, current episode, longest episode and, optionally, the
// list of ended episodes. An episode counts the steps that begin and end beyond the
// threshold, so the step that first crosses it adds nothing.
struct EpisodeCounter {
  bool keeps_list = true;
  double total = 0;           // [h]
  double current = 0;         // [h]
  double longest = 0;         // [h]
  std::vector<Episode> list;  // ended episodes; empty prints as the single row [0, 0]

  double count() const { return static_cast<double>(list.size()); }
  void step(bool start_beyond, bool end_beyond, double t, double dt);
  // After the run: the open episode becomes a candidate for the longest and, when the
  // listed durations fall short of the total, is listed at time t.
  void finish_listed(double t);
  void finish_longest();
};

// The full-basin counter: episodes ending within 24 h of the last listed one merge into the
// next listed episode, and none ending in the first 24 h of the run is listed on its own.
struct OverflowCounter {
  double current = 0;  // tctoverflow [h]
  double prevof = 0;   // time of the last listed episode [h]
  std::vector<Episode> list;
  double count() const { return static_cast<double>(list.size()); }
  void step(bool start_full, bool end_full, double t, double dt);
};

struct Survivability {
  EpisodeCounter rz_saturated;               // root zone near saturation
  EpisodeCounter rz_wilting;                 // root zone near the wilting point
  EpisodeCounter tz_saturated = unlisted();  // storage layer near saturation
  OverflowCounter overflow;                  // basin full to the rim
  EpisodeCounter ponded;                     // surface ponded

  // After the loop, t the time after the last step.
  void finalise(double t);

 private:
  static EpisodeCounter unlisted() {
    EpisodeCounter c;
    c.keeps_list = false;
    return c;
  }
};

// One hourly row of the water-balance record: time [h], inflow, ponding depth,
// infiltration, overflow, underdrain, recharge, ET [cm], and the three water contents.
using HourRow = std::array<double, 11>;

// Step values of the current hour, condensed into a row whenever a step starts on a whole
// hour.
class HourlyRecord {
 public:
  struct StepDepths {
    double inflow, udrain, infilt, runoff, evapot, recharge;  // rates [cm/h]
  };
  // Adds the step that started at t; writes a row when t is a whole hour. hp and the
  // contents are those at the end of the step.
  void add(double t, const StepDepths& rates, double hp, double theta_RZ, double theta_TZ,
           double theta_CZ);
  const std::vector<HourRow>& rows() const { return rows_; }
  std::vector<HourRow>& rows() { return rows_; }

 private:
  static constexpr int kSteps = 4;                     // 15-minute steps per hour
  std::array<std::array<double, kSteps>, 6> depth_{};  // per quantity, per step of the hour
  int s_ = 0;  // position of the next step within the hour (0-based)
  std::vector<HourRow> rows_;
};

}  // namespace pondara
