// Whole runs of the model on synthetic and real records: closure of the water balance and
// the loop's storm-phase rules.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "fixtures.h"
#include "model/pondara.h"
#include "platform/error.h"

namespace pondara {
namespace {

using testing::DesignOnRecord;
using testing::example_soils;
using testing::hourly_record;
using testing::typical_design;

RunDetails run(const DesignOnRecord& in, bool record = false) {
  SimulationOptions opt;
  opt.record = record;
  return simulate(in, *in.nprecip, example_soils(), opt);
}

std::shared_ptr<const RainfallRecord> example_year(const char* stem) {
  return testing::example_record(stem, 8761);
}

bool inflow_outside_storms(const Forcing& fc) {
  for (std::size_t i = 0; i < fc.inp.size(); ++i) {
    if (fc.inp[i] != 0 && fc.indstorm[i] == 0) return true;
  }
  return false;
}

TEST(water_balance, closes_on_varied_designs_over_real_years) {
  struct Design {
    const char* record;
    double St, Nsoil, Kcz, Urate, EIA, dmin, Arg;
  };
  const Design designs[] = {
      {"rain_desmoines_1990", 30, 4, 0.34, 0, 50, 15, 100},
      {"rain_desmoines_1990", 0, 3, 1.09, 0, 0, 15, 150},
      {"rain_columbus_1993", 30, 11, 0.03, 2.5, 100, 20, 50},
      {"rain_columbus_1993", 45, 8, 0.10, 5, 70, 0, 80},
      {"rain_desmoines_2005", 60, 6, 0.15, 1, 50, 30, 120},
  };
  for (const Design& d : designs) {
    DesignOnRecord in = typical_design(example_year(d.record));
    in.rundays = 365;
    in.St = d.St;
    in.Nsoilnumber = d.Nsoil;
    in.Kcz = d.Kcz;
    in.Urate = d.Urate;
    in.EIA = d.EIA;
    in.dmin = d.dmin;
    in.Arg = d.Arg;
    const RunDetails r = run(in);
    const Totals& T = r.totals;
    SCOPED_TRACE(std::string(d.record) + " St=" + std::to_string(d.St) +
                 " soil=" + std::to_string(d.Nsoil));
    ASSERT_FALSE(inflow_outside_storms(r.forcing));
    // Surface: what entered the soil is what came in, less overflow and what stays ponded.
    EXPECT_NEAR(T.Vinsoil, r.loop.V_inf, 1e-9 * r.loop.V_inp);
    EXPECT_NEAR(T.infdiff, 0, 1e-9);
    EXPECT_NEAR(T.dVs, T.dVsfce, 1e-9 * r.loop.V_inp);
    // Soil: the explicit update moves water only between layers, out of the bottom, the
    // orifice, ET, or back to the surface, so both recharge estimates agree to rounding.
    EXPECT_NEAR(T.V_rech, T.Vr, 1e-9 * r.loop.V_inp);
    // Depths over the drainage area scale with Arg / (Arg + TribA).
    EXPECT_NEAR(T.Drunon, 100 * r.loop.V_inp / (in.Arg + in.TribA), 1e-12);
    EXPECT_GT(T.Drunon, 0);
  }
}

TEST(time_loop, ponding_outlasts_the_storm_flag) {
  // One hour of heavy rain on a facility over clay: water stays ponded after the flag drops.
  std::vector<double> p(73, 0.0);
  p[10] = 8.0;
  DesignOnRecord in = typical_design(hourly_record(p, 0.01));
  in.Nsoilnumber = 11;
  in.Kcz = 0.03;
  in.Krz = 1;
  in.Urate = 0;
  const RunDetails r = run(in, true);
  const auto& rows = r.loop.hourly.rows();
  // Rain ends at 11 h; the flag with it. Later hours with water ponded are storm steps
  // (no ET) that still infiltrate.
  bool ponded_after_storm = false;
  for (const HourRow& row : rows) {
    if (row[0] >= 13 && row[2] > 0) {
      ponded_after_storm = true;
      EXPECT_GT(row[3], 0) << "hour " << row[0];
      EXPECT_EQ(row[7], 0) << "hour " << row[0];
    }
  }
  EXPECT_TRUE(ponded_after_storm);
  EXPECT_GT(r.loop.surv.ponded.total, 2.0);
}

TEST(time_loop, a_run_ending_inside_a_storm_takes_one_step_more) {
  std::vector<double> early(49, 0.0), late(49, 0.0);
  early[3] = 0.5;
  late[47] = 0.5;
  late[48] = 0.5;
  for (bool record : {false, true}) {
    const RunDetails a = run(typical_design(hourly_record(early, 0.01)), record);
    const RunDetails b = run(typical_design(hourly_record(late, 0.01)), record);
    const std::size_t m = a.forcing.grid.m;  // 193 grid times over 48 h
    EXPECT_EQ(m, 193u);
    EXPECT_EQ(a.loop.n - 1, m - 1);
    EXPECT_EQ(b.loop.n - 1, m);
    EXPECT_EQ(b.loop.t, 48.25);
    if (record) {
      EXPECT_EQ(a.loop.hourly.rows().size(), 48u);
      EXPECT_EQ(b.loop.hourly.rows().size(), 49u);
    }
  }
}

TEST(time_loop, zero_depression_overflows_in_the_same_step) {
  std::vector<double> p(49, 0.0);
  for (int h = 5; h < 9; ++h) p[h] = 6.0;
  DesignOnRecord in = typical_design(hourly_record(p, 0.01));
  in.dmin = 0;
  in.Krz = 0.5;
  const RunDetails r = run(in);
  EXPECT_GT(r.loop.V_roff, 0);
  EXPECT_NEAR(r.loop.hp, 0, 1e-12);
  EXPECT_NEAR(r.totals.Vinsoil, r.loop.V_inf, 1e-9 * r.loop.V_inp);
}

TEST(time_loop, metric_model_echoes_inflow_of_unponded_storm_steps) {
  std::vector<double> p(49, 0.0);
  p[5] = 0.2;
  std::ostringstream echo;
  SimulationOptions opt;
  opt.echo = &echo;
  const DesignOnRecord in = typical_design(hourly_record(p));
  simulate(in, *in.nprecip, example_soils(), opt);
  EXPECT_NE(echo.str().find("ans = "), std::string::npos);
}

TEST(time_loop, records_without_storm_or_span_stop_the_run) {
  try {
    run(typical_design(hourly_record(std::vector<double>(49, 0.0))));
    FAIL();
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("no storm"), std::string::npos) << e.what();
  }
  std::vector<double> p(24, 0.0);  // 23 h: shorter than the 24-hour dry spell needs
  p[2] = 1;
  try {
    run(typical_design(hourly_record(p)));
    FAIL();
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("too short"), std::string::npos) << e.what();
  }
}

TEST(model, inputs_that_no_result_depends_on) {
  std::vector<double> p(49, 0.0);
  p[5] = 2;
  DesignOnRecord a = typical_design(hourly_record(p, 0.01));
  DesignOnRecord b = a;
  b.avet = 99;
  b.Kst = 1;  // without storage layer the caller's Kst plays no part
  a.St = b.St = 0;
  b.Ssoilnumber = 7;
  EXPECT_EQ(results_of(run(a)).as_array(), results_of(run(b)).as_array());
}

}  // namespace
}  // namespace pondara
