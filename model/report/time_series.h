#pragma once
// The hourly water-balance file "<outpre>_WB.txt": one row per whole simulated hour with
// the hour's inflow, ponding, infiltration, overflow, underdrain, recharge and ET depths
// and the three layer water contents. Shared by both unit variants.

#include <string>
#include <string_view>
#include <vector>

#include "model/loop/survivability.h"
#include "model/report/unit_labels.h"

namespace pondara {

// "<outpre>_WB.txt", trailing blanks of outpre dropped.
std::string time_series_file_name(std::string_view outpre);

// The file's text: the header, then one line per hourly row. The depth columns (2 to 8)
// are scaled by units.length; time and water contents are printed as held.
std::string time_series_text(const std::vector<HourRow>& rows, const ReportUnits& units);

// Writes the file, replacing an older one. Throws Error naming the file when it cannot be
// written.
void write_time_series(std::string_view outpre, const std::vector<HourRow>& rows,
                       const ReportUnits& units);

}  // namespace pondara
