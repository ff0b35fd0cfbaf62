#include "installer/os/process.h"
#include "installer/os/win32.h"
#include "installer/windows_command_line.h"

namespace pondara::installer::os {

bool run_and_wait(const std::vector<std::string>& argv) {
  // CreateProcess may write into the command line, so it gets its own copy.
  const std::string command = windows_command_line(argv);
  std::vector<char> command_line(command.begin(), command.end());
  command_line.push_back('\0');

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // Naming the program file keeps CreateProcess from searching for it: a bare name is
  // taken from the current directory. The archive shares the installer's console.
  if (CreateProcessA(argv.front().c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                     nullptr, &startup, &process) == 0) {
    return false;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exit_code = 1;
  const bool known = GetExitCodeProcess(process.hProcess, &exit_code) != 0;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return known && exit_code == 0;
}

}  // namespace pondara::installer::os
