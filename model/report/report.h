#pragma once
// The per-run report: inputs, layer table, water-balance table, mass-balance checks and
// the plant-survivability statistics of one run, as a tab-separated text file
// "<outpre>.txt". Shared by the metric model and its US twin; ReportUnits holds what
// they print differently.

#include <string>
#include <string_view>

#include "model/pondara.h"
#include "model/report/unit_labels.h"

namespace pondara {

// "<outpre>.txt", trailing blanks of outpre dropped.
std::string report_file_name(std::string_view outpre);

// The whole report of a run, line by line; `outpre` is the stem it names as its output
// file and `date` fills the date line. The run's values are in the model's metric units,
// whatever the variant.
std::string report_text(const RunDetails& run, std::string_view outpre, const ReportUnits& units,
                        std::string_view date);

// Writes the report of the run to report_file_name(outpre), replacing an older file, with
// the current date. Throws Error naming the file when it cannot be written.
void write_report(const RunDetails& run, std::string_view outpre, const ReportUnits& units);

}  // namespace pondara
