/*
 * Runs whole series through the step-by-step classes, with a fresh object per call so that no
 * state carries over. flag needs an entry for every depth, as its length is not checked.
 */
#include "model/runoff.h"

namespace pondara {

std::vector<double> storageout(const std::vector<double>& depth, double Sd, double evaprate,
                               const std::vector<std::uint8_t>& flag) {
  DepressionStorage storage(Sd, evaprate);
  std::vector<double> y;
  y.reserve(depth.size());
  for (std::size_t i = 0; i < depth.size(); ++i) y.push_back(storage.pass(depth[i], flag[i]));
  return y;
}

std::vector<double> scsii(const std::vector<double>& depth, double CNII,
                          const std::vector<std::uint8_t>& flag) {
  CurveNumberRunoff runoff(CNII);
  std::vector<double> y;
  y.reserve(depth.size());
  // With CNII = 80, Smax is 6.35 cm, so a storm's first 1.27 cm give no runoff.
  for (std::size_t i = 0; i < depth.size(); ++i) y.push_back(runoff.pass(depth[i], flag[i]));
  return y;
}

}  // namespace pondara
