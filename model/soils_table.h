#pragma once
#include <array>
#include <string>

namespace pondara {

// The soils table: row k (1-based) describes soil number k.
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
  const Row& soil(double number, const char* what) const;
};

// Reads the first 11 lines of a tab-delimited soils table: field 1 a label (skipped),
// fields 2-5 numbers. Throws Error "File not found." or a message naming line and field.
SoilsTable read_soils_table(const std::string& path);

}  // namespace pondara
