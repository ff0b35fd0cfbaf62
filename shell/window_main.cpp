#include "shell/window_main.h"

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "shell/window/framework.h"
#include "shell/window/pondara_multiple_window.h"
#include "shell/window/toolkit.h"

namespace pondara {

namespace {

// Why no window can be shown, or empty. On Linux and the BSDs the toolkit aborts the
// process when it finds no display, so look before it does; a chosen platform plugin
// (offscreen, vnc, ...) is taken at its word.
std::string missing_display() {
#if defined(__unix__) && !defined(__APPLE__)
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0';
  };
  if (set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY")) return {};
  return "no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set)";
#else
  return {};
#endif
}

}  // namespace

int run_window(int argc, char** argv) {
  if (const std::string why = missing_display(); !why.empty()) {
    std::cerr << "pondara_multiple: " << why
              << "; run a batch with: pondara_multiple batch --input STEM --output STEM "
                 "[--units si|us]\n";
    return 1;
  }

  const std::unique_ptr<window::Backend> backend = window::start_toolkit(argc, argv);
  window::Framework framework(*backend);
  window::register_pondara_multiple(framework, {&std::cout});

  // The arguments reach the window function as texts; a first text would name a callback,
  // but with fewer than four inputs the call opens the window all the same.
  window::Values args;
  for (int i = 1; i < argc; ++i) args.emplace_back(std::string(argv[i]));
  try {
    window::pondara_multiple(framework, args, 0);
  } catch (const std::exception& e) {
    std::cerr << "pondara_multiple: cannot open the window: " << e.what() << "\n";
    return 1;
  }
  return backend->run_event_loop();
}

}  // namespace pondara
