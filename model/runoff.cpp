#include "model/runoff.h"

namespace pondara {

std::vector<double> storageout(const std::vector<double>& depth, double Sd, double evaprate,
                               const std::vector<std::uint8_t>& flag) {
  std::vector<double> y(depth.size());
  double avail = Sd;
  for (std::size_t i = 0; i < depth.size(); ++i) {
    const double r = depth[i];
    if (avail <= 0) {
      y[i] = r;
    } else if (avail >= r) {
      y[i] = 0;
      avail = avail - r;
      if (avail < 0) avail = 0;
    } else {
      y[i] = r - avail;
      avail = 0;
    }
    if (flag[i] == 0) avail = avail + evaprate;
    if (avail > Sd) avail = Sd;
  }
  return y;
}

std::vector<double> scsii(const std::vector<double>& depth, double CNII,
                          const std::vector<std::uint8_t>& flag) {
  const double Smax = 2.54 * (1000 / CNII - 10);
  std::vector<double> y(depth.size());
  double Pi = 0;
  double Wi = 0;
  double Wo = 0;
  for (std::size_t i = 0; i < depth.size(); ++i) {
    if (flag[i] == 1) {
      Wo = Wi;
      Pi = Pi + depth[i];
      // At the abstraction itself the runoff is 0 either way; taking that case here keeps
      // CN = 100 (Smax = 0) from dividing 0 by 0 on a storm's dry first steps.
      if (Pi <= 0.2 * Smax) {
        Wi = 0;
      } else {
        const double excess = Pi - 0.2 * Smax;
        Wi = excess * excess / (Pi + 0.8 * Smax);
      }
      y[i] = Wi - Wo;
    } else {
      Pi = 0;
      Wi = 0;
      Wo = 0;
      y[i] = depth[i];
    }
  }
  return y;
}

}  // namespace pondara
