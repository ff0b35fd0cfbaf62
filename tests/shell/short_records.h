#pragma once
// Short records for the tests. A year of hourly rain costs many seconds a run in a Debug
// build with the sanitizers, where a few weeks of it reach the same code and show the same
// fault; most tests need the behaviour, not the year.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace pondara::testing {

#ifdef PONDARA_SANITIZED
inline constexpr bool sanitized_build = true;
#else
inline constexpr bool sanitized_build = false;
#endif

// The days kept of each example record: early June to early July, wet in all three (storms
// big and small, overflows, days of ponding), so sizes and targets still have something to
// decide, and every record has rain in its first days.
inline constexpr int short_first_day = 154;
inline constexpr int short_days = 28;

// `file`, a rainfall file, rewritten to hold the days [first, first + days) of its record,
// the hours counted from 0 again, and the closing record of depth 0 that a run of `days`
// reads. The header and the digits of each depth stay as they were.
inline void keep_days(const std::filesystem::path& file, int first = short_first_day,
                      int days = short_days) {
  std::vector<std::string> lines;
  {
    std::ifstream in(file, std::ios::binary);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  std::ostringstream out;
  out << lines.at(0) << '\n';
  const std::size_t begin = 1 + static_cast<std::size_t>(24 * first);
  for (int h = 0; h < 24 * days; ++h) {
    const std::string& line = lines.at(begin + static_cast<std::size_t>(h));
    out << h << line.substr(line.find('\t')) << '\n';
  }
  // The closing record: the next hour's line with its depth's digits all 0.
  const std::string& next = lines.at(begin + static_cast<std::size_t>(24 * days));
  const std::size_t depth = next.find('\t') + 1, end = next.find('\t', depth);
  std::string zero = next.substr(depth, end - depth);
  for (char& c : zero) {
    if (c >= '1' && c <= '9') c = '0';
  }
  out << 24 * days << '\t' << zero << next.substr(end) << '\n';
  std::ofstream(file, std::ios::binary) << out.str();
}

// The text of a run-definition file or design table whose runs read 365 days, running the
// short days instead.
inline std::string with_short_rundays(std::string text) {
  const std::string year = "\t365\t", days = "\t" + std::to_string(short_days) + "\t";
  for (std::size_t at = text.find(year); at != std::string::npos; at = text.find(year, at)) {
    text.replace(at, year.size(), days);
  }
  return text;
}

// Every example record (rain_*.txt) in `dir` shortened to the short days, and the example
// batches (designs*.txt) there running them.
inline void shorten_example_records(const std::filesystem::path& dir) {
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (e.path().extension() != ".txt") continue;
    if (name.starts_with("rain_")) keep_days(e.path());
    if (name.starts_with("designs")) {
      std::ostringstream text;
      text << std::ifstream(e.path(), std::ios::binary).rdbuf();
      std::ofstream(e.path(), std::ios::binary) << with_short_rundays(text.str());
    }
  }
}

// For a property that needs whole years (the speed shortcuts change no bit of a sizing,
// sizing agrees with a brute-force sweep, results do not depend on --jobs): the whole
// records in the plain build, which checks the property; the short ones under the
// sanitizers, which look for faults in the same code.
inline void shorten_example_records_when_sanitized(const std::filesystem::path& dir) {
  if (sanitized_build) shorten_example_records(dir);
}

}  // namespace pondara::testing
