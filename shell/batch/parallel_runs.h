#pragma once
// Runs of a batch computed side by side and handed back in run order. The engine knows
// nothing of the model: it is given a function that computes one run, and it is shared by
// the batch driver, the ranks of an MPI batch, the design studies (and so the Python
// module) and the tests.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/batch/jobs_limit.h"
#include "shell/batch/summary_row.h"

namespace pondara {

// What one run produced. Runs are numbered from 0 here; messages number them from 1.
struct RunOutcome {
  std::size_t run = 0;
  bool computed = false;  // false: dropped unstarted, because a lower run had failed
  SummaryRow row;
  std::string echo;            // the run's console echo, complete or up to its failure
  std::exception_ptr failure;  // set when the run failed
};

using RunCompute = std::function<RunOutcome(std::size_t run)>;

// The number of threads `jobs` asks for: 0 means every hardware thread, shared by the
// `sharing` processes of one machine (the ranks of an MPI job on it). Every front end (the
// commands' --jobs, the report, the Python module's jobs=) and the engine's own splitting
// of work decide their threads here.
unsigned threads_for_jobs(unsigned jobs, unsigned sharing = 1);

// The jobs value of a front end that spells "every hardware thread" as no value (Python's
// jobs=None) rather than as 0: nothing is 0, a count must be 1 to kMostJobs. Throws Error.
unsigned jobs_given(std::optional<long long> jobs);

// A fixed set of threads computing the runs submitted to it, in submission order. Once a
// failed run is known (from this pool or from elsewhere), queued runs above it are dropped
// instead of started.
//
// A run may split its own work: side_by_side called while a run computes hands the items
// to this pool's threads, as parts, rather than starting threads of its own. A thread takes
// a part before a queued run, so that work begun ends first. The run's own thread claims
// the items too, and waits only for items another thread has begun: so every wait ends,
// even when no thread is free to take a part (one thread, or every thread waiting).
class RunPool {
 public:
  RunPool(unsigned threads, RunCompute compute);
  RunPool(const RunPool&) = delete;
  RunPool& operator=(const RunPool&) = delete;
  ~RunPool();  // drops what is queued and waits for the running runs

  void submit(std::size_t run);
  // Work any thread of the pool may do when it has nothing else: a part of a run's work. It
  // must not throw, and it may run after the work it helps has ended (finding nothing to do).
  void add_part(std::function<void()> part);
  // Run `run` has failed: queued runs above it will not start.
  void failure_known(std::size_t run);
  // Moves finished outcomes to `out`, waiting for at least one while runs are in flight:
  // up to `timeout`, or without limit when it is empty.
  void collect(std::vector<RunOutcome>& out,
               std::optional<std::chrono::microseconds> timeout = std::nullopt);
  std::size_t in_flight() const;  // submitted and not yet collected
  unsigned threads() const { return static_cast<unsigned>(threads_.size()); }

 private:
  void work();

  RunCompute compute_;
  mutable std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable outcome_ready_;
  std::deque<std::size_t> queue_;
  std::deque<std::function<void()>> parts_;
  std::vector<RunOutcome> finished_;
  std::size_t in_flight_ = 0;
  std::optional<std::size_t> lowest_failure_;
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

// Other processes that compute runs for this one (the ranks of an MPI batch). Called only
// from the thread that runs run_in_order.
class RemoteRuns {
 public:
  virtual ~RemoteRuns() = default;
  // Hands runs to the processes that have room, taking each from `take` (which returns
  // nothing while no run may be handed out), and passes their finished outcomes to
  // `deliver`. Must not block for long.
  virtual void poll(const std::function<std::optional<std::size_t>()>& take,
                    const std::function<void(RunOutcome&&)>& deliver) = 0;
  // No more runs will be handed out; the processes finish and hand back what they hold.
  virtual void finish() = 0;
  // Every process has handed back everything and left.
  virtual bool finished() const = 0;
  // Runs the processes compute at once (sets how far ahead of the echo runs may go).
  virtual std::size_t slots() const = 0;
  // An error of a process itself rather than of a run, if one was reported.
  virtual std::exception_ptr failure() const = 0;
};

// With bounded look-ahead, runs are handed out at most this many per computing slot (local
// thread or remote slot) beyond the first run not yet passed on in order.
inline constexpr std::size_t kLookaheadPerSlot = 4;

struct InOrderSettings {
  std::size_t runs = 0;
  unsigned threads = 1;  // local threads; at least 1
  // Outcomes waiting for an earlier run are kept, echo included; bounded look-ahead limits
  // how many (kLookaheadPerSlot). Without echo they are small and need no bound.
  bool bounded_lookahead = false;
  RemoteRuns* remote = nullptr;
  // The runs split their own work (side_by_side inside a run): the local threads are not cut
  // down to the number of runs, so that the spare ones take the runs' parts.
  bool runs_split = false;
};

// Computes runs 0..runs-1 on the local threads (and the remote processes, if any), handing
// them out in increasing order. `in_order` sees each outcome in run order, on the calling
// thread, up to and including the lowest failed run; `progress` is called on the calling
// thread after each successful run with the count so far. After a failure is known no further
// run is handed out; the runs already under way finish, so the lowest failing run is the one
// rethrown once everything has stopped.
void run_in_order(const InOrderSettings& settings, const RunCompute& compute,
                  const std::function<void(const RunOutcome&)>& in_order,
                  const std::function<void(std::size_t done)>& progress);

// Whether the items of a side_by_side split their own work further (side_by_side inside
// an item): then its threads are not cut down to the number of items.
enum class ItemsSplit { no, yes };

// Work that is not a batch's run on the same threads: calls work(0..count-1) on up to
// `jobs` threads (0: every hardware thread), handing items out in increasing order.
// progress, if any, gets (done, count) on the calling thread. After a failure no further
// item starts; the lowest failing item's exception is rethrown once the work under way has
// ended. Once `stop` (if given) is set, from any thread, no further item starts either: the
// items under way end and an Error saying the work was stopped is thrown. A caller that
// waits on a user (an interactive interpreter's Ctrl-C) stops the work this way.
//
// Called while a run or item of a pool computes, it starts no threads: the items go to that
// pool (RunPool), at most `jobs` of them at once, the calling thread among them; under a
// pool of one thread they all run on the calling thread.
void side_by_side(std::size_t count, unsigned jobs, const std::function<void(std::size_t)>& work,
                  const std::function<void(std::size_t, std::size_t)>& progress = {},
                  const std::atomic<bool>* stop = nullptr, ItemsSplit split = ItemsSplit::no);

// Items of any work (the designs of a study, the samples of a Monte Carlo study) computed
// to bytes and gathered in item order. What `prepare` returns says how many items there are
// and how one is computed; prepare runs once on every process that takes part (each reads
// its inputs itself), and may throw.
struct ItemWork {
  std::size_t count = 0;
  std::function<std::string(std::size_t item)> compute;  // the item's result, serialised
  std::function<void(std::size_t done, std::size_t count)> progress;  // on the gathering side
  const std::atomic<bool>* stop = nullptr;                            // as side_by_side's
  // Items before `first` are left out (a resumed study holds them already): items
  // first..count-1 are computed, the results hold those, and progress counts from first.
  std::size_t first = 0;
  // On the gathering side, in item order, each result as soon as those before it are in, so
  // that long work can save what it has as it goes. Never for a failed item or one after it.
  // A result given here is moved out: its slot in the returned results is left empty.
  std::function<void(std::size_t item, std::string&& result)> in_order;
  // The items split their own work (side_by_side inside compute): see InOrderSettings.
  bool splits = false;
};
using ItemPrepare = std::function<ItemWork()>;

// Where items are computed: this process's threads (compute_items_here), or also the other
// ranks of an MPI job (compute_items_on_ranks, shell/batch/mpi_batch.h). On the process
// that reports (the only one, or rank 0), every item's result in item order, or the lowest
// failing item's error thrown; on the other ranks nothing, for they report nothing.
// `jobs` are threads per process (0: every hardware thread, shared by the ranks of a
// machine).
using ItemEngine =
    std::function<std::optional<std::vector<std::string>>(unsigned jobs, const ItemPrepare&)>;

// An item of `work` as a run (its bytes travel as the run's echo): run r is item first + r.
RunCompute item_as_run(const ItemWork& work, std::size_t first = 0);

// Items first..count-1 of `work` through run_in_order on `order`'s threads (and its remote
// slots, if any; order.runs is set here): each result handed to work.in_order in item order,
// progress counted from first, the results returned in item order.
std::vector<std::string> gather_items_in_order(const ItemWork& work, InOrderSettings order);

// The engine of one process: prepare, then the items on this process's threads.
std::optional<std::vector<std::string>> compute_items_here(unsigned jobs,
                                                           const ItemPrepare& prepare);

}  // namespace pondara
