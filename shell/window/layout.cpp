#include "shell/window/layout.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "platform/error.h"

namespace pondara::window {

namespace {

using nlohmann::json;

constexpr std::string_view kFormat = "pondara-layout 1";

struct KindInfo {
  Kind kind;
  std::string_view name;
  bool has_user_action;  // something the user does to it that can run a callback hook
};
constexpr KindInfo kKinds[] = {
    {Kind::label, "label", false},       {Kind::edit, "edit", true},
    {Kind::popup, "popup", true},        {Kind::button, "button", true},
    {Kind::progress, "progress", false}, {Kind::table, "table", false},
};

// Every mistake is reported against the file and, where it lies in a control, that control;
// the layout is written by hand, so a typo must not pass unnoticed.
class Checker {
 public:
  explicit Checker(const std::filesystem::path& path) : path_(path.string()) {}

  [[noreturn]] void fail(const std::string& where, const std::string& what) const {
    throw Error("broken layout file: " + (where.empty() ? "" : where + ": ") + what, path_);
  }

  void only_keys(const json& obj, const std::string& where,
                 std::initializer_list<std::string_view> allowed) const {
    for (const auto& [key, _] : obj.items()) {
      bool known = false;
      for (std::string_view a : allowed) known = known || key == a;
      if (!known) fail(where, "unknown key \"" + key + "\"");
    }
  }

  const json& need(const json& obj, const std::string& where, const char* key) const {
    if (!obj.contains(key)) fail(where, std::string("the key \"") + key + "\" is missing");
    return obj.at(key);
  }

  std::string text(const json& v, const std::string& where, const char* key) const {
    if (!v.is_string()) fail(where, std::string("\"") + key + "\" must be a text");
    return v.get<std::string>();
  }

  std::string name(const json& v, const std::string& where, const char* key) const {
    std::string s = text(v, where, key);
    bool ok = !s.empty() && !(s[0] >= '0' && s[0] <= '9');
    for (char c : s) {
      ok = ok && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
    }
    if (!ok) fail(where, std::string("\"") + key + "\" must be a name of letters, digits and _");
    return s;
  }

  double number(const json& v, const std::string& where, const char* key) const {
    if (!v.is_number()) fail(where, std::string("\"") + key + "\" must be a number");
    return v.get<double>();
  }

  std::vector<std::string> texts(const json& v, const std::string& where, const char* key) const {
    if (!v.is_array()) fail(where, std::string("\"") + key + "\" must be a list of texts");
    std::vector<std::string> out;
    for (const json& e : v) out.push_back(text(e, where, key));
    return out;
  }

  std::vector<int> whole_numbers(const json& v, const std::string& where, const char* key,
                                 std::size_t count) const {
    if (!v.is_array() || v.size() != count) {
      fail(where, std::string("\"") + key + "\" must be a list of " + std::to_string(count) +
                      " whole numbers");
    }
    std::vector<int> out;
    for (const json& e : v) {
      if (!e.is_number_integer()) {
        fail(where, std::string("\"") + key + "\" must be a list of " + std::to_string(count) +
                        " whole numbers");
      }
      out.push_back(e.get<int>());
    }
    return out;
  }

 private:
  std::string path_;
};

// The line of a byte offset, for a parser that reports offsets.
long line_of(std::string_view text, std::size_t byte) {
  long line = 1;
  for (std::size_t i = 0; i < byte && i < text.size(); ++i) line += text[i] == '\n';
  return line;
}

ControlEntry read_control(const Checker& c, const json& j, std::size_t index, const Layout& layout) {
  std::string where = "control " + std::to_string(index + 1);
  if (!j.is_object()) c.fail(where, "must be an object");
  ControlEntry s;
  s.tag = c.name(c.need(j, where, "tag"), where, "tag");
  where += " (" + s.tag + ")";

  const std::string kind = c.text(c.need(j, where, "kind"), where, "kind");
  const KindInfo* info = nullptr;
  for (const KindInfo& k : kKinds) {
    if (k.name == kind) info = &k;
  }
  if (info == nullptr) {
    c.fail(where, "unknown kind \"" + kind +
                      "\" (known: label, edit, popup, button, progress, table)");
  }
  s.kind = info->kind;

  switch (s.kind) {
    case Kind::label:
    case Kind::edit:
    case Kind::button:
      c.only_keys(j, where, {"tag", "kind", "geometry", "grow", "tooltip", "hooks", "text"});
      break;
    case Kind::popup:
      c.only_keys(j, where, {"tag", "kind", "geometry", "grow", "tooltip", "hooks", "items", "value"});
      break;
    case Kind::progress:
      c.only_keys(j, where, {"tag", "kind", "geometry", "grow", "tooltip", "hooks", "text", "min", "max", "value"});
      break;
    case Kind::table:
      c.only_keys(j, where, {"tag", "kind", "geometry", "grow", "tooltip", "hooks", "columns"});
      break;
    case Kind::window:
      break;
  }

  const std::vector<int> g = c.whole_numbers(c.need(j, where, "geometry"), where, "geometry", 4);
  s.geometry = {g[0], g[1], g[2], g[3]};
  if (g[0] < 0 || g[1] < 0 || g[2] <= 0 || g[3] <= 0 || g[0] + g[2] > layout.width ||
      g[1] + g[3] > layout.height) {
    c.fail(where, "\"geometry\" [x, y, width, height] must lie inside the window's size " +
                      std::to_string(layout.width) + " x " + std::to_string(layout.height));
  }

  if (j.contains("grow")) {
    const std::string grow = c.text(j.at("grow"), where, "grow");
    if (grow != "width" && grow != "height" && grow != "both") {
      c.fail(where, "\"grow\" must be \"width\", \"height\" or \"both\"");
    }
    s.grow_width = grow != "height";
    s.grow_height = grow != "width";
  }
  if (j.contains("tooltip")) s.tooltip = c.text(j.at("tooltip"), where, "tooltip");
  if (j.contains("text")) s.text = c.text(j.at("text"), where, "text");

  if (s.kind == Kind::popup) {
    s.items = c.texts(c.need(j, where, "items"), where, "items");
    if (s.items.empty()) c.fail(where, "\"items\" must hold at least one entry");
    s.value = j.contains("value") ? c.number(j.at("value"), where, "value") : 1;
    if (s.value != static_cast<int>(s.value) || s.value < 1 ||
        s.value > static_cast<double>(s.items.size())) {
      c.fail(where, "\"value\" must be the number of one of the entries, 1 to " +
                        std::to_string(s.items.size()));
    }
  }
  if (s.kind == Kind::progress) {
    s.min = j.contains("min") ? c.number(j.at("min"), where, "min") : 0;
    s.max = j.contains("max") ? c.number(j.at("max"), where, "max") : 1;
    s.value = j.contains("value") ? c.number(j.at("value"), where, "value") : s.min;
    if (!(s.min <= s.value && s.value <= s.max)) c.fail(where, "need min <= value <= max");
  }
  if (s.kind == Kind::table) {
    s.columns = c.texts(c.need(j, where, "columns"), where, "columns");
  }

  if (j.contains("hooks")) {
    const json& h = j.at("hooks");
    if (!h.is_object()) c.fail(where, "\"hooks\" must be an object");
    c.only_keys(h, where + ": hooks", {"create", "callback"});
    if (h.contains("create")) s.create_hook = c.name(h.at("create"), where, "create");
    if (h.contains("callback")) {
      if (!info->has_user_action) {
        c.fail(where, "a " + kind + " has no user action to run a \"callback\" hook on");
      }
      s.callback_hook = c.name(h.at("callback"), where, "callback");
    }
  }
  return s;
}

}  // namespace

std::string_view kind_name(Kind kind) {
  if (kind == Kind::window) return "window";
  for (const KindInfo& k : kKinds) {
    if (k.kind == kind) return k.name;
  }
  return "?";
}

Layout parse_layout(std::string_view text, const std::filesystem::path& path) {
  const Checker c(path);
  json root;
  try {
    root = json::parse(text);
  } catch (const json::parse_error& e) {
    // The library's text repeats the position; keep only what went wrong.
    std::string what = e.what();
    if (const auto col = what.find("column "); col != std::string::npos) {
      if (const auto colon = what.find(": ", col); colon != std::string::npos) {
        what = what.substr(colon + 2);
      }
    }
    throw Error("broken layout file: not valid JSON: " + what, path.string(), line_of(text, e.byte));
  }

  if (!root.is_object()) c.fail("", "the file must hold one JSON object");
  c.only_keys(root, "", {"format", "window", "controls"});
  const std::string format = c.text(c.need(root, "", "format"), "", "format");
  if (format != kFormat) {
    c.fail("", "\"format\" is \"" + format + "\"; this program reads \"" + std::string(kFormat) + "\"");
  }

  Layout layout;
  layout.name = path.stem().string();
  layout.path = path;
  const json& w = c.need(root, "", "window");
  if (!w.is_object()) c.fail("window", "must be an object");
  c.only_keys(w, "window", {"tag", "title", "size", "function"});
  layout.tag = c.name(c.need(w, "window", "tag"), "window", "tag");
  layout.title = w.contains("title") ? c.text(w.at("title"), "window", "title") : layout.name;
  layout.function = c.name(c.need(w, "window", "function"), "window", "function");
  const std::vector<int> size = c.whole_numbers(c.need(w, "window", "size"), "window", "size", 2);
  if (size[0] <= 0 || size[1] <= 0) c.fail("window", "\"size\" must be positive");
  layout.width = size[0];
  layout.height = size[1];

  const json& controls = c.need(root, "", "controls");
  if (!controls.is_array()) c.fail("", "\"controls\" must be a list");
  std::set<std::string> tags{layout.tag};
  for (std::size_t i = 0; i < controls.size(); ++i) {
    ControlEntry s = read_control(c, controls[i], i, layout);
    if (s.tag == "output") {
      c.fail("control " + std::to_string(i + 1), "the tag \"output\" names the window in handles");
    }
    if (!tags.insert(s.tag).second) {
      c.fail("control " + std::to_string(i + 1), "the tag \"" + s.tag + "\" is used twice");
    }
    layout.controls.push_back(std::move(s));
  }
  return layout;
}

Layout read_layout(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error("cannot read the layout file", path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return parse_layout(text.str(), path);
}

}  // namespace pondara::window
