#pragma once
// The run's forcing on the 15-minute grid: rain rates, storm marks and the inflow rate onto
// the facility from its own surface and the tributary area.

#include <cstdint>
#include <vector>

#include "model/design.h"
#include "model/setup.h"
#include "model/storms.h"

namespace pondara {

inline constexpr double kStep = 15.0 / 60;  // time step dt [h]
inline constexpr double kStormGap = 6;      // dry spell that ends a facility storm [h]
inline constexpr double kPerviousGap = 24;  // dry spell that ends a curve-number storm [h]

// The time grid: tk(k) = (k - 1) dt for k = 1..m, the last one not above stime.
struct TimeGrid {
  double dt = kStep;  // [h]
  double stime = 0;   // simulated span [h]
  std::size_t m = 0;  // number of grid times
  double tk(std::size_t k) const { return static_cast<double>(k - 1) * dt; }  // 1-based
};

// The grid for `rundays` over a record whose last time is `last_record_time` [h].
TimeGrid make_time_grid(double rundays, double last_record_time);

// Rain rate at every grid time [cm/h], interpolated linearly in the record.
std::vector<double> grid_intensity(const TimeGrid& grid, const std::vector<double>& rec_time,
                                   const std::vector<double>& rec_rate);

struct Forcing {
  TimeGrid grid;
  std::vector<double> intensity;          // rain rate per step [cm/h]
  std::vector<double> inp;                // inflow rate onto the facility per step [cm/h]
  std::vector<std::uint8_t> indstorm;     // 1 where the step belongs to a storm (6-h rule)
  std::vector<StormRow> storms;           // storm table of the 6-h rule
  std::vector<StormRow> pervious_storms;  // storm table of the 24-h rule
  // The record's times and PET, which the time loop interpolates between storms [h, cm/h].
  std::vector<double> record_time;
  std::vector<double> record_pet;
  double Dprecip = 0;  // total precipitation of the record [cm]
  double Vimp = 0;     // impervious runoff over the facility area [cm]
  double Dimp = 0;     // impervious runoff over the impervious area [cm]
  double Vperv = 0;    // pervious runoff over the facility area [cm]
  double Dperv = 0;    // pervious runoff over the pervious area [cm]
  double Dbasin = 0;   // stay-on depth over the tributary area [cm]
  // The inflow's sources per step [cm/h over the facility], only when asked for (loads):
  // rain on the facility, impervious and pervious runoff.
  std::vector<double> inp_rain, inp_impervious, inp_pervious;
};

// Builds the grid, storms and inflow of a run. Throws Error when the record is too short
// for the dry spells or holds no storm. With `sources`, the inflow's sources are kept too.
Forcing build_forcing(const Design& in, const RainfallRecord& rec, const RunSetup& s,
                      bool sources = false);

// ttstorm: each storm's duration on its first step, 0 elsewhere [h].
std::vector<double> storm_durations(const Forcing& fc);

}  // namespace pondara
