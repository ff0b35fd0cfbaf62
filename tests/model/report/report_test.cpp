// The per-run report and the time-series file: their layout, the lines that print derived
// values, when they are written, the US twin's units, and their failures.
#include "model/report/report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "model/io/pondara_us.h"
#include "model/report/time_series.h"
#include "model/report/unit_labels.h"
#include "platform/error.h"
#include "shell/batch/batch_driver.h"
#include "tests/model/fixtures.h"
#include "tests/platform/expect_error.h"
#include "tests/platform/temp_dir.h"
#include "tests/model/report/report_fixtures.h"

namespace pondara::testing {
namespace {

namespace fs = std::filesystem;

constexpr double C3 = UnitTable::in_per_cm;
constexpr double C4 = UnitTable::acre_ft_per_m3;

// Half a unit of the last printed digit, with room for the binary representation.
constexpr double half_unit(double unit) { return unit / 2 * (1 + 1e-9); }

const ReportUnits& units_of(bool us) { return us ? kUsReportUnits : kMetricReportUnits; }

// A run of an example design, metric or through the US twin's conversion.
struct ExampleRun {
  ModelInputs in;  // as passed to the variant
  RunDetails run;  // the metric values behind the files
  std::string report;
};
ExampleRun example_run(int line, double days, bool us) {
  ExampleRun r;
  r.in = metric_inputs(example_design(line, days));
  if (us) r.in = us_inputs_of_metric(r.in);
  r.run = us ? us_run(r.in) : metric_run(r.in);
  r.report = report_text(r.run, r.in.outpre, units_of(us), "01-Jan-2000 00:00:00");
  return r;
}

std::size_t listed_rows(const EpisodeCounter& c) { return c.list.empty() ? 1 : c.list.size(); }
std::size_t listed_rows(const OverflowCounter& c) { return c.list.empty() ? 1 : c.list.size(); }

// ---------------------------------------------------------------------------------------
// Layout

struct LayoutCase {
  int line;
  bool us;
};

class report_layout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(report_layout, has_every_line_and_one_row_per_listed_episode) {
  const auto [line, us] = GetParam();
  const ExampleRun r = example_run(line, 7, us);
  const Survivability& sv = r.run.loop.surv;
  const std::vector<std::string> lines = split_lines(r.report);

  // 58 lines of values and headings, 7 blank lines (8 and the total stay-on line in the
  // US twin), and the four episode lists, each at least its [0, 0] row.
  const std::size_t episodes = listed_rows(sv.rz_saturated) + listed_rows(sv.rz_wilting) +
                               listed_rows(sv.ponded) + listed_rows(sv.overflow);
  EXPECT_EQ(lines.size(), 65u + (us ? 1u : 0u) + episodes);
  EXPECT_EQ(lines.front(), "PONDARA 2.X");
  EXPECT_EQ(lines[1], "Date:\t 01-Jan-2000 00:00:00");
  EXPECT_EQ(lines[2], "Output File:\t .txt");  // outpre is empty here
  EXPECT_EQ(lines[5], "");
  EXPECT_EQ(lines[6], "INPUT TERMS");

  // Each count line is followed by its list: the episodes at %6.1f, or one row of zeros.
  struct ListCheck {
    const char* heading;
    const std::vector<Episode>& list;
  };
  const ListCheck lists[] = {{"near saturated times for simulation=\t", sv.rz_saturated.list},
                             {"wilting point times for simulation=\t", sv.rz_wilting.list},
                             {"ponded times for simulation=\t", sv.ponded.list},
                             {"overflow times for simulation=\t", sv.overflow.list}};
  for (const ListCheck& l : lists) {
    const auto at = std::find_if(lines.begin(), lines.end(),
                                 [&](const std::string& s) { return s.starts_with(l.heading); });
    ASSERT_NE(at, lines.end()) << l.heading;
    char count[32];
    std::snprintf(count, sizeof count, "%6.0f", static_cast<double>(l.list.size()));
    EXPECT_EQ(*at, std::string(l.heading) + " " + count);
    std::vector<Episode> rows = l.list;
    if (rows.empty()) rows.push_back({0, 0});
    for (std::size_t k = 0; k < rows.size(); ++k) {
      char row[64];
      std::snprintf(row, sizeof row, "%6.1f\t %6.1f", rows[k].end, rows[k].duration);
      ASSERT_LT(at + 1 + k, lines.end());
      EXPECT_EQ(*(at + 1 + k), row) << l.heading << " row " << k + 1;
    }
  }
  EXPECT_EQ(lines.back().find('\t'), 6u) << "the report ends with the last overflow row";
}

// Line 1 has no episode at all in its first week; line 4 ponds, overflows and saturates.
INSTANTIATE_TEST_SUITE_P(example_week, report_layout,
                         ::testing::Values(LayoutCase{1, false}, LayoutCase{4, false},
                                           LayoutCase{1, true}, LayoutCase{4, true}),
                         [](const auto& tp) {
                           return std::string(tp.param.us ? "us" : "si") + "_design" +
                                  std::to_string(tp.param.line);
                         });

TEST(report_layout, quiet_run_lists_zero_rows_under_zero_counts) {
  const ExampleRun r = example_run(1, 7, false);
  const Survivability& sv = r.run.loop.surv;
  ASSERT_TRUE(sv.ponded.list.empty() && sv.overflow.list.empty() && sv.rz_saturated.list.empty())
      << "the design's first week was expected to stay dry at the surface";
  EXPECT_NE(r.report.find("ponded times for simulation=\t      0\n   0.0\t    0.0\n"),
            std::string::npos);
  EXPECT_NE(r.report.find("overflow times for simulation=\t      0\n   0.0\t    0.0\n"),
            std::string::npos);
}

TEST(report_layout, written_file_carries_the_current_date_and_its_own_name) {
  const TempDir dir;
  ModelInputs in = metric_inputs(example_design(1, 7));
  in.outpre = dir.file("dated");
  in.Summary = 1;
  pondara(in, example_environment());
  const std::string text = TempDir::read(dir.file("dated.txt"));
  const std::regex date(
      R"(Date:\t \d\d-(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)-\d{4} \d\d:\d\d:\d\d)");
  EXPECT_TRUE(std::regex_match(line_starting(text, "Date:"), date)) << line_starting(text, "Date:");
  EXPECT_EQ(line_starting(text, "Output File:"), "Output File:\t " + dir.file("dated.txt"));
  EXPECT_TRUE(std::regex_match(line_starting(text, "CPU elapsed time (s)="),
                               std::regex(R"(CPU elapsed time \(s\)=\t \d+ *)")));
}

// ---------------------------------------------------------------------------------------
// Lines whose value follows from other values of the run

TEST(report_values, step_count_is_the_number_of_steps_taken) {
  for (const int line : {1, 4}) {
    const ExampleRun r = example_run(line, 7, false);
    // Every step advances the time by a quarter hour from 0.
    const double steps = r.run.loop.t / 0.25;
    char expected[64];
    std::snprintf(expected, sizeof expected, "Number of time steps=\t %-4.0f", steps);
    EXPECT_EQ(line_starting(r.report, "Number of time steps="), expected) << "design " << line;
  }
}

struct UnderdrainCase {
  double Urate;  // in the variant's own unit: cm/hr or in/hr
  bool us;
  const char* printed;
};

class report_underdrain_line : public ::testing::TestWithParam<UnderdrainCase> {};

TEST_P(report_underdrain_line, prints_the_design_rate_in_the_labelled_unit) {
  const UnderdrainCase& c = GetParam();
  ModelInputs in = metric_inputs(example_design(4, 7));
  if (c.us) in = us_inputs_of_metric(in);
  in.Urate = c.Urate;
  const RunDetails run = c.us ? us_run(in) : metric_run(in);
  const std::string text = report_text(run, in.outpre, units_of(c.us), "");
  const char* label =
      c.us ? "Max. Underdrain flow (in/hr)=\t " : "Max. Underdrain flow (cm/hr)=\t ";
  EXPECT_EQ(line_starting(text, label), std::string(label) + c.printed);
}

INSTANTIATE_TEST_SUITE_P(
    rates, report_underdrain_line,
    ::testing::Values(UnderdrainCase{0, false, "    0"}, UnderdrainCase{5, false, "    5"},
                      UnderdrainCase{12.7, false, "   13"}, UnderdrainCase{0, true, "0.000"},
                      UnderdrainCase{0.5, true, "0.500"}, UnderdrainCase{2, true, "2.000"}),
    [](const auto& tp) {
      std::string rate = std::to_string(tp.param.Urate);
      for (char& ch : rate)
        if (ch == '.') ch = '_';
      return std::string(tp.param.us ? "us_" : "si_") + rate;
    });

struct DiameterCase {
  bool us;
  const char* label;
  double per_metre;  // printed unit per metre of diameter
  double unit;       // of the last printed digit
};

TEST(report_values, underdrain_diameter_in_mm_or_inches) {
  for (const DiameterCase c : {DiameterCase{false, "Underdrain diam (mm)=", 1000, 1},
                               DiameterCase{true, "Underdrain diam (in)=", 100 * C3, 0.001}}) {
    const ExampleRun r = example_run(4, 7, c.us);
    ASSERT_GT(r.run.setup.udiam, 0);
    const std::vector<double> v = numbers_after_label(line_starting(r.report, c.label));
    ASSERT_EQ(v.size(), 1u);
    EXPECT_NEAR(v[0], r.run.setup.udiam * c.per_metre, half_unit(c.unit)) << c.label;
  }
}

struct TributaryCase {
  int line;
  bool us;
};

class report_tributary_rows : public ::testing::TestWithParam<TributaryCase> {};

// The volume column holds the runoff of each tributary surface as a volume: its depth
// over that surface times the surface's area, in m3 (acre-feet in the US twin).
TEST_P(report_tributary_rows, print_volumes_depths_and_shares_of_the_inflow_volume) {
  const auto [line, us] = GetParam();
  const ExampleRun r = example_run(line, 30, us);
  const Design& m = r.run.design;  // metric
  const Forcing& fc = r.run.forcing;
  const double imp_area = m.EIA / 100 * m.TribA;
  const double perv_area = (1 - m.EIA / 100) * m.TribA;
  struct Row {
    const char* label;
    double depth;  // over its own surface [cm]
    double area;   // [m2]
  };
  for (const Row& row :
       {Row{"Imp. Inflow\t", fc.Dimp, imp_area}, Row{"Perv.Inflow\t", fc.Dperv, perv_area}}) {
    const double volume = row.depth / 100 * row.area;  // [m3]
    const std::vector<double> v = numbers_after_label(line_starting(r.report, row.label));
    ASSERT_EQ(v.size(), 3u) << row.label;
    EXPECT_NEAR(v[0], volume * (us ? C4 : 1), half_unit(0.01)) << row.label;
    EXPECT_NEAR(v[1], row.depth * (us ? C3 : 1), half_unit(0.01)) << row.label;
    EXPECT_NEAR(v[2], 100 * volume / r.run.loop.V_inp, half_unit(0.01)) << row.label;
  }
  if (m.EIA == 100) {
    EXPECT_EQ(line_starting(r.report, "Perv.Inflow"),
              "Perv.Inflow\t       0.00 \t      0.00 \t      0.00 ");
  }
}

// EIA 50, 90 and 100 (no pervious surface).
INSTANTIATE_TEST_SUITE_P(example_month, report_tributary_rows,
                         ::testing::Values(TributaryCase{1, false}, TributaryCase{4, false},
                                           TributaryCase{7, false}, TributaryCase{4, true},
                                           TributaryCase{7, true}),
                         [](const auto& tp) {
                           return std::string(tp.param.us ? "us" : "si") + "_design" +
                                  std::to_string(tp.param.line);
                         });

TEST(report_values, inflow_rows_add_up_with_the_facility_own_rain) {
  // Inflow = impervious + pervious runoff + rain on the facility net of its storage, all
  // as volumes; the last part is at most the rain on the facility.
  const ExampleRun r = example_run(4, 30, false);
  const double inflow = numbers_after_label(line_starting(r.report, "Inflow"))[0];
  const double imp = numbers_after_label(line_starting(r.report, "Imp. Inflow"))[0];
  const double perv = numbers_after_label(line_starting(r.report, "Perv.Inflow"))[0];
  const double own_rain = r.run.forcing.Dprecip / 100 * r.run.design.Arg;
  EXPECT_GE(inflow - imp - perv, -0.015);
  EXPECT_LE(inflow - imp - perv, own_rain + 0.015);
}

// ---------------------------------------------------------------------------------------
// The US twin's own lines

TEST(report_us, shows_the_replacement_storage_layer_and_the_total_stay_on) {
  const ExampleRun r = example_run(1, 7, true);  // St = 0
  // 5 cm of native soil in place of the storage layer, with the native conductivity.
  EXPECT_EQ(line_starting(r.report, "Storage     \t"),
            "Storage     \t     1.9685      \t    0.43     \t    1      ");
  EXPECT_EQ(line_starting(r.report, "Init. Cond.: suction head (in)="),
            "Init. Cond.: suction head (in)=\t   -39");
  EXPECT_EQ(line_starting(r.report, "LAYER"),
            "LAYER       \t DEPTH (in)  \t Ksat (in/hr)\t TEXTURE     ");
  EXPECT_EQ(line_starting(r.report, "Facility Area (sf)="), "Facility Area (sf)=\t 1076.39");
  EXPECT_EQ(line_starting(r.report, "Trib. Area (AC)="), "Trib. Area (AC)=\t 0.247105");

  const RunResults res = pondara_us(r.in, example_environment());
  const std::vector<double> total =
      numbers_after_label(line_starting(r.report, "Total Stayon(in)"));
  ASSERT_EQ(total.size(), 1u);
  EXPECT_NEAR(total[0], res.Dprecip - res.Dudrain - res.Drunoff, half_unit(0.01));
  // The blank line moves below the total stay-on line.
  EXPECT_NE(r.report.find("\nBasin Stayon(in)\t\t"), std::string::npos);
  EXPECT_NE(r.report.find("\nTotal Stayon(in)\t\t"), std::string::npos);
  const std::size_t basin = r.report.find("Basin Stayon(in)");
  EXPECT_EQ(r.report.find("\n\n", basin), r.report.find("Mass Balance Checks:") - 2);
}

TEST(report_us, metric_report_has_no_total_stay_on_line) {
  const ExampleRun r = example_run(1, 7, false);
  EXPECT_EQ(r.report.find("Total Stayon"), std::string::npos);
  EXPECT_NE(r.report.find("Basin Stayon(cm)\t\t"), std::string::npos);
  EXPECT_NE(r.report.find("\n\nMass Balance Checks:"), std::string::npos);
}

// ---------------------------------------------------------------------------------------
// Equal physical inputs in both unit systems

std::vector<double> percentages(const std::string& report) {
  std::vector<double> out;
  for (const char* label : {"Inflow     \t", "Runoff     \t", "Recharge   \t", "Evaporation\t",
                            "Underdrain \t", "Storage    \t", "Imp. Inflow\t", "Perv.Inflow\t"}) {
    const std::vector<double> v = numbers_after_label(line_starting(report, label));
    out.push_back(v.size() == 3 ? v[2] : NAN);
  }
  for (const char* label : {"Vinf difference (%)=", "Vrech difference (%)="}) {
    const std::vector<double> v = numbers_after_label(line_starting(report, label));
    out.push_back(v.size() == 1 ? v[0] : NAN);
  }
  return out;
}

// The metric case the twin computes inside, converted here on its own (with the twin's B
// factors) so that a wrong factor in the twin shows.
ModelInputs metric_of_us(const ModelInputs& us) {
  const double B1 = UnitTable::m2_per_ft2, B2 = UnitTable::m2_per_acre, B3 = UnitTable::cm_per_in;
  ModelInputs m = us;
  for (auto field : {&Design::avet, &Design::dmin, &Design::Srz, &Design::St, &Design::Krz,
                     &Design::Kst, &Design::Kcz, &Design::Urate}) {
    m.*field = us.*field * B3;
  }
  m.Arg = us.Arg * B1;
  m.TribA = us.TribA * B2;
  return m;
}

// An example design in US units (converted with C1..C3) and the metric case with the
// very inputs the twin works with.
struct EquivalentCase {
  ModelInputs us;
  ModelInputs metric;
};
EquivalentCase equivalent_case(int line, double days) {
  const ModelInputs us = us_inputs_of_metric(metric_inputs(example_design(line, days)));
  return {us, metric_of_us(us)};
}

class report_unit_equivalence : public ::testing::TestWithParam<int> {};

// With the same inputs inside, the twin differs only by its circle constant, which sizes
// the orifice and gives its flow area: the two cancel up to rounding (udiam is sized so
// that pi * (udiam/2)^2 passes Umax). A month of steps leaves them within 1e-12 relative;
// the counters, which turn on single steps, agree exactly.
TEST_P(report_unit_equivalence, us_results_are_the_metric_ones_in_inches) {
  const EquivalentCase c = equivalent_case(GetParam(), 30);
  const auto s = pondara(c.metric, example_environment()).as_array();
  const auto u = pondara_us(c.us, example_environment()).as_array();
  for (std::size_t i = 0; i < 9; ++i) {
    EXPECT_NEAR(u[i], s[i] * C3, 1e-12 * std::fabs(s[i] * C3) + 1e-15) << "result " << i + 1;
  }
  for (std::size_t i = 9; i < 12; ++i)
    EXPECT_EQ(u[i], s[i]) << "result " << i + 1 << " is not converted";
}

// Straight from the metric design, the round trip through C and B moves some inputs by an
// ulp (15 cm comes back as 14.999999999999998). The ponded test hp > 0 sees the rounding
// residue that an emptied surface leaves, so an ulp can add or drop a quarter-hour step of
// ponding here and there, and the underdrain's head switches on a saturation reached
// exactly: over a month the depths stay within 1e-5 relative (a few 1e-6 observed) and
// the ponded hours within 1 h; a wrong factor is off by percents.
TEST_P(report_unit_equivalence, us_run_of_the_converted_metric_design_agrees_closely) {
  const ModelInputs metric = metric_inputs(example_design(GetParam(), 30));
  const auto s = pondara(metric, example_environment()).as_array();
  const auto u = pondara_us(us_inputs_of_metric(metric), example_environment()).as_array();
  for (std::size_t i = 0; i < 9; ++i) {
    EXPECT_NEAR(u[i], s[i] * C3, 1e-5 * std::fabs(s[i] * C3) + 1e-12) << "result " << i + 1;
  }
  EXPECT_NEAR(u[9], s[9], 1.0) << "tctpmax";
  EXPECT_NEAR(u[10], s[10], 1.0) << "tstponded";
  EXPECT_EQ(u[11], s[11]) << "inot";
}

TEST_P(report_unit_equivalence, both_reports_show_the_same_percentages) {
  const EquivalentCase c = equivalent_case(GetParam(), 30);
  const std::string si = report_text(metric_run(c.metric), c.metric.outpre, kMetricReportUnits, "");
  const std::string us = report_text(us_run(c.us), c.us.outpre, kUsReportUnits, "");
  const std::vector<double> p_si = percentages(si);
  const std::vector<double> p_us = percentages(us);
  ASSERT_EQ(p_si.size(), p_us.size());
  for (std::size_t i = 0; i < p_si.size(); ++i) {
    if (std::isnan(p_si[i])) {
      EXPECT_TRUE(std::isnan(p_us[i])) << "percentage " << i;
    } else {
      EXPECT_EQ(p_us[i], p_si[i]) << "percentage " << i;
    }
  }
}

TEST_P(report_unit_equivalence, us_time_series_holds_the_metric_depths_in_inches) {
  const EquivalentCase c = equivalent_case(GetParam(), 30);
  const std::vector<std::string> a =
      split_lines(time_series_text(metric_run(c.metric).loop.hourly.rows(), kMetricReportUnits));
  const std::vector<std::string> b =
      split_lines(time_series_text(us_run(c.us).loop.hourly.rows(), kUsReportUnits));
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t k = 1; k < a.size(); ++k) {
    const std::vector<double> x = numbers_after_label(" \t" + a[k]);
    const std::vector<double> y = numbers_after_label(" \t" + b[k]);
    ASSERT_EQ(x.size(), 11u);
    ASSERT_EQ(y.size(), 11u);
    for (std::size_t col = 0; col < 11; ++col) {
      const bool depth = col >= 1 && col <= 7;
      // Both are rounded to three decimals: the metric print scaled by C3 carries its own
      // half unit times C3.
      const double tol = depth ? half_unit(0.001) + half_unit(0.001) * C3 : 0;
      EXPECT_NEAR(y[col], depth ? x[col] * C3 : x[col], tol)
          << "row " << k << " column " << col + 1;
    }
  }
}

// No storage layer; storage with an underdrain (pi matters); deep storage that overflows;
// an all-impervious catchment.
INSTANTIATE_TEST_SUITE_P(example_month, report_unit_equivalence, ::testing::Values(1, 3, 4, 7),
                         [](const auto& tp) { return "design" + std::to_string(tp.param); });

// ---------------------------------------------------------------------------------------
// When the files are written

struct FlagCase {
  double Summary, Record;
  bool us;
};

class report_write_flags : public ::testing::TestWithParam<FlagCase> {};

TEST_P(report_write_flags, only_exactly_one_writes_and_no_flag_changes_a_result) {
  const FlagCase& c = GetParam();
  const TempDir dir;
  ModelInputs in = metric_inputs(example_design(4, 7));
  if (c.us) in = us_inputs_of_metric(in);
  auto run = [&](double summary, double record) {
    ModelInputs x = in;
    x.outpre = dir.file("flags");
    x.Summary = summary;
    x.Record = record;
    return (c.us ? pondara_us(x, example_environment()) : pondara(x, example_environment()))
        .as_array();
  };
  const auto quiet = run(0, 0);
  fs::remove(dir.file("flags.txt"));
  fs::remove(dir.file("flags_WB.txt"));
  const auto with_flags = run(c.Summary, c.Record);
  for (std::size_t i = 0; i < quiet.size(); ++i)
    EXPECT_EQ(with_flags[i], quiet[i]) << "result " << i + 1;
  EXPECT_EQ(fs::exists(dir.file("flags.txt")), c.Summary == 1);
  EXPECT_EQ(fs::exists(dir.file("flags_WB.txt")), c.Record == 1);
}

INSTANTIATE_TEST_SUITE_P(
    flags, report_write_flags,
    ::testing::Values(FlagCase{0, 0, false}, FlagCase{2, 2, false}, FlagCase{0.5, 0.5, false},
                      FlagCase{-1, 1.0000000000000002, false}, FlagCase{1, 0, false},
                      FlagCase{0, 1, false}, FlagCase{1, 1, false}, FlagCase{2, 0.5, true},
                      FlagCase{1, 0, true}, FlagCase{0, 1, true}, FlagCase{1, 1, true}),
    [](const auto& tp) {
      auto name = [](double v) {
        std::string s = std::to_string(v);
        for (char& ch : s)
          if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return s;
      };
      return std::string(tp.param.us ? "us" : "si") + "_S" + name(tp.param.Summary) + "_R" +
             name(tp.param.Record);
    });

// ---------------------------------------------------------------------------------------
// A run into which nothing flows

// Two days with one millimetre of rain in hour 10: the depression storages of the
// facility and of the paved surfaces hold it all, and the pervious share runs off nothing.
ModelInputs zero_inflow_design() {
  std::vector<double> rain = dry_hours(48);
  rain[10] = 0.1;
  const auto design = typical_design(hourly_record(rain, 0.01));
  ModelInputs in;
  static_cast<Design&>(in) = design;
  in.nprecip = design.nprecip;
  in.EIA = 100;
  return in;
}

class report_zero_inflow : public ::testing::TestWithParam<bool> {};

TEST_P(report_zero_inflow, prints_its_undefined_percentages_without_failing) {
  const bool us = GetParam();
  const TempDir dir;
  ModelInputs in = zero_inflow_design();
  if (us) in = us_inputs_of_metric(in);
  in.outpre = dir.file("dry");
  in.Summary = 1;
  in.Record = 1;
  const RunResults r =
      us ? pondara_us(in, example_environment()) : pondara(in, example_environment());
  ASSERT_EQ(r.Drunon, 0) << "the record was meant to send nothing into the facility";
  const std::string report = TempDir::read(dir.file("dry.txt"));

  for (const char* label : {"Inflow     \t", "Runoff     \t", "Recharge   \t", "Evaporation\t",
                            "Underdrain \t", "Storage    \t", "Imp. Inflow\t", "Perv.Inflow\t"}) {
    const std::vector<double> v = numbers_after_label(line_starting(report, label));
    ASSERT_EQ(v.size(), 3u) << label;
    EXPECT_FALSE(std::isfinite(v[2])) << label << " share of a zero inflow";
  }
  for (const char* label : {"Inflow     \t", "Runoff     \t", "Imp. Inflow\t", "Perv.Inflow\t"}) {
    EXPECT_EQ(numbers_after_label(line_starting(report, label))[0], 0.0) << label;
  }
  EXPECT_EQ(line_starting(report, "Infiltrated"), "Infiltrated\t       0.00 ");
  const std::vector<double> infdiff = numbers_after_label(line_starting(report, "Vinf difference"));
  ASSERT_EQ(infdiff.size(), 1u);
  EXPECT_TRUE(std::isnan(infdiff[0])) << "0/0 prints as not-a-number";
  EXPECT_EQ(split_lines(TempDir::read(dir.file("dry_WB.txt"))).size(), 1u + 48u)
      << "header and one row per hour 0..47";
}

INSTANTIATE_TEST_SUITE_P(variants, report_zero_inflow, ::testing::Values(false, true),
                         [](const auto& tp) { return std::string(tp.param ? "us" : "si"); });

// ---------------------------------------------------------------------------------------
// The time-series file

class report_time_series : public ::testing::TestWithParam<bool> {};

TEST_P(report_time_series, has_the_header_and_one_row_per_whole_hour) {
  const bool us = GetParam();
  const ExampleRun r = example_run(4, 7, us);
  const std::vector<HourRow>& rows = r.run.loop.hourly.rows();
  const std::vector<std::string> lines = split_lines(time_series_text(rows, units_of(us)));
  EXPECT_EQ(lines.front(),
            us ? "Time(hr)\t Runon(in)\t Ponding(in)\t Infil(in)\t Runoff(in)\t Drain(in)\t "
                 "Recharge(in)\t ET(in)\t ThetaRZ\t ThetaSZ\t ThetaCZ"
               : "Time(hr)\t Runon(cm)\t Ponding(cm)\t Infil(cm)\t Runoff(cm)\t Drain(cm)\t "
                 "Recharge(cm)\t ET(cm)\t ThetaRZ\t ThetaSZ\t ThetaCZ");
  // Steps start every quarter hour from 0; a row closes each whole hour at which one starts.
  const double last_start = r.run.loop.t - 0.25;
  ASSERT_EQ(lines.size(), 1 + static_cast<std::size_t>(std::floor(last_start)) + 1);
  for (std::size_t k = 1; k < lines.size(); ++k) {
    const std::vector<double> v = numbers_after_label(" \t" + lines[k]);
    ASSERT_EQ(v.size(), 11u) << "row " << k;
    EXPECT_EQ(v[0], static_cast<double>(k - 1)) << "row " << k;
    for (std::size_t c = 0; c < 11; ++c) {
      const double held = rows[k - 1][c] * ((us && c >= 1 && c <= 7) ? C3 : 1);
      EXPECT_NEAR(v[c], held, half_unit(0.001)) << "row " << k << " column " << c + 1;
    }
  }
  // Ten fields of width 6, the last one without a width.
  char last[32];
  std::snprintf(last, sizeof last, "\t %.3f", rows[0][10]);
  EXPECT_TRUE(lines[1].starts_with(" 0.000\t ")) << lines[1];
  EXPECT_TRUE(lines[1].ends_with(last)) << lines[1];
}

INSTANTIATE_TEST_SUITE_P(variants, report_time_series, ::testing::Values(false, true),
                         [](const auto& tp) { return std::string(tp.param ? "us" : "si"); });

// ---------------------------------------------------------------------------------------
// File names and failures

TEST(report_files, names_drop_trailing_blanks_and_replace_older_files) {
  const TempDir dir;
  const std::string junk(100000, '#');
  dir.write("blank.txt", junk);
  dir.write("blank_WB.txt", junk);
  ModelInputs in = metric_inputs(example_design(1, 7));
  in.outpre = dir.file("blank") + "   ";
  in.Summary = 1;
  in.Record = 1;
  pondara(in, example_environment());
  for (const char* name : {"blank.txt", "blank_WB.txt"}) {
    const std::string text = TempDir::read(dir.file(name));
    EXPECT_EQ(text.find('#'), std::string::npos) << name << " still holds the older file";
    EXPECT_FALSE(text.empty()) << name;
  }
  EXPECT_FALSE(fs::exists(dir.file("blank   .txt")));
  EXPECT_EQ(line_starting(TempDir::read(dir.file("blank.txt")), "Output File:"),
            "Output File:\t " + dir.file("blank.txt"));
}

struct MissingFolderCase {
  double Summary, Record;
  bool us;
  const char* file;  // the one named by the error
};

class report_missing_folder : public ::testing::TestWithParam<MissingFolderCase> {};

TEST_P(report_missing_folder, ends_the_run_with_an_error_naming_the_file) {
  const MissingFolderCase& c = GetParam();
  const TempDir dir;
  ModelInputs in = metric_inputs(example_design(1, 7));
  if (c.us) in = us_inputs_of_metric(in);
  in.outpre = dir.file("no_such_folder/run");
  in.Summary = c.Summary;
  in.Record = c.Record;
  const Error e = thrown_error([&] {
    if (c.us) {
      pondara_us(in, example_environment());
    } else {
      pondara(in, example_environment());
    }
  });
  const std::string expected = dir.file("no_such_folder/run") + c.file;
  EXPECT_EQ(e.file(), expected);
  EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
}

INSTANTIATE_TEST_SUITE_P(files, report_missing_folder,
                         ::testing::Values(MissingFolderCase{1, 1, false, ".txt"},
                                           MissingFolderCase{0, 1, false, "_WB.txt"},
                                           MissingFolderCase{1, 0, true, ".txt"},
                                           MissingFolderCase{0, 1, true, "_WB.txt"}),
                         [](const auto& tp) {
                           return std::string(tp.param.us ? "us" : "si") +
                                  (tp.param.Summary == 1 ? "_report" : "_time_series");
                         });

TEST(report_files, time_series_failure_comes_after_the_report_is_written) {
  const TempDir dir;
  fs::create_directories(dir.file("blocked_WB.txt"));  // a folder where the file should go
  ModelInputs in = metric_inputs(example_design(1, 7));
  in.outpre = dir.file("blocked");
  in.Summary = 1;
  in.Record = 1;
  const Error e = thrown_error([&] { pondara(in, example_environment()); });
  EXPECT_EQ(e.file(), dir.file("blocked_WB.txt"));
  EXPECT_EQ(line_starting(TempDir::read(dir.file("blocked.txt")), "PONDARA"), "PONDARA 2.X");
}

// ---------------------------------------------------------------------------------------
// The batch driver's --details

TEST(report_batch_details, writes_each_run_files_and_leaves_the_summary_as_without) {
  const TempDir dir;
  for (const char* name : {"soilsQAV.txt", "rain_desmoines_2005.txt", "rain_columbus_1993.txt"}) {
    fs::copy_file(example_file(name), dir.file(name));
  }
  dir.write("designs.txt",
            "2\truns\t\t\t\t\t\t\t\t\t\n"
            "Rainfall\trundays\tavet\tdmin\tSrz\tSt\tNsoil\tKcz\tUrate\tCN\tEIA\tRd\n"
            "rain_desmoines_2005\t7\t0.3\t15\t60\t0\t3\t1.09\t0\t75\t50\t10\n"
            "rain_columbus_1993\t7\t0.3\t20\t45\t45\t11\t0.03\t5\t80\t90\t5\n");
  BatchSettings s;
  s.input = "designs";
  s.output = "out";
  s.workdir = dir.file("");
  const BatchResult plain = run_batch(s);
  const std::string plain_summary = TempDir::read(dir.file("out.txt"));
  for (const char* name : {"out_1.txt", "out_1_WB.txt"})
    EXPECT_FALSE(fs::exists(dir.file(name))) << name;

  s.details = true;
  const BatchResult detailed = run_batch(s);
  EXPECT_EQ(TempDir::read(dir.file("out.txt")), plain_summary);
  EXPECT_EQ(detailed.rows, plain.rows);
  for (const char* name : {"out_1.txt", "out_1_WB.txt", "out_2.txt", "out_2_WB.txt"}) {
    EXPECT_TRUE(fs::exists(dir.file(name))) << name;
  }
  // Run 2's report is the report of the model called directly with the same design.
  const ExampleRun direct = example_run(4, 7, false);
  const GoldenComparison c =
      compare_with_golden(direct.report, TempDir::read(dir.file("out_2.txt")),
                          {"Date:\t", "CPU elapsed time (s)=\t", "Output File:\t"}, "direct run");
  EXPECT_TRUE(c.equal) << c.report;
  EXPECT_EQ(TempDir::read(dir.file("out_2_WB.txt")),
            time_series_text(direct.run.loop.hourly.rows(), kMetricReportUnits));
}

}  // namespace
}  // namespace pondara::testing
