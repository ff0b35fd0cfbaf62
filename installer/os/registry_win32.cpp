/*
 * Keeps string values below HKEY_LOCAL_MACHINE, opening and closing the key within each call so
 * that no handle outlives it. Reading turns a failure at either step into an empty optional, while
 * writing hands back the system's words for the step that failed.
 */
#include <vector>

#include "installer/os/error_text.h"
#include "installer/os/registry.h"
#include "installer/os/win32.h"

namespace pondara::installer::os {

namespace {

// Registry functions return their error code rather than setting the thread's last error.
System::Outcome failure(LONG code) { return {false, error_text(static_cast<unsigned long>(code))}; }

}  // namespace

std::optional<std::string> read_registry_string(std::string_view key, std::string_view name,
                                                std::size_t max_chars) {
  HKEY handle = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, std::string(key).c_str(), 0, KEY_READ, &handle) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  // The extra char is for the terminator. Data larger than the buffer makes the query fail with
  // ERROR_MORE_DATA, which the status test below turns into nothing.
  std::vector<char> buffer(max_chars + 1);
  DWORD size = static_cast<DWORD>(buffer.size());
  DWORD type = 0;
  const LONG status = RegQueryValueExA(handle, std::string(name).c_str(), nullptr, &type,
                                       reinterpret_cast<BYTE*>(buffer.data()), &size);
  // Closed before the result is judged, so the early returns below cannot leak the handle.
  RegCloseKey(handle);
  if (status != ERROR_SUCCESS || type != REG_SZ) {
    return std::nullopt;
  }
  // A stored string need not carry its terminator, or may carry more than one.
  std::string value(buffer.data(), size);
  while (!value.empty() && value.back() == '\0') {
    value.pop_back();
  }
  // A value stored without a terminator can fill the whole buffer: with a limit of 259, 260
  // characters can get this far.
  if (value.size() > max_chars) {
    return std::nullopt;
  }
  return value;
}

System::Outcome write_registry_string(std::string_view key, std::string_view name,
                                      std::string_view data) {
  HKEY handle = nullptr;
  // The class parameter is a pointer to non-const char, which a string literal does not convert
  // to.
  char no_class[] = "";
  const LONG opened =
      RegCreateKeyExA(HKEY_LOCAL_MACHINE, std::string(key).c_str(), 0, no_class,
                      REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &handle, nullptr);
  if (opened != ERROR_SUCCESS) {
    return failure(opened);
  }
  const std::string value(data);
  // The size of a REG_SZ value counts its terminator: C:\VRT has 6 characters and is stored as 7
  // bytes.
  const LONG written = RegSetValueExA(handle, std::string(name).c_str(), 0, REG_SZ,
                                      reinterpret_cast<const BYTE*>(value.c_str()),
                                      static_cast<DWORD>(value.size() + 1));
  RegCloseKey(handle);
  if (written != ERROR_SUCCESS) {
    return failure(written);
  }
  return {};
}

}  // namespace pondara::installer::os
