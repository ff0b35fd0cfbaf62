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
  std::vector<double> out;
  out.reserve(grid.m);  // written once each: no clearing first
  RecordCursor record(rec_time, rec_rate);
  for (std::size_t k = 1; k <= grid.m; ++k) out.push_back(record.at(grid.tk(k)));
  return out;
}

namespace {

double sum(const std::vector<double>& v) {
  double total = 0;
  for (double x : v) total += x;
  return total;
}

}  // namespace

Forcing build_forcing(const Design& in, const RainfallRecord& rec, const RunSetup& s,
                      bool sources) {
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
  StormMarks pstorms = stormcheck(fc.intensity, static_cast<std::size_t>(kPerviousGap / dt));
  const double evap = s.Evap_imp * dt;

  // One pass over the steps for the three surfaces, each a chain of the same operations
  // as a whole series at a time would be (depths, storage or curve number, rates), with the
  // sums taken in step order; only the inflow is kept, so a run touches two grid series
  // instead of seven.
  // Paved surfaces: rain, storage and recovery all scaled to depths over the facility.
  DepressionStorage paved(s.Sd_imp * s.Ri, evap * s.Ri);
  // The facility's own surface.
  DepressionStorage surface(s.Si_rg, evap);
  // Pervious surface, storm by storm with the long dry spell.
  DepressionStorage pervious_storage(0, evap);
  CurveNumberRunoff pervious_runoff(in.CN);
  double runon1_sum = 0, runon2_sum = 0;
  fc.inp.reserve(fc.grid.m);
  for (std::size_t i = 0; i < fc.grid.m; ++i) {
    const std::uint8_t flag = storms.flag[i];
    const std::uint8_t pflag = pstorms.flag[i];
    const double runon1 = paved.pass(dt * fc.intensity[i] * s.Ri, flag) / dt;
    runon1_sum += runon1;
    const double prain = dt * fc.intensity[i];  // also the pervious rain
    const double rain = surface.pass(prain, flag) / dt;
    const double pervious =
        s.Rp == 0 ? pervious_storage.pass(prain, pflag) : pervious_runoff.pass(prain, pflag);
    const double runon2 = s.Rp * pervious / dt;
    runon2_sum += runon2;
    const double runon = runon1 + runon2;
    fc.inp.push_back(rain + runon);
    if (sources) {
      fc.inp_rain.push_back(rain);
      fc.inp_impervious.push_back(runon1);
      fc.inp_pervious.push_back(runon2);
    }
  }
  fc.Vimp = runon1_sum * dt;
  fc.Dimp = s.Ri == 0 ? 0 : fc.Vimp / s.Ri;
  fc.Vperv = runon2_sum * dt;
  fc.Dperv = s.Rp == 0 ? 0 : fc.Vperv / s.Rp;

  fc.Dbasin = (fc.Dprecip - fc.Dimp) * in.EIA / 100 + (fc.Dprecip - fc.Dperv) * (1 - in.EIA / 100);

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
