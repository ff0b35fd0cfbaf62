#include "platform/interpolation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "expect_error.h"

namespace pondara {
namespace {

using testing::thrown_error;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(InterpEquallySpaced, LinearBetweenTwoRecords) {
  const std::vector<double> x{0.0, 1.0};
  const std::vector<double> y{0.0, 2.0};
  const struct {
    double t, expected;
  } cases[] = {{0.0, 0.0}, {0.25, 0.5}, {0.5, 1.0}, {0.75, 1.5}, {1.0, 2.0}};
  for (const auto& c : cases) {
    // Every number here is a short binary fraction: the result is exact.
    EXPECT_EQ(interp_equally_spaced(x, y, c.t), c.expected) << "t = " << c.t;
  }
}

// Hourly records expressed in days, starting late in a long series: the record times are
// rounded, so the index guessed from the spacing is sometimes one off.
struct Series {
  std::vector<double> x, y;
};

Series hourly_series() {
  Series s;
  for (int k = 0; k < 500; ++k) {
    s.x.push_back(1234.5 + k / 24.0);
    // A zigzag: a wrong interval gives a visibly wrong value.
    s.y.push_back(k % 2 == 0 ? 0.1 * k : -3.0 - 0.01 * k);
  }
  return s;
}

TEST(InterpEquallySpaced, ExactAtEveryRecord) {
  const Series s = hourly_series();
  for (std::size_t k = 0; k < s.x.size(); ++k) {
    EXPECT_EQ(interp_equally_spaced(s.x, s.y, s.x[k]), s.y[k]) << "record " << k;
  }
}

TEST(InterpEquallySpaced, UsesTheIntervalThatHoldsT) {
  const Series s = hourly_series();
  for (std::size_t k = 0; k + 1 < s.x.size(); ++k) {
    const double lo = s.x[k];
    const double hi = s.x[k + 1];
    const double slope = (s.y[k + 1] - s.y[k]) / (hi - lo);
    for (double t : {std::nextafter(lo, kInf), 0.5 * (lo + hi), std::nextafter(hi, -kInf)}) {
      const double expected = s.y[k] + slope * (t - lo);
      // The straight line through the two records, evaluated another way: agreement to
      // rounding of values of size ~50 (a few 1e-14).
      EXPECT_NEAR(interp_equally_spaced(s.x, s.y, t), expected, 1e-12)
          << "record " << k << ", t = " << t;
    }
  }
}

TEST(InterpEquallySpaced, NaNOutsideTheRecords) {
  const Series s = hourly_series();
  for (double t : {std::nextafter(s.x.front(), -kInf), std::nextafter(s.x.back(), kInf),
                   s.x.front() - 1.0, s.x.back() + 100.0, -kInf, kInf, kNaN}) {
    EXPECT_TRUE(std::isnan(interp_equally_spaced(s.x, s.y, t))) << "t = " << t;
  }
}

TEST(InterpEquallySpaced, SingleRecord) {
  const std::vector<double> x{3.0};
  const std::vector<double> y{7.5};
  EXPECT_EQ(interp_equally_spaced(x, y, 3.0), 7.5);
  EXPECT_TRUE(std::isnan(interp_equally_spaced(x, y, 3.5)));
  EXPECT_TRUE(std::isnan(interp_equally_spaced(x, y, 2.5)));
}

TEST(InterpEquallySpaced, NoRecords) {
  EXPECT_TRUE(std::isnan(interp_equally_spaced({}, {}, 0.0)));
}

TEST(InterpEquallySpaced, MismatchedLengthsThrow) {
  const Error e = thrown_error([] { interp_equally_spaced({0.0, 1.0}, {0.0}, 0.5); });
  EXPECT_EQ(e.detail(), "Internal size mismatch");
}

}  // namespace
}  // namespace pondara
