#pragma once
// Scalar ODE integration by the Dormand-Prince 5(4) pair with the widely used step control
// (first step from the slope, 10% stretch onto the end point, first-failure rescale then
// halving, growth capped at 5x). Default tolerances: relative 1e-3, absolute 1e-6.
//
// Reference: J. R. Dormand and P. J. Prince, "A family of embedded Runge-Kutta formulae",
// J. Comp. Appl. Math. 6 (1980) 19-26; step control as in L. F. Shampine and
// M. W. Reichelt, "The MATLAB ODE Suite", SIAM J. Sci. Comput. 18 (1997) 1-22.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "error.h"

namespace pondara {

struct OdeOptions {
  double rtol = 1e-3;
  double atol = 1e-6;
};

struct OdeStats {
  long steps = 0;        // accepted steps
  long failed = 0;       // rejected steps
  long evaluations = 0;  // right-hand-side calls
};

namespace detail {
// Spacing of doubles at |t|: the distance to the next larger magnitude. For a finite
// magnitude the next double is the one whose bit pattern is one higher (what nextafter
// returns, without its call); infinities and NaN are left to nextafter.
inline double ulp(double t) {
  const double a = std::fabs(t);
  if (!(a < std::numeric_limits<double>::infinity())) {
    return std::nextafter(a, std::numeric_limits<double>::infinity()) - a;
  }
  return std::bit_cast<double>(std::bit_cast<std::uint64_t>(a) + 1) - a;
}

// 1.25 (x)^(1/5) as the step control forms it, for x = err / rtol >= 0 that is not NaN,
// or 0 when that value is surely at most 0.2 (x <= 1e-4: 1.25 * 1e-4^0.2 = 0.198), where
// the control grows the step fivefold whatever the exact value; the power is then not
// needed. Monotone pow keeps 1.25 x^0.2 below 0.2 for every x below 1e-4.
inline double step_shrink_factor(double x, double exponent) {
  if (exponent == 1.0 / 5 && x <= 1e-4) return 0;
  return 1.25 * std::pow(x, exponent);
}
}  // namespace detail

// Integrates dy/dt = rhs(t, y) from t0 to tf (tf > t0 or tf < t0) starting at y0 and
// returns y(tf). Evaluation order follows the classic formulation term by term: stage
// increments are sums, left to right, of f_j * (h * b_j), and the error estimate is
// h * |sum_j f_j * E_j| / max(|y|, |ynew|, atol / rtol).
// Throws Error when the step size falls below 16 ulp(t) (a singular right-hand side).
template <class Rhs>
double ode45_final(Rhs&& rhs, double t0, double tf, double y0, OdeOptions opt = {},
                   OdeStats* stats = nullptr) {
  // Butcher tableau, column k holds the weights of stage k + 1 (and of the solution).
  static constexpr double A[6] = {1.0 / 5, 3.0 / 10, 4.0 / 5, 8.0 / 9, 1.0, 1.0};
  static constexpr double B[7][6] = {
      {1.0 / 5, 3.0 / 40, 44.0 / 45, 19372.0 / 6561, 9017.0 / 3168, 35.0 / 384},
      {0, 9.0 / 40, -56.0 / 15, -25360.0 / 2187, -355.0 / 33, 0},
      {0, 0, 32.0 / 9, 64448.0 / 6561, 46732.0 / 5247, 500.0 / 1113},
      {0, 0, 0, -212.0 / 729, 49.0 / 176, 125.0 / 192},
      {0, 0, 0, 0, -5103.0 / 18656, -2187.0 / 6784},
      {0, 0, 0, 0, 0, 11.0 / 84},
      {0, 0, 0, 0, 0, 0}};
  static constexpr double E[7] = {71.0 / 57600,      0.0,        -71.0 / 16695, 71.0 / 1920,
                                  -17253.0 / 339200, 22.0 / 525, -1.0 / 40};
  const double pow_ = 1.0 / 5;
  const double rtol = opt.rtol;
  const double threshold = opt.atol / rtol;

  const double tdir = tf >= t0 ? 1.0 : -1.0;
  const double span = std::fabs(tf - t0);
  const double hmax = 0.1 * span;
  double t = t0;
  double y = y0;
  double f[7];
  f[0] = rhs(t, y);
  long nfevals = 1;

  // First step from the slope at the start.
  double hmin = 16 * detail::ulp(t);
  double absh = std::min(hmax, span);
  // The default tolerance's factor is formed once per process, by the same expression.
  static const double default_denominator = 0.8 * std::pow(OdeOptions{}.rtol, 1.0 / 5);
  const double denominator =
      rtol == OdeOptions{}.rtol ? default_denominator : 0.8 * std::pow(rtol, pow_);
  const double rh = (std::fabs(f[0]) / std::max(std::fabs(y), threshold)) / denominator;
  if (absh * rh > 1) absh = 1 / rh;
  absh = std::max(absh, hmin);

  long nsteps = 0;
  long nfailed = 0;
  bool done = false;
  while (!done) {
    hmin = 16 * detail::ulp(t);
    absh = std::min(hmax, std::max(hmin, absh));
    double h = tdir * absh;
    // Stretch a step that ends within 10% of the end point onto it.
    if (1.1 * absh >= std::fabs(tf - t)) {
      h = tf - t;
      absh = std::fabs(h);
      done = true;
    }

    bool nofailed = true;
    double ynew = 0.0;
    double tnew = 0.0;
    double err = 0.0;
    for (;;) {
      // Only the weights the stages read (row j <= column k): the others would be formed
      // and never used.
      double hB[7][6];
      for (int k = 0; k < 6; ++k)
        for (int j = 0; j <= k; ++j) hB[j][k] = h * B[j][k];
      for (int k = 0; k < 5; ++k) {
        double inc = 0.0;
        for (int j = 0; j <= k; ++j) inc += f[j] * hB[j][k];
        f[k + 1] = rhs(t + h * A[k], y + inc);
      }
      tnew = t + h * A[5];
      if (done) tnew = tf;  // exact landing on the end point
      double inc = 0.0;
      for (int j = 0; j < 6; ++j) inc += f[j] * hB[j][5];
      ynew = y + inc;
      f[6] = rhs(tnew, ynew);
      nfevals += 6;
      h = tnew - t;

      double fe = 0.0;
      for (int j = 0; j < 7; ++j) fe += f[j] * E[j];
      err = absh * (std::fabs(fe) / std::max(std::max(std::fabs(y), std::fabs(ynew)), threshold));

      // A NaN estimate (the right-hand side left its domain) is a failed step too, so it
      // ends in the step-size error instead of a silent NaN result.
      if (err > rtol || std::isnan(err)) {
        ++nfailed;
        if (absh <= hmin) {
          throw Error("integration failed: step size below the minimum at t = " +
                      std::to_string(t));
        }
        if (nofailed) {
          nofailed = false;
          absh = std::max(hmin, absh * std::max(0.1, 0.8 * std::pow(rtol / err, pow_)));
        } else {
          absh = std::max(hmin, 0.5 * absh);
        }
        h = tdir * absh;
        done = false;
        continue;
      }
      break;
    }
    ++nsteps;

    if (nofailed) {
      const double temp = detail::step_shrink_factor(err / rtol, pow_);
      if (temp > 0.2) {
        absh = absh / temp;
      } else {
        absh = 5.0 * absh;
      }
    }
    t = tnew;
    y = ynew;
    f[0] = f[6];  // first-same-as-last
  }
  if (stats) {
    stats->steps = nsteps;
    stats->failed = nfailed;
    stats->evaluations = nfevals;
  }
  return y;
}

}  // namespace pondara
