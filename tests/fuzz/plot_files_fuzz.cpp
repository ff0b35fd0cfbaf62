// The readers behind the plots on any bytes: the first byte picks the hourly water-balance
// reader or the results-table (CSV) reader, and for the table a column name to look up and
// a row to read as a number; the rest is the file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "shell/plots/plot_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    if ((data[0] & 1) == 0) {
      const pondara::plots::HourlySeries s = pondara::plots::parse_hourly(text, "f_WB.txt");
      if (s.size() == 0 || s.theta_rz.size() != s.size()) __builtin_trap();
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
