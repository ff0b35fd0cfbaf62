#include "interpolation.h"

#include <cmath>
#include <limits>

#include "error.h"

namespace pondara {

namespace {

// The record k with x[k] <= t < x[k+1], for x.front() <= t < x.back(). The guess from the
// mean spacing can be one off where rounding put a record time a hair away from its ideal
// place; the walk settles it (and stays correct for slightly uneven spacing).
std::size_t record_before(const std::vector<double>& x, double t) {
  const std::size_t last = x.size() - 2;  // the last record that starts an interval
  const double spacing = (x.back() - x.front()) / static_cast<double>(x.size() - 1);
  const double guess = std::floor((t - x.front()) / spacing);
  std::size_t k = 0;
  if (guess >= static_cast<double>(last)) {
    k = last;
  } else if (guess > 0.0) {
    k = static_cast<std::size_t>(guess);
  }
  while (k > 0 && x[k] > t) --k;
  while (k < last && x[k + 1] <= t) ++k;
  return k;
}

}  // namespace

double interp_equally_spaced(const std::vector<double>& x, const std::vector<double>& y, double t) {
  if (x.size() != y.size()) throw Error("Internal size mismatch");
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  if (x.empty() || !(t >= x.front() && t <= x.back())) return nan;
  if (t == x.back()) return y.back();  // also the single-record case

  const std::size_t k = record_before(x, t);
  const double s = (t - x[k]) / (x[k + 1] - x[k]);
  return y[k] + s * (y[k + 1] - y[k]);
}

}  // namespace pondara
