// Hosts without a registry keep the installer's record in a small text file, one value a
// line: key, value name and data separated by tabs. PONDARA_RTINSTALL_REGISTRY names the
// file; without it the record is machine-wide, as it is on Windows.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "installer/os/error_text.h"
#include "installer/os/registry.h"

namespace pondara::installer::os {

namespace {

constexpr const char* default_registry_file = "/var/lib/pondara/registry.txt";

std::string registry_file() {
  const char* chosen = std::getenv("PONDARA_RTINSTALL_REGISTRY");
  return chosen != nullptr && *chosen != '\0' ? chosen : default_registry_file;
}

std::string line_prefix(std::string_view key, std::string_view name) {
  std::string prefix(key);
  prefix += '\t';
  prefix += name;
  prefix += '\t';
  return prefix;
}

struct Lines {
  std::vector<std::string> lines;
  int error = 0;  // errno of a record that is there but cannot be read
};

Lines read_lines(const std::string& file) {
  Lines result;
  std::FILE* in = std::fopen(file.c_str(), "r");
  if (in == nullptr) {
    // No record yet is an empty record.
    result.error = errno == ENOENT ? 0 : errno;
    return result;
  }
  std::string line;
  for (int c = std::fgetc(in); c != EOF; c = std::fgetc(in)) {
    if (c == '\n') {
      result.lines.push_back(std::move(line));
      line.clear();
    } else {
      line.push_back(static_cast<char>(c));
    }
  }
  if (!line.empty()) {
    result.lines.push_back(std::move(line));
  }
  if (std::ferror(in) != 0) {
    result.error = EIO;
  }
  std::fclose(in);
  return result;
}

System::Outcome failure(int code) { return {false, error_text(static_cast<unsigned long>(code))}; }

// Like creating a missing registry key: the folder of the file, not every folder above it.
System::Outcome ensure_parent_directory(const std::string& file) {
  const auto slash = file.find_last_of('/');
  if (slash == std::string::npos || slash == 0) {
    return {};
  }
  if (mkdir(file.substr(0, slash).c_str(), 0755) != 0 && errno != EEXIST) {
    return failure(errno);
  }
  return {};
}

// Written beside the record and renamed over it, so a failed write leaves the old one.
System::Outcome replace_file(const std::string& file, const std::vector<std::string>& lines) {
  const std::string fresh = file + ".new";
  std::FILE* out = std::fopen(fresh.c_str(), "w");
  if (out == nullptr) {
    return failure(errno);
  }
  bool written = true;
  // Written by length, not as C strings: other programs' entries may hold NUL bytes, and
  // they must come back byte for byte.
  for (const auto& line : lines) {
    written = written && std::fwrite(line.data(), 1, line.size(), out) == line.size() &&
              std::fputc('\n', out) != EOF;
  }
  const int write_error = errno;
  if (std::fclose(out) != 0 || !written) {
    const int code = written ? errno : write_error;
    std::remove(fresh.c_str());
    return failure(code);
  }
  if (std::rename(fresh.c_str(), file.c_str()) != 0) {
    const int code = errno;
    std::remove(fresh.c_str());
    return failure(code);
  }
  return {};
}

}  // namespace

std::optional<std::string> read_registry_string(std::string_view key, std::string_view name,
                                                std::size_t max_chars) {
  const std::string prefix = line_prefix(key, name);
  for (const auto& line : read_lines(registry_file()).lines) {
    if (line.compare(0, prefix.size(), prefix) == 0) {
      std::string data = line.substr(prefix.size());
      if (data.size() > max_chars) {
        return std::nullopt;
      }
      return data;
    }
  }
  return std::nullopt;
}

System::Outcome write_registry_string(std::string_view key, std::string_view name,
                                      std::string_view data) {
  // A line end would split the record.
  if (data.find('\n') != std::string_view::npos) {
    return failure(EINVAL);
  }
  const std::string file = registry_file();
  if (const auto folder = ensure_parent_directory(file); !folder.ok) {
    return folder;
  }
  const std::string prefix = line_prefix(key, name);
  Lines existing = read_lines(file);
  if (existing.error != 0) {
    // Rewriting a record that could not be read would lose whatever else it holds.
    return failure(existing.error);
  }
  std::vector<std::string> lines;
  bool replaced = false;
  for (auto& line : existing.lines) {
    if (line.compare(0, prefix.size(), prefix) == 0) {
      line = prefix + std::string(data);
      replaced = true;
    }
    lines.push_back(std::move(line));
  }
  if (!replaced) {
    lines.push_back(prefix + std::string(data));
  }
  return replace_file(file, lines);
}

}  // namespace pondara::installer::os
