#pragma once
// Green-Ampt infiltration with a ponding-time criterion: before the surface ponds the
// capacity is the inflow rate; once ponded, the cumulative infiltration F follows
// dF/dt = Ks (1 + A/F), integrated over each step, and the rate at the step's end is the
// step's capacity.

namespace pondara {

// The Green-Ampt rate dF/dt = Ks (1 + A/F) [cm/h]; t is not used. F, A [cm], Ks [cm/h].
double iga(double t, double F, double Ks, double A);

// Storm-scoped infiltration state, reset at every storm start.
struct GreenAmptState {
  int ponding = 0;        // 1 while the surface is in the ponded regime
  double F = 0;           // cumulative infiltration of the storm [cm]
  double curve_area = 0;  // cumulative inflow depth of the storm [cm]
  double thetainiRZ = 0;  // root-zone content at the storm's start
  double FGA = 0;         // cumulative depth at which ponding begins [cm]
  double A = 0;           // effective suction times moisture deficit [cm]
  // The integration's work over the run (not reset at a storm's start): integrations, their
  // steps (accepted and rejected) and right-hand-side evaluations.
  long integrations = 0, integrator_steps = 0, integrator_evaluations = 0;

  void reset(double theta_RZ) {
    ponding = 0;
    F = 0;
    curve_area = 0;
    thetainiRZ = theta_RZ;
  }
};

// What one storm step needs to know about the run.
struct GreenAmptStep {
  double inp_n = 0;         // inflow rate of the step [cm/h]
  double inp_prev = 0;      // inflow rate of the step before [cm/h]
  bool first_step = false;  // n == 1: nothing to add to curve_area
  double hp = 0;            // ponding depth at the start of the step [cm]
  double t = 0;             // start of the step [h]
  double dt = 0;            // [h]
};

struct SoilParameters {
  double Ks = 0;       // KSAT(1), root zone [cm/h]
  double NSAT = 0;     // NSAT(1)
  double abs_hwf = 0;  // |hwf| [cm]
};

// The step's infiltration capacity f [cm/h] (before supply limits and caps); updates the
// storm state. `pre_ponding` is set when the step ran in the pre-ponding regime, whose
// inflow rate the metric model echoes.
double infiltration_capacity(GreenAmptState& st, const GreenAmptStep& step,
                             const SoilParameters& soil, bool& pre_ponding);

// F after a ponded step that starts from F = 0 (possible only when a saturated column
// pushed water back to the surface before any inflow): the exact Green-Ampt solution
// Ks tau = F - A ln(1 + F/A), solved for F at tau = dt.
double green_ampt_from_zero(double Ks, double A, double dt);

}  // namespace pondara
