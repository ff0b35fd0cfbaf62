#include "shell/window/window_main.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/exit_status.h"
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

// What the table shows after a batch, and what picking run 2 puts in the plot pane: the
// test suite of the Win32 window checks these, as the Qt tests check the widgets.
void describe_table(const window::Handles& handles) {
  window::Object* table = handles.find("Data");
  if (table == nullptr) return;
  std::cout << "titles:";
  for (const std::string& t : table->column_titles()) std::cout << " " << t << ";";
  std::cout << "\nshown:";
  for (std::size_t c = 0; c < table->column_titles().size(); ++c) {
    if (table->column_visible(c)) std::cout << " " << c;
  }
  std::cout << "\nrows: " << table->rows().size() << "\n";
  if (window::Object* plot = handles.find("Plot"); plot != nullptr && table->rows().size() >= 2) {
    table->set_value(2);
    std::cout << "picked: " << table->value() << "\nplot: " << plot->string() << "\n";
  }
  std::cout.flush();
}

std::string rgb(window::Color c) {
  return std::to_string(c.red) + " " + std::to_string(c.green) + " " + std::to_string(c.blue);
}

// pondara_multiple --test-batch INPUT OUTPUT UNITS
//
// Only for the test suites of a backend that no test library can drive (the Win32 window
// under Wine: tests/windows/window_suite.sh). It opens the window as a plain start does,
// prints what the window was built with, types INPUT and OUTPUT into their fields, chooses
// entry UNITS of the Units list, ticks 'Write details' when the layout has it, and then
// makes the very call the Run button's hook makes:
// pondara_multiple("RGCalc_Callback", run button, empty event data, handles). When the
// batch has ended it prints the outcome and, when the layout has the Report button, makes
// its call the same way and prints the report's outcome and the status line; the window
// closes once standard input gives a line or ends (a screenshot can be taken in between).
// Exit status 0 when the summary (and the report) was written.
int run_test_batch(window::Framework& framework, window::Backend& backend, int& outcome,
                   const char* input, const char* output, const char* units) {
  const window::Values opened = window::pondara_multiple(framework, {}, 1);
  window::Window* shown = dynamic_cast<window::Window*>(std::get<window::Object*>(opened.at(0)));
  if (shown == nullptr) throw std::runtime_error("the window function returned no window");
  window::Handles handles = shown->guidata();

  std::cout << "window: " << shown->tag() << " \"" << shown->string() << "\"\n";
  std::cout << "controls:";
  for (window::Object* o : shown->controls()) std::cout << ' ' << o->tag();
  std::cout << "\nbackground Input: " << rgb(handles.at("Input").background_color())
            << "\ndefault background: " << rgb(backend.default_control_background()) << "\n";
  std::cout.flush();

  handles.at("Input").set_string(input);
  handles.at("Output").set_string(output);
  handles.at("Units").set_value(std::atof(units));
  if (window::Object* details = handles.find("Details")) details->set_value(1);
  window::pondara_multiple(
      framework, {std::string("RGCalc_Callback"), &handles.at("RGCalc"), window::Value{}, handles},
      0);

  std::thread([shown] {
    std::string line;
    std::getline(std::cin, line);
    shown->request_close();
  }).detach();
  const int loop = backend.run_event_loop();
  return loop != 0 ? loop : outcome;
}

}  // namespace

int run_window(int argc, char** argv) {
  const bool test_batch = argc == 5 && std::strcmp(argv[1], "--test-batch") == 0;
  if (const std::string why = missing_display(); !why.empty()) {
    std::cerr << "pondara_multiple: " << why
              << "; run a batch with: pondara_multiple batch --input STEM --output STEM "
                 "[--units si|us]\n";
    return kExitFailure;
  }

  const std::unique_ptr<window::Backend> backend = window::start_toolkit(argc, argv);
  window::Framework framework(*backend);
  window::WindowOptions options{&std::cout, {}, {}};
  int outcome = 1;
  if (test_batch) {
    options.echo = nullptr;  // the output is the test's to read
    options.batch_ended = [&outcome, &framework](window::Window& shown,
                                                 std::exception_ptr failure) {
      if (!failure) {
        outcome = 0;
        std::cout << "batch: summary written" << std::endl;
        const window::Handles handles = shown.guidata();
        describe_table(handles);
        if (window::Object* button = handles.find("Report")) {
          try {
            window::pondara_multiple(
                framework, {std::string("Report_Callback"), button, window::Value{}, handles}, 0);
          } catch (const std::exception& e) {
            outcome = 1;
            std::cout << "report: refused: " << e.what() << std::endl;
          }
        }
        return;
      }
      try {
        std::rethrow_exception(failure);
      } catch (const std::exception& e) {
        std::cout << "batch: failed: " << e.what() << std::endl;
      }
    };
  }
  if (test_batch) {
    options.report_ended = [&outcome](window::Window& shown, const std::filesystem::path& file,
                                      std::exception_ptr failure) {
      const window::Object* status = shown.guidata().find("Name");
      if (failure) outcome = 1;
      std::cout << (failure ? "report: failed" : "report: written " + file.string()) << "\n"
                << "status: " << (status != nullptr ? status->string() : std::string())
                << std::endl;
    };
  }
  window::register_pondara_multiple(framework, options);

  if (test_batch) {
    try {
      return run_test_batch(framework, *backend, outcome, argv[2], argv[3], argv[4]);
    } catch (const std::exception& e) {
      std::cerr << "pondara_multiple: " << e.what() << "\n";
      return kExitFailure;
    }
  }

  // The arguments reach the window function as texts; a first text would name a callback,
  // but with fewer than four inputs the call opens the window all the same.
  window::Values args;
  for (int i = 1; i < argc; ++i) args.emplace_back(std::string(argv[i]));
  try {
    window::pondara_multiple(framework, args, 0);
  } catch (const std::exception& e) {
    std::cerr << "pondara_multiple: cannot open the window: " << e.what() << "\n";
    return kExitFailure;
  }
  return backend->run_event_loop();
}

}  // namespace pondara
