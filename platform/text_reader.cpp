#include "text_reader.h"

#include <cerrno>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string_view>

#include "error.h"
#include "text.h"

namespace pondara {

// The whole file in one string: a 50-year hourly rain file is a few megabytes, and parsing
// from memory is far faster than reading field by field from a stream.
std::string read_text_file(const std::string& path) {
  // A folder opens like a file on POSIX, and then fails its first read with a message that
  // names nothing.
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) throw Error("is a folder, not a file", path);
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    if (errno == ENOENT || errno == ENOTDIR) throw Error("File not found.", path);
    throw Error(std::string("cannot open the file: ") + std::strerror(errno), path);
  }
  std::string text;
  // The buffer takes the file's size and one byte more, so that one read meets the end: a
  // fixed chunk would zero-fill a mebibyte for an 11-line soils table, and a fresh process
  // pays for every page of it. A file that grows meanwhile is read on in chunks.
  constexpr std::size_t chunk = std::size_t{1} << 20;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  std::size_t want = !ec && size < chunk * 1024 ? static_cast<std::size_t>(size) + 1 : chunk;
  std::size_t used = 0;
  for (;;) {
    text.resize(used + want);
    const std::size_t got = std::fread(text.data() + used, 1, want, file);
    used += got;
    if (got < want) break;
    want = chunk;
  }
  const bool failed = std::ferror(file) != 0;
  const int saved_errno = errno;
  std::fclose(file);
  if (failed) throw Error(std::string("cannot read file: ") + std::strerror(saved_errno), path);
  text.resize(used);
  // Files saved by Windows editors may start with a UTF-8 byte order mark.
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  return text;
}

namespace {

// Walks a text line by line; a last line without a line end still counts, and an empty
// text has no lines.
class LineCursor {
 public:
  explicit LineCursor(std::string_view text) : rest_(text) {}

  bool at_end() const { return rest_.empty(); }

  // The next line without its LF or CRLF end.
  std::string_view next() {
    const std::size_t end = rest_.find('\n');
    std::string_view line = rest_.substr(0, end);
    rest_ = end == std::string_view::npos ? std::string_view{} : rest_.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
  }

  void skip() {
    const std::size_t end = rest_.find('\n');
    rest_ = end == std::string_view::npos ? std::string_view{} : rest_.substr(end + 1);
  }

 private:
  std::string_view rest_;
};

// Where a parse problem is reported: the file and 1-based line and field.
struct FieldPlace {
  const std::string& path;
  long line;
  int field;
};

int to_field_number(std::size_t index) {
  constexpr auto most = static_cast<std::size_t>(std::numeric_limits<int>::max());
  return static_cast<int>(index < most ? index + 1 : most);
}

double parse_number(std::string_view field, const FieldPlace& place) {
  // No field holds a TAB (TABs part them), so the trim takes the spaces around a number.
  const std::string_view text = trimmed(field);
  // These files have always read "inf" and "nan"; the input checks judge them.
  const ReadNumber n = read_number(text, NumberRule{.non_finite = true});
  switch (n.problem) {
    case NumberProblem::none:
      return n.value;
    case NumberProblem::empty:
      throw Error("empty field", place.path, place.line, place.field);
    case NumberProblem::out_of_range:
      throw Error("number out of range: '" + std::string(text) + "'", place.path, place.line,
                  place.field);
    case NumberProblem::not_a_number:
      break;
  }
  throw Error("not a number: '" + std::string(text) + "'", place.path, place.line, place.field);
}

// Parses fields first_col..last_col of one line into out, skipping the earlier fields.
void parse_line(std::string_view line, std::size_t first_col, std::size_t last_col,
                const std::string& path, long line_number, std::vector<double>& out) {
  std::size_t col = 0;
  for (;; ++col) {
    const std::size_t tab = line.find('\t');
    if (col >= first_col) {
      const FieldPlace place{path, line_number, to_field_number(col)};
      out.push_back(parse_number(line.substr(0, tab), place));
    }
    if (col == last_col) return;
    if (tab == std::string_view::npos) break;
    line.remove_prefix(tab + 1);
  }
  throw Error("Internal size mismatch", path, line_number, to_field_number(col + 1));
}

// Room for the values of the range, bounded by what the file can hold: every value takes
// at least one character and one delimiter, whatever range was asked for.
std::size_t value_bound(std::size_t row_span, std::size_t cols, std::size_t file_size) {
  const std::size_t most = file_size / 2 + 1;
  const std::size_t rows = std::min(row_span, most - 1) + 1;
  return cols > most / rows ? most : rows * cols;
}

long to_line_number(std::size_t index) {
  constexpr auto most = static_cast<std::size_t>(std::numeric_limits<long>::max());
  return static_cast<long>(index < most ? index + 1 : most);
}

}  // namespace

Matrix read_numeric_range(const std::string& path, std::size_t first_row, std::size_t first_col,
                          std::size_t last_row, std::size_t last_col) {
  const std::string text = read_text_file(path);
  if (last_row < first_row || last_col < first_col) return Matrix{};
  Matrix m;
  m.cols = last_col - first_col + 1;
  m.values.reserve(value_bound(last_row - first_row, m.cols, text.size()));

  LineCursor lines(text);
  for (std::size_t row = 0;; ++row) {
    if (lines.at_end()) throw Error("Internal size mismatch", path, to_line_number(row));
    if (row < first_row) {
      lines.skip();
      continue;
    }
    parse_line(lines.next(), first_col, last_col, path, to_line_number(row), m.values);
    ++m.rows;
    if (row == last_row) break;
  }
  return m;
}

std::vector<std::string> read_string_list(const std::string& path, std::size_t max_elements) {
  const std::string text = read_text_file(path);
  std::vector<std::string> list;
  LineCursor lines(text);
  while (list.size() < max_elements && !lines.at_end()) {
    std::string_view line = lines.next();
    if (line.empty()) continue;
    for (;;) {
      const std::size_t tab = line.find('\t');
      list.emplace_back(line.substr(0, tab));
      if (tab == std::string_view::npos || list.size() == max_elements) break;
      line.remove_prefix(tab + 1);
    }
  }
  return list;
}

}  // namespace pondara
