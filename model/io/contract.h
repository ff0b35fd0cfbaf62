#pragma once
// The file-writing model calls: the design values, the rainfall record, and the switches
// and stem of the per-run files. The simulation core (model/pondara.h) takes the design and
// the record alone.

#include <memory>
#include <ostream>
#include <string>

#include "model/design.h"

namespace pondara {

// The 21 inputs of pondara() and pondara_us(). The design values are in the variant's
// units: the core's for pondara (see Design), US customary for pondara_us (inches, in/h,
// ft2 for Arg, acres for TribA; Sd and the record in cm whatever the variant).
struct ModelInputs : Design {
  // Shared, never modified: runs on the same record share it.
  std::shared_ptr<const RainfallRecord> nprecip;
  std::string outpre;  // stem of the per-run report and time-series file
  double Summary = 0;  // 1 = write the per-run report
  double Record = 0;   // 1 = write the hourly time-series file
  // The year of service the record's first year is, for a root zone that clogs (clogging).
  int service_year = 1;
};

// Where a model run finds its soils table and writes its console echo.
struct ModelEnvironment {
  std::string soils_table = "soilsQAV.txt";  // read on every call that names no table
  std::ostream* echo = nullptr;              // inflow echo of the metric model; null = silent
};

}  // namespace pondara
