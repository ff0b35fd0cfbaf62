#include "platform/ode.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pondara {
namespace {

// Green-Ampt infiltration under ponding: cumulative infiltration F grows at
// dF/dt = Ks (1 + A / F), with A the product of suction head and moisture deficit.
struct GreenAmpt {
  double ks;  // saturated conductivity, cm/h
  double a;   // suction head times moisture deficit, cm
  double operator()(double /*t*/, double f) const { return ks * (1.0 + a / f); }
};

// F after dt hours from F0, from the implicit exact solution
//   Ks dt = (F - F0) - A ln((A + F) / (A + F0)),
// solved by bisection. The left side grows with F, and the rate never exceeds its start
// value, which brackets the root.
double exact_infiltration(const GreenAmpt& g, double f0, double dt) {
  auto excess = [&](double f) {
    return (f - f0) - g.a * std::log((g.a + f) / (g.a + f0)) - g.ks * dt;
  };
  double lo = f0;
  double hi = f0 + dt * g(0.0, f0);
  for (int i = 0; i < 200 && hi - lo > 0.0; ++i) {
    const double mid = 0.5 * (lo + hi);
    if (mid <= lo || mid >= hi) break;
    (excess(mid) > 0.0 ? hi : lo) = mid;
  }
  return 0.5 * (lo + hi);
}

TEST(Ode45, GreenAmptWorkedValue) {
  const GreenAmpt g{1.0, 10.0};
  const double f = ode45_final(g, 0.0, 0.25, 1.0);
  // The worked values are printed with four decimals: agree to half a unit of the last.
  EXPECT_NEAR(f, 2.6386, 0.5e-4);
  EXPECT_NEAR(g(0.0, f), 4.7899, 0.5e-4);
}

struct GreenAmptCase {
  double ks, a, f0, t0, dt;
};

void PrintTo(const GreenAmptCase& c, std::ostream* os) {
  *os << "Ks " << c.ks << " A " << c.a << " F0 " << c.f0 << " from " << c.t0 << " for " << c.dt;
}

class Ode45GreenAmpt : public ::testing::TestWithParam<GreenAmptCase> {};

TEST_P(Ode45GreenAmpt, MatchesImplicitSolution) {
  const GreenAmptCase c = GetParam();
  const GreenAmpt g{c.ks, c.a};
  const double f = ode45_final(g, c.t0, c.t0 + c.dt, c.f0);
  const double exact = exact_infiltration(g, c.f0, c.dt);
  // The solver keeps each step's error estimate below the relative tolerance 1e-3; on
  // these smooth, monotone problems the accumulated error stays within it as well.
  EXPECT_NEAR(f, exact, 1e-3 * exact);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Ode45GreenAmpt,
    ::testing::Values(GreenAmptCase{1.0, 10.0, 1.0, 0.0, 0.25},
                      GreenAmptCase{1.0, 10.0, 1.0, 1234.5, 0.25},  // late start time
                      GreenAmptCase{0.5, 5.0, 0.1, 0.0, 1.0},       // steep start
                      GreenAmptCase{2.0, 30.0, 0.01, 10.0, 0.5},    // very steep start
                      GreenAmptCase{0.1, 1.0, 3.0, 0.0, 24.0},      // nearly linear
                      GreenAmptCase{5.0, 20.0, 0.5, 100.0, 0.1},
                      GreenAmptCase{1e-3, 10.0, 0.2, 0.0, 100.0}));  // tight soil, long span

TEST(Ode45, ConstantRateGrowsLinearly) {
  // With A = 0 the rate is Ks whatever F: F = F0 + Ks dt.
  const GreenAmpt g{1.5, 0.0};
  // From t = 0 only the rounding of the stage sums remains (a few ulp of F).
  EXPECT_NEAR(ode45_final(g, 0.0, 0.25, 1.0), 1.375, 1e-14);
  // Late in a long run each step's length is rounded to the time grid near t (spacing
  // 2.3e-13 at 1234.5) after F has advanced by the unrounded length: allow a few such
  // spacings per step.
  EXPECT_NEAR(ode45_final(g, 1234.5, 1234.75, 1.0), 1.375, 1e-11);
}

TEST(Ode45, ExponentialDecay) {
  const auto decay = [](double /*t*/, double y) { return -y; };
  // Relative tolerance 1e-3 is what the solver is asked for; it does far better here.
  EXPECT_NEAR(ode45_final(decay, 0.0, 1.0, 1.0), std::exp(-1.0), 1e-3 * std::exp(-1.0));
  // Backwards in time the same problem returns to the start value.
  EXPECT_NEAR(ode45_final(decay, 1.0, 0.0, std::exp(-1.0)), 1.0, 1e-3);
}

TEST(Ode45, StatisticsCountEveryEvaluation) {
  long calls = 0;
  const auto counted = [&calls](double /*t*/, double y) {
    ++calls;
    return -y;
  };
  OdeStats stats;
  ode45_final(counted, 0.0, 10.0, 1.0, OdeOptions{}, &stats);
  EXPECT_GT(stats.steps, 0);
  EXPECT_EQ(stats.evaluations, calls);
  // One start evaluation, then six per attempted step (the seventh stage is reused).
  EXPECT_EQ(stats.evaluations, 1 + 6 * (stats.steps + stats.failed));
}

TEST(Ode45, TighterToleranceIsMoreAccurate) {
  const GreenAmpt g{0.5, 5.0};
  const double exact = exact_infiltration(g, 0.1, 1.0);
  const double loose = ode45_final(g, 0.0, 1.0, 0.1);
  const double tight = ode45_final(g, 0.0, 1.0, 0.1, OdeOptions{1e-8, 1e-12});
  EXPECT_LT(std::fabs(tight - exact), std::fabs(loose - exact));
  // At rtol 1e-8 the global error of this smooth problem stays within 1e-8 relative.
  EXPECT_NEAR(tight, exact, 1e-8 * exact);
}

TEST(Ode45, BlowUpThrows) {
  // y' = y^2, y(0) = 1 has y = 1 / (1 - t), infinite at t = 1: the step size shrinks to
  // nothing there.
  const auto blow_up = [](double /*t*/, double y) { return y * y; };
  EXPECT_THROW(ode45_final(blow_up, 0.0, 2.0, 1.0), Error);
}

}  // namespace
}  // namespace pondara
