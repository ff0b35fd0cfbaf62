// Set-up of a run: layers, constants, initial contents, area ratios, underdrain orifice.
#include "model/setup.h"

#include <gtest/gtest.h>

#include <cmath>

#include "fixtures.h"
#include "platform/error.h"

namespace pondara {
namespace {

using testing::DesignOnRecord;
using testing::example_soils;
using testing::hourly_record;
using testing::kPiMetric;
using testing::typical_design;

DesignOnRecord design() { return typical_design(hourly_record(std::vector<double>(25, 0.0))); }

TEST(setup, wetting_front_suction_carries_its_leading_factor) {
  // The suction must come out the same without a storage layer (St = 0) and with one, and to the
  // last bit, so even a reordered calculation can fail here.
  for (double St : {0.0, 30.0}) {
    DesignOnRecord in = design();
    in.St = St;
    EXPECT_EQ(set_up_run(in, example_soils(), kPiMetric).hwf, -203.57142857142856);
  }
}

TEST(setup, initial_contents_follow_the_retention_curve_at_minus_100_cm) {
  // (1 + 1)^-(1 - 1/n) for n = 1.6, 1.378, 1.242: closed form of the curve at a*h = -1.
  const double f[3] = {0.7711054127039704, 0.826845339323194, 0.8736655318844413};
  const RunSetup s = set_up_run(design(), example_soils(), kPiMetric);
  for (int i = 0; i < 3; ++i) {
    // Each f is the filled share of the range between residual and saturation. For n = 1.6 the
    // exponent is 1 - 1/1.6 = 0.375 and 2^-0.375 = 0.7711; f[1] belongs to n = 1.378, the storage
    // layer.
    const double expected = s.layers.NRES[i] + f[i] * (s.layers.NSAT[i] - s.layers.NRES[i]);
    EXPECT_NEAR(s.layers.theta_init[i], expected, 1e-15) << "layer " << i;  // a few ulp
  }
}

TEST(setup, layers_with_and_without_storage_layer) {
  const SoilsTable soils = example_soils();
  DesignOnRecord with = design();
  const RunSetup a = set_up_run(with, soils, kPiMetric);
  EXPECT_EQ(a.layers.thick, (Triplet{60, 30, 10}));
  EXPECT_EQ(a.layers.KSAT, (Triplet{10, 15, 0.34}));
  EXPECT_EQ(a.layers.N, (Triplet{1.6, 1.378, 1.242}));
  EXPECT_EQ(a.layers.NSAT, (Triplet{0.437, 0.437, 0.463}));
  // Keep the subtraction: its rounding error can exceed the 4 ulp that EXPECT_DOUBLE_EQ allows
  // around a literal 0.02.
  EXPECT_DOUBLE_EQ(a.layers.NRES[1], 0.437 - 0.417);

  DesignOnRecord without = design();
  without.St = 0;
  const RunSetup b = set_up_run(without, soils, kPiMetric);
  // With no storage layer the 10 of native soil is split into two halves of 5, so all three slots
  // stay filled and the middle one takes the native soil's properties.
  EXPECT_EQ(b.layers.thick, (Triplet{60, 5, 5}));
  EXPECT_EQ(b.layers.KSAT, (Triplet{10, 0.34, 0.34}));
  EXPECT_EQ(b.layers.N, (Triplet{1.6, 1.242, 1.242}));
  EXPECT_EQ(b.layers.h0, (Triplet{-0.00024246, -1.2314e-10, -1.2314e-10}));
  EXPECT_EQ(b.layers.NSAT[1], b.layers.NSAT[2]);
  EXPECT_EQ(b.layers.NRES[1], b.layers.NRES[2]);
  // The caller's inputs are its own.
  EXPECT_EQ(without.St, 0);
  EXPECT_EQ(without.Kst, 15);
}

TEST(setup, area_ratios) {
  struct Case {
    double Arg, TribA, EIA, Rb, Ri, Rp;
  };
  // EIA is a percentage. In the second row Rb = 100 / 1000 = 0.1 and Ri = 1000 * 100% / 100 = 10,
  // which leaves nothing for Rp; in each row Ri + Rp = TribA / Arg.
  const Case cases[] = {
      {100, 1000, 0, 0.1, 0, 10},
      {100, 1000, 100, 0.1, 10, 0},
      {1000, 1000, 50, 1, 0.5, 0.5},
  };
  for (const Case& c : cases) {
    DesignOnRecord in = design();
    in.Arg = c.Arg;
    in.TribA = c.TribA;
    in.EIA = c.EIA;
    const RunSetup s = set_up_run(in, example_soils(), kPiMetric);
    EXPECT_DOUBLE_EQ(s.Rb, c.Rb);
    EXPECT_DOUBLE_EQ(s.Ri, c.Ri);
    EXPECT_DOUBLE_EQ(s.Rp, c.Rp);
  }
}

TEST(setup, orifice_passes_the_design_flow_at_the_design_head) {
  DesignOnRecord in = design();
  in.Arg = 100;
  in.Urate = 10;
  in.dmin = 15;
  in.Srz = 60;
  const RunSetup s = set_up_run(in, example_soils(), kPiMetric);
  // A rate of 10 cm/h is 0.1 m/h; times an area of 100 and over 3600 s it gives about 0.00278
  // m3/s. The tolerance is roughly two ulp at that size.
  EXPECT_NEAR(s.Umax, 10.0 / 100 * (100.0 / 3600), 1e-18);
  EXPECT_DOUBLE_EQ(s.hmax, 0.75);
  EXPECT_NEAR(s.udiam, 0.0385628, 5e-8);  // seven printed digits
  // Orifice equation with the diameter found: flow equals the design flow to rounding.
  const double flow = s.Co * s.pi * std::pow(s.udiam / 2, 2) * std::sqrt(2 * s.g * s.hmax);
  EXPECT_NEAR(flow, s.Umax, 1e-15);

  in.Urate = 0;
  EXPECT_EQ(set_up_run(in, example_soils(), kPiMetric).udiam, 0);
}

TEST(setup, soil_numbers_must_name_a_row) {
  // 0 and 12 sit just outside the valid range. NaN needs its own case because it compares false
  // with every bound, so a plain out-of-range test would let it pass.
  for (double bad : {0.0, 12.0, 2.5, -1.0, std::nan("")}) {
    for (int which = 0; which < 3; ++which) {
      DesignOnRecord in = design();
      (which == 0 ? in.Rsoilnumber : which == 1 ? in.Ssoilnumber : in.Nsoilnumber) = bad;
      EXPECT_THROW(set_up_run(in, example_soils(), kPiMetric), Error) << bad << " " << which;
    }
  }
  DesignOnRecord in = design();
  in.Nsoilnumber = 12;
  try {
    set_up_run(in, example_soils(), kPiMetric);
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "soil number Nsoilnumber = 12 is not a whole number from 1 to 11");
  }
}

}  // namespace
}  // namespace pondara
