// Rainfall of another climate and a root zone that clogs: what each change does to a record,
// and that a run keeps its first year as it was while the later years infiltrate less.

#include "model/climate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/pondara.h"
#include "platform/error.h"
#include "tests/model/fixtures.h"

namespace pondara {
namespace {

using testing::example_soils;
using testing::hourly_record;
using testing::typical_design;

RainfallRecord record_of(const std::vector<double>& precip) { return *hourly_record(precip); }

TEST(climate, scale_multiplies_every_depth_and_warming_exactly_the_heavy_hours) {
  // Twenty wet hours 0.1 .. 2.0 cm and dry hours between them: the 95th percentile of the
  // wet hours lies between the two largest (1.9 + 0.05 * 0.1 = 1.905 by numpy's rule).
  std::vector<double> precip;
  for (int k = 1; k <= 20; ++k) {
    precip.push_back(k / 10.0);
    precip.push_back(0);
  }
  ClimateChange scale;
  scale.scale = 1.1;
  RainfallRecord scaled = record_of(precip);
  apply_climate(scaled, scale);
  for (std::size_t k = 0; k < precip.size(); ++k)
    EXPECT_EQ(scaled.precipitation[k], precip[k] * 1.1);

  ClimateChange warm;
  warm.warming_K = 2;
  RainfallRecord warmed = record_of(precip);
  const ClimateApplied a = apply_climate(warmed, warm);
  EXPECT_NEAR(a.heavy_threshold_cm, 1.905, 1e-12);
  EXPECT_EQ(a.heavy_hours, 1u);
  EXPECT_NEAR(a.warming_factor, 1.1449, 1e-12);
  for (std::size_t k = 0; k < precip.size(); ++k) {
    const double expected =
        precip[k] >= a.heavy_threshold_cm ? precip[k] * a.warming_factor : precip[k];
    EXPECT_EQ(warmed.precipitation[k], expected) << k;
  }
  EXPECT_EQ(warmed.pet, record_of(precip).pet);  // PET stays

  // The percentile is numpy's: at p = 50 of 20 values, the mean of the 10th and 11th.
  warm.heavy_percentile = 50;
  RainfallRecord half = record_of(precip);
  EXPECT_EQ(apply_climate(half, warm).heavy_hours, 10u);
  EXPECT_EQ(percentile_linear({1, 2, 3, 4}, 50), 2.5);
}

TEST(climate, monthly_factors_follow_the_calendar_and_need_a_date) {
  // From 1992-01-31 22:00: two hours of January, then February (a leap year's).
  RainfallRecord r = record_of({1, 1, 1, 1});
  ClimateChange c;
  c.monthly = {2, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  EXPECT_THROW(apply_climate(r, c), Error);
  r.start = RecordStart{1992, 1, 31, 22, 0};
  apply_climate(r, c);
  EXPECT_EQ(r.precipitation, (std::vector<double>{2, 2, 3, 3}));
}

TEST(climate, refuses_changes_that_mean_nothing) {
  struct Case {
    ClimateChange change;
    std::string says;
  };
  auto with = [](auto set) {
    ClimateChange c;
    set(c);
    return c;
  };
  const Case cases[] = {
      {with([](ClimateChange& c) {
         c.monthly = {1, 1, 1};
       }),
       "12 factors"},
      {with([](ClimateChange& c) { c.monthly = std::vector<double>(12, -1); }), "0 or more"},
      {with([](ClimateChange& c) { c.monthly = std::vector<double>(12, NAN); }), "finite"},
      {with([](ClimateChange& c) { c.scale = -0.5; }), "rain scale"},
      {with([](ClimateChange& c) { c.warming_K = INFINITY; }), "warming"},
      {with([](ClimateChange& c) { c.heavy_percentile = 101; }), "--heavy-percentile"},
      {with([](ClimateChange& c) { c.heavy_percentile = NAN; }), "--heavy-percentile"},
      {with([](ClimateChange& c) { c.scaling_rate_pct = -100; }), "--scaling-rate"},
  };
  for (const Case& k : cases) {
    try {
      k.change.check();
      ADD_FAILURE() << "accepted: " << k.says;
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(k.says), std::string::npos) << e.what();
    }
  }
}

TEST(climate, years_begin_on_the_calendar_or_every_8760_hours) {
  RainfallRecord dated = *hourly_record(std::vector<double>(12 + 8784 + 8760 + 100, 0.0));
  dated.start = RecordStart{1991, 12, 31, 12, 0};
  // 12 h to 1992; 1992 has 8,784 hours.
  EXPECT_EQ(year_start_hours(dated), (std::vector<double>{12, 12 + 8784, 12 + 8784 + 8760}));
  const RainfallRecord undated = *hourly_record(std::vector<double>(2 * 8760 + 1, 0.0));
  EXPECT_EQ(year_start_hours(undated), (std::vector<double>{8760}));
  EXPECT_EQ(clogged_conductivity(10, 0, 30), 10);
  EXPECT_EQ(clogged_conductivity(10, 5, 1), 10);
  EXPECT_DOUBLE_EQ(clogged_conductivity(10, 5, 3), 10 * 0.95 * 0.95);
}

// Across a new year (two days before it, three after), a root zone that clogs runs its first
// year to the bit as a clean one, and infiltrates less once the second year begins.
TEST(climate, clogging_keeps_the_first_year_and_slows_the_later_ones) {
  std::vector<double> precip(5 * 24 + 1, 0.0);
  for (int h = 10; h < 14; ++h) precip[h] = 1.0;  // 30 December
  for (int h = 60; h < 70; ++h) precip[h] = 2.5;  // 2 January
  auto rec = std::make_shared<RainfallRecord>(record_of(precip));
  rec->start = RecordStart{1990, 12, 30, 0, 0};
  auto design = typical_design(rec);
  SimulationOptions opt;
  opt.record = true;
  const SoilsTable soils = example_soils();
  const RunDetails clean = simulate(design, *rec, soils, opt);
  design.clogging = 60;
  const RunDetails clogged = simulate(design, *rec, soils, opt);
  const auto& a = clean.loop.hourly.rows();
  const auto& b = clogged.loop.hourly.rows();
  ASSERT_EQ(a.size(), b.size());
  double infiltrated_clean = 0, infiltrated_clogged = 0;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (a[k][0] < 48) {
      EXPECT_EQ(a[k], b[k]) << "hour " << a[k][0];
    } else {
      infiltrated_clean += a[k][3];
      infiltrated_clogged += b[k][3];
    }
  }
  EXPECT_LT(infiltrated_clogged, infiltrated_clean);
  EXPECT_GT(results_of(clogged).Drunoff, results_of(clean).Drunoff);

  // A run that starts in a later year of service starts clogged.
  opt.first_service_year = 2;
  const RunDetails later = simulate(design, *rec, soils, opt);
  EXPECT_EQ(later.design.Krz, 10 * 0.4);
  EXPECT_NE(later.loop.hourly.rows()[12], b[12]);
}

}  // namespace
}  // namespace pondara
