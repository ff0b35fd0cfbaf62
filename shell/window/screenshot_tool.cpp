// Opens the main window, runs a batch in it with details written, picks one run and saves a
// picture of the window with the summary and that run's hydrograph shown, for
// docs/window.png. Run by scripts/window-screenshot.sh in a directory holding the example
// files.
//
//   pondara_window_screenshot <png> [input stem] [output stem] [run]

#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>

#include "shell/window/framework.h"
#include "shell/window/pondara_multiple_window.h"
#include "shell/window/qt_backend.h"

using namespace pondara::window;

int main(int argc, char** argv) {
  QtBackend backend(argc, argv);
  if (argc < 2) {
    std::cerr << "usage: pondara_window_screenshot <png> [input stem] [output stem] [run]\n";
    return 2;
  }
  const QString png = QString::fromLocal8Bit(argv[1]);
  const std::string input = argc > 2 ? argv[2] : "designs";
  const std::string output = argc > 3 ? argv[3] : "summary";
  const double run = argc > 4 ? std::atof(argv[4]) : 2;

  Framework framework(backend);
  register_pondara_multiple(framework);
  try {
    auto* window = std::get<Object*>(pondara_multiple(framework, {}, 1).at(0));
    const Handles handles = static_cast<Window*>(window)->guidata();
    handles.at("Input").set_string(input);
    handles.at("Output").set_string(output);
    if (Object* details = handles.find("Details")) details->set_value(1);
    pondara_multiple(framework,
                     {std::string("RGCalc_Callback"), &handles.at("RGCalc"), Value{}, handles});

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    int status = 1;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      const bool done = handles.at("RGCalc").enabled();
      if (!done && std::chrono::steady_clock::now() < deadline) return;
      poll.stop();
      QWidget* form = QtBackend::widget(*window);
      const std::string line = handles.at("Name").string();
      std::cout << line << "\n";
      if (done && line.rfind("Summary", 0) == 0) {
        // Picking the row runs the table's callback, as a click does.
        handles.at("Data").set_value(run);
        // The plot lays itself out in events of its own.
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        std::cout << "plot: " << handles.at("Plot").string() << "\n";
        if (form->grab().save(png)) status = 0;
      }
      QApplication::quit();
    });
    poll.start(50);
    QApplication::exec();
    return status;
  } catch (const std::exception& e) {
    std::cerr << "pondara_window_screenshot: " << e.what() << "\n";
    return 1;
  }
}
