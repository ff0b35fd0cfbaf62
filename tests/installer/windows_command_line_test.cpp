#include "installer/windows_command_line.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "installer/archive_command.h"

namespace pondara::installer {
namespace {

// The C runtime's reading of the arguments after the program name: 2n backslashes before
// a quote give n and the quote opens or closes, 2n+1 give n and a literal quote, and
// backslashes elsewhere are literal.
std::vector<std::string> parse_arguments(const std::string& line) {
  std::vector<std::string> args;
  std::size_t i = line.find(' ');
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::string arg;
    bool quoted = false;
    for (; i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t')); ++i) {
      std::size_t backslashes = 0;
      while (i < line.size() && line[i] == '\\') {
        ++backslashes;
        ++i;
      }
      if (i < line.size() && line[i] == '"') {
        arg.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1) {
          arg.push_back('"');
        } else {
          quoted = !quoted;
        }
      } else {
        arg.append(backslashes, '\\');
        if (i >= line.size()) break;
        if (!quoted && (line[i] == ' ' || line[i] == '\t')) break;
        arg.push_back(line[i]);
      }
    }
    args.push_back(arg);
  }
  return args;
}

struct QuoteCase {
  const char* argument;
  const char* quoted;
};

void PrintTo(const QuoteCase& c, std::ostream* os) { *os << c.argument; }

class QuoteWindowsArgument : public testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteWindowsArgument, DoublesBackslashesOnlyBeforeAQuote) {
  EXPECT_EQ(quote_windows_argument(GetParam().argument), GetParam().quoted);
}

INSTANTIATE_TEST_SUITE_P(Table, QuoteWindowsArgument,
                         testing::Values(QuoteCase{"C:\\rt", "\"C:\\rt\""},
                                         QuoteCase{"C:\\rt\\", "\"C:\\rt\\\\\""},
                                         QuoteCase{"C:\\a b\\\\", "\"C:\\a b\\\\\\\\\""},
                                         QuoteCase{"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},
                                         QuoteCase{"x & y", "\"x & y\""}, QuoteCase{"", "\"\""},
                                         QuoteCase{"\"", "\"\\\"\""}));

TEST(WindowsCommandLine, HandsEveryArgumentBackUnchanged) {
  const std::vector<std::string> targets = {"C:\\rt",
                                            "C:\\Program Files\\rt",
                                            "C:\\rt\\",
                                            "C:\\rt\\\\",
                                            "Z:\\a&b",
                                            "Z:\\$(touch x)",
                                            "\\\\srv\\sh\\",
                                            "a\"b",
                                            "a\\\"b",
                                            "tab\there",
                                            "",
                                            "%PATH%^&|<>"};
  for (const auto& target : targets) {
    const auto argv = archive_arguments(target);
    const std::string line = windows_command_line(argv);
    const std::vector<std::string> expected(argv.begin() + 1, argv.end());
    EXPECT_EQ(parse_arguments(line), expected) << line;
  }
}

TEST(WindowsCommandLine, LeavesPlainArgumentsBare) {
  EXPECT_EQ(windows_command_line(archive_arguments("C:\\rt")), "vdzarchive.exe -qq -u -d C:\\rt");
  EXPECT_EQ(windows_command_line(archive_arguments("C:\\my rt\\")),
            "vdzarchive.exe -qq -u -d \"C:\\my rt\\\\\"");
}

TEST(ArchiveCommandText, ShowsTheTargetInQuotesAsTyped) {
  EXPECT_EQ(archive_command_text("C:\\rt\\"), "vdzarchive.exe -qq -u -d \"C:\\rt\\\"");
}

}  // namespace
}  // namespace pondara::installer
