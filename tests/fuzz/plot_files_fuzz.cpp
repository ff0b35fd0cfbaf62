// The readers behind the plots on any bytes: the first byte picks the hourly water-balance
// reader (then the rows a hydrograph draws of it, on how many pixel columns) or the
// results-table (CSV) reader, and for the table a column name to look up and a row to read
// as a number; the rest is the file.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "shell/plots/plot_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    if ((data[0] & 1) == 0) {
      const pondara::plots::HourlySeries s = pondara::plots::parse_hourly(text, "f_WB.txt");
      if (s.size() == 0 || s.theta_rz.size() != s.size()) __builtin_trap();
      // The rows the hydrograph draws over all or half of it on a few pixel columns: rising,
      // within the file, a few a column, and the range's lowest root-zone water content (or,
      // as an area is filled, each column's highest only and the range's highest).
      const int columns = 1 + (data[0] >> 5);
      const double to = s.hour.back();
      const double from = (data[0] & 2) ? s.hour.front() : (s.hour.front() + to) / 2;
      const bool highest_only = (data[0] & 4) != 0;
      const std::vector<std::size_t> rows =
          pondara::plots::rows_to_draw(s.hour, s.theta_rz, from, to, columns, highest_only);
      for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i] >= s.size() || (i > 0 && rows[i] <= rows[i - 1])) __builtin_trap();
      }
      std::size_t in_range = 0;
      const double sign = highest_only ? -1 : 1;
      double lowest = INFINITY, lowest_kept = INFINITY;
      for (std::size_t i = 0; i < s.size(); ++i) {
        if (s.hour[i] >= from && s.hour[i] <= to) {
          ++in_range;
          lowest = std::min(lowest, sign * s.theta_rz[i]);
        }
      }
      for (std::size_t r : rows) {
        if (s.hour[r] >= from && s.hour[r] <= to)
          lowest_kept = std::min(lowest_kept, sign * s.theta_rz[r]);
      }
      // Hours a span apart beyond a double fall in no column: every one is drawn.
      const std::size_t most = std::isfinite(to - from)
                                   ? std::min(in_range, 4 * static_cast<std::size_t>(columns))
                                   : in_range;
      if (rows.size() > most + 2 || lowest_kept != lowest) __builtin_trap();
      pondara::plots::hours_between(s, s.hour.front() + (data[0] >> 1), std::nullopt);
    } else {
      const pondara::plots::StudyTable t = pondara::plots::parse_study_table(text, "f.csv");
      if (t.rows.empty() || t.rows.size() != t.lines.size()) __builtin_trap();
      const std::string& name = t.columns[(data[0] >> 1) % t.columns.size()];
      const std::size_t c = t.column(pondara::plots::split_unit(name).name);
      t.number((data[0] >> 4) % t.rows.size(), c);
    }
  } catch (const pondara::Error&) {
  }
  return 0;
}
