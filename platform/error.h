#pragma once
// The one error type of Pondara: what went wrong and where (run, file, line, field).
// It is thrown by the libraries and caught only at the program's edges (command line,
// window), which show what() to the user.

#include <stdexcept>
#include <string>

namespace pondara {

class Error : public std::runtime_error {
 public:
  // detail: what went wrong, e.g. "File not found."; file/line/field: where, 0 = unknown.
  explicit Error(std::string detail, std::string file = {}, long line = 0, int field = 0,
                 int run = 0);

  const std::string& detail() const noexcept { return detail_; }
  const std::string& file() const noexcept { return file_; }
  long line() const noexcept { return line_; }   // 1-based line of the file, 0 = none
  int field() const noexcept { return field_; }  // 1-based field of the line, 0 = none
  int run() const noexcept { return run_; }      // 1-based run of a batch, 0 = none

  // The same error, told as happening in run `run` of a batch.
  Error in_run(int run) const;

 private:
  std::string detail_;
  std::string file_;
  long line_;
  int field_;
  int run_;
};

}  // namespace pondara
