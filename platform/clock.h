#pragma once
#include <ctime>
#include <string>

namespace pondara {

// Processor time used by the process, in seconds.
double cpu_time_seconds();
// Processor time used by the calling thread, in seconds: a run's own time, whatever
// other runs the process computes beside it.
double thread_cpu_time_seconds();

// The date text dd-mmm-yyyy HH:MM:SS with English month abbreviations whatever the locale,
// e.g. "07-Mar-2004 14:05:09", of a local time.
std::string date_text(const std::tm& local_time);
// The same for the current local time.
std::string current_date_text();

}  // namespace pondara
