// rtinstall: installs the Vandra run-time libraries that pondara_multiple runs on. Its
// arguments are ignored; the answers come from standard input.
#include <cstdio>

#include "installer/installer.h"
#include "installer/os/native_system.h"

int main() {
  pondara::installer::os::NativeSystem system;
  const pondara::installer::Console console{stdin, stdout, stderr};
  return pondara::installer::run_installer(system, console, pondara::installer::host_path_flavor);
}
