#include "model/setup.h"

#include <cmath>

#include "model/loop/soil_functions.h"

namespace pondara {
namespace {

// Fixed van Genuchten n and the reference head that belongs to each n.
constexpr double kNRootZone = 1.6;
constexpr double kNStorage = 1.378;
constexpr double kNNative = 1.242;
constexpr double kH0RootZone = -0.00024246;
constexpr double kH0Storage = -4.7992e-07;
constexpr double kH0Native = -1.2314e-10;

constexpr double kNativeLayerThickness = 10;  // [cm], shared by two layers without storage

// Diameter [m] of the circular orifice that passes Umax [m3/s] under the head hmax [m].
double orifice_diameter(double Umax, double Co, double pi, double g, double hmax) {
  return 2 * std::sqrt(Umax / (Co * pi * std::sqrt(2 * g * hmax)));
}

}  // namespace

RunSetup set_up_run(const Design& in, const SoilsTable& soils, double pi) {
  RunSetup s;
  SoilLayers& L = s.layers;
  s.St = in.St;
  s.Kst = in.Kst;

  s.Sd_imp = in.Sd;
  s.Si_rg = in.Sd;
  s.Evap_imp = 1.0 / 24;

  const SoilsTable::Row& storage = soils.soil(in.Ssoilnumber, "Ssoilnumber");
  double NSATsz = storage.total_porosity;
  double NRESsz = storage.total_porosity - storage.effective_porosity;
  const SoilsTable::Row& root = soils.soil(in.Rsoilnumber, "Rsoilnumber");
  const double NSATrz = root.total_porosity;
  const double NRESrz = root.total_porosity - root.effective_porosity;

  L.AA = {0.01, 0.01, 0.01};
  L.Ss = {1e-06, 1e-06, 1e-06};
  for (int i = 0; i < 3; ++i) L.he[i] = -1 / L.AA[i];
  s.b = 3.1;
  s.rzwilt = 0.1;
  s.nwiltfactor = 1.21;
  s.nsfactor = 0.95;

  double Scz = kNativeLayerThickness;
  L.N = {kNRootZone, kNStorage, kNNative};
  L.h0 = {kH0RootZone, kH0Storage, kH0Native};

  const SoilsTable::Row& native = soils.soil(in.Nsoilnumber, "Nsoilnumber");
  const double NSATcz = native.total_porosity;
  const double NREScz = native.total_porosity - native.effective_porosity;

  // Without a storage layer the second layer is native soil too, and the two lower layers
  // share the native layer's thickness.
  if (s.St == 0) {
    s.St = 5;
    Scz = 5;
    s.Kst = in.Kcz;
    NSATsz = NSATcz;
    NRESsz = NREScz;
    L.N = {kNRootZone, kNNative, kNNative};
    L.h0 = {kH0RootZone, kH0Native, kH0Native};
  }

  s.hwf = 3 * (2 + 3 * (L.N[0] - 1)) / (1 + 3 * (L.N[0] - 1)) * L.he[0] / 2;

  L.NSAT = {NSATrz, NSATsz, NSATcz};
  L.NRES = {NRESrz, NRESsz, NREScz};
  L.KSAT = {in.Krz, s.Kst, in.Kcz};
  L.thick = {in.Srz, s.St, Scz};

  s.hin = -100;
  for (int i = 0; i < 3; ++i) {
    L.theta_init[i] = thetah(s.hin, L.AA[i], L.N[i], L.NSAT[i], L.NRES[i], L.Ss[i], L.h0[i]);
  }

  s.Rb = in.Arg / in.TribA;
  s.Ri = (in.EIA / 100) / s.Rb;
  s.Rp = (1 - in.EIA / 100) / s.Rb;

  s.Umax = (in.Urate / 100) * (in.Arg / 3600);
  s.hmax = (in.dmin + in.Srz) / 100;
  s.Co = 0.62;
  s.g = 9.81;
  s.pi = pi;
  s.udiam = orifice_diameter(s.Umax, s.Co, s.pi, s.g, s.hmax);

  s.hp_0 = 0;
  s.A_perv = in.Arg;
  return s;
}

}  // namespace pondara
