// The engine that computes runs side by side and hands them back in run order, driven by
// computations that stand in for the model so that the order of events can be forced.
#include "shell/batch/parallel_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/error.h"

namespace pondara {
namespace {

// A stand-in run: its row holds its own number, its echo names it.
RunOutcome made_run(std::size_t run) {
  RunOutcome o;
  o.run = run;
  o.computed = true;
  SummaryRow::Values values{};
  values.fill(static_cast<double>(run));
  o.row = SummaryRow::from_values(values);
  o.echo = "run " + std::to_string(run) + "\n";
  return o;
}

// What the engine passed on, as the calling thread saw it.
struct Seen {
  std::vector<std::size_t> in_order;
  std::string echo;
  std::vector<std::size_t> progress;
  std::string error;  // what() of the rethrown failure
};

Seen run_all(const InOrderSettings& s, const RunCompute& compute) {
  Seen seen;
  try {
    run_in_order(
        s, compute,
        [&](const RunOutcome& o) {
          seen.in_order.push_back(o.run);
          seen.echo += o.echo;
        },
        [&](std::size_t done) { seen.progress.push_back(done); });
  } catch (const std::exception& e) {
    seen.error = e.what();
  }
  return seen;
}

// Records which runs were started, from any thread.
class Started {
 public:
  void add(std::size_t run) {
    const std::lock_guard lock(mutex_);
    runs_.insert(run);
  }
  std::set<std::size_t> runs() const {
    const std::lock_guard lock(mutex_);
    return runs_;
  }

 private:
  mutable std::mutex mutex_;
  std::set<std::size_t> runs_;
};

// A flag one thread raises and another waits for.
class Signal {
 public:
  void raise() {
    {
      const std::lock_guard lock(mutex_);
      raised_ = true;
    }
    cv_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return raised_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool raised_ = false;
};

TEST(run_in_order, every_run_is_passed_on_once_in_run_order_whatever_the_threads) {
  struct Case {
    std::size_t runs;
    unsigned threads;
    bool bounded;
  };
  for (const Case c : {Case{1, 1, false}, Case{1, 4, true}, Case{5, 1, true}, Case{5, 2, false},
                       Case{5, 3, true}, Case{17, 2, true}, Case{17, 8, false}}) {
    SCOPED_TRACE("runs " + std::to_string(c.runs) + ", threads " + std::to_string(c.threads));
    InOrderSettings s;
    s.runs = c.runs;
    s.threads = c.threads;
    s.bounded_lookahead = c.bounded;
    // Later runs finish first: run r spins longer the lower r is.
    const Seen seen = run_all(s, [&](std::size_t run) {
      volatile double sink = 0;
      for (std::size_t i = 0; i < (c.runs - run) * 20000; ++i) sink = sink + 1;
      return made_run(run);
    });
    std::vector<std::size_t> expected(c.runs);
    std::string echo;
    for (std::size_t r = 0; r < c.runs; ++r) {
      expected[r] = r;
      echo += "run " + std::to_string(r) + "\n";
    }
    EXPECT_EQ(seen.in_order, expected);
    EXPECT_EQ(seen.echo, echo);
    std::vector<std::size_t> counts(c.runs);
    for (std::size_t r = 0; r < c.runs; ++r) counts[r] = r + 1;
    EXPECT_EQ(seen.progress, counts);  // one call per run, counting up by one
    EXPECT_EQ(seen.error, "");
  }
}

// A lone run would otherwise pay for a second thread's stack and malloc arena.
TEST(run_in_order, one_thread_computes_on_the_calling_thread) {
  for (unsigned threads : {1u, 2u}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    InOrderSettings s;
    s.runs = 3;
    s.threads = threads;
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> here{0};
    const Seen seen = run_all(s, [&](std::size_t run) {
      if (std::this_thread::get_id() == caller) ++here;
      return made_run(run);
    });
    EXPECT_EQ(seen.echo, "run 0\nrun 1\nrun 2\n");
    EXPECT_EQ(here.load(), threads == 1 ? 3 : 0);
  }
}

// Runs 2 and 4 fail (of 0..5 here); with one thread nothing after run 2 starts and run 2's
// own partial echo is the last passed on.
TEST(run_in_order, the_first_failure_in_run_order_ends_the_batch) {
  for (unsigned threads : {1u, 2u, 3u}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    InOrderSettings s;
    s.runs = 6;
    s.threads = threads;
    Started started;
    const Seen seen = run_all(s, [&](std::size_t run) {
      started.add(run);
      if (run == 2 || run == 4) throw Error("bad soil", "", 0, 0, static_cast<int>(run + 1));
      return made_run(run);
    });
    EXPECT_EQ(seen.error, "run 3: bad soil");
    EXPECT_EQ(seen.in_order, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(seen.echo, "run 0\nrun 1\n");
    if (threads == 1) {
      EXPECT_EQ(started.runs(), (std::set<std::size_t>{0, 1, 2}));
    }
  }
}

// The higher failure is known first; the lower run still under way fails later and is the
// one reported. Nothing is handed out once the first failure is known.
TEST(run_in_order, a_lower_run_failing_later_is_the_one_reported) {
  InOrderSettings s;
  s.runs = 10;
  s.threads = 2;
  Started started;
  Signal run2_failed;
  const Seen seen = run_all(s, [&](std::size_t run) -> RunOutcome {
    started.add(run);
    if (run == 0) {
      run2_failed.wait();
      RunOutcome partial;
      partial.echo = "run 0 up to its failure\n";
      partial.failure = std::make_exception_ptr(Error("late failure", "", 0, 0, 1));
      return partial;
    }
    if (run == 2) {
      run2_failed.raise();
      throw Error("early failure", "", 0, 0, 3);
    }
    return made_run(run);
  });
  EXPECT_EQ(seen.error, "run 1: late failure");
  EXPECT_EQ(seen.in_order, (std::vector<std::size_t>{0}));
  EXPECT_EQ(seen.echo, "run 0 up to its failure\n");
  // Thread A holds run 0; thread B makes run 1, then run 2, whose failure stops the rest.
  EXPECT_EQ(started.runs(), (std::set<std::size_t>{0, 1, 2}));
  EXPECT_EQ(seen.progress, (std::vector<std::size_t>{1}));  // run 1 only
}

TEST(run_in_order, a_failure_that_is_not_an_error_keeps_its_type_and_text) {
  InOrderSettings s;
  s.runs = 3;
  s.threads = 2;
  EXPECT_THROW(run_in_order(
                   s,
                   [](std::size_t run) -> RunOutcome {
                     if (run == 1) throw std::out_of_range("no such column");
                     return made_run(run);
                   },
                   [](const RunOutcome&) {}, {}),
               std::out_of_range);
}

TEST(run_in_order, an_exception_from_progress_stops_the_batch_and_propagates) {
  InOrderSettings s;
  s.runs = 50;
  s.threads = 2;
  Started started;
  EXPECT_THROW(run_in_order(
                   s,
                   [&](std::size_t run) {
                     started.add(run);
                     return made_run(run);
                   },
                   [](const RunOutcome&) {},
                   [](std::size_t done) {
                     if (done == 3) throw std::runtime_error("cancelled");
                   }),
               std::runtime_error);
  // At most the runs handed out before the third finished, plus one per thread.
  EXPECT_LE(started.runs().size(), 3u + 2u);
}

TEST(run_pool, queued_runs_above_a_known_failure_are_dropped_unstarted) {
  Started started;
  Signal release;
  RunPool pool(1, [&](std::size_t run) {
    started.add(run);
    if (run == 0) release.wait();
    return made_run(run);
  });
  for (std::size_t run : {0, 1, 2, 3}) pool.submit(run);
  pool.failure_known(1);  // run 1 is not above the failure: it still runs
  release.raise();
  std::vector<RunOutcome> out;
  while (pool.in_flight() > 0) pool.collect(out);
  ASSERT_EQ(out.size(), 4u);
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.run < b.run; });
  EXPECT_TRUE(out[0].computed);
  EXPECT_TRUE(out[1].computed);
  EXPECT_FALSE(out[2].computed);
  EXPECT_FALSE(out[3].computed);
  EXPECT_EQ(started.runs(), (std::set<std::size_t>{0, 1}));
}

TEST(run_pool, a_failing_run_drops_the_queued_runs_above_it) {
  Started started;
  Signal release;
  RunPool pool(1, [&](std::size_t run) -> RunOutcome {
    started.add(run);
    if (run == 0) {
      release.wait();
      throw Error("fails");
    }
    return made_run(run);
  });
  for (std::size_t run : {0, 1, 2}) pool.submit(run);
  release.raise();
  std::vector<RunOutcome> out;
  while (pool.in_flight() > 0) pool.collect(out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(started.runs(), (std::set<std::size_t>{0}));
}

// Other processes seen through the remote interface. In each poll the remote takes every
// run the engine will give; it holds back the first `hold` of them while it takes the rest
// (so the first unfinished run stays where it is), then hands all back computed.
class FakeRemote : public RemoteRuns {
 public:
  FakeRemote(std::size_t hold, const std::vector<std::size_t>* passed_on, std::size_t lookahead)
      : hold_(hold), passed_on_(passed_on), lookahead_(lookahead) {}

  void poll(const std::function<std::optional<std::size_t>()>& take,
            const std::function<void(RunOutcome&&)>& deliver) override {
    std::vector<std::size_t> held;
    while (const std::optional<std::size_t> run = take()) {
      if (*run >= passed_on_->size() + lookahead_) too_far_ = true;
      ++taken_;
      if (held.size() < hold_) {
        held.push_back(*run);
      } else {
        deliver(made_run(*run));
      }
    }
    for (std::size_t run : held) deliver(made_run(run));
  }
  void finish() override { finishing_ = true; }
  bool finished() const override { return finishing_; }
  std::size_t slots() const override { return hold_; }
  std::exception_ptr failure() const override { return nullptr; }

  bool too_far() const { return too_far_; }
  std::size_t taken() const { return taken_; }

 private:
  std::size_t hold_;
  const std::vector<std::size_t>* passed_on_;  // runs passed on in order so far
  std::size_t lookahead_;
  bool finishing_ = false;
  bool too_far_ = false;
  std::size_t taken_ = 0;
};

TEST(run_in_order, remote_runs_merge_in_run_order_and_look_ahead_stays_bounded) {
  for (bool bounded : {true, false}) {
    SCOPED_TRACE(bounded ? "bounded look-ahead" : "unbounded");
    InOrderSettings s;
    s.runs = 60;
    s.threads = 1;
    s.bounded_lookahead = bounded;
    std::vector<std::size_t> passed_on;
    std::string echo;
    const std::size_t hold = 2;
    FakeRemote remote(hold, &passed_on, kLookaheadPerSlot * (s.threads + hold));
    s.remote = &remote;
    run_in_order(s, made_run,
                 [&](const RunOutcome& o) {
                   passed_on.push_back(o.run);
                   echo += o.echo;
                 },
                 {});
    std::string expected;
    for (std::size_t r = 0; r < s.runs; ++r) expected += "run " + std::to_string(r) + "\n";
    EXPECT_EQ(echo, expected);
    EXPECT_GT(remote.taken(), 0u);
    // Without echo to keep, nothing holds the remote back from taking runs far ahead of the
    // first unfinished one; with it, the bound does.
    EXPECT_EQ(remote.too_far(), !bounded);
  }
}

// A remote whose first run fails; it keeps asking for one run per poll afterwards.
class FailingRemote : public RemoteRuns {
 public:
  void poll(const std::function<std::optional<std::size_t>()>& take,
            const std::function<void(RunOutcome&&)>& deliver) override {
    const std::optional<std::size_t> run = take();
    if (!run) return;
    if (failed_) {
      ++taken_after_failure_;
      deliver(made_run(*run));
      return;
    }
    failed_ = true;
    RunOutcome o;
    o.run = *run;
    o.computed = true;
    o.failure =
        std::make_exception_ptr(Error("remote failure", "", 0, 0, static_cast<int>(*run + 1)));
    failed_run_ = *run;
    deliver(std::move(o));
  }
  void finish() override { finishing_ = true; }
  bool finished() const override { return finishing_; }
  std::size_t slots() const override { return 1; }
  std::exception_ptr failure() const override { return nullptr; }

  std::size_t failed_run_ = 0;
  std::size_t taken_after_failure_ = 0;

 private:
  bool failed_ = false;
  bool finishing_ = false;
};

TEST(run_in_order, nothing_is_handed_out_once_a_remote_failure_is_known) {
  InOrderSettings s;
  s.runs = 200;
  s.threads = 1;
  FailingRemote remote;
  s.remote = &remote;
  const Seen seen = run_all(s, made_run);
  EXPECT_EQ(seen.error, "run " + std::to_string(remote.failed_run_ + 1) + ": remote failure");
  EXPECT_EQ(remote.taken_after_failure_, 0u);
  EXPECT_EQ(seen.in_order.back(), remote.failed_run_);
  EXPECT_LT(seen.in_order.size(), s.runs);
}

// A stop set while items run (a Ctrl-C in Python) lets the items under way end, starts no
// other, and throws: with one thread and with several.
TEST(SideBySide, a_stop_starts_no_further_item_and_throws) {
  for (unsigned jobs : {1u, 3u}) {
    SCOPED_TRACE(jobs);
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::set<std::size_t> started, ended;
    const auto work = [&](std::size_t i) {
      {
        const std::lock_guard lock(mutex);
        started.insert(i);
      }
      if (i == 4) stop = true;
      // An item after the stopping one ends only once the stop is set. Otherwise, on a busy
      // machine, the thread of item 4 could be held off between its start and its stop while
      // the others ran every item: a stop after all was handed out, which rightly returns.
      while (i > 4 && !stop) std::this_thread::yield();
      const std::lock_guard lock(mutex);
      ended.insert(i);
    };
    try {
      side_by_side(100, jobs, work, {}, &stop);
      ADD_FAILURE() << "a stopped side_by_side returned";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find("stopped"), std::string::npos) << e.what();
    }
    EXPECT_EQ(started, ended);
    EXPECT_TRUE(started.contains(4));
    // Items already handed out may start; the rest never do.
    EXPECT_LE(started.size(), 5u + kLookaheadPerSlot * jobs) << started.size();
    EXPECT_LT(*started.rbegin(), 100u - 1);
  }
  // A stop that is never set changes nothing.
  std::atomic<bool> never{false};
  std::atomic<std::size_t> done{0};
  side_by_side(
      50, 2, [&](std::size_t) { ++done; }, {}, &never);
  EXPECT_EQ(done.load(), 50u);
}

// Work split inside a run: side_by_side called by an item goes to the pool that runs it.

// Which threads ran what, from any thread.
class Threads {
 public:
  void add(std::size_t item) {
    const std::lock_guard lock(mutex_);
    ids_.insert(std::this_thread::get_id());
    ++count_[item];
  }
  std::set<std::thread::id> ids() const {
    const std::lock_guard lock(mutex_);
    return ids_;
  }
  bool each_once(std::size_t items) const {
    const std::lock_guard lock(mutex_);
    if (count_.size() != items) return false;
    return std::all_of(count_.begin(), count_.end(), [](const auto& c) { return c.second == 1; });
  }

 private:
  mutable std::mutex mutex_;
  std::set<std::thread::id> ids_;
  std::map<std::size_t, int> count_;
};

TEST(SplitInARun, the_parts_go_on_the_pools_spare_threads_and_no_other) {
  // Two designs on four threads, as a sizing: each splits its items two at a time, and the
  // first item of each waits until the second has begun on another thread, which only a
  // spare thread of the pool taking the part can do.
  Threads outer, inner;
  std::mutex mutex;
  std::condition_variable begun;
  std::set<std::size_t> second_begun;
  side_by_side(
      2, 4,
      [&](std::size_t d) {
        outer.add(d);
        side_by_side(6, 2, [&](std::size_t i) {
          inner.add(d * 6 + i);
          std::unique_lock lock(mutex);
          if (i == 1) {
            second_begun.insert(d);
            begun.notify_all();
          } else if (i == 0) {
            EXPECT_TRUE(begun.wait_for(lock, std::chrono::seconds(30),
                                       [&] { return second_begun.contains(d); }));
          }
        });
      },
      {}, nullptr, ItemsSplit::yes);
  EXPECT_TRUE(outer.each_once(2));
  EXPECT_TRUE(inner.each_once(12));
  std::set<std::thread::id> all = outer.ids();
  all.merge(inner.ids());
  EXPECT_LE(all.size(), 4u);  // the pool's four threads: none started beside them
  EXPECT_FALSE(all.contains(std::this_thread::get_id()));  // the caller only gathers
}

TEST(SplitInARun, a_run_waiting_for_its_items_never_starves_the_pool) {
  // Every thread of the pool busy with a run that splits, three levels deep: no thread is
  // spare for a part, so each run's thread computes its own items.
  for (const unsigned jobs : {1u, 2u, 3u}) {
    SCOPED_TRACE(jobs);
    Threads leaves;
    side_by_side(jobs, jobs, [&](std::size_t a) {
      side_by_side(3, 3, [&](std::size_t b) {
        side_by_side(4, 2, [&](std::size_t c) { leaves.add(a * 12 + b * 4 + c); });
      });
    });
    EXPECT_TRUE(leaves.each_once(jobs * 12));
    if (jobs == 1) {
      // One thread: every level on the calling thread, no pool started at all.
      EXPECT_EQ(leaves.ids(), std::set<std::thread::id>{std::this_thread::get_id()});
    }
  }
}

TEST(SplitInARun, a_failing_item_of_a_split_fails_its_run_with_the_lowest_failure) {
  for (const unsigned jobs : {1u, 4u}) {
    SCOPED_TRACE(jobs);
    Started started;
    std::vector<std::size_t> progress;
    try {
      side_by_side(
          1, jobs,
          [&](std::size_t) {
            side_by_side(
                40, 2,
                [&](std::size_t i) {
                  started.add(i);
                  if (i == 5 || i == 3) throw Error("item " + std::to_string(i) + " failed");
                },
                [&](std::size_t done, std::size_t count) {
                  EXPECT_EQ(count, 40u);
                  progress.push_back(done);
                });
          },
          {}, nullptr, ItemsSplit::yes);
      ADD_FAILURE() << "a failing split returned";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), "item 3 failed");
    }
    // Claimed in order; after the failure only the items already claimed ran.
    const std::set<std::size_t> runs = started.runs();
    EXPECT_TRUE(runs.contains(3));
    EXPECT_LE(*runs.rbegin(), 3u + 2u);
    // Progress counts the successes, on the run's thread, in increasing order.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_LE(progress.empty() ? 0 : progress.back(), 4u);
  }
}

TEST(Jobs, the_count_a_front_end_gives_and_the_threads_it_makes) {
  EXPECT_EQ(jobs_given(std::nullopt), 0u);
  EXPECT_EQ(jobs_given(3), 3u);
  for (const long long bad : {0LL, -2LL, 4097LL}) {
    try {
      jobs_given(bad);
      ADD_FAILURE() << bad;
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()),
                "jobs = " + std::to_string(bad) +
                    " must be 1 or more, at most 4096 (none given: every hardware "
                    "thread)");
    }
  }
  EXPECT_EQ(threads_for_jobs(5), 5u);
  EXPECT_EQ(threads_for_jobs(5, 4), 5u);  // a count given is every rank's own
  EXPECT_GE(threads_for_jobs(0), threads_for_jobs(0, 2));
  EXPECT_GE(threads_for_jobs(0, 1000000), 1u);
}

}  // namespace
}  // namespace pondara
