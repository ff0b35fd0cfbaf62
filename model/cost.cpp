#include "model/cost.h"

#include <cmath>

namespace pondara {

FacilityShape facility_shape(const Design& as_run, UnitSystem units) {
  const bool si = units == UnitSystem::SI;
  // The exact factors: a cost is no result of the model, whose rounded batch factors made
  // the area already.
  const double m2 = si ? 1 : UnitTable::m2_per_ft2;
  const double m = si ? 1 / UnitTable::cm_per_m : UnitTable::cm_per_in / UnitTable::cm_per_m;
  FacilityShape s;
  s.area_m2 = as_run.Arg * m2;
  s.dmin_m = as_run.dmin * m;
  s.Srz_m = as_run.Srz * m;
  s.St_m = as_run.St * m;
  s.underdrain = as_run.Urate > 0;
  return s;
}

double present_value_factor(double rate, double life) {
  if (rate == 0) return life;
  return (1 - std::pow(1 + rate, -life)) / rate;
}

CostBreakdown cost_of(const CostRates& rates, const FacilityShape& shape) {
  CostBreakdown c;
  const double a = shape.area_m2;
  c.surface = rates.surface * a;
  c.excavation = rates.excavation * a * (shape.dmin_m + shape.Srz_m + shape.St_m);
  c.media = rates.media * a * shape.Srz_m;
  c.storage = rates.storage * a * shape.St_m;
  c.underdrain = shape.underdrain ? rates.underdrain * a : 0;
  c.fixed = rates.fixed;
  c.capital = c.surface + c.excavation + c.media + c.storage + c.underdrain + c.fixed;
  c.maintenance = rates.maintenance * a;
  c.maintenance_present = c.maintenance * present_value_factor(rates.discount_rate, rates.life);
  c.life_cycle = c.capital + c.maintenance_present;
  return c;
}

}  // namespace pondara
