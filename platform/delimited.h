#pragma once
// Delimited text (CSV in the RFC 4180 sense) as every table of the program is read and
// written: rainfall exports, design tables, results tables, hourly water balances.
//  - Fields are split by one delimiter, given or taken from the header line; a field in
//    double quotes may hold the delimiter, line ends and quotes (doubled).
//  - Unquoted fields lose the blanks (spaces, TABs) around them; a quoted field keeps what
//    its quotes hold, and blanks outside its quotes are dropped. A quote inside an unquoted
//    field is an ordinary character (12" pipe).
//  - A UTF-8 byte order mark is skipped; lines end in LF or CRLF; blank lines are skipped.
//  - Each row keeps the 1-based line it starts on, and each error names file, line and
//    field (1-based).
// Hand-written rather than a packaged library: docs/file-formats.md, "Delimited text".

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace pondara {

struct DelimitedOptions {
  // 0: the one of `candidates` the header line holds most often outside quotes, the first
  // of them on a tie or when it holds none.
  char delimiter = 0;
  std::string_view candidates = ",;\t";
  // Every row must have as many fields as the header; otherwise rows may be ragged and
  // field() says when one is too short.
  bool same_width = false;
};

struct DelimitedTable {
  std::string path;  // names the text in messages
  char delimiter = ',';
  long header_line = 0;                        // 0 when the text holds no line but blanks
  std::vector<std::string> header;             // the first non-blank line's fields
  std::vector<std::vector<std::string>> rows;  // every later non-blank line's fields
  std::vector<long> lines;                     // 1-based line on which each row starts

  // The column named `name`, ignoring case and the blanks around either name.
  std::optional<std::size_t> find_column(std::string_view name) const;
  // The column `choice` names: a header name as find_column() takes it, else a number
  // 1..columns. Throws Error naming the `option` the choice came from and the columns.
  std::size_t column_index(const std::string& choice, const std::string& option) const;
  // The header's names, quoted and comma-separated, for messages: 'a', 'b'.
  std::string column_list() const;

  // Field `column` of row `row`; Error "the line has K fields, the header N" naming the
  // line and field when the row is too short.
  const std::string& field(std::size_t row, std::size_t column) const;
  // The field as parse_number() reads it; Error "empty field" or "not a number: '...'"
  // (with a hint for a decimal comma) naming the line and field otherwise.
  double number(std::size_t row, std::size_t column) const;
};

// Splits `text` into a header and rows (`path` only names it in messages). A text of blank
// lines gives a table without a header: callers say what they expected. Throws Error for
// a quoted field left open (at the line and field its quote opens), text after a closing
// quote, and with same_width a row whose field count differs from the header's.
DelimitedTable parse_delimited(std::string_view text, const std::string& path,
                               const DelimitedOptions& options = {});
// The same from a file; Error "File not found." (or "is a folder, not a file") otherwise.
DelimitedTable read_delimited(const std::string& path, const DelimitedOptions& options = {});

// One row, each field quoted only when it holds the delimiter, a quote or a line end,
// ended by a line feed; parse_delimited() reads it back field for field.
void write_csv_row(std::ostream& out, const std::vector<std::string>& fields, char delimiter = ',');

// Writes a whole comma-separated file beside `path` and renames it into place, so a failure
// never leaves half a table nor destroys an older one. Throws Error naming the file.
void write_csv_file(const std::string& path, const std::vector<std::string>& header,
                    const std::vector<std::vector<std::string>>& rows);

}  // namespace pondara
