#pragma once
// The soil column of one step: gravity drainage between the three layers, the underdrain
// orifice, evapotranspiration from the root zone, the explicit layer update, and the
// corrections that bring a layer back to its bounds.

#include "model/loop/soil_functions.h"
#include "model/setup.h"

namespace pondara {

// State of the column carried from step to step. Rates in cm/h, contents as fractions.
struct SoilColumn {
  double theta_RZ = 0, theta_TZ = 0, theta_CZ = 0;           // root, storage, native layer
  double theta_RZold = 0, theta_TZold = 0, theta_CZold = 0;  // before the layer update
  double perc1 = 0;                                          // root zone -> storage layer
  double perc2 = 0;                                          // storage layer -> native-soil layer
  double perc3 = 0;  // out of the native-soil layer (recharge) of the current step
  double flim = 0;   // caps on the next step's rates; 0 = no cap
  double perc1lim = 0, perc2lim = 0, perc3lim = 0;
  double uflowmax = 0;  // underdrain capacity of the step
  double uflow = 0;     // underdrain flow of the step
  double et = 0;        // evapotranspiration rate of an inter-storm step

  // Each layer's last percolation rate and the content it was computed at. A saturated
  // or drained layer holds the very same content for hours, and the rate is a function of
  // the content alone, so an unchanged content (bit for bit) reuses the rate.
  struct RateMemo {
    double theta = 0;
    double rate = 0;
    bool valid = false;
  };
  RateMemo rate_memo[3];
  long soil_evaluations = 0;  // relative conductivities evaluated (not reused) so far
};

enum class StepKind { Storm, InterStorm };

// The run's fixed parameters the column operations read.
struct ColumnParameters {
  SoilLayers L;
  double Srz = 0;    // root-zone thickness [cm]
  double Arg = 0;    // facility area [m2]
  double udiam = 0;  // orifice diameter, 0 = no underdrain [m]
  double Co = 0, g = 0, pi = 0;
  double b = 0, rzwilt = 0;
  double dt = 0;  // [h]
  // Share of the potential rate the root zone gives up, 1 - (1 + 1.3 aw)^-b, at aw = 0
  // and aw = 1.
  double et_share_dry = 0, et_share_wet = 0;
  RelativeConductivity cond[3];  // each layer's, from L

  static ColumnParameters from(const RunSetup& s, double Srz, double Arg, double dt);
};

// Percolation rates of the three layers at their current contents, each capped at its KSAT.
void percolation_rates(SoilColumn& c, const ColumnParameters& p);

// The previous step's caps on the three rates (a cap of 0 is no cap). Between storms a
// capped rate is then raised to 0 if it is negative.
void apply_percolation_caps(SoilColumn& c, StepKind kind);

// Underdrain capacity uflowmax [cm/h] through the orifice under the current head (hp [cm]
// is the ponding depth at the start of the step). Without an underdrain: 0.
void underdrain_capacity(SoilColumn& c, const ColumnParameters& p, double hp);

// Underdrain flow: what the storage layer receives beyond what it passes on, at most the
// capacity, never negative.
void underdrain_flow(SoilColumn& c, const ColumnParameters& p);

// Evapotranspiration rate [cm/h] from the root zone for potential rate Pevap [cm/h].
double evapotranspiration(double theta_RZ, double Pevap, const ColumnParameters& p);

// Explicit update of the three contents with the step's rates; f is the infiltration rate
// (storm steps) and et the evapotranspiration (inter-storm steps).
void update_layers(SoilColumn& c, const ColumnParameters& p, StepKind kind, double f);

// Holds the storage and native-soil layers at their residual contents, reducing their
// outflows by exactly the shortfall.
void lower_bound_corrections(SoilColumn& c, const ColumnParameters& p, StepKind kind);

// Moves the surplus of saturated layers up the column (and, in storm steps, back to the
// surface by lowering f) and sets the caps for the next step. The caller resets the caps
// first.
void saturation_cascade(SoilColumn& c, const ColumnParameters& p, StepKind kind, double& f);

}  // namespace pondara
