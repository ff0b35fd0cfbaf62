// File names, date texts, console display and the error type.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <ctime>
#include <limits>
#include <sstream>
#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/error.h"
#include "platform/file_names.h"
#include "tests/platform/temp_dir.h"

namespace pondara {
namespace {

// ---------------------------------------------------------------------------------------
// concat_file_name

TEST(ConcatFileName, DropsTrailingBlanksOfEveryPart) {
  EXPECT_EQ(concat_file_name({"run1  ", ".txt"}), "run1.txt");
  EXPECT_EQ(concat_file_name({"out/ ", "site ", "3  ", ".txt   "}), "out/site3.txt");
  EXPECT_EQ(concat_file_name({"    ", ".txt"}), ".txt");
  EXPECT_EQ(concat_file_name({}), "");
}

TEST(ConcatFileName, ChangesNothingElse) {
  EXPECT_EQ(concat_file_name({"  lead", "x"}), "  leadx");  // leading blanks stay
  EXPECT_EQ(concat_file_name({"a b", ".txt"}), "a b.txt");  // inner blanks stay
  EXPECT_EQ(concat_file_name({"tab\t", "x"}), "tab\tx");    // only spaces are blanks
  EXPECT_EQ(concat_file_name({"run.txt", ".txt"}), "run.txt.txt");
}

// ---------------------------------------------------------------------------------------
// The one guard of outputs against inputs

TEST(CheckOutputs, RefusesEveryNameThatReachesAnInput) {
  const testing::TempDir dir;
  const std::string input = dir.write("rain.txt", "0\t0\t0\n");
  const std::string other = dir.write("other.txt", "x");
  namespace fs = std::filesystem;
  fs::create_symlink("rain.txt", dir.path() / "link.pdf");
  fs::create_hard_link(input, dir.path() / "hard.pdf");
  fs::create_directories(dir.path() / "sub");
  const std::string dotted = (dir.path() / "sub" / ".." / "rain.txt").string();
  for (const std::string& out : {input, dir.file("link.pdf"), dir.file("hard.pdf"), dotted}) {
    SCOPED_TRACE(out);
    try {
      check_outputs({{"--output", dir.file("page.html")}, {"--pdf", out}}, {other, input});
      ADD_FAILURE() << "not refused";
    } catch (const Error& e) {
      EXPECT_EQ(e.detail(), "--pdf '" + out + "' would replace the input file '" + input +
                                "': choose another name");
    }
  }
  // Two outputs naming one file: the later would leave only itself.
  try {
    check_outputs({{"--output", dir.file("page.html")}, {"--pdf", dir.file("page.html")}}, {});
    ADD_FAILURE() << "not refused";
  } catch (const Error& e) {
    EXPECT_EQ(e.detail(), "--pdf '" + dir.file("page.html") + "' and --output '" +
                              dir.file("page.html") + "' are the same file: choose another name");
  }
  // New names, empty options and a link to no input pass.
  fs::create_symlink("nowhere.txt", dir.path() / "dangling.pdf");
  EXPECT_NO_THROW(check_outputs(
      {{"--output", dir.file("new.html")}, {"--pdf", ""}, {"--xlsx", dir.file("dangling.pdf")}},
      {input, other}));
  EXPECT_FALSE(same_file(dir.file("new.html"), dir.file("new.pdf")));
}

// ---------------------------------------------------------------------------------------
// Dates

std::tm make_tm(int year, int month0, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month0;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

TEST(DateText, WorkedExample) {
  EXPECT_EQ(date_text(make_tm(2004, 2, 7, 14, 5, 9)), "07-Mar-2004 14:05:09");
  EXPECT_EQ(date_text(make_tm(1999, 11, 31, 23, 59, 59)), "31-Dec-1999 23:59:59");
  EXPECT_EQ(date_text(make_tm(2030, 0, 1, 0, 0, 0)), "01-Jan-2030 00:00:00");
}

TEST(DateText, EnglishMonthNames) {
  const char* names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int m = 0; m < 12; ++m) {
    EXPECT_EQ(date_text(make_tm(2020, m, 15, 12, 30, 45)),
              std::string("15-") + names[m] + "-2020 12:30:45");
  }
}

TEST(DateText, InvalidMonthThrows) {
  EXPECT_THROW(date_text(make_tm(2020, 12, 1, 0, 0, 0)), Error);
  EXPECT_THROW(date_text(make_tm(2020, -1, 1, 0, 0, 0)), Error);
}

TEST(CurrentDateText, HasTheDateShape) {
  const std::string text = current_date_text();
  // dd-mmm-yyyy HH:MM:SS: digits (d), separators as written, an English month (m).
  const std::string shape = "dd-mmm-dddd dd:dd:dd";
  ASSERT_EQ(text.size(), shape.size()) << text;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (shape[i] == 'd') {
      EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(text[i]))) << text;
    } else if (shape[i] != 'm') {
      EXPECT_EQ(text[i], shape[i]) << text;
    }
  }
  const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
  const std::size_t month_at = months.find(text.substr(3, 3));
  EXPECT_NE(month_at, std::string::npos) << text;
  EXPECT_EQ(month_at % 3, 0u) << text;
  EXPECT_GE(std::stoi(text.substr(7, 4)), 2024);
}

TEST(CpuTime, GrowsWhileTheProcessComputes) {
  const double start = cpu_time_seconds();
  EXPECT_GE(start, 0.0);
  // Spin until the clock moves; the bound only guards against a clock that never does.
  volatile double sink = 0.0;
  double now = start;
  for (long i = 0; i < 4'000'000'000L && now <= start; ++i) {
    sink = sink + std::sqrt(static_cast<double>(i));
    if (i % 100000 == 0) now = cpu_time_seconds();
  }
  EXPECT_GT(now, start);
}

// ---------------------------------------------------------------------------------------
// Console

TEST(LongFormat, FifteenSignificantDigits) {
  const struct {
    double value;
    const char* text;
  } cases[] = {{0.1, "0.1"},
               {1.0 / 3.0, "0.333333333333333"},
               {2.0 / 3.0, "0.666666666666667"},
               {-1234.5, "-1234.5"},
               {1e20, "1e+20"},
               {123456789012345678.0, "1.23456789012346e+17"},
               {1e-5, "1e-05"},
               {0.0, "0"}};
  for (const auto& c : cases) EXPECT_EQ(long_format(c.value), c.text);
}

TEST(DisplayLong, NameEqualsValue) {
  std::ostringstream out;
  display_long(out, "F", 2.5);
  display_long(out, "rate", 1.0 / 3.0);
  EXPECT_EQ(out.str(), "F = 2.5\nrate = 0.333333333333333\n");
}

// ---------------------------------------------------------------------------------------
// Error

struct ErrorCase {
  const char* detail;
  const char* file;
  long line;
  int field;
  int run;
  const char* what;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << "'" << c.what << "'"; }

class ErrorText : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorText, ComposesKnownParts) {
  const ErrorCase c = GetParam();
  const Error e(c.detail, c.file, c.line, c.field, c.run);
  EXPECT_STREQ(e.what(), c.what);
  EXPECT_EQ(e.detail(), c.detail);
  EXPECT_EQ(e.file(), c.file);
  EXPECT_EQ(e.line(), c.line);
  EXPECT_EQ(e.field(), c.field);
  EXPECT_EQ(e.run(), c.run);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorText,
    ::testing::Values(ErrorCase{"not a number: 'abc'", "rain/x.txt", 12, 2, 3,
                                "run 3: rain/x.txt, line 12, field 2: not a number: 'abc'"},
                      ErrorCase{"File not found.", "", 0, 0, 0, "File not found."},
                      ErrorCase{"File not found.", "soils.txt", 0, 0, 0,
                                "soils.txt: File not found."},
                      ErrorCase{"Internal size mismatch", "r.txt", 7, 0, 0,
                                "r.txt, line 7: Internal size mismatch"},
                      ErrorCase{"empty field", "", 4, 1, 0, "line 4, field 1: empty field"},
                      ErrorCase{"bad", "", 0, 5, 2, "run 2: field 5: bad"},
                      ErrorCase{"overflow", "", 0, 0, 9, "run 9: overflow"}));

TEST(Error, InRunAddsTheRunAndKeepsTheRest) {
  const Error original("empty field", "a.txt", 3, 2);
  const Error in_run = original.in_run(4);
  EXPECT_STREQ(in_run.what(), "run 4: a.txt, line 3, field 2: empty field");
  EXPECT_EQ(in_run.run(), 4);
  EXPECT_EQ(in_run.detail(), "empty field");
  EXPECT_EQ(in_run.file(), "a.txt");
  EXPECT_EQ(in_run.line(), 3);
  EXPECT_EQ(in_run.field(), 2);
  EXPECT_STREQ(original.what(), "a.txt, line 3, field 2: empty field");  // untouched
}

TEST(Error, IsARuntimeError) {
  try {
    throw Error("disk full", "out.txt");
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "out.txt: disk full");
  }
}

}  // namespace
}  // namespace pondara
