#include "installer/line_input.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

namespace pondara::installer {
namespace {

using Status = EntryLine::Status;

// A temporary stream holding `content`, rewound for reading.
class InputStream {
 public:
  explicit InputStream(const std::string& content) : file_(std::tmpfile()) {
    std::fwrite(content.data(), 1, content.size(), file_);
    std::rewind(file_);
  }
  ~InputStream() { std::fclose(file_); }
  InputStream(const InputStream&) = delete;
  InputStream& operator=(const InputStream&) = delete;
  std::FILE* get() const { return file_; }

 private:
  std::FILE* file_;
};

struct LineCase {
  const char* name;
  std::string input;
  Status status;
  std::string text;
  int next;  // the character the following read sees
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class ReadEntryLine : public testing::TestWithParam<LineCase> {};

TEST_P(ReadEntryLine, StripsOnlyARealLineEnd) {
  const auto& c = GetParam();
  InputStream in(c.input);
  const EntryLine line = read_entry_line(in.get(), 8);
  EXPECT_EQ(line.status, c.status);
  EXPECT_EQ(line.text, c.text);
  EXPECT_EQ(std::fgetc(in.get()), c.next);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadEntryLine,
    testing::Values(LineCase{"lf", "libs\nX", Status::ok, "libs", 'X'},
                    LineCase{"crlf", "libs\r\nX", Status::ok, "libs", 'X'},
                    LineCase{"no_line_end_keeps_last_char", "libs", Status::ok, "libs", EOF},
                    LineCase{"lone_cr_is_kept_without_lf", "libs\r", Status::ok, "libs\r", EOF},
                    LineCase{"inner_cr_kept", "a\rb\n", Status::ok, "a\rb", EOF},
                    LineCase{"empty_line", "\nX", Status::ok, "", 'X'},
                    LineCase{"end_of_input", "", Status::end_of_input, "", EOF},
                    LineCase{"exactly_the_limit", "12345678\nX", Status::ok, "12345678", 'X'},
                    LineCase{"limit_with_crlf", "12345678\r\nX", Status::ok, "12345678", 'X'},
                    LineCase{"one_over", "123456789\nX", Status::too_long, "", 'X'},
                    LineCase{"far_over_consumes_the_line", std::string(5000, 'a') + "\nX",
                             Status::too_long, "", 'X'},
                    LineCase{"over_without_line_end", "123456789", Status::too_long, "", EOF}),
    [](const testing::TestParamInfo<LineCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace pondara::installer
