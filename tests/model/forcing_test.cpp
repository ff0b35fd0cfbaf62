// Time grid, rain rates, depression storage, curve-number runoff and the inflow series.
#include "model/forcing.h"

#include <gtest/gtest.h>

#include "fixtures.h"
#include "model/runoff.h"
#include "platform/interpolation.h"

namespace pondara {
namespace {

using testing::DesignOnRecord;
using testing::example_soils;
using testing::hourly_record;
using testing::kPiMetric;
using testing::typical_design;

TEST(time_grid, span_is_cut_to_the_record) {
  const TimeGrid a = make_time_grid(1, 24);
  EXPECT_EQ(a.stime, 24);
  EXPECT_EQ(a.m, 97u);
  EXPECT_EQ(a.tk(97), 24);
  const TimeGrid b = make_time_grid(1, 10);
  EXPECT_EQ(b.stime, 10);
  EXPECT_EQ(b.m, 41u);
  EXPECT_EQ(make_time_grid(0.01, 24).m, 1u);  // 0.24 h: only time 0
}

TEST(time_grid, rates_are_linear_between_records) {
  const TimeGrid g = make_time_grid(1.0 / 24, 1);
  const auto r = grid_intensity(g, {0, 1}, {0, 2});
  EXPECT_EQ(r, (std::vector<double>{0, 0.5, 1.0, 1.5, 2.0}));
}

TEST(storageout, takes_rain_first_and_recovers_between_storms) {
  const double evap = 0.010416666666666666;
  const std::vector<double> rain = {0.1, 0.2, 0.1, 0.3, 0, 0};
  const std::vector<std::uint8_t> flag = {1, 1, 1, 1, 0, 0};
  const auto y = storageout(rain, 0.35, evap, flag);
  const double expected[] = {0, 0, 0.05, 0.3, 0, 0};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(y[i], expected[i], 1e-15) << i;  // rounding of 0.35 - 0.3
  // Recovery: an empty store needs 34 steps outside storms; the 35th rain is held back.
  std::vector<double> r(36, 0.0);
  std::vector<std::uint8_t> f(36, 0);
  r[0] = 0.35;
  f[0] = 1;
  r[35] = 0.35;
  f[35] = 1;
  const auto z = storageout(r, 0.35, evap, f);
  EXPECT_EQ(z[35], 0);
  r[34] = 0.35;  // one step of recovery less: some rain passes
  f[34] = 1;
  EXPECT_GT(storageout(r, 0.35, evap, f)[34], 0);
  // No capacity: everything passes.
  EXPECT_EQ(storageout(rain, 0, evap, flag), rain);
}

TEST(scsii, curve_number_80_storm) {
  const std::vector<double> rain = {1, 1, 1, 0.5, 0, 1};
  const std::vector<std::uint8_t> flag = {1, 1, 1, 1, 0, 1};
  const auto y = scsii(rain, 80, flag);
  const double expected[] = {0, 0.0752684, 0.2951401, 0.2091837};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(y[i], expected[i], 5e-8) << i;  // printed digits
  EXPECT_NEAR(y[0] + y[1] + y[2] + y[3], 0.5795921, 5e-8);
  // The step outside the storm restarts the event: 1 cm is below the 1.27 cm abstraction.
  EXPECT_EQ(y[4], 0);
  EXPECT_EQ(y[5], 0);
}

TEST(forcing, impervious_and_pervious_shares) {
  std::vector<double> p(49, 0.0);
  for (int h = 5; h < 10; ++h) p[h] = 1.0;  // 5 cm over five hours
  const SoilsTable soils = example_soils();
  for (double EIA : {0.0, 50.0, 100.0}) {
    DesignOnRecord in = typical_design(hourly_record(p));
    in.EIA = EIA;
    const RunSetup s = set_up_run(in, soils, kPiMetric);
    const Forcing fc = build_forcing(in, *in.nprecip, s);
    EXPECT_EQ(fc.Dprecip, 5.0);
    if (EIA == 0) {
      EXPECT_EQ(fc.Dimp, 0);
      EXPECT_EQ(fc.Vimp, 0);
      EXPECT_DOUBLE_EQ(fc.Dbasin, fc.Dprecip - fc.Dperv);
    }
    if (EIA == 100) {
      EXPECT_EQ(fc.Dperv, 0);
      EXPECT_EQ(fc.Vperv, 0);
      EXPECT_DOUBLE_EQ(fc.Dbasin, fc.Dprecip - fc.Dimp);
      // Paved surfaces lose only their depression storage.
      EXPECT_NEAR(fc.Dimp, 5.0 - 0.35, 1e-12);
    }
    if (EIA == 50) {
      EXPECT_DOUBLE_EQ(fc.Dbasin, 0.5 * ((fc.Dprecip - fc.Dimp) + (fc.Dprecip - fc.Dperv)));
    }
    // Inflow volume over the facility equals facility rain passing its own storage plus
    // both runoffs.
    double inflow = 0;
    for (double x : fc.inp) inflow += x * fc.grid.dt;
    EXPECT_NEAR(inflow, (5.0 - 0.35) + fc.Vimp + fc.Vperv, 1e-9);
  }
}

}  // namespace
}  // namespace pondara
