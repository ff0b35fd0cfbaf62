#pragma once
// Readers of the rainfall sources engineers have. Each turns one input file into hourly
// depths on the file's own clock, with the state of every hour, the periods its flags
// mark and notes on how each flag was treated; shell/rain/import.h joins them into the
// RainfallRecord the model reads.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pondara::rain {

// In order of doubt: an hour made of several intervals takes the most doubtful one's.
enum class HourState : std::uint8_t {
  filled,       // not listed; 0 by the format's own rule (wet hours only are listed)
  listed,       // depth from the file's own values
  accumulated,  // part of an accumulation, the total spread evenly over its hours
  missing,      // missing, deleted or a gap: depth unknown (what is known of it is kept)
};

struct FlaggedPeriod {
  enum Kind { missing, deleted, accumulation, gap } kind = missing;
  std::int64_t first_hour = 0;  // hours from 1970-01-01 00:00 of the file's clock
  std::int64_t end_hour = 0;    // exclusive
  long line = 0;                // where it begins in the file
  double total_cm = 0;          // an accumulation's total

  // The kind as reports and messages name it: "missing", "deleted", ...
  static const char* kind_name(Kind k) {
    switch (k) {
      case missing:
        return "missing";
      case deleted:
        return "deleted";
      case accumulation:
        return "accumulation";
      case gap:
        return "gap";
    }
    return "";
  }
};

// One input file, hour by hour.
struct HourlyPiece {
  std::string file;
  std::string format;             // "noaa-hpd", "noaa-15min", "csv", "gauge", "hourly"
  std::int64_t first_hour = 0;    // the hour depth[0] starts
  std::vector<double> precip_cm;  // per hour, summed in time order
  std::vector<double> pet_cm;     // per hour from the file's PET column, or empty
  std::vector<HourState> state;
  // Per hour, the line of the record that gave it the most depth (0: none), so a refusal
  // of an hour's depth can say where to look.
  std::vector<long> lines;
  std::vector<FlaggedPeriod> periods;
  std::vector<std::string> notes;  // flags met and how each was treated, and the like
  std::size_t records = 0;         // data rows read
  std::string station;
  std::string time_basis;    // the clock the file names (hourly: its header's); empty: none
  std::string source_units;  // "mm" or "in"
  std::optional<double> latitude, longitude;

  std::int64_t end_hour() const { return first_hour + static_cast<std::int64_t>(state.size()); }
};

// NOAA NCEI Climate Data Online hourly (HPCP) or 15-minute (QPCP) precipitation CSV.
// source_unit: "in" (their default) or "mm".
HourlyPiece read_noaa(const std::string& path, int step_minutes, const std::string& source_unit);

enum class Stamp { end, start };

struct CsvOptions {
  std::string time_column = "1";
  std::string depth_column;  // empty: column 2 of a two-column file
  std::string pet_column;    // empty: none
  std::string source_unit;   // "mm", "in", or empty: from the depth column's name
  Stamp stamp = Stamp::end;
  std::string step;  // minutes 1..60, "tips", or empty: from the timestamps
};
HourlyPiece read_csv_rain(const std::string& path, const CsvOptions& options);

enum class GaugeValue { depth, intensity, cumulative };

struct GaugeOptions {
  GaugeValue value = GaugeValue::depth;
  int interval_minutes = 60;
  std::string source_unit;  // "mm" or "in"; required
  std::string station;      // empty: the file's only station
};
HourlyPiece read_gauge(const std::string& path, const GaugeOptions& options);

// A rainfall file of the batch's own format (header, then time, precipitation and PET per
// hour), dated by its header's start= or by start_hour; depths unchanged. Its closing record
// (depth 0 at 24 D h) is left out, so that consecutive files join without overlapping.
struct HourlyOptions {
  std::string source_unit;                 // "mm" or "in"; empty: the header's
  std::optional<std::int64_t> start_hour;  // time 0 of a file whose header has no start=
  bool follows = false;                    // start_hour is where the file before it ended
  std::string station;                     // empty: the header's
};
HourlyPiece read_hourly(const std::string& path, const HourlyOptions& options);

}  // namespace pondara::rain
