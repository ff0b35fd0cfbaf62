// Sizing by bisection against stand-in runs whose metrics are known functions of the size.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/error.h"
#include "python/sizing.h"

namespace pondara {
namespace {

// Overflows per year fall as the size grows: 10 at 0, none from 10 on.
Evaluation falling(double size) {
  Evaluation e;
  e.metrics.overflows_per_year = std::max(0.0, 10 - size);
  e.metrics.max_ponding_h = 100 / (1 + size);
  return e;
}

std::vector<Target> targets(std::initializer_list<const char*> texts) {
  std::vector<Target> t;
  for (const char* text : texts) t.push_back(parse_target(text));
  return t;
}

struct Case {
  std::vector<const char*> targets;
  SizingRange range;
  bool found;
  double smallest;  // the exact answer; the sizing lies within the tolerance above it
};

class SizingCases : public ::testing::TestWithParam<Case> {};

TEST_P(SizingCases, FindsTheSmallestSizeWithinTheTolerance) {
  const Case& c = GetParam();
  std::vector<Target> t;
  for (const char* text : c.targets) t.push_back(parse_target(text));
  int calls = 0;
  const Sizing s = size_design(t, c.range, [&calls](double v) {
    ++calls;
    return falling(v);
  });
  EXPECT_EQ(s.found, c.found);
  EXPECT_EQ(s.simulations, calls);
  EXPECT_TRUE(s.warnings.empty());
  if (!c.found) {
    EXPECT_EQ(s.value, c.range.hi);
    EXPECT_FALSE(s.why.empty());
    return;
  }
  EXPECT_GE(s.value, c.smallest);
  EXPECT_LE(s.value, c.smallest + c.range.tolerance);
  // Ends, three quarters, then halving a quarter down to the tolerance.
  const double quarter = (c.range.hi - c.range.lo) / 4;
  EXPECT_LE(s.simulations, 5 + static_cast<int>(std::ceil(std::log2(quarter / c.range.tolerance))));
}

INSTANTIATE_TEST_SUITE_P(
    Targets, SizingCases,
    ::testing::Values(Case{{"overflows_per_year<=2"}, {0, 50, 0.1}, true, 8},
                      Case{{"overflows_per_year<2"}, {0, 50, 0.01}, true, 8},
                      Case{{"overflows_per_year<=2", "max_ponding_h<=5"}, {0, 50, 0.1}, true, 19},
                      Case{{"max_ponding_h<10"}, {1, 30, 0.001}, true, 9},
                      Case{{"overflows_per_year<=0"}, {1, 9, 0.1}, false, 0}));

TEST(Sizing, TheBottomOfTheRangeIsTheAnswerWhenItHolds) {
  const Sizing s = size_design(targets({"overflows_per_year<=20"}), {3, 50, 0.1}, falling);
  EXPECT_TRUE(s.found);
  EXPECT_EQ(s.value, 3);
  EXPECT_EQ(s.simulations, 2);
}

TEST(Sizing, SaysWhichTargetFailsAtTheTop) {
  const Sizing s =
      size_design(targets({"overflows_per_year<=5", "max_ponding_h<=1"}), {0, 10, 0.1}, falling);
  EXPECT_FALSE(s.found);
  EXPECT_EQ(s.why, "max_ponding_h<=1 fails at 10 (max_ponding_h = 9.090909090909092)");
  EXPECT_EQ(s.simulations, 1);
}

TEST(Sizing, WarnsWhenATargetIsNotMonotoneOverTheSamples) {
  // Holds around the first quarter, fails at the middle, holds again from 30.
  auto bumpy = [](double size) {
    Evaluation e;
    e.metrics.overflows_per_year = (size >= 8 && size < 12) || size >= 30 ? 0 : 5;
    return e;
  };
  const Sizing s = size_design(targets({"overflows_per_year<=1"}), {0, 40, 0.1}, bumpy);
  ASSERT_EQ(s.warnings.size(), 1u);
  EXPECT_EQ(s.warnings[0],
            "overflows_per_year<=1 is not monotone in 0:40: it holds at 10 but "
            "not at 20");
  EXPECT_TRUE(s.found);
  EXPECT_GE(s.value, 30);
}

TEST(Sizing, RefusesAnEmptyRangeAndAToleranceNotAboveZero) {
  EXPECT_THROW(size_design(targets({"inot<=1"}), {5, 5, 0.1}, falling), Error);
  EXPECT_THROW(size_design(targets({"inot<=1"}), {6, 5, 0.1}, falling), Error);
  EXPECT_THROW(size_design(targets({"inot<=1"}), {1, 5, 0}, falling), Error);
}

struct TargetCase {
  const char* text;
  const char* metric;
  Target::Op op;
  double bound;
};

class TargetTexts : public ::testing::TestWithParam<TargetCase> {};

TEST_P(TargetTexts, AreParsedWithTheirMetricComparisonAndBound) {
  const TargetCase& c = GetParam();
  const Target t = parse_target(c.text);
  EXPECT_EQ(t.metric, c.metric);
  EXPECT_EQ(t.op, c.op);
  EXPECT_EQ(t.bound, c.bound);
  EXPECT_EQ(t.text, c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Comparisons, TargetTexts,
    ::testing::Values(TargetCase{"overflows_per_year<=2", "overflows_per_year",
                                 Target::Op::LessEqual, 2},
                      TargetCase{"max_ponding_h < 48", "max_ponding_h", Target::Op::Less, 48},
                      TargetCase{"stayon_pct>=90.5", "stayon_pct", Target::Op::GreaterEqual, 90.5},
                      TargetCase{"Drunoff>1e-3", "Drunoff", Target::Op::Greater, 1e-3}));

TEST(Targets, RefuseTextsThatAreNoComparisonOfAMetric) {
  for (const char* bad : {"overflows_per_year", "overflows_per_year=2", "x<=2",
                          "capture_pct>=", "capture_pct>=ninety", "capture_pct>=1e999"}) {
    EXPECT_THROW(parse_target(bad), Error) << bad;
  }
}

TEST(Targets, HoldAtTheBoundOnlyWhenTheyAllowIt) {
  EXPECT_TRUE(parse_target("inot<=2").holds(2));
  EXPECT_FALSE(parse_target("inot<2").holds(2));
  EXPECT_TRUE(parse_target("inot>=2").holds(2));
  EXPECT_FALSE(parse_target("inot>2").holds(2));
}

}  // namespace
}  // namespace pondara
