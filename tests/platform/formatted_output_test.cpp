#include "platform/formatted_output.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "expect_error.h"
#include "temp_dir.h"
#include "visible_text.h"

namespace pondara {
namespace {

using testing::TempDir;
using testing::thrown_error;
using testing::visible;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The C library's own output, the oracle for single passes of a format. Passing more
// arguments than the format converts is allowed in C.
std::string c_printf(const char* format, double a, double b) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format, a, b);
  return buffer;
}

// ---------------------------------------------------------------------------------------
// expand_escapes

struct EscapeCase {
  const char* written;
  const char* expanded;
};

void PrintTo(const EscapeCase& c, std::ostream* os) { *os << "'" << c.written << "'"; }

class ExpandEscapes : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(ExpandEscapes, TurnsBackslashLettersIntoCharacters) {
  EXPECT_EQ(expand_escapes(GetParam().written), GetParam().expanded);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExpandEscapes,
    ::testing::Values(EscapeCase{R"(a\tb)", "a\tb"}, EscapeCase{R"(\n)", "\n"},
                      EscapeCase{R"(x\\y)", R"(x\y)"},
                      // An escaped backslash followed by t is a backslash and a t.
                      EscapeCase{R"(\\t)", R"(\t)"}, EscapeCase{R"(\\\n)", "\\\n"},
                      // Other sequences and a lone trailing backslash stay as written.
                      EscapeCase{R"(\r\x)", R"(\r\x)"}, EscapeCase{R"(end\)", R"(end\)"},
                      EscapeCase{"%6.3f%%", "%6.3f%%"}, EscapeCase{"", ""}));

// ---------------------------------------------------------------------------------------
// format_values against the C library

struct OracleCase {
  const char* written;   // as in the file-format tables (backslash letters)
  const char* c_format;  // the same format as a C string
  double a;
  double b;
};

void PrintTo(const OracleCase& c, std::ostream* os) {
  *os << "'" << c.written << "' " << c.a << " " << c.b;
}

class FormatValuesOracle : public ::testing::TestWithParam<OracleCase> {};

TEST_P(FormatValuesOracle, MatchesSnprintf) {
  const OracleCase c = GetParam();
  const int conversions = [&] {
    int n = 0;
    for (const char* p = c.c_format; *p != '\0'; ++p) {
      if (*p == '%') {
        if (p[1] == '%') {
          ++p;
        } else {
          ++n;
        }
      }
    }
    return n;
  }();
  const std::vector<FormatArg> values =
      conversions == 1 ? std::vector<FormatArg>{c.a} : std::vector<FormatArg>{c.a, c.b};
  EXPECT_EQ(format_values(c.written, values), c_printf(c.c_format, c.a, c.b));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatValuesOracle,
    ::testing::Values(
        OracleCase{R"(%6.3f\t %6.0f\n)", "%6.3f\t %6.0f\n", 3.14159, 2.5},
        OracleCase{R"(%6.3f\t %6.0f\n)", "%6.3f\t %6.0f\n", -1234.56789, 3.5},
        OracleCase{"%-4.0f|", "%-4.0f|", 7.5, 0}, OracleCase{"%-4.0f|", "%-4.0f|", 123456.0, 0},
        OracleCase{"%5.1f", "%5.1f", 0.05, 0}, OracleCase{"%5.1f", "%5.1f", -0.05, 0},
        OracleCase{"%e", "%e", 6.02214076e23, 0}, OracleCase{"%E", "%E", -1e-300, 0},
        OracleCase{"%g", "%g", 1e-5, 0}, OracleCase{"%g", "%g", 123456789.0, 0},
        OracleCase{"%G", "%G", 1e-10, 0}, OracleCase{"%.10g", "%.10g", 2.0 / 3.0, 0},
        OracleCase{"%+08.2f", "%+08.2f", 3.14159, 0}, OracleCase{"% .3e", "% .3e", 42.0, 0},
        OracleCase{"%#.0f", "%#.0f", 3.0, 0}, OracleCase{"%F", "%F", 1.5, 0},
        OracleCase{"%.f", "%.f", 2.5, 0}, OracleCase{"%lf", "%lf", 0.1, 0},
        OracleCase{"[%12.4e]", "[%12.4e]", 1.0 / 3.0, 0},
        OracleCase{"%5.1f%%", "%5.1f%%", 12.34, 0}, OracleCase{"%f %f", "%f %f", kNaN, -kNaN},
        OracleCase{"%e|%g", "%e|%g", kInf, -kInf},
        OracleCase{"%8.2f|%-8.3e|", "%8.2f|%-8.3e|", -kInf, kNaN},
        OracleCase{"%G %E", "%G %E", kNaN, kInf}));

// %d and %i take doubles: whole numbers print as integers, others as %e with the same
// flags and width.
struct IntegerCase {
  const char* format;
  double value;
  std::string expected;
};

void PrintTo(const IntegerCase& c, std::ostream* os) { *os << "'" << c.format << "' " << c.value; }

class FormatValuesInteger : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(FormatValuesInteger, PrintsWholeNumbersAsIntegers) {
  const IntegerCase c = GetParam();
  EXPECT_EQ(format_values(c.format, {c.value}), c.expected);
}

std::string c_int(const char* format, long long v) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, format, v);
  return buffer;
}

INSTANTIATE_TEST_SUITE_P(Cases, FormatValuesInteger,
                         ::testing::Values(IntegerCase{"%d", 42.0, c_int("%lld", 42)},
                                           IntegerCase{"%i", -7.0, c_int("%lld", -7)},
                                           IntegerCase{"%5d|", -7.0, c_int("%5lld|", -7)},
                                           IntegerCase{"%-5d|", 12.0, c_int("%-5lld|", 12)},
                                           IntegerCase{"%05d", 12.0, c_int("%05lld", 12)},
                                           IntegerCase{"%+d", 3.0, c_int("%+lld", 3)},
                                           IntegerCase{"%.3d", 5.0, c_int("%.3lld", 5)},
                                           IntegerCase{"%d", 8760.0 * 50, c_int("%lld", 438000)},
                                           IntegerCase{"%d", 1e20, "100000000000000000000"},
                                           IntegerCase{"%d", 1.5, c_printf("%e", 1.5, 0)},
                                           IntegerCase{"%+12d|", -2.25,
                                                       c_printf("%+12e|", -2.25, 0)},
                                           IntegerCase{"%d", kNaN, c_printf("%e", kNaN, 0)},
                                           IntegerCase{"%d", -kInf, c_printf("%e", -kInf, 0)}));

TEST(FormatValues, TextConversion) {
  const std::vector<FormatArg> values{std::string_view("abc")};
  char expected[64];
  std::snprintf(expected, sizeof expected, "%10s \n", "abc");
  EXPECT_EQ(format_values(R"(%10s \n)", values), expected);
  std::snprintf(expected, sizeof expected, "[%-6.2s]", "abc");
  EXPECT_EQ(format_values("[%-6.2s]", values), expected);
}

TEST(FormatValues, MixedTextAndNumbers) {
  const std::vector<FormatArg> values{std::string_view("run1"), 2.5, std::string_view("run2"),
                                      10.0};
  EXPECT_EQ(format_values(R"(%s\t%4.1f\n)", values), "run1\t 2.5\nrun2\t10.0\n");
}

// ---------------------------------------------------------------------------------------
// Reusing the format, and where output stops

struct ReuseCase {
  const char* format;
  std::vector<double> values;
  std::string expected;
};

void PrintTo(const ReuseCase& c, std::ostream* os) {
  *os << "'" << c.format << "' with " << c.values.size() << " values";
}

class FormatValuesReuse : public ::testing::TestWithParam<ReuseCase> {};

TEST_P(FormatValuesReuse, ReusesFormatAndStopsAtFirstConversionWithoutValue) {
  const ReuseCase& c = GetParam();
  std::vector<FormatArg> values(c.values.begin(), c.values.end());
  EXPECT_EQ(format_values(c.format, values), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatValuesReuse,
    ::testing::Values(ReuseCase{"%g,", {1, 2, 3}, "1,2,3,"},
                      ReuseCase{R"(%g %g\n)", {1, 2, 3, 4}, "1 2\n3 4\n"},
                      // The third value's pass stops at the conversion that has none left; the
                      // literal text before it is written.
                      ReuseCase{R"(%g %g\n)", {1, 2, 3}, "1 2\n3 "},
                      ReuseCase{R"(<%g> and <%g>\n)", {5}, "<5> and <"},
                      // No values: the literal text up to the first conversion.
                      ReuseCase{"head %g tail", {}, "head "}, ReuseCase{"%g tail", {}, ""},
                      // No conversions: written once, whatever the values.
                      ReuseCase{R"(title\n)", {}, "title\n"},
                      ReuseCase{R"(title\n)", {1, 2}, "title\n"},
                      ReuseCase{"100%% of %g%%\\n", {7, 8}, "100% of 7%\n100% of 8%\n"}));

TEST(FormatValues, InitializerListMatchesVector) {
  EXPECT_EQ(format_values(R"(%g\t)", {1.5, -2.0}), "1.5\t-2\t");
}

// ---------------------------------------------------------------------------------------
// Matrices

Matrix three_by_two() {
  Matrix m(3, 2);
  m.values = {1, 2, 3, 4, 5, 6};  // rows (1 2) (3 4) (5 6)
  return m;
}

TEST(FormatMatrix, RowsOneLineEach) {
  EXPECT_EQ(format_rows(R"(%g\t%g\n)", three_by_two()), "1\t2\n3\t4\n5\t6\n");
  // A format for one value is reused element by element in row order.
  EXPECT_EQ(format_rows(R"(%g\n)", three_by_two()), "1\n2\n3\n4\n5\n6\n");
}

TEST(FormatMatrix, ColumnOrder) {
  EXPECT_EQ(format_column_order(R"(%g\t%g\n)", three_by_two()), "1\t3\n5\t2\n4\t6\n");
  EXPECT_EQ(format_column_order(R"(%g %g %g\n)", three_by_two()), "1 3 5\n2 4 6\n");
}

TEST(FormatMatrix, EmptyMatrixWritesLeadingText) {
  EXPECT_EQ(format_rows("total %g\n", Matrix{}), "total ");
}

// ---------------------------------------------------------------------------------------
// Format errors

struct FormatErrorCase {
  const char* format;
  std::vector<FormatArg> values;
  const char* detail;
};

void PrintTo(const FormatErrorCase& c, std::ostream* os) { *os << "'" << c.format << "'"; }

class FormatValuesError : public ::testing::TestWithParam<FormatErrorCase> {};

TEST_P(FormatValuesError, Throws) {
  const FormatErrorCase& c = GetParam();
  const Error e = thrown_error([&] { format_values(c.format, c.values); });
  EXPECT_EQ(e.detail(), c.detail);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatValuesError,
    ::testing::Values(
        FormatErrorCase{
            "%6.2f", {std::string_view("x")}, "a text given to the number conversion '%6.2f'"},
        FormatErrorCase{
            "%d", {std::string_view("x")}, "a text given to the number conversion '%d'"},
        FormatErrorCase{"%g %s", {1.0, 2.0}, "a number given to the text conversion '%s'"},
        FormatErrorCase{"%x", {1.0}, "unsupported conversion in a format: '%x'"},
        FormatErrorCase{"%*d", {1.0}, "unsupported conversion in a format: '%*'"},
        FormatErrorCase{
            "total %5.", {1.0}, "incomplete conversion at the end of a format: '%5.'"}));

// ---------------------------------------------------------------------------------------
// TextFile

TEST(TextFile, WritesAllKindsOfOutput) {
  TempDir dir;
  const std::string path = dir.file("out.txt");
  TextFile file(path);
  EXPECT_EQ(file.path(), path);
  file.write(R"(Report\n)");
  file.write(R"(%g\t%g\n)", {1.0, 2.0});
  file.write(R"(%s=%g\n)", std::vector<FormatArg>{std::string_view("k"), 0.5});
  file.write_rows(R"(%g;%g\n)", three_by_two());
  file.write_raw(R"(raw\t%d)");
  file.close();
  EXPECT_EQ(TempDir::read(path),
            "Report\n1\t2\nk=0.5\n1;2\n3;4\n5;6\n"
            R"(raw\t%d)");
}

TEST(TextFile, ReplacesAnExistingFile) {
  TempDir dir;
  const std::string path = dir.write("out.txt", "old content that is longer\n");
  TextFile file(path);
  file.write_raw("new\n");
  file.close();
  EXPECT_EQ(TempDir::read(path), "new\n");
}

// Destroyed without close(), as when an error is thrown half way through: the text is
// incomplete, so an older file stays as it was and no new one appears.
TEST(TextFile, DestroyedWithoutCloseKeepsTheOlderFile) {
  TempDir dir;
  const std::string older = dir.write("older.txt", "older\n");
  const std::string absent = dir.file("absent.txt");
  {
    TextFile replacing(older);
    TextFile creating(absent);
    replacing.write_raw("half of the new text");
    creating.write_raw("half of the new text");
  }
  EXPECT_EQ(TempDir::read(older), "older\n");
  EXPECT_FALSE(std::filesystem::exists(absent));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(TextFile, CannotCreate) {
  TempDir dir;
  const std::string path = dir.file("no_such_folder/out.txt");
  const Error e = thrown_error([&] { TextFile file(path); });
  EXPECT_EQ(e.detail(), std::string("cannot create file: ") + std::strerror(ENOENT));
  EXPECT_EQ(e.file(), path);
}

TEST(TextFile, WriteAfterCloseThrows) {
  TempDir dir;
  const std::string path = dir.file("out.txt");
  TextFile file(path);
  file.close();
  file.close();  // closing twice is harmless
  const Error e = thrown_error([&] { file.write_raw("late"); });
  EXPECT_EQ(e.detail(), "cannot write file: the file is closed");
  EXPECT_EQ(e.file(), path);
}

TEST(TextFile, FailedWriteIsReportedByClose) {
  const std::string path = "/dev/full";  // accepts opening, refuses every byte
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no " << path << " here";
  TextFile file(path);
  file.write_raw(std::string(1 << 16, 'x'));
  const Error e = thrown_error([&] { file.close(); });
  EXPECT_EQ(e.detail(), std::string("cannot write file: ") + std::strerror(ENOSPC));
  EXPECT_EQ(e.file(), path);
}

}  // namespace
}  // namespace pondara
