// Sizing's shortcuts against the plain search: candidates ended as soon as some target
// fails for good aim the next candidates from what they ran, so the size moves within the
// tolerance; the threads a sizing is given change no bit of it.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/shell/example_workdir.h"
#include "tests/shell/short_records.h"
#include "platform/error.h"
#include "platform/text.h"
#include "shell/studies/sizing.h"
#include "shell/studies/study.h"

namespace fs = std::filesystem;

namespace pondara::studies {
namespace {

using pondara::testing::slurp;
using pondara::testing::spit;

class SizingShortcutsTest : public pondara::testing::ExampleWorkdir {};

// Everything a sizing hands back, each number by its bits (NaN included).
std::vector<std::string> everything(const SizingResult& r) {
  auto bits = [](double v) { return std::to_string(std::bit_cast<std::uint64_t>(v)); };
  std::vector<std::string> out = {r.size ? bits(*r.size) : "none", bits(r.at),
                                  std::to_string(r.simulations), r.note,
                                  std::to_string(r.evaluation.complete)};
  for (const std::string& w : r.warnings) out.push_back(w);
  for (double v : r.evaluation.results.as_array()) out.push_back(bits(v));
  for (const std::string& m : metric_names()) out.push_back(bits(*r.evaluation.value(m)));
  out.push_back(r.evaluation.longest_ponding_start + "|" + r.evaluation.largest_overflow_start);
  for (const auto& row : per_year_rows("d", r.evaluation)) {
    for (const std::string& cell : row) out.push_back(cell);
  }
  return out;
}

// Over whole years in the plain build (ends within a year and between records); the
// sanitizers look for faults in the same code over a few weeks of each record.
TEST_F(SizingShortcutsTest, threads_change_no_bit_and_early_ends_stay_within_the_tolerance) {
  pondara::testing::shorten_example_records_when_sanitized(dir_);
  spit(dir_ / "d.csv",
       "name,rain,TribA[m2],EIA[%],CN,Nsoil,Kcz[cm/h],dmin[cm],Srz[cm],St[cm],Urate[cm/h],Rd[%]\n"
       "lot_two_years,rain_desmoines_1990.txt;rain_desmoines_2005.txt,2500,70,74,5,auto,20,45,30,"
       "0,8\n"
       "lot_drained,rain_desmoines_1990.txt,2500,70,74,4,auto,20,45,30,1.3,8\n"
       "clay_columbus,rain_columbus_1993.txt,2500,90,80,11,auto,15,45,45,2.5,5\n");
  const DesignTable table = read_design_table((dir_ / "d.csv").string());
  const StudySite site(table, "");
  struct Case {
    std::size_t row;
    std::vector<std::string> targets;
    Input vary;
    double lo, hi, tolerance;
  };
  const std::vector<Case> cases = {
      // Both targets upper limits on growing counts: candidates may end early, over two
      // records (ending in the first or between the two).
      {0, {"overflows_per_year<=2", "max_ponding_h<=48"}, Input::Rd, 1, 50, 0.1},
      {1, {"overflows_per_year<=2", "max_ponding_h<=48"}, Input::Rd, 1, 50, 0.1},
      {2, {"inot<1"}, Input::Rd, 1, 50, 0.05},
      {1, {"tstponded<=150"}, Input::Rd, 1, 50, 0.1},
      {0, {"ponded_h_per_year<120", "tctpmax<=30"}, Input::Rd, 1, 50, 0.1},
      {2, {"max_ponding_h<=24"}, Input::Urate, 0, 6, 0.01},
      // One target no run can decide early: every candidate runs whole.
      {1, {"max_ponding_h<=48", "capture_pct>=90"}, Input::Rd, 1, 50, 0.1},
      // No size works: the top of the range is evaluated whole for the note.
      {0, {"overflows_per_year<=0"}, Input::Rd, 1, 3, 0.1},
      // Every target holds at the low end.
      {1, {"inot<=1000"}, Input::Rd, 1, 50, 0.1},
      // Not monotone: a deeper depression overflows less and ponds longer. Candidates
      // ended early above a size where a target holds are run whole for the warning.
      {0, {"inot<=6", "tstponded<=400"}, Input::dmin, 0, 60, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(table.rows[c.row].name + " " + c.targets.front());
    SizingSettings s;
    s.vary = c.vary;
    s.lo = c.lo;
    s.hi = c.hi;
    s.tolerance = c.tolerance;
    for (const std::string& t : c.targets) s.targets.push_back(parse_target(t));
    s.decide_early = false;
    const SizingResult plain = size_design(site, site.designs()[c.row], s, 1);
    EXPECT_TRUE(plain.evaluation.complete);
    EXPECT_EQ(plain.work, static_cast<double>(plain.simulations));
    s.decide_early = true;
    const SizingResult early = size_design(site, site.designs()[c.row], s, 1);
    EXPECT_TRUE(early.evaluation.complete);
    // Both bracket the smallest size that holds to the tolerance, from above.
    ASSERT_EQ(early.size.has_value(), plain.size.has_value());
    if (plain.size) {
      EXPECT_LE(std::abs(*early.size - *plain.size), c.tolerance);
    }
    EXPECT_EQ(early.warnings.empty(), plain.warnings.empty());
    for (const bool e : {false, true}) {
      s.decide_early = e;
      for (const unsigned threads : {2u, 3u}) {
        SCOPED_TRACE("early " + std::to_string(e) + ", threads " + std::to_string(threads));
        EXPECT_EQ(everything(size_design(site, site.designs()[c.row], s, threads)),
                  everything(e ? early : plain));
      }
    }
  }
}

// A sizing inside a pool's run splits its evaluations and bisection across that pool:
// under one thread all on the calling thread, on a pool whose every thread sizes a design
// with no thread spare, and with threads spare for the parts. The same bits each way.
TEST_F(SizingShortcutsTest, a_sizing_split_across_a_busy_pool_changes_no_bit) {
  spit(dir_ / "d.csv",
       "name,rain,TribA[m2],EIA[%],CN,Nsoil,Kcz[cm/h],dmin[cm],Srz[cm],St[cm],Urate[cm/h],Rd[%]\n"
       "lot_drained,rain_desmoines_1990.txt,2500,70,74,4,auto,20,45,30,1.3,8\n");
  const DesignTable table = read_design_table((dir_ / "d.csv").string());
  const StudySite site(table, "");
  SizingSettings s;
  s.targets = {parse_target("overflows_per_year<=2"), parse_target("max_ponding_h<=48")};
  const std::vector<std::string> plain = everything(size_design(site, site.designs()[0], s, 1));
  struct Pool {
    unsigned jobs;
    std::size_t sizings;  // side by side on the pool, each splitting three ways
    ItemsSplit split;
  };
  for (const Pool& p :
       {Pool{1, 2, ItemsSplit::no}, Pool{2, 2, ItemsSplit::no}, Pool{4, 1, ItemsSplit::yes}}) {
    SCOPED_TRACE(std::to_string(p.jobs) + " threads, " + std::to_string(p.sizings) + " sizings");
    std::vector<SizingResult> out(p.sizings);
    side_by_side(
        p.sizings, p.jobs,
        [&](std::size_t k) { out[k] = size_design(site, site.designs()[0], s, 3); }, {}, nullptr,
        p.split);
    for (const SizingResult& r : out) EXPECT_EQ(everything(r), plain);
  }
}

// The commands' files: SIZING.csv and the per-year table, one design at a time and side by
// side, with and without the early ends.
TEST_F(SizingShortcutsTest, the_size_commands_files_do_not_depend_on_the_jobs) {
  pondara::testing::shorten_example_records_when_sanitized(dir_);
  spit(dir_ / "d.csv",
       "name,rain,TribA[m2],EIA[%],CN,Nsoil,Kcz[cm/h],dmin[cm],Srz[cm],St[cm],Urate[cm/h],Rd[%]\n"
       "a,rain_desmoines_1990.txt;rain_desmoines_2005.txt,2500,70,74,5,auto,20,45,30,0,8\n"
       "b,rain_desmoines_1990.txt,2500,70,74,4,auto,20,45,30,1.3,8\n");
  SizingSettings s;
  s.targets = {parse_target("overflows_per_year<=2"), parse_target("max_ponding_h<=48")};
  std::vector<std::string> files;
  for (const bool early : {false, true}) {
    for (const unsigned jobs : {1u, 2u, 4u}) {
      s.decide_early = early;
      s.jobs = jobs;
      const std::string stem =
          (dir_ / ("s" + std::to_string(early) + std::to_string(jobs))).string();
      size_command((dir_ / "d.csv").string(), stem + ".csv", {}, "", s, [](const std::string&) {},
                   stem + "_years.csv");
      files.push_back(slurp(stem + ".csv") + slurp(stem + "_years.csv"));
    }
  }
  ASSERT_EQ(files.size(), 6u);
  ASSERT_FALSE(files[0].empty());
  for (std::size_t k = 0; k < files.size(); ++k) EXPECT_EQ(files[k], files[k < 3 ? 0 : 3]);
}

// What an early end saves: a candidate far below the size ends long before its record
// does, and it is incomplete; the whole evaluation of the same candidate fails the target.
TEST_F(SizingShortcutsTest, an_evaluation_ends_when_every_target_fails_for_good) {
  spit(dir_ / "d.csv",
       "name,rain,TribA[m2],EIA[%],CN,Nsoil,Kcz[cm/h],dmin[cm],Srz[cm],St[cm],Urate[cm/h],Rd[%]\n"
       "lot,rain_desmoines_1990.txt;rain_desmoines_2005.txt,2500,70,74,5,auto,20,45,30,0,1\n");
  const DesignTable table = read_design_table((dir_ / "d.csv").string());
  const StudySite site(table, "");
  const Evaluation whole = site.evaluate(site.designs()[0]);
  ASSERT_GT(whole.results.inot, 3);
  std::vector<RunningTotals> seen;
  const DecidedEarly decided = [&](const RunningTotals& r) {
    seen.push_back(r);
    return r.inot > 3;
  };
  const Evaluation early = site.evaluate(site.designs()[0], {}, {}, false, &decided);
  EXPECT_FALSE(early.complete);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().inot, 4);
  EXPECT_EQ(seen.back().years, whole.metrics.years);
  // The totals only grow, and never beyond the whole run's.
  for (std::size_t k = 1; k < seen.size(); ++k) {
    EXPECT_GE(seen[k].inot, seen[k - 1].inot);
    EXPECT_GE(seen[k].tctpmax, seen[k - 1].tctpmax);
    EXPECT_GE(seen[k].tstponded, seen[k - 1].tstponded);
  }
  EXPECT_LE(seen.back().tctpmax, whole.results.tctpmax);
  EXPECT_LE(seen.back().tstponded, whole.results.tstponded);

  // A rule that never decides sees, at the last step that changes them, the run's totals.
  seen.clear();
  const DecidedEarly never = [&](const RunningTotals& r) {
    seen.push_back(r);
    return false;
  };
  const Evaluation same = site.evaluate(site.designs()[0], {}, {}, false, &never);
  EXPECT_TRUE(same.complete);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().inot, whole.results.inot);
  EXPECT_EQ(seen.back().tctpmax, whole.results.tctpmax);
  EXPECT_EQ(seen.back().tstponded, whole.results.tstponded);
  EXPECT_EQ(metric_cells(same), metric_cells(whole));
  EXPECT_EQ(per_year_rows("x", same), per_year_rows("x", whole));
}

// A candidate ended early is refused for results that are not finite numbers, as its whole
// run is: the part it ran already holds them, and a sizing must not pass such a candidate
// off as one that merely fails its target. Both ways the same error, whichever comes first.
TEST_F(SizingShortcutsTest, a_candidate_ended_early_with_non_finite_results_is_refused) {
  spit(dir_ / "d.csv",
       "name,rain,TribA[m2],EIA[%],CN,Nsoil,Kcz[cm/h],dmin[cm],Srz[cm],St[cm],Urate[cm/h],Rd[%]\n"
       "lot,rain_desmoines_1990.txt,2500,70,74,5,auto,20,45,30,0,2\n");
  const DesignTable table = read_design_table((dir_ / "d.csv").string());
  const StudySite site(table, "");
  // No file passes the reader's checks with such an hour; a record in memory can carry an
  // evapotranspiration beyond any double's range, which makes the run's results non-finite
  // from that dry hour on.
  StudyDesign design = site.designs()[0];
  auto huge = std::make_shared<RainfallRecord>(*design.rain[0].record);
  huge->pet[2] = 1e308;  // [cm]
  design.rain[0].record = huge;
  design.rain[0].path.clear();
  // The whole run is refused.
  try {
    site.evaluate(design);
    FAIL() << "a whole run with non-finite results was accepted";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("not finite"), std::string::npos) << e.what();
  }
  // So is the run ended at its first storm step, long after that hour.
  const DecidedEarly decided = [](const RunningTotals&) { return true; };
  try {
    site.evaluate(design, {}, {}, false, &decided);
    FAIL() << "a run ended early with non-finite results was accepted";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("not finite"), std::string::npos) << e.what();
  }
  // And the sizing, with and without early ends.
  SizingSettings s;
  s.targets = {parse_target("tstponded<=0")};
  // From the design's own size, which the runs above refuse, as every size above it.
  s.lo = 2;
  s.hi = 50;
  for (const bool early : {false, true}) {
    SCOPED_TRACE("early " + std::to_string(early));
    s.decide_early = early;
    EXPECT_THROW(size_design(site, design, s, 1), Error);
  }
}

}  // namespace
}  // namespace pondara::studies
