#pragma once
// Linear interpolation in a record at times that never go back from one call to the next,
// as the grid and the time loop ask for them: the same values as interp_equally_spaced,
// with the record found by stepping on from the one used last instead of from the mean
// spacing. Records whose times do not strictly increase, or a time earlier than the one
// before, are left to interp_equally_spaced itself.

#include <cstddef>
#include <limits>
#include <vector>

#include "platform/interpolation.h"

namespace pondara {

class RecordCursor {
 public:
  // x and y must outlive the cursor.
  RecordCursor(const std::vector<double>& x, const std::vector<double>& y) : x_(x), y_(y) {
    increasing_ = x.size() == y.size() && !x.empty();
    for (std::size_t i = 1; increasing_ && i < x.size(); ++i) increasing_ = x[i - 1] < x[i];
  }

  double at(double t) {
    if (!increasing_ || (k_ > 0 && t < x_[k_])) return interp_equally_spaced(x_, y_, t);
    if (!(t >= x_.front() && t <= x_.back())) return std::numeric_limits<double>::quiet_NaN();
    if (t == x_.back()) return y_.back();
    const std::size_t last = x_.size() - 2;
    while (k_ < last && x_[k_ + 1] <= t) ++k_;
    const double s = (t - x_[k_]) / (x_[k_ + 1] - x_[k_]);
    return y_[k_] + s * (y_[k_ + 1] - y_[k_]);
  }

 private:
  const std::vector<double>& x_;
  const std::vector<double>& y_;
  bool increasing_ = false;
  std::size_t k_ = 0;
};

}  // namespace pondara
