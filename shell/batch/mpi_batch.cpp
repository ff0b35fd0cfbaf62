#include "shell/batch/mpi_batch.h"

#include <cstdlib>

#include "shell/batch/batch_runs.h"

#ifdef PONDARA_USE_MPI

#include <mpi.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/error.h"

namespace pondara {

namespace {

// The conversation between rank 0 and each other rank ("helper"):
//   helper -> 0: kRequest (room for n more runs), kOutcome (one finished run),
//                kFatal (the helper itself failed), kBye (nothing more will come);
//   0 -> helper: kWork (runs to compute), kStop (no more runs: finish and say bye).
// Rank 0 sends work only on request and nothing after kStop; a helper says bye only after
// kStop and after sending all its outcomes, so no message is ever left unreceived.
enum Tag : int { kRequest = 1, kWork, kStop, kOutcome, kFatal, kBye };

constexpr std::chrono::microseconds kPollInterval(500);

// --- Messages as bytes ---------------------------------------------------------------

class Writer {
 public:
  template <class T>
  void put(const T& value) {
    const char* p = reinterpret_cast<const char*>(&value);
    bytes_.append(p, sizeof value);
  }
  void put_text(const std::string& text) {
    put<std::uint64_t>(text.size());
    bytes_ += text;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

class Reader {
 public:
  explicit Reader(const std::string& bytes) : bytes_(bytes) {}
  template <class T>
  T get() {
    T value;
    need(sizeof value);
    std::memcpy(&value, bytes_.data() + at_, sizeof value);
    at_ += sizeof value;
    return value;
  }
  std::string get_text() {
    const auto n = static_cast<std::size_t>(get<std::uint64_t>());
    need(n);
    std::string text = bytes_.substr(at_, n);
    at_ += n;
    return text;
  }

 private:
  void need(std::size_t n) const {
    if (bytes_.size() - at_ < n) throw std::runtime_error("truncated message between MPI ranks");
  }
  const std::string& bytes_;
  std::size_t at_ = 0;
};

enum class FailureKind : std::uint8_t { error = 1, standard = 2, unknown = 3 };

// A failure travels as its parts, so that rank 0 throws an error with the same text.
void put_failure(Writer& w, const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const Error& e) {
    w.put(FailureKind::error);
    w.put_text(e.detail());
    w.put_text(e.file());
    w.put<std::int64_t>(e.line());
    w.put<std::int32_t>(e.field());
    w.put<std::int32_t>(e.run());
  } catch (const std::exception& e) {
    w.put(FailureKind::standard);
    w.put_text(e.what());
  } catch (...) {
    w.put(FailureKind::unknown);
  }
}

std::exception_ptr get_failure(Reader& r) {
  const auto kind = r.get<FailureKind>();
  if (kind == FailureKind::error) {
    std::string detail = r.get_text();
    std::string file = r.get_text();
    const auto line = r.get<std::int64_t>();
    const auto field = r.get<std::int32_t>();
    const auto run = r.get<std::int32_t>();
    return std::make_exception_ptr(
        Error(std::move(detail), std::move(file), static_cast<long>(line), field, run));
  }
  if (kind == FailureKind::standard) {
    return std::make_exception_ptr(std::runtime_error(r.get_text()));
  }
  return std::make_exception_ptr(std::runtime_error("unknown error on an MPI rank"));
}

// A failure of a rank itself, told as such: the files it could not read may be fine where
// rank 0 runs.
std::exception_ptr on_rank(const std::exception_ptr& failure, int rank) {
  const std::string where = " (MPI rank " + std::to_string(rank) + ")";
  try {
    std::rethrow_exception(failure);
  } catch (const Error& e) {
    return std::make_exception_ptr(
        Error(e.detail() + where, e.file(), e.line(), e.field(), e.run()));
  } catch (const std::exception& e) {
    return std::make_exception_ptr(std::runtime_error(e.what() + where));
  } catch (...) {
    return failure;
  }
}

std::string encode_outcome(const RunOutcome& o) {
  Writer w;
  w.put<std::uint64_t>(o.run);
  w.put<std::uint8_t>(o.computed ? 1 : 0);
  for (double v : o.row.values()) w.put(v);
  w.put_text(o.echo);
  w.put<std::uint8_t>(o.failure ? 1 : 0);
  if (o.failure) put_failure(w, o.failure);
  return w.bytes();
}

RunOutcome decode_outcome(const std::string& bytes) {
  Reader r(bytes);
  RunOutcome o;
  o.run = static_cast<std::size_t>(r.get<std::uint64_t>());
  o.computed = r.get<std::uint8_t>() != 0;
  SummaryRow::Values values{};
  for (double& v : values) v = r.get<double>();
  o.row = SummaryRow::from_values(values);
  o.echo = r.get_text();
  if (r.get<std::uint8_t>() != 0) o.failure = get_failure(r);
  return o;
}

// --- Point to point ------------------------------------------------------------------

void send_bytes(const std::string& bytes, int to, int tag) {
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    throw std::runtime_error("a message between MPI ranks is too long");
  }
  MPI_Send(bytes.data(), static_cast<int>(bytes.size()), MPI_BYTE, to, tag, MPI_COMM_WORLD);
}

void send_runs(const std::vector<std::uint64_t>& runs, int to) {
  MPI_Send(runs.data(), static_cast<int>(runs.size()), MPI_UINT64_T, to, kWork, MPI_COMM_WORLD);
}

void send_count(std::uint64_t n, int to, int tag) {
  MPI_Send(&n, 1, MPI_UINT64_T, to, tag, MPI_COMM_WORLD);
}

// A message that has arrived, received whole.
struct Message {
  int from = 0;
  int tag = 0;
  std::string bytes;
};

bool next_message(Message& m, int from = MPI_ANY_SOURCE) {
  int flag = 0;
  MPI_Status status;
  MPI_Iprobe(from, MPI_ANY_TAG, MPI_COMM_WORLD, &flag, &status);
  if (flag == 0) return false;
  int count = 0;
  MPI_Get_count(&status, MPI_BYTE, &count);
  m.from = status.MPI_SOURCE;
  m.tag = status.MPI_TAG;
  m.bytes.resize(static_cast<std::size_t>(count));
  MPI_Recv(m.bytes.data(), count, MPI_BYTE, status.MPI_SOURCE, status.MPI_TAG, MPI_COMM_WORLD,
           MPI_STATUS_IGNORE);
  return true;
}

std::vector<std::uint64_t> as_counts(const std::string& bytes) {
  std::vector<std::uint64_t> v(bytes.size() / sizeof(std::uint64_t));
  std::memcpy(v.data(), bytes.data(), v.size() * sizeof(std::uint64_t));
  return v;
}

// --- Rank 0: the other ranks as remote runs --------------------------------------------

class Helpers : public RemoteRuns {
 public:
  Helpers(int ranks, std::size_t slots)
      : helpers_(static_cast<std::size_t>(ranks)), slots_(slots) {}

  // Run r is handed out as item first + r, so that the other ranks need not know where the
  // work starts (rank 0 alone decides what a resumed study still lacks). Before any poll.
  void start_at(std::size_t first) { first_ = first; }

  void poll(const std::function<std::optional<std::size_t>()>& take,
            const std::function<void(RunOutcome&&)>& deliver) override {
    Message m;
    while (next_message(m)) {
      Helper& h = helpers_[static_cast<std::size_t>(m.from)];
      switch (m.tag) {
        case kRequest:
          for (std::uint64_t n : as_counts(m.bytes)) h.room += static_cast<std::size_t>(n);
          break;
        case kOutcome: {
          RunOutcome o = decode_outcome(m.bytes);
          o.run -= first_;
          deliver(std::move(o));
          break;
        }
        case kFatal: {
          Reader r(m.bytes);
          if (!failure_) failure_ = on_rank(get_failure(r), m.from);
          break;
        }
        case kBye:
          h.gone = true;
          break;
        default:
          throw std::logic_error("unexpected message from rank " + std::to_string(m.from));
      }
    }
    for (std::size_t rank = 1; rank < helpers_.size(); ++rank) {
      Helper& h = helpers_[rank];
      if (h.stopped || h.room == 0) continue;
      std::vector<std::uint64_t> runs;
      while (runs.size() < h.room) {
        const std::optional<std::size_t> run = take();
        if (!run) break;
        runs.push_back(*run + first_);
      }
      if (runs.empty()) continue;
      h.room -= runs.size();
      send_runs(runs, static_cast<int>(rank));
    }
  }

  void finish() override {
    for (std::size_t rank = 1; rank < helpers_.size(); ++rank) {
      Helper& h = helpers_[rank];
      if (h.stopped) continue;
      send_count(0, static_cast<int>(rank), kStop);
      h.stopped = true;
    }
  }

  bool finished() const override {
    return std::all_of(helpers_.begin() + 1, helpers_.end(),
                       [](const Helper& h) { return h.gone; });
  }

  std::size_t slots() const override { return slots_; }
  std::exception_ptr failure() const override { return failure_; }

  // After rank 0 has failed on its own: stop the helpers and take in whatever they send
  // until each has said bye.
  void wind_down() {
    finish();
    const auto nothing = []() -> std::optional<std::size_t> { return std::nullopt; };
    const auto discard = [](RunOutcome&&) {};
    while (!finished()) {
      poll(nothing, discard);
      if (!finished()) std::this_thread::sleep_for(kPollInterval);
    }
  }

 private:
  struct Helper {
    std::size_t room = 0;  // runs it has asked for and not yet been given
    bool stopped = false;
    bool gone = false;
  };
  std::vector<Helper> helpers_;  // by rank; rank 0 unused
  std::size_t slots_;
  std::size_t first_ = 0;
  std::exception_ptr failure_;
};

// --- The other ranks -----------------------------------------------------------------

// Waits for kStop, receiving and dropping any work still on its way.
void await_stop() {
  Message m;
  for (;;) {
    while (next_message(m, 0)) {
      if (m.tag == kStop) return;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

// A rank that cannot take part tells rank 0 why, then leaves as the protocol says.
int serve_nothing(const std::exception_ptr& failure) {
  Writer w;
  put_failure(w, failure);
  send_bytes(w.bytes(), 0, kFatal);
  await_stop();
  send_count(0, 0, kBye);
  // Rank 0 reports the failure. A non-zero status here would make mpirun end the job,
  // rank 0 included, perhaps before it has said why.
  return 0;
}

// Computes what rank 0 hands out until it says stop.
int serve(unsigned threads, const RunCompute& compute);

int serve_runs(const BatchSettings& settings, unsigned threads) {
  std::unique_ptr<BatchRuns> batch;
  try {
    batch = std::make_unique<BatchRuns>(settings);
  } catch (...) {
    return serve_nothing(std::current_exception());
  }
  const bool keep_echo = settings.echo != nullptr;
  return serve(threads, [&](std::size_t run) { return batch->compute(run, keep_echo); });
}

int serve(unsigned threads, const RunCompute& compute) {
  RunPool pool(threads, compute);
  // Room for a second run per thread, so that no thread waits for rank 0 to hear it.
  send_count(2 * static_cast<std::uint64_t>(threads), 0, kRequest);
  bool stopping = false;
  std::vector<RunOutcome> outcomes;
  Message m;
  for (;;) {
    while (next_message(m, 0)) {
      if (m.tag == kStop) {
        stopping = true;
      } else if (m.tag == kWork) {
        for (std::uint64_t run : as_counts(m.bytes)) pool.submit(static_cast<std::size_t>(run));
      } else {
        throw std::logic_error("unexpected message from rank 0");
      }
    }
    if (stopping && pool.in_flight() == 0) break;
    outcomes.clear();
    if (pool.in_flight() > 0) {
      pool.collect(outcomes, kPollInterval);
    } else {
      std::this_thread::sleep_for(kPollInterval);
    }
    for (const RunOutcome& o : outcomes) {
      // A run dropped because a lower one failed here is never needed by rank 0.
      if (o.computed) send_bytes(encode_outcome(o), 0, kOutcome);
    }
    if (!stopping && !outcomes.empty()) send_count(outcomes.size(), 0, kRequest);
  }
  send_count(0, 0, kBye);
  return 0;
}

}  // namespace

MpiJob::MpiJob() {
#if defined(OPEN_MPI) && !defined(_WIN32)
  // Open MPI's own messaging layer (ob1) unless the user chose one: a batch sends a few
  // bytes per run, and probing for UCX first costs every start about 0.2 s on machines
  // without it (docs/performance.md). OMPI_MCA_pml or `mpirun --mca pml ...` still decide.
  setenv("OMPI_MCA_pml", "ob1", 0);
#endif
  int provided = 0;
  MPI_Init_thread(nullptr, nullptr, MPI_THREAD_FUNNELED, &provided);
  MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
  MPI_Comm_size(MPI_COMM_WORLD, &size_);
  MPI_Comm local;
  MPI_Comm_split_type(MPI_COMM_WORLD, MPI_COMM_TYPE_SHARED, 0, MPI_INFO_NULL, &local);
  MPI_Comm_size(local, &local_size_);
  MPI_Comm_free(&local);
}

MpiJob::~MpiJob() { MPI_Finalize(); }

std::unique_ptr<MpiJob> join_mpi_job_if_launched() {
  if (!started_by_mpi_launcher()) return nullptr;
  return std::unique_ptr<MpiJob>(new MpiJob());
}

bool built_with_mpi() { return true; }

namespace {

// The threads of this rank (the ranks on one machine share its hardware threads), and the
// threads of the other ranks, told to rank 0.
struct RankThreads {
  unsigned mine = 1;
  std::size_t others = 0;  // on rank 0
};

RankThreads gather_threads(const MpiJob& mpi, unsigned jobs) {
  RankThreads t;
  t.mine = threads_for_jobs(jobs, static_cast<unsigned>(mpi.local_size()));
  std::uint64_t mine = t.mine;
  std::vector<std::uint64_t> all(static_cast<std::size_t>(mpi.size()));
  MPI_Gather(&mine, 1, MPI_UINT64_T, all.data(), 1, MPI_UINT64_T, 0, MPI_COMM_WORLD);
  for (std::size_t r = 1; r < all.size(); ++r) t.others += static_cast<std::size_t>(all[r]);
  return t;
}

}  // namespace

std::optional<std::vector<std::string>> compute_items_on_ranks(const MpiJob* job, unsigned jobs,
                                                               const ItemPrepare& prepare) {
  if (job == nullptr || job->size() == 1) return compute_items_here(jobs, prepare);
  const RankThreads threads = gather_threads(*job, jobs);
  if (job->rank() != 0) {
    ItemWork work;
    try {
      work = prepare();
    } catch (...) {
      serve_nothing(std::current_exception());
      return std::nullopt;
    }
    serve(threads.mine, item_as_run(work));
    return std::nullopt;
  }
  Helpers helpers(job->size(), threads.others);
  try {
    const ItemWork work = prepare();
    helpers.start_at(std::min(work.first, work.count));
    InOrderSettings order;
    order.threads = threads.mine;
    order.remote = &helpers;
    std::vector<std::string> out = gather_items_in_order(work, order);
    helpers.wind_down();
    return out;
  } catch (...) {
    helpers.wind_down();
    throw;
  }
}

RankedBatch run_batch_on_ranks(const BatchSettings& settings, const MpiJob* job) {
  RankedBatch out;
  if (job == nullptr || job->size() == 1) {
    out.result = run_batch(settings);
    return out;
  }
  const MpiJob& mpi = *job;
  const RankThreads threads = gather_threads(mpi, settings.jobs);
  if (mpi.rank() != 0) {
    out.reports = false;
    out.exit_status = serve_runs(settings, threads.mine);
    return out;
  }
  Helpers helpers(mpi.size(), threads.others);
  try {
    out.result = run_batch_with(settings, {}, threads.mine, &helpers);
  } catch (...) {
    helpers.wind_down();
    throw;
  }
  helpers.wind_down();
  return out;
}

}  // namespace pondara

#else  // without MPI: every process is a batch of its own

namespace pondara {

bool built_with_mpi() { return false; }

MpiJob::MpiJob() = default;
MpiJob::~MpiJob() = default;

std::unique_ptr<MpiJob> join_mpi_job_if_launched() { return nullptr; }

RankedBatch run_batch_on_ranks(const BatchSettings& settings, const MpiJob*) {
  RankedBatch out;
  out.result = run_batch(settings);
  return out;
}

std::optional<std::vector<std::string>> compute_items_on_ranks(const MpiJob*, unsigned jobs,
                                                               const ItemPrepare& prepare) {
  return compute_items_here(jobs, prepare);
}

}  // namespace pondara

#endif

namespace pondara {

bool started_by_mpi_launcher() {
  for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMIX_RANK", "PMI_RANK", "PMI_SIZE"}) {
    if (std::getenv(name) != nullptr) return true;
  }
  return false;
}

}  // namespace pondara
