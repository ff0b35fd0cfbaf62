#pragma once
// A table of designs on their sites (DESIGNS.csv): one design per row, named columns with
// their units in brackets, every model input settable by its name. It turns each row into
// the model inputs of the unit variant that runs it, the way the batch builds a run's
// inputs, so that a design the batch can also run gets the batch's numbers.

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/design_fields.h"
#include "model/io/contract.h"
#include "model/quality.h"
#include "model/soils_table.h"
#include "model/units.h"
#include "platform/delimited.h"

namespace pondara::studies {

// The inputs a design table can set, in the order RESULTS.csv lists them: the design's
// vocabulary (model/design_fields.h), which says their names, units and ranges.
using Input = DesignInput;
inline constexpr std::size_t kInputs = kDesignInputs;
using pondara::design_value;  // the design's value of an input; Rd gives 0

const char* input_name(Input input);
// The input a column or option name sets: the model's names, the batch header's (Nsoil)
// and short forms (Rsoil, Ssoil), in any case. Empty when there is none.
std::optional<Input> input_named(const std::string& name);
// The known name closest to a mistyped one, "" when none is close.
std::string closest_input_name(const std::string& name);
// A column or name that gives a design's rainfall files: "rain" or "rainfall", in any case.
bool is_rain_column(const std::string& name);
// The unit the model variant takes the input in ("" for numbers without one).
std::string model_unit(Input input, UnitSystem units);
// Soil numbers and the run length are not sizes: they cannot be varied by bisection.
bool is_continuous(Input input);

// What a column of the table holds.
struct Column {
  // output: a result or metric column of a study table (model/output_fields.h), not read.
  // site: the site a design is an option for (a label; size --choose groups by it).
  enum class Kind { name, rain, input, output, site };
  std::string header;  // as written
  Kind kind = Kind::input;
  Input input = Input::Rd;
  std::string unit;  // as written in brackets, "" when none
};

// One design as its row gives it: values in their columns' units.
struct DesignRow {
  long line = 0;  // line of the table on which the row starts
  std::string name;
  std::string site;                                    // "" without a site column
  std::vector<std::string> rain;                       // rainfall files as written
  std::array<std::optional<double>, kInputs> value{};  // given values, column units
  bool kcz_auto = false;                               // Kcz given as "auto"
  std::vector<std::string> cells;                      // the row as read
};

struct DesignTable {
  std::string path;
  std::filesystem::path dir;  // where relative rainfall files are found
  UnitSystem units = UnitSystem::SI;
  // The system the values the table leaves to the batch (Krz, Kst, Sd, the soils and the
  // tributary area) are taken in: that of the columns' units when they are all of one,
  // else (and when none) `units`. A table in cm run with --units us keeps Krz at 10 cm/h
  // (3.94 in/h), not the US batch's 10 in/h: the brackets decide the units of every value.
  std::optional<UnitSystem> fixed_units;
  std::vector<Column> columns;
  std::vector<DesignRow> rows;
  // The pollutants whose loads its designs' runs book (TableOptions::pollutants).
  std::vector<Pollutant> pollutants;

  // The column that sets `input`, if any.
  const Column* column_of(Input input) const;
  std::size_t column_index(Input input) const;  // columns.size() when none
  // The unit a value of `input` is given in: its column's, else the model's.
  std::string unit_of(Input input) const;
};

struct TableOptions {
  // The unit system of the model that runs the designs, and of columns without a unit.
  // Empty: that of the columns with a length or rate unit, SI when there are none.
  std::optional<UnitSystem> units;
  // Pollutants whose loads every design's run books (--pollutant); checked as the model
  // checks them.
  std::vector<Pollutant> pollutants;
};

// Reads and checks a design table. Throws Error naming the file, line and column: an
// unknown column (with the name it may have meant), an unknown unit or one that does not
// fit the column, a column given twice (Nsoil and Nsoilnumber, or Rd and Arg), a missing
// required column, a value that is not a number, a name given to two designs, a table
// without designs, and a column without a unit when the other columns' units are all of
// one system and `options.units` picks the other (which of the two it means is unknown).
// A study's table (RESULTS.csv, SIZING.csv) reads as the table of its designs at the values
// it gives (the size found): its output columns are kept aside, Arg is read where it shows
// both Rd and Arg.
DesignTable read_design_table(const std::string& path, const TableOptions& options = {});

// Why `name` cannot name a design, "" when it can: a control character (NUL, a newline, a
// TAB, ...) would cut a file name short, break a table's row or hide in a message, so that
// two designs could write one file.
std::string design_name_problem(std::string_view name);
DesignTable design_table_of(const DelimitedTable& csv, const TableOptions& options = {});

// How a design table's text is split: a comma or a TAB (semicolons are left out, so that a
// table saved with them is told apart by its header), every row as wide as the header.
inline constexpr DelimitedOptions kDesignTableText{.candidates = ",\t", .same_width = true};

// A value for one input that replaces the row's (a sweep or a sizing step), in the unit
// unit_of(input) gives.
struct Override {
  Input input;
  double value;
};

// The model inputs of a row in its table's unit variant, without record and stem; rundays
// stays as given (NaN when the table does not set it: the whole record). Kcz "auto" takes
// the native soil's conductivity from `soils`. Throws Error naming the row and column.
ModelInputs model_inputs_of(const DesignTable& table, const DesignRow& row, const SoilsTable& soils,
                            std::optional<Override> change = {});

// Throws Error, naming the column (or the changed value), for an input outside the range
// the model can run: a facility or tributary area, root zone, conductivity, curve number
// or run length that is not above 0, a depth or underdrain rate below 0, EIA outside
// 0..100, CN above 100. model_inputs_of calls it.
void check_ranges(const DesignTable& table, const DesignRow& row, const ModelInputs& in,
                  const std::optional<Override>& change);

// What one unit of unit_of(input) is in the unit the model takes the input in (every unit
// a table may give is a multiple of the model's).
double model_units_per(const DesignTable& table, Input input);

// The facility area ratio Rd [%] a design's inputs give (Arg over TribA, in one unit).
double area_ratio_of(const ModelInputs& in, UnitSystem units);

// Formats a number the shortest way that reads back as the same double.
std::string number_text(double value);

// The inputs a design's columns or keywords may set, one line each, for help texts: names,
// the units the model takes them in, what they mean, and whether a design must give them.
std::string design_inputs_text();

}  // namespace pondara::studies
