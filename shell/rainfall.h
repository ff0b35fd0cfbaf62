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
// (units == 1), inches * 2.54 otherwise. Times must run 0, 1, 2, ... hours.
// Throws Error naming the file, line and field.
std::shared_ptr<const Matrix> read_rainfall(const std::string& path, std::size_t records,
                                            double units);

}  // namespace pondara
