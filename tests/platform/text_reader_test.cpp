/*
 * Checks two readers, read_numeric_range for a rectangular block of numbers and read_string_list
 * for a flat list of fields, on tab-separated files that each test writes into its own TempDir.
 * Successful reads are compared with the expected shape and values. For failures, thrown_error
 * hands back the Error, whose detail, file, line and field are compared one by one. Ranges are
 * passed 0-based with both ends included, while errors count lines and fields from 1, so the
 * expected numbers shift by one between the two.
 */
#include "platform/text_reader.h"

#include <gtest/gtest.h>

#include <cmath>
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

// ---------------------------------------------------------------------------------------
// read_numeric_range: what is read

TEST(ReadNumericRange, ReadsOnlyTheRange) {
  TempDir dir;
  // The header line, the label column and the comment column are outside the range and
  // hold no numbers; the line after the range is not even well formed.
  const std::string path = dir.write("rain.txt",
                                     "time\tprecip\tpet\tnote\n"
                                     "a\t0.0\t0.5\tdry\n"
                                     "b\t1.25\t0.25\twet\n"
                                     "c\t-3\t1e-2\n"
                                     "garbage\n");
  // The arguments are first row, first column, last row, last column: rows 1 to 3 and columns 1 to
  // 2 give a 3 by 2 matrix.
  const Matrix m = read_numeric_range(path, 1, 1, 3, 2);
  ASSERT_EQ(m.rows, 3u);
  ASSERT_EQ(m.cols, 2u);
  // Values are stored row by row, so the two fields of a line stand next to each other.
  EXPECT_EQ(m.values, (std::vector<double>{0.0, 0.5, 1.25, 0.25, -3.0, 0.01}));
}

TEST(ReadNumericRange, SingleCell) {
  TempDir dir;
  const std::string path = dir.write("one.txt", "1\t2\t3\n4\t5\t6\n");
  // Equal first and last indices select one cell: row 1, column 2 is the third field of the second
  // line, 6.
  const Matrix m = read_numeric_range(path, 1, 2, 1, 2);
  ASSERT_EQ(m.rows, 1u);
  // The shape is asserted first, so a wrong size ends the test before the element access below.
  ASSERT_EQ(m.cols, 1u);
  EXPECT_EQ(m(0, 0), 6.0);
}

TEST(ReadNumericRange, LineEndsAndBlanks) {
  TempDir dir;
  // CRLF line ends, blanks around numbers, a leading plus and no line end on the last line.
  const std::string path = dir.write("crlf.txt",
                                     "  1.5 \t 2\r\n"
                                     "+3\t4.  \r\n"
                                     ".5\t-6e1");
  // The CR has to go along with the blanks before it, or the field "4.  " would not read as 4; the
  // last row is complete although no line end follows it.
  const Matrix m = read_numeric_range(path, 0, 0, 2, 1);
  EXPECT_EQ(m.values, (std::vector<double>{1.5, 2.0, 3.0, 4.0, 0.5, -60.0}));
}

// The batch's files have always read these through the one number rule's option; the input
// checks, not the reader, judge them.
TEST(ReadNumericRange, ReadsInfinityAndNanAsTheBatchAlwaysHas) {
  TempDir dir;
  const std::string path = dir.write("odd.txt", "inf\t-Infinity\t +nan \t1e-5\n");
  const Matrix m = read_numeric_range(path, 0, 0, 0, 3);
  // isinf ignores the sign, so the comparison with zero tells the two infinities apart. NaN equals
  // nothing, itself included, which rules out comparing the whole value vector here.
  EXPECT_TRUE(std::isinf(m(0, 0)) && m(0, 0) > 0);
  EXPECT_TRUE(std::isinf(m(0, 1)) && m(0, 1) < 0);
  EXPECT_TRUE(std::isnan(m(0, 2)));
  EXPECT_EQ(m(0, 3), 1e-5);
}

TEST(ReadNumericRange, EmptyRangeGivesEmptyMatrix) {
  TempDir dir;
  const std::string path = dir.write("x.txt", "1\n");
  // A last row one before the first means no rows (0 - 1 + 1 = 0) and is no error, even though the
  // file has a line.
  const Matrix m = read_numeric_range(path, 1, 0, 0, 0);
  EXPECT_EQ(m.rows, 0u);
  EXPECT_TRUE(m.values.empty());
}

// ---------------------------------------------------------------------------------------
// read_numeric_range: errors

TEST(ReadNumericRange, MissingFile) {
  TempDir dir;
  // file() only builds the path and creates nothing, so the reader meets a name that does not
  // exist.
  const std::string path = dir.file("absent.txt");
  const Error e = thrown_error([&] { read_numeric_range(path, 0, 0, 0, 0); });
  EXPECT_EQ(e.detail(), "File not found.");
  EXPECT_EQ(e.file(), path);
  // With no line to name, the message goes straight from the path to the detail.
  EXPECT_EQ(std::string(e.what()), path + ": File not found.");
}

struct ShortFileCase {
  const char* content;
  // 0-based last row of a range that starts at row 0, column 0.
  std::size_t last_row;
  long missing_line;  // 1-based
};

// GoogleTest finds this by argument-dependent lookup and uses it to describe the parameter. Adding
// 1 turns the row into the 1-based line number that the errors use.
void PrintTo(const ShortFileCase& c, std::ostream* os) {
  *os << "'" << visible(c.content) << "' to line " << c.last_row + 1;
}

class ReadNumericRangeShortFile : public ::testing::TestWithParam<ShortFileCase> {};

TEST_P(ReadNumericRangeShortFile, NamesTheMissingLine) {
  TempDir dir;
  const ShortFileCase c = GetParam();
  const std::string path = dir.write("short.txt", c.content);
  const Error e = thrown_error([&] { read_numeric_range(path, 0, 0, c.last_row, 0); });
  EXPECT_EQ(e.detail(), "Internal size mismatch");
  EXPECT_EQ(e.file(), path);
  EXPECT_EQ(e.line(), c.missing_line);
  // Field 0 means that the line as a whole is missing, not one of its fields.
  EXPECT_EQ(e.field(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadNumericRangeShortFile,
                         ::testing::Values(ShortFileCase{"", 0, 1},  // empty file: no lines at all
                                           ShortFileCase{"1\n2\n3\n", 5,
                                                         4},  // final line end opens no line
                                           ShortFileCase{"1\n2\n3", 3, 4},  // no final line end
                                           ShortFileCase{"1\r\n2\r\n", 2, 3}));

TEST(ReadNumericRange, TooFewFieldsNamesLineAndField) {
  TempDir dir;
  const std::string path = dir.write("fields.txt", "1\t2\t3\n4\t5\n7\t8\t9\n");
  const Error e = thrown_error([&] { read_numeric_range(path, 0, 1, 2, 2); });
  EXPECT_EQ(e.detail(), "Internal size mismatch");
  EXPECT_EQ(e.line(), 2);
  EXPECT_EQ(e.field(), 3);
}

struct BadFieldCase {
  const char* line;  // the second line of the file; the range is its fields 1..3
  int field;         // 1-based
  const char* detail;
};

void PrintTo(const BadFieldCase& c, std::ostream* os) { *os << "'" << visible(c.line) << "'"; }

class ReadNumericRangeBadField : public ::testing::TestWithParam<BadFieldCase> {};

TEST_P(ReadNumericRangeBadField, NamesFileLineAndField) {
  TempDir dir;
  const BadFieldCase c = GetParam();
  const std::string path = dir.write("bad.txt", std::string("1\t2\t3\n") + c.line + "\n");
  const Error e = thrown_error([&] { read_numeric_range(path, 0, 0, 1, 2); });
  EXPECT_EQ(e.detail(), c.detail);
  EXPECT_EQ(e.file(), path);
  EXPECT_EQ(e.line(), 2);
  EXPECT_EQ(e.field(), c.field);
  EXPECT_EQ(std::string(e.what()),
            path + ", line 2, field " + std::to_string(c.field) + ": " + c.detail);
}

// A field of blanks, or of a lone CR, counts as empty. The quoted text is the field without its
// surrounding blanks, so " 12abc " is reported as '12abc', while a blank inside, as in '2 3',
// stays and makes the field invalid. A well-formed number too large for a double has its own
// message.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadNumericRangeBadField,
    ::testing::Values(BadFieldCase{"1\t\t3", 2, "empty field"},
                      BadFieldCase{"1\t   \t3", 2, "empty field"},
                      BadFieldCase{"1\t2\t", 3, "empty field"},
                      BadFieldCase{"1\t2\t\r", 3, "empty field"},
                      BadFieldCase{"abc\t2\t3", 1, "not a number: 'abc'"},
                      BadFieldCase{"1\t 12abc \t3", 2, "not a number: '12abc'"},
                      BadFieldCase{"1\t2\t1.2.3", 3, "not a number: '1.2.3'"},
                      BadFieldCase{"1\t1,5\t3", 2, "not a number: '1,5'"},
                      BadFieldCase{"1\t2\t--1", 3, "not a number: '--1'"},
                      BadFieldCase{"1\t2\t+-1", 3, "not a number: '+-1'"},
                      BadFieldCase{"1\t2 3\t3", 2, "not a number: '2 3'"},
                      BadFieldCase{"1e999\t2\t3", 1, "number out of range: '1e999'"}));

TEST(ReadNumericRange, EmptyLineInsideTheRange) {
  TempDir dir;
  const std::string path = dir.write("gap.txt", "1\n\n3\n");
  const Error e = thrown_error([&] { read_numeric_range(path, 0, 0, 2, 0); });
  EXPECT_EQ(e.detail(), "empty field");
  EXPECT_EQ(e.line(), 2);
  EXPECT_EQ(e.field(), 1);
}

TEST(ReadNumericRange, LargeFileReadsEveryLine) {
  TempDir dir;
  // Big enough to cross the reader's internal buffer size several times.
  std::string content = "time\tprecip\tpet\n";
  const int lines = 200000;
  for (int i = 0; i < lines; ++i) {
    content += std::to_string(i) + "\t" + std::to_string(i % 7) + ".25\t0.125\n";
  }
  const std::string path = dir.write("big.txt", content);
  // Row 0 is the header, so rows 1 to 200000 hold the data and file row i + 1 becomes matrix row
  // i.
  const Matrix m = read_numeric_range(path, 1, 0, lines, 2);
  ASSERT_EQ(m.rows, static_cast<std::size_t>(lines));
  for (int i : {0, 1, 4095, 65536, lines - 1}) {
    const auto r = static_cast<std::size_t>(i);
    // Exact comparison is right here: the integers and the fractions .25 and 0.125 have exact
    // binary forms. For i = 65536 the remainder by 7 is 2, so the second column holds 2.25.
    EXPECT_EQ(m(r, 0), i);
    EXPECT_EQ(m(r, 1), i % 7 + 0.25);
    EXPECT_EQ(m(r, 2), 0.125);
  }
}

// ---------------------------------------------------------------------------------------
// read_string_list

TEST(ReadStringList, FieldsInFileOrder) {
  TempDir dir;
  // An empty line gives nothing, an empty field is an element, CR is no part of a field,
  // a trailing tab opens an empty last field, blanks are kept.
  const std::string path = dir.write("list.txt",
                                     "a\tb\n"
                                     "\n"
                                     "c\t\td\r\n"
                                     "\r\n"
                                     " e \t\n"
                                     "f");
  // The limit of 100 is far above the eight elements, so it cuts nothing off. The line with only
  // CR LF adds no element, because the CR is dropped before the line is judged empty.
  EXPECT_EQ(read_string_list(path, 100),
            (std::vector<std::string>{"a", "b", "c", "", "d", " e ", "", "f"}));
}

TEST(ReadStringList, StopsAfterMaxElements) {
  TempDir dir;
  const std::string path = dir.write("list.txt", "a\tb\tc\nd\te\n");
  const std::vector<std::string> all{"a", "b", "c", "d", "e"};
  // The limits 0 to 6 cover no element at all, a stop inside a line (1, 2 and 4), a stop at the
  // end of a line (3 and 5) and a limit beyond the file's content.
  for (std::size_t n = 0; n <= all.size() + 1; ++n) {
    // The min keeps the end iterator inside the list when n is 6 and only five elements exist.
    const std::vector<std::string> expected(
        all.begin(), all.begin() + static_cast<long>(std::min(n, all.size())));
    EXPECT_EQ(read_string_list(path, n), expected) << "max_elements " << n;
  }
}

TEST(ReadStringList, EmptyFileGivesNothing) {
  TempDir dir;
  // A file without lines is a valid empty list; only a file that is absent raises an error, as the
  // next test shows.
  EXPECT_TRUE(read_string_list(dir.write("empty.txt", ""), 10).empty());
}

TEST(ReadStringList, MissingFile) {
  TempDir dir;
  const std::string path = dir.file("absent.txt");
  const Error e = thrown_error([&] { read_string_list(path, 10); });
  EXPECT_EQ(e.detail(), "File not found.");
  EXPECT_EQ(e.file(), path);
}

}  // namespace
}  // namespace pondara
