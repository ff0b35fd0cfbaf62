/*
 * Builds the hourly table as one text in memory, scaling the depth columns to the printed unit,
 * and then writes that text in a single call.
 */
#include "model/report/time_series.h"

#include "model/output_fields.h"
#include "platform/file_names.h"
#include "platform/formatted_output.h"
#include "platform/matrix.h"

namespace pondara {
namespace {

// Eleven conversions, one per column: the time, seven depths and three water contents. A column
// added to HourRow needs one here too. The raw string leaves \t and \n as two characters each for
// format_rows to interpret.
constexpr std::string_view kRowFormat =
    R"(%6.3f\t %6.3f\t %6.3f\t %6.3f\t %6.3f\t %6.3f\t %6.3f\t %6.3f\t %6.3f\t %6.3f\t %.3f\n)";

// Columns 2 to 8 (0-based 1 to 7) hold depths; the others are a time and water contents.
constexpr std::size_t kFirstDepth = 1;
constexpr std::size_t kLastDepth = 7;

}  // namespace

std::string time_series_file_name(std::string_view outpre) {
  return concat_file_name({outpre, "_WB.txt"});
}

std::string time_series_text(const std::vector<HourRow>& rows, const ReportUnits& units) {
  const std::size_t cols = std::tuple_size_v<HourRow>;
  Matrix WBSum(rows.size(), cols);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < cols; ++c) {
      const bool depth = c >= kFirstDepth && c <= kLastDepth;
      // In US units a depth of 2.54 cm prints as 1.000, while a water content of 0.4 stays 0.400.
      WBSum(r, c) = depth ? rows[r][c] * units.length : rows[r][c];
    }
  }
  // The columns' historic titles, from the output schema.
  return hourly_header_line(units.system) + format_rows(kRowFormat, WBSum);
}

void write_time_series(std::string_view outpre, const std::vector<HourRow>& rows,
                       const ReportUnits& units) {
  TextFile file(time_series_file_name(outpre));
  file.write_raw(time_series_text(rows, units));
  file.close();
}

}  // namespace pondara
