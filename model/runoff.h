#pragma once
// Runoff onto the facility: depression storage of paved surfaces and of the facility's own
// surface, and curve-number runoff of the pervious surface, storm by storm.

#include <cstdint>
#include <vector>

namespace pondara {

// A depression storage step by step: pass(r, flag) is the depth of r that passes the
// storage in a step whose storm flag is `flag` (storageout below, one step at a time).
class DepressionStorage {
 public:
  DepressionStorage(double Sd, double evaprate) : Sd_(Sd), evaprate_(evaprate), avail_(Sd) {}
  double pass(double r, std::uint8_t flag) {
    double y;
    if (avail_ <= 0) {
      y = r;
    } else if (avail_ >= r) {
      y = 0;
      avail_ = avail_ - r;
      if (avail_ < 0) avail_ = 0;
    } else {
      y = r - avail_;
      avail_ = 0;
    }
    if (flag == 0) avail_ = avail_ + evaprate_;
    if (avail_ > Sd_) avail_ = Sd_;
    return y;
  }

 private:
  double Sd_, evaprate_, avail_;
};

// Curve-number runoff step by step: pass(depth, flag) is the runoff of a step (scsii below,
// one step at a time).
class CurveNumberRunoff {
 public:
  explicit CurveNumberRunoff(double CNII) : Smax_(2.54 * (1000 / CNII - 10)) {}
  double pass(double depth, std::uint8_t flag) {
    if (flag == 1) {
      Wo_ = Wi_;
      Pi_ = Pi_ + depth;
      // At the abstraction itself the runoff is 0 either way; taking that case here keeps
      // CN = 100 (Smax = 0) from dividing 0 by 0 on a storm's dry first steps.
      if (Pi_ <= 0.2 * Smax_) {
        Wi_ = 0;
      } else {
        const double excess = Pi_ - 0.2 * Smax_;
        Wi_ = excess * excess / (Pi_ + 0.8 * Smax_);
      }
      return Wi_ - Wo_;
    }
    Pi_ = 0;
    Wi_ = 0;
    Wo_ = 0;
    return depth;
  }

 private:
  double Smax_;
  double Pi_ = 0, Wi_ = 0, Wo_ = 0;
};

// Depth that passes a depression storage in each step [same unit as `depth`]. The storage
// starts empty (capacity Sd available), takes each step's depth first, and recovers by
// `evaprate` per step only on steps outside a storm (flag 0), never above Sd.
std::vector<double> storageout(const std::vector<double>& depth, double Sd, double evaprate,
                               const std::vector<std::uint8_t>& flag);

// SCS curve-number runoff depth of each step over the pervious area [cm], with the storm's
// cumulative rain restarting at every step outside a storm. Smax = 2.54 (1000/CN - 10) cm,
// initial abstraction 0.2 Smax.
std::vector<double> scsii(const std::vector<double>& depth, double CNII,
                          const std::vector<std::uint8_t>& flag);

}  // namespace pondara
