#include "shell/batch/parallel_runs.h"

#include <algorithm>
#include <limits>
#include <map>
#include <stdexcept>
#include <utility>

#include "platform/error.h"

namespace pondara {

unsigned threads_for_jobs(unsigned jobs, unsigned sharing) {
  if (jobs > 0) return jobs;
  return std::max(1u, std::thread::hardware_concurrency() / std::max(1u, sharing));
}

unsigned jobs_given(std::optional<long long> jobs) {
  if (!jobs) return 0;
  if (*jobs < 1 || *jobs > kMostJobs) {
    throw Error("jobs = " + std::to_string(*jobs) + " must be 1 or more, at most " +
                std::to_string(kMostJobs) + " (none given: every hardware thread)");
  }
  return static_cast<unsigned>(*jobs);
}

namespace {

// The threads for `count` items: no more than there are items, unless the items split their
// own work, whose parts the spare threads take.
unsigned threads_for_items(unsigned jobs, std::size_t count, bool split) {
  const unsigned all = threads_for_jobs(jobs);
  return split ? all : static_cast<unsigned>(std::clamp<std::size_t>(count, 1, all));
}

// What this thread computes: a run or a part of `pool`'s, or (pool null) a run of a
// one-thread run_in_order on its caller's thread. side_by_side splits its items within it.
struct RunContext {
  bool in_run = false;
  RunPool* pool = nullptr;
};
thread_local RunContext t_context;

class InRun {
 public:
  explicit InRun(RunPool* pool) : saved_(t_context) { t_context = {true, pool}; }
  ~InRun() { t_context = saved_; }
  InRun(const InRun&) = delete;
  InRun& operator=(const InRun&) = delete;

 private:
  RunContext saved_;
};

// The items of a side_by_side called inside a run, claimed in increasing order by the run's
// thread and by the pool's threads that take its parts. Shared, since a part may start
// after the side_by_side has returned: it then finds nothing to claim and touches nothing
// of the caller's.
struct SharedItems {
  std::size_t count = 0;
  const std::function<void(std::size_t)>* work = nullptr;
  const std::atomic<bool>* stop = nullptr;

  std::mutex mutex;
  std::condition_variable changed;
  std::size_t next = 0;     // the next item to claim
  std::size_t running = 0;  // claimed and not yet ended
  std::size_t done = 0;     // ended without failure
  bool halted = false;      // a failure: no further item starts
  std::optional<std::size_t> lowest_failure;
  std::exception_ptr failure;

  std::optional<std::size_t> claim() {
    const std::lock_guard lock(mutex);
    if (halted || next >= count) return std::nullopt;
    ++running;
    return next++;
  }

  // Claims and computes items until none is left.
  void compute_claimed() {
    while (const std::optional<std::size_t> item = claim()) {
      std::exception_ptr error;
      try {
        // A failure of the item, so that nothing after it is handed out.
        if (stop != nullptr && stop->load()) throw Error("stopped before the work was done");
        (*work)(*item);
      } catch (...) {
        error = std::current_exception();
      }
      {
        const std::lock_guard lock(mutex);
        --running;
        if (!error) {
          ++done;
        } else {
          halted = true;
          if (!lowest_failure || *item < *lowest_failure) {
            lowest_failure = *item;
            failure = error;
          }
        }
      }
      changed.notify_all();
    }
  }

  bool ended() const { return running == 0 && (halted || next >= count); }
};

// side_by_side inside a run: the items on `pool`'s threads (none: on this thread alone), at
// most `width` at once. This thread waits only for items other threads have begun, so the
// wait ends however busy the pool is.
void split_in_run(RunPool* pool, std::size_t count, unsigned width,
                  const std::function<void(std::size_t)>& work,
                  const std::function<void(std::size_t, std::size_t)>& progress,
                  const std::atomic<bool>* stop) {
  auto items = std::make_shared<SharedItems>();
  items->count = count;
  items->work = &work;
  items->stop = stop;
  if (pool != nullptr) {
    for (unsigned k = 1; k < width; ++k) pool->add_part([items] { items->compute_claimed(); });
  }
  items->compute_claimed();
  std::unique_lock lock(items->mutex);
  std::size_t told = 0;
  for (;;) {
    if (progress && items->done > told) {
      told = items->done;
      lock.unlock();
      progress(told, count);
      lock.lock();
      continue;
    }
    if (items->ended()) break;
    items->changed.wait(lock);
  }
  if (items->failure) std::rethrow_exception(items->failure);
}

// A run computed, whether it succeeds or throws.
RunOutcome outcome_of(const RunCompute& compute, std::size_t run) {
  RunOutcome outcome;
  try {
    outcome = compute(run);
  } catch (...) {
    outcome = RunOutcome{};
    outcome.failure = std::current_exception();
  }
  outcome.run = run;
  outcome.computed = true;
  return outcome;
}

}  // namespace

RunPool::RunPool(unsigned threads, RunCompute compute) : compute_(std::move(compute)) {
  threads = std::max(1u, threads);
  threads_.reserve(threads);
  try {
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
  } catch (...) {
    {
      const std::lock_guard lock(mutex_);
      closing_ = true;
    }
    work_ready_.notify_all();
    for (std::thread& t : threads_) t.join();
    throw;
  }
}

RunPool::~RunPool() {
  {
    const std::lock_guard lock(mutex_);
    closing_ = true;
    queue_.clear();
    parts_.clear();
  }
  work_ready_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void RunPool::submit(std::size_t run) {
  {
    const std::lock_guard lock(mutex_);
    queue_.push_back(run);
    ++in_flight_;
  }
  work_ready_.notify_one();
}

void RunPool::add_part(std::function<void()> part) {
  {
    const std::lock_guard lock(mutex_);
    parts_.push_back(std::move(part));
  }
  work_ready_.notify_one();
}

void RunPool::failure_known(std::size_t run) {
  const std::lock_guard lock(mutex_);
  if (!lowest_failure_ || run < *lowest_failure_) lowest_failure_ = run;
}

void RunPool::collect(std::vector<RunOutcome>& out,
                      std::optional<std::chrono::microseconds> timeout) {
  std::unique_lock lock(mutex_);
  const auto ready = [this] { return !finished_.empty() || in_flight_ == 0; };
  if (timeout) {
    outcome_ready_.wait_for(lock, *timeout, ready);
  } else {
    outcome_ready_.wait(lock, ready);
  }
  in_flight_ -= finished_.size();
  for (RunOutcome& o : finished_) out.push_back(std::move(o));
  finished_.clear();
}

std::size_t RunPool::in_flight() const {
  const std::lock_guard lock(mutex_);
  return in_flight_;
}

void RunPool::work() {
  const InRun in_run(this);
  for (;;) {
    std::size_t run = 0;
    std::function<void()> part;
    {
      std::unique_lock lock(mutex_);
      work_ready_.wait(lock, [this] { return closing_ || !queue_.empty() || !parts_.empty(); });
      if (!parts_.empty()) {
        // Work begun first: a part helps a run under way to its end.
        part = std::move(parts_.front());
        parts_.pop_front();
      } else {
        if (queue_.empty()) return;
        run = queue_.front();
        queue_.pop_front();
        if (lowest_failure_ && run > *lowest_failure_) {
          RunOutcome dropped;
          dropped.run = run;
          finished_.push_back(std::move(dropped));
          outcome_ready_.notify_all();
          continue;
        }
      }
    }
    if (part) {
      part();
      continue;
    }
    RunOutcome outcome = outcome_of(compute_, run);
    {
      const std::lock_guard lock(mutex_);
      if (outcome.failure && (!lowest_failure_ || run < *lowest_failure_)) lowest_failure_ = run;
      finished_.push_back(std::move(outcome));
    }
    outcome_ready_.notify_all();
  }
}

void run_in_order(const InOrderSettings& settings, const RunCompute& compute,
                  const std::function<void(const RunOutcome&)>& in_order,
                  const std::function<void(std::size_t done)>& progress) {
  const std::size_t runs = settings.runs;
  RemoteRuns* const remote = settings.remote;
  // Threads beyond the runs only serve runs that split their work.
  const unsigned threads =
      runs == 0 ? 1u
      : settings.runs_split
          ? std::max(1u, settings.threads)
          : static_cast<unsigned>(std::min<std::size_t>(runs, std::max(1u, settings.threads)));
  if (threads == 1 && remote == nullptr) {
    // One thread and no other process: the runs go on the calling thread. A second thread
    // would cost a lone run its own stack and malloc arena, 1 to 3 ms of a 24 ms year.
    for (std::size_t run = 0; run < runs; ++run) {
      RunOutcome o;
      {
        const InRun in_run(nullptr);  // what a run splits stays on this thread too
        o = outcome_of(compute, run);
      }
      if (!o.failure && progress) progress(run + 1);
      in_order(o);
      if (o.failure) std::rethrow_exception(o.failure);
    }
    return;
  }
  RunPool pool(threads, compute);

  std::size_t next = 0;       // the next run to hand out
  std::size_t flushed = 0;    // runs below have been passed to in_order
  std::size_t done = 0;       // successful runs so far
  bool stopped = false;       // a failure is known: nothing more is handed out
  std::exception_ptr failed;  // the failure of the lowest failing run, once it is passed on
  std::map<std::size_t, RunOutcome> waiting;  // finished, an earlier run still running

  const std::size_t slots = pool.threads() + (remote != nullptr ? remote->slots() : 0);
  const std::size_t lookahead = settings.bounded_lookahead
                                    ? kLookaheadPerSlot * slots
                                    : std::numeric_limits<std::size_t>::max();

  const auto take = [&]() -> std::optional<std::size_t> {
    if (stopped || next >= runs || next - flushed >= lookahead) return std::nullopt;
    return next++;
  };
  const auto receive = [&](RunOutcome&& o) {
    if (o.failure) {
      stopped = true;
      pool.failure_known(o.run);
    } else if (o.computed) {
      ++done;
      if (progress) progress(done);
    }
    if (!failed && o.run >= flushed) waiting.emplace(o.run, std::move(o));
  };
  const auto flush = [&] {
    while (!failed) {
      const auto it = waiting.find(flushed);
      if (it == waiting.end()) return;
      const RunOutcome o = std::move(it->second);
      waiting.erase(it);
      // Nothing below the lowest failure is ever dropped, so the failure comes first.
      if (!o.computed) throw std::logic_error("a run was dropped before any run had failed");
      in_order(o);
      ++flushed;
      if (o.failure) {
        failed = o.failure;
        waiting.clear();
      }
    }
  };

  bool remote_told = false;
  std::vector<RunOutcome> outcomes;
  for (;;) {
    if (remote != nullptr && remote->failure()) stopped = true;
    while (pool.in_flight() < pool.threads()) {
      const std::optional<std::size_t> run = take();
      if (!run) break;
      pool.submit(*run);
    }
    if (remote != nullptr) {
      remote->poll(take, receive);
      flush();
      if (!remote_told && (stopped || next >= runs)) {
        remote->finish();
        remote_told = true;
      }
    }
    const bool remote_busy = remote != nullptr && !remote->finished();
    if (pool.in_flight() == 0 && !remote_busy && (stopped || next >= runs)) break;

    outcomes.clear();
    if (remote == nullptr) {
      pool.collect(outcomes);
    } else {
      // The other processes are heard by polling; a short wait keeps this thread from
      // spinning while the runs compute.
      constexpr std::chrono::microseconds kPollInterval(500);
      if (pool.in_flight() == 0) {
        std::this_thread::sleep_for(kPollInterval);
      } else {
        pool.collect(outcomes, kPollInterval);
      }
    }
    for (RunOutcome& o : outcomes) receive(std::move(o));
    flush();
  }

  if (failed) std::rethrow_exception(failed);
  if (remote != nullptr && remote->failure()) std::rethrow_exception(remote->failure());
  if (flushed != runs) throw std::logic_error("the batch ended with runs unaccounted for");
}

void side_by_side(std::size_t count, unsigned jobs, const std::function<void(std::size_t)>& work,
                  const std::function<void(std::size_t, std::size_t)>& progress,
                  const std::atomic<bool>* stop, ItemsSplit split) {
  const unsigned width = threads_for_items(jobs, count, false);
  if (t_context.in_run) {
    split_in_run(t_context.pool, count, width, work, progress, stop);
    return;
  }
  InOrderSettings order;
  order.runs = count;
  order.runs_split = split == ItemsSplit::yes;
  order.threads = threads_for_items(jobs, count, order.runs_split);
  run_in_order(
      order,
      [&work, stop](std::size_t i) {
        RunOutcome o;
        o.run = i;
        o.computed = true;
        try {
          // A failure of the item, so that nothing after it is handed out.
          if (stop != nullptr && stop->load()) throw Error("stopped before the work was done");
          work(i);
        } catch (...) {
          o.failure = std::current_exception();
        }
        return o;
      },
      [](const RunOutcome&) {},
      [&progress, count](std::size_t done) {
        if (progress) progress(done, count);
      });
}

RunCompute item_as_run(const ItemWork& work, std::size_t first) {
  return [&work, first](std::size_t run) {
    RunOutcome o;
    o.run = run;
    o.computed = true;
    try {
      // A failure of the item, so that nothing after it is handed out.
      if (work.stop != nullptr && work.stop->load()) {
        throw Error("stopped before the work was done");
      }
      o.echo = work.compute(first + run);
    } catch (...) {
      o.failure = std::current_exception();
    }
    return o;
  };
}

std::vector<std::string> gather_items_in_order(const ItemWork& work, InOrderSettings order) {
  const std::size_t first = std::min(work.first, work.count);
  std::vector<std::string> out(work.count - first);
  order.runs = out.size();
  order.runs_split = order.runs_split || work.splits;
  run_in_order(
      order, item_as_run(work, first),
      [&](const RunOutcome& o) {
        if (o.failure) return;
        out[o.run] = o.echo;
        if (work.in_order) work.in_order(first + o.run, std::move(out[o.run]));
      },
      [&](std::size_t done) {
        if (work.progress) work.progress(first + done, work.count);
      });
  return out;
}

std::optional<std::vector<std::string>> compute_items_here(unsigned jobs,
                                                           const ItemPrepare& prepare) {
  const ItemWork work = prepare();
  const std::size_t count = work.count - std::min(work.first, work.count);
  InOrderSettings order;
  order.threads = threads_for_items(jobs, count, work.splits);
  return gather_items_in_order(work, order);
}

}  // namespace pondara
