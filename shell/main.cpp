// Process entry of pondara_multiple: the command line for scripted batches, or the window.
#include "shell/cli.h"

#ifdef PONDARA_HAVE_WINDOW
#include "shell/window_main.h"
#endif

int main(int argc, char** argv) {
  if (pondara::wants_command_line(argc, argv)) return pondara::run_command_line(argc, argv);
#ifdef PONDARA_HAVE_WINDOW
  return pondara::run_window(argc, argv);
#else
  return pondara::run_command_line(argc, argv);
#endif
}
