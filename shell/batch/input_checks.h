#pragma once
// Values no real facility, rainfall record or soil can have, and output names that would
// damage a user's files, refused before a batch computes its first run. Every refusal is an
// Error naming the file, line and field and, for a value, its name, the value and the range
// it must lie in. The model itself trusts its inputs; these checks are what makes that safe.

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "model/design_fields.h"
#include "model/soils_table.h"
#include "platform/error.h"

namespace pondara {

// The shortest and the longest run: the storm marking with the 24-hour dry spell needs
// 23.5 hours of grid, and the record count must stay countable.
double shortest_rundays();
double longest_rundays();

// The design of one run, fields 2 to 12 of line `line` of the run-definition file `file`:
// the inputs with a batch name in model/design_fields.h, each in its range there; rundays
// from shortest_rundays() to longest_rundays(). Throws Error.
void check_design(const std::string& file, long line, std::span<const double> design);

// What a run line's field for `f` accepts, in the words a refusal uses ("a finite number
// > 0"); "any number" for avet.
std::string accepted_text(const DesignField& f);
// The run line's design fields, one a line, with unit, meaning and what each accepts: the
// batch's help.
std::string run_line_text();

// The most an hourly precipitation or PET depth may be: 1000 mm, or 39.37 inches.
double most_hourly_depth(bool inches);

// One hourly record of a rainfall file (line `line`), precipitation and PET as read, in
// inches when `inches`, else in mm. Throws Error.
void check_hourly_depths(const std::string& file, long line, double precipitation, double pet,
                         bool inches);

// Reads and checks the soils table: finite numbers, porosities in (0, 1) and a residual
// content (total minus effective porosity) from 0 up to below saturation. Throws Error.
SoilsTable read_checked_soils_table(const std::string& path);

// The error of a rainfall file that holds fewer records than its run reads, given the
// reader's "Internal size mismatch" error for the first missing line; any other error
// is returned as it is.
Error short_record_error(const Error& reader_error, std::size_t records_needed);

// The error of a run-definition file with fewer run lines than line 1 counts, given the
// reader's error for the first missing line; any other error is returned as it is.
Error missing_run_lines_error(const Error& reader_error, std::size_t runs);

// Non-blank lines of a file from line `first_line` (1-based) on, with the first of them;
// used to warn about run lines beyond the count, which are not run.
struct FurtherLines {
  std::size_t count = 0;
  long first = 0;
};
FurtherLines further_lines(const std::string& path, long first_line);

// A file the batch reads, and how a message names it ("the soils table").
struct BatchInput {
  std::filesystem::path path;
  std::string role;
};

// The output stem as typed and as found (relative to the working folder): refused when it
// is empty or names a directory, since the summary would then be a hidden ".txt" or land
// somewhere the user did not mean. Throws Error.
void check_output_stem(const std::string& stem, const std::filesystem::path& found);

// Refuses an output file that is, after symlinks, one of the batch's inputs: writing it
// would destroy that input. `what` names the output ("the summary"). Throws Error.
void check_output_is_no_input(const std::filesystem::path& output, const std::string& what,
                              const std::vector<BatchInput>& inputs);

// The summary row of a computed run: every number must be finite, or the design lies
// where the model cannot compute it. Throws Error naming the first column that is not.
void check_run_results(std::span<const double> row);

// The design of a run as a message appends it to a failure of the computation, e.g.
// "design: rundays 365, avet 0.3, ..., Rd 10".
std::string design_text(std::span<const double> design);

}  // namespace pondara
