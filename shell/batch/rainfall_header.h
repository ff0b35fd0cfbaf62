#pragma once
// The header line of a rainfall file: the depth unit its precipitation column names, and
// the record's metadata that the importer writes after the three column names as
// key=value fields (the readers skip the whole line, so such files read as any other).

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/design.h"
#include "model/units.h"

namespace pondara::rain {

// The depth unit a column name names, "mm" or "in": mm, in, inch or inches as the name's
// last word (precip_mm, rain in mm) or in brackets or parentheses after it (Precip(mm),
// P [in]), in any case. nullopt when it names none, or names something else in brackets
// (a rate such as mm/h is not a depth).
std::optional<std::string> depth_unit_named(std::string_view column_name);

// The fields of a header line: tab-separated, or separated by blanks in a line without a tab.
std::vector<std::string> header_fields(std::string_view line);

// Reads the header line of the rainfall file at path: refuses (Error naming file, line 1,
// field 2 and the unit) a precipitation column that names a depth unit other than the one
// `units` reads, and copies the metadata fields start=, time_basis=, station= and a design
// storm's storm=, storm_hours=FROM-TO into the record. A header without them, or without a
// unit, changes nothing.
void read_rainfall_header(const std::string& path, UnitSystem units, RainfallRecord& record);

// The start= of the rainfall file's header, when it declares one (no unit is checked).
std::optional<RecordStart> rainfall_header_start(const std::string& path);

// The header line the importer writes (no line end): time_h, precip_<unit>, pet_<unit>,
// then start=, time_basis=, station=, storm= and storm_hours= from the record, then `extra`
// (key, value) in order. Tabs and line ends inside values become blanks.
std::string rainfall_header_line(UnitSystem units, const RainfallRecord& record,
                                 const std::vector<std::pair<std::string, std::string>>& extra);

}  // namespace pondara::rain
