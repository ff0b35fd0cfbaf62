// The installer's whole dialogue on any typed input, against a stand-in system: the line
// input, the entry and path rules, directory creation and the archive command. Whatever
// reaches the system as a directory or a target must be one the rules allow; the first
// byte picks the path flavour and whether the libraries count as installed already.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "installer/archive_command.h"
#include "installer/installer.h"
#include "installer/limits.h"
#include "installer/system.h"
#include "installer/windows_command_line.h"

namespace {

using pondara::installer::PathFlavor;

void require_allowed(std::string_view path) {
  if (path.size() > pondara::installer::max_path_chars) __builtin_trap();
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f || c == '"') __builtin_trap();
  }
}

class StandIn final : public pondara::installer::System {
 public:
  StandIn(PathFlavor flavor, bool installed)
      : cwd_(flavor == PathFlavor::windows ? "C:\\work" : "/work"),
        existing_{flavor == PathFlavor::windows ? "C:\\" : "/", cwd_} {
    if (installed) {
      record_ = cwd_;
      existing_.insert(cwd_ + (flavor == PathFlavor::windows ? "\\bin\\win32" : "/bin/win32"));
    }
  }

  std::optional<std::string> read_install_dir() override { return record_; }
  Outcome write_install_dir(std::string_view directory) override {
    require_allowed(directory);
    record_ = std::string(directory);
    return {};
  }
  std::optional<std::string> current_directory() override { return cwd_; }
  bool is_directory(const std::string& path) override { return existing_.count(path) != 0; }
  bool make_directory(const std::string& path) override {
    require_allowed(path);
    return existing_.insert(path).second;
  }
  bool run_archive(std::string_view target) override {
    require_allowed(target);
    // What the Windows backend hands to CreateProcess.
    const std::string line =
        pondara::installer::windows_command_line(pondara::installer::archive_arguments(target));
    if (line.find(target) == std::string::npos) __builtin_trap();
    return true;
  }
  void delete_archive() override {}

 private:
  std::string cwd_;
  std::set<std::string> existing_;
  std::optional<std::string> record_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const PathFlavor flavor = (data[0] & 1) != 0 ? PathFlavor::windows : PathFlavor::posix;
  StandIn system(flavor, (data[0] & 2) != 0);

  // The typed input as a stream; fmemopen cannot open an empty buffer, a pipe-less
  // empty file can.
  std::FILE* in = size > 1 ? fmemopen(const_cast<std::uint8_t*>(data + 1), size - 1, "r")
                           : std::fopen("/dev/null", "r");
  std::FILE* out = std::fopen("/dev/null", "w");
  if (in == nullptr || out == nullptr) __builtin_trap();
  const int status = pondara::installer::run_installer(system, {in, out, out}, flavor);
  if (status != pondara::installer::status_success &&
      status != pondara::installer::status_failure) {
    __builtin_trap();
  }
  std::fclose(in);
  std::fclose(out);
  return 0;
}
