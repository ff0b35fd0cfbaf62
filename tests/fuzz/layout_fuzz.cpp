// The window layout reader on any text. What it accepts must be safe for a toolkit to
// build: sizes and positions bounded, every sum a backend forms within int, values within
// their ranges. A layout read that breaks one of these is a finding as much as a crash.
// layout.dict holds the format's tokens, so mutations reach the rules beyond the syntax.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/error.h"
#include "shell/window/layout.h"

namespace {

using pondara::window::kMaxWindowPixels;

const pondara::window::KnownHooks& known() {
  static const pondara::window::KnownHooks hooks{
      {"pondara_multiple",
       {"Input_CreateFcn", "Input_Callback", "Output_CreateFcn", "Output_Callback",
        "Units_CreateFcn", "Units_Callback", "RGCalc_Callback", "Process_CreateFcn",
        "Name_CreateFcn", "Data_CreateFcn", "Data_Callback", "InputBrowse_Callback",
        "OutputBrowse_Callback", "ShowInputs_Callback", "Details_CreateFcn", "Details_Callback"}}};
  return hooks;
}

void check(const pondara::window::Layout& layout) {
  using pondara::window::Kind;
  if (layout.width < 1 || layout.width > kMaxWindowPixels || layout.height < 1 ||
      layout.height > kMaxWindowPixels) {
    __builtin_trap();
  }
  for (const auto& c : layout.controls) {
    const auto& g = c.geometry;
    if (g[0] < 0 || g[1] < 0 || g[2] < 1 || g[3] < 1 || g[0] + g[2] > layout.width ||
        g[1] + g[3] > layout.height) {
      __builtin_trap();
    }
    if (c.kind == Kind::popup && (c.value < 1 || c.value > static_cast<double>(c.items.size()) ||
                                  c.value != std::floor(c.value))) {
      __builtin_trap();
    }
    if (c.kind == Kind::check && c.value != 0 && c.value != 1) __builtin_trap();
    if (c.kind == Kind::progress && !(c.min >= -2147483648.0 && c.min <= c.value &&
                                      c.value <= c.max && c.max <= 2147483647.0)) {
      __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    check(pondara::window::parse_layout(text, "fuzz.fig", known()));
  } catch (const pondara::Error&) {
  }
  return 0;
}
