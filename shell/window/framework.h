#pragma once
// The window framework of pondara_multiple, free of any toolkit: windows built from a layout
// file, the `handles` record stored with each window, the opening and callback paths of a
// window function, and the interface a toolkit backend (Qt or Win32) implements.
// The shell's window code talks to this header only.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/plots/plot_data.h"
#include "shell/window/functions.h"
#include "shell/window/layout.h"

namespace pondara::window {

// 8 bits a channel: what every toolkit can show exactly, so a colour read back equals the
// colour set.
struct Color {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const Color&, const Color&) = default;
};
inline constexpr Color kWhite{255, 255, 255};

// A window or one of its controls. Properties a kind does not have throw Error.
class Object {
 public:
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() = default;

  const std::string& tag() const noexcept { return tag_; }
  Kind kind() const noexcept { return kind_; }

  // "String": the text of a label, edit, button, check box or window title; the chosen
  // entry of a popup; the text shown on a progress bar; what a plot pane shows (the
  // plot's title, or the text shown in place of a plot).
  virtual std::string string() const;
  virtual void set_string(const std::string& text);
  // "Value": the 1-based chosen entry of a popup; the position of a progress bar; 1 for a
  // ticked check box, else 0; for a table, the selected row by its place in the rows as
  // they were set (1-based, whatever order the user sorted them into), 0 for none.
  virtual double value() const;
  virtual void set_value(double value);
  // "Min"/"Max" of a progress bar.
  virtual void set_limits(double min, double max);
  virtual Color background_color() const;
  virtual void set_background_color(Color color);
  virtual bool enabled() const;
  virtual void set_enabled(bool enabled);
  // The cells of a table, row by row; the column titles come from the layout.
  virtual std::vector<std::vector<std::string>> rows() const;
  virtual void set_rows(const std::vector<std::vector<std::string>>& rows);
  // A table's column titles (the layout's until set), and which columns are shown.
  virtual std::vector<std::string> column_titles() const;
  virtual void set_column_titles(const std::vector<std::string>& titles);
  virtual bool column_visible(std::size_t column) const;
  virtual void set_column_visible(std::size_t column, bool visible);
  // A plot pane: shows a run's hydrograph, with dates when `start` is known. A backend
  // that draws no plots says where the hours are instead.
  virtual void show_hourly(const plots::HourlySeries& series,
                           const std::optional<RecordStart>& start);

 protected:
  Object(std::string tag, Kind kind) : tag_(std::move(tag)), kind_(kind) {}
  [[noreturn]] void no_property(const char* property) const;

 private:
  std::string tag_;
  Kind kind_;
};

class Window : public Object {
 public:
  const std::string& layout_name() const noexcept { return layout_name_; }
  // The layout file the window was built from, which messages about the window name.
  const std::filesystem::path& layout_path() const noexcept { return layout_path_; }
  void set_layout_path(std::filesystem::path path) { layout_path_ = std::move(path); }
  // The stored `handles` record of the window.
  Handles& guidata() noexcept { return guidata_; }
  const Handles& guidata() const noexcept { return guidata_; }

  // The window's controls in layout order.
  virtual std::vector<Object*> controls() const = 0;
  virtual void make_visible() = 0;  // shows and raises the window
  virtual bool is_visible() const = 0;
  virtual void ensure_on_screen() = 0;
  // Closes and destroys the window (and with it its controls), now.
  virtual void destroy() = 0;
  // Asks the window to close as its close box does: later, on the event thread, and only
  // once no background task of the window is running. Safe to call from any thread.
  virtual void request_close() = 0;

 protected:
  Window(std::string tag, std::string layout_name)
      : Object(std::move(tag), Kind::window), layout_name_(std::move(layout_name)) {}

 private:
  std::string layout_name_;
  std::filesystem::path layout_path_;
  Handles guidata_;
};

// Hooks of a window being built: `create` runs for each control with a create hook as soon
// as it exists (an exception aborts the build); `callback` runs from the event loop when
// the user acts on a control with a callback hook (it must not throw).
struct HookSinks {
  std::function<void(Window&, Object&, const std::string& hook)> create;
  std::function<void(Window&, Object&, const std::string& hook)> callback;
};

// Work done off the event thread. `work` runs on a worker thread and may call `progress`
// from any thread; `on_progress` and `on_finished` run on the event thread, in the order
// the calls were made, and not at all once the owner window is gone. `on_finished` gets the
// exception `work` ended with, if any.
struct BackgroundTask {
  std::function<void(const std::function<void(std::size_t, std::size_t)>& progress)> work;
  std::function<void(std::size_t done, std::size_t total)> on_progress;
  std::function<void(std::exception_ptr failure)> on_finished;
};

struct FileRequest {
  std::string title;
  std::string filter;  // "Text files (*.txt)"; several separated by ";;"
  std::filesystem::path start;
  bool for_writing = false;  // choose a name to write to (the file may not exist yet)
};

class Backend {
 public:
  virtual ~Backend() = default;

  virtual bool is_windows() const = 0;
  // The root's default control background: what a control shows when nobody set one.
  virtual Color default_control_background() const = 0;
  virtual std::filesystem::path program_directory() const = 0;

  // The open window built from the layout named `layout_name`, or null.
  virtual Window* find_window(const std::string& layout_name) = 0;
  // Builds the window of `layout`, hidden. Create hooks run in layout order while building.
  virtual Window& build_window(const Layout& layout, HookSinks hooks) = 0;

  virtual void run_in_background(Window& owner, BackgroundTask task) = 0;
  // Shows an error without blocking the caller; the window stays usable behind it.
  virtual void show_error(Window* owner, const std::string& title, const std::string& text) = 0;
  // Asks for a file name without blocking the caller; `done` gets it, or nothing if the
  // user cancelled, on the event thread, and is not called once the owner is gone.
  virtual void choose_file(Window& owner, const FileRequest& request,
                           std::function<void(std::optional<std::filesystem::path>)> done) = 0;
  // Hands a file the program wrote (a report) to the system's viewer for its type, without
  // waiting for it. False when this backend opens none: the caller then names the file.
  virtual bool open_document(const std::filesystem::path& file) {
    (void)file;
    return false;
  }
  // Runs the event loop until the last window is closed; returns the exit status.
  virtual int run_event_loop() = 0;
};

// The window state record a window function hands to the framework.
struct GuiState {
  std::string gui_Name;        // layout file stem, and the name windows are reused by
  int gui_Singleton = 0;       // 1: reuse an open window of the same layout
  FunctionRef gui_OpeningFcn;  // (window, event data, handles, inputs...) before showing
  FunctionRef gui_OutputFcn;   // (window, event data, handles) -> outputs of the call
  FunctionRef gui_LayoutFcn;   // always empty here: layouts come from files
  FunctionRef gui_Callback;    // the local function a callback call goes to
};

class Framework {
 public:
  explicit Framework(Backend& backend);

  Backend& backend() noexcept { return backend_; }
  // The functions callable by name: layout hooks name their function here.
  FunctionTable& functions() noexcept { return functions_; }
  // The window functions of the table with the hooks each answers to: what a layout is
  // checked against when it is read.
  KnownHooks known_hooks() const;

  // Where layout files are looked for, in order: beside the program, then the current
  // directory.
  const std::vector<std::filesystem::path>& layout_directories() const { return layout_dirs_; }
  void set_layout_directories(std::vector<std::filesystem::path> dirs);
  // "<name>.fig" in the first layout directory that has it; throws Error otherwise.
  std::filesystem::path find_layout(const std::string& name) const;

  // What a window function hands its state and inputs to: the callback path when the call
  // is (callback name, object, ...) with more than three inputs, else the opening path.
  Values main_function(const GuiState& state, const Values& args, int nargout);

  // Shows a failed callback's message over `owner`.
  void report(Window* owner, const std::exception& e);

 private:
  Window& open_window(const GuiState& state, bool& reused);
  HookSinks hook_sinks(const std::string& function);

  Backend& backend_;
  FunctionTable functions_;
  std::vector<std::filesystem::path> layout_dirs_;
};

// The record of a window's tagged objects (the window itself included) as it stands.
Handles collect_handles(Window& window);

}  // namespace pondara::window
