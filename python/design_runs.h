#pragma once
// Named designs run on records in memory: one run, many side by side, and sizing. The
// checks and messages are the batch's, and a design written like a batch line gives the
// batch's results to the last bit.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "model/design.h"
#include "model/loop/survivability.h"
#include "model/soils_table.h"
#include "python/keyword_design.h"
#include "python/sizing.h"
#include "python/study_metrics.h"

namespace pondara {

// A record and the file it was read from (empty when it was built in memory), which
// messages name.
struct NamedRecord {
  std::shared_ptr<const RainfallRecord> record;
  std::string path;
  bool whole_file = false;  // every record of the file, so a short run is the file's fault
};

struct DesignRun {
  Design design;       // as run, in the design's units (Arg from Rd, rundays filled in)
  RunResults results;  // in the design's units
  StudyMetrics metrics;
  std::vector<HourRow> hourly;  // when asked for: depths in the design's units, as _WB files
};

// Throws Error with the batch's messages: a value outside its range, a record too short
// for rundays, results that are not finite.
DesignRun run_design(const KeywordDesign& design, const NamedRecord& record,
                     const SoilsTable& soils, bool hourly);

// Runs design i on records[i], or all on records[0] when there is one record; `jobs`
// threads side by side (0 = every hardware thread). The first failing design, in list
// order, is thrown as run i + 1.
std::vector<DesignRun> run_designs(const std::vector<KeywordDesign>& designs,
                                   const std::vector<NamedRecord>& records, const SoilsTable& soils,
                                   unsigned jobs);

struct SizingRequest {
  std::vector<Target> targets;
  std::string vary = "Rd";  // a design value's name
  SizingRange range;
};

// Sizes each design on its record (as run_designs pairs them), side by side.
std::vector<Sizing> size_designs(const std::vector<KeywordDesign>& designs,
                                 const std::vector<NamedRecord>& records, const SoilsTable& soils,
                                 const SizingRequest& request, unsigned jobs);

}  // namespace pondara
