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
  double thn = (th - thr) / (ths - thr);
  if (thn > 1) thn = 1;
  if (thn < 0) thn = 0;
  if (thn <= 0) thn = 0.01;
  if (thn >= 1) thn = 1;
  const double mm = 1 - 1 / nn;
  const double q = 1 - thn * std::pow(std::pow(thn, -1 / mm) - 1, mm);
  return std::pow(thn, 0.5) * (q * q);
}

}  // namespace pondara
