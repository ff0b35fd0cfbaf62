#pragma once
// The most jobs any front end takes (--jobs, the report's, Python's jobs=): a machine with
// more hardware threads is not in sight, and a typo of many more would start that many
// threads before any work. Apart from parallel_runs.h, so that option parsers in Qt sources
// (whose `slots` macro that header cannot meet) take it too.
namespace pondara {
inline constexpr unsigned kMostJobs = 4096;
}  // namespace pondara
