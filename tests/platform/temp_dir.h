#pragma once
// A private scratch folder for one test, removed afterwards. Tests run as separate
// processes in parallel, so the name carries the test's name and the process id.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <process.h>
#define PONDARA_GETPID _getpid
#else
#include <unistd.h>
#define PONDARA_GETPID getpid
#endif

namespace pondara::testing {

class TempDir {
 public:
  TempDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "pondara_";
    if (info != nullptr) {
      name += info->test_suite_name();
      name += '_';
      name += info->name();
    }
    for (char& c : name)
      if (c == '/') c = '_';
    name += '_';
    name += std::to_string(PONDARA_GETPID());
    path_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // The path of a file in the folder (as text, the way the readers take it).
  std::string file(std::string_view name) const { return (path_ / name).string(); }

  // Writes content byte for byte (no line-end translation) and returns the path.
  std::string write(std::string_view name, std::string_view content) const {
    const std::string path = file(name);
    std::ofstream out(path, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    return path;
  }

  // The whole file as bytes.
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  std::filesystem::path path_;
};

}  // namespace pondara::testing
