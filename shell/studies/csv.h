#pragma once
// Delimited tables as RFC 4180 writes them: fields separated by a comma or a TAB, quoted
// when they hold the delimiter, a quote or a line end, quotes inside doubled. Design tables
// come from spreadsheets and scripts alike, so the reader takes either delimiter, CRLF or
// LF line ends and a byte order mark, and says where a malformed line is.

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace pondara::studies {

struct CsvTable {
  std::string path;
  char delimiter = ',';
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;  // each as long as the header
  std::vector<long> lines;                     // 1-based line on which each row starts
};

// Reads a table whose first line is its header. The delimiter is the one of the header
// line (a TAB when it has more TABs than commas). Blank lines are skipped. Throws Error
// "File not found.", or naming the line of an unterminated quote, of text after a closing
// quote, or of a row whose field count differs from the header's.
CsvTable read_csv(const std::string& path);
// The same, from text in memory (path only names it in messages).
CsvTable parse_csv(const std::string& text, const std::string& path);

// One row, quoted where needed, ended by a line feed.
void write_csv_row(std::ostream& out, const std::vector<std::string>& fields, char delimiter = ',');

// Writes a whole file beside `path` and renames it into place, so a failure never leaves
// half a table nor destroys an older one. Throws Error naming the file.
void write_csv_file(const std::string& path, const std::vector<std::string>& header,
                    const std::vector<std::vector<std::string>>& rows);

}  // namespace pondara::studies
