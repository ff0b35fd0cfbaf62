// The shortcuts that make a run faster must give the very bits of the computation they
// stand for: the forward-walking interpolation, the evapotranspiration shares computed once
// per run, the underdrain capacity without head, the percolation rates reused for an
// unchanged content, the integrator's spacing of doubles and step growth, the hourly
// inflow and overflow rebuilt from the overflowing steps instead of the hourly record, and
// the conductivity with its layer's constants formed once and its square root from sqrt.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "fixtures.h"
#include "model/loop/soil_column.h"
#include "model/pondara.h"
#include "model/record_cursor.h"
#include "model/setup.h"
#include "platform/error.h"
#include "platform/interpolation.h"
#include "platform/ode.h"
#include "model/loop/soil_functions.h"

namespace pondara {
namespace {

using testing::DesignOnRecord;
using testing::example_soils;
using testing::hourly_record;
using testing::kPiMetric;
using testing::typical_design;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Equal bit for bit: tells 0 from -0 and lets NaN equal NaN.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::string bits_text(double a) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", a);
  return text;
}

TEST(record_cursor, gives_the_values_of_interp_equally_spaced) {
  struct Case {
    const char* name;
    std::vector<double> x, y;
    std::vector<double> t;  // the times asked for, in this order
  };
  const std::vector<Case> cases = {
      // y_k + 1 * (y_k+1 - y_k) is not y_k+1 here: a record time must find its own record.
      {"hourly record on the 15-minute grid",
       {0, 1, 2, 3, 4},
       {0.0, 1.0, 1e-17, 0.3, 1.7},
       {0, 0.25, 0.5, 0.75, 1, 1.25, 2, 2.5, 3, 3.75, 4}},
      {"uneven but increasing times, times repeated",
       {0, 0.9, 2.2, 2.3, 7},
       {1.0, -2.0, 3.5, 0.25, 9.0},
       {0, 0, 0.5, 0.9, 0.9, 1.0, 2.25, 2.3, 6.99, 7}},
      {"outside the record and a NaN time", {1, 2, 3}, {5, 6, 7}, {0.5, 1, 1.5, kNaN, 2.5, 3, 3.5}},
      {"a time before the one asked for last",
       {0, 1, 2, 3},
       {0, 10, 3, 30},
       {2.5, 1.5, 0.25, 2.75}},
      {"a single record", {4}, {2.5}, {3, 4, 5}},
      {"times that do not increase", {0, 2, 1, 3}, {1, 2, 3, 4}, {0.5, 1.5, 2.5, 3}},
      {"repeated record times", {0, 1, 1, 2}, {0, 5, 7, 9}, {0.5, 1, 1.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordCursor cursor(c.x, c.y);
    for (double t : c.t) {
      const double expected = interp_equally_spaced(c.x, c.y, t);
      const double actual = cursor.at(t);
      EXPECT_TRUE(same_bits(actual, expected))
          << "t = " << t << ": " << bits_text(actual) << " instead of " << bits_text(expected);
    }
  }
}

TEST(record_cursor, records_of_unequal_length_fail_as_the_interpolation_does) {
  const std::vector<double> x = {0, 1, 2};
  const std::vector<double> y = {0, 1};
  RecordCursor cursor(x, y);
  EXPECT_THROW(cursor.at(0.5), Error);
}

ColumnParameters column(double rzwilt, double b) {
  const DesignOnRecord in = typical_design(hourly_record(std::vector<double>(25, 0.0)));
  const RunSetup s = set_up_run(in, example_soils(), kPiMetric);
  ColumnParameters p = ColumnParameters::from(s, in.Srz, in.Arg, 0.25);
  if (rzwilt != p.rzwilt || b != p.b) {
    RunSetup changed = s;
    changed.rzwilt = rzwilt;
    changed.b = b;
    p = ColumnParameters::from(changed, in.Srz, in.Arg, 0.25);
  }
  return p;
}

TEST(evapotranspiration, shares_computed_once_are_those_of_every_step) {
  // The run's own constants, and a wilting point below the residual content so that the
  // root zone also has contents with 0 < aw < 1.
  for (const auto& [rzwilt, b] :
       {std::pair{0.1, 3.1}, std::pair{0.01, 3.1}, std::pair{0.01, 0.7}}) {
    const ColumnParameters p = column(rzwilt, b);
    const double NRES1 = p.L.NRES[0];
    for (double theta : {0.0, rzwilt, 0.5 * (rzwilt + NRES1), NRES1, 0.2, p.L.NSAT[0], kNaN}) {
      for (double Pevap : {0.0, 0.0125, 0.3, 1.0, kNaN}) {
        double aw;
        if (theta <= p.rzwilt) {
          aw = 0;
        } else if (theta >= NRES1) {
          aw = 1;
        } else {
          aw = (theta - p.rzwilt) / (NRES1 - p.rzwilt);
        }
        const double expected = (1 - std::pow(1 + 1.3 * aw, -p.b)) * Pevap;
        const double actual = evapotranspiration(theta, Pevap, p);
        EXPECT_TRUE(same_bits(actual, expected))
            << "rzwilt " << rzwilt << ", b " << b << ", theta " << theta << ", Pevap " << Pevap
            << ": " << bits_text(actual) << " instead of " << bits_text(expected);
      }
    }
  }
}

TEST(underdrain, capacity_without_head_is_the_orifice_formula_at_zero_head) {
  const ColumnParameters p = column(0.1, 3.1);
  ASSERT_GT(p.udiam, 0);
  const double r = p.udiam / 2;
  const double uarea = p.pi * (r * r);
  struct State {
    double theta_RZ, theta_TZ, hp, hu;  // hu: the head the formula sees [m]
  };
  const double below_saturation = std::nextafter(p.L.NSAT[1], 0.0);
  for (const State s :
       {State{0.3, below_saturation, 0, 0}, State{0.3, below_saturation, 12, 0},
        State{p.L.NRES[0], p.L.NSAT[1], 0, 0}, State{0.5 * p.L.NRES[0], p.L.NSAT[1], 0, 0},
        State{0.3, p.L.NSAT[1], 4, (4 + p.Srz) / 100}}) {
    SoilColumn c;
    c.theta_RZ = s.theta_RZ;
    c.theta_TZ = s.theta_TZ;
    underdrain_capacity(c, p, s.hp);
    const double expected = p.Co * uarea * std::pow(2 * p.g * s.hu, 0.5) / p.Arg * 3600 * 100;
    EXPECT_TRUE(same_bits(c.uflowmax, expected))
        << bits_text(c.uflowmax) << " instead of " << bits_text(expected);
  }
}

TEST(percolation_rates, reused_rates_are_those_of_a_fresh_evaluation) {
  const ColumnParameters p = column(0.1, 3.1);
  const SoilLayers& L = p.L;
  // Contents that repeat, come back, differ in the last bit or in sign of zero, and NaN.
  const double a = 0.2, b = std::nextafter(0.2, 1.0);
  const std::vector<std::array<double, 3>> contents = {{a, a, a},
                                                       {a, a, a},
                                                       {b, a, L.NSAT[2]},
                                                       {b, b, L.NSAT[2]},
                                                       {a, b, L.NSAT[2]},
                                                       {0.0, -0.0, L.NRES[2]},
                                                       {-0.0, 0.0, L.NRES[2]},
                                                       {kNaN, kNaN, kNaN},
                                                       {kNaN, a, kNaN},
                                                       {L.NSAT[0], L.NSAT[1], 1.5}};
  SoilColumn carried;  // one column through all steps, as a run carries it
  for (const auto& theta : contents) {
    carried.theta_RZ = theta[0];
    carried.theta_TZ = theta[1];
    carried.theta_CZ = theta[2];
    percolation_rates(carried, p);
    const double got[3] = {carried.perc1, carried.perc2, carried.perc3};
    for (int i = 0; i < 3; ++i) {
      const double r = L.KSAT[i] * relcond(theta[i], L.AA[i], L.N[i], L.NRES[i], L.NSAT[i]);
      const double expected = r > L.KSAT[i] ? L.KSAT[i] : r;
      EXPECT_TRUE(same_bits(got[i], expected))
          << "layer " << i << ", theta " << bits_text(theta[i]) << ": " << bits_text(got[i])
          << " instead of " << bits_text(expected);
    }
  }
}

// The relative conductivity as a single expression, every constant formed on each call.
double relcond_as_one_expression(double th, double nn, double thr, double ths) {
  double thn = (th - thr) / (ths - thr);
  if (thn > 1) thn = 1;
  if (thn < 0) thn = 0;
  if (thn <= 0) thn = 0.01;
  if (thn >= 1) thn = 1;
  const double mm = 1 - 1 / nn;
  const double q = 1 - thn * std::pow(std::pow(thn, -1 / mm) - 1, mm);
  return std::pow(thn, 0.5) * (q * q);
}

TEST(relcond, constants_formed_once_give_the_bits_of_the_whole_expression) {
  const SoilsTable soils = example_soils();
  std::mt19937_64 random(37);
  for (int soil = 1; soil <= 11; ++soil) {
    const SoilsTable::Row& row = soils.soil(soil, "soil");
    const double ths = row.total_porosity, thr = row.total_porosity - row.effective_porosity;
    for (double nn : {1.6, 1.378, 1.242}) {
      const RelativeConductivity cond(nn, thr, ths);
      std::vector<double> contents = {thr, ths, thr - 0.01, ths + 0.01, 0.0, -0.0, 1.0, kNaN};
      std::uniform_real_distribution<double> within(thr, ths);
      for (int k = 0; k < 20000; ++k) contents.push_back(within(random));
      for (double th : contents) {
        const double expected = relcond_as_one_expression(th, nn, thr, ths);
        ASSERT_TRUE(same_bits(cond(th), expected))
            << "soil " << soil << ", n " << nn << ", theta " << bits_text(th);
        ASSERT_TRUE(same_bits(relcond(th, 0.01, nn, thr, ths), expected));
      }
    }
  }
}

TEST(sqrt_as_pow, gives_the_bits_of_pow_one_half) {
  // Random numbers, and those whose root lies next to a midpoint between two doubles, where
  // sqrt and glibc's pow round apart (about one in a thousand of all numbers): those
  // sqrt_as_pow must hand to pow. Then zeros, powers of two, subnormals, infinities and NaN.
  std::mt19937_64 random(2005);
  std::uniform_real_distribution<double> share(0.005, 1.0);
  std::vector<double> xs;
  for (int k = 0; k < 200000; ++k) {
    const double x = share(random);
    xs.push_back(x);
    const double y = std::sqrt(x), next = std::nextafter(y, 2.0);
    const long double mid = (static_cast<long double>(y) + next) / 2;
    for (long double at : {mid, mid - (next - y) / 8.0L, mid + (next - y) / 8.0L}) {
      const double near = static_cast<double>(at * at);
      xs.insert(xs.end(), {near, std::nextafter(near, 0.0), std::nextafter(near, 2.0)});
    }
  }
  xs.insert(xs.end(), {0.0, -0.0, 1.0, 0.25, 4.0, 0.01, 1e-310, -1e-310, -1.0,
                       std::numeric_limits<double>::min(), std::numeric_limits<double>::max(),
                       std::numeric_limits<double>::infinity(), kNaN});
  for (double x : xs) {
    const double expected = std::pow(x, 0.5);
    ASSERT_TRUE(same_bits(sqrt_as_pow(x), expected))
        << bits_text(x) << ": " << bits_text(sqrt_as_pow(x)) << " instead of "
        << bits_text(expected);
  }
}

TEST(ode45, spacing_of_doubles_is_that_of_nextafter) {
  const double inf = std::numeric_limits<double>::infinity();
  for (double t : {0.0, -0.0, std::numeric_limits<double>::denorm_min(), 1e-310, 0.25, 1.0, -1.0,
                   8760.25, 438000.0, 1e300, std::numeric_limits<double>::max(), inf, -inf, kNaN}) {
    const double a = std::fabs(t);
    const double expected = std::nextafter(a, inf) - a;
    EXPECT_TRUE(same_bits(detail::ulp(t), expected))
        << bits_text(t) << ": " << bits_text(detail::ulp(t)) << " instead of "
        << bits_text(expected);
  }
}

TEST(ode45, step_growth_without_the_power_decides_as_the_power_does) {
  // Below err/rtol = 1e-4 the step grows fivefold whatever 1.25 (err/rtol)^0.2 is; above,
  // the factor must be the power's own bits.
  std::vector<double> ratios = {0.0,       std::numeric_limits<double>::denorm_min(),
                                1e-300,    1e-10,
                                1.0485e-4, 1.048576e-4,
                                1.0486e-4, 0.5,
                                1.0};
  for (double x = 0.9e-4; x < 1.2e-4; x = std::nextafter(x + 1e-9, 1.0)) ratios.push_back(x);
  for (double x = 1e-4; ratios.size() < 40000; x = std::nextafter(x, 0.0)) ratios.push_back(x);
  for (double x : ratios) {
    const double temp = 1.25 * std::pow(x, 1.0 / 5);
    const double shortcut = detail::step_shrink_factor(x, 1.0 / 5);
    ASSERT_EQ(shortcut > 0.2, temp > 0.2) << bits_text(x);
    if (temp > 0.2) {
      ASSERT_TRUE(same_bits(shortcut, temp)) << bits_text(x);
    }
  }
  // Another exponent is always the power.
  EXPECT_TRUE(same_bits(detail::step_shrink_factor(1e-6, 0.25), 1.25 * std::pow(1e-6, 0.25)));
}

TEST(hourly_flows, are_the_hourly_record_s_inflow_and_overflow_columns) {
  struct Case {
    const char* record;  // empty: a synthetic two-day record
    double rundays, Nsoil, Kcz, dmin, Arg, St;
  };
  // Designs that overflow for many hours and some that never do; spans that end on a
  // whole hour and inside one (the record writes no row for a part hour); a depression of 0,
  // where a step's overflow is all its excess.
  const Case cases[] = {
      {"rain_desmoines_1990", 365, 11, 0.03, 5, 20, 0},
      {"rain_desmoines_1990", 365, 9, 0.05, 0, 30, 30},
      {"rain_columbus_1993", 200.3, 11, 0.03, 10, 15, 0},
      {"rain_desmoines_2005", 365, 6, 0.15, 15, 80, 30},
      {"", 1.9, 11, 0.03, 0, 10, 0},
  };
  bool some_overflow = false;
  for (const Case& c : cases) {
    std::vector<double> p(49, 0.0);
    for (int h = 5; h < 9; ++h) p[h] = 6.0;
    DesignOnRecord in = typical_design(*c.record ? testing::example_record(c.record, 8761)
                                                 : hourly_record(p, 0.01));
    in.rundays = c.rundays;
    in.Nsoilnumber = c.Nsoil;
    in.Kcz = c.Kcz;
    in.dmin = c.dmin;
    in.Arg = c.Arg;
    in.St = c.St;
    SCOPED_TRACE(std::string(*c.record ? c.record : "two days") +
                 " rundays=" + std::to_string(c.rundays) + " dmin=" + std::to_string(c.dmin));
    SimulationOptions whole;
    whole.record = true;
    SimulationOptions lean;
    lean.overflow_steps = true;
    const RunDetails a = simulate(in, *in.nprecip, example_soils(), whole);
    const RunDetails b = simulate(in, *in.nprecip, example_soils(), lean);
    EXPECT_TRUE(b.loop.hourly.rows().empty());
    EXPECT_EQ(results_of(a).as_array(), results_of(b).as_array());
    const std::vector<HourRow>& rows = a.loop.hourly.rows();
    const std::vector<HourFlows> flows = hourly_flows(b.forcing, b.loop);
    ASSERT_EQ(flows.size(), rows.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
      const HourRow& r = rows[k];
      const HourFlows& f = flows[k];
      ASSERT_TRUE(same_bits(f.t, r[0]) && same_bits(f.inflow, r[1]) && same_bits(f.overflow, r[4]))
          << "hour row " << k << ": " << bits_text(f.t) << " " << bits_text(f.inflow) << " "
          << bits_text(f.overflow) << " instead of " << bits_text(r[0]) << " " << bits_text(r[1])
          << " " << bits_text(r[4]);
      if (r[4] > 0) some_overflow = true;
    }
  }
  EXPECT_TRUE(some_overflow) << "no case overflowed: the overflow column went untested";
}

}  // namespace
}  // namespace pondara
