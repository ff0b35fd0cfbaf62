#include "shell/batch/summary_file.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "platform/error.h"
#include "platform/formatted_output.h"

namespace pondara {

namespace {

const char* const kHeader =
    R"(Sd\t Sr\t St\t Texture\t Kn\t Ku\t CN\t EIA\t Rd\t Precip\t Runon\t Runoff\t Evap\t Recharge\t Drain\t Stayon\t maxpond(hr)\t Overflows\n)";
const char* const kRow =
    R"(%6.3f\t %6.3f\t %6.3f\t %6.3f\t %6.3f\t %6.3f\t %6.3f\t %6.3f\t %6.3f\t %6.3f\t %6.3f\t %6.3f\t %6.3f\t %6.3f\t %6.3f\t %6.3f\t %6.3f\t %6.0f\n)";

// The stems padded with blanks to the longest one and joined, as one text.
std::string joined_stems(const std::vector<std::string>& stems) {
  std::size_t width = 0;
  for (const std::string& s : stems) width = std::max(width, s.size());
  std::string out;
  for (const std::string& s : stems) {
    out += s;
    out.append(width - s.size(), ' ');
  }
  return out;
}

std::string temp_name_beside(const std::filesystem::path& final_path) {
  std::random_device rd;
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(rd()));
  return final_path.string() + suffix;
}

// The temporary summary that an interrupt must not leave behind, set while a batch is
// pending. The handler only reads it, so it is a lock-free atomic pointer.
std::atomic<const char*> g_interrupted_temp{nullptr};

extern "C" void remove_temp_summary_and_stop(int signal_number) {
  const char* const path = g_interrupted_temp.load();
#ifdef _WIN32
  if (path != nullptr) _unlink(path);
#else
  if (path != nullptr) unlink(path);
#endif
  // End as the signal would have ended the program without us.
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

constexpr int kInterrupts[] = {SIGINT, SIGTERM};

}  // namespace

// The handlers of SIGINT and SIGTERM while a summary is pending: both remove its temporary
// file before the program ends, so an interrupted batch leaves the older summary alone and
// no stray file. One batch at a time guards its file; a second one in the same process
// (not a case the program has) goes unguarded rather than taking the first one's place.
class PendingSummary::InterruptGuard {
 public:
  explicit InterruptGuard(const std::string& temp_path) : path_(temp_path) {
    const char* expected = nullptr;
    if (!g_interrupted_temp.compare_exchange_strong(expected, path_.c_str())) return;
    active_ = true;
    for (std::size_t k = 0; k < std::size(kInterrupts); ++k) {
#ifdef _WIN32
      previous_[k] = std::signal(kInterrupts[k], remove_temp_summary_and_stop);
#else
      struct sigaction action {};
      action.sa_handler = remove_temp_summary_and_stop;
      sigemptyset(&action.sa_mask);
      sigaction(kInterrupts[k], &action, &previous_[k]);
#endif
    }
  }
  ~InterruptGuard() {
    if (!active_) return;
    for (std::size_t k = 0; k < std::size(kInterrupts); ++k) {
#ifdef _WIN32
      std::signal(kInterrupts[k], previous_[k]);
#else
      sigaction(kInterrupts[k], &previous_[k], nullptr);
#endif
    }
    g_interrupted_temp.store(nullptr);
  }
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

 private:
  std::string path_;
  bool active_ = false;
#ifdef _WIN32
  void (*previous_[std::size(kInterrupts)])(int) = {};
#else
  struct sigaction previous_[std::size(kInterrupts)] = {};
#endif
};

void write_summary(const std::filesystem::path& path, const std::vector<SummaryRow>& rows,
                   const std::vector<std::string>& stems) {
  TextFile file(path.string());
  file.write(kHeader);
  for (const SummaryRow& row : rows) {
    const SummaryRow::Values v = row.values();
    file.write(kRow, std::vector<FormatArg>(v.begin(), v.end()));
  }
  file.write(R"(\nFiles\n)");
  const std::string joined = joined_stems(stems);
  file.write(R"(%10s \n)", std::vector<FormatArg>{std::string_view(joined)});
  file.close();
}

PendingSummary::PendingSummary(std::filesystem::path final_path)
    : final_path_(std::move(final_path)), temp_path_(temp_name_beside(final_path_)) {
  if (std::filesystem::is_directory(final_path_)) {
    throw Error("cannot write the summary: a directory has this name", final_path_.string());
  }
  // Guarded before it exists: no moment when an interrupt could leave it behind.
  guard_ = std::make_unique<InterruptGuard>(temp_path_.string());
  try {
    TextFile probe(temp_path_.string());
    probe.close();
  } catch (const Error& e) {
    // Name the summary the user asked for, not our temporary file.
    throw Error("cannot create the summary file: " + e.detail(), final_path_.string());
  }
}

PendingSummary::~PendingSummary() {
  if (committed_) return;
  std::error_code ignored;
  std::filesystem::remove(temp_path_, ignored);
  guard_.reset();
}

void PendingSummary::commit(const std::vector<SummaryRow>& rows,
                            const std::vector<std::string>& stems) {
  try {
    write_summary(temp_path_, rows, stems);
  } catch (const Error& e) {
    // Name the summary the user asked for, not our temporary file.
    std::string reason = e.detail();
    const std::string said = "cannot write file: ";
    if (reason.starts_with(said)) reason.erase(0, said.size());
    throw Error("cannot write the summary file: " + reason, final_path_.string());
  }
  std::error_code ec;
  std::filesystem::rename(temp_path_, final_path_, ec);
  if (ec) {
    throw Error("cannot replace the summary file: " + ec.message(), final_path_.string());
  }
  committed_ = true;
  guard_.reset();
}

}  // namespace pondara
