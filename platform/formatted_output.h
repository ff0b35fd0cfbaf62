#pragma once
// Formatted text output with C printf semantics, as the report and summary formats are
// written: a format text may hold the sequences \t, \n and \\ (backslash letters, as the
// formats are written in the file-format tables), which become a tab, a line end and a
// backslash; %% is a percent sign. When a format is given more values than it has
// conversions, it is applied again to the remaining values until they are used up; output
// stops at the first conversion that has no value left.

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "matrix.h"
#include "whole_file.h"

namespace pondara {

// One value for a conversion: a number (for %f %e %g %d ...) or a text (for %s).
using FormatArg = std::variant<double, std::string_view>;

// Turns the backslash sequences \t, \n and \\ of a format text into their characters.
std::string expand_escapes(std::string_view format);

// Applies the (already expanded or not: escapes are expanded here) format to the values
// and returns the text. Supported conversions: d i f F e E g G s with flags, width and
// precision. NaN and infinities print as the C library prints them.
std::string format_values(std::string_view format, const std::vector<FormatArg>& values);
std::string format_values(std::string_view format, std::initializer_list<double> values);

// The elements of m consumed in column order (m(0,0), m(1,0), ...), the format reused.
std::string format_column_order(std::string_view format, const Matrix& m);

// One line per row: the format applied to each row's values in turn (row-major order).
std::string format_rows(std::string_view format, const Matrix& m);

// An output text file, written whole (platform/whole_file.h): a temporary file beside the
// final name, created empty (mode "w") and reopened for appending in text mode ("at"),
// renamed over the final name by close(). Every write goes through the append handle.
// close() reports a failed write; a TextFile destroyed without close() (an error thrown
// half way) removes its temporary file and leaves an older file of the name as it was.
class TextFile {
 public:
  // Throws Error "cannot create file: <reason>" naming the path.
  explicit TextFile(std::string path);
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile();

  void write(std::string_view format);
  void write(std::string_view format, std::initializer_list<double> values);
  void write(std::string_view format, const std::vector<FormatArg>& values);
  void write_rows(std::string_view format, const Matrix& m);
  void write_raw(std::string_view text);

  // Flushes, closes and puts the file in place; throws Error "cannot write file: <reason>"
  // on failure, when the older file is kept.
  void close();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::unique_ptr<FileReplacement> replacement_;
  std::FILE* handle_ = nullptr;
};

}  // namespace pondara
