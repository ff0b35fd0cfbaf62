#pragma once
#include <cstddef>
#include <memory>
#include <string>

#include "model/design.h"
#include "model/units.h"

namespace pondara {

// Records a run of `rundays` days reads after the header line: ceil(24 rundays) + 1.
std::size_t rainfall_records_needed(double rundays);

// A rainfall file's header line and the number of record lines after it, up to the last
// line that holds anything (trailing blank lines end the file, as the reader sees it): what
// a run of the whole record reads. Throws Error "File not found.".
struct RainfallFileShape {
  std::string header;
  std::size_t records = 0;
};
RainfallFileShape rainfall_file_shape(const std::string& path);

// Reads the first `records` hourly records (time, precipitation, PET) after the header of
// a rainfall file, depths converted to cm from mm (SI) or inches (US). Times must run 0, 1,
// 2, ... hours, and precipitation and PET lie from 0 to 1000 mm (39.37 in) in an hour. A
// header whose precipitation column names a depth unit other than the one `units` reads is
// refused (shell/batch/rainfall_header.h); its metadata fields fill the record's. Throws Error
// naming the file, line and field; a short file says how many records it has.
std::shared_ptr<const RainfallRecord> read_rainfall(const std::string& path, std::size_t records,
                                                    UnitSystem units);

}  // namespace pondara
