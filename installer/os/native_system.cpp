#include "installer/os/native_system.h"

#include <cstdio>

#include "installer/archive_command.h"
#include "installer/limits.h"
#include "installer/os/files.h"
#include "installer/os/process.h"
#include "installer/os/registry.h"

namespace pondara::installer::os {

std::optional<std::string> NativeSystem::read_install_dir() {
  return read_registry_string(install_key, install_value, max_path_chars);
}

System::Outcome NativeSystem::write_install_dir(std::string_view directory) {
  return write_registry_string(install_key, install_value, directory);
}

std::optional<std::string> NativeSystem::current_directory() {
  return os::current_directory(max_path_chars);
}

bool NativeSystem::is_directory(const std::string& path) { return os::is_directory(path); }

bool NativeSystem::make_directory(const std::string& path) { return os::make_directory(path); }

bool NativeSystem::run_archive(std::string_view target) {
  // Whatever the archive prints must come after what the installer has already said.
  std::fflush(nullptr);
  return run_and_wait(archive_arguments(target));
}

void NativeSystem::delete_archive() {
  // A missing archive is no reason to fail the run.
  static_cast<void>(delete_file(std::string(archive_program)));
}

}  // namespace pondara::installer::os
