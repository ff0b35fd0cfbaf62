#pragma once
// The window function pondara_multiple: its window state record, its opening and output
// functions, the controls' create functions and callbacks, and the run button's handler
// that runs a batch with the window's settings.

#include <exception>
#include <filesystem>
#include <functional>
#include <ostream>

#include "shell/window/framework.h"

namespace pondara::window {

struct WindowOptions {
  // Console echo of the metric model while a batch runs; null = silent.
  std::ostream* echo = nullptr;
  // Told on the event thread after a batch of the run button has ended and the window shows
  // its outcome: with the failure, or null when the summary was written. For programs that
  // drive the window themselves (the Windows test run of window_main.cpp).
  std::function<void(Window&, std::exception_ptr failure)> batch_ended;
  // Told the same way after the Report button's report: the file written, or the failure.
  std::function<void(Window&, const std::filesystem::path& report, std::exception_ptr failure)>
      report_ended;
};

// Adds pondara_multiple to the framework's function table, where the layout's hooks find
// it by name, with its local functions behind it.
void register_pondara_multiple(Framework& framework, WindowOptions options = {});

// Calls pondara_multiple by name: with no inputs it opens the window (or reuses the open
// one) and, asked for an output, returns it; with (callback name, control, event data,
// handles) it runs that callback.
Values pondara_multiple(Framework& framework, const Values& args = {}, int nargout = 0);

}  // namespace pondara::window
