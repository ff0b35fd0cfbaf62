#pragma once
#include <cstddef>
#include <vector>

namespace pondara {

// Linear interpolation on equally spaced records x (increasing) with values y:
// y_k + s * (y_{k+1} - y_k), s = (t - x_k) / (x_{k+1} - x_k), k the record at or before t.
// A t equal to a record's time gives that record's value exactly. A t outside
// [x.front(), x.back()] gives NaN. O(1): the index comes from the spacing.
double interp_equally_spaced(const std::vector<double>& x, const std::vector<double>& y, double t);

}  // namespace pondara
