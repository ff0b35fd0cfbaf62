// The text module the core links: the one number rule (and its one option) against the
// parsers it replaced, and the one calendar against std::chrono's.
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <string>

#include "platform/calendar.h"
#include "platform/text.h"

namespace pondara {
namespace {

// Texts a file may hold, hard cases of rounding among them (halfway between two doubles,
// the least normal and subnormal numbers, a 17-digit echo, integers past 2^53).
const char* const kDecimals[] = {
    "0.1",
    "1.5",
    "-0.25",
    "+2",
    "1e3",
    ".5",
    "5.",
    "0",
    "-0",
    "3.14159265358979323846264338327950288",
    "0.30000000000000004",
    "9007199254740993",
    "1.00000000000000011102230246251565404236316680908203125",
    "1.000000000000000111022302462515654042363166809082031251",
    "2.2250738585072011e-308",
    "2.2250738585072012e-308",
    "4.9406564584124654e-324",
    "1.7976931348623157e308",
    "123456789012345678901234567890e-20",
    "7.0000000000000009",
    "1E-5",
};

// Comparing bit patterns is stricter than ==, which holds 0.0 and -0.0 equal: the text "-0" has to
// keep its sign.
std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

TEST(NumberRule, GivesTheBitsOfStrtodAndSscanfForEveryDecimal) {
  for (const char* text : kDecimals) {
    const std::optional<double> v = parse_number(text);
    // The optional must hold a value before the lines below dereference it.
    ASSERT_TRUE(v) << text;
    EXPECT_EQ(bits(*v), bits(std::strtod(text, nullptr))) << text;
    double scanned = 0;
    ASSERT_EQ(std::sscanf(text, "%lf", &scanned), 1) << text;
    EXPECT_EQ(bits(*v), bits(scanned)) << text;
    // What the program writes with %.17g reads back as the same double.
    char echo[40];
    // Seventeen significant digits are enough to identify any double. The longest such text, with
    // sign, point and a three-digit exponent, has 24 characters and fits the buffer.
    std::snprintf(echo, sizeof echo, "%.17g", *v);
    EXPECT_EQ(bits(parse_number(echo).value()), bits(*v)) << echo;
  }
}

TEST(NumberRule, SaysWhyATextIsNoNumber) {
  struct Case {
    const char* text;
    NumberProblem problem;
  };
  // Malformed text takes precedence over range: "1e999x" is not a number, though its leading part
  // would overflow. Underflow to zero, as in "1e-400", is out of range, while the subnormal
  // 4.94e-324 in kDecimals is accepted. Blanks and hexadecimal, which strtod takes, are rejected.
  const Case cases[] = {
      {"", NumberProblem::empty},
      {"1e999", NumberProblem::out_of_range},
      {"-1e999", NumberProblem::out_of_range},
      {"1e-400", NumberProblem::out_of_range},
      {"abc", NumberProblem::not_a_number},
      {"0x1p3", NumberProblem::not_a_number},
      {"1,5", NumberProblem::not_a_number},
      {"++1", NumberProblem::not_a_number},
      {"1e", NumberProblem::not_a_number},
      {"1e999x", NumberProblem::not_a_number},
      {" 1", NumberProblem::not_a_number},
      {"1\t", NumberProblem::not_a_number},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_number(c.text).problem, c.problem) << c.text;
    // The option changes none of these answers; in particular, an overflowing decimal does not
    // turn into infinity.
    EXPECT_EQ(read_number(c.text, {.non_finite = true}).problem, c.problem) << c.text;
  }
}

TEST(NumberRule, InfinityAndNanOnlyWhereTheOptionAsksForThem) {
  for (const char* text : {"inf", "-inf", "+inf", "INF", "Infinity", "nan", "-nan", "NaN"}) {
    EXPECT_EQ(read_number(text).problem, NumberProblem::not_a_number) << text;
    const ReadNumber n = read_number(text, {.non_finite = true});
    ASSERT_EQ(n.problem, NumberProblem::none) << text;
    EXPECT_FALSE(std::isfinite(n.value)) << text;
    // signbit also reads the sign of a NaN, which no comparison with zero could show. A leading
    // plus counts as no sign, so "+inf" expects false.
    EXPECT_EQ(std::signbit(n.value), text[0] == '-') << text;
  }
}

TEST(NumberRule, CountsAreDecimalDigits) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> count;
  };
  // A leading zero does not mean octal, so "010" is ten. The largest 64-bit value,
  // 18446744073709551615, is accepted and the next integer gives no count instead of wrapping to
  // 0. One plus sign may come first, but digits must follow it.
  const Case cases[] = {{"0", 0},
                        {"8", 8},
                        {"+3", 3},
                        {"010", 10},
                        {"18446744073709551615", 18446744073709551615ULL},
                        {"18446744073709551616", {}},
                        {"-1", {}},
                        {"0x10", {}},
                        {"1e3", {}},
                        {"2.0", {}},
                        {"", {}},
                        {"+", {}},
                        {"+-1", {}},
                        {" 1", {}}};
  for (const Case& c : cases) EXPECT_EQ(parse_count(c.text), c.count) << c.text;
}

TEST(TextRules, LowerIgnoresTheLocale) {
  // Only ASCII letters change, byte by byte: a UTF-8 name keeps its bytes.
  EXPECT_EQ(lower("TribA[ACRE]"), "triba[acre]");
  // The two bytes are the UTF-8 form of a capital A with diaeresis. Lowering it as a letter would
  // change the second byte to A4; here only the X changes.
  EXPECT_EQ(lower("\xC3\x84"
                  "X"),
            "\xC3\x84"
            "x");
}

TEST(Calendar, AgreesWithChronoOverSixCenturies) {
  using namespace std::chrono;
  // Both ends are included. The span holds century years without a leap day, such as 1900, and
  // 2000, which has one.
  for (std::int64_t n = days_from_civil(1700, 1, 1); n <= days_from_civil(2300, 12, 31); ++n) {
    // sys_days counts days from 1970-01-01, the same zero as days_from_civil, so n can be passed
    // to both calendars unchanged.
    const year_month_day ymd{sys_days{days{n}}};
    const CivilDay c = civil_from_days(n);
    // Assertions end the test at the first wrong day, where expectations could report every later
    // day as well.
    ASSERT_EQ(c.year, static_cast<int>(ymd.year())) << n;
    ASSERT_EQ(c.month, static_cast<int>(static_cast<unsigned>(ymd.month()))) << n;
    ASSERT_EQ(c.day, static_cast<int>(static_cast<unsigned>(ymd.day()))) << n;
    // The way back must give the same n, which shows that the two conversions are inverses over
    // the whole span.
    ASSERT_EQ(days_from_civil(c.year, c.month, c.day), n);
  }
  EXPECT_EQ(days_from_civil(1970, 1, 1), 0);
  EXPECT_EQ(days_from_civil(1969, 12, 31), -1);
  EXPECT_EQ(civil_from_days(-719468).year, 0);  // 0000-03-01: years before 1 count on
  // Plain integer division rounds toward zero and would give 0 for -1 / 1440 and 1 for 1441 /
  // 1440; these two round down and up instead.
  EXPECT_EQ(floor_div(-1, 1440), -1);
  EXPECT_EQ(ceil_div(1441, 1440), 2);
}

TEST(Calendar, ValidDatesLeapYearsAndDaysOfTheYear) {
  EXPECT_TRUE(is_valid_date(2000, 2, 29));
  // 1900 is divisible by 100 but not by 400, so it has no February 29, unlike 2000 above.
  EXPECT_FALSE(is_valid_date(1900, 2, 29));
  EXPECT_TRUE(is_valid_date(1996, 2, 29));
  EXPECT_FALSE(is_valid_date(1990, 4, 31));
  EXPECT_FALSE(is_valid_date(1990, 13, 1));
  EXPECT_FALSE(is_valid_date(1990, 1, 0));
  EXPECT_FALSE(is_valid_date(40000, 1, 1));  // beyond std::chrono's years, as before
  EXPECT_EQ(day_of_year({2000, 12, 31}), 366);
  // Days count from 1: 31 for January and 28 for February put March 1 of a common year at 60.
  EXPECT_EQ(day_of_year({1999, 3, 1}), 60);
  EXPECT_EQ(days_in_year(2100), 365);
}

}  // namespace
}  // namespace pondara
