#include "model/io/soils_reader.h"

#include <string>

#include "platform/error.h"
#include "platform/text_reader.h"

namespace pondara {

SoilsTable read_soils_table(const std::string& path) {
  const Matrix m = read_numeric_range(path, 0, 1, SoilsTable::kSoils - 1, 4);
  SoilsTable table;
  for (std::size_t k = 0; k < table.rows.size(); ++k) {
    table.rows[k] = {m(k, 0), m(k, 1), m(k, 2), m(k, 3)};
  }
  return table;
}

}  // namespace pondara
