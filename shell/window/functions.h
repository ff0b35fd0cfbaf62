#pragma once
// Calls by name: the functions a layout's hooks and the window framework reach through a
// name, each with declared numbers of inputs and outputs that every call is checked
// against before the body runs.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pondara::window {

class Object;
class Window;

// The `handles` record: a window's tagged objects by tag, plus `output`.
struct Handles {
  std::map<std::string, Object*, std::less<>> objects;
  Object* output = nullptr;

  Object* find(std::string_view tag) const;  // null when the window has no such tag
  Object& at(std::string_view tag) const;    // throws Error naming the missing tag
};

// One input or output of a call by name. The empty value is the "[]" of event data.
using Value = std::variant<std::monostate, double, std::string, Object*, Handles>;
using Values = std::vector<Value>;

// Declared counts: a number >= 0 is checked; a negative one is variable (-1: any number;
// -(n + 1): n fixed inputs, then any number) and is not checked.
inline constexpr int kAnyNumber = -1;
constexpr int fixed_then_any(int fixed) { return -(fixed + 1); }

using Body = std::function<Values(const Values& args, int nargout)>;

struct Function {
  std::string name;  // as count messages name it: "pondara" or "pondara_multiple/X"
  int inputs = 0;
  int outputs = 0;
  int line = 1;  // the line count messages carry
  Body body;
  std::vector<std::string> hooks;  // a window function: what its layout's hooks may name
};

class FunctionTable {
 public:
  // scope: empty for the program's table, else the function whose local functions these
  // are ("pondara_multiple"); their names are then "<scope>/<name>".
  explicit FunctionTable(std::string scope = {});

  // line: 1 for a program function, the function's own line for a local one.
  void add(const std::string& name, int inputs, int outputs, int line, Body body,
           std::vector<std::string> hooks = {});
  const Function* find(std::string_view name) const;
  std::vector<const Function*> all() const;  // in the order added

  // Checks the counts (outputs first), then runs the body. Throws Error with the count
  // message, or for an unknown name, without running anything.
  Values call(std::string_view name, const Values& args, int nargout) const;

 private:
  std::string scope_;
  std::vector<Function> functions_;
};

// The count message of a call that asked for more than `f` declares.
std::string too_many_outputs_message(const Function& f);
std::string too_many_inputs_message(const Function& f);

// A function named in a table that is looked up only when called, so an unknown name fails
// at the call, not when the reference is made.
struct FunctionRef {
  const FunctionTable* table = nullptr;
  std::string name;

  explicit operator bool() const noexcept { return table != nullptr && !name.empty(); }
  Values operator()(const Values& args, int nargout) const;
};

// Reading the inputs of a call: a missing input fails only when the body reads it.
class Inputs {
 public:
  Inputs(const Values& args, std::string function) : args_(args), function_(std::move(function)) {}
  std::size_t size() const noexcept { return args_.size(); }
  const Value& at(std::size_t i, std::string_view what) const;
  Object* object(std::size_t i, std::string_view what) const;
  Window* window(std::size_t i, std::string_view what) const;
  const Handles& handles(std::size_t i, std::string_view what) const;
  const std::string& text(std::size_t i, std::string_view what) const;

 private:
  const Values& args_;
  std::string function_;
};

}  // namespace pondara::window
