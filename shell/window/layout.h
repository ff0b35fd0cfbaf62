#pragma once
// Window layout files: a window and its controls by tag, with kind, text, geometry, initial
// value and hook names, as JSON in a small format of our own (docs/window-layout.md). Any
// backend builds the same window from it.

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pondara::window {

// The largest window, in pixels each way, a layout may ask for: far beyond any screen, and
// small enough that no sum of positions and sizes a toolkit forms can leave an int.
inline constexpr int kMaxWindowPixels = 10000;

// The largest layout file, and the deepest nesting of its lists and objects, read: far
// beyond any layout (the shipped one is under 8 KB and nests 4 deep).
inline constexpr std::size_t kMaxLayoutBytes = 1 << 20;
inline constexpr int kMaxLayoutNesting = 16;

// The window functions a layout's hooks can reach by name, each with the hooks it answers
// to. A layout is checked against them when it is read, so a misspelt hook is refused when
// the window opens rather than when the user first acts on the control.
using KnownHooks = std::map<std::string, std::set<std::string>, std::less<>>;

enum class Kind { window, label, edit, popup, button, progress, table, check, plot };

std::string_view kind_name(Kind kind);

struct ControlEntry {
  std::string tag;
  Kind kind = Kind::label;
  std::string text;                // label, button caption, initial text of an edit, check box
                                   // label, what an empty plot pane says
  std::vector<std::string> items;  // entries of a popup
  double value = 1;                // chosen entry of a popup (1-based); position of a progress
                                   // bar; 1 for a ticked check box, 0 for a clear one
  double min = 0;                  // limits of a progress bar
  double max = 1;
  std::array<int, 4> geometry{};  // x, y, width, height in pixels from the window's top-left
  bool grow_width = false;        // follows the window's width beyond the layout size
  bool grow_height = false;       // follows its height
  std::string tooltip;
  std::vector<std::string> columns;  // column titles of a table
  std::string create_hook;           // hook names handed to the window's function
  std::string callback_hook;
};

struct Layout {
  std::string name;  // the file's stem: the window function's name
  std::filesystem::path path;
  std::string tag;  // the window's own tag
  std::string title;
  std::string function;  // what the hooks call by name
  int width = 0;
  int height = 0;
  std::vector<ControlEntry> controls;
};

// Reads and checks a layout file. Throws Error naming the file and, for a syntax error,
// the line; for a wrong entry, the control and key.
Layout read_layout(const std::filesystem::path& path, const KnownHooks& known);
Layout parse_layout(std::string_view text, const std::filesystem::path& path,
                    const KnownHooks& known);

}  // namespace pondara::window
