#include "platform/whole_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "expect_error.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace pondara {
namespace {

using testing::TempDir;
using testing::thrown_error;

std::ptrdiff_t entries(const TempDir& dir) {
  return std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator());
}

TEST(WholeFile, WritesANewFileAndReplacesAnOlderOne) {
  TempDir dir;
  const std::string path = dir.file("out.txt");
  write_whole_file(path, "first\n");
  EXPECT_EQ(TempDir::read(path), "first\n");
  write_whole_file(path, std::string("a\0b", 3));
  EXPECT_EQ(TempDir::read(path), std::string("a\0b", 3));
  EXPECT_EQ(entries(dir), 1);  // no temporary file beside it
}

// A writer that throws half way through: the temporary file goes, the older file stays.
TEST(WholeFile, AWriterThatFailsHalfWayLeavesTheOlderFile) {
  TempDir dir;
  const std::string path = dir.write("out.txt", "older\n");
  try {
    FileReplacement file(path);
    EXPECT_NE(file.temp(), fs::path(path));
    EXPECT_EQ(file.temp().parent_path(), fs::path(path).parent_path());
    std::FILE* f = std::fopen(file.temp().string().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("half of the new", f);
    std::fclose(f);
    EXPECT_EQ(entries(dir), 2);
    throw Error("the writer failed", path);
  } catch (const Error&) {
  }
  EXPECT_EQ(TempDir::read(path), "older\n");
  EXPECT_EQ(entries(dir), 1);
}

TEST(WholeFile, ADirectoryIsRefusedByName) {
  TempDir dir;
  fs::create_directories(dir.file("folder"));
  const Error e = thrown_error([&] { write_whole_file(dir.file("folder"), "x"); });
  EXPECT_EQ(e.detail(), "cannot write: a directory has this name");
  EXPECT_EQ(e.file(), dir.file("folder"));
  EXPECT_TRUE(fs::is_directory(dir.file("folder")));
}

TEST(WholeFile, AMissingFolderIsNamed) {
  TempDir dir;
  const Error e = thrown_error([&] { write_whole_file(dir.file("no/such/out.txt"), "x"); });
  EXPECT_EQ(e.detail(), std::string("cannot write the file: ") + std::strerror(ENOENT));
  EXPECT_EQ(e.file(), dir.file("no/such/out.txt"));
}

#ifndef _WIN32
// A link stays a link: the file it points to gets the new text.
TEST(WholeFile, ASymbolicLinkIsFollowed) {
  TempDir dir;
  const std::string target = dir.write("target.txt", "older\n");
  fs::create_symlink("target.txt", dir.file("link.txt"));
  write_whole_file(dir.file("link.txt"), "new\n");
  EXPECT_TRUE(fs::is_symlink(dir.file("link.txt")));
  EXPECT_EQ(TempDir::read(target), "new\n");
  EXPECT_EQ(entries(dir), 2);
}

// A device cannot be replaced by a rename: it is written in place and stays a device.
TEST(WholeFile, ADeviceIsWrittenInPlace) {
  if (!fs::exists("/dev/null")) GTEST_SKIP() << "no /dev/null here";
  write_whole_file("/dev/null", "discarded\n");
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  if (!fs::exists("/dev/full")) return;
  const Error e = thrown_error([&] { write_whole_file("/dev/full", std::string(1 << 16, 'x')); });
  EXPECT_EQ(e.detail(), std::string("cannot write the file: ") + std::strerror(ENOSPC));
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// The longest name the system takes still gets a temporary name beside it.
TEST(WholeFile, TheLongestNameStillGetsATemporaryOne) {
  TempDir dir;
  const std::string path = dir.file(std::string(255, 'n'));
  write_whole_file(path, "long\n");
  EXPECT_EQ(TempDir::read(path), "long\n");
  EXPECT_EQ(entries(dir), 1);
}

// SIGINT and SIGTERM while a file is pending end the program as they would have, after
// removing the temporary file; the older file stays.
class WholeFileSignal : public ::testing::TestWithParam<int> {};

TEST_P(WholeFileSignal, EndsTheProgramAndLeavesTheOlderFileAlone) {
  TempDir dir;
  const std::string path = dir.write("out.txt", "older\n");
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    FileReplacement file(path);
    std::FILE* f = std::fopen(file.temp().string().c_str(), "wb");
    if (f == nullptr) _exit(2);
    std::fputs("half of the new", f);
    std::fclose(f);
    std::raise(GetParam());
    _exit(3);  // not reached: the signal ends the child
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam()) << status;
  EXPECT_EQ(TempDir::read(path), "older\n");
  EXPECT_EQ(entries(dir), 1);
}

INSTANTIATE_TEST_SUITE_P(Signals, WholeFileSignal, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& s) {
                           return std::string(s.param == SIGINT ? "SIGINT" : "SIGTERM");
                         });

// Handlers are set only while a file is pending, and are then given back.
TEST(WholeFile, TheSignalHandlersAreGivenBack) {
  struct sigaction before {};
  sigaction(SIGTERM, nullptr, &before);
  TempDir dir;
  {
    FileReplacement a(dir.file("a.txt"));
    FileReplacement b(dir.file("b.txt"));
    struct sigaction during {};
    sigaction(SIGTERM, nullptr, &during);
    EXPECT_NE(during.sa_handler, before.sa_handler);
  }
  struct sigaction after {};
  sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}
#endif

}  // namespace
}  // namespace pondara
