/*
 * Registers functions under a scoped name and runs them by that name, checking the numbers of
 * inputs and outputs around the body. A call goes from a FunctionRef to FunctionTable::call, which
 * finds the entry, tests the declared counts, runs the body and trims its results. A body can wrap
 * its arguments in Inputs, whose typed readers all go through Inputs::at and throw an Error naming
 * the input's position and role. Handles gives a similar lookup for a window's controls by tag.
 */
#include "shell/window/functions.h"

#include <utility>

#include "platform/error.h"
#include "shell/window/framework.h"

namespace pondara::window {

Object* Handles::find(std::string_view tag) const {
  const auto it = objects.find(tag);
  return it == objects.end() ? nullptr : it->second;
}

Object& Handles::at(std::string_view tag) const {
  // A tag stored with a null pointer is reported just like an absent one, since find returns null
  // for both.
  if (Object* o = find(tag)) return *o;
  throw Error("The window has no control tagged '" + std::string(tag) +
              "'; its layout file must provide one.");
}

FunctionTable::FunctionTable(std::string scope) : scope_(std::move(scope)) {}

void FunctionTable::add(const std::string& name, int inputs, int outputs, int line, Body body,
                        std::vector<std::string> hooks) {
  const std::string full = scope_.empty() ? name : scope_ + "/" + name;
  // Growing the vector can move its entries, so pointers obtained from find or all must not be
  // kept across a later add. A name added twice stays in the list twice, but find returns the
  // first.
  functions_.push_back(Function{full, inputs, outputs, line, std::move(body), std::move(hooks)});
}

const Function* FunctionTable::find(std::string_view name) const {
  const std::string full = scope_.empty() ? std::string(name) : scope_ + "/" + std::string(name);
  for (const Function& f : functions_) {
    if (f.name == full) return &f;
  }
  return nullptr;
}

std::vector<const Function*> FunctionTable::all() const {
  std::vector<const Function*> out;
  for (const Function& f : functions_) out.push_back(&f);
  return out;
}

namespace {

std::string count_message(const Function& f, const char* side, int declared) {
  return "Run-time Error: File: " + f.name + " Line: " + std::to_string(f.line) +
         " Column: 1 The function \"" + f.name +
         "\" was called with more than the declared number of " + side + " (" +
         std::to_string(declared) + ").";
}

}  // namespace

std::string too_many_outputs_message(const Function& f) {
  return count_message(f, "outputs", f.outputs);
}

std::string too_many_inputs_message(const Function& f) {
  return count_message(f, "inputs", f.inputs);
}

Values FunctionTable::call(std::string_view name, const Values& args, int nargout) const {
  const Function* f = find(name);
  if (f == nullptr) {
    const std::string full = scope_.empty() ? std::string(name) : scope_ + "/" + std::string(name);
    throw Error("Undefined function \"" + full + "\".");
  }
  // Negative declarations skip these tests: fixed_then_any(2) is -3, so even a call with no inputs
  // gets through, and a missing one fails only when the body reads it through Inputs.
  if (f->outputs >= 0 && nargout > f->outputs) throw Error(too_many_outputs_message(*f));
  if (f->inputs >= 0 && static_cast<int>(args.size()) > f->inputs) {
    throw Error(too_many_inputs_message(*f));
  }
  Values out = f->body(args, nargout);
  // This applies to variable output counts too: a body asked for 3 values that returns 2 is an
  // error.
  if (static_cast<int>(out.size()) < nargout) {
    throw Error("The function \"" + f->name + "\" gave " + std::to_string(out.size()) +
                " output(s); " + std::to_string(nargout) + " were asked for.");
  }
  // The size is already at least nargout, so this only drops surplus values and never pads with
  // empty ones; a negative nargout yields none.
  out.resize(static_cast<std::size_t>(nargout < 0 ? 0 : nargout));
  return out;
}

Values FunctionRef::operator()(const Values& args, int nargout) const {
  if (!*this) throw Error("Call through an empty function reference.");
  return table->call(name, args, nargout);
}

const Value& Inputs::at(std::size_t i, std::string_view what) const {
  // Positions count from 0 in code and from 1 in messages, so i = 0 is reported as input 1.
  if (i >= args_.size()) {
    throw Error("Undefined value: input " + std::to_string(i + 1) + " (" + std::string(what) +
                ") of \"" + function_ + "\" was not passed.");
  }
  // The reference points into the caller's Values, which must outlive this reader and whatever
  // handles and text return.
  return args_[i];
}

namespace {
[[noreturn]] void wrong_kind(const std::string& function, std::size_t i, std::string_view what,
                             const char* expected) {
  throw Error("Input " + std::to_string(i + 1) + " (" + std::string(what) + ") of \"" + function +
              "\" must be " + expected + ".");
}
}  // namespace

Object* Inputs::object(std::size_t i, std::string_view what) const {
  const Value& v = at(i, what);
  // A null pointer of the right type is refused as well, so callers need not test the result.
  if (const auto* o = std::get_if<Object*>(&v); o != nullptr && *o != nullptr) return *o;
  wrong_kind(function_, i, what, "a window or control");
}

Window* Inputs::window(std::size_t i, std::string_view what) const {
  if (auto* w = dynamic_cast<Window*>(object(i, what))) return w;
  wrong_kind(function_, i, what, "a window");
}

const Handles& Inputs::handles(std::size_t i, std::string_view what) const {
  const Value& v = at(i, what);
  if (const auto* h = std::get_if<Handles>(&v)) return *h;
  wrong_kind(function_, i, what, "a handles record");
}

const std::string& Inputs::text(std::size_t i, std::string_view what) const {
  const Value& v = at(i, what);
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  wrong_kind(function_, i, what, "a text");
}

}  // namespace pondara::window
