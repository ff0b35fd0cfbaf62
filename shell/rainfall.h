#pragma once
#include <cstddef>
#include <memory>
#include <string>

#include "platform/matrix.h"

namespace pondara {

// Records a run of `rundays` days reads after the header line: ceil(24 rundays) + 1.
std::size_t rainfall_records_needed(double rundays);

// Reads the first `records` hourly records (time, precipitation, PET) after the header of
// a rainfall file and converts precipitation and PET to cm: mm / 10 for SI units
// (units == 1), inches * 2.54 otherwise. Times must run 0, 1, 2, ... hours, and
// precipitation and PET lie from 0 to 1000 mm (39.37 in) in an hour. Throws Error naming
// the file, line and field; a short file says how many records it has.
std::shared_ptr<const Matrix> read_rainfall(const std::string& path, std::size_t records,
                                            double units);

}  // namespace pondara
