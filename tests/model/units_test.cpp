// The unit systems as the command line and other edges name them.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "model/units.h"

namespace pondara {
namespace {

TEST(unit_system, names_in_any_case_and_nothing_else) {
  const struct {
    const char* text;
    std::optional<UnitSystem> parsed;
  } cases[] = {
      {"si", UnitSystem::SI},   {"SI", UnitSystem::SI}, {"Si", UnitSystem::SI},
      {"us", UnitSystem::US},   {"US", UnitSystem::US}, {"uS", UnitSystem::US},
      {"", std::nullopt},       {"s", std::nullopt},    {"si ", std::nullopt},
      {"metric", std::nullopt}, {"1", std::nullopt},    {"usa", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_unit_system(c.text), c.parsed) << "'" << c.text << "'";
  }
  EXPECT_EQ(std::string(unit_system_name(UnitSystem::SI)), "si");
  EXPECT_EQ(std::string(unit_system_name(UnitSystem::US)), "us");
}

TEST(unit_table, rainfall_depths_convert_as_the_files_have_always_been_read) {
  // Dividing by 10 and multiplying by 0.1 differ in the last bit for 0.9 mm: the SI
  // conversion must be the division.
  EXPECT_EQ(rainfall_depth_cm(UnitSystem::SI, 0.9), 0.9 / 10);
  EXPECT_NE(0.9 / 10, 0.9 * 0.1);
  EXPECT_EQ(rainfall_depth_cm(UnitSystem::US, 0.3), 0.3 * 2.54);
  // The US model's factors are inverses of each other to the precision they are given.
  EXPECT_NEAR(UnitTable::ft2_per_m2 * UnitTable::m2_per_ft2, 1, 1e-15);
  EXPECT_NEAR(UnitTable::acres_per_m2 * UnitTable::m2_per_acre, 1, 1e-15);
  EXPECT_NEAR(UnitTable::in_per_cm * UnitTable::cm_per_in, 1, 1e-15);
}

}  // namespace
}  // namespace pondara
