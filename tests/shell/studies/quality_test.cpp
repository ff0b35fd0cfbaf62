// Pollutant loads: the loads against hand calculations from the water balance, removal
// against effluent, the years against the totals, US against SI, a sizing for a load
// reduction, and the refusals of bad pollutants.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "model/output_fields.h"
#include "model/quality.h"
#include "shell/studies/pollutants.h"
#include "shell/studies/sizing.h"
#include "shell/studies/study.h"
#include "shell/studies/uncertainty.h"
#include "tests/platform/expect_error.h"
#include "tests/shell/example_workdir.h"
#include "tests/shell/short_records.h"

namespace fs = std::filesystem;

namespace pondara::studies {
namespace {

using pondara::testing::keep_days;
using pondara::testing::message_of;
using pondara::testing::spit;

// Four weeks of wet Des Moines June, on a garden with an underdrain that overflows too.
constexpr const char* kDesign =
    "name,rain,dmin[cm],Srz[cm],St[cm],Nsoil,Kcz[cm/h],Urate[cm/h],CN,EIA[%],Rd[%],rundays\n"
    "garden,rain_desmoines_1990.txt,10,60,30,6,auto,1.5,75,60,4,28\n";

class QualityTest : public pondara::testing::ExampleWorkdir {
 protected:
  void SetUp() override {
    ExampleWorkdir::SetUp();
    keep_days(dir_ / "rain_desmoines_1990.txt");
  }

  Evaluation run(const std::vector<std::string>& pollutants, const std::string& table = kDesign,
                 TableOptions o = {}) {
    spit(dir_ / "d.csv", table);
    o.pollutants = parse_pollutants(pollutants);
    table_ = read_design_table((dir_ / "d.csv").string(), o);
    site_ = std::make_unique<StudySite>(table_, "");
    return run_designs(*site_, RunSettings{}).at(0);
  }

  static double value(const Evaluation& e, const std::string& name) {
    const std::optional<double> v = e.value(name);
    EXPECT_TRUE(v.has_value()) << name;
    return v.value_or(NAN);
  }

  DesignTable table_;
  std::unique_ptr<StudySite> site_;
};

TEST_F(QualityTest, one_concentration_everywhere_gives_the_loads_of_the_volumes) {
  const Evaluation e = run({"TSS:emc=60,emc_rain=60,effluent=12"});
  const FacilitySize v = facility_size(e.inputs, e.results, UnitSystem::SI);
  ASSERT_GT(v.overflow_volume, 0);
  ASSERT_GT(v.underdrain_volume, 0);
  // mg/L is g/m3: a load in kg is C * V / 1000.
  EXPECT_NEAR(value(e, "TSS_load_in"), 60 * v.inflow_volume / 1000, 1e-9);
  EXPECT_NEAR(value(e, "TSS_load_overflow"), 60 * v.overflow_volume / 1000, 1e-9);
  EXPECT_NEAR(value(e, "TSS_load_underdrain"), 12 * v.underdrain_volume / 1000, 1e-9);
  const double expected =
      e.metrics.capture_pct - 12.0 / 60.0 * e.metrics.underdrain_pct;  // the issue's identity
  EXPECT_NEAR(value(e, "TSS_load_reduction"), expected, 1e-9);
  const double out = value(e, "TSS_load_out");
  EXPECT_DOUBLE_EQ(out, value(e, "TSS_load_overflow") + value(e, "TSS_load_underdrain"));
  EXPECT_NEAR(value(e, "TSS_outflow_emc"), out * 1000 / (v.overflow_volume + v.underdrain_volume),
              1e-9);
  // The treated water recharged carries 12 mg/L too (its volume is the loop's own sum).
  EXPECT_GT(value(e, "TSS_load_to_soil"), 0);
  EXPECT_LT(value(e, "TSS_load_to_soil"), value(e, "TSS_load_in") - out);
}

TEST_F(QualityTest, removal_is_effluent_at_the_inflow_concentration_less_the_removal) {
  const Evaluation by_removal = run({"TSS:emc=60,emc_rain=60,removal=80"});
  const Evaluation by_effluent = run({"TSS:emc=60,emc_rain=60,effluent=12"});
  for (const std::string_view row : pollutant_columns()) {
    const std::string name = pollutant_column("TSS", row);
    EXPECT_NEAR(value(by_removal, name), value(by_effluent, name),
                1e-9 * std::fabs(value(by_effluent, name)))
        << name;
  }
  // With clean rain on the facility the inflow is diluted: removal follows the mixture,
  // while a fixed effluent does not.
  const Evaluation diluted = run({"TSS:emc=60,removal=80"});
  EXPECT_LT(value(diluted, "TSS_load_underdrain"), value(by_removal, "TSS_load_underdrain"));
  EXPECT_LT(value(diluted, "TSS_load_in"), value(by_removal, "TSS_load_in"));
  EXPECT_TRUE(site_->doubts().empty());
  // A removal written as a fraction is a doubt (an error with --strict).
  run({"TP:emc=0.3,removal=0.45"});
  ASSERT_EQ(site_->doubts().size(), 1u);
  EXPECT_NE(std::string(site_->doubts()[0].what()).find("removal = 0.45 %: a fraction?"),
            std::string::npos);
}

TEST_F(QualityTest, the_years_add_up_to_the_totals) {
  // The four weeks from 20 December: two calendar years.
  const fs::path rain = dir_ / "rain_desmoines_1990.txt";
  std::string text = pondara::testing::slurp(rain);
  text.replace(text.find('\n'), 1, "\tstart=1990-12-20 00:00\n");
  spit(rain, text);
  const Evaluation e =
      run({"TSS:emc=60,effluent=12", "TP:emc_impervious=0.3,emc_pervious=0.5,removal=40"});
  ASSERT_EQ(e.years.size(), 2u);
  for (std::size_t p = 0; p < 2; ++p) {
    Loads sum;
    for (const YearRow& y : e.years) {
      ASSERT_EQ(y.loads.size(), 2u);
      sum.add(y.loads[p]);
    }
    const Loads& total = e.loads[p].total;
    EXPECT_GT(e.years[0].loads[p].in, 0);
    EXPECT_GT(e.years[1].loads[p].in, 0);
    for (auto [a, b] : {std::pair{sum.in, total.in},
                        {sum.overflow, total.overflow},
                        {sum.underdrain, total.underdrain},
                        {sum.to_soil, total.to_soil}}) {
      EXPECT_NEAR(a, b, 1e-12 * std::fabs(b));
    }
  }
  // The per-year table heads them as the results table does.
  const std::vector<std::string> h =
      per_year_header(UnitSystem::SI, pollutant_names(table_.pollutants));
  EXPECT_EQ(per_year_rows("garden", e).at(0).size(), h.size());
  EXPECT_NE(std::find(h.begin(), h.end(), "TP_load_reduction[%]"), h.end());
}

TEST_F(QualityTest, us_tables_give_the_si_loads_in_pounds) {
  const Evaluation si = run({"TSS:emc=60,effluent=12"});
  // The same table run by the US model: its inputs converted, its loads in pounds.
  TableOptions o;
  o.units = UnitSystem::US;
  const Evaluation e = run({"TSS:emc=60,effluent=12"}, kDesign, o);
  EXPECT_NEAR(value(e, "TSS_load_in") * kKgPerLb, value(si, "TSS_load_in"),
              1e-4 * value(si, "TSS_load_in"));
  EXPECT_NEAR(value(e, "TSS_load_out") * kKgPerLb, value(si, "TSS_load_out"),
              1e-3 * value(si, "TSS_load_out"));
  EXPECT_NEAR(value(e, "TSS_load_reduction"), value(si, "TSS_load_reduction"), 1e-2);
  EXPECT_NEAR(value(e, "TSS_outflow_emc"), value(si, "TSS_outflow_emc"), 1e-2);
  const std::vector<std::string> h = metric_header(UnitSystem::US, std::vector<std::string>{"TSS"});
  EXPECT_NE(std::find(h.begin(), h.end(), "TSS_load_in[lb]"), h.end());
  EXPECT_NE(std::find(h.begin(), h.end(), "TSS_outflow_emc[mg/L]"), h.end());
}

TEST_F(QualityTest, a_sizing_for_a_load_reduction_gives_the_smallest_size_that_meets_it) {
  run({"TSS:emc=60,effluent=12"},
      "name,rain,dmin[cm],Srz[cm],St[cm],Nsoil,Kcz[cm/h],Urate[cm/h],CN,EIA[%],Rd[%],rundays\n"
      "garden,rain_desmoines_1990.txt,10,60,30,6,auto,1.5,75,60,4,28\n");
  SizingSettings s;
  s.targets = {parse_target("TSS_load_reduction>=80")};
  s.tolerance = 0.05;
  check_pollutant_targets(s.targets, table_.pollutants);
  const SizingResult r = size_design(*site_, site_->designs().at(0), s);
  ASSERT_TRUE(r.size.has_value()) << r.note;
  EXPECT_GE(*r.evaluation.value("TSS_load_reduction"), 80);
  const Evaluation below =
      site_->evaluate(site_->designs().at(0), Override{Input::Rd, *r.size - s.tolerance});
  EXPECT_LT(*below.value("TSS_load_reduction"), 80);
  // The sizing table heads the pollutant's columns.
  const std::vector<std::string> h = sizing_header(table_, s);
  EXPECT_EQ(sizing_row(table_, table_.rows.at(0), s, r).size(), h.size());
}

TEST_F(QualityTest, a_reliability_sizing_meets_a_load_target_in_its_share_of_the_draws) {
  run({"TSS:emc=60,effluent=12"},
      "name,rain,dmin[cm],Srz[cm],St[cm],Nsoil,Kcz[cm/h],Urate[cm/h],CN,EIA[%],Rd[%],rundays\n"
      "garden,rain_desmoines_1990.txt,10,60,30,6,auto,1.5,75,60,4,28\n");
  SizingSettings s;
  s.lo = 1;
  s.hi = 30;
  s.tolerance = 0.25;
  s.targets = {parse_target("TSS_load_reduction>=40")};
  s.uncertain = {parse_uncertain("TSS.effluent=lognormal(12,1.5)")};
  s.draws = 6;
  s.seed = 3;
  s.reliability = 0.8;
  const SizingResult r = size_design(*site_, site_->designs().at(0), s);
  ASSERT_TRUE(r.size.has_value()) << r.note;
  const std::vector<double> shares = shares_at(*site_, 0, s, {*r.size, *r.size - s.tolerance});
  EXPECT_EQ(shares[0], *r.share);
  EXPECT_GE(shares[0], 0.8);
  EXPECT_LT(shares[1], 0.8);
}

TEST_F(QualityTest, an_uncertain_concentration_moves_the_loads_and_not_the_water) {
  run({"TSS:emc=60,effluent=12"});
  UncertaintySettings s;
  s.uncertain = {parse_uncertain("TSS.emc=lognormal(60,2)")};
  s.samples = 3;
  s.seed = 1;
  const UncertaintyStudy study(*site_, s);
  const std::vector<std::string> h = study.header();
  const auto column = [&](const std::string& name) {
    return static_cast<std::size_t>(std::find(h.begin(), h.end(), name) - h.begin());
  };
  ASSERT_LT(column("TSS_load_in[kg]"), h.size());
  ASSERT_LT(column("TSS.emc[mg/L]"), h.size());
  const std::vector<std::string> a = study.row(0), b = study.row(1);
  EXPECT_NE(a[column("TSS.emc[mg/L]")], b[column("TSS.emc[mg/L]")]);
  EXPECT_NE(a[column("TSS_load_in[kg]")], b[column("TSS_load_in[kg]")]);
  EXPECT_EQ(a[column("inflow_volume[m3]")], b[column("inflow_volume[m3]")]);
  const std::vector<std::string> sh = study.summary_header();
  EXPECT_NE(std::find(sh.begin(), sh.end(), "TSS_load_reduction_p50[%]"), sh.end());
  EXPECT_EQ(study.summary_rows({a, b, study.row(2)}).at(0).size(), sh.size());

  // A key the pollutant is not given by, or a pollutant not given, is refused up front.
  s.uncertain = {parse_uncertain("TSS.removal=uniform(50,90)")};
  EXPECT_NE(message_of([&] { UncertaintyStudy bad(*site_, s); }).find("given with effluent"),
            std::string::npos);
  s.uncertain = {parse_uncertain("TP.emc=lognormal(0.3,2)")};
  EXPECT_NE(message_of([&] {
              UncertaintyStudy bad(*site_, s);
            }).find("no pollutant 'TP' is given (given: TSS)"),
            std::string::npos);
}

TEST(Pollutants, bad_input_is_refused_naming_the_pollutant_and_key) {
  const std::pair<const char*, const char*> cases[] = {
      {"TSS:emc=60", "pollutant 'TSS': give effluent=C (mg/L) or removal=R"},
      {"TSS:emc=60,effluent=1,removal=50", "pollutant 'TSS': give effluent or removal, not both"},
      {"TSS:emc=-3,effluent=1", "pollutant 'TSS': emc = -3"},
      {"TSS:emc=60,effluent=-1", "pollutant 'TSS': effluent = -1"},
      {"TSS:emc=60,emc_rain=inf,effluent=1", "pollutant 'TSS': emc_rain = 'inf' is not a number"},
      {"TSS:emc=60,removal=101", "pollutant 'TSS': removal = 101: must be a percentage"},
      {"TSS:emc=60,efluent=10", "pollutant 'TSS': unknown key 'efluent' (did you mean effluent?)"},
      {"TSS:emc=60,emc=50,effluent=1", "pollutant 'TSS': emc is given twice"},
      {"TSS:emc_impervious=60,effluent=1", "pollutant 'TSS': emc (mg/L of the runoff) is missing"},
      {"T SS:emc=60,effluent=1", "pollutant 'T SS': the name must be a plain identifier"},
      {"TSS emc=60", "--pollutant 'TSS emc=60': expected NAME:emc=C"},
      {":emc=60,effluent=1", "the pollutant has no name"},
      {"TSS:", "pollutant 'TSS': no keys after ':'"},
  };
  for (const auto& [text, message] : cases) {
    EXPECT_NE(message_of([&] { parse_pollutant(text); }).find(message), std::string::npos)
        << text << ": " << message_of([&] { parse_pollutant(text); });
  }
  EXPECT_NE(message_of([] {
              parse_pollutants({"TP:emc=1,removal=40", "TP:emc=2,removal=40"});
            }).find("pollutant 'TP' is given twice"),
            std::string::npos);
  const Pollutant p =
      parse_pollutant(" TP : emc=0.3 , emc_pervious=0.6, emc_rain=0.02,removal=45 ");
  EXPECT_EQ(p.name, "TP");
  EXPECT_EQ(p.emc_impervious, 0.3);
  EXPECT_EQ(p.emc_pervious, 0.6);
  EXPECT_EQ(p.emc_rain, 0.02);
  EXPECT_EQ(p.removal, 45);
  EXPECT_FALSE(p.effluent);
  // A target on a pollutant not given.
  const std::vector<Target> targets = {parse_target("TP_load_reduction[%]>=45")};
  EXPECT_EQ(targets[0].metric, "TP_load_reduction");
  EXPECT_NE(message_of([&] { check_pollutant_targets(targets, {}); }).find("no pollutant 'TP'"),
            std::string::npos);
  EXPECT_NE(message_of([] {
              parse_uncertain("TSS.emcc=lognormal(60,2)");
            }).find("pollutant 'TSS': unknown key 'emcc' (did you mean 'emc'?)"),
            std::string::npos);
  EXPECT_NE(
      message_of([] { parse_uncertain(".emc=lognormal(60,2)"); }).find("no pollutant before '.'"),
      std::string::npos);
}

}  // namespace
}  // namespace pondara::studies
