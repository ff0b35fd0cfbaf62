// The record file that stands in for the registry on hosts without one: writing the
// installer's value must leave every other entry as it was, byte for byte, whatever bytes
// other programs put there.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../platform/temp_dir.h"
#include "installer/os/registry.h"

namespace pondara::installer::os {
namespace {

using namespace std::string_literals;

class RecordFile : public ::testing::Test {
 protected:
  RecordFile() : file_(dir_.file("registry.txt")) {
    setenv("PONDARA_RTINSTALL_REGISTRY", file_.c_str(), 1);
  }
  ~RecordFile() override { unsetenv("PONDARA_RTINSTALL_REGISTRY"); }

  void put(const std::string& bytes) const { dir_.write("registry.txt", bytes); }
  std::string bytes() const { return pondara::testing::TempDir::read(file_); }

  pondara::testing::TempDir dir_;
  std::string file_;
};

const std::string kOurs = std::string(install_key) + "\tInstallDir\t";

// Entries of other programs, each ending in a line end: NUL bytes in the data and in the
// key, a carriage return, bytes that are no UTF-8, a blank line.
const std::string kOthers =
    "SOFTWARE\\Other\\1.0\tPath\tC:\\a\0b\\c\n"s
    "SOFTWARE\\Nul\0Key\tValue\t\0\0\n"s
    "SOFTWARE\\Crlf\tValue\tx\r\n"s
    "SOFTWARE\\Latin\tValue\t\xe9t\xe9\xff\n"s
    "\n"s;

TEST_F(RecordFile, ReplacingOurValueKeepsEveryOtherEntry) {
  put(kOthers + kOurs + "/old/place\n" + kOthers);
  ASSERT_TRUE(write_registry_string(install_key, install_value, "/new/place").ok);
  EXPECT_EQ(bytes(), kOthers + kOurs + "/new/place\n" + kOthers);
  EXPECT_EQ(read_registry_string(install_key, install_value, 259), "/new/place");
}

TEST_F(RecordFile, AddingOurValueKeepsEveryOtherEntry) {
  put(kOthers);
  ASSERT_TRUE(write_registry_string(install_key, install_value, "/opt/rt").ok);
  EXPECT_EQ(bytes(), kOthers + kOurs + "/opt/rt\n");
  EXPECT_EQ(read_registry_string(install_key, install_value, 259), "/opt/rt");
}

TEST_F(RecordFile, AnUnendedLastEntryKeepsItsBytesAndGainsALineEnd) {
  put("SOFTWARE\\Last\tValue\tend\0"s);
  ASSERT_TRUE(write_registry_string(install_key, install_value, "/opt/rt").ok);
  EXPECT_EQ(bytes(), "SOFTWARE\\Last\tValue\tend\0\n"s + kOurs + "/opt/rt\n");
}

TEST_F(RecordFile, AValueWithANulIsNotTakenForAShorterOne) {
  put(kOurs + "/opt\0/rt\n"s);
  EXPECT_EQ(read_registry_string(install_key, install_value, 259), "/opt\0/rt"s);
}

}  // namespace
}  // namespace pondara::installer::os
