// Opens the main window, runs a batch in it and saves a picture of the window with the
// summary shown, for docs/window.png. Run by scripts/window-screenshot.sh in a directory
// holding the example files.
//
//   pondara_window_screenshot <png> [input stem] [output stem]

#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <iostream>
#include <string>

#include "shell/window/framework.h"
#include "shell/window/pondara_multiple_window.h"
#include "shell/window/qt_backend.h"

using namespace pondara::window;

int main(int argc, char** argv) {
  QtBackend backend(argc, argv);
  if (argc < 2) {
    std::cerr << "usage: pondara_window_screenshot <png> [input stem] [output stem]\n";
    return 2;
  }
  const QString png = QString::fromLocal8Bit(argv[1]);
  const std::string input = argc > 2 ? argv[2] : "designs";
  const std::string output = argc > 3 ? argv[3] : "summary";

  Framework framework(backend);
  register_pondara_multiple(framework);
  try {
    auto* window = std::get<Object*>(pondara_multiple(framework, {}, 1).at(0));
    const Handles handles = static_cast<Window*>(window)->guidata();
    handles.at("Input").set_string(input);
    handles.at("Output").set_string(output);
    // Wide enough for every column of the summary table, which grows with the window.
    QtBackend::widget(*window)->resize(1170, 520);
    pondara_multiple(framework, {std::string("RGCalc_Callback"), &handles.at("RGCalc"), Value{}, handles});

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
      if (done && line.rfind("Summary", 0) == 0 && form->grab().save(png)) status = 0;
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
