#include "clock.h"

#include <cstdio>
#include <ctime>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

#include "error.h"

namespace pondara {

double cpu_time_seconds() {
#if !defined(_WIN32) && defined(CLOCK_PROCESS_CPUTIME_ID)
  timespec now{};
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now) == 0) {
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
  }
#endif
  return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

double thread_cpu_time_seconds() {
#if defined(_WIN32)
  FILETIME creation{}, exit{}, kernel{}, user{};
  if (GetThreadTimes(GetCurrentThread(), &creation, &exit, &kernel, &user) != 0) {
    auto seconds = [](const FILETIME& f) {
      const auto ticks =
          (static_cast<unsigned long long>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
      return static_cast<double>(ticks) * 1e-7;  // 100-ns ticks
    };
    return seconds(kernel) + seconds(user);
  }
#elif defined(CLOCK_THREAD_CPUTIME_ID)
  timespec now{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) == 0) {
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
  }
#endif
  return cpu_time_seconds();
}

std::string date_text(const std::tm& local_time) {
  // Fixed English names: the text lands in result files, which must not depend on the
  // user's locale.
  static constexpr const char* months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (local_time.tm_mon < 0 || local_time.tm_mon > 11) {
    throw Error("invalid month in a date: " + std::to_string(local_time.tm_mon));
  }
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%02d-%s-%04d %02d:%02d:%02d", local_time.tm_mday,
                months[local_time.tm_mon], local_time.tm_year + 1900, local_time.tm_hour,
                local_time.tm_min, local_time.tm_sec);
  return buffer;
}

std::string current_date_text() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  if (localtime_s(&local, &now) != 0) throw Error("cannot read the local time");
#else
  if (localtime_r(&now, &local) == nullptr) throw Error("cannot read the local time");
#endif
  return date_text(local);
}

}  // namespace pondara
