#pragma once
// Readers of tab-delimited text files: the run-definition file, the rainfall files and the
// soils table. Errors keep the texts users know ("File not found.", "Internal size
// mismatch") and add the file, line and field.

#include <cstddef>
#include <string>
#include <vector>

#include "matrix.h"

namespace pondara {

// The whole file as text, a UTF-8 byte order mark dropped: what every reader of outside
// files starts from. Throws Error naming the file: "is a folder, not a file", "File not
// found." when it cannot be opened, "cannot read file: <reason>".
std::string read_text_file(const std::string& path);

// Reads rows first_row..last_row and fields first_col..last_col (0-based, inclusive) of a
// tab-delimited file into a matrix. Lines before first_row and fields before first_col are
// skipped without being parsed; later lines and fields are ignored. Line ends may be LF or
// CRLF; blanks around a number are allowed.
// Throws Error:
//  - "File not found." when the file cannot be opened;
//  - "Internal size mismatch" when the file has fewer lines than last_row + 1 (naming the
//    line that is missing) or a line in the range has fewer fields than last_col + 1;
//  - "empty field" / "not a number: '<text>'" for a field inside the range that does not
//    hold a number, and "number out of range: '<text>'" for one beyond the range of a
//    double (1e999, 1e-400), naming line and field (1-based).
// An empty range (last_row < first_row or last_col < first_col) gives an empty matrix.
Matrix read_numeric_range(const std::string& path, std::size_t first_row, std::size_t first_col,
                          std::size_t last_row, std::size_t last_col);

// Reads a tab-delimited file as a list of texts in file order, line by line, left to right,
// stopping after max_elements. Every tab-separated field of a non-empty line is one element,
// an empty field included (a line with k tabs gives k + 1 elements); an empty line gives
// none. A trailing CR of a CRLF line end is not part of the last field.
// Throws Error "File not found." when the file cannot be opened.
std::vector<std::string> read_string_list(const std::string& path, std::size_t max_elements);

}  // namespace pondara
