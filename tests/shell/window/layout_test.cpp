// The layout reader against the shipped layout with one thing changed: every mistake is
// refused with a message naming the file and the control, and layouts at the edges of what
// is allowed still read. The hooks are checked against pondara_multiple's real ones.

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

#include "model/output_fields.h"
#include "platform/error.h"
#include "shell/window/framework.h"
#include "shell/window/layout.h"
#include "shell/window/pondara_multiple_window.h"
#include "tests/test_paths.h"

namespace pondara::window {
namespace {

// Enough of a toolkit to register pondara_multiple; the reader never builds a window.
class NoToolkit final : public Backend {
 public:
  bool is_windows() const override { return false; }
  Color default_control_background() const override { return {}; }
  std::filesystem::path program_directory() const override { return "."; }
  Window* find_window(const std::string&) override { return nullptr; }
  Window& build_window(const Layout&, HookSinks) override { throw Error("no toolkit here"); }
  void run_in_background(Window&, BackgroundTask) override { throw Error("no toolkit here"); }
  void show_error(Window*, const std::string&, const std::string&) override {}
  void choose_file(Window&, const FileRequest&,
                   std::function<void(std::optional<std::filesystem::path>)>) override {}
  int run_event_loop() override { return 0; }
};

const std::string& shipped_layout() {
  static const std::string text = [] {
    std::ifstream in(PONDARA_LAYOUT_FILE, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }();
  return text;
}

// The shipped layout with `from` (which must occur exactly once) replaced by `to`.
std::string changed_layout(const std::string& from, const std::string& to) {
  std::string text = shipped_layout();
  if (from.empty()) return text;
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  EXPECT_EQ(text.find(from, at + 1), std::string::npos) << from << " occurs twice";
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

class LayoutReader : public testing::Test {
 protected:
  LayoutReader() { register_pondara_multiple(framework_); }
  KnownHooks known() const { return framework_.known_hooks(); }

  NoToolkit toolkit_;
  Framework framework_{toolkit_};
};

constexpr const char* kPath = "layouts/pondara_multiple.fig";

struct BadLayout {
  const char* name;
  std::string from;
  std::string to;
  std::string message;  // what() in full
};

void PrintTo(const BadLayout& c, std::ostream* os) { *os << c.name; }

class BadLayouts : public LayoutReader, public testing::WithParamInterface<BadLayout> {};

TEST_P(BadLayouts, AreRefusedByFileAndControl) {
  const BadLayout& c = GetParam();
  const std::string text = changed_layout(c.from, c.to);
  try {
    parse_layout(text, kPath, known());
    ADD_FAILURE() << "accepted";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), c.message);
    EXPECT_EQ(e.file(), kPath);
  }
}

const std::string kBroken = std::string(kPath) + ": broken layout file: ";

INSTANTIATE_TEST_SUITE_P(
    Table, BadLayouts,
    testing::Values(
        // Syntax and structure.
        BadLayout{"not_json", "\"kind\": \"popup\",", "\"kind\": \"popup\"",
                  std::string(kPath) +
                      ", line 29: broken layout file: not valid JSON: syntax error "
                      "while parsing object - unexpected string literal; expected '}'"},
        BadLayout{
            "wrong_format", "\"pondara-layout 1\"", "\"pondara-layout 2\"",
            kBroken +
                "\"format\" is \"pondara-layout 2\"; this program reads \"pondara-layout 1\""},
        BadLayout{"unknown_kind", "\"kind\": \"popup\"", "\"kind\": \"slider\"",
                  kBroken +
                      "control 8 (Units): unknown kind \"slider\" (known: label, edit, popup, "
                      "button, progress, table, check, plot)"},
        BadLayout{"misspelt_key", "\"tooltip\": \"Choose the run", "\"toolip\": \"Choose the run",
                  kBroken + "control 3 (InputBrowse): unknown key \"toolip\""},
        BadLayout{"title_not_a_text", "\"title\": \"Pondara - batch of rain garden designs\"",
                  "\"title\": 5", kBroken + "window (MainWindow): \"title\" must be a text"},

        // Sizes: bounded, and never cut down to an int that happens to fit.
        BadLayout{"window_empty", "\"size\": [1000, 720]", "\"size\": [1000, 0]",
                  kBroken + "window (MainWindow): \"size\" must be positive"},
        BadLayout{"window_too_wide", "\"size\": [1000, 720]", "\"size\": [10001, 720]",
                  kBroken + "window (MainWindow): \"size\" must be at most 10000 x 10000 pixels"},
        BadLayout{"window_height_beyond_int", "\"size\": [1000, 720]",
                  "\"size\": [1000, 4294967776]",
                  kBroken + "window (MainWindow): \"size\" must be at most 10000 x 10000 pixels"},
        BadLayout{"window_size_beyond_64_bits", "\"size\": [1000, 720]",
                  "\"size\": [18446744073709551615, 720]",
                  kBroken + "window (MainWindow): \"size\" must be at most 10000 x 10000 pixels"},
        BadLayout{"window_size_not_whole", "\"size\": [1000, 720]", "\"size\": [1000, 720.5]",
                  kBroken + "window (MainWindow): \"size\" must be a list of 2 whole numbers"},
        BadLayout{"control_outside", "[16, 226, 968, 156]", "[16, 226, 968, 900]",
                  kBroken + "control 12 (Data): \"geometry\" [x, y, width, height] must lie inside "
                            "the window's size 1000 x 720"},
        BadLayout{"control_width_overflows_int", "[16, 226, 968, 156]",
                  "[16, 226, 2147483647, 156]",
                  kBroken + "control 12 (Data): \"geometry\" [x, y, width, height] must lie inside "
                            "the window's size 1000 x 720"},
        BadLayout{"control_height_wraps_to_a_fitting_int", "[16, 226, 968, 156]",
                  "[16, 226, 968, 4294967546]",
                  kBroken + "control 12 (Data): \"geometry\" [x, y, width, height] must lie inside "
                            "the window's size 1000 x 720"},
        BadLayout{"control_far_left", "[16, 226, 968, 156]",
                  "[-9223372036854775808, 226, 968, 156]",
                  kBroken + "control 12 (Data): \"geometry\" [x, y, width, height] must lie inside "
                            "the window's size 1000 x 720"},
        BadLayout{"control_three_numbers", "[16, 226, 968, 156]", "[16, 226, 968]",
                  kBroken + "control 12 (Data): \"geometry\" must be a list of 4 whole numbers"},

        // Values.
        BadLayout{"popup_value_beyond_int", "\"value\": 1,", "\"value\": 1e10,",
                  kBroken + "control 8 (Units): \"value\" must be the number of one of the "
                            "entries, 1 to 2"},
        BadLayout{"popup_value_beyond_items", "\"value\": 1,", "\"value\": 3,",
                  kBroken + "control 8 (Units): \"value\" must be the number of one of the "
                            "entries, 1 to 2"},
        BadLayout{"popup_value_between_items", "\"value\": 1,", "\"value\": 1.5,",
                  kBroken + "control 8 (Units): \"value\" must be the number of one of the "
                            "entries, 1 to 2"},
        BadLayout{"popup_value_a_text", "\"value\": 1,", "\"value\": \"1\",",
                  kBroken + "control 8 (Units): \"value\" must be a number"},
        BadLayout{"progress_max_infinite", "\"min\": 0, \"max\": 1, \"value\": 0",
                  "\"min\": 0, \"max\": 1e999, \"value\": 0",
                  kBroken + "not valid JSON: number overflow parsing '1e999'"},
        BadLayout{"progress_max_beyond_int", "\"min\": 0, \"max\": 1, \"value\": 0",
                  "\"min\": 0, \"max\": 3e9, \"value\": 0",
                  kBroken + "control 10 (Process): \"max\" must be a number from -2147483648 to "
                            "2147483647"},
        BadLayout{"progress_min_beyond_int", "\"min\": 0, \"max\": 1, \"value\": 0",
                  "\"min\": -3e9, \"max\": 1, \"value\": 0",
                  kBroken + "control 10 (Process): \"min\" must be a number from -2147483648 to "
                            "2147483647"},
        BadLayout{"progress_value_beyond_int", "\"min\": 0, \"max\": 1, \"value\": 0",
                  "\"min\": 0, \"max\": 1, \"value\": 2147483648",
                  kBroken + "control 10 (Process): \"value\" must be a number from -2147483648 to "
                            "2147483647"},
        BadLayout{"progress_limits_reversed", "\"min\": 0, \"max\": 1, \"value\": 0",
                  "\"min\": 2, \"max\": 1, \"value\": 1",
                  kBroken + "control 10 (Process): need min <= value <= max"},

        // Hooks: resolved against pondara_multiple's own when the file is read.
        BadLayout{"unknown_window_function", "\"function\": \"pondara_multiple\"",
                  "\"function\": \"pondara_single\"",
                  kBroken + "window (MainWindow): \"function\" \"pondara_single\" is not a window "
                            "function of this program (known: pondara_multiple)"},
        BadLayout{"misspelt_create_hook", "\"create\": \"Input_CreateFcn\"",
                  "\"create\": \"Input_CreatFcn\"",
                  kBroken + "control 2 (Input): the \"create\" hook \"Input_CreatFcn\" is not a "
                            "hook of pondara_multiple"},
        BadLayout{"misspelt_callback", "\"callback\": \"RGCalc_Callback\"",
                  "\"callback\": \"RGCalc_Callbak\"",
                  kBroken + "control 9 (RGCalc): the \"callback\" hook \"RGCalc_Callbak\" is not a "
                            "hook of pondara_multiple"},
        BadLayout{"opening_function_as_callback", "\"callback\": \"RGCalc_Callback\"",
                  "\"callback\": \"PONDARA_Multiple_OpeningFcn\"",
                  kBroken + "control 9 (RGCalc): the \"callback\" hook "
                            "\"PONDARA_Multiple_OpeningFcn\" is not a hook of pondara_multiple"},
        BadLayout{"hook_not_a_name", "\"create\": \"Input_CreateFcn\"", "\"create\": 7",
                  kBroken + "control 2 (Input): \"create\" must be a text"},
        BadLayout{"callback_on_a_label", "{\"create\": \"Name_CreateFcn\"}",
                  "{\"create\": \"Name_CreateFcn\", \"callback\": \"Name_Callback\"}",
                  kBroken + "control 11 (Name): a label has no user action to run a \"callback\" "
                            "hook on"},

        // A key given twice: the reader would keep only the last.
        BadLayout{"key_twice_in_the_file", "\"format\": \"pondara-layout 1\",",
                  "\"format\": \"pondara-layout 1\", \"format\": \"pondara-layout 1\",",
                  kBroken + "the key \"format\" is given twice"},
        BadLayout{"key_twice_in_the_window", "\"size\": [1000, 720]",
                  "\"size\": [1000, 720], \"size\": [1000, 720]",
                  kBroken + "window (MainWindow): the key \"size\" is given twice"},
        BadLayout{"key_twice_in_a_control", "\"text\": \"designs\"",
                  "\"text\": \"designs\", \"text\": \"runs\"",
                  kBroken + "control 2 (Input): the key \"text\" is given twice"},
        BadLayout{"tag_twice_in_a_control", "\"tag\": \"InputLabel\"",
                  "\"tag\": \"InputLabel\", \"tag\": \"Other\"",
                  kBroken + "control 1 (Other): the key \"tag\" is given twice"},
        BadLayout{"key_twice_in_hooks", "{\"create\": \"Name_CreateFcn\"}",
                  "{\"create\": \"Name_CreateFcn\", \"create\": \"Data_CreateFcn\"}",
                  kBroken + "control 11 (Name): hooks: the key \"create\" is given twice"},

        // Tags.
        BadLayout{
            "tag_used_twice", "\"tag\": \"UnitsLabel\"", "\"tag\": \"Input\"",
            kBroken + "control 7 (Input): the tag \"Input\" is used twice (first by control 2)"},
        BadLayout{"tag_of_the_window", "\"tag\": \"InputLabel\"", "\"tag\": \"MainWindow\"",
                  kBroken +
                      "control 1 (MainWindow): the tag \"MainWindow\" is used twice (first by "
                      "the window)"},
        BadLayout{"tag_output", "\"tag\": \"InputLabel\"", "\"tag\": \"output\"",
                  kBroken + "control 1 (output): the tag \"output\" names the window in handles"},
        BadLayout{"tag_not_a_name", "\"tag\": \"InputLabel\"", "\"tag\": \"Input Label\"",
                  kBroken + "control 1: \"tag\" must be a name of letters, digits and _"},

        // A button that would do nothing when clicked.
        BadLayout{"run_button_without_callback", "\"hooks\": {\"callback\": \"RGCalc_Callback\"}",
                  "\"hooks\": {}",
                  kBroken + "control 9 (RGCalc): a button needs a \"callback\" hook: without one "
                            "a click does nothing"},
        BadLayout{"browse_button_without_hooks",
                  ",\n     \"hooks\": {\"callback\": \"InputBrowse_Callback\"}", "",
                  kBroken + "control 3 (InputBrowse): a button needs a \"callback\" hook: "
                            "without one a click does nothing"},

        // Nesting far beyond a layout's, refused before the JSON is built.
        BadLayout{"nested_too_deep", "\"controls\": [", "\"controls\": [[[[[[[[[[[[[[[[[[[[",
                  std::string(kPath) +
                      ", line 9: broken layout file: lists and objects nest more than 16 deep "
                      "here"}),
    [](const testing::TestParamInfo<BadLayout>& row) { return std::string(row.param.name); });

struct EdgeLayout {
  const char* name;
  std::string from;
  std::string to;
};

void PrintTo(const EdgeLayout& c, std::ostream* os) { *os << c.name; }

class EdgeLayouts : public LayoutReader, public testing::WithParamInterface<EdgeLayout> {};

TEST_P(EdgeLayouts, AreRead) {
  const EdgeLayout& c = GetParam();
  const Layout layout = parse_layout(changed_layout(c.from, c.to), kPath, known());
  EXPECT_EQ(layout.controls.size(), 16u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EdgeLayouts,
    testing::Values(
        EdgeLayout{"as_shipped", "", ""},
        EdgeLayout{"largest_window", "\"size\": [1000, 720]", "\"size\": [10000, 10000]"},
        EdgeLayout{"control_filling_the_window", "[16, 226, 968, 156]", "[0, 0, 1000, 720]"},
        EdgeLayout{"control_at_the_far_corner", "[16, 226, 968, 156]", "[715, 479, 1, 1]"},
        EdgeLayout{"popup_value_written_as_a_fraction", "\"value\": 1,", "\"value\": 2.0,"},
        // Equal keys in different objects, or inside a text, are no repeat.
        EdgeLayout{
            "same_key_in_other_objects", "\"tooltip\": \"Choose the run-definition file\"",
            "\"tooltip\": \"Choose the run-definition file: {\\\"tag\\\": 1, \\\"tag\\\": 2}\""},
        EdgeLayout{"progress_over_the_whole_int_range", "\"min\": 0, \"max\": 1, \"value\": 0",
                   "\"min\": -2147483648, \"max\": 2147483647, \"value\": 0.5"}),
    [](const testing::TestParamInfo<EdgeLayout>& row) { return std::string(row.param.name); });

// A few hundred kilobytes of nested brackets kept the JSON reader busy for minutes; they are
// refused by the scan before it, at the first bracket too deep. Brackets inside a text are
// text, however many.
TEST_F(LayoutReader, DeepAndLargeFilesAreRefusedBeforeParsing) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  try {
    parse_layout(deep, kPath, known());
    ADD_FAILURE() << "accepted";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()),
              std::string(kPath) +
                  ", line 1: broken layout file: lists and objects nest more than 16 deep here");
  }

  std::string large = shipped_layout();
  large.append(kMaxLayoutBytes + 1 - large.size(), ' ');
  try {
    parse_layout(large, kPath, known());
    ADD_FAILURE() << "accepted";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), kBroken +
                                         "it holds 1048577 bytes; a layout file holds at "
                                         "most 1048576");
  }
  large.pop_back();
  EXPECT_EQ(parse_layout(large, kPath, known()).controls.size(), 16u);

  const std::string brackets_in_text = changed_layout(
      "\"tooltip\": \"Choose the run-definition file\"",
      "\"tooltip\": \"" + std::string(40, '[') + "\\\"" + std::string(40, '{') + "\"");
  EXPECT_EQ(parse_layout(brackets_in_text, kPath, known()).controls.size(), 16u);
}

TEST_F(LayoutReader, KnowsEveryHookOfTheShippedLayout) {
  const Layout layout = parse_layout(shipped_layout(), kPath, known());
  const auto hooks = known().at(layout.function);
  for (const ControlEntry& c : layout.controls) {
    if (!c.create_hook.empty()) {
      EXPECT_EQ(hooks.count(c.create_hook), 1u) << c.create_hook;
    }
    if (!c.callback_hook.empty()) {
      EXPECT_EQ(hooks.count(c.callback_hook), 1u) << c.callback_hook;
    }
  }
  // The opening and output functions are pondara_multiple's own, not a control's.
  EXPECT_EQ(hooks.count("PONDARA_Multiple_OpeningFcn"), 0u);
  EXPECT_EQ(hooks.count("PONDARA_Multiple_OutputFcn"), 0u);
  EXPECT_EQ(layout.width, 1000);
  EXPECT_EQ(layout.controls[7].value, 1);
}

// The results table's titles are the batch summary's, as the output schema holds them.
TEST_F(LayoutReader, TheResultsTableIsTitledAsTheSummary) {
  const Layout layout = parse_layout(shipped_layout(), kPath, known());
  std::vector<std::string> summary = {"Rainfall"};
  for (const SummaryColumn& c : summary_columns()) summary.emplace_back(c.title);
  std::size_t tables = 0;
  for (const ControlEntry& c : layout.controls) {
    if (c.columns.empty()) continue;
    EXPECT_EQ(c.columns, summary);
    ++tables;
  }
  EXPECT_EQ(tables, 1u);
}

}  // namespace
}  // namespace pondara::window
