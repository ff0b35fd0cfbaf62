#include "shell/batch/rainfall.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "platform/error.h"
#include "platform/text_reader.h"
#include "shell/batch/input_checks.h"
#include "shell/batch/rainfall_header.h"

namespace pondara {

std::size_t rainfall_records_needed(double rundays) {
  const double time = rundays * 24 * 60;  // [min]
  const double stime = time / 60;         // [h]
  if (!(stime >= 0) || stime > 1e8) {
    char text[96];
    std::snprintf(text, sizeof text, "rundays = %g is not a usable simulated period", rundays);
    throw Error(text);
  }
  return static_cast<std::size_t>(std::ceil(stime)) + 1;
}

RainfallFileShape rainfall_file_shape(const std::string& path) {
  std::istringstream in(read_text_file(path));
  RainfallFileShape shape;
  std::getline(in, shape.header);
  std::string line;
  std::size_t n = 0;
  while (std::getline(in, line)) {
    ++n;
    if (line.find_first_not_of(" \t\r") != std::string::npos) shape.records = n;
  }
  return shape;
}

std::shared_ptr<const RainfallRecord> read_rainfall(const std::string& path, std::size_t records,
                                                    UnitSystem units) {
  Matrix m;
  try {
    m = read_numeric_range(path, 1, 0, records, 2);
  } catch (const Error& e) {
    throw short_record_error(e, records);
  }
  for (std::size_t r = 0; r < m.rows; ++r) {
    // The model interpolates on hourly records from time 0; anything else is a file mix-up.
    if (!(std::fabs(m(r, 0) - static_cast<double>(r)) <= 1e-9)) {
      char text[160];
      std::snprintf(text, sizeof text,
                    "record times must be 0, 1, 2, ... hours; this record has time %g, "
                    "expected %zu",
                    m(r, 0), r);
      throw Error(text, path, static_cast<long>(r) + 2, 1);
    }
    check_hourly_depths(path, static_cast<long>(r) + 2, m(r, 1), m(r, 2), units == UnitSystem::US);
  }
  auto record = std::make_shared<RainfallRecord>();
  record->time.resize(m.rows);
  record->precipitation.resize(m.rows);
  record->pet.resize(m.rows);
  for (std::size_t r = 0; r < m.rows; ++r) {
    record->time[r] = m(r, 0);
    record->precipitation[r] = rainfall_depth_cm(units, m(r, 1));
    record->pet[r] = rainfall_depth_cm(units, m(r, 2));
  }
  record->source_units = units == UnitSystem::SI ? "mm" : "in";
  rain::read_rainfall_header(path, units, *record);
  return record;
}

}  // namespace pondara
