#include "shell/window/framework.h"

#include <algorithm>
#include <utility>

#include "platform/error.h"

namespace pondara::window {

void Object::no_property(const char* property) const {
  throw Error("A " + std::string(kind_name(kind_)) + " (the control tagged '" + tag_ +
              "') has no " + property + ".");
}

std::string Object::string() const { no_property("String"); }
void Object::set_string(const std::string&) { no_property("String"); }
double Object::value() const { no_property("Value"); }
void Object::set_value(double) { no_property("Value"); }
void Object::set_limits(double, double) { no_property("Min and Max"); }
Color Object::background_color() const { no_property("BackgroundColor"); }
void Object::set_background_color(Color) { no_property("BackgroundColor"); }
bool Object::enabled() const { no_property("Enable"); }
void Object::set_enabled(bool) { no_property("Enable"); }
std::vector<std::vector<std::string>> Object::rows() const { no_property("Data"); }
void Object::set_rows(const std::vector<std::vector<std::string>>&) { no_property("Data"); }
std::vector<std::string> Object::column_titles() const { no_property("ColumnName"); }
void Object::set_column_titles(const std::vector<std::string>&) { no_property("ColumnName"); }
bool Object::column_visible(std::size_t) const { no_property("ColumnWidth"); }
void Object::set_column_visible(std::size_t, bool) { no_property("ColumnWidth"); }
void Object::show_hourly(const plots::HourlySeries&, const std::optional<RecordStart>&) {
  no_property("a plot");
}

Handles collect_handles(Window& window) {
  Handles h = window.guidata();
  h.objects.clear();
  h.objects.emplace(window.tag(), &window);
  for (Object* o : window.controls()) h.objects.emplace(o->tag(), o);
  return h;
}

Framework::Framework(Backend& backend) : backend_(backend) {
  std::error_code ec;
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  layout_dirs_ = {backend_.program_directory(), ec ? std::filesystem::path(".") : cwd};
}

void Framework::set_layout_directories(std::vector<std::filesystem::path> dirs) {
  layout_dirs_ = std::move(dirs);
}

std::filesystem::path Framework::find_layout(const std::string& name) const {
  const std::string file = name + ".fig";
  std::string looked;
  std::vector<std::filesystem::path> seen;
  for (const auto& dir : layout_dirs_) {
    // A program started in its own directory would otherwise name it twice.
    if (std::find(seen.begin(), seen.end(), dir) != seen.end()) continue;
    seen.push_back(dir);
    const std::filesystem::path p = dir / file;
    std::error_code ec;
    if (std::filesystem::is_regular_file(p, ec)) return p;
    looked += (looked.empty() ? "" : ", ") + dir.string();
  }
  throw Error("the layout file " + file + " was found in none of: " + looked +
              " (it is installed beside the program)");
}

KnownHooks Framework::known_hooks() const {
  KnownHooks known;
  for (const Function* f : functions_.all()) {
    if (!f->hooks.empty()) known[f->name].insert(f->hooks.begin(), f->hooks.end());
  }
  return known;
}

HookSinks Framework::hook_sinks(const std::string& function) {
  HookSinks sinks;
  // A create hook sees the controls made before its own, as the record stands.
  sinks.create = [this, function](Window& window, Object& control, const std::string& hook) {
    functions_.call(function, {hook, &control, Value{}, collect_handles(window)}, 0);
  };
  sinks.callback = [this, function](Window& window, Object& control, const std::string& hook) {
    try {
      functions_.call(function, {hook, &control, Value{}, window.guidata()}, 0);
    } catch (const std::exception& e) {
      report(&window, e);
    }
  };
  return sinks;
}

Window& Framework::open_window(const GuiState& state, bool& reused) {
  reused = false;
  if (state.gui_Singleton == 1) {
    if (Window* open = backend_.find_window(state.gui_Name)) {
      reused = true;
      return *open;
    }
  }
  if (state.gui_LayoutFcn) {
    throw Error("A window is built from its layout file only; gui_LayoutFcn must stay empty.");
  }
  const Layout layout = read_layout(find_layout(state.gui_Name), known_hooks());
  Window* built = nullptr;
  try {
    built = &backend_.build_window(layout, hook_sinks(layout.function));
  } catch (const Error& e) {
    // A create hook that fails is refusing something of the layout's: name the file.
    if (!e.file().empty()) throw;
    throw Error(e.detail(), layout.path.string(), e.line(), e.field(), e.run());
  }
  Window& window = *built;
  window.set_layout_path(layout.path);
  window.guidata() = collect_handles(window);
  return window;
}

Values Framework::main_function(const GuiState& state, const Values& args, int nargout) {
  if (args.size() > 3 && std::holds_alternative<std::string>(args[0]) &&
      std::holds_alternative<Object*>(args[1]) && state.gui_Callback) {
    return state.gui_Callback(Values(args.begin() + 1, args.end()), nargout);
  }

  bool reused = false;
  Window& window = open_window(state, reused);
  try {
    window.ensure_on_screen();
    Values opening{&window, Value{}, window.guidata()};
    opening.insert(opening.end(), args.begin(), args.end());
    state.gui_OpeningFcn(opening, 0);
    window.make_visible();
    return state.gui_OutputFcn({&window, Value{}, window.guidata()}, nargout);
  } catch (const Error& e) {
    // What the opening refuses is the layout's fault (a control it lacks): name the file.
    const std::filesystem::path layout = window.layout_path();
    if (!reused) window.destroy();
    if (e.file().empty() && !layout.empty()) {
      throw Error(e.detail(), layout.string(), e.line(), e.field(), e.run());
    }
    throw;
  } catch (...) {
    // A window that failed to open is not left behind half made.
    if (!reused) window.destroy();
    throw;
  }
}

void Framework::report(Window* owner, const std::exception& e) {
  backend_.show_error(owner, "pondara_multiple", e.what());
}

}  // namespace pondara::window
