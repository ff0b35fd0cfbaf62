#include "model/loop/soil_column.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace pondara {
namespace {

// MATLAB-style min/max: a NaN operand yields the other one.
double min2(double a, double b) { return std::fmin(a, b); }
double max2(double a, double b) { return std::fmax(a, b); }

double apply_cap(double rate, double cap, StepKind kind) {
  if (cap > 0) {
    rate = min2(cap, rate);
    if (kind == StepKind::InterStorm && rate < 0) rate = 0;
  }
  return rate;
}

// Sets a layer to its saturated content and returns the surplus as a depth [cm].
double saturate(double& theta, double nsat, double thick) {
  const double leftover = theta - nsat;
  const double xswater = leftover * thick;
  theta = nsat;
  return xswater;
}

}  // namespace

ColumnParameters ColumnParameters::from(const RunSetup& s, double Srz, double Arg, double dt) {
  ColumnParameters p;
  p.L = s.layers;
  p.Srz = Srz;
  p.Arg = Arg;
  p.udiam = s.udiam;
  p.Co = s.Co;
  p.g = s.g;
  p.pi = s.pi;
  p.b = s.b;
  p.rzwilt = s.rzwilt;
  p.dt = dt;
  const double dry = 0;
  const double wet = 1;
  p.et_share_dry = 1 - std::pow(1 + 1.3 * dry, -p.b);
  p.et_share_wet = 1 - std::pow(1 + 1.3 * wet, -p.b);
  for (int i = 0; i < 3; ++i) p.cond[i] = RelativeConductivity(p.L.N[i], p.L.NRES[i], p.L.NSAT[i]);
  return p;
}

void percolation_rates(SoilColumn& c, const ColumnParameters& p) {
  // The layers whose content changed are evaluated stage by stage across the layers, so
  // that their powers, independent of one another, overlap in the processor instead of
  // waiting each for the one before; each layer's operations are relcond's, in its order.
  double* const rates[3] = {&c.perc1, &c.perc2, &c.perc3};
  const double theta[3] = {c.theta_RZ, c.theta_TZ, c.theta_CZ};
  int fresh[3];
  int n = 0;
  for (int i = 0; i < 3; ++i) {
    const SoilColumn::RateMemo& m = c.rate_memo[i];
    if (!m.valid ||
        std::bit_cast<std::uint64_t>(m.theta) != std::bit_cast<std::uint64_t>(theta[i])) {
      fresh[n++] = i;
    }
  }
  double thn[3], inner[3], outer[3], root[3];
  for (int k = 0; k < n; ++k) thn[k] = p.cond[fresh[k]].saturation(theta[fresh[k]]);
  for (int k = 0; k < n; ++k) inner[k] = p.cond[fresh[k]].inner(thn[k]);
  for (int k = 0; k < n; ++k) root[k] = sqrt_as_pow(thn[k]);
  for (int k = 0; k < n; ++k) outer[k] = p.cond[fresh[k]].outer(inner[k]);
  for (int k = 0; k < n; ++k) {
    const int i = fresh[k];
    SoilColumn::RateMemo& m = c.rate_memo[i];
    const double r = p.L.KSAT[i] * RelativeConductivity::combine(thn[k], outer[k], root[k]);
    m.rate = r > p.L.KSAT[i] ? p.L.KSAT[i] : r;
    m.theta = theta[i];
    m.valid = true;
  }
  c.soil_evaluations += n;
  for (int i = 0; i < 3; ++i) *rates[i] = c.rate_memo[i].rate;
}

void apply_percolation_caps(SoilColumn& c, StepKind kind) {
  c.perc1 = apply_cap(c.perc1, c.perc1lim, kind);
  c.perc2 = apply_cap(c.perc2, c.perc2lim, kind);
  c.perc3 = apply_cap(c.perc3, c.perc3lim, kind);
}

void underdrain_capacity(SoilColumn& c, const ColumnParameters& p, double hp) {
  if (!(p.udiam > 0)) {
    c.uflowmax = 0;
    return;
  }
  const SoilLayers& L = p.L;
  double hu = 0;  // [m]
  // Only a storage layer left exactly at saturation by the cascade drives the orifice.
  if (c.theta_TZ == L.NSAT[1]) {
    hu = p.Srz * (c.theta_RZ - L.NRES[0]) / (L.NSAT[0] - L.NRES[0]) / 100;
    if (hp > 0) hu = (hp + p.Srz) / 100;
  }
  // A root zone dried below its residual content over a saturated storage layer would give
  // a negative head; no water flows then.
  if (hu < 0) hu = 0;
  const double r = p.udiam / 2;
  const double uarea = p.pi * (r * r);
  // Without head the orifice passes nothing: pow(0, 0.5) is exactly +0, which most steps
  // need and a pow call would only confirm.
  const double root = hu == 0 ? 0.0 : std::pow(2 * p.g * hu, 0.5);
  c.uflowmax = p.Co * uarea * root / p.Arg * 3600 * 100;
}

void underdrain_flow(SoilColumn& c, const ColumnParameters& p) {
  c.uflow = p.udiam > 0 ? max2(min2(c.uflowmax, c.perc1 - c.perc2), 0) : 0;
}

double evapotranspiration(double theta_RZ, double Pevap, const ColumnParameters& p) {
  const double NRES1 = p.L.NRES[0];
  double aw;
  if (theta_RZ <= p.rzwilt) {
    aw = 0;
  } else if (theta_RZ >= NRES1) {
    aw = 1;
  } else {
    aw = (theta_RZ - p.rzwilt) / (NRES1 - p.rzwilt);
  }
  // aw is 0 or 1 on most steps (always, when the wilting point lies above the residual
  // content); the shares of those two are computed once, by the same expression.
  if (aw == 0) return p.et_share_dry * Pevap;
  if (aw == 1) return p.et_share_wet * Pevap;
  return (1 - std::pow(1 + 1.3 * aw, -p.b)) * Pevap;
}

void update_layers(SoilColumn& c, const ColumnParameters& p, StepKind kind, double f) {
  const Triplet& thick = p.L.thick;
  c.theta_RZold = c.theta_RZ;
  c.theta_TZold = c.theta_TZ;
  c.theta_CZold = c.theta_CZ;
  if (kind == StepKind::Storm) {
    c.theta_RZ = c.theta_RZ + (f - c.perc1) * p.dt / thick[0];
  } else {
    c.theta_RZ = c.theta_RZ + (-c.perc1 - c.et) * p.dt / thick[0];
  }
  c.theta_TZ = c.theta_TZ + (c.perc1 - c.uflow - c.perc2) * p.dt / thick[1];
  c.theta_CZ = c.theta_CZ + (c.perc2 - c.perc3) * p.dt / thick[2];
}

void lower_bound_corrections(SoilColumn& c, const ColumnParameters& p, StepKind kind) {
  const SoilLayers& L = p.L;
  if (c.theta_TZ <= L.NRES[1]) {
    const double deficit = L.NRES[1] - c.theta_TZ;
    c.theta_TZ = L.NRES[1];
    c.perc2 = c.perc2 - deficit * L.thick[1] / p.dt;
    if (kind == StepKind::InterStorm && c.perc2 < 0) c.perc2 = 0;
    c.theta_CZ = c.theta_CZold + (c.perc2 - c.perc3) * p.dt / L.thick[2];
  }
  if (c.theta_CZ <= L.NRES[2]) {
    const double deficit = L.NRES[2] - c.theta_CZ;
    c.theta_CZ = L.NRES[2];
    c.perc3 = c.perc3 - deficit * L.thick[2] / p.dt;
    if (kind == StepKind::InterStorm && c.perc3 < 0) c.perc3 = 0;
  }
}

namespace {

// Decision trees of the saturation cascade. K1..K3 are the saturated conductivities and U
// the underdrain capacity, which adds to every outlet of the storage layer but its
// percolation into the native soil.
struct Cascade {
  SoilColumn& c;
  const SoilLayers& L;
  double dt;
  double& f;
  double K1, K2, K3, U;

  bool rz_saturated() const { return c.theta_RZ >= L.NSAT[0]; }
  bool tz_saturated() const { return c.theta_TZ >= L.NSAT[1]; }
  bool cz_saturated() const { return c.theta_CZ >= L.NSAT[2]; }

  double saturate_rz() { return saturate(c.theta_RZ, L.NSAT[0], L.thick[0]); }
  double saturate_tz() { return saturate(c.theta_TZ, L.NSAT[1], L.thick[1]); }
  double saturate_cz() { return saturate(c.theta_CZ, L.NSAT[2], L.thick[2]); }

  void to_surface(double xswater) { f = f - xswater / dt; }
  void into_rz(double xswater) { c.theta_RZ = c.theta_RZ + xswater / L.thick[0]; }
  void into_tz(double xswater) { c.theta_TZ = c.theta_TZ + xswater / L.thick[1]; }

  // Cap of infiltration and root-zone drainage when the whole column is full.
  double full_column_cap() const { return min2(K3 + U, min2(K1, K2 + U)); }

  void storm() {
    if (rz_saturated()) {
      to_surface(saturate_rz());
      c.flim = K1;
      c.perc1lim = K1;
      if (tz_saturated()) {
        to_surface(saturate_tz());
        c.flim = c.perc1lim = min2(K1, K2 + U);
        c.perc2lim = K2;
        if (cz_saturated()) {
          to_surface(saturate_cz());
          c.flim = c.perc1lim = full_column_cap();
          c.perc2lim = min2(K2, K3);
          c.perc3lim = K3;
        }
      } else if (cz_saturated()) {
        into_tz(saturate_cz());
        c.perc2lim = K3;
        c.perc3lim = K3;
        if (tz_saturated()) {
          to_surface(saturate_tz());
          c.flim = c.perc1lim = full_column_cap();
          c.perc2lim = min2(K2, K3);
        }
      }
    } else if (tz_saturated()) {
      into_rz(saturate_tz());
      c.perc1lim = K2 + U;
      c.perc2lim = K2;
      if (rz_saturated()) {
        to_surface(saturate_rz());
        c.flim = c.perc1lim = min2(K1, K2 + U);
      } else if (cz_saturated()) {
        into_rz(saturate_cz());
        c.perc1lim = min2(K2 + U, K3 + U);
        c.perc2lim = min2(K2, K3);
        c.perc3lim = K3;
        if (rz_saturated()) {
          to_surface(saturate_rz());
          c.flim = c.perc1lim = full_column_cap();
        }
      }
    } else if (cz_saturated()) {
      into_tz(saturate_cz());
      c.perc2lim = K3;
      c.perc3lim = K3;
      if (tz_saturated()) {
        into_rz(saturate_tz());
        c.perc1lim = min2(K2 + U, K3 + U);
        c.perc2lim = min2(K2, K3);
        if (rz_saturated()) {
          to_surface(saturate_rz());
          c.flim = c.perc1lim = full_column_cap();
        }
      }
    }
  }

  // Between storms nothing infiltrates, so the root zone is not tested and no surplus
  // reaches the surface.
  void inter_storm() {
    if (tz_saturated()) {
      into_rz(saturate_tz());
      c.perc1lim = K2 + U;
      c.perc2lim = K2;
      if (cz_saturated()) {
        into_rz(saturate_cz());
        c.perc1lim = min2(K2 + U, K3 + U);
        c.perc2lim = min2(K2, K3);
        c.perc3lim = K3;
      }
    } else if (cz_saturated()) {
      into_tz(saturate_cz());
      c.perc2lim = K3;
      c.perc3lim = K3;
      if (tz_saturated()) {
        into_rz(saturate_tz());
        c.perc1lim = min2(K2 + U, K3 + U);
        c.perc2lim = min2(K2, K3);
      }
    }
  }
};

}  // namespace

void saturation_cascade(SoilColumn& c, const ColumnParameters& p, StepKind kind, double& f) {
  Cascade cascade{c, p.L, p.dt, f, p.L.KSAT[0], p.L.KSAT[1], p.L.KSAT[2], c.uflowmax};
  if (kind == StepKind::Storm) {
    cascade.storm();
  } else {
    cascade.inter_storm();
  }
}

}  // namespace pondara
