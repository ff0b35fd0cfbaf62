// Percolation, underdrain, evapotranspiration and the bound corrections of the soil column.
#include "model/loop/soil_column.h"

#include <gtest/gtest.h>

#include <cmath>

#include "fixtures.h"

namespace pondara {
namespace {

using testing::DesignOnRecord;
using testing::example_soils;
using testing::hourly_record;
using testing::kPiMetric;
using testing::typical_design;

// The parameters come from the real set-up, so udiam is sized for the given Urate and Arg. The
// 0.25 is the time step that the tests below use to turn rates into amounts.
ColumnParameters params(double Urate, double Arg = 10, double St = 30) {
  DesignOnRecord in = typical_design(hourly_record(std::vector<double>(25, 0.0)));
  in.Urate = Urate;
  in.Arg = Arg;
  in.St = St;
  const RunSetup s = set_up_run(in, example_soils(), kPiMetric);
  return ColumnParameters::from(s, in.Srz, in.Arg, 0.25);
}

double water(const SoilColumn& c, const ColumnParameters& p) {
  return c.theta_RZ * p.L.thick[0] + c.theta_TZ * p.L.thick[1] + c.theta_CZ * p.L.thick[2];
}

TEST(underdrain, capacity_at_the_design_head_is_the_design_rate) {
  const ColumnParameters p = params(5, 10);
  EXPECT_NEAR(p.udiam, 0.0086229, 5e-8);
  SoilColumn c;
  c.theta_TZ = p.L.NSAT[1];
  c.theta_RZ = 0.2;
  underdrain_capacity(c, p, 15);  // ponded: head (15 + 60)/100 m whatever the root zone
  EXPECT_NEAR(c.uflowmax, 5.0, 1e-12);
}

TEST(underdrain, head_needs_an_exactly_saturated_storage_layer) {
  const ColumnParameters p = params(5);
  SoilColumn c;
  c.theta_RZ = p.L.NSAT[0];
  // One representable step below saturation already means no head, so code that fills this layer
  // must assign NSAT[1] itself rather than a sum that comes close.
  c.theta_TZ = std::nextafter(p.L.NSAT[1], 0.0);
  underdrain_capacity(c, p, 0);
  EXPECT_EQ(c.uflowmax, 0);
  c.theta_TZ = p.L.NSAT[1];
  c.theta_RZ = p.L.NRES[0];  // no head from an empty root zone
  underdrain_capacity(c, p, 0);
  EXPECT_EQ(c.uflowmax, 0);
  c.theta_RZ = 0.5 * p.L.NRES[0];  // would be a negative head: no flow, not NaN
  underdrain_capacity(c, p, 0);
  EXPECT_EQ(c.uflowmax, 0);
  // Flow: at most the capacity, at most perc1 - perc2, never negative.
  c.uflowmax = 2;
  for (auto [p1, p2, expected] : {std::tuple{5.0, 1.0, 2.0}, {1.5, 1.0, 0.5}, {1.0, 3.0, 0.0}}) {
    c.perc1 = p1;
    c.perc2 = p2;
    underdrain_flow(c, p);
    EXPECT_EQ(c.uflow, expected);
  }
  const ColumnParameters none = params(0);
  c.uflowmax = 2;
  underdrain_flow(c, none);
  EXPECT_EQ(c.uflow, 0);
}

TEST(evapotranspiration, reduction_curve) {
  const ColumnParameters p = params(0);
  EXPECT_EQ(evapotranspiration(0.1, 0.05, p), 0);
  EXPECT_EQ(evapotranspiration(0.09, 0.05, p), 0);
  // aw = 1: 1 - 2.3^-3.1 = 0.924379...
  EXPECT_NEAR(evapotranspiration(0.3, 1.0, p), 0.924379, 5e-7);
}

TEST(caps, a_cap_of_exactly_zero_is_no_cap) {
  SoilColumn c;
  c.perc1 = 3;
  c.perc2 = 2;
  c.perc3 = 1;
  // The caps of the new column are still zero, which stands for unset, so perc1 keeps its 3. A
  // flow therefore cannot be shut off by setting its cap to zero.
  apply_percolation_caps(c, StepKind::Storm);
  EXPECT_EQ(c.perc1, 3);
  c.perc1lim = 0.5;
  apply_percolation_caps(c, StepKind::InterStorm);
  EXPECT_EQ(c.perc1, 0.5);
}

TEST(lower_bounds, storage_layer_held_at_residual_loses_no_extra_water) {
  const ColumnParameters p = params(0);
  SoilColumn c;
  c.theta_RZ = p.L.NRES[0] + 0.01;
  c.theta_TZ = p.L.NRES[1] + 0.001;
  c.theta_CZ = 0.3;
  percolation_rates(c, p);
  // Set after percolation_rates, which would overwrite it. Over the 0.25 step it asks for 0.5,
  // while the layer has only 0.001 * 30 = 0.03 above residual plus what perc1 brings.
  c.perc2 = 2.0;  // drains far more than the layer holds
  const double before = water(c, p);
  update_layers(c, p, StepKind::InterStorm, 0);
  lower_bound_corrections(c, p, StepKind::InterStorm);
  EXPECT_EQ(c.theta_TZ, p.L.NRES[1]);
  // Column change equals what left it at the bottom and top over the step.
  const double out = (c.perc3 + c.et) * 0.25;
  // perc2 is absent because it only moves water between layers; topping up the storage layer
  // without taking the same amount back elsewhere would show here as extra water.
  EXPECT_NEAR(water(c, p), before - out, 1e-12);
}

TEST(saturation_cascade, full_column_pushes_all_surplus_to_the_surface) {
  const ColumnParameters p = params(5);
  SoilColumn c;
  c.theta_RZ = p.L.NSAT[0] + 0.02;
  c.theta_TZ = p.L.NSAT[1] + 0.01;
  c.theta_CZ = p.L.NSAT[2] + 0.005;
  c.uflowmax = 1.5;
  double f = 8;
  const double surplus = 0.02 * p.L.thick[0] + 0.01 * p.L.thick[1] + 0.005 * p.L.thick[2];
  saturation_cascade(c, p, StepKind::Storm, f);
  // The surplus is 0.02 * 60 + 0.01 * 30 + 0.005 * 10 = 1.55; over the 0.25 step that is a rate of
  // 6.2, so f falls from 8 to 1.8.
  EXPECT_NEAR(f, 8 - surplus / 0.25, 1e-12);
  EXPECT_EQ(c.theta_RZ, p.L.NSAT[0]);
  EXPECT_EQ(c.theta_TZ, p.L.NSAT[1]);
  EXPECT_EQ(c.theta_CZ, p.L.NSAT[2]);
  const double K1 = p.L.KSAT[0], K2 = p.L.KSAT[1], K3 = p.L.KSAT[2], U = 1.5;
  // Water entering the top can leave by the underdrain as well as through the native soil, hence
  // the + U: min(10, 16.5, 1.84) = 1.84. perc2 lies below the drain, so its cap omits U.
  EXPECT_EQ(c.flim, std::min({K1, K2 + U, K3 + U}));
  EXPECT_EQ(c.perc1lim, c.flim);
  EXPECT_EQ(c.perc2lim, std::min(K2, K3));
  EXPECT_EQ(c.perc3lim, K3);
}

TEST(saturation_cascade, lower_layers_spill_upwards_between_storms) {
  const ColumnParameters p = params(0);
  SoilColumn c;
  c.theta_RZ = 0.2;
  c.theta_TZ = p.L.NSAT[1] - 0.001;
  c.theta_CZ = p.L.NSAT[2] + 0.05;
  const double before = water(c, p);
  double f = 0;
  saturation_cascade(c, p, StepKind::InterStorm, f);
  EXPECT_EQ(f, 0);
  EXPECT_EQ(c.theta_CZ, p.L.NSAT[2]);
  EXPECT_EQ(c.theta_TZ, p.L.NSAT[1]);  // filled by the native layer, then spilled upwards
  // Of the surplus 0.05 * 10 = 0.5, the storage layer takes 0.001 * 30 = 0.03; the other 0.47
  // rises into the root zone and adds 0.47 / 60, about 0.0078.
  EXPECT_GT(c.theta_RZ, 0.2);
  EXPECT_NEAR(water(c, p), before, 1e-12);
  EXPECT_EQ(c.perc3lim, p.L.KSAT[2]);
}

}  // namespace
}  // namespace pondara
