#pragma once
// Run set-up: the three soil layers with their fixed van Genuchten constants, the initial
// water contents, the area ratios and the underdrain orifice.

#include <array>

#include "model/design.h"
#include "model/soils_table.h"

namespace pondara {

using Triplet = std::array<double, 3>;  // root zone, storage layer, native-soil layer

struct SoilLayers {
  Triplet NSAT{};        // saturated water content
  Triplet NRES{};        // residual water content
  Triplet KSAT{};        // saturated conductivity [cm/h]
  Triplet thick{};       // thickness [cm]
  Triplet AA{};          // van Genuchten alpha [1/cm]
  Triplet N{};           // van Genuchten n
  Triplet Ss{};          // specific storage [1/cm]
  Triplet h0{};          // head where the retention curve turns to its storage branch [cm]
  Triplet he{};          // air-entry head -1/AA [cm]
  Triplet theta_init{};  // initial water content
};

struct RunSetup {
  SoilLayers layers;
  // Depression storages and their recovery rate.
  double Sd_imp = 0;    // impervious surfaces [cm]
  double Si_rg = 0;     // the facility's own surface [cm]
  double Evap_imp = 0;  // recovery outside storms [cm/h]
  // Fixed constants.
  double b = 0;            // exponent of the ET reduction curve
  double rzwilt = 0;       // wilting-point content of the root zone
  double nwiltfactor = 0;  // wilting while below nwiltfactor * rzwilt
  double nsfactor = 0;     // near saturation while above nsfactor * NSAT
  double hin = 0;          // initial pressure head [cm]
  double Co = 0;           // orifice discharge coefficient
  double g = 0;            // [m/s2]
  double pi = 0;
  double hp_0 = 0;  // initial ponding depth [cm]
  // Derived.
  double hwf = 0;     // wetting-front suction head of the root zone [cm]
  double Rb = 0;      // facility area / tributary area
  double Ri = 0;      // impervious area / facility area
  double Rp = 0;      // pervious area / facility area
  double Umax = 0;    // underdrain capacity [m3/s]
  double hmax = 0;    // design head on the orifice [m]
  double udiam = 0;   // orifice diameter, 0 = no underdrain [m]
  double A_perv = 0;  // area on which volumes are booked [m2]
  // The run's own copies of inputs that set-up may replace (no storage layer).
  double St = 0;
  double Kst = 0;
};

// Builds the run's layers and constants. `pi` is the unit variant's circle constant
// (circle_constant in model/units.h).
RunSetup set_up_run(const Design& in, const SoilsTable& soils, double pi);

}  // namespace pondara
