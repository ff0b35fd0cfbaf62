/*
 * Fills the soils table from a numeric file range and looks up its rows by 1-based soil number.
 */
#include "model/soils_table.h"

#include <cmath>
#include <string>

#include "platform/error.h"
#include "platform/text_reader.h"

namespace pondara {

const SoilsTable::Row& SoilsTable::soil(double number, const char* what) const {
  // The negated range test also rejects NaN, which fails both comparisons; 2.5 is in range but
  // fails the floor test.
  if (!(number >= 1 && number <= kSoils) || std::floor(number) != number) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", number);
    throw Error(std::string("soil number ") + what + " = " + text +
                " is not a whole number from 1 to 11");
  }
  return rows[static_cast<std::size_t>(number) - 1];
}

SoilsTable read_soils_table(const std::string& path) {
  // Rows 0 to 10 and columns 1 to 4, both ends included, skipping column 0.
  const Matrix m = read_numeric_range(path, 0, 1, SoilsTable::kSoils - 1, 4);
  SoilsTable table;
  for (std::size_t k = 0; k < table.rows.size(); ++k) {
    table.rows[k] = {m(k, 0), m(k, 1), m(k, 2), m(k, 3)};
  }
  return table;
}

}  // namespace pondara
