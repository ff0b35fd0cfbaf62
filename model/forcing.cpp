#include "model/forcing.h"

#include "model/record_cursor.h"
#include "model/runoff.h"

#include <cmath>

#include "platform/error.h"
#include "platform/interpolation.h"

namespace pondara {

TimeGrid make_time_grid(double rundays, double last_record_time) {
  TimeGrid g;
  const double time = rundays * 24 * 60;  // [min]
  g.dt = 15;
  g.dt = g.dt / 60;
  g.stime = time / 60;
  if (g.stime > last_record_time) g.stime = last_record_time;
  if (!(g.stime >= 0)) {
    throw Error("simulated span must not be negative (rundays and record times)");
  }
  // dt is a power of two, so (k - 1) dt is exact and the count needs no tolerance.
  g.m = static_cast<std::size_t>(std::floor(g.stime / g.dt)) + 1;
  return g;
}

std::vector<double> grid_intensity(const TimeGrid& grid, const std::vector<double>& rec_time,
                                   const std::vector<double>& rec_rate) {
  std::vector<double> out(grid.m);
  RecordCursor record(rec_time, rec_rate);
  for (std::size_t k = 1; k <= grid.m; ++k) out[k - 1] = record.at(grid.tk(k));
  return out;
}

namespace {

double sum(const std::vector<double>& v) {
  double total = 0;
  for (double x : v) total += x;
  return total;
}

// Each step's rain as a depth [cm per step], scaled by `factor` (1 for the facility).
std::vector<double> step_depths(const std::vector<double>& intensity, double dt) {
  std::vector<double> d(intensity.size());
  for (std::size_t i = 0; i < d.size(); ++i) d[i] = dt * intensity[i];
  return d;
}

void to_rate(std::vector<double>& v, double dt) {
  for (double& x : v) x = x / dt;
}

}  // namespace

Forcing build_forcing(const Design& in, const RainfallRecord& rec, const RunSetup& s) {
  if (rec.size() == 0) throw Error("rainfall record is empty");
  if (rec.precipitation.size() != rec.size() || rec.pet.size() != rec.size()) {
    throw Error("rainfall record has columns of different lengths");
  }
  Forcing fc;
  const std::vector<double>& rec_time = rec.time;
  const std::vector<double>& rec_rate = rec.precipitation;
  fc.grid = make_time_grid(in.rundays, rec_time.back());
  const double dt = fc.grid.dt;
  fc.intensity = grid_intensity(fc.grid, rec_time, rec_rate);
  fc.Dprecip = sum(rec_rate);

  StormMarks storms = stormcheck(fc.intensity, static_cast<std::size_t>(kStormGap / dt));
  const double evap = s.Evap_imp * dt;

  // Paved surfaces: rain, storage and recovery all scaled to depths over the facility.
  std::vector<double> irain(fc.grid.m);
  for (std::size_t i = 0; i < irain.size(); ++i) irain[i] = dt * fc.intensity[i] * s.Ri;
  std::vector<double> runon1 = storageout(irain, s.Sd_imp * s.Ri, evap * s.Ri, storms.flag);
  irain = {};
  to_rate(runon1, dt);
  fc.Vimp = sum(runon1) * dt;
  fc.Dimp = s.Ri == 0 ? 0 : fc.Vimp / s.Ri;

  // The facility's own surface.
  const std::vector<double> prain = step_depths(fc.intensity, dt);  // also the pervious rain
  std::vector<double> rain = storageout(prain, s.Si_rg, evap, storms.flag);
  to_rate(rain, dt);

  // Pervious surface, storm by storm with the long dry spell.
  StormMarks pstorms = stormcheck(fc.intensity, static_cast<std::size_t>(kPerviousGap / dt));
  std::vector<double> runon2 =
      s.Rp == 0 ? storageout(prain, 0, evap, pstorms.flag) : scsii(prain, in.CN, pstorms.flag);
  for (double& x : runon2) x = s.Rp * x / dt;
  fc.Vperv = sum(runon2) * dt;
  fc.Dperv = s.Rp == 0 ? 0 : fc.Vperv / s.Rp;

  fc.Dbasin = (fc.Dprecip - fc.Dimp) * in.EIA / 100 + (fc.Dprecip - fc.Dperv) * (1 - in.EIA / 100);

  fc.inp.resize(fc.grid.m);
  for (std::size_t i = 0; i < fc.inp.size(); ++i) {
    const double runon = runon1[i] + runon2[i];
    fc.inp[i] = rain[i] + runon;
  }
  fc.indstorm = std::move(storms.flag);
  fc.storms = std::move(storms.storms);
  fc.pervious_storms = std::move(pstorms.storms);
  fc.record_time = rec.time;
  fc.record_pet = rec.pet;
  return fc;
}

std::vector<double> storm_durations(const Forcing& fc) {
  std::vector<double> ttstorm(fc.grid.m, 0.0);
  for (const StormRow& r : fc.storms) {
    ttstorm[r.first - 1] = static_cast<double>(r.length) * fc.grid.dt;
  }
  return ttstorm;
}

}  // namespace pondara
