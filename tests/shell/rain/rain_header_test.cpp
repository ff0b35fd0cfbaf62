// The rainfall file's header: the depth unit its precipitation column names, the batch's
// refusal of another unit, and the metadata the importer writes and the batch reads back.
#include <gtest/gtest.h>

#include <string>

#include "shell/batch/rainfall_header.h"
#include "shell/batch/rainfall.h"
#include "tests/platform/expect_error.h"
#include "tests/platform/temp_dir.h"

namespace pondara::rain {
namespace {

using pondara::testing::TempDir;
using pondara::testing::thrown_error;

TEST(rain_header, depth_units_named_by_a_column) {
  struct Case {
    const char* name;
    const char* unit;  // "" for none
  };
  const Case cases[] = {
      {"precip_mm", "mm"},
      {"precip_in", "in"},
      {"Precip(mm)", "mm"},
      {"P [in]", "in"},
      {"rain in mm", "mm"},
      {"rain_inches", "in"},
      {"RAIN INCH", "in"},
      {"Precip (MM)", "mm"},
      {"P [ inches ]", "in"},
      {"precip", ""},
      {"p", ""},
      {"rain_min", ""},
      {"precip (mm/h)", ""},
      {"mm_of_rain", ""},
      {"precipitation", ""},
      {"pet_mm", "mm"},
      {"", ""},
      {"rain in", "in"},
  };
  for (const Case& c : cases) {
    const auto unit = depth_unit_named(c.name);
    EXPECT_EQ(unit.value_or(""), std::string(c.unit)) << "'" << c.name << "'";
  }
}

TEST(rain_header, header_fields_split_on_tabs_or_else_blanks) {
  EXPECT_EQ(header_fields("time_h\tprecip_mm\tpet_mm\r"),
            (std::vector<std::string>{"time_h", "precip_mm", "pet_mm"}));
  EXPECT_EQ(header_fields("time\train in mm\tpet"),
            (std::vector<std::string>{"time", "rain in mm", "pet"}));
  EXPECT_EQ(header_fields("time  precip_in pet_in"),
            (std::vector<std::string>{"time", "precip_in", "pet_in"}));
}

// The batch reads a header that names its own unit or none as it always did, and refuses
// one that names the other unit, saying which file, line, field and unit.
TEST(rain_header, batches_refuse_a_header_naming_the_other_depth_unit) {
  TempDir dir;
  const std::string rows = "0\t25.4\t2.54\n1\t0\t0\n";
  struct Case {
    const char* header;
    UnitSystem units;
    const char* error;  // "" when read
  };
  const Case cases[] = {
      {"time_h\tprecip_mm\tpet_mm", UnitSystem::SI, ""},
      {"time_h\tprecip_in\tpet_in", UnitSystem::US, ""},
      {"time\tp\tpet", UnitSystem::SI, ""},
      {"time\tp\tpet", UnitSystem::US, ""},
      {"just a title", UnitSystem::US, ""},
      {"time_h\tprecip_mm\tpet_mm", UnitSystem::US,
       "the precipitation column 'precip_mm' is in mm, but a batch in US units reads rainfall "
       "in inches"},
      {"time_h\tprecip_in\tpet_in", UnitSystem::SI,
       "the precipitation column 'precip_in' is in inches, but a batch in SI units reads "
       "rainfall in mm"},
      {"Time\tPrecip(inches)\tPET", UnitSystem::SI,
       "the precipitation column 'Precip(inches)' is in inches, but a batch in SI units reads "
       "rainfall in mm"},
      {"time h precip mm", UnitSystem::US, ""},  // blanks: field 2 is 'h'
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    const std::string path = dir.write("rain.txt", std::string(c.header) + "\n" + rows);
    if (*c.error == 0) {
      const auto r = read_rainfall(path, 2, c.units);
      EXPECT_EQ(r->size(), 2u);
      EXPECT_DOUBLE_EQ(r->precipitation[0], c.units == UnitSystem::SI ? 2.54 : 64.516);
    } else {
      const Error e = thrown_error([&] { read_rainfall(path, 2, c.units); });
      EXPECT_EQ(e.detail(), c.error);
      EXPECT_EQ(e.file(), path);
      EXPECT_EQ(e.line(), 1);
      EXPECT_EQ(e.field(), 2);
    }
  }
}

TEST(rain_header, metadata_written_is_read_back_by_the_batch) {
  RainfallRecord r;
  r.start = RecordStart{1992, 2, 29, 0, 0};
  r.time_basis = "LST";
  r.station = "COOP:132203 DES\tMOINES";  // a tab in a value must not split the header
  const std::string header =
      rainfall_header_line(UnitSystem::US, r, {{"source", "noaa-hpd a.csv (in)"}});
  EXPECT_EQ(header,
            "time_h\tprecip_in\tpet_in\tstart=1992-02-29 00:00\ttime_basis=LST\t"
            "station=COOP:132203 DES MOINES\tsource=noaa-hpd a.csv (in)");

  TempDir dir;
  const std::string path = dir.write("rain.txt", header + "\n0\t1\t0\n1\t0\t0\n");
  const auto back = read_rainfall(path, 2, UnitSystem::US);
  ASSERT_TRUE(back->start.has_value());
  EXPECT_EQ(back->start->year, 1992);
  EXPECT_EQ(back->start->month, 2);
  EXPECT_EQ(back->start->day, 29);
  EXPECT_EQ(back->start->hour, 0);
  EXPECT_EQ(back->time_basis, "LST");
  EXPECT_EQ(back->station, "COOP:132203 DES MOINES");
  EXPECT_EQ(back->source_units, "in");

  // An old header carries none of it.
  const auto old = read_rainfall(
      dir.write("old.txt", "time_h\tprecip_in\tpet_in\n0\t1\t0\n1\t0\t0\n"), 2, UnitSystem::US);
  EXPECT_FALSE(old->start.has_value());
  EXPECT_TRUE(old->station.empty());
}

}  // namespace
}  // namespace pondara::rain
