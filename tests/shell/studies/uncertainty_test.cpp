// Design under uncertainty: the distributions and their truncation, the draws' independence
// of threads and resumption, the summary against the samples, and reliability sizing against
// a brute-force scan.
#include "shell/studies/uncertainty.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "tests/platform/expect_error.h"
#include "tests/shell/command_line_run.h"
#include "tests/shell/example_workdir.h"
#include "platform/delimited.h"
#include "platform/error.h"
#include "shell/studies/sampling.h"
#include "shell/studies/sizing.h"
#include "shell/studies/study_bytes.h"

namespace fs = std::filesystem;

namespace pondara::studies {
namespace {

using pondara::testing::message_of;
using pondara::testing::slurp;
using pondara::testing::spit;

constexpr double kInf = std::numeric_limits<double>::infinity();

struct Moments {
  double mean = 0, sd = 0;
};

Moments moments_of(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x;
  const double mean = sum / static_cast<double>(v.size());
  double ss = 0;
  for (double x : v) ss += (x - mean) * (x - mean);
  return {mean, std::sqrt(ss / static_cast<double>(v.size() - 1))};
}

std::vector<double> draws_of(const std::string& text, const DrawRange& range, std::size_t n,
                             double median = 0) {
  const Uncertain x = parse_uncertain(text);
  std::vector<double> v;
  for (std::size_t k = 1; k <= n; ++k) {
    v.push_back(draw_value(x, unit_draw(7, 0, k, x.name), range, median));
  }
  return v;
}

TEST(distributions, have_their_moments_on_large_samples) {
  constexpr std::size_t n = 200000;
  const DrawRange any{-kInf, false, kInf};
  struct Case {
    std::string text;
    double mean, sd;
  };
  const double tri_var = (1.0 + 9.0 + 36.0 - 3.0 - 6.0 - 18.0) / 18;  // triangular(1,3,6)
  const std::vector<Case> cases = {
      {"avet=normal(2.5,0.4)", 2.5, 0.4},
      {"avet=uniform(-1,3)", 1, 4 / std::sqrt(12.0)},
      {"avet=triangular(1,3,6)", 10.0 / 3, std::sqrt(tri_var)},
      // lognormal(median 2, gsd 3): mean m e^(s^2/2), sd mean sqrt(e^(s^2) - 1), s = ln 3.
      {"avet=lognormal(2,1.5)", 2 * std::exp(std::pow(std::log(1.5), 2) / 2),
       2 * std::exp(std::pow(std::log(1.5), 2) / 2) *
           std::sqrt(std::exp(std::pow(std::log(1.5), 2)) - 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Moments m = moments_of(draws_of(c.text, any, n));
    // Four standard errors of the mean; the sd within 1 %.
    EXPECT_NEAR(m.mean, c.mean, 4 * c.sd / std::sqrt(static_cast<double>(n)));
    EXPECT_NEAR(m.sd, c.sd, 0.01 * c.sd);
  }
  // The lognormal's logarithm is normal: its median and gsd come back.
  std::vector<double> logs;
  for (double v : draws_of("Kcz=lognormal(auto,3)", {0, true, kInf}, n, 0.8)) {
    logs.push_back(std::log(v));
  }
  const Moments l = moments_of(logs);
  EXPECT_NEAR(std::exp(l.mean), 0.8, 0.8 * 0.01);
  EXPECT_NEAR(std::exp(l.sd), 3, 0.03);
}

TEST(distributions, are_truncated_to_the_allowed_range) {
  constexpr std::size_t n = 100000;
  // normal(0.5, 1) above 0: the truncated normal's mean mu + sd phi(a) / (1 - Phi(a)).
  const std::vector<double> v = draws_of("Kcz=normal(0.5,1)", {0, true, kInf}, n);
  EXPECT_GT(*std::min_element(v.begin(), v.end()), 0);
  const double a = -0.5;
  const double phi = std::exp(-a * a / 2) / std::sqrt(2 * M_PI);
  EXPECT_NEAR(moments_of(v).mean, 0.5 + phi / (1 - normal_cdf(a)), 0.01);
  // uniform(80, 120) on 0..100: uniform on 80..100.
  const std::vector<double> u = draws_of("EIA=uniform(80,120)", {0, false, 100}, n);
  EXPECT_LE(*std::max_element(u.begin(), u.end()), 100);
  EXPECT_GE(*std::min_element(u.begin(), u.end()), 80);
  EXPECT_NEAR(moments_of(u).mean, 90, 0.1);
  // triangular(-1, 0, 1) at least 0: the right half, mean 1/3.
  const std::vector<double> t = draws_of("St=triangular(-1,0,1)", {0, false, kInf}, n);
  EXPECT_GE(*std::min_element(t.begin(), t.end()), 0);
  EXPECT_NEAR(moments_of(t).mean, 1.0 / 3, 0.005);
  // A range the distribution puts no weight on is refused, not drawn at its end.
  EXPECT_EQ(message_of([] {
              draws_of("EIA=uniform(120,130)", {0, false, 100}, 1);
            }),
            "--uncertain 'EIA=uniform(120,130)': the distribution puts no weight on the values "
            "EIA may take (from 0 to 100)");
  // An extreme quantile of a range open at 0 never lands on 0.
  const Uncertain far = parse_uncertain("Kcz=normal(50,1)");
  EXPECT_GT(draw_value(far, 1e-12, {0, true, kInf}), 0);
}

TEST(distributions, normal_quantile_inverts_the_distribution_function) {
  for (double p :
       {1e-300, 1e-12, 1e-6, 0.01, 0.02425, 0.1, 0.3, 0.5, 0.7, 0.9, 0.97575, 0.999, 1 - 1e-9}) {
    SCOPED_TRACE(p);
    EXPECT_NEAR(normal_cdf(normal_quantile(p)), p, 4e-16 + 1e-14 * p);
  }
  EXPECT_EQ(normal_quantile(0.5), 0);
  EXPECT_NEAR(normal_quantile(0.975), 1.959963984540054, 1e-14);
}

TEST(draws, depend_on_seed_design_sample_and_name_only) {
  const double u = unit_draw(42, 3, 17, "Kcz");
  EXPECT_EQ(u, unit_draw(42, 3, 17, "Kcz"));
  EXPECT_NE(u, unit_draw(43, 3, 17, "Kcz"));
  EXPECT_NE(u, unit_draw(42, 4, 17, "Kcz"));
  EXPECT_NE(u, unit_draw(42, 3, 18, "Kcz"));
  EXPECT_NE(u, unit_draw(42, 3, 17, "rain_scale"));
  // Uniform on (0, 1): the mean and the share below 0.1 of many draws.
  double sum = 0;
  std::size_t low = 0;
  constexpr std::size_t n = 100000;
  for (std::size_t k = 0; k < n; ++k) {
    const double v = unit_draw(1, k % 7, k, "x");
    ASSERT_GT(v, 0);
    ASSERT_LT(v, 1);
    sum += v;
    low += v < 0.1 ? 1 : 0;
  }
  EXPECT_NEAR(sum / n, 0.5, 0.005);
  EXPECT_NEAR(static_cast<double>(low) / n, 0.1, 0.005);
}

// A row crosses between MPI ranks as bytes: any cell text comes back as it went, and bytes
// cut short or with more after them are refused rather than read as another row.
TEST(row_bytes, keep_every_cell_and_refuse_damaged_bytes) {
  const std::vector<std::vector<std::string>> rows = {
      {},
      {""},
      {"garden, \"north\"", "1", "", "2.5e-07", "line\nbreak", std::string("nul\0in", 6)},
  };
  for (const std::vector<std::string>& cells : rows) {
    const std::string bytes = cells_bytes(cells);
    EXPECT_EQ(cells_from_bytes(bytes), cells);
    if (!bytes.empty()) {
      EXPECT_THROW(cells_from_bytes(bytes.substr(0, bytes.size() - 1)), Error);
    }
    EXPECT_THROW(cells_from_bytes(bytes + "x"), Error);
  }
}

TEST(uncertain, mistakes_are_named) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Kcz",
       "--uncertain 'Kcz': expected NAME=DIST(...), e.g. Kcz=lognormal(auto,3); "
       "distributions: normal(mean,sd), lognormal(median,gsd), uniform(lo,hi), "
       "triangular(lo,mode,hi)"},
      {"Kcx=lognormal(auto,3)",
       "--uncertain 'Kcx=lognormal(auto,3)': unknown name 'Kcx' (did you mean 'Kcz'?); a design "
       "input, rain_scale or POLLUTANT.KEY (TSS.emc)"},
      {"rainscale=uniform(0.8,1.2)",
       "--uncertain 'rainscale=uniform(0.8,1.2)': unknown name 'rainscale' (did you mean "
       "'rain_scale'?); a design input, rain_scale or POLLUTANT.KEY (TSS.emc)"},
      {"Kcz=lognorml(auto,3)",
       "--uncertain 'Kcz=lognorml(auto,3)': unknown distribution 'lognorml' (did you mean "
       "'lognormal'?); the distributions: normal(mean,sd), lognormal(median,gsd), "
       "uniform(lo,hi), triangular(lo,mode,hi)"},
      {"Kcz=beta(1,2)",
       "--uncertain 'Kcz=beta(1,2)': unknown distribution 'beta'; the "
       "distributions: normal(mean,sd), lognormal(median,gsd), uniform(lo,hi), "
       "triangular(lo,mode,hi)"},
      {"Kcz=normal(1)", "--uncertain 'Kcz=normal(1)': normal(mean,sd) takes 2 parameters, not 1"},
      {"Kcz=normal(1,x)", "--uncertain 'Kcz=normal(1,x)': 'x' is not a number (normal(mean,sd))"},
      {"Kcz=normal(1,0)", "--uncertain 'Kcz=normal(1,0)': the sd must be above 0"},
      {"Kcz=lognormal(0,3)", "--uncertain 'Kcz=lognormal(0,3)': the median must be above 0"},
      {"Kcz=lognormal(1,1)",
       "--uncertain 'Kcz=lognormal(1,1)': the geometric standard deviation gsd must be above 1 "
       "(3: a factor of 3 either side of the median holds about 68 % of the values)"},
      {"Srz=lognormal(auto,2)",
       "--uncertain 'Srz=lognormal(auto,2)': auto takes the median "
       "from the soils table: only Kcz has one"},
      {"Kcz=normal(auto,2)",
       "--uncertain 'Kcz=normal(auto,2)': 'auto' is not a number "
       "(normal(mean,sd)); auto, the soils table's Ksat, is the median of a lognormal: "
       "Kcz=lognormal(auto,GSD)"},
      {"EIA=uniform(5,5)", "--uncertain 'EIA=uniform(5,5)': lo must be below hi"},
      {"EIA=triangular(1,5,3)",
       "--uncertain 'EIA=triangular(1,5,3)': the mode must lie from lo to hi"},
      {"Nsoil=uniform(1,3)",
       "--uncertain 'Nsoil=uniform(1,3)': Nsoilnumber cannot be uncertain: "
       "soil numbers and the run length take no distribution"},
      {"CN=uniform(60,70",
       "--uncertain 'CN=uniform(60,70': expected DIST(...) after '=': "
       "normal(mean,sd), lognormal(median,gsd), uniform(lo,hi), "
       "triangular(lo,mode,hi)"},
  };
  for (const auto& [text, message] : cases) {
    EXPECT_EQ(message_of([&] { parse_uncertain(text); }), message);
  }
  EXPECT_EQ(message_of([] {
              check_uncertain(
                  {parse_uncertain("Rd=uniform(5,10)"), parse_uncertain("Arg=uniform(50,100)")});
            }),
            "--uncertain 'Arg=uniform(50,100)': Rd and Arg both give the facility area; make one "
            "of them uncertain");
  EXPECT_EQ(
      message_of([] {
        check_uncertain({parse_uncertain("Kcz=uniform(1,2)"), parse_uncertain("kcz=normal(1,2)")});
      }),
      "--uncertain 'kcz=normal(1,2)': Kcz is already uncertain ('Kcz=uniform(1,2)')");
}

// Two short designs of the example's site (60 days each, so a sample takes little time).
class UncertaintyTest : public pondara::testing::ExampleWorkdir {
 protected:
  void SetUp() override {
    ExampleWorkdir::SetUp();
    spit(dir_ / "d.csv",
         "name,rain,rundays,dmin[cm],Srz[cm],St[cm],Nsoil,Kcz[mm/h],CN,EIA[%],Rd[%]\n"
         "loam,rain_desmoines_1990.txt,60,15,60,30,4,auto,75,50,6\n"
         "clay,rain_columbus_1993.txt,60,20,45,45,11,auto,80,90,5\n");
    table_ = read_design_table((dir_ / "d.csv").string());
    site_ = std::make_unique<StudySite>(table_, "");
  }

  UncertaintySettings settings(std::size_t samples) const {
    UncertaintySettings s;
    s.uncertain = {parse_uncertain("Kcz=lognormal(auto,3)"),
                   parse_uncertain("rain_scale=uniform(0.8,1.2)")};
    s.samples = samples;
    s.seed = 2024;
    s.targets = {parse_target("overflows_per_year<=6"), parse_target("max_ponding_h<=24")};
    return s;
  }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  DesignTable table_;
  std::unique_ptr<StudySite> site_;
};

TEST_F(UncertaintyTest, samples_draw_from_the_soils_table_and_scale_the_rain) {
  const UncertaintyStudy study(*site_, settings(4));
  const std::vector<std::string> h = study.header();
  ASSERT_GE(h.size(), 5u);
  EXPECT_EQ(h[0], "name");
  EXPECT_EQ(h[1], "sample");
  EXPECT_EQ(h[2], "Kcz[mm/h]");  // the unit the table gives Kcz in
  EXPECT_EQ(h[3], "rain_scale");
  EXPECT_EQ(h[4], "area[m2]");  // the facility's size, then the results
  EXPECT_EQ(h[9], "Dprecip[cm]");
  EXPECT_EQ(h.back(), "meets_targets");
  for (std::size_t k = 1; k <= 4; ++k) {
    const DrawnSample s = draw_sample(*site_, 1, k, study.settings().uncertain, 2024);
    // The design runs on the drawn Kcz (mm/h in the table, cm/h in the model) and rain.
    const ModelInputs in = model_inputs_of(table_, s.design.row, site_->soils());
    EXPECT_DOUBLE_EQ(in.Kcz, s.values[0] / 10);
    const Evaluation base = site_->evaluate(site_->designs()[1]);
    const Evaluation e = site_->evaluate(s.design);
    EXPECT_NEAR(e.results.Dprecip, base.results.Dprecip * s.values[1],
                1e-12 * base.results.Dprecip);
    // The row holds the values drawn.
    const std::vector<std::string> row = study.row(4 + k - 1);
    EXPECT_EQ(row[0], "clay");
    EXPECT_EQ(row[1], std::to_string(k));
    EXPECT_EQ(row[2], number_text(s.values[0]));
    EXPECT_EQ(row[3], number_text(s.values[1]));
    EXPECT_EQ(row[9], number_text(e.results.Dprecip));
  }
  // The median of Kcz auto is the native soil's conductivity, in the table's mm/h.
  DesignRow row = table_.rows[0];
  std::vector<double> kcz;
  for (std::size_t k = 1; k <= 2001; ++k) {
    kcz.push_back(draw_sample(*site_, 0, k, study.settings().uncertain, 9).values[0]);
  }
  std::nth_element(kcz.begin(), kcz.begin() + 1000, kcz.end());
  const double ksat = site_->soils().soil(4, "Nsoil").ksat * 10;
  EXPECT_NEAR(kcz[1000], ksat, ksat * 0.1);
}

TEST_F(UncertaintyTest, files_are_the_same_whatever_the_jobs_and_after_a_stop_and_resume) {
  UncertaintySettings one = settings(5);
  one.jobs = 1;
  uncertainty_command(path("d.csv"), path("a.csv"), path("a_sum.csv"), {}, "", one, false);
  UncertaintySettings three = settings(5);
  three.jobs = 3;
  uncertainty_command(path("d.csv"), path("b.csv"), path("b_sum.csv"), {}, "", three, false);
  const std::string samples = slurp(dir_ / "a.csv");
  EXPECT_EQ(samples, slurp(dir_ / "b.csv"));
  EXPECT_EQ(slurp(dir_ / "a_sum.csv"), slurp(dir_ / "b_sum.csv"));
  EXPECT_EQ(read_delimited(path("a.csv")).rows.size(), 10u);

  // Stopped after 4 rows: the file holds whole rows, in order, the first of the full run's.
  std::atomic<bool> stop{false};
  UncertaintySettings stopped = settings(5);
  stopped.jobs = 2;
  stopped.stop = &stop;
  stopped.progress = [&](std::size_t done, std::size_t) {
    if (done >= 4) stop = true;
  };
  const std::string stop_message = message_of(
      [&] { uncertainty_command(path("d.csv"), path("c.csv"), "", {}, "", stopped, false); });
  EXPECT_TRUE(stop_message.starts_with(path("c.csv") + ": stopped: ")) << stop_message;
  EXPECT_TRUE(stop_message.ends_with(
      " of 10 samples written; the same command with --resume computes the rest"))
      << stop_message;
  const std::string partial = slurp(dir_ / "c.csv");
  const std::size_t rows = read_delimited(path("c.csv")).rows.size();
  EXPECT_GE(rows, 4u);
  EXPECT_LT(rows, 10u);
  EXPECT_EQ(samples.substr(0, partial.size()), partial);

  // --resume computes the rest: the same bytes as the run that was never stopped.
  UncertaintySettings resumed = settings(5);
  resumed.jobs = 2;
  uncertainty_command(path("d.csv"), path("c.csv"), path("c_sum.csv"), {}, "", resumed, true);
  EXPECT_EQ(slurp(dir_ / "c.csv"), samples);
  EXPECT_EQ(slurp(dir_ / "c_sum.csv"), slurp(dir_ / "a_sum.csv"));
  // Resuming a finished study changes nothing.
  uncertainty_command(path("d.csv"), path("c.csv"), "", {}, "", resumed, true);
  EXPECT_EQ(slurp(dir_ / "c.csv"), samples);
}

TEST_F(UncertaintyTest, resume_refuses_a_file_of_another_study) {
  UncertaintySettings s = settings(3);
  uncertainty_command(path("d.csv"), path("a.csv"), "", {}, "", s, false);
  UncertaintySettings other = s;
  other.targets.clear();
  EXPECT_EQ(message_of([&] {
              uncertainty_command(path("d.csv"), path("a.csv"), "", {}, "", other, true);
            }),
            path("a.csv") +
                ", line 1: --resume: the file was not written by this command (its columns "
                "differ); remove it, or leave out --resume to replace it");
  // More samples per design: the rows no longer stand for the same items.
  EXPECT_EQ(message_of([&] {
              UncertaintySettings more = s;
              more.samples = 4;
              uncertainty_command(path("d.csv"), path("a.csv"), "", {}, "", more, true);
            }),
            path("a.csv") +
                ", line 5: --resume: this row is not sample 4 of design 'loam' (the rows must be "
                "the study's, in order)");
}

TEST_F(UncertaintyTest, summary_agrees_with_the_samples) {
  UncertaintySettings s = settings(12);
  uncertainty_command(path("d.csv"), path("s.csv"), path("sum.csv"), {}, "", s, false);
  const DelimitedTable samples = read_delimited(path("s.csv"));
  const DelimitedTable summary = read_delimited(path("sum.csv"));
  ASSERT_EQ(summary.rows.size(), 2u);
  const std::size_t ov = *samples.find_column("overflows_per_year[1/yr]");
  const std::size_t mp = *samples.find_column("max_ponding_h[h]");
  const std::size_t meets = *samples.find_column("meets_targets");
  for (std::size_t d = 0; d < 2; ++d) {
    SCOPED_TRACE(d);
    std::size_t met = 0;
    std::vector<double> pond;
    double sum = 0;
    for (std::size_t k = 0; k < 12; ++k) {
      const std::size_t r = d * 12 + k;
      const bool holds = samples.number(r, ov) <= 6 && samples.number(r, mp) <= 24;
      EXPECT_EQ(samples.field(r, meets), holds ? "1" : "0");
      met += holds ? 1 : 0;
      pond.push_back(samples.number(r, mp));
      sum += samples.number(r, mp);
    }
    EXPECT_EQ(summary.number(d, *summary.find_column("p_meets_targets")),
              static_cast<double>(met) / 12);
    EXPECT_DOUBLE_EQ(summary.number(d, *summary.find_column("max_ponding_h_mean[h]")), sum / 12);
    std::sort(pond.begin(), pond.end());
    EXPECT_DOUBLE_EQ(summary.number(d, *summary.find_column("max_ponding_h_p50[h]")),
                     (pond[5] + pond[6]) / 2);
    // p05 of 12: 0.55 of the way from the first to the second.
    EXPECT_DOUBLE_EQ(summary.number(d, *summary.find_column("max_ponding_h_p05[h]")),
                     pond[0] + 0.55 * (pond[1] - pond[0]));
    EXPECT_DOUBLE_EQ(summary.number(d, *summary.find_column("max_ponding_h_p95[h]")),
                     pond[10] + 0.45 * (pond[11] - pond[10]));
  }
  // A check that does not apply (no design storm) leaves its cells empty.
  EXPECT_EQ(summary.field(0, *summary.find_column("drawdown_h_p50[h]")), "");
}

TEST_F(UncertaintyTest, reliability_sizing_agrees_with_a_brute_force_scan) {
  SizingSettings s;
  s.vary = Input::Rd;
  s.lo = 2;
  s.hi = 20;
  s.tolerance = 0.25;
  s.targets = {parse_target("max_ponding_h<=24")};
  s.uncertain = {parse_uncertain("Kcz=lognormal(auto,3)"),
                 parse_uncertain("rain_scale=uniform(0.8,1.2)")};
  s.draws = 10;
  s.seed = 5;
  s.reliability = 0.8;
  s.jobs = 2;
  const std::vector<SizingResult> sized = size_designs(*site_, s);
  for (std::size_t d = 0; d < 2; ++d) {
    SCOPED_TRACE(table_.rows[d].name);
    const SizingResult& r = sized[d];
    auto share = [&](double x) {
      std::size_t met = 0;
      for (std::size_t k = 1; k <= s.draws; ++k) {
        const DrawnSample drawn = draw_sample(*site_, d, k, s.uncertain, s.seed);
        const Evaluation e = site_->evaluate(drawn.design, Override{Input::Rd, x});
        met += e.metrics.max_ponding_h <= 24 ? 1 : 0;
      }
      return static_cast<double>(met) / static_cast<double>(s.draws);
    };
    ASSERT_TRUE(r.share.has_value());
    if (d == 1) {
      // The clay garden drains too slowly in most samples even at the top of the range.
      EXPECT_FALSE(r.size.has_value());
      EXPECT_EQ(*r.share, share(20));
      EXPECT_EQ(r.note, "no Rd in [2, 20] has 80 % of the samples meeting every target: at 20, " +
                            number_text(*r.share * 100) + " %");
      continue;
    }
    ASSERT_TRUE(r.size.has_value()) << r.note;
    EXPECT_EQ(*r.share, share(*r.size));
    EXPECT_GE(*r.share, 0.8);
    // Just below the size found, the share falls short (the scan's first size that
    // reaches it lies within the tolerance).
    EXPECT_LT(share(*r.size - s.tolerance), 0.8);
    EXPECT_TRUE(r.warnings.empty());
    // The search the per-sample sizes replaced, the share bisected over the same samples
    // (the ends, three sizes between, halvings to the tolerance), finds it within the
    // tolerance; and each sample's size meets the targets for that sample.
    double a = 2, b = 20;
    for (const double x : {6.5, 11.0, 15.5}) {
      if (b < 20) break;
      (shares_at(*site_, d, s, {x})[0] >= 0.8 ? b : a) = x;
    }
    while (b - a > s.tolerance) {
      const double mid = a + (b - a) / 2;
      (shares_at(*site_, d, s, {mid})[0] >= 0.8 ? b : a) = mid;
    }
    EXPECT_LE(std::abs(*r.size - b), s.tolerance);
    ASSERT_EQ(r.sample_sizes.size(), s.draws);
    EXPECT_EQ(share_within(r.sample_sizes, *r.size), *r.share);
    // The metrics beside it are the design's as given, at that size.
    EXPECT_EQ(r.evaluation.results.Dprecip,
              site_->evaluate(site_->designs()[d], Override{Input::Rd, *r.size}).results.Dprecip);
    // From a range starting there, the samples that meet the targets at the low end do
    // not hold up the others.
    SizingSettings from = s;
    from.lo = *r.size;
    const SizingResult again = size_design(*site_, site_->designs()[d], from, 2);
    EXPECT_EQ(again.size, r.size);
    EXPECT_EQ(again.note, "the share holds at the low end of the range; a smaller Rd may do too");
  }
  // The header gains p_meets_targets.
  const std::vector<std::string> h = sizing_header(table_, s);
  const auto simulations = std::find(h.begin(), h.end(), "simulations");
  ASSERT_NE(simulations, h.begin());
  EXPECT_EQ(*(simulations - 1), "p_meets_targets");
}

TEST(reliability, settings_mistakes_are_named) {
  auto with = [](auto change) {
    SizingSettings s;
    s.targets = {parse_target("inot<=2")};
    s.uncertain = {parse_uncertain("Kcz=lognormal(auto,3)")};
    s.draws = 10;
    s.reliability = 0.9;
    change(s);
    return message_of([&] { sizing_range(s); });
  };
  EXPECT_EQ(with([](SizingSettings& s) { s.reliability = 90; }),
            "--reliability 90: a share above 0 and at most 1 (0.9 for 90 %)");
  EXPECT_EQ(with([](SizingSettings& s) { s.reliability.reset(); }),
            "--uncertain needs --reliability P, the share of samples that must meet every "
            "target (e.g. 0.9)");
  EXPECT_EQ(with([](SizingSettings& s) { s.draws = 0; }),
            "--reliability needs --samples N, the number of samples drawn");
  EXPECT_EQ(with([](SizingSettings& s) { s.uncertain = {parse_uncertain("Rd=uniform(1,5)")}; }),
            "--uncertain 'Rd=uniform(1,5)': Rd is the input sized (--vary Rd); it cannot also "
            "be uncertain");
  SizingSettings good;
  good.targets = {parse_target("inot<=2")};
  good.uncertain = {parse_uncertain("Kcz=lognormal(auto,3)")};
  good.draws = 10;
  good.reliability = 1;
  EXPECT_EQ(sizing_range(good), std::make_pair(1.0, 50.0));
}

class UncertaintyCommandLine : public UncertaintyTest {
 protected:
  testing::CommandOutcome run(std::vector<std::string> args) {
    return testing::run_command_line_in(dir_, std::move(args));
  }
};

TEST_F(UncertaintyCommandLine, runs_and_names_its_mistakes) {
  const testing::CommandOutcome ok =
      run({"uncertainty", "d.csv", "--uncertain", "Kcz=lognormal(auto,3)", "--samples", "3",
           "--seed", "11", "--target", "max_ponding_h<=24", "-o", "s.csv", "--summary", "m.csv"});
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(ok.err, "Samples written to s.csv, summary to m.csv\n");
  EXPECT_EQ(read_delimited(path("s.csv")).rows.size(), 6u);
  EXPECT_EQ(read_delimited(path("m.csv")).rows.size(), 2u);

  const testing::CommandOutcome sized =
      run({"size", "d.csv", "--target", "max_ponding_h<=24", "--range", "2:12", "--tolerance", "1",
           "--uncertain", "rain_scale=uniform(0.8,1.2)", "--samples", "4", "--reliability", "0.75",
           "-o", "z.csv"});
  EXPECT_EQ(sized.status, 0) << sized.err;
  const DelimitedTable z = read_delimited(path("z.csv"));
  ASSERT_EQ(z.rows.size(), 2u);
  const double share = z.number(0, *z.find_column("p_meets_targets"));
  EXPECT_GE(share, 0.75);

  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"uncertainty", "d.csv", "--uncertain", "Kcx=normal(1,2)", "--samples", "3", "-o", "x.csv"},
       "pondara_multiple: error: --uncertain 'Kcx=normal(1,2)': unknown name 'Kcx' (did you "
       "mean 'Kcz'?); a design input, rain_scale or POLLUTANT.KEY (TSS.emc)\n"},
      {{"uncertainty", "d.csv", "--uncertain", "Kcz=gamma(1,2)", "--samples", "3", "-o", "x.csv"},
       "pondara_multiple: error: --uncertain 'Kcz=gamma(1,2)': unknown distribution 'gamma'; "
       "the distributions: normal(mean,sd), lognormal(median,gsd), uniform(lo,hi), "
       "triangular(lo,mode,hi)\n"},
      {{"uncertainty", "d.csv", "--uncertain", "Kcz=normal(1,2)", "--samples", "2", "--seed", "-3",
        "-o", "x.csv"},
       "pondara_multiple: error: --seed '-3': a whole number from 0 to 18446744073709551615\n"},
      {{"size", "d.csv", "--target", "inot<=2", "--uncertain", "Kcz=normal(1,2)", "--reliability",
        "0.9", "-o", "x.csv"},
       "pondara_multiple: error: --uncertain needs --samples N, the number of samples drawn\n"},
      {{"uncertainty", "d.csv", "--uncertain", "Kcz=normal(1,2)", "--samples", "2", "-o", "d.csv"},
       "pondara_multiple: error: the output 'd.csv' would replace the input file 'd.csv': "
       "choose another name\n"},
  };
  for (const Case& c : cases) {
    const testing::CommandOutcome o = run(c.args);
    EXPECT_EQ(o.status, 1) << c.args[3];
    EXPECT_EQ(o.err, c.err);
    EXPECT_FALSE(fs::exists(dir_ / "x.csv"));
  }
}

}  // namespace
}  // namespace pondara::studies
