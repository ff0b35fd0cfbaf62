#pragma once
// The soils table as the core uses it; model/io/soils_reader.h reads it from its file.

#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/error.h"

namespace pondara {

// Row k (1-based) describes soil number k.
struct SoilsTable {
  static constexpr int kSoils = 11;
  struct Row {
    double total_porosity = 0;      // saturated water content
    double effective_porosity = 0;  // saturated minus residual water content
    double suction_head = 0;        // read, not used [cm]
    double ksat = 0;                // read, not used [cm/h]
  };
  std::array<Row, kSoils> rows{};

  // Row of soil number `number`; throws Error unless it is a whole number 1..11.
  // `what` names the input for the message (e.g. "Nsoilnumber").
  const Row& soil(double number, const char* what) const {
    if (!(number >= 1 && number <= kSoils) || std::floor(number) != number) {
      char text[64];
      std::snprintf(text, sizeof text, "%g", number);
      throw Error(std::string("soil number ") + what + " = " + text +
                  " is not a whole number from 1 to 11");
    }
    return rows[static_cast<std::size_t>(number) - 1];
  }
};

}  // namespace pondara
