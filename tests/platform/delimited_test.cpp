// Delimited text as every table of the program is read: quoting, delimiters and their
// detection, byte order marks and line ends, blank lines, blanks around fields, the rows'
// lines, each malformed text by line and field, column lookup and numbers; and the writer
// whose files the reader gets back field for field.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/delimited.h"
#include "platform/text.h"
#include "tests/platform/expect_error.h"
#include "tests/platform/temp_dir.h"

namespace pondara {
namespace {

using testing::TempDir;
using testing::thrown_error;

using Fields = std::vector<std::string>;

TEST(DelimitedText, SplitsQuotesAndKeepsEachRowsLine) {
  struct Case {
    const char* name;
    std::string text;
    DelimitedOptions options;
    char delimiter;
    std::vector<Fields> rows;  // header first
    std::vector<long> lines;
  };
  const DelimitedOptions detect;
  const std::vector<Case> cases = {
      {"comma", "a,b\n1,2\n", detect, ',', {{"a", "b"}, {"1", "2"}}, {2}},
      {"semicolon", "a;b\n1,5;2\n", detect, ';', {{"a", "b"}, {"1,5", "2"}}, {2}},
      {"tab, no final line end", "a\tb\n1,5\t2", detect, '\t', {{"a", "b"}, {"1,5", "2"}}, {2}},
      {"the most frequent wins", "a;b;c,d\n", detect, ';', {{"a", "b", "c,d"}}, {}},
      {"a tie goes to the first candidate", "a;b,c\n", detect, ',', {{"a;b", "c"}}, {}},
      {"none: the first candidate", "abc\n1\n", detect, ',', {{"abc"}, {"1"}}, {2}},
      {"only the candidates given", "a;b,c\n", {.candidates = ";\t"}, ';', {{"a", "b,c"}}, {}},
      {"a delimiter given", "a;b,c\n", {.delimiter = ','}, ',', {{"a;b", "c"}}, {}},
      {"detected outside quotes", "\"a;b;c\",d\n", detect, ',', {{"a;b;c", "d"}}, {}},
      {"detected on the header, past blank lines",
       "\n  \na;b\n1;2\n",
       detect,
       ';',
       {{"a", "b"}, {"1", "2"}},
       {4}},
      {"quoted delimiter and doubled quotes",
       "a,b\n\"x,y\",\"say \"\"hi\"\"\"\n",
       detect,
       ',',
       {{"a", "b"}, {"x,y", "say \"hi\""}},
       {2}},
      {"line ends inside quotes count as lines",
       "a,b\n\"two\nlines\",2\n3,\"x\r\ny\"\n4,5\n",
       detect,
       ',',
       {{"a", "b"}, {"two\nlines", "2"}, {"3", "x\r\ny"}, {"4", "5"}},
       {2, 4, 6}},
      {"byte order mark, CRLF, blank lines",
       "\xEF\xBB\xBFname,rain\r\n\r\n  \r\nx,y\r\n\r\n",
       detect,
       ',',
       {{"name", "rain"}, {"x", "y"}},
       {4}},
      {"blanks around unquoted fields go, quoted ones keep theirs",
       "a , b\n 1 ,  \" 2 \"  \n",
       detect,
       ',',
       {{"a", "b"}, {"1", " 2 "}},
       {2}},
      {"a quote inside a field is text",
       "a,b\n12\" pipe,x\"y\"\n",
       detect,
       ',',
       {{"a", "b"}, {"12\" pipe", "x\"y\""}},
       {2}},
      {"empty fields, a lone quoted empty one",
       "a,b,c\n,,\n1,,3\n\"\"\n",
       detect,
       ',',
       {{"a", "b", "c"}, {"", "", ""}, {"1", "", "3"}, {""}},
       {2, 3, 4}},
      {"ragged rows when allowed",
       "a,b\n1\n1,2,3\n",
       detect,
       ',',
       {{"a", "b"}, {"1"}, {"1", "2", "3"}},
       {2, 3}},
      {"nothing but blank lines", "\n \r\n  \n", detect, ',', {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DelimitedTable t = parse_delimited(c.text, "t.csv", c.options);
    EXPECT_EQ(t.delimiter, c.delimiter);
    if (c.rows.empty()) {
      EXPECT_TRUE(t.header.empty());
      EXPECT_EQ(t.header_line, 0);
      continue;
    }
    EXPECT_EQ(t.header, c.rows.front());
    EXPECT_EQ(t.rows, std::vector<Fields>(c.rows.begin() + 1, c.rows.end()));
    EXPECT_EQ(t.lines, c.lines);
  }
}

TEST(DelimitedText, SaysWhereTheTextIsMalformed) {
  struct Case {
    std::string text;
    bool same_width;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"a,b\n1,\"open\n2,3\n", false,
       "t.csv, line 2, field 2: a quoted field is not closed (its quote opens here)"},
      {"\"a\nb\",c\n1,\"x\n", false,
       "t.csv, line 3, field 2: a quoted field is not closed (its quote opens here)"},
      {"a,b\n\"x\"y,2\n", false, "t.csv, line 2, field 1: text after a closing quote"},
      {"a,b\n1,\"two\nlines\" z\n", false, "t.csv, line 3, field 2: text after a closing quote"},
      {"a,b\n1,2,3\n", true, "t.csv, line 2, field 3: this row has 3 fields, the header 2"},
      {"a,b,c\n\n1,2\n", true, "t.csv, line 3, field 3: this row has 2 fields, the header 3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(thrown_error([&] {
                parse_delimited(c.text, "t.csv", {.same_width = c.same_width});
              }).what(),
              std::string(c.message))
        << c.text;
  }
}

TEST(DelimitedText, FindsColumnsAndReadsFields) {
  const DelimitedTable t =
      parse_delimited("\nTime ; \"B;C\" ;Depth\n2021-01-01;+1.5;x\n;0,2\n", "t.csv");
  EXPECT_EQ(t.header_line, 2);
  EXPECT_EQ(t.find_column(" time"), 0u);
  EXPECT_EQ(t.find_column("b;c"), 1u);
  EXPECT_FALSE(t.find_column("rain").has_value());
  EXPECT_EQ(t.column_index("DEPTH", "--x"), 2u);
  EXPECT_EQ(t.column_index(" 2 ", "--x"), 1u);
  EXPECT_EQ(t.field(0, 0), "2021-01-01");
  EXPECT_EQ(t.number(0, 1), 1.5);

  struct Case {
    std::function<void()> call;
    const char* message;
  };
  const Case cases[] = {
      {[&] { t.column_index("rain", "--depth-column"); },
       "t.csv, line 2: --depth-column 'rain' names no column; the columns are 'Time', 'B;C', "
       "'Depth'"},
      {[&] { t.column_index("4", "--depth-column"); },
       "t.csv, line 2: --depth-column 4: the file has 3 columns ('Time', 'B;C', 'Depth')"},
      {[&] { t.column_index("0", "--depth-column"); },
       "t.csv, line 2: --depth-column 0: the file has 3 columns ('Time', 'B;C', 'Depth')"},
      {[&] { t.number(0, 2); }, "t.csv, line 3, field 3: not a number: 'x'"},
      {[&] { t.number(1, 0); }, "t.csv, line 4, field 1: empty field"},
      {[&] { t.number(1, 1); },
       "t.csv, line 4, field 2: not a number: '0,2' (write decimals with a point)"},
      {[&] { t.field(1, 2); }, "t.csv, line 4, field 3: the line has 2 fields, the header 3"},
  };
  for (const Case& c : cases) EXPECT_EQ(thrown_error(c.call).what(), std::string(c.message));
}

TEST(DelimitedText, ReadsFilesAndSaysWhatIsMissing) {
  TempDir dir;
  const std::string path = dir.write("t.csv", "a\tb\r\n1\t2\r\n");
  const DelimitedTable t = read_delimited(path);
  EXPECT_EQ(t.path, path);
  EXPECT_EQ(t.rows, (std::vector<Fields>{{"1", "2"}}));
  EXPECT_EQ(thrown_error([&] { read_delimited(dir.file("none.csv")); }).detail(),
            "File not found.");
  EXPECT_EQ(thrown_error([&] { read_delimited(dir.file(".")); }).detail(),
            "is a folder, not a file");
}

TEST(CsvWriter, QuotesOnlyWhatNeedsItAndReadsBack) {
  const Fields fields = {"plain", "a,b", "say \"x\"", "two\nlines", "", " blank ", "x;y"};
  std::ostringstream out;
  write_csv_row(out, {"h1", "h2", "h3", "h4", "h5", "h6", "h7"});
  write_csv_row(out, fields);
  EXPECT_EQ(
      out.str(),
      "h1,h2,h3,h4,h5,h6,h7\nplain,\"a,b\",\"say \"\"x\"\"\",\"two\nlines\",,\" blank \",x;y\n");
  EXPECT_EQ(parse_delimited(out.str(), "t.csv").rows.front(), fields);
  std::ostringstream lone;
  write_csv_row(lone, {""});
  EXPECT_EQ(lone.str(), "\"\"\n");  // else the line would read as a blank one

  TempDir dir;
  const std::string path = dir.file("out.csv");
  write_csv_file(path, {"a", "b"}, {{"1", "x,y"}});
  const DelimitedTable back = read_delimited(path);
  EXPECT_EQ(back.header, (Fields{"a", "b"}));
  EXPECT_EQ(back.rows, (std::vector<Fields>{{"1", "x,y"}}));
  EXPECT_EQ(thrown_error([&] { write_csv_file(dir.file("no/such/dir.csv"), {"a"}, {}); }).detail(),
            std::string("cannot write the file: ") + std::strerror(ENOENT));
}

TEST(TextRules, LowerTrimAndNumbers) {
  EXPECT_EQ(lower("Rd[%] ÄB"), "rd[%] Äb");
  EXPECT_EQ(trim(" \t a b \t"), "a b");
  EXPECT_EQ(trim(" \t "), "");
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  const Case cases[] = {{"1.5", 1.5}, {"+2", 2},    {"-0.25", -0.25}, {"1e3", 1000},
                        {".5", 0.5},  {"", {}},     {" 1", {}},       {"1 ", {}},
                        {"0,2", {}},  {"+-1", {}},  {"1e999", {}},    {"inf", {}},
                        {"nan", {}},  {"0x10", {}}, {"12abc", {}},    {"+", {}}};
  for (const Case& c : cases) EXPECT_EQ(parse_number(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace pondara
