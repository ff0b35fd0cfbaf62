#include "installer/os/error_text.h"
#include "installer/os/win32.h"

namespace pondara::installer::os {

std::string error_text(unsigned long code) {
  char buffer[512] = {};
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     static_cast<DWORD>(code), 0, buffer, sizeof buffer, nullptr);
  if (length == 0) {
    return "system error " + std::to_string(code);
  }
  std::string text(buffer, length);
  // System texts end with their own line end; the installer adds its own.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

}  // namespace pondara::installer::os
