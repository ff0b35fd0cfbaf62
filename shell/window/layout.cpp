#include "shell/window/layout.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "platform/error.h"
#include "platform/text_reader.h"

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
    {Kind::progress, "progress", false}, {Kind::table, "table", true},
    {Kind::check, "check", true},        {Kind::plot, "plot", false},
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
      ok = ok &&
           ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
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

  // Whole numbers as written, however large: the caller bounds them before any of them
  // becomes an int. Beyond the range of long long they stand at its end, which no bound
  // lets through either.
  std::vector<long long> whole_numbers(const json& v, const std::string& where, const char* key,
                                       std::size_t count) const {
    if (!v.is_array() || v.size() != count) {
      fail(where, std::string("\"") + key + "\" must be a list of " + std::to_string(count) +
                      " whole numbers");
    }
    std::vector<long long> out;
    for (const json& e : v) {
      if (!e.is_number_integer()) {
        fail(where, std::string("\"") + key + "\" must be a list of " + std::to_string(count) +
                        " whole numbers");
      }
      if (e.is_number_unsigned()) {
        const auto u = e.get<std::uint64_t>();
        constexpr auto top = static_cast<std::uint64_t>(std::numeric_limits<long long>::max());
        out.push_back(u > top ? std::numeric_limits<long long>::max() : static_cast<long long>(u));
      } else {
        out.push_back(e.get<long long>());
      }
    }
    return out;
  }

  // A number a toolkit takes as an int once rounded: any number in this range rounds to an
  // int. The JSON reader never yields an infinity or NaN, but neither would pass here.
  double int_range_number(const json& v, const std::string& where, const char* key) const {
    const double d = number(v, where, key);
    if (!(d >= static_cast<double>(INT_MIN) && d <= static_cast<double>(INT_MAX))) {
      fail(where, std::string("\"") + key + "\" must be a number from " + std::to_string(INT_MIN) +
                      " to " + std::to_string(INT_MAX));
    }
    return d;
  }

 private:
  std::string path_;
};

// The JSON library keeps the last of two equal keys in an object. In a file written by hand
// the first is as likely the one meant, so a key given twice in one of the format's objects
// (the file, the window, a control, a control's hooks) is a mistake to report. The parser
// tells each key as it goes; this remembers the first one repeated and where it lies.
class RepeatedKeys {
 public:
  bool operator()(int /*depth*/, json::parse_event_t event, json& parsed) {
    using E = json::parse_event_t;
    switch (event) {
      case E::object_start:
      case E::array_start:
        open_.push_back(Frame{child_path(), event == E::object_start, {}, {}, 0});
        break;
      case E::key: {
        Frame& f = open_.back();
        f.key = parsed.get<std::string>();
        if (!f.keys.insert(f.key).second && !found_ && checked(f)) {
          found_ = true;
          path_ = f.path;
          key_ = f.key;
        }
        break;
      }
      case E::object_end:
      case E::array_end:
        open_.pop_back();
        count_element();
        break;
      case E::value:
        count_element();
        break;
    }
    return true;
  }

  bool found() const { return found_; }
  const std::string& key() const { return key_; }
  // Where the repeated key lies, as the other messages name it. The tag comes from what
  // was read, which need not be the object that repeats a key when the file also repeats
  // "window" or "controls"; then the place is named without it.
  std::string where(const json& root) const {
    if (path_.empty()) return "";
    const auto tagged = [](std::string where, const json* object) {
      if (object != nullptr && object->is_object() && object->contains("tag") &&
          object->at("tag").is_string()) {
        where += " (" + object->at("tag").get<std::string>() + ")";
      }
      return where;
    };
    if (path_[0] == "window") return tagged("window", &root.at("window"));
    const std::size_t i = std::stoul(path_[1]);
    const json& controls = root.at("controls");
    const json* control = controls.is_array() && i < controls.size() ? &controls[i] : nullptr;
    const std::string where = tagged("control " + std::to_string(i + 1), control);
    return path_.size() == 3 ? where + ": hooks" : where;
  }

 private:
  struct Frame {
    std::vector<std::string> path;  // keys and element numbers from the file's top
    bool object = false;
    std::set<std::string> keys;  // an object's keys so far
    std::string key;             // the key whose value comes next
    std::size_t elements = 0;    // an array's elements so far
  };

  std::vector<std::string> child_path() const {
    if (open_.empty()) return {};
    const Frame& f = open_.back();
    std::vector<std::string> p = f.path;
    p.push_back(f.object ? f.key : std::to_string(f.elements));
    return p;
  }

  void count_element() {
    if (!open_.empty() && !open_.back().object) ++open_.back().elements;
  }

  // The format's own objects; an object where a text or number belongs is refused for
  // its type later.
  bool checked(const Frame& f) const {
    const auto& p = f.path;
    const bool in_controls = open_.size() >= 2 && !open_[1].object && open_[1].path.size() == 1 &&
                             open_[1].path[0] == "controls";
    return p.empty() || (p.size() == 1 && p[0] == "window" && open_.size() == 2) ||
           (p.size() == 2 && in_controls && open_.size() == 3) ||
           (p.size() == 3 && in_controls && p[2] == "hooks" && open_.size() == 4);
  }

  std::vector<Frame> open_;
  bool found_ = false;
  std::vector<std::string> path_;
  std::string key_;
};

// The line of a byte offset, for a parser that reports offsets.
long line_of(std::string_view text, std::size_t byte) {
  long line = 1;
  for (std::size_t i = 0; i < byte && i < text.size(); ++i) line += text[i] == '\n';
  return line;
}

// A hook must name one of the window function's hooks; the function itself was checked
// with the window.
std::string hook_name(const Checker& c, const json& v, const std::string& where, const char* key,
                      const Layout& layout, const KnownHooks& known) {
  std::string hook = c.name(v, where, key);
  const auto f = known.find(layout.function);
  if (f == known.end() || f->second.count(hook) == 0) {
    c.fail(where, std::string("the \"") + key + "\" hook \"" + hook + "\" is not a hook of " +
                      layout.function);
  }
  return hook;
}

ControlEntry read_control(const Checker& c, const json& j, std::size_t index, const Layout& layout,
                          const KnownHooks& known) {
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
                      "\" (known: label, edit, popup, button, progress, table, check, plot)");
  }
  s.kind = info->kind;

  switch (s.kind) {
    case Kind::label:
    case Kind::edit:
    case Kind::button:
      c.only_keys(j, where, {"tag", "kind", "geometry", "grow", "tooltip", "hooks", "text"});
      break;
    case Kind::popup:
      c.only_keys(j, where,
                  {"tag", "kind", "geometry", "grow", "tooltip", "hooks", "items", "value"});
      break;
    case Kind::progress:
      c.only_keys(
          j, where,
          {"tag", "kind", "geometry", "grow", "tooltip", "hooks", "text", "min", "max", "value"});
      break;
    case Kind::table:
      c.only_keys(j, where, {"tag", "kind", "geometry", "grow", "tooltip", "hooks", "columns"});
      break;
    case Kind::check:
      c.only_keys(j, where,
                  {"tag", "kind", "geometry", "grow", "tooltip", "hooks", "text", "value"});
      break;
    case Kind::plot:
      c.only_keys(j, where, {"tag", "kind", "geometry", "grow", "tooltip", "hooks", "text"});
      break;
    case Kind::window:
      break;
  }

  const std::vector<long long> g =
      c.whole_numbers(c.need(j, where, "geometry"), where, "geometry", 4);
  // Each part is bounded before the sums are formed, so they cannot overflow.
  const auto inside = [](long long at, long long extent, int limit) {
    return at >= 0 && extent > 0 && at <= limit && extent <= limit && at + extent <= limit;
  };
  if (!inside(g[0], g[2], layout.width) || !inside(g[1], g[3], layout.height)) {
    c.fail(where, "\"geometry\" [x, y, width, height] must lie inside the window's size " +
                      std::to_string(layout.width) + " x " + std::to_string(layout.height));
  }
  s.geometry = {static_cast<int>(g[0]), static_cast<int>(g[1]), static_cast<int>(g[2]),
                static_cast<int>(g[3])};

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
    // Compared as a double first: a value beyond int has no int to compare with.
    if (!(s.value >= 1 && s.value <= static_cast<double>(s.items.size())) ||
        s.value != std::floor(s.value)) {
      c.fail(where, "\"value\" must be the number of one of the entries, 1 to " +
                        std::to_string(s.items.size()));
    }
  }
  if (s.kind == Kind::progress) {
    s.min = j.contains("min") ? c.int_range_number(j.at("min"), where, "min") : 0;
    s.max = j.contains("max") ? c.int_range_number(j.at("max"), where, "max") : 1;
    s.value = j.contains("value") ? c.int_range_number(j.at("value"), where, "value") : s.min;
    if (!(s.min <= s.value && s.value <= s.max)) c.fail(where, "need min <= value <= max");
  }
  if (s.kind == Kind::table) {
    s.columns = c.texts(c.need(j, where, "columns"), where, "columns");
  }
  if (s.kind == Kind::check) {
    s.value = j.contains("value") ? c.number(j.at("value"), where, "value") : 0;
    if (s.value != 0 && s.value != 1) c.fail(where, "\"value\" must be 1 (ticked) or 0 (clear)");
  }

  if (s.kind == Kind::button &&
      !(j.contains("hooks") && j.at("hooks").is_object() && j.at("hooks").contains("callback"))) {
    c.fail(where, "a button needs a \"callback\" hook: without one a click does nothing");
  }
  if (j.contains("hooks")) {
    const json& h = j.at("hooks");
    if (!h.is_object()) c.fail(where, "\"hooks\" must be an object");
    c.only_keys(h, where + ": hooks", {"create", "callback"});
    if (h.contains("create")) {
      s.create_hook = hook_name(c, h.at("create"), where, "create", layout, known);
    }
    if (h.contains("callback")) {
      if (!info->has_user_action) {
        c.fail(where, "a " + kind + " has no user action to run a \"callback\" hook on");
      }
      s.callback_hook = hook_name(c, h.at("callback"), where, "callback", layout, known);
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

// Layouts are small and shallow (file, controls, control, hooks). A file far beyond that is
// refused before the JSON reader builds it, which would take minutes for a few hundred
// kilobytes of nested brackets.
void check_size_and_nesting(std::string_view text, const std::filesystem::path& path) {
  if (text.size() > kMaxLayoutBytes) {
    throw Error("broken layout file: it holds " + std::to_string(text.size()) +
                    " bytes; a layout file holds at most " + std::to_string(kMaxLayoutBytes),
                path.string());
  }
  int depth = 0;
  long line = 1;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch == '\n') ++line;
    if (in_string) {
      if (ch == '\\') {
        ++i;  // an escaped character, perhaps a quote
      } else if (ch == '"') {
        in_string = false;
      }
      continue;
    }
    if (ch == '"') {
      in_string = true;
    } else if (ch == '[' || ch == '{') {
      if (++depth > kMaxLayoutNesting) {
        throw Error("broken layout file: lists and objects nest more than " +
                        std::to_string(kMaxLayoutNesting) + " deep here",
                    path.string(), line);
      }
    } else if (ch == ']' || ch == '}') {
      --depth;
    }
  }
}

Layout parse_layout(std::string_view text, const std::filesystem::path& path,
                    const KnownHooks& known) {
  const Checker c(path);
  check_size_and_nesting(text, path);
  json root;
  RepeatedKeys repeated;
  try {
    root = json::parse(text, std::ref(repeated));
  } catch (const json::parse_error& e) {
    // The library's text repeats the position; keep only what went wrong.
    std::string what = e.what();
    if (const auto col = what.find("column "); col != std::string::npos) {
      if (const auto colon = what.find(": ", col); colon != std::string::npos) {
        what = what.substr(colon + 2);
      }
    }
    throw Error("broken layout file: not valid JSON: " + what, path.string(),
                line_of(text, e.byte));
  } catch (const json::exception& e) {
    // A number too large for a double (1e999) is refused apart from the syntax, without a
    // position; keep the text after the library's "[json.exception...] " tag.
    std::string what = e.what();
    if (const auto tag = what.find("] "); tag != std::string::npos) what = what.substr(tag + 2);
    throw Error("broken layout file: not valid JSON: " + what, path.string());
  }

  if (repeated.found())
    c.fail(repeated.where(root), "the key \"" + repeated.key() + "\" is given twice");
  if (!root.is_object()) c.fail("", "the file must hold one JSON object");
  c.only_keys(root, "", {"format", "window", "controls"});
  const std::string format = c.text(c.need(root, "", "format"), "", "format");
  if (format != kFormat) {
    c.fail("",
           "\"format\" is \"" + format + "\"; this program reads \"" + std::string(kFormat) + "\"");
  }

  Layout layout;
  layout.name = path.stem().string();
  layout.path = path;
  const json& w = c.need(root, "", "window");
  if (!w.is_object()) c.fail("window", "must be an object");
  c.only_keys(w, "window", {"tag", "title", "size", "function"});
  layout.tag = c.name(c.need(w, "window", "tag"), "window", "tag");
  const std::string where = "window (" + layout.tag + ")";
  layout.title = w.contains("title") ? c.text(w.at("title"), where, "title") : layout.name;
  layout.function = c.name(c.need(w, where, "function"), where, "function");
  if (known.find(layout.function) == known.end()) {
    std::string names;
    for (const auto& [name, _] : known) names += (names.empty() ? "" : ", ") + name;
    c.fail(where, "\"function\" \"" + layout.function +
                      "\" is not a window function of this "
                      "program (known: " +
                      names + ")");
  }
  const std::vector<long long> size = c.whole_numbers(c.need(w, where, "size"), where, "size", 2);
  if (size[0] <= 0 || size[1] <= 0) c.fail(where, "\"size\" must be positive");
  if (size[0] > kMaxWindowPixels || size[1] > kMaxWindowPixels) {
    c.fail(where, "\"size\" must be at most " + std::to_string(kMaxWindowPixels) + " x " +
                      std::to_string(kMaxWindowPixels) + " pixels");
  }
  layout.width = static_cast<int>(size[0]);
  layout.height = static_cast<int>(size[1]);

  const json& controls = c.need(root, "", "controls");
  if (!controls.is_array()) c.fail("", "\"controls\" must be a list");
  // Who holds each tag, for the message about a second one: 0 is the window.
  std::map<std::string, std::size_t> holders{{layout.tag, 0}};
  for (std::size_t i = 0; i < controls.size(); ++i) {
    ControlEntry s = read_control(c, controls[i], i, layout, known);
    const std::string at = "control " + std::to_string(i + 1) + " (" + s.tag + ")";
    if (s.tag == "output") c.fail(at, "the tag \"output\" names the window in handles");
    if (const auto [first, added] = holders.emplace(s.tag, i + 1); !added) {
      c.fail(at, "the tag \"" + s.tag + "\" is used twice (first by " +
                     (first->second == 0 ? std::string("the window")
                                         : "control " + std::to_string(first->second)) +
                     ")");
    }
    layout.controls.push_back(std::move(s));
  }
  return layout;
}

Layout read_layout(const std::filesystem::path& path, const KnownHooks& known) {
  std::string text;
  try {
    text = read_text_file(path.string());
  } catch (const Error& e) {
    throw Error("cannot read the layout file: " + e.detail(), path.string());
  }
  return parse_layout(text, path, known);
}

}  // namespace pondara::window
