#include "model/loop/totals.h"

namespace pondara {

Totals end_of_run_totals(const Design& in, const RunSetup& s, const LoopOutcome& run, double dt,
                         double tcpu_now) {
  Totals T;
  const SoilLayers& L = s.layers;
  const SoilColumn& c = run.column;
  const double A = s.A_perv;

  T.DSSW1 = (c.theta_RZ - L.theta_init[0]) * L.thick[0] / 100 * A;
  T.DSSW2 = (c.theta_TZ - L.theta_init[1]) * L.thick[1] / 100 * A;
  T.DSSW3 = (c.theta_CZ - L.theta_init[2]) * L.thick[2] / 100 * A;
  T.DSSW = T.DSSW1 + T.DSSW2 + T.DSSW3;
  T.unitSM = T.DSSW / A;
  T.dVsfce = (run.hp - s.hp_0) / 100 * A;
  T.Vinsoil = run.V_inp - run.V_roff - T.dVsfce;
  T.infdiff = (run.V_inf - T.Vinsoil) / T.Vinsoil * 100;
  T.Vr = run.V_inf - run.V_et - T.DSSW - run.V_ud;
  T.V_rech = run.perc3_sum / 100 * A * dt;
  T.gwrdiff = (T.V_rech - T.Vr) / T.Vr * 100;
  T.unitgwr = 0.5 * (T.V_rech + T.Vr) / A;
  T.dVsoil = run.V_inf - T.V_rech - run.V_et;
  T.unitet = run.V_et / A;
  T.unitron = run.V_inp / A;
  T.unitroff = run.V_roff / A;
  T.unitud = run.V_ud / A;

  // Depths over the whole drainage area, facility plus tributary area.
  auto over_drainage_area = [&](double unit) { return 100 * in.Arg * unit / (in.Arg + in.TribA); };
  T.Drunon = over_drainage_area(T.unitron);
  T.Drunoff = over_drainage_area(T.unitroff);
  T.Drecharge = over_drainage_area(T.unitgwr);
  T.Devap = over_drainage_area(T.unitet);
  T.Dudrain = over_drainage_area(T.unitud);
  T.Dstore = over_drainage_area(T.unitSM);

  T.dVs = run.V_inp - run.V_roff - run.V_inf;
  T.ttcpu = tcpu_now - run.tcpu;
  return T;
}

}  // namespace pondara
