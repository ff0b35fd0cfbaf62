#include "model/loop/soil_functions.h"

#include <cmath>

namespace pondara {

double thetah(double h, double a, double nn, double nsat, double nres, double ss, double hh0) {
  const double mm = 1 - 1 / nn;
  if (h > hh0) {
    return nres + (nsat - nres) / std::pow(1 + std::pow(-a * hh0, nn), mm) + ss * (h - hh0);
  }
  return nres + (nsat - nres) / std::pow(1 + std::pow(-a * h, nn), mm);
}

double relcond(double th, double /*a*/, double nn, double thr, double ths) {
  return RelativeConductivity(nn, thr, ths)(th);
}

}  // namespace pondara
