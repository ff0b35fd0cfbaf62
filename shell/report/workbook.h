#pragma once
// The report's tables as a workbook (report --xlsx): one sheet per table, written with
// Debian's libxlsxwriter. A build without that library writes no workbook and says so.

#include <string>
#include <vector>

namespace pondara::report {

// One table of the report. Each column is headed twice: what people call it with its unit
// (row 1), and the name the study table heads it by (row 2), so that the sheet reads as the
// report does and a program finds its columns as in the CSV. Cells are as the table writes
// them: a number goes into the sheet as a number, anything else as text.
struct Sheet {
  std::string name;  // at most 31 characters, none of []:*?/\ (Excel's rules)
  std::vector<std::string> titles;
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;
};

// Whether this build writes workbooks.
bool workbooks_supported();

// Writes `sheets` to `path` by temp-and-rename, the headings frozen above the rows. Throws
// Error naming the file when it cannot be written, or when this build has no workbook writer
// (then before anything is written).
void write_workbook(const std::vector<Sheet>& sheets, const std::string& path);

}  // namespace pondara::report
