#pragma once
// What a facility costs: capital from its area and depths at unit costs, maintenance per
// year from its area, and the life-cycle cost (capital plus the present value of the
// maintenance over the facility's life at a discount rate). Pure arithmetic on the design
// as run: no file, no currency conversion, no land unless a unit cost of surface holds it.
// The cost table's reader (shell/studies/cost_table.h) turns a user's table into CostRates.

#include <string>

#include "model/design.h"
#include "model/units.h"

namespace pondara {

// Unit costs, in the table's currency, per SI unit (the reader converts $/ft2 and $/ft3).
// Every one is finite and at least 0; a cost the table leaves out is 0.
struct CostRates {
  std::string currency = "$";  // the label money columns carry in brackets
  double surface = 0;          // per m2 of facility: planting, inlet, finishing, land
  double excavation = 0;       // per m3 of area x (dmin + Srz + St)
  double media = 0;            // per m3 of area x Srz
  double storage = 0;          // per m3 of area x St
  double underdrain = 0;       // per m2 of facility when Urate > 0
  double fixed = 0;            // per facility
  double maintenance = 0;      // per m2 and year
  double discount_rate = 0;    // per year, a fraction (0.03 for 3 %)
  double life = 0;             // years the maintenance is paid for
};

// The shape a cost is taken of, in SI: area [m2], depths [m], and whether it has an
// underdrain.
struct FacilityShape {
  double area_m2 = 0;
  double dmin_m = 0;
  double Srz_m = 0;
  double St_m = 0;
  bool underdrain = false;
};

// The shape of a design as run in `units` (Arg in m2 or ft2; dmin, Srz, St in cm or in).
FacilityShape facility_shape(const Design& as_run, UnitSystem units);

// Each part of the capital cost, the maintenance per year and the totals.
struct CostBreakdown {
  double surface = 0, excavation = 0, media = 0, storage = 0, underdrain = 0, fixed = 0;
  double capital = 0;              // the sum of the six parts above
  double maintenance = 0;          // per year
  double maintenance_present = 0;  // maintenance x present_value_factor(rate, life)
  double life_cycle = 0;           // capital + maintenance_present
};

// The present value of 1 a year paid at each year's end for `life` years at `rate` a year:
// (1 - (1 + rate)^-life) / rate, and `life` itself at a rate of 0.
double present_value_factor(double rate, double life);

CostBreakdown cost_of(const CostRates& rates, const FacilityShape& shape);
inline CostBreakdown cost_of(const CostRates& rates, const Design& as_run, UnitSystem units) {
  return cost_of(rates, facility_shape(as_run, units));
}

}  // namespace pondara
