#include "model/storms.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/error.h"

namespace pondara {
namespace {

void require_span(std::size_t m, std::size_t gap) {
  if (gap == 0 || m + 1 < gap) {
    // Grid steps are 15 minutes long.
    char text[200];
    std::snprintf(text, sizeof text,
                  "rainfall record too short for a dry spell of %zu steps (%g h): the "
                  "simulated span has %zu grid steps, at least %zu (%g h) are needed",
                  gap, 0.25 * static_cast<double>(gap), m, gap - 1,
                  0.25 * static_cast<double>(gap - 2));
    throw Error(text);
  }
}

// Within the last gap - 1 steps, walking back: the dry steps after the last rain are not
// storm steps, and from that rain backwards every step is, whatever the windows said.
void mark_tail(const std::vector<double>& rate, std::size_t gap, std::vector<std::uint8_t>& flag) {
  const std::size_t m = rate.size();
  bool check = false;
  for (std::size_t i = 0; i + 2 <= gap; ++i) {
    const std::size_t j = m - 1 - i;  // 0-based
    if (!check && rate[j] == 0) {
      flag[j] = 0;
    } else {
      check = true;
      flag[j] = 1;
    }
  }
}

}  // namespace

std::vector<std::uint8_t> stormcheck_flags_reference(const std::vector<double>& rate,
                                                     std::size_t gap) {
  const std::size_t m = rate.size();
  require_span(m, gap);
  std::vector<std::uint8_t> flag(m, 1);
  bool startcheck = false;
  for (std::size_t i = 0; i + gap <= m; ++i) {
    if (!startcheck && rate[i] == 0) flag[i] = 0;
    bool check = false;
    for (std::size_t j = 0; j < gap; ++j) {
      if (rate[i + j] != 0) {
        check = true;
        startcheck = true;
      }
    }
    if (!check) {
      for (std::size_t j = 0; j < gap; ++j) flag[i + j] = 0;
    }
  }
  mark_tail(rate, gap, flag);
  return flag;
}

StormMarks stormcheck(const std::vector<double>& rate, std::size_t gap) {
  const std::size_t m = rate.size();
  require_span(m, gap);
  StormMarks out;
  std::vector<std::uint8_t>& flag = out.flag;
  flag.assign(m, 1);

  // Same decisions as the reference, with the count of wet steps in the window kept as it
  // slides, and each dry window clearing only the steps the previous one did not.
  bool startcheck = false;
  std::size_t wet = 0;
  for (std::size_t j = 0; j < gap && j < m; ++j) wet += rate[j] != 0;
  std::size_t cleared_to = 0;  // steps [0, cleared_to) are already cleared by dry windows
  for (std::size_t i = 0; i + gap <= m; ++i) {
    if (i > 0) {
      wet -= rate[i - 1] != 0;
      wet += rate[i + gap - 1] != 0;
    }
    if (!startcheck && rate[i] == 0) flag[i] = 0;
    if (wet > 0) {
      startcheck = true;
    } else {
      for (std::size_t j = std::max(i, cleared_to); j < i + gap; ++j) flag[j] = 0;
      cleared_to = i + gap;
    }
  }
  mark_tail(rate, gap, flag);

  out.storms = eventinfo(flag, rate);
  if (out.storms.empty()) {
    throw Error("no storm in the rainfall record: every step is dry");
  }
  return out;
}

std::vector<StormRow> eventinfo(const std::vector<std::uint8_t>& flag,
                                const std::vector<double>& rate) {
  const std::size_t m = flag.size();
  std::vector<StormRow> table;
  // 1-based step numbers as the table reports them; s(k) is flag[k - 1].
  auto s = [&](std::size_t k) { return flag[k - 1]; };
  for (std::size_t i = 1; i + 1 <= m; ++i) {
    std::size_t j = i + 1;
    const bool starts_here = s(i) == 0 && s(j) == 1;
    const bool under_way_at_start = i == 1 && s(1) == 1;
    if (!starts_here && !under_way_at_start) continue;
    StormRow row;
    row.number = table.size() + 1;
    row.first = j;
    row.rate = rate[j - 1];
    if (under_way_at_start) {
      row.first = 1;
      row.rate = rate[0];
    }
    // The count always takes step i + 1, then every flagged step after it.
    std::size_t lengthcheck = 0;
    do {
      ++lengthcheck;
      ++j;
    } while (!(j > m || s(j) == 0));
    row.length = lengthcheck;
    table.push_back(row);
  }
  return table;
}

}  // namespace pondara
