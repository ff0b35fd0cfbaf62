#pragma once
// A reader of delimited text (CSV in the RFC 4180 sense: quoted fields with doubled quotes,
// a comma, semicolon or tab as the delimiter) that keeps each row's line number for the
// messages. Hand-written, not a packaged library: see docs/rainfall.md, "CSV reading".

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pondara::rain {

struct DelimitedRow {
  long line = 0;  // 1-based line of the file where the row starts
  std::vector<std::string> fields;
};

struct DelimitedTable {
  std::string path;
  char delimiter = ',';
  std::vector<std::string> header;  // the first non-empty line's fields
  std::vector<DelimitedRow> rows;   // every later non-empty line
};

// Reads the whole file. delimiter 0 takes the one of , ; TAB that the header line holds
// most often (outside quotes). Unquoted fields lose their surrounding blanks; empty lines
// are skipped. Throws Error "File not found.", and for a quote left open, naming the line.
DelimitedTable read_delimited(const std::string& path, char delimiter = 0);

// The 0-based column that `choice` names: a header name (any case, blanks around ignored)
// or a number 1..columns. Throws Error naming the option and listing the columns.
std::size_t column_index(const DelimitedTable& table, const std::string& choice,
                         const std::string& option);
// The column named `name` (any case), if any.
std::optional<std::size_t> find_column(const DelimitedTable& table, std::string_view name);

// The header's names, quoted and comma-separated, for messages.
std::string column_list(const DelimitedTable& table);

// A number from one field; Error naming file, line and field (1-based) otherwise.
double number_field(const DelimitedTable& table, const DelimitedRow& row, std::size_t column);

// The field, or Error "line N has only K fields" when the row is too short.
const std::string& field_of(const DelimitedTable& table, const DelimitedRow& row,
                            std::size_t column);

}  // namespace pondara::rain
