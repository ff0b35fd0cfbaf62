// Retention curve and relative conductivity.
#include "model/loop/soil_functions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pondara {
namespace {

TEST(relcond, bounds_of_the_effective_saturation) {
  const double thr = 0.036, ths = 0.437;
  for (double nn : {1.6, 1.378, 1.242}) {
    EXPECT_EQ(relcond(ths, 0.01, nn, thr, ths), 1.0) << nn;
    EXPECT_EQ(relcond(ths + 0.1, 0.01, nn, thr, ths), 1.0) << nn;
    // At or below residual the curve is read at Se = 0.01, never 0.
    const double floor = relcond(thr + 0.01 * (ths - thr), 0.01, nn, thr, ths);
    EXPECT_GT(floor, 0);
    // Se computed from contents is 0.01 only to rounding, hence the relative tolerance.
    EXPECT_NEAR(relcond(thr, 0.01, nn, thr, ths), floor, 1e-9 * floor);
    EXPECT_EQ(relcond(thr - 0.02, 0.01, nn, thr, ths), relcond(thr, 0.01, nn, thr, ths));
  }
  // Mualem-van Genuchten at Se = 0.01, n = 1.6: about 3.03e-13.
  EXPECT_NEAR(relcond(0.0, 0.01, 1.6, 0.0, 1.0), 3.03e-13, 0.005e-13);
}

TEST(relcond, values_at_half_saturation) {
  // Independent form Se^0.5 (1 - (1 - Se^(1/m))^m)^2, and the published digits.
  struct Case {
    double nn, printed, tol;
  };
  for (const Case& c : {Case{1.6, 0.0027394, 5e-8}, Case{1.242, 2.2338e-05, 5e-10}}) {
    const double got = relcond(0.25, 0.01, c.nn, 0.0, 0.5);
    const double m = 1 - 1 / c.nn;
    const double mualem = std::sqrt(0.5) * std::pow(1 - std::pow(1 - std::pow(0.5, 1 / m), m), 2);
    EXPECT_NEAR(got, mualem, 1e-14 * mualem) << c.nn;  // algebraically equal forms
    EXPECT_NEAR(got, c.printed, c.tol) << c.nn;        // half a unit of the last digit
  }
}

TEST(relcond, ignores_alpha) {
  EXPECT_EQ(relcond(0.3, 0.01, 1.6, 0.05, 0.45), relcond(0.3, 123.0, 1.6, 0.05, 0.45));
}

TEST(thetah, retention_curve_and_storage_branch) {
  const double a = 0.01, nsat = 0.437, nres = 0.036, ss = 1e-6, h0 = -0.00024246;
  EXPECT_NEAR(thetah(-100, a, 1.6, nsat, nres, ss, h0),
              nres + std::pow(2.0, -0.375) * (nsat - nres), 1e-15);
  // Both branches agree at the reference head.
  const double at_h0 = thetah(h0, a, 1.6, nsat, nres, ss, h0);
  const double above = thetah(std::nextafter(h0, 0.0), a, 1.6, nsat, nres, ss, h0);
  EXPECT_NEAR(above, at_h0, 1e-15);
  // Above it: a real number, the content at h0 plus specific storage.
  const double at_zero = thetah(0, a, 1.6, nsat, nres, ss, h0);
  EXPECT_FALSE(std::isnan(at_zero));
  EXPECT_DOUBLE_EQ(at_zero, at_h0 + ss * (0 - h0));
  EXPECT_DOUBLE_EQ(thetah(50, a, 1.6, nsat, nres, ss, h0), at_h0 + ss * (50 - h0));
}

}  // namespace
}  // namespace pondara
