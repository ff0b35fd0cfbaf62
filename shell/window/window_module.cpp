// The window as a module of its own, so that its toolkit is loaded only when a start opens
// the window (shell/program_modules.h).
#include "shell/window/window_main.h"

extern "C" __attribute__((visibility("default"))) int pondara_window_main(int argc, char** argv) {
  return pondara::run_window(argc, argv);
}
