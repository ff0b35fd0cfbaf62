#include "installer/directory_creation.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace pondara::installer {
namespace {

// A file system of directory names. Like the real ones it ignores a trailing separator
// when it looks a name up, and refuses to create a directory that is already there.
class FakeDirectories final : public System {
 public:
  FakeDirectories(PathFlavor flavor, std::set<std::string> existing, std::set<std::string> refused)
      : flavor_(flavor), existing_(std::move(existing)), refused_(std::move(refused)) {}

  std::vector<std::string> attempts;

  bool is_directory(const std::string& path) override {
    return existing_.count(canonical(path)) != 0;
  }
  bool make_directory(const std::string& path) override {
    attempts.push_back(path);
    if (refused_.count(path) != 0 || is_directory(path)) {
      return false;
    }
    existing_.insert(canonical(path));
    return true;
  }

  std::optional<std::string> read_install_dir() override { return std::nullopt; }
  Outcome write_install_dir(std::string_view) override { return {}; }
  std::optional<std::string> current_directory() override { return std::nullopt; }
  bool run_archive(std::string_view) override { return false; }
  void delete_archive() override {}

 private:
  std::string canonical(std::string path) const {
    while (path.size() > 1 && is_separator(path.back(), flavor_) && path[path.size() - 2] != ':') {
      path.pop_back();
    }
    return path;
  }

  PathFlavor flavor_;
  std::set<std::string> existing_;
  std::set<std::string> refused_;
};

struct CreationCase {
  const char* name;
  PathFlavor flavor;
  const char* target;
  std::set<std::string> existing;
  std::set<std::string> refused;
  bool created;
  std::vector<std::string> attempts;
};

void PrintTo(const CreationCase& c, std::ostream* os) { *os << c.name; }

class CreateDirectoryTree : public testing::TestWithParam<CreationCase> {};

TEST_P(CreateDirectoryTree, CreatesMissingParentsOutermostFirst) {
  const auto& c = GetParam();
  FakeDirectories fs(c.flavor, c.existing, c.refused);
  EXPECT_EQ(create_directory_tree(c.target, c.flavor, fs), c.created);
  EXPECT_EQ(fs.attempts, c.attempts);
}

constexpr auto win = PathFlavor::windows;
constexpr auto posix = PathFlavor::posix;

INSTANTIATE_TEST_SUITE_P(
    Table, CreateDirectoryTree,
    testing::Values(
        CreationCase{"present", win, "C:\\a", {"C:\\", "C:\\a"}, {}, true, {}},
        CreationCase{
            "nested", win, "C:\\a\\b\\c", {"C:\\", "C:\\a"}, {}, true, {"C:\\a\\b", "C:\\a\\b\\c"}},
        CreationCase{"forward_slashes", win, "C:/a/b", {"C:/"}, {}, true, {"C:/a", "C:/a/b"}},
        CreationCase{"mixed_separators", win, "C:\\a/b", {"C:\\"}, {}, true, {"C:\\a", "C:\\a/b"}},
        CreationCase{"missing_drive", win, "Q:\\x\\y", {"C:\\"}, {}, false, {}},
        CreationCase{"drive_relative", win, "C:x", {"C:"}, {}, true, {"C:x"}},
        CreationCase{"rooted_first_level", win, "\\rt", {"C:\\"}, {}, false, {}},
        CreationCase{"rooted_below_existing", win, "\\top\\rt", {"\\top"}, {}, true, {"\\top\\rt"}},
        CreationCase{
            "trailing_separator", win, "C:\\rt\\", {"C:\\"}, {}, true, {"C:\\rt", "C:\\rt\\"}},
        CreationCase{"parent_refused",
                     win,
                     "C:\\a\\b\\c",
                     {"C:\\"},
                     {"C:\\a\\b"},
                     false,
                     {"C:\\a", "C:\\a\\b"}},
        CreationCase{"posix_nested", posix, "/a/b/c", {"/", "/a"}, {}, true, {"/a/b", "/a/b/c"}},
        CreationCase{"posix_first_level", posix, "/x", {"/"}, {}, true, {"/x"}},
        CreationCase{"posix_last_refused", posix, "/a/b", {"/"}, {"/a/b"}, false, {"/a", "/a/b"}},
        CreationCase{"posix_relative_name", posix, "x", {"/"}, {}, false, {}}),
    [](const testing::TestParamInfo<CreationCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace pondara::installer
