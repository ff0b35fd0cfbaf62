#include "model/loop/green_ampt.h"

#include <cmath>

#include "platform/ode.h"

namespace pondara {

double iga(double /*t*/, double F, double Ks, double A) { return Ks * (1 + A / F); }

double green_ampt_from_zero(double Ks, double A, double dt) {
  const double target = Ks * dt;
  if (A <= 0 || target <= 0) return target;
  // g(F) = F - A ln(1 + F/A) - Ks dt is increasing in F, with g(target) < 0 and
  // g(target + sqrt(2 A target) + A) > 0: bisection needs no derivative and cannot fail.
  double lo = target;
  double hi = target + std::sqrt(2 * A * target) + A;
  auto g = [&](double F) { return F - A * std::log1p(F / A) - target; };
  for (int i = 0; i < 200 && hi - lo > 1e-15 * hi; ++i) {
    const double mid = 0.5 * (lo + hi);
    (g(mid) < 0 ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

double infiltration_capacity(GreenAmptState& st, const GreenAmptStep& step,
                             const SoilParameters& soil, bool& pre_ponding) {
  double f = 0;
  pre_ponding = st.ponding == 0;
  if (st.ponding == 0) {
    if (!step.first_step) {
      st.curve_area = st.curve_area + (step.inp_n + step.inp_prev) / 2 * step.dt;
    }
    f = step.inp_n;
    st.F = st.F + f * step.dt;
    if (step.inp_n > soil.Ks) {
      st.FGA = soil.Ks * soil.abs_hwf * (soil.NSAT - st.thetainiRZ) / (step.inp_n - soil.Ks);
      if (st.curve_area > st.FGA) st.ponding = 1;
    }
  }
  if (st.ponding == 1) {
    st.A = (soil.abs_hwf + step.hp) * (soil.NSAT - st.thetainiRZ);
    const double Ks = soil.Ks;
    const double A = st.A;
    if (st.F > 0) {
      OdeStats stats;
      st.F = ode45_final([Ks, A](double t, double F) { return iga(t, F, Ks, A); }, step.t,
                         step.t + step.dt, st.F, {}, &stats);
      ++st.integrations;
      st.integrator_steps += stats.steps + stats.failed;
      st.integrator_evaluations += stats.evaluations;
    } else {
      st.F = green_ampt_from_zero(Ks, A, step.dt);
    }
    f = iga(step.t, st.F, Ks, A);
  }
  return f;
}

}  // namespace pondara
