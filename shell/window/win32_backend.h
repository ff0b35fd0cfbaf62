#pragma once
// The Win32 backend of the window framework: standard controls of user32 and comctl32,
// message boxes and the common file dialogs. This header names no Win32 type, so the shell
// can create the backend without seeing <windows.h>.

#include <memory>

#include "shell/window/framework.h"

namespace pondara::window {

class Win32Backend : public Backend {
 public:
  Win32Backend();
  Win32Backend(const Win32Backend&) = delete;
  Win32Backend& operator=(const Win32Backend&) = delete;
  // Waits for background work still running, then destroys the windows it built.
  ~Win32Backend() override;

  bool is_windows() const override;
  Color default_control_background() const override;
  std::filesystem::path program_directory() const override;
  Window* find_window(const std::string& layout_name) override;
  Window& build_window(const Layout& layout, HookSinks hooks) override;
  void run_in_background(Window& owner, BackgroundTask task) override;
  void show_error(Window* owner, const std::string& title, const std::string& text) override;
  void choose_file(Window& owner, const FileRequest& request,
                   std::function<void(std::optional<std::filesystem::path>)> done) override;
  int run_event_loop() override;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace pondara::window
