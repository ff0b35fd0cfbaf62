#pragma once
// The Qt 6 Widgets backend of the window framework. This header names no Qt type, so the
// shell can create the backend without seeing the toolkit.

#include <memory>

#include "shell/window/framework.h"

class QWidget;

namespace pondara::window {

class QtBackend : public Backend {
 public:
  QtBackend();  // for a process whose Qt application object exists already
  // Starts the Qt application object too, and ends it when destroyed.
  QtBackend(int& argc, char** argv);
  QtBackend(const QtBackend&) = delete;
  QtBackend& operator=(const QtBackend&) = delete;
  // Waits for background work still running, then destroys the windows it built.
  ~QtBackend() override;

  bool is_windows() const override;
  Color default_control_background() const override;
  std::filesystem::path program_directory() const override;
  Window* find_window(const std::string& layout_name) override;
  Window& build_window(const Layout& layout, HookSinks hooks) override;
  void run_in_background(Window& owner, BackgroundTask task) override;
  void show_error(Window* owner, const std::string& title, const std::string& text) override;
  void choose_file(Window& owner, const FileRequest& request,
                   std::function<void(std::optional<std::filesystem::path>)> done) override;
  // Through QDesktopServices: the user's browser for a report.
  bool open_document(const std::filesystem::path& file) override;
  int run_event_loop() override;

  // The widget behind a window or control this backend built (for tests and tools that
  // drive the toolkit directly).
  static QWidget* widget(Object& object);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pondara::window
