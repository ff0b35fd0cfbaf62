// The soils table as read from its file.
#include <gtest/gtest.h>

#include <string>

#include "model/io/soils_reader.h"
#include "platform/error.h"
#include "tests/test_paths.h"

namespace pondara {
namespace {

TEST(soils_reader, soils_table_file_errors) {
  EXPECT_THROW(read_soils_table("/nonexistent/soilsQAV.txt"), Error);
  const SoilsTable t = read_soils_table(std::string(PONDARA_SOURCE_DIR) + "/examples/soilsQAV.txt");
  EXPECT_EQ(t.rows[10].total_porosity, 0.475);
  EXPECT_EQ(t.rows[1].effective_porosity, 0.401);
}

TEST(soils_reader, short_or_incomplete_soils_table_names_the_file) {
  for (const char* name : {"soils_ten_lines.txt", "soils_missing_field.txt"}) {
    const std::string path = std::string(PONDARA_TEST_DATA_DIR) + "/" + name;
    try {
      read_soils_table(path);
      FAIL() << name;
    } catch (const Error& e) {
      EXPECT_EQ(e.file(), path);
      EXPECT_NE(std::string(e.what()).find("Internal size mismatch"), std::string::npos)
          << e.what();
    }
  }
}

}  // namespace
}  // namespace pondara
