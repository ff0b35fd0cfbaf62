#include <vector>

#include "installer/os/files.h"
#include "installer/os/win32.h"

namespace pondara::installer::os {

std::optional<std::string> current_directory(std::size_t max_chars) {
  std::vector<char> buffer(max_chars + 1);
  const DWORD length = GetCurrentDirectoryA(static_cast<DWORD>(buffer.size()), buffer.data());
  // A length of at least the buffer size is the size the directory would need.
  if (length == 0 || length >= buffer.size()) {
    return std::nullopt;
  }
  return std::string(buffer.data(), length);
}

bool is_directory(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool make_directory(const std::string& path) {
  return CreateDirectoryA(path.c_str(), nullptr) != 0;
}

bool delete_file(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

}  // namespace pondara::installer::os
