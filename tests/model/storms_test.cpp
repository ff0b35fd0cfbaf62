// Storm marking and the storm table.
#include "model/storms.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/error.h"

namespace pondara {
namespace {

using Flags = std::vector<std::uint8_t>;

// Steps are 1-based in the names below, as the table reports them.
std::vector<double> rain_on(std::size_t m, std::initializer_list<std::size_t> steps) {
  std::vector<double> r(m, 0.0);
  for (std::size_t s : steps) r[s - 1] = 0.4;
  return r;
}

Flags flags_from(std::size_t m, std::size_t first, std::size_t last) {
  Flags f(m, 0);
  for (std::size_t s = first; s <= last; ++s) f[s - 1] = 1;
  return f;
}

TEST(stormcheck, one_shower_in_a_long_dry_record) {
  const StormMarks s = stormcheck(rain_on(400, {100, 101, 102, 103}), 24);
  EXPECT_EQ(s.flag, flags_from(400, 100, 103));
  ASSERT_EQ(s.storms.size(), 1u);
  EXPECT_EQ(s.storms[0].number, 1u);
  EXPECT_EQ(s.storms[0].first, 100u);
  EXPECT_EQ(s.storms[0].rate, 0.4);
  EXPECT_EQ(s.storms[0].length, 4u);
}

TEST(stormcheck, dry_gap_shorter_than_the_spell_joins_two_showers) {
  // 23 dry steps between showers: one storm; 24: two.
  const StormMarks joined = stormcheck(rain_on(400, {100, 124}), 24);
  EXPECT_EQ(joined.flag, flags_from(400, 100, 124));
  EXPECT_EQ(joined.storms.size(), 1u);
  const StormMarks split = stormcheck(rain_on(400, {100, 125}), 24);
  Flags expected = flags_from(400, 100, 100);
  expected[124] = 1;
  EXPECT_EQ(split.flag, expected);
  ASSERT_EQ(split.storms.size(), 2u);
  EXPECT_EQ(split.storms[1].first, 125u);
  EXPECT_EQ(split.storms[1].number, 2u);
}

TEST(stormcheck, start_of_record_quirks) {
  // Rain on step 1: a storm starting at step 1.
  const StormMarks at_one = stormcheck(rain_on(200, {1, 2}), 24);
  ASSERT_FALSE(at_one.storms.empty());
  EXPECT_EQ(at_one.storms[0].first, 1u);
  // First rain at step 10: step 1 dry, steps 2 to 9 belong to the storm.
  const StormMarks at_ten = stormcheck(rain_on(200, {10}), 24);
  EXPECT_EQ(at_ten.flag, flags_from(200, 2, 10));
  EXPECT_EQ(at_ten.storms[0].first, 2u);
  // First rain after more than one spell: everything before it is dry.
  EXPECT_EQ(stormcheck(rain_on(200, {60}), 24).flag, flags_from(200, 60, 60));
}

TEST(stormcheck, rain_on_the_last_step_marks_the_tail) {
  const std::size_t m = 300;
  const StormMarks s = stormcheck(rain_on(m, {m}), 24);
  EXPECT_EQ(s.flag, flags_from(m, m - 22, m));
  ASSERT_EQ(s.storms.size(), 1u);
  EXPECT_EQ(s.storms[0].first, m - 22);
  EXPECT_EQ(s.storms[0].length, 23u);
}

TEST(stormcheck, fails_without_rain_or_span) {
  EXPECT_THROW(stormcheck(std::vector<double>(500, 0.0), 24), Error);
  EXPECT_THROW(stormcheck(rain_on(94, {3}), 96), Error);  // 95 steps needed for 24 h
  EXPECT_NO_THROW(stormcheck(rain_on(95, {3}), 96));
}

TEST(stormcheck, fast_form_agrees_with_the_window_by_window_form) {
  std::mt19937 gen(20261215);
  for (int trial = 0; trial < 3000; ++trial) {
    const std::size_t gap = std::uniform_int_distribution<std::size_t>(1, 30)(gen);
    const std::size_t m =
        std::uniform_int_distribution<std::size_t>(gap - 1 + (gap == 1), 300)(gen);
    const double wet = std::uniform_real_distribution<double>(0.0, 0.3)(gen);
    std::bernoulli_distribution is_wet(wet);
    std::vector<double> rate(m, 0.0);
    for (double& r : rate) r = is_wet(gen) ? 0.1 : 0.0;
    const Flags reference = stormcheck_flags_reference(rate, gap);
    try {
      EXPECT_EQ(stormcheck(rate, gap).flag, reference) << "trial " << trial;
    } catch (const Error&) {
      // Only a record without any storm may fail.
      EXPECT_TRUE(eventinfo(reference, rate).empty()) << "trial " << trial;
    }
  }
}

TEST(eventinfo, lengths_count_the_step_after_the_start_then_flagged_steps) {
  const std::vector<double> rate(8, 0.2);
  // Under way at step 1 with step 2 flagged: the count starts at step 2.
  auto t1 = eventinfo(Flags{1, 1, 1, 0, 0, 1, 1, 0}, rate);
  ASSERT_EQ(t1.size(), 2u);
  EXPECT_EQ(t1[0].first, 1u);
  EXPECT_EQ(t1[0].length, 2u);
  EXPECT_EQ(t1[1].first, 6u);
  EXPECT_EQ(t1[1].length, 2u);
  // A storm running to the end of the series.
  auto t2 = eventinfo(Flags{0, 0, 0, 0, 0, 1, 1, 1}, rate);
  ASSERT_EQ(t2.size(), 1u);
  EXPECT_EQ(t2[0].length, 3u);
}

}  // namespace
}  // namespace pondara
