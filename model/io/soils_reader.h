#pragma once
#include <string>

#include "model/soils_table.h"

namespace pondara {

// Reads the first 11 lines of a tab-delimited soils table: field 1 a label (skipped),
// fields 2-5 numbers. Throws Error "File not found." or a message naming line and field.
SoilsTable read_soils_table(const std::string& path);

}  // namespace pondara
