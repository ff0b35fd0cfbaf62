#pragma once
// The rainfall importer: input files of one source format, joined in time order, cut to a
// period of whole days, PET added, written as a rainfall file the batch reads. What it
// did is told on a stream as it goes; anything it would have to guess is refused.

#include <filesystem>
#include <iosfwd>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/climate.h"
#include "model/design.h"
#include "model/units.h"
#include "shell/rain/calendar.h"
#include "shell/rain/sources.h"

namespace pondara::rain {

enum class GapRule { refuse, zero };
enum class AccumulationRule { refuse, spread };

struct ImportOptions {
  std::string from;  // noaa-hpd | noaa-15min | csv | gauge | hourly
  std::vector<std::string> inputs;
  std::string output_stem;  // the file written is output_stem + ".txt"
  UnitSystem units = UnitSystem::SI;
  std::string source_units;  // mm | in; NOAA files default to in
  GapRule gaps = GapRule::refuse;
  AccumulationRule accumulations = AccumulationRule::refuse;
  std::optional<CivilDate> start, end;  // end exclusive
  std::string time_basis = "LST";
  // --time-basis was given: it names the clock even of inputs whose header names another.
  bool time_basis_given = false;
  CsvOptions csv;
  GaugeOptions gauge;
  // hourly: the time 0 of the first input whose header carries no start=; each further
  // such input follows the one before it. The station names the record (gauge.station).
  std::optional<std::int64_t> hourly_start;

  // Another climate, applied to the period's depths before they are written (recorded in
  // the header as climate=).
  ClimateChange climate;

  // PET: at most one of the temperature file, a daily constant, monthly values and the CSV's
  // own column (csv.pet_column); none writes 0.
  std::string pet_temperature;
  bool fahrenheit = false;
  std::optional<double> pet_daily_mm;
  std::vector<double> pet_monthly_mm;  // mm/day, January to December
  std::optional<double> latitude;      // [deg], north positive
  std::optional<double> longitude;     // [deg], east positive; with utc_offset, moves noon
  std::optional<double> utc_offset;    // [h] of the local standard time, e.g. -6

  // A record far outside practice for its unit (model/plausibility.h: inches read as mm):
  // told to warn, or refused before anything is written when strict.
  bool strict = false;
  std::function<void(const std::string&)> warn;
};

struct ImportResult {
  RainfallRecord record;  // cm, times 0 .. 24 days, as written
  std::filesystem::path output;
  std::int64_t days = 0;
};

// Reads, joins, checks and writes; tells `report` what it read, the period, the hours
// filled, every flag and how it was treated, and the totals. Throws Error, after telling
// the periods it refuses.
ImportResult import_rain(const ImportOptions& options, std::ostream& report);

// The rainfall file's text for a record whose times run 0, 1, 2, ...: the header line,
// then time, precipitation and PET in mm (4 decimals) or inches (6 decimals).
std::string rainfall_file_text(const RainfallRecord& record, UnitSystem units,
                               const std::vector<std::pair<std::string, std::string>>& extra);

}  // namespace pondara::rain
