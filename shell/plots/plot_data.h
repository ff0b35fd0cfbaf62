#pragma once
// What the plots draw, read from the files the program writes, as printed there: a run's
// hourly water balance (<output>_<i>_WB.txt) and a table of design-study results (any CSV
// with a header line). Nothing here knows a toolkit, so the readers are tested and fuzzed
// without one; shell/plots/charts.h draws what they return.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/design.h"
#include "model/loop/survivability.h"
#include "shell/studies/study_file.h"

namespace pondara::plots {

// The columns of an hourly water-balance file the hydrograph shows, one entry per row.
struct HourlySeries {
  std::filesystem::path file;
  std::string depth_unit;  // "cm" or "in", as the header names it
  std::vector<double> hour;
  std::vector<double> inflow;        // Runon: depth in the hour, i.e. a rate per hour
  std::vector<double> ponding;       // depth at the end of the hour's last step
  std::vector<double> infiltration;  // Infil
  std::vector<double> overflow;      // Runoff
  std::vector<double> underdrain;    // Drain
  std::vector<double> theta_rz;      // root-zone water content [-]

  std::size_t size() const { return hour.size(); }
};

// Reads an hourly water-balance file. Throws Error naming the file, line and field; a file
// of another kind (a summary, a rainfall record) is told apart by its header and named.
HourlySeries read_hourly_file(const std::filesystem::path& path);
HourlySeries parse_hourly(std::string_view text, const std::filesystem::path& path);
// The series of a run's hourly rows as the model gives them (the file's eleven columns, in
// its order), depths in `depth_unit`: what the file of that run would read as.
HourlySeries hourly_series(const std::vector<HourRow>& rows, const std::string& depth_unit,
                           const std::filesystem::path& file);

// Throws Error naming the option when a number given for it is NaN or infinite (the
// command line's parser reads "nan" and "inf" as numbers).
void check_finite_option(const std::string& option, std::optional<double> value);

// The rows whose hour lies in [from, to]; throws Error when none does, or naming --from or
// --to when one is not finite.
HourlySeries hours_between(const HourlySeries& all, std::optional<double> from,
                           std::optional<double> to);

// The rows of one column of a series worth drawing over hours [from, to] on `columns` pixel
// columns: in each column its first, lowest, highest and last row, in the series' order,
// and the nearest row outside the range on either side. A line through these covers the
// pixels the line through every row covers, so a 30-year record draws as fast as a month's
// and looks the same. Every row in range (and those two) when there are at most four a
// column. `hour` must increase, as the readers above make it. An area filled from zero up
// needs only each column's highest row (`highest_only`): it covers what the others would.
std::vector<std::size_t> rows_to_draw(const std::vector<double>& hour,
                                      const std::vector<double>& value, double from, double to,
                                      int columns, bool highest_only = false);

// "YYYY-MM-DD HH:MM" (or "YYYY-MM-DD", midnight); throws Error for anything else, a
// month 13 or a 30 February included.
RecordStart parse_start(const std::string& text);

// The calendar time of a run's hour 0: the one the user gave, else the start the run's
// rainfall file declares in its header (start=, as `pondara_multiple rain` writes it), when
// the file is known and declares one; else none, and the axis counts hours.
std::optional<RecordStart> record_start(const std::optional<RecordStart>& given,
                                        const std::filesystem::path& rainfall_file = {});

// An hour of the record as --from and --to take it: a number of hours, or a date
// "YYYY-MM-DD" or date and time "YYYY-MM-DDTHH:MM" (or with a blank) counted from `start`.
// Throws Error naming `option` for anything else, and for a date when the record's start
// is unknown (no --start, no start= in the rainfall file's header).
double hour_of(const std::string& text, const std::optional<RecordStart>& start,
               const std::string& option);

// The title of a hydrograph: the design its file belongs to, "example, run 2" for a batch's
// <output>_2_WB.txt, "school_lot" for a study's school_lot_WB.txt, then the rainfall's
// name when known: "example, run 2, rain_desmoines_1990".
std::string hourly_title(const std::filesystem::path& file,
                         const std::filesystem::path& rainfall = {});

// Milliseconds since 1970-01-01 00:00 of `start` plus `hours`, for a date axis: the
// calendar is the proleptic Gregorian one, without time zones or leap seconds, as the
// rainfall record's own clock.
double epoch_milliseconds(const RecordStart& start, double hours);

// The study tables the plots draw, read by the studies' one reader, which tells their kind.
using studies::NameAndUnit;
using studies::parse_study_table;
using studies::read_study_table;
using studies::split_unit;
using studies::StudyTable;

// The unit a study column's values are in: its brackets', else, where both unit systems
// share it, the output schema's for an output (max_ponding_h: h, capture_pct: %,
// max_ponding_h_p50: h) or the design vocabulary's for an input (Rd: %); "" for a number
// without one.
std::string unit_of_column(const std::string& column);
// What people call a column, without its unit: the output schema's title for an output
// ("longest ponding"; "longest ponding, median" for max_ponding_h_p50), the name as given
// for an input or a column the schema does not know (Rd, Nsoil).
std::string column_title(const std::string& column);
// An axis, legend or table title with the unit: "longest ponding [h]", "Rd [%]", "Nsoil".
std::string axis_title(const std::string& column);

}  // namespace pondara::plots
