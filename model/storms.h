#pragma once
// Storm marking on the 15-minute grid: which steps belong to a storm, given the dry spell
// (in steps) that ends one.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pondara {

// One row of the storm table.
struct StormRow {
  std::size_t number = 0;  // 1, 2, 3, ...
  std::size_t first = 0;   // grid index of its first step (1-based)
  double rate = 0;         // rain rate at that step [cm/h]
  std::size_t length = 0;  // length in steps, counted as the table always has
};

// Storm flags (1/0 per step) and the storm table of a rate series. The per-step length
// column of the classic four-column form is 0 except at each storm's first step, so it is
// kept as the table alone.
struct StormMarks {
  std::vector<std::uint8_t> flag;  // one per grid step
  std::vector<StormRow> storms;    // in time order
};

// Marks storms with a dry spell of `gap` steps. O(m): one sliding window over the series.
// Throws Error when the series is shorter than gap - 1 steps or holds no storm.
StormMarks stormcheck(const std::vector<double>& rate, std::size_t gap);

// The classic window-by-window form: for every window start, scan its `gap` steps. O(m gap).
// Kept as the reference that the fast form is tested against.
std::vector<std::uint8_t> stormcheck_flags_reference(const std::vector<double>& rate,
                                                     std::size_t gap);

// The storm table of a flag series (rates give each row's first-step rate).
std::vector<StormRow> eventinfo(const std::vector<std::uint8_t>& flag,
                                const std::vector<double>& rate);

}  // namespace pondara
