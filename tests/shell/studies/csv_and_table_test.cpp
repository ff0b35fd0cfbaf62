// Design tables: columns, units and their conversion to the model's inputs, and the errors a
// user meets first.
#include <gtest/gtest.h>

#include "tests/platform/expect_error.h"

#include <cmath>
#include <string>
#include <vector>

#include "model/units.h"
#include "platform/delimited.h"
#include "platform/error.h"
#include "shell/studies/design_table.h"

namespace pondara::studies {
namespace {

using pondara::testing::message_of;

// A design table from a header and one row, read in memory.
DesignTable table(const std::string& header, const std::string& row, TableOptions options = {}) {
  return design_table_of(parse_delimited(header + "\n" + row + "\n", "d.csv", kDesignTableText),
                         options);
}

const std::string kHeader = "name,rain,dmin[cm],Srz[cm],Nsoil,CN,EIA[%],Rd[%]";
const std::string kRow = "g,r.txt,15,60,4,75,50,10";

TEST(design_table, errors_name_the_column_and_what_is_wrong) {
  struct Case {
    std::string header, row;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"name,rain,dmin[cm],Srzz[cm],Nsoil,CN,EIA[%],Rd[%]", kRow,
       "d.csv, line 1, field 4: column 'Srzz[cm]': unknown column (did you mean Srz?)"},
      {"name,rain,dmin[cm],Srz[cm],Nsoil,CN,EIA[%],Rd[%],colour", kRow + ",red",
       "d.csv, line 1, field 9: column 'colour': unknown column"},
      {"name,rain,dmin[cn],Srz[cm],Nsoil,CN,EIA[%],Rd[%]", kRow,
       "d.csv, line 1, field 3: column 'dmin[cn]': unknown unit 'cn' for a length (use cm, mm, "
       "m, in, ft)"},
      {"name,rain,dmin[cm],Srz[cm/h],Nsoil,CN,EIA[%],Rd[%]", kRow,
       "d.csv, line 1, field 4: column 'Srz[cm/h]': unknown unit 'cm/h' for a length (use cm, "
       "mm, m, in, ft)"},
      {"name,rain,dmin[cm],Srz[cm],Nsoil,CN,EIA[%],Rd[%],Kcz[cm/d]", kRow + ",1",
       "d.csv, line 1, field 9: column 'Kcz[cm/d]': unknown unit 'cm/d' for a rate (use cm/h, "
       "mm/h, in/h)"},
      {"name,rain,dmin[cm],Srz[cm],Nsoil[-],CN[%],EIA[%],Rd[%]", kRow,
       "d.csv, line 1, field 6: column 'CN[%]': unknown unit '%' for a number without unit "
       "(use none)"},
      {"name,rain,dmin[cm],Srz[cm],Nsoil,CN,EIA[%],Rd[%],Nsoilnumber", kRow + ",4",
       "d.csv, line 1, field 9: column 'Nsoilnumber': the column 'Nsoil' sets the same input"},
      {"name,rain,dmin[cm],Srz[cm],Nsoil,CN,EIA[%],Rd[%],Arg[m2]", kRow + ",100",
       "d.csv, line 1, field 9: column 'Arg[m2]': the column 'Rd[%]' sets the facility area "
       "already (give Rd or Arg, not both)"},
      {"name,dmin[cm],Srz[cm],Nsoil,CN,EIA[%],Rd[%]", "g,15,60,4,75,50,10",
       "d.csv, line 1: no column 'rain': every design needs its rainfall file"},
      {"name,rain,dmin[cm],Nsoil,CN,EIA[%],Rd[%]", "g,r.txt,15,4,75,50,10",
       "d.csv, line 1: no column 'Srz': it has no fixed value (e.g. Srz[cm])"},
      {"name,rain,dmin[cm],Srz[cm],Nsoil,CN,EIA[%]", "g,r.txt,15,60,4,75,50",
       "d.csv, line 1: no column 'Rd' or 'Arg': every design needs its facility area"},
      {kHeader, "g,r.txt,15,sixty,4,75,50,10",
       "d.csv, line 2, field 4: column 'Srz[cm]': not a number: 'sixty'"},
      {kHeader, "g,r.txt,15,,4,75,50,10", "d.csv, line 2, field 4: column 'Srz[cm]': empty field"},
      {kHeader + ",Kcz[cm/h]", kRow + ",fast",
       "d.csv, line 2, field 9: column 'Kcz[cm/h]': not a number: 'fast' (a number or auto)"},
      {kHeader, "g, ;,15,60,4,75,50,10",
       "d.csv, line 2, field 2: column 'rain': no rainfall file named"},
      {kHeader, kRow + "\n" + kRow,
       "d.csv, line 3: the name 'g' is given to the design on line 2 too"},
      {"name,rain,dmin[cm],Srz[in],Nsoil,CN,EIA[%],Rd[%]", kRow,
       "d.csv, line 1: column 'dmin[cm]' is in SI units and column 'Srz[in]' in US units: say "
       "which model runs the designs with --units si|us"},
      {"name[x],rain,dmin[cm],Srz[cm],Nsoil,CN,EIA[%],Rd[%]", kRow,
       "d.csv, line 1, field 1: column 'name[x]': this column takes no unit"},
      {kHeader, "", "d.csv, line 1: no designs: the table has its header line but no rows"},
      {"8\truns\t\t", "Rainfall\trundays\tavet\tdmin",
       "d.csv, line 1: this looks like a batch run-definition file (line 1 the number of runs); "
       "a design table starts with its header line: name,rain,dmin[cm],... (see "
       "docs/studies.md)"},
      {"name;rain;dmin[cm];Srz[cm];Nsoil;CN;EIA[%];Rd[%]", "g;r.txt;15;60;4;75;50;10",
       "d.csv, line 1: the header has no comma or TAB between its names: save the table with "
       "commas or TABs as separators, not semicolons"},
      {kHeader, kRow + ",x", "d.csv, line 2, field 9: this row has 9 fields, the header 8"},
      {kHeader + ",", kRow + ",",
       "d.csv, line 1, field 9: column '': a column needs a name (a stray separator?)"},
      {"name,rain,dmin[cm,Srz[cm],Nsoil,CN,EIA[%],Rd[%]", kRow,
       "d.csv, line 1, field 3: column 'dmin[cm': a unit in brackets must end the name"},
      {kHeader + ",clogging[%]", kRow + ",5",
       "d.csv, line 1, field 9: column 'clogging[%]': unknown unit '%' for a share per year (use "
       "%/yr)"},
      {kHeader + ",warming[C]", kRow + ",2",
       "d.csv, line 1, field 9: column 'warming[C]': unknown unit 'C' for a warming (use K)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(message_of([&] { table(c.header, c.row); }), c.message) << c.header;
  }
  EXPECT_EQ(message_of([] { design_table_of(parse_delimited("\n\n", "d.csv", kDesignTableText)); }),
            "d.csv: the table is empty: no header line");
}

// A column without a unit is read in the running model's unit; beside columns all in the
// other system it could mean either, so it is refused, not guessed.
TEST(design_table, a_column_without_unit_in_a_table_of_the_other_system_is_refused) {
  struct Case {
    std::string header, row;
    UnitSystem units;
    const char* message;  // nullptr: accepted
  };
  const std::vector<Case> cases = {
      {kHeader + ",St", kRow + ",30", UnitSystem::US,
       "d.csv, line 1, field 9: column 'St': no unit, and the other columns are in SI units "
       "while --units us would read it in in: give its unit in brackets, e.g. St[cm]"},
      {"name,rain,dmin[in],Srz[in],Nsoil,CN,EIA[%],Rd[%],Kcz", "g,r,6,24,4,75,50,10,0.5",
       UnitSystem::SI,
       "d.csv, line 1, field 9: column 'Kcz': no unit, and the other columns are in US units "
       "while --units si would read it in cm/h: give its unit in brackets, e.g. Kcz[in/h]"},
      {kHeader + ",TribA", kRow + ",1000", UnitSystem::US,
       "d.csv, line 1, field 9: column 'TribA': no unit, and the other columns are in SI units "
       "while --units us would read it in acre: give its unit in brackets, e.g. TribA[m2]"},
      // The system the columns are in, a unit that is the same in both (Sd), or no column
      // of either system: nothing to guess.
      {kHeader + ",St", kRow + ",30", UnitSystem::SI, nullptr},
      {kHeader + ",Sd", kRow + ",0.5", UnitSystem::US, nullptr},
      {"name,rain,dmin,Srz,Nsoil,CN,EIA,Rd", "g,r,6,24,4,75,50,10", UnitSystem::US, nullptr},
  };
  for (const Case& c : cases) {
    TableOptions o;
    o.units = c.units;
    if (c.message == nullptr) {
      EXPECT_EQ(table(c.header, c.row, o).rows.size(), 1u) << c.header;
    } else {
      EXPECT_EQ(message_of([&] { table(c.header, c.row, o); }), c.message) << c.header;
    }
  }
}

TEST(design_table, batch_header_names_and_any_case_are_accepted) {
  const DesignTable t = table("NAME,Rainfall,rundays,avet,dmin,srz,St,Nsoil,KCZ,Urate,CN,EIA,Rd",
                              "g,r,365,0.3,15,60,30,4,auto,0,75,50,10");
  EXPECT_EQ(t.units, UnitSystem::SI);
  ASSERT_EQ(t.rows.size(), 1u);
  EXPECT_EQ(t.rows[0].rain, std::vector<std::string>{"r"});
  EXPECT_TRUE(t.rows[0].kcz_auto);
  EXPECT_EQ(t.column_of(Input::Srz)->header, "srz");
  // Unitless length columns take the model's unit of the chosen system.
  EXPECT_EQ(t.unit_of(Input::dmin), "cm");
  TableOptions us;
  us.units = UnitSystem::US;
  EXPECT_EQ(table("name,rain,dmin,Srz,Nsoil,CN,EIA,Rd", kRow, us).unit_of(Input::dmin), "in");
}

SoilsTable soils_with_ksat() {
  SoilsTable s;
  for (int k = 0; k < SoilsTable::kSoils; ++k) {
    s.rows[static_cast<std::size_t>(k)] = {0.45, 0.40, 10, 0.01 * (k + 1)};
  }
  return s;
}

// Each case gives a value in some unit; the model must receive the value the conversion
// tables of the model's documentation give (worked out by hand beside each case).
TEST(design_table, units_are_converted_to_the_variants_inputs) {
  const double cm_per_in = 2.54;
  struct Simple {
    const char* name;
    std::string header, row;
    std::optional<UnitSystem> units;
    double (*get)(const ModelInputs&);
    double expected;
  };
  const std::vector<Simple> simple = {
      {"mm to cm",
       "name,rain,dmin[mm],Srz[cm],Nsoil,CN,EIA[%],Rd[%]",
       "g,r,150,60,4,75,50,10",
       {},
       [](const ModelInputs& in) { return in.dmin; },
       15},
      {"m to cm",
       "name,rain,dmin[cm],Srz[m],Nsoil,CN,EIA[%],Rd[%]",
       "g,r,15,0.5,4,75,50,10",
       {},
       [](const ModelInputs& in) { return in.Srz; },
       50},
      {"in to cm in an SI table", "name,rain,dmin[cm],Srz[cm],Nsoil,CN,EIA[%],Rd[%],Sd[in]",
       "g,r,15,60,4,75,50,10,0.25", UnitSystem::SI, [](const ModelInputs& in) { return in.Sd; },
       0.25 * cm_per_in},
      {"ft to in in a US table",
       "name,rain,dmin[in],Srz[ft],Nsoil,CN,EIA[%],Rd[%]",
       "g,r,6,2,4,75,50,10",
       {},
       [](const ModelInputs& in) { return in.Srz; },
       24},
      {"Sd stays in cm for the US twin",
       "name,rain,dmin[in],Srz[in],Nsoil,CN,EIA[%],Rd[%],Sd[in]",
       "g,r,6,24,4,75,50,10,1",
       {},
       [](const ModelInputs& in) { return in.Sd; },
       2.54},
      {"mm/h to cm/h",
       "name,rain,dmin[cm],Srz[cm],Nsoil,CN,EIA[%],Rd[%],Urate[mm/h]",
       "g,r,15,60,4,75,50,10,25",
       {},
       [](const ModelInputs& in) { return in.Urate; },
       2.5},
      {"in/hr to in/h",
       "name,rain,dmin[in],Srz[in],Nsoil,CN,EIA[%],Rd[%],Kcz[in/hr]",
       "g,r,6,24,4,75,50,10,0.13",
       {},
       [](const ModelInputs& in) { return in.Kcz; },
       0.13},
      {"hectares to m2",
       "name,rain,dmin[cm],Srz[cm],Nsoil,CN,EIA[%],Rd[%],TribA[ha]",
       "g,r,15,60,4,75,50,10,0.2",
       {},
       [](const ModelInputs& in) { return in.TribA; },
       2000},
      {"Rd of a tributary area in ha",
       "name,rain,dmin[cm],Srz[cm],Nsoil,CN,EIA[%],Rd[%],TribA[ha]",
       "g,r,15,60,4,75,50,10,0.2",
       {},
       [](const ModelInputs& in) { return in.Arg; },
       200},
      {"the batch's tributary area, SI",
       kHeader,
       kRow,
       {},
       [](const ModelInputs& in) { return in.TribA; },
       1000},
      {"the batch's facility area, SI",
       kHeader,
       kRow,
       {},
       [](const ModelInputs& in) { return in.Arg; },
       100},
      // US: 1,000 m2 at the batch's 1/4046.9 acre per m2 and 10.76 ft2 per m2.
      {"the batch's tributary area, US",
       "name,rain,dmin[in],Srz[in],Nsoil,CN,EIA[%],Rd[%]",
       "g,r,6,24,4,75,50,10",
       {},
       [](const ModelInputs& in) { return in.TribA; },
       1000 * 0.0002471027206009538},
      {"the batch's facility area, US",
       "name,rain,dmin[in],Srz[in],Nsoil,CN,EIA[%],Rd[%]",
       "g,r,6,24,4,75,50,5",
       {},
       [](const ModelInputs& in) { return in.Arg; },
       538},
      {"Rd of a tributary area in acres",
       "name,rain,dmin[in],Srz[in],Nsoil,CN,EIA[%],Rd[%],TribA[acre]",
       "g,r,6,24,4,75,50,10,0.5",
       {},
       [](const ModelInputs& in) { return in.Arg; },
       2178},
      {"ft2 to acres",
       "name,rain,dmin[in],Srz[in],Nsoil,CN,EIA[%],Arg[ft2],TribA[ft2]",
       "g,r,6,24,4,75,50,500,21780",
       {},
       [](const ModelInputs& in) { return in.TribA; },
       0.5},
      {"acres to m2 in SI",
       "name,rain,dmin[cm],Srz[cm],Nsoil,CN,EIA[%],Arg[m2],TribA[acre]",
       "g,r,15,60,4,75,50,100,1",
       {},
       [](const ModelInputs& in) { return in.TribA; },
       4046.8564224},
      {"Kcz auto is the native soil's Ksat",
       kHeader + ",Kcz[cm/h]",
       kRow + ",auto",
       {},
       [](const ModelInputs& in) { return in.Kcz; },
       0.04},
      {"Kcz omitted is auto too",
       kHeader,
       kRow,
       {},
       [](const ModelInputs& in) { return in.Kcz; },
       0.04},
      {"Kcz auto in in/h for US",
       "name,rain,dmin[in],Srz[in],Nsoil,CN,EIA[%],Rd[%]",
       "g,r,6,24,4,75,50,10",
       {},
       [](const ModelInputs& in) { return in.Kcz; },
       0.04 / 2.54},
      {"the batch's fixed Krz",
       kHeader,
       kRow,
       {},
       [](const ModelInputs& in) { return in.Krz; },
       10},
      {"the batch's fixed Sd",
       kHeader,
       kRow,
       {},
       [](const ModelInputs& in) { return in.Sd; },
       0.35},
      {"no storage layer by default",
       kHeader,
       kRow,
       {},
       [](const ModelInputs& in) { return in.St; },
       0},
      // One unit system per study: the columns' units decide the fixed values' too.
      {"an SI table run by the US model keeps Krz at 10 cm/h", kHeader, kRow, UnitSystem::US,
       [](const ModelInputs& in) { return in.Krz; }, 10 / cm_per_in},
      {"an SI table run by the US model keeps Kst at 15 cm/h", kHeader, kRow, UnitSystem::US,
       [](const ModelInputs& in) { return in.Kst; }, 15 / cm_per_in},
      {"a US table run by the SI model keeps Kst at 15 in/h",
       "name,rain,dmin[in],Srz[in],Nsoil,CN,EIA[%],Rd[%]", "g,r,6,24,4,75,50,10", UnitSystem::SI,
       [](const ModelInputs& in) { return in.Kst; }, 15 * cm_per_in},
      {"Sd is in cm for both models", kHeader, kRow, UnitSystem::US,
       [](const ModelInputs& in) { return in.Sd; }, 0.35},
      {"a table without units takes the running model's fixed values, as the batch",
       "name,rain,dmin,Srz,Nsoil,CN,EIA,Rd", "g,r,6,24,4,75,50,10", UnitSystem::US,
       [](const ModelInputs& in) { return in.Krz; }, 10},
      {"a table with units of both systems takes the running model's fixed values",
       "name,rain,dmin[cm],Srz[in],Nsoil,CN,EIA[%],Rd[%]", "g,r,15,24,4,75,50,10", UnitSystem::US,
       [](const ModelInputs& in) { return in.Krz; }, 10},
  };
  const SoilsTable soils = soils_with_ksat();
  for (const Simple& c : simple) {
    SCOPED_TRACE(c.name);
    TableOptions o;
    o.units = c.units;
    const DesignTable t = table(c.header, c.row, o);
    const ModelInputs in = model_inputs_of(t, t.rows[0], soils);
    EXPECT_NEAR(c.get(in), c.expected, 1e-12 * std::max(1.0, std::fabs(c.expected)));
  }
}

TEST(design_table, an_override_replaces_the_rows_value_in_the_columns_unit) {
  const DesignTable t = table("name,rain,dmin[cm],Srz[mm],Nsoil,CN,EIA[%],Rd[%],Kcz[cm/h]",
                              "g,r,15,600,4,75,50,10,auto");
  const SoilsTable soils = soils_with_ksat();
  EXPECT_EQ(model_inputs_of(t, t.rows[0], soils, Override{Input::Srz, 450}).Srz, 45);
  EXPECT_EQ(model_inputs_of(t, t.rows[0], soils, Override{Input::Rd, 7.5}).Arg, 75);
  EXPECT_EQ(model_inputs_of(t, t.rows[0], soils, Override{Input::Kcz, 0.5}).Kcz, 0.5);
  // A soil number outside the table fails where Kcz auto looks it up.
  EXPECT_EQ(message_of([&] {
              model_inputs_of(t, t.rows[0], soils, Override{Input::Nsoilnumber, 12});
            }),
            "d.csv, line 2, field 5: Kcz auto: soil number Nsoilnumber = 12 is not a whole "
            "number from 1 to 11");
}

// A study's own table reads as the table of its designs: the columns the output schema
// names are kept aside, Arg (the area as run) is read where Rd shows beside it, a run length
// per file means whole records, and a size the sizing did not find is refused with its note.
TEST(design_table, a_results_or_sizing_table_reads_its_inputs_and_keeps_its_outputs_aside) {
  const SoilsTable soils = soils_with_ksat();
  const DesignTable r = table(
      "name,rain,rundays[d],dmin[cm],Srz[cm],Nsoil,CN,EIA[%],Rd[%],Arg[m2],TribA[m2],area[m2],"
      "Drunoff[cm],inot,years[yr],max_ponding_h[h],longest_ponding_start",
      "g,a.txt;b.txt,365;364.9583,15,60,4,75,50,10.000000000000002,100,1000,100,3.5,2,2,40,");
  std::vector<Column::Kind> kinds;
  for (const Column& c : r.columns) kinds.push_back(c.kind);
  using K = Column::Kind;
  EXPECT_EQ(kinds, (std::vector<K>{K::name, K::rain, K::input, K::input, K::input, K::input,
                                   K::input, K::input, K::output, K::input, K::input, K::output,
                                   K::output, K::output, K::output, K::output, K::output}));
  const ModelInputs in = model_inputs_of(r, r.rows[0], soils);
  EXPECT_EQ(in.Arg, 100);
  EXPECT_TRUE(std::isnan(in.rundays));  // whole records, as the run was
  EXPECT_FALSE(r.rows[0].value[static_cast<std::size_t>(Input::Rd)]);

  const DesignTable s = table(
      "name,rain,dmin[cm],Srz[cm],Nsoil,CN,EIA[%],Rd[%],area[m2],"
      "overflows_per_year[1/yr],simulations,note,TribA[m2]",
      "g,a.txt,15,60,4,75,50,12.5,125,1,12,,1000");
  EXPECT_EQ(model_inputs_of(s, s.rows[0], soils).Arg, 125);  // Rd at the size found
  EXPECT_EQ(message_of([] {
              table("name,rain,dmin[cm],Srz[cm],Nsoil,CN,EIA[%],Rd[%],simulations,note",
                    "g,a.txt,15,60,4,75,50,,12,no Rd in [1; 50] works");
            }),
            "d.csv, line 2, field 8: column 'Rd[%]': empty field: the sizing found no size for "
            "this design (no Rd in [1; 50] works)");
  // A design table without outputs still gives the area once.
  EXPECT_EQ(message_of([] { table(kHeader + ",Arg[m2]", kRow + ",100"); }),
            "d.csv, line 1, field 9: column 'Arg[m2]': the column 'Rd[%]' sets the facility area "
            "already (give Rd or Arg, not both)");
}

TEST(design_table, values_the_model_cannot_run_are_refused) {
  struct Case {
    std::string header, row;
    std::optional<Override> change;
    const char* message;
  };
  const std::vector<Case> cases = {
      {kHeader,
       "g,r.txt,15,60,4,75,50,0",
       {},
       "d.csv, line 2, field 8: column 'Rd[%]': Rd = 0 must be above 0 (it makes the facility "
       "area Arg = 0)"},
      {kHeader, kRow, Override{Input::Rd, -1},
       "d.csv, line 2: Rd = -1 must be above 0 (it makes the facility area Arg = -10)"},
      {kHeader,
       "g,r.txt,-1,60,4,75,50,10",
       {},
       "d.csv, line 2, field 3: column 'dmin[cm]': dmin = -1 must not be negative"},
      {kHeader,
       "g,r.txt,15,60,4,75,120,10",
       {},
       "d.csv, line 2, field 7: column 'EIA[%]': EIA = 120 must be from 0 to 100"},
      {kHeader,
       "g,r.txt,15,60,4,0,50,10",
       {},
       "d.csv, line 2, field 6: column 'CN': CN = 0 must be above 0 and at most 100"},
      {kHeader + ",Kcz[mm/h]",
       kRow + ",0",
       {},
       "d.csv, line 2, field 9: column 'Kcz[mm/h]': Kcz = 0 must be above 0"},
      {kHeader, kRow, Override{Input::Srz, 0}, "d.csv, line 2: Srz = 0: Srz = 0 must be above 0"},
      {kHeader + ",TribA[m2]",
       kRow + ",0",
       {},
       "d.csv, line 2, field 9: column 'TribA[m2]': TribA = 0 (the tributary area) must be "
       "above 0"},
  };
  const SoilsTable soils = soils_with_ksat();
  for (const Case& c : cases) {
    const DesignTable t = table(c.header, c.row);
    EXPECT_EQ(message_of([&] { model_inputs_of(t, t.rows[0], soils, c.change); }), c.message);
  }
}

TEST(number_text, is_the_shortest_text_that_reads_back) {
  for (double v : {0.1, 1.0 / 3, 1e-7, 123456789.0, 0.30000000000000004, -2.5, 0.0}) {
    EXPECT_EQ(std::stod(number_text(v)), v);
  }
  EXPECT_EQ(number_text(10), "10");
  EXPECT_EQ(number_text(0.1), "0.1");
}

}  // namespace
}  // namespace pondara::studies
