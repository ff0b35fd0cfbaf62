#include "platform/whole_file.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "platform/error.h"

namespace fs = std::filesystem;

namespace pondara {

namespace {

// --- Temporary files an interrupt must not leave behind -------------------------------------
//
// Many files may be pending at once (the runs of a batch write their reports side by side),
// so they sit in a fixed table of slots the signal handler only reads: lock-free atomic
// pointers to the temporary names, which their FileReplacement keeps alive. A file that finds
// no free slot goes unguarded: an interrupt then leaves its temporary file, never a damaged
// final one.

constexpr std::size_t kSlots = 256;
std::array<std::atomic<const char*>, kSlots> g_pending{};

constexpr int kInterrupts[] = {SIGINT, SIGTERM};

extern "C" void remove_pending_files_and_stop(int signal_number) {
  for (auto& slot : g_pending) {
    const char* const path = slot.load();
#ifdef _WIN32
    if (path != nullptr) _unlink(path);
#else
    if (path != nullptr) unlink(path);
#endif
  }
  // End as the signal would have ended the program without us.
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

// The handlers are installed while at least one file is pending, and only over a default
// disposition: a host that handles the signal itself (Python's interpreter) keeps it, goes
// on, and the pending files are cleaned up as the stack unwinds.
class Handlers {
 public:
  void acquire() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (users_++ > 0) return;
    for (std::size_t k = 0; k < std::size(kInterrupts); ++k) {
#ifdef _WIN32
      previous_[k] = std::signal(kInterrupts[k], SIG_DFL);
      installed_[k] = previous_[k] == SIG_DFL;
      std::signal(kInterrupts[k], installed_[k] ? remove_pending_files_and_stop : previous_[k]);
#else
      struct sigaction current {};
      sigaction(kInterrupts[k], nullptr, &current);
      installed_[k] = (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL;
      if (!installed_[k]) continue;
      struct sigaction action {};
      action.sa_handler = remove_pending_files_and_stop;
      sigemptyset(&action.sa_mask);
      sigaction(kInterrupts[k], &action, &previous_[k]);
#endif
    }
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (--users_ > 0) return;
    for (std::size_t k = 0; k < std::size(kInterrupts); ++k) {
      if (!installed_[k]) continue;
#ifdef _WIN32
      std::signal(kInterrupts[k], previous_[k]);
#else
      sigaction(kInterrupts[k], &previous_[k], nullptr);
#endif
    }
  }

 private:
  std::mutex mutex_;
  int users_ = 0;
  bool installed_[std::size(kInterrupts)] = {};
#ifdef _WIN32
  void (*previous_[std::size(kInterrupts)])(int) = {};
#else
  struct sigaction previous_[std::size(kInterrupts)] = {};
#endif
};

Handlers& handlers() {
  static Handlers h;
  return h;
}

int guard(const char* temp) {
  handlers().acquire();
  for (std::size_t k = 0; k < kSlots; ++k) {
    const char* expected = nullptr;
    if (g_pending[k].compare_exchange_strong(expected, temp)) return static_cast<int>(k);
  }
  handlers().release();
  return -1;
}

void unguard(int& slot) {
  if (slot < 0) return;
  g_pending[static_cast<std::size_t>(slot)].store(nullptr);
  slot = -1;
  handlers().release();
}

// "<name>.<8 hex digits>.tmp" beside the target; the name is shortened when the whole would
// pass the usual limit of 255 bytes, so a final name that fits always gets a temporary one.
fs::path temp_name_beside(const fs::path& target) {
  static std::mutex mutex;
  static std::random_device device;
  unsigned draw = 0;
  {
    std::lock_guard<std::mutex> lock(mutex);
    draw = static_cast<unsigned>(device());
  }
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".%08x.tmp", draw);
  std::string name = target.filename().string();
  constexpr std::size_t kNameMax = 255;
  const std::size_t room = kNameMax - std::strlen(suffix);
  if (name.size() > room) name.resize(room);
  return target.parent_path() / (name + suffix);
}

}  // namespace

FileReplacement::FileReplacement(fs::path final_path) : final_path_(std::move(final_path)) {
  std::error_code ec;
  const fs::file_status status = fs::status(final_path_, ec);
  if (fs::is_directory(status)) {
    throw Error("cannot write: a directory has this name", final_path_.string());
  }
  target_ = final_path_;
  if (fs::is_symlink(fs::symlink_status(final_path_, ec)) && fs::exists(status)) {
    const fs::path resolved = fs::canonical(final_path_, ec);
    if (!ec) target_ = resolved;
  }
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    temp_ = target_;  // a device or pipe: written in place, nothing to rename
    return;
  }
  temp_ = temp_name_beside(target_);
  temp_text_ = temp_.string();
  // Guarded before the file exists: no moment when an interrupt could leave it behind.
  guard_slot_ = guard(temp_text_.c_str());
}

FileReplacement::~FileReplacement() { abandon(); }

void FileReplacement::abandon() {
  if (done_) return;
  done_ = true;
  if (!in_place()) {
    std::error_code ignored;
    fs::remove(temp_, ignored);
  }
  unguard(guard_slot_);
}

void FileReplacement::commit() {
  if (done_) throw Error("cannot replace the file: it was already written", final_path_.string());
  if (in_place()) {
    done_ = true;
    return;
  }
  std::error_code ec;
  fs::rename(temp_, target_, ec);
  if (ec) {
    abandon();
    throw Error("cannot replace the file: " + ec.message(), final_path_.string());
  }
  done_ = true;
  unguard(guard_slot_);
}

void write_whole_file(const fs::path& path, std::string_view bytes) {
  FileReplacement file(path);
  std::FILE* f = std::fopen(file.temp().string().c_str(), "wb");
  if (f == nullptr) {
    throw Error(std::string("cannot write the file: ") + std::strerror(errno), path.string());
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  const int write_errno = errno;
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) {
    const int reason = written ? errno : write_errno;
    throw Error(std::string("cannot write the file: ") + std::strerror(reason), path.string());
  }
  file.commit();
}

}  // namespace pondara
