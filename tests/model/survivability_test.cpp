// Episode counters and the hourly record.
#include "model/loop/survivability.h"

#include <gtest/gtest.h>

namespace pondara {
namespace {

TEST(episode_counter, counts_steps_that_begin_and_end_beyond) {
  EpisodeCounter c;
  // Crossing in at t = 1 adds nothing; three steps beyond; out at t = 2.
  const bool beyond[] = {false, true, true, true, true, false};
  double t = 0.75;
  bool before = false;
  for (bool now : beyond) {
    c.step(before, now, t, 0.25);
    before = now;
    t += 0.25;
  }
  EXPECT_EQ(c.total, 0.75);
  ASSERT_EQ(c.list.size(), 1u);
  EXPECT_EQ(c.list[0].end, 2.0);
  EXPECT_EQ(c.list[0].duration, 0.75);
  EXPECT_EQ(c.longest, 0.75);
  EXPECT_EQ(c.current, 0);
}

TEST(episode_counter, open_episode_at_the_end) {
  Survivability s;
  for (EpisodeCounter* c : {&s.rz_saturated, &s.rz_wilting, &s.ponded}) {
    c->step(true, true, 0, 0.25);
    c->step(true, true, 0.25, 0.25);
  }
  s.finalise(0.5);
  // Listed counters list it at the time after the last step; wilting does not.
  EXPECT_EQ(s.rz_saturated.list.size(), 1u);
  EXPECT_EQ(s.rz_saturated.list[0].end, 0.5);
  EXPECT_EQ(s.ponded.longest, 0.5);
  EXPECT_EQ(s.ponded.count(), 1);
  EXPECT_TRUE(s.rz_wilting.list.empty());
  EXPECT_EQ(s.rz_wilting.longest, 0);
  EXPECT_EQ(s.rz_wilting.total, 0.5);
}

TEST(overflow_counter, episodes_within_a_day_merge_into_the_next_listed_one) {
  OverflowCounter c;
  // Full from 9 h to 10 h: ends at 10 h, within the first 24 h: not listed, carried.
  for (double t = 9; t < 10; t += 0.25) c.step(true, true, t, 0.25);
  c.step(true, false, 10, 0.25);
  EXPECT_TRUE(c.list.empty());
  EXPECT_EQ(c.current, 1.0);
  // Ends at 30 h: listed with both durations.
  c.step(true, true, 29.75, 0.25);
  c.step(true, false, 30, 0.25);
  ASSERT_EQ(c.count(), 1);
  EXPECT_EQ(c.list[0].end, 30);
  EXPECT_EQ(c.list[0].duration, 1.25);
  EXPECT_EQ(c.prevof, 30);
  // Ends at 40 h (<= 54): not listed, its duration stays.
  c.step(true, true, 39.75, 0.25);
  c.step(true, false, 40, 0.25);
  EXPECT_EQ(c.count(), 1);
  EXPECT_EQ(c.current, 0.25);
}

TEST(hourly_record, rows_at_whole_hours) {
  HourlyRecord r;
  for (int k = 0; k < 8; ++k) {
    const double t = 0.25 * k;
    r.add(t, {4.0, 0, 0, 0, 0, 0}, 0.1 * k, 0.3, 0.2, 0.1);
  }
  ASSERT_EQ(r.rows().size(), 2u);  // at 0 and 1; the steps after 1 h are not recorded
  EXPECT_EQ(r.rows()[0][0], 0);
  EXPECT_EQ(r.rows()[0][1], 1.0);  // one step at 4 cm/h
  EXPECT_EQ(r.rows()[1][1], 4.0);  // four steps
  EXPECT_DOUBLE_EQ(r.rows()[1][2], 0.4);
}

}  // namespace
}  // namespace pondara
