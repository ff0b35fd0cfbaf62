#pragma once
// Soil hydraulic functions of the van Genuchten / Mualem family, in cm and volume
// fractions.

namespace pondara {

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

}  // namespace pondara
