#include "installer/path_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "installer/target_rules.h"

namespace pondara::installer {
namespace {

constexpr auto win = PathFlavor::windows;
constexpr auto posix = PathFlavor::posix;

struct ParentCase {
  PathFlavor flavor;
  const char* path;
  std::optional<std::string> parent;
};

void PrintTo(const ParentCase& c, std::ostream* os) {
  *os << (c.flavor == win ? "windows " : "posix ") << c.path;
}

class ParentDirectory : public testing::TestWithParam<ParentCase> {};

TEST_P(ParentDirectory, FollowsTheSeparatorAndDriveRules) {
  const auto& c = GetParam();
  EXPECT_EQ(parent_directory(c.path, c.flavor), c.parent) << c.path;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParentDirectory,
    testing::Values(
        // The separator after a drive colon stays: the parent is the drive root.
        ParentCase{win, "C:\\x", "C:\\"}, ParentCase{win, "C:\\x\\y", "C:\\x"},
        ParentCase{win, "C:/x", "C:/"}, ParentCase{win, "C:/x/y", "C:/x"},
        ParentCase{win, "C:\\x/y", "C:\\x"}, ParentCase{win, "C:/x\\y", "C:/x"},
        // A drive root is its own parent; the caller stops there.
        ParentCase{win, "C:\\", "C:\\"},
        // Drive-relative names hang off the drive's current directory.
        ParentCase{win, "C:x", "C:"}, ParentCase{win, "C:", "C:"},
        // A rooted first level without a drive has no nameable parent.
        ParentCase{win, "\\rt", ""}, ParentCase{win, "/rt", ""}, ParentCase{win, "\\rt\\x", "\\rt"},
        ParentCase{win, "\\\\server\\share", "\\\\server"}, ParentCase{win, "plain", std::nullopt},
        ParentCase{win, "", std::nullopt},
        // A trailing separator: the parent is the directory it names.
        ParentCase{win, "C:\\rt\\", "C:\\rt"}, ParentCase{posix, "/a/b", "/a"},
        ParentCase{posix, "/a", "/"}, ParentCase{posix, "/a/b/", "/a/b"},
        ParentCase{posix, "a\\b", std::nullopt}, ParentCase{posix, "C:x", std::nullopt},
        ParentCase{posix, "", std::nullopt}));

struct TargetCase {
  PathFlavor flavor;
  const char* entry;
  const char* current;
  const char* target;
};

void PrintTo(const TargetCase& c, std::ostream* os) {
  *os << (c.flavor == win ? "windows " : "posix ") << c.entry;
}

class ResolveTarget : public testing::TestWithParam<TargetCase> {};

TEST_P(ResolveTarget, TakesRelativeEntriesBelowTheCurrentDirectory) {
  const auto& c = GetParam();
  EXPECT_EQ(resolve_target(c.entry, c.current, c.flavor), c.target) << c.entry;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResolveTarget,
    testing::Values(TargetCase{win, "", "C:\\work", "C:\\work"},
                    TargetCase{win, "libs", "C:\\work", "C:\\work\\libs"},
                    TargetCase{win, "a/b", "C:\\work", "C:\\work\\a/b"},
                    TargetCase{win, "x", "C:\\work", "C:\\work\\x"},
                    TargetCase{win, "D:\\rt", "C:\\work", "D:\\rt"},
                    TargetCase{win, "D:rt", "C:\\work", "D:rt"},
                    TargetCase{win, "\\rt", "C:\\work", "\\rt"},
                    TargetCase{win, "/rt", "C:\\work", "/rt"},
                    // No drive check beyond the second character: "1:" counts as a drive.
                    TargetCase{win, "1:x", "C:\\work", "1:x"},
                    TargetCase{win, "ab:c", "C:\\work", "C:\\work\\ab:c"},
                    TargetCase{posix, "", "/home/u", "/home/u"},
                    TargetCase{posix, "libs", "/home/u", "/home/u/libs"},
                    TargetCase{posix, "D:\\rt", "/home/u", "/home/u/D:\\rt"},
                    TargetCase{posix, "/opt/rt", "/home/u", "/opt/rt"}));

TEST(LibraryCheckDirectory, UsesTheFlavoursSeparator) {
  EXPECT_EQ(library_check_directory("C:\\rt", win), "C:\\rt\\bin\\win32");
  EXPECT_EQ(library_check_directory("/opt/rt", posix), "/opt/rt/bin/win32");
}

TEST(CheckTarget, RefusesQuotesAndPathsBeyondTheBuffer) {
  EXPECT_EQ(check_target("C:\\rt"), TargetProblem::none);
  EXPECT_EQ(check_target("C:\\a & b $(c)"), TargetProblem::none);
  EXPECT_EQ(check_target("C:\\a\" & calc & \""), TargetProblem::double_quote);
  EXPECT_EQ(check_target(std::string(259, 'a')), TargetProblem::none);
  EXPECT_EQ(check_target(std::string(260, 'a')), TargetProblem::too_long);
}

TEST(CheckTarget, RefusesEveryControlCharacterAndNothingElse) {
  for (int code = 0; code < 256; ++code) {
    std::string target = "/opt/rt";
    target.insert(4, 1, static_cast<char>(code));
    const bool control = code < 32 || code == 127;
    const TargetProblem expected = code == '"' ? TargetProblem::double_quote
                                   : control   ? TargetProblem::control_character
                                               : TargetProblem::none;
    EXPECT_EQ(check_target(target), expected) << "character code " << code;
  }
  // A NUL at either end counts as much as one inside.
  EXPECT_EQ(check_target(std::string("\0C:\\rt", 6)), TargetProblem::control_character);
  EXPECT_EQ(check_target(std::string("C:\\rt\0", 6)), TargetProblem::control_character);
  // The older refusals keep their own messages when a control character comes with them.
  EXPECT_EQ(check_target(std::string(260, '\t')), TargetProblem::too_long);
  EXPECT_EQ(check_target("C:\\a\"\tb"), TargetProblem::double_quote);
}

}  // namespace
}  // namespace pondara::installer
