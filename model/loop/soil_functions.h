#pragma once
// Soil hydraulic functions of the van Genuchten / Mualem family, in cm and volume
// fractions.

#include <bit>
#include <cmath>
#include <cstdint>

namespace pondara {

// pow(x, 0.5) to the bit, from the correctly rounded sqrt where that is certain. pow is
// within 0.54 units in the last place of the exact root (glibc's bound; correctly rounded
// libraries are within 0.5), so it returns the double nearest the root whenever the root
// lies within 0.375 of a unit of that double: no other double is within 0.625. The
// residual x - s^2 of s = sqrt(x) is exact with a fused multiply-add and places the root
// within s's unit (root - s = residual / (root + s)); three roots in four pass. Others
// (near a midpoint, a power of two, zero, subnormal, infinite or NaN) are left to pow.
// The bound is glibc's; with another C library (the Windows builds) this is pow itself.
inline double sqrt_as_pow(double x) {
#if defined(__GLIBC__)
  const double s = std::sqrt(x);
  constexpr std::uint64_t kExponent = 0x7ff0000000000000, kMantissa = 0x000fffffffffffff;
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(s);
  const std::uint64_t exponent = bits & kExponent;
  if (exponent != 0 && exponent != kExponent && (bits & kMantissa) != 0) {
    const double unit = std::bit_cast<double>(exponent) * 0x1p-52;
    if (std::fabs(std::fma(-s, s, x)) <= 0.75 * s * unit) return s;
  }
#endif
  return std::pow(x, 0.5);
}

// Water content at pressure head h [cm] (negative = suction): the van Genuchten retention
// curve below the reference head hh0, and above it the content at hh0 plus a linear
// specific-storage term ss * (h - hh0). Only the selected branch is evaluated, because
// (-a h)^nn has no real value once h is positive.
// a [1/cm], nn (> 1), nsat and nres [-], ss [1/cm], hh0 [cm].
double thetah(double h, double a, double nn, double nsat, double nres, double ss, double hh0);

// Mualem-van Genuchten relative conductivity at water content th, in the form
// Se^0.5 (1 - Se (Se^(-1/m) - 1)^m)^2, m = 1 - 1/nn, which gives exactly 1 at Se = 1.
// Se is clamped to [0, 1]; a content at or below residual counts as Se = 0.01, so the
// conductivity never drops to 0. `a` is accepted and not used.
double relcond(double th, double a, double nn, double thr, double ths);

// relcond of one layer, with what depends on the layer alone (m, -1/m, ths - thr) formed
// once (relcond forms them on every call); the operations on th and their order are the
// formula's as written above, Se^0.5 by sqrt_as_pow. The time loop holds one per layer
// (its initializers rely on the members' order: inv_ reads mm_).
class RelativeConductivity {
 public:
  RelativeConductivity() = default;
  RelativeConductivity(double nn, double thr, double ths)
      : thr_(thr), span_(ths - thr), mm_(1 - 1 / nn), inv_(-1 / mm_) {}

  double operator()(double th) const {
    const double thn = saturation(th);
    return combine(thn, outer(inner(thn)), sqrt_as_pow(thn));
  }

  // The stages of operator(), in its order, for a caller that interleaves the layers'
  // independent powers: Se, Se^(-1/m), (Se^(-1/m) - 1)^m, then the product with Se^0.5.
  double saturation(double th) const {
    double thn = (th - thr_) / span_;
    if (thn > 1) thn = 1;
    if (thn < 0) thn = 0;
    if (thn <= 0) thn = 0.01;
    if (thn >= 1) thn = 1;
    return thn;
  }
  double inner(double thn) const { return std::pow(thn, inv_); }
  double outer(double inner) const { return std::pow(inner - 1, mm_); }
  static double combine(double thn, double outer, double root) {
    const double q = 1 - thn * outer;
    return root * (q * q);
  }

 private:
  double thr_ = 0, span_ = 1, mm_ = 0, inv_ = 0;
};

}  // namespace pondara
