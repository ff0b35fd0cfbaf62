/*
 * Answers the installer's file questions with direct POSIX calls, reducing each failure to false
 * or an empty optional.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "installer/os/files.h"

namespace pondara::installer::os {

std::optional<std::string> current_directory(std::size_t max_chars) {
  // The extra char holds the terminator; getcwd fails when the path needs more.
  std::vector<char> buffer(max_chars + 1);
  if (getcwd(buffer.data(), buffer.size()) == nullptr) {
    return std::nullopt;
  }
  return std::string(buffer.data());
}

bool is_directory(const std::string& path) {
  struct stat info {};
  // stat follows symbolic links, so a link to a directory counts as one.
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool make_directory(const std::string& path) { return mkdir(path.c_str(), 0777) == 0; }

bool delete_file(const std::string& path) { return unlink(path.c_str()) == 0; }

}  // namespace pondara::installer::os
