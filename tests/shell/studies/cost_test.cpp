// Cost tables as users write them, and the choice of the cheapest design that meets the
// targets, against a brute-force minimum.
#include "shell/studies/cost_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/delimited.h"
#include "shell/studies/study_file.h"
#include "tests/platform/expect_error.h"
#include "tests/shell/command_line_run.h"
#include "tests/shell/example_workdir.h"
#include "tests/shell/short_records.h"

namespace pondara::studies {
namespace {

CostRates table_of(const std::string& text) {
  return cost_table_of(
      parse_delimited(text, "costs.csv", {.candidates = ",\t", .same_width = true}));
}

TEST(CostTable, reads_si_and_us_units_to_the_same_unit_costs) {
  const CostRates si = table_of(
      "item,value,source\n"
      "surface[EUR/m2],60,\"planting, mulch\"\n"
      "Excavation [EUR/m3],35,\n"
      "maintenance[EUR/m2/yr],2.5,\n"
      "discount_rate[%],3,\n"
      "life[yr],25,\n");
  EXPECT_EQ(si.currency, "EUR");
  EXPECT_EQ(si.surface, 60);
  EXPECT_EQ(si.excavation, 35);
  EXPECT_EQ(si.maintenance, 2.5);
  EXPECT_DOUBLE_EQ(si.discount_rate, 0.03);
  EXPECT_EQ(si.life, 25);
  EXPECT_EQ(si.media, 0);  // left out: costs nothing
  EXPECT_EQ(si.fixed, 0);
  // $/ft2 is $/m2 over 0.09290304; $/ft3 over 0.3048^3; a cubic yard is 27 ft3.
  const CostRates us = table_of(
      "item,value\nsurface[$/ft2],5\nmedia[$/yd3],54\nstorage[$/ft3],2\n"
      "maintenance[$/ft2/yr],0.25\nfixed[$],1000\nlife[yr],20\n");
  EXPECT_EQ(us.currency, "$");
  EXPECT_DOUBLE_EQ(us.surface, 5 / 0.09290304);
  EXPECT_DOUBLE_EQ(us.storage, 2 / (0.3048 * 0.3048 * 0.3048));
  EXPECT_DOUBLE_EQ(us.media, 2 / (0.3048 * 0.3048 * 0.3048));
  EXPECT_DOUBLE_EQ(us.maintenance, 0.25 / 0.09290304);
  EXPECT_EQ(us.fixed, 1000);
  // A 100 ft2 garden 1 ft deep (12 in of media) priced from the US table: $500 of surface,
  // 100 ft3 of media at $2, $25 a year.
  Design d;
  d.Arg = 100;
  d.Srz = 12;
  const CostBreakdown c = cost_of(us, d, UnitSystem::US);
  EXPECT_NEAR(c.surface, 500, 1e-9);
  EXPECT_NEAR(c.media, 200, 1e-9);
  EXPECT_NEAR(c.maintenance, 25, 1e-12);
  EXPECT_NEAR(c.capital, 500 + 200 + 1000, 1e-9);  // no stone, and excavation not given
}

TEST(CostTable, refuses_mistakes_by_name) {
  struct Case {
    const char* text;
    const char* says;
  };
  const Case cases[] = {
      {"item,cost\nsurface[$/m2],60\n",
       "a cost table's header is item,value (it has 'item', 'cost')"},
      {"item,value,unit\nsurface[$/m2],60,m2\n", "line 1, field 3: unknown column 'unit'"},
      {"item,value\nsurfce[$/m2],60\n",
       "item 'surfce[$/m2]': unknown item (did you mean surface?)"},
      {"item,value\nsurface,60\n",
       "item 'surface': give its unit in brackets, e.g. surface[$/m2] ($/m2 or $/ft2)"},
      {"item,value\nsurface[$/m3],60\n",
       "item 'surface[$/m3]': unknown unit '$/m3' (use $/m2 or $/ft2"},
      {"item,value\nexcavation[$],60\n", "unknown unit '$' (use $/m3, $/ft3 or $/yd3"},
      {"item,value\nfixed[$/m2],60\n", "item 'fixed[$/m2]': unknown unit"},
      {"item,value\ndiscount_rate[1/yr],3\n", "item 'discount_rate[1/yr]': unknown unit"},
      {"item,value\nsurface[/m2],60\n", "unknown unit '/m2'"},
      {"item,value\nsurface[$/m2],-60\n",
       "line 2, field 2: item 'surface[$/m2]': a cost, rate or life is at least 0"},
      {"item,value\nsurface[$/m2],inf\n", "item 'surface[$/m2]': the value must be finite"},
      {"item,value\nsurface[$/m2],nan\n", "the value must be finite"},
      {"item,value\nsurface[$/m2],\"60,5\"\n",
       "not a number: '60,5' (a decimal point, not a comma)"},
      {"item,value\nsurface[$/m2],\n", "item 'surface[$/m2]': no value"},
      {"item,value\nsurface[$/m2],60\nSurface[$/m2],70\n",
       "line 3, field 1: item 'Surface[$/m2]': given on line 2 too"},
      {"item,value\nsurface[$/m2],60\nmedia[EUR/m3],90\n",
       "item 'media[EUR/m3]': its currency 'EUR' is not '$' of item 'surface[$/m2]'"},
      {"item,value\nmaintenance[$/m2/yr],2\n", "maintenance is given but no life"},
      {"item,value\nmaintenance[$/m2/yr],2\nlife[yr],0\n",
       "costs.csv, line 3: maintenance is given but a life of 0"},
      {"item,value\n", "the cost table has its header but no items"},
      {"item,value\nsurface[$/m2],60,extra\n", "field"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string message = testing::message_of([&] { table_of(c.text); });
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
    EXPECT_NE(message.find("costs.csv"), std::string::npos) << message;
  }
}

// The choice against the brute-force minimum of each site's options that met the targets,
// over random tables of two sites with failed options and ties.
TEST(CostChoice, is_the_cheapest_option_that_met_the_targets_at_each_site) {
  std::mt19937 random(7);
  for (int trial = 0; trial < 500; ++trial) {
    std::vector<CostOption> options;
    const int n = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < n; ++i) {
      // Costs from a handful of values, so that ties happen.
      options.push_back({random() % 2 ? "north" : "south", random() % 3 != 0,
                         1000.0 * static_cast<double>(random() % 5)});
    }
    const std::vector<SiteChoice> choices = cheapest_per_site(options);
    std::map<std::string, std::vector<std::size_t>> met;  // by cost, then order
    std::vector<std::string> order;
    for (std::size_t i = 0; i < options.size(); ++i) {
      if (std::find(order.begin(), order.end(), options[i].site) == order.end())
        order.push_back(options[i].site);
      if (options[i].met) met[options[i].site].push_back(i);
    }
    ASSERT_EQ(choices.size(), order.size());
    for (std::size_t s = 0; s < order.size(); ++s) {
      const SiteChoice& c = choices[s];
      EXPECT_EQ(c.site, order[s]);
      std::vector<std::size_t> ranked = met[c.site];
      std::stable_sort(ranked.begin(), ranked.end(), [&](std::size_t a, std::size_t b) {
        return options[a].life_cycle_cost < options[b].life_cycle_cost;
      });
      EXPECT_EQ(c.chosen, ranked.empty() ? std::nullopt : std::optional(ranked[0]));
      EXPECT_EQ(c.next, ranked.size() < 2 ? std::nullopt : std::optional(ranked[1]));
    }
    const std::vector<std::string> cells = chosen_cells(choices, options.size());
    for (std::size_t i = 0; i < options.size(); ++i) {
      if (cells[i] == "1") {
        EXPECT_TRUE(options[i].met);
      }
    }
  }
}

TEST(CostChoice, tells_each_site_its_choice_and_the_saving) {
  const std::vector<CostOption> options = {
      {"north", true, 12000}, {"north", false, 100}, {"north", true, 10000}, {"south", false, 1}};
  const std::string text =
      choice_text(cheapest_per_site(options), {"wide", "failed", "deep", "lone"}, options, "$");
  EXPECT_EQ(text,
            "north: chosen deep, life-cycle cost $10,000, $2,000 (16.7 %) less than wide\n"
            "south: no option meets every target; none chosen\n");
  EXPECT_EQ(money_text(1234567.4, "EUR"), "1,234,567 EUR");
  EXPECT_EQ(money_text(999.5, "£"), "£1,000");
}

// size --costs --choose cheapest as a user runs it, on a few weeks of rain: two sites, and
// options whose sizing fails; the chosen rows are SIZING.csv's own brute-force minimum.
class CostCommandTest : public testing::ExampleWorkdir {};

TEST_F(CostCommandTest, size_marks_the_cheapest_design_that_met_the_targets_per_site) {
  testing::shorten_example_records(dir_);
  testing::spit(dir_ / "d.csv",
                "name,site,rain,dmin[cm],Srz[cm],St[cm],Nsoil,CN,EIA[%],Urate[cm/h],Rd[%]\n"
                "a_shallow,north,rain_desmoines_1990.txt,10,45,0,4,75,70,0,10\n"
                "a_storage,north,rain_desmoines_1990.txt,20,45,60,4,75,70,0,10\n"
                "a_drain,north,rain_desmoines_1990.txt,15,45,30,4,75,70,1.3,10\n"
                "b_shallow,south,rain_columbus_1993.txt,10,45,0,11,80,90,0,10\n"
                "b_storage,south,rain_columbus_1993.txt,20,45,45,11,80,90,0,10\n"
                "b_drain,south,rain_columbus_1993.txt,20,45,30,11,80,90,1.3,10\n");
  testing::spit(dir_ / "c.csv",
                "item,value\nsurface[$/m2],60\nexcavation[$/m3],35\nmedia[$/m3],90\n"
                "storage[$/m3],70\nunderdrain[$/m2],25\nfixed[$],5000\n"
                "maintenance[$/m2/yr],2.5\ndiscount_rate[%],3\nlife[yr],25\n");
  const testing::CommandOutcome o = testing::run_command_line_in(
      dir_, {"size", "d.csv", "--target", "max_ponding_h<=24", "--range", "2:20", "--costs",
             "c.csv", "--choose", "cheapest", "-o", "s.csv", "-j", "2"});
  ASSERT_EQ(o.status, 0) << o.err;
  const StudyTable t = read_study_table(dir_ / "s.csv");
  EXPECT_EQ(t.kind, StudyKind::sizing);
  const std::size_t name = t.column("name"), site = t.column("site"), rd = t.column("Rd"),
                    lcc = t.column("life_cycle_cost[$]"), chosen = t.column("chosen");
  t.column("capital_cost[$]");
  t.column("maintenance_cost[$/yr]");
  std::map<std::string, std::optional<std::size_t>> cheapest;
  std::size_t failed = 0;
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    auto& best = cheapest[t.rows[r][site]];
    if (t.rows[r][rd].empty()) {
      // No size: no cost, never chosen.
      ++failed;
      EXPECT_EQ(t.rows[r][lcc], "");
      EXPECT_EQ(t.rows[r][chosen], "0");
      continue;
    }
    if (!best || t.number(r, lcc) < t.number(*best, lcc)) best = r;
  }
  ASSERT_GE(failed, 1u) << "the fixture should hold a failed sizing";
  ASSERT_EQ(cheapest.size(), 2u);
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    const bool is_best = cheapest[t.rows[r][site]] == r;
    EXPECT_EQ(t.rows[r][chosen], is_best ? "1" : "0") << t.rows[r][name];
  }
  for (const auto& [s, best] : cheapest) {
    ASSERT_TRUE(best.has_value()) << s;
    EXPECT_NE(o.out.find(s + ": chosen " + t.rows[*best][name] + ", life-cycle cost $"),
              std::string::npos)
        << o.out;
  }

  // A choice without costs, and a choice that is not one, are refused before any run.
  const testing::CommandOutcome no_costs = testing::run_command_line_in(
      dir_,
      {"size", "d.csv", "--target", "max_ponding_h<=24", "--choose", "cheapest", "-o", "x.csv"});
  EXPECT_EQ(no_costs.status, 1);
  EXPECT_NE(no_costs.err.find("--choose cheapest needs --costs"), std::string::npos)
      << no_costs.err;
  const testing::CommandOutcome typo = testing::run_command_line_in(
      dir_, {"size", "d.csv", "--target", "max_ponding_h<=24", "--costs", "c.csv", "--choose",
             "cheapst", "-o", "x.csv"});
  EXPECT_NE(typo.err.find("--choose cheapst: the one choice is cheapest"), std::string::npos)
      << typo.err;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "x.csv"));
}

}  // namespace
}  // namespace pondara::studies

namespace pondara::studies {
namespace {

// run --costs on a US table in US unit costs, against the arithmetic by hand: 1,000 ft2 at
// $5, dug 3 ft (6 + 18 + 12 in) at $27 a cubic yard, $0.2 a ft2 a year for 10 years at 0 %.
TEST_F(CostCommandTest, run_prices_a_us_table_in_us_units_as_by_hand) {
  testing::shorten_example_records(dir_);
  testing::spit(dir_ / "us.csv",
                "name,rain,dmin[in],Srz[in],St[in],Nsoil,CN,EIA[%],Arg[ft2]\n"
                "us_lot,rain_desmoines_1990.txt,6,18,12,4,75,70,1000\n");
  testing::spit(dir_ / "c.csv",
                "item,value\nsurface[$/ft2],5\nexcavation[$/yd3],27\n"
                "maintenance[$/ft2/yr],0.2\nlife[yr],10\n");
  const testing::CommandOutcome o =
      testing::run_command_line_in(dir_, {"run", "us.csv", "--costs", "c.csv", "-o", "r.csv"});
  ASSERT_EQ(o.status, 0) << o.err;
  const StudyTable t = read_study_table(dir_ / "r.csv");
  EXPECT_EQ(t.kind, StudyKind::results);
  EXPECT_NEAR(t.number(0, t.column("capital_cost[$]")), 5000 + 3000, 1e-9);
  EXPECT_NEAR(t.number(0, t.column("maintenance_cost[$/yr]")), 200, 1e-9);
  EXPECT_NEAR(t.number(0, t.column("life_cycle_cost[$]")), 8000 + 2000, 1e-9);
}

// uncertainty --costs: each sample is priced as drawn (here its facility area), and the
// summary holds the mean of its samples' costs.
TEST_F(CostCommandTest, uncertainty_prices_each_sample_and_the_summary_takes_their_mean) {
  testing::shorten_example_records(dir_);
  testing::spit(dir_ / "d.csv",
                "name,rain,dmin[cm],Srz[cm],St[cm],Nsoil,CN,EIA[%],Rd[%]\n"
                "lot,rain_desmoines_1990.txt,20,45,30,4,75,70,8\n");
  testing::spit(dir_ / "c.csv", "item,value\nsurface[EUR/m2],60\nexcavation[EUR/m3],35\n");
  const testing::CommandOutcome o = testing::run_command_line_in(
      dir_, {"uncertainty", "d.csv", "--uncertain", "Rd=uniform(5,10)", "--samples", "4", "--costs",
             "c.csv", "--summary", "sum.csv", "-o", "samples.csv", "-j", "2"});
  ASSERT_EQ(o.status, 0) << o.err;
  const StudyTable samples = read_study_table(dir_ / "samples.csv");
  const std::size_t area = samples.column("area[m2]"),
                    capital = samples.column("capital_cost[EUR]");
  double sum = 0;
  for (std::size_t r = 0; r < samples.rows.size(); ++r) {
    // 60 EUR a m2 and 35 EUR a m3 dug 0.95 m deep.
    const double by_hand = samples.number(r, area) * (60 + 35 * 0.95);
    EXPECT_NEAR(samples.number(r, capital), by_hand, 1e-9 * by_hand);
    sum += samples.number(r, capital);
  }
  const StudyTable summary = read_study_table(dir_ / "sum.csv");
  EXPECT_NEAR(summary.number(0, summary.column("capital_cost[EUR]")), sum / 4, 1e-9 * sum);
  EXPECT_EQ(summary.number(0, summary.column("maintenance_cost[EUR/yr]")), 0);
}

}  // namespace
}  // namespace pondara::studies
