/*
 * Implements the batch window's behaviour without touching the toolkit directly: it works through
 * the framework's handles, objects and backend. A call of the window function either opens the
 * window or, when its first argument is a callback name, runs that callback from a table of local
 * functions. The run button copies the controls into a settings record and hands the batch to a
 * background task, whose finishing step fills the table, the status line and a per-window record
 * of the batch. Plotting a run and writing the report both work from that record, so they need a
 * batch that has finished first.
 */
#include "shell/window/pondara_multiple_window.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "model/output_fields.h"
#include "platform/error.h"
#include "platform/text.h"
#include "shell/batch/batch_driver.h"
#include "shell/plots/plot_data.h"
#include "shell/report/batch_report.h"

namespace pondara::window {

namespace {

constexpr const char* kName = "pondara_multiple";

// The format must consume exactly one double. A text longer than 63 characters is cut to fit the
// buffer instead of running past it.
std::string format_number(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

// The summary's rows as the table shows them: the rainfall stem, then the 18 numbers with
// the decimals the summary file gives them.
std::vector<std::vector<std::string>> table_rows(const BatchResult& result) {
  std::vector<std::vector<std::string>> rows;
  for (std::size_t i = 0; i < result.rows.size(); ++i) {
    // A row without a matching stem gets an empty first cell, so the numbers still start at column
    // 1 under their own titles.
    std::vector<std::string> row{i < result.stems.size() ? result.stems[i] : std::string()};
    const SummaryRow::Values values = result.rows[i].values();
    for (std::size_t c = 0; c < values.size(); ++c) {
      // The last value is written without decimals and the others with three: 12.3456 becomes
      // "12.346", and 74.6 in the last place becomes "75".
      row.push_back(format_number(c + 1 == values.size() ? "%.0f" : "%.3f", values[c]));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// The table's columns after the rainfall stem: the design values (hidden with the
// ShowInputs box), then the results.
constexpr std::size_t kFirstInputColumn = 1;
// One past the last design column. The stem is column 0 and the nine design values are columns 1
// to 9, so the results start at 10; show_inputs uses the two constants as a half-open range.
constexpr std::size_t kFirstResultColumn = 1 + 9;

// The unit of each of the table's columns in a batch's units, as the summary's numbers
// carry them (the output schema's); empty for counts, soil numbers, curve numbers and texts.
std::vector<std::string> column_units(UnitSystem units) {
  std::vector<std::string> unit = {""};  // the rainfall file
  for (const SummaryColumn& c : summary_columns()) unit.push_back(summary_unit(c, units));
  return unit;
}

// "Runoff" -> "Runoff [cm]"; a title that says its unit already ("maxpond(hr)") is
// relabelled in the same form, so setting the titles twice changes nothing.
std::vector<std::string> titles_with_units(const std::vector<std::string>& titles,
                                           UnitSystem units) {
  const std::vector<std::string> unit = column_units(units);
  std::vector<std::string> out;
  for (std::size_t c = 0; c < titles.size(); ++c) {
    const plots::NameAndUnit nu = plots::split_unit(titles[c]);
    // The batch's unit wins over the one in the title, so a column that said "[cm]" can be
    // relabelled after a batch in other units. Where the batch gives no unit, the title's own is
    // kept, with "hr" shortened to "h".
    const std::string u =
        c < unit.size() && !unit[c].empty() ? unit[c] : (nu.unit == "hr" ? "h" : nu.unit);
    out.push_back(u.empty() ? nu.name : nu.name + " [" + u + "]");
  }
  return out;
}

UnitSystem units_of(const Handles& handles) {
  // The Units popup's first entry is SI; any other entry means US customary units.
  return handles.at("Units").value() == 1 ? UnitSystem::SI : UnitSystem::US;
}

// Shown when the window first opens with an empty plot, after a failed batch, and after a batch
// that wrote no hourly files.
constexpr const char* kPlotHint =
    "Tick 'Write details', run the batch, then pick a run in the table to see its hours here.";

// Uses the error-code form, so an unreadable working directory yields "." and the window can still
// open.
std::string current_directory() {
  std::error_code ec;
  const auto cwd = std::filesystem::current_path(ec);
  return ec ? std::string(".") : cwd.string();
}

// With ignore_case "SITE.TXT" passes as well as "site.txt"; without it the ending must be lower
// case. Names shorter than four characters are refused before substr, whose start position would
// otherwise wrap around.
bool ends_with_txt(const std::string& name, bool ignore_case) {
  if (name.size() < 4) return false;
  const std::string tail = name.substr(name.size() - 4);
  return (ignore_case ? lower(tail) : tail) == ".txt";
}

// Warnings collected while a batch runs. The worker thread appends and the event thread copies
// them out at the end, both under the mutex. The run handler and the task's callbacks share it
// through a shared_ptr, so it outlives the handler that created it.
struct Doubts {
  std::mutex mutex;
  std::vector<std::string> texts;
};

// The batch's doubts on the status line: the first in full, the others counted.
std::string warnings_text(const std::vector<std::string>& warnings) {
  if (warnings.empty()) return {};
  // The text continues the status sentence, hence the leading full stop. Three warnings give ".
  // Warning: <first> (and 2 more)".
  std::string text = ". Warning: " + warnings.front();
  if (warnings.size() > 1) text += " (and " + std::to_string(warnings.size() - 1) + " more)";
  return text;
}

// Holds the window function's local functions and what must be remembered between calls: which
// windows are busy and what each one's last batch produced. The registered lambdas capture this
// object's address, so it must stay where it was built; register_pondara_multiple keeps it in a
// shared_ptr for that reason.
class Program {
 public:
  Program(Framework& fw, WindowOptions options) : fw_(fw), options_(options), locals_(kName) {
    add_locals();
  }

  // The local functions a layout's create and callback hooks may name.
  const std::vector<std::string>& hook_names() const { return hook_names_; }

  // Builds a fresh GuiState for each call. A string as first argument names the local function to
  // run as a callback; with any other arguments gui_Callback stays empty and main_function gets
  // just the opening and output functions. When no output was asked for, whatever came back is
  // dropped.
  Values window_function(const Values& args, int nargout) {
    GuiState s;
    s.gui_Name = kName;
    s.gui_Singleton = 1;
    s.gui_OpeningFcn = {&locals_, "PONDARA_Multiple_OpeningFcn"};
    s.gui_OutputFcn = {&locals_, "PONDARA_Multiple_OutputFcn"};
    s.gui_LayoutFcn = {};
    s.gui_Callback = {};
    if (!args.empty() && std::holds_alternative<std::string>(args[0])) {
      s.gui_Callback = {&locals_, std::get<std::string>(args[0])};
    }
    Values out = fw_.main_function(s, args, nargout);
    if (nargout <= 0) out.clear();
    return out;
  }

 private:
  using Local = void (Program::*)(const Inputs&);

  void add_locals() {
    add_opening_and_output();
    // The controls' hooks: every create function applies the background rule, every
    // callback but the run button's (and our Browse buttons') returns at once. The lines
    // are those count messages name; the Browse callbacks are numbered after the others.
    struct Hook {
      const char* name;
      int line;
      Local body;
    };
    const Hook hooks[] = {
        {"AveET_CreateFcn", 77, &Program::background_rule},
        {"AveET_Callback", 92, &Program::nothing},
        {"Input_CreateFcn", 103, &Program::background_rule},
        {"Input_Callback", 118, &Program::nothing},
        {"Length_CreateFcn", 130, &Program::background_rule},
        {"Length_Callback", 145, &Program::nothing},
        {"Output_CreateFcn", 155, &Program::background_rule},
        {"Output_Callback", 170, &Program::nothing},
        {"Name_CreateFcn", 180, &Program::background_rule},
        {"Name_Callback", 195, &Program::nothing},
        {"RGCalc_Callback", 205, &Program::RGCalc_Callback},
        {"Process_CreateFcn", 294, &Program::background_rule},
        {"Data_CreateFcn", 308, &Program::background_rule},
        {"Data_Callback", 323, &Program::Data_Callback},
        {"Units_CreateFcn", 333, &Program::background_rule},
        {"Units_Callback", 348, &Program::nothing},
        {"InputBrowse_Callback", 358, &Program::InputBrowse_Callback},
        {"OutputBrowse_Callback", 368, &Program::OutputBrowse_Callback},
        {"ShowInputs_Callback", 378, &Program::ShowInputs_Callback},
        {"Details_CreateFcn", 388, &Program::background_rule},
        {"Details_Callback", 398, &Program::nothing},
        {"Report_Callback", 408, &Program::Report_Callback},
    };
    // Each name goes both into the local function table and into hook_names_, which is what a
    // layout may refer to. The opening and output functions are left out of hook_names_ because
    // add_opening_and_output registers them separately.
    for (const Hook& h : hooks) {
      const std::string full = std::string(kName) + "/" + h.name;
      const Local body = h.body;
      hook_names_.emplace_back(h.name);
      // The name and member pointer are captured by value, since the hooks array is gone once this
      // method returns. The full name, such as "pondara_multiple/RGCalc_Callback", goes to Inputs
      // along with the arguments.
      locals_.add(h.name, 3, 0, h.line, [this, full, body](const Values& args, int) {
        (this->*body)(Inputs(args, full));
        return Values{};
      });
    }
  }

  void add_opening_and_output() {
    locals_.add("PONDARA_Multiple_OpeningFcn", fixed_then_any(3), 0, 48,
                [this](const Values& args, int) {
                  opening(Inputs(args, std::string(kName) + "/PONDARA_Multiple_OpeningFcn"));
                  return Values{};
                });
    // The output is the window that opening stored in the handles record, so the opening function
    // has to run before this one.
    locals_.add("PONDARA_Multiple_OutputFcn", 3, kAnyNumber, 66, [](const Values& args, int) {
      const Inputs in(args, std::string(kName) + "/PONDARA_Multiple_OutputFcn");
      return Values{in.handles(2, "handles").output};
    });
  }

  // Completes the handles record and prepares the first showing. The window is put into the record
  // before the record is stored, because window_of later rejects a record whose output is not a
  // window.
  void opening(const Inputs& in) {
    Window* window = in.window(0, "hObject");
    Handles handles = in.handles(2, "handles");
    handles.output = window;
    window->guidata() = handles;

    // A layout without the controls the run button reads would open a window that can
    // only fail: refuse it now, while the window is still hidden.
    for (const char* tag : {"Input", "Output", "Units", "RGCalc"}) handles.at(tag);
    // A window already on screen is being reused: its status text, column titles, column
    // visibility and plot are left alone so that the results of an earlier batch stay in view.
    // Controls looked up with find are optional and may be null.
    if (!window->is_visible()) {
      if (Object* status = handles.find("Name")) {
        status->set_string("Files are read from and written to " + current_directory());
      }
      if (Object* table = handles.find("Data")) {
        table->set_column_titles(titles_with_units(table->column_titles(), units_of(handles)));
      }
      show_inputs(handles);
      if (Object* report = handles.find("Report")) report->set_enabled(false);
      // A text the layout already gave the plot is kept; the hint fills an empty one.
      if (Object* plot = handles.find("Plot"); plot != nullptr && plot->string().empty()) {
        plot->set_string(kPlotHint);
      }
    }
  }

  // The design columns follow the ShowInputs box; without one they stay in view.
  static void show_inputs(const Handles& handles) {
    Object* table = handles.find("Data");
    Object* box = handles.find("ShowInputs");
    if (table == nullptr || box == nullptr) return;
    const bool shown = box->value() == 1;
    for (std::size_t c = kFirstInputColumn; c < kFirstResultColumn; ++c)
      table->set_column_visible(c, shown);
  }

  void ShowInputs_Callback(const Inputs& in) { show_inputs(in.handles(2, "handles")); }

  // Shows the hydrograph of the run picked in the table, from the hourly file its batch
  // wrote; a batch without details says how to get one.
  void Data_Callback(const Inputs& in) {
    const Handles& handles = in.handles(2, "handles");
    Window* window = window_of(handles);
    Object* plot = handles.find("Plot");
    const auto batch = last_batch_.find(window);
    // The table's value is the run's 1-based place in the rows as they were set, not its position
    // after sorting. It is 0 when nothing is selected, which also happens when the rows are
    // replaced, so that case returns quietly.
    const int run = static_cast<int>(handles.at("Data").value());
    if (plot == nullptr || run < 1 || batch == last_batch_.end()) return;
    const LastBatch& b = batch->second;
    // Run 3 of a batch with output stem "season" is read from "season_3_WB.txt".
    const std::string wb = b.output + "_" + std::to_string(run) + "_WB.txt";
    if (!b.details) {
      plot->set_string("Run " + std::to_string(run) +
                       " has no hourly file: tick 'Write details' and "
                       "run the batch again to plot its hours.");
      return;
    }
    try {
      const plots::HourlySeries series = plots::read_hourly_file(wb);
      // Runs count from 1 and stems from 0, so run 3 takes stems[2]. If there are fewer stems than
      // runs, an empty path is passed on.
      const std::filesystem::path rainfall = static_cast<std::size_t>(run) <= b.stems.size()
                                                 ? b.stems[run - 1] + ".txt"
                                                 : std::string();
      plot->show_hourly(series, plots::record_start(std::nullopt, rainfall));
    } catch (...) {
      // The message replaces whatever was drawn, so the hydrograph of another run cannot be taken
      // for this one. The error then goes on to the caller with its cause.
      plot->set_string("Run " + std::to_string(run) + ": " + wb + " could not be read.");
      throw;
    }
  }

  // White on Windows, and the toolkit's default control colour elsewhere.
  void background_rule(const Inputs& in) {
    Object* control = in.object(0, "hObject");
    Backend& b = fw_.backend();
    control->set_background_color(b.is_windows() ? kWhite : b.default_control_background());
  }

  // For controls whose change needs no work at once, because RGCalc_Callback reads them when the
  // run button is pressed. Changing the units does not relabel the table either: its rows still
  // hold numbers in the units of the batch that wrote them.
  void nothing(const Inputs&) {}

  // The cast gives null both for an empty output and for an object that is not a window, so one
  // test covers the two.
  static Window* window_of(const Handles& handles) {
    auto* w = dynamic_cast<Window*>(handles.output);
    if (w == nullptr) throw Error("The handles record names no open window (its output is empty).");
    return w;
  }

  // Starts a batch and returns while it is still running. The settings are read from the controls
  // here, on the event thread, and the worker gets a copy, so edits made during the run affect
  // neither the batch nor the record kept of it.
  void RGCalc_Callback(const Inputs& in) {
    const Handles& handles = in.handles(2, "handles");
    Window* window = window_of(handles);
    if (busy_.count(window) != 0) {
      throw Error("A batch is already running in this window; wait for it to end.");
    }

    BatchSettings settings;
    settings.units = units_of(handles);
    settings.output = handles.at("Output").string();
    settings.input = handles.at("Input").string();
    settings.echo = options_.echo;
    if (Object* details = handles.find("Details")) settings.details = details->value() == 1;
    // Doubtful inputs the batch still runs (a record in inches read as mm, a miscounted
    // run-definition file) go to the status line and the report; the checks that find them
    // run on the worker thread.
    auto doubts = std::make_shared<Doubts>();
    settings.warn = [doubts](const std::string& text) {
      const std::lock_guard<std::mutex> lock(doubts->mutex);
      doubts->texts.push_back(text);
    };
    Object* plot = handles.find("Plot");
    Object* report_button = handles.find("Report");
    // The old record goes before the new batch starts. If this batch fails, there is then no
    // entry, and neither Data_Callback nor Report_Callback can offer files of the earlier one.
    last_batch_.erase(window);
    if (report_button != nullptr) report_button->set_enabled(false);

    Object* run = &handles.at("RGCalc");
    Object* progress = handles.find("Process");
    Object* status = handles.find("Name");
    Object* table = handles.find("Data");

    // Disabling the button stops further clicks, while busy_ also stops a callback that is called
    // by name. on_finished undoes both.
    run->set_enabled(false);
    busy_.insert(window);
    if (progress != nullptr) {
      progress->set_limits(0, 1);
      progress->set_value(0);
      progress->set_string("reading " + settings.input + ".txt");
    }
    if (status != nullptr)
      status->set_string("Running the batch of " + settings.input + ".txt ...");

    const auto started = std::chrono::steady_clock::now();
    // The worker writes this and on_finished reads it after the work has returned, so it needs no
    // lock of its own, unlike the warnings. It is shared because both callbacks outlive this
    // handler.
    auto result = std::make_shared<BatchResult>();
    BackgroundTask task;
    task.work = [settings, result](const std::function<void(std::size_t, std::size_t)>& report) {
      *result = run_batch(settings, report);
    };
    task.on_progress = [progress](std::size_t done, std::size_t total) {
      if (progress == nullptr) return;
      // Runs may finish out of order once they run side by side: never step back.
      progress->set_limits(0, static_cast<double>(total));
      // If 5 is showing and a late report of 4 arrives, the bar and its text stay at 5. The limits
      // are set first because a progress bar may refuse a value outside its current range.
      const double shown = std::max(progress->value(), static_cast<double>(done));
      progress->set_value(shown);
      progress->set_string(format_number("%.0f", shown) + " of " + std::to_string(total) + " runs");
    };
    task.on_finished = [this, window, run, progress, status, table, plot, report_button, result,
                        started, settings, doubts](std::exception_ptr failure) {
      const std::string& output = settings.output;
      // Done before looking at the failure, so the window can start another batch whichever way
      // this one ended.
      busy_.erase(window);
      run->set_enabled(true);
      if (failure) {
        // The rows of an earlier batch would pass for this one's.
        if (table != nullptr) table->set_rows({});
        if (plot != nullptr) plot->set_string(kPlotHint);
        try {
          std::rethrow_exception(failure);
        } catch (const std::exception& e) {
          if (progress != nullptr) progress->set_string("stopped");
          if (status != nullptr) status->set_string(std::string("The batch failed: ") + e.what());
          fw_.backend().show_error(window, "pondara_multiple: the batch failed",
                                   std::string(e.what()) +
                                       "\n\nNo summary was written; an earlier " + output +
                                       ".txt is left as it was.");
        }
        if (options_.batch_ended) options_.batch_ended(*window, failure);
        return;
      }
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      std::vector<std::string> warnings;
      {
        const std::lock_guard<std::mutex> lock(doubts->mutex);
        warnings = doubts->texts;
      }
      // Creates a new entry, as the old one was erased when the batch started. The values come
      // from the settings the batch ran with and from its result, not from the controls, which may
      // have been edited since.
      LastBatch& last = last_batch_[window];
      last.output = settings.output;
      last.details = settings.details;
      last.stems = result->stems;
      last.input = settings.input;
      last.units = settings.units;
      last.workdir = settings.workdir;
      last.summary = result->summary_path;
      last.warnings = warnings;
      // Report_Callback refuses a batch without details, so the button follows the same condition.
      if (report_button != nullptr) report_button->set_enabled(settings.details);
      if (table != nullptr) {
        table->set_rows(table_rows(*result));
        // Rows and titles change together, with the units of this batch even if the popup now
        // shows another entry.
        table->set_column_titles(titles_with_units(table->column_titles(), settings.units));
      }
      if (plot != nullptr) {
        plot->set_string(settings.details ? "Pick a run in the table to see its hours here."
                                          : kPlotHint);
      }
      if (progress != nullptr) {
        const auto n = static_cast<double>(result->rows.size());
        progress->set_limits(0, n);
        progress->set_value(n);
        progress->set_string(std::to_string(result->rows.size()) + " of " +
                             std::to_string(result->rows.size()) + " runs");
      }
      if (status != nullptr) {
        status->set_string("Summary of " + std::to_string(result->rows.size()) +
                           " run(s) written to " + result->summary_path.string() + " in " +
                           format_number("%.1f", seconds) + " s" +
                           (settings.details ? ", with each run's report and hourly file "
                                               "beside it"
                                             : "") +
                           warnings_text(warnings));
      }
      if (options_.batch_ended) options_.batch_ended(*window, nullptr);
    };
    fw_.backend().run_in_background(*window, std::move(task));
  }

  // Writes the report of the window's last batch beside its summary and opens it; the
  // hydrographs come from the batch's hourly files, so a batch without them is refused.
  void Report_Callback(const Inputs& in) {
    const Handles& handles = in.handles(2, "handles");
    Window* window = window_of(handles);
    if (busy_.count(window) != 0)
      throw Error("A batch or report is being written in this window; wait for it to end.");
    const auto batch = last_batch_.find(window);
    if (batch == last_batch_.end() || !batch->second.details) {
      throw Error(
          "No batch with details has run in this window yet: tick 'Write details', press Run, "
          "then ask for the report (it draws the hydrographs from the runs' hourly files).");
    }
    const LastBatch& b = batch->second;
    report::BatchReportSettings rs;
    // With workdir "runs" and input "site" this is "runs/site.txt". An absolute input, or a
    // workdir of ".", uses the input name alone, which gives "site.txt" and not "./site.txt".
    rs.run_definition = b.workdir / (b.input + ".txt");
    if (std::filesystem::path(b.input).is_absolute() || b.workdir == ".")
      rs.run_definition = b.input + ".txt";
    rs.summary = b.summary;
    rs.workdir = b.workdir;
    rs.units = b.units;
    rs.details = true;
    // A run selected in the table is passed on by its 1-based number. With no selection the value
    // is 0 and rs.run keeps its default.
    if (Object* table = handles.find("Data"); table != nullptr && table->value() >= 1)
      rs.run = static_cast<std::size_t>(table->value());
    rs.version = PONDARA_VERSION;
    rs.warnings = b.warnings;
    const std::filesystem::path output = report::batch_report_path(rs.summary);

    Object* run = &handles.at("RGCalc");
    Object* button = handles.find("Report");
    Object* status = handles.find("Name");
    // The run button is disabled too, because a new batch with the same output name could rewrite
    // the hourly files while the report is reading them.
    run->set_enabled(false);
    if (button != nullptr) button->set_enabled(false);
    busy_.insert(window);
    if (status != nullptr) status->set_string("Writing the report " + output.string() + " ...");

    auto written = std::make_shared<report::Report>();
    BackgroundTask task;
    // The work ignores its progress argument, which is why this task can leave on_progress empty.
    // Everything it needs was copied into rs, so it does not read last_batch_ from the worker
    // thread.
    task.work = [rs, output, written](const std::function<void(std::size_t, std::size_t)>&) {
      *written = report::write_batch_report(rs, output);
    };
    task.on_finished = [this, window, run, button, status, output,
                        written](std::exception_ptr failure) {
      busy_.erase(window);
      run->set_enabled(true);
      // Enabled again after a failure as well: the batch record is still there, so the report can
      // be tried again.
      if (button != nullptr) button->set_enabled(true);
      if (failure) {
        try {
          std::rethrow_exception(failure);
        } catch (const std::exception& e) {
          if (status != nullptr) status->set_string(std::string("No report: ") + e.what());
          fw_.backend().show_error(window, "pondara_multiple: the report failed", e.what());
        }
        if (options_.report_ended) options_.report_ended(*window, {}, failure);
        return;
      }
      // Opening the document is a convenience. When the backend says it could not, the report
      // still counts as written and the status line asks the user to open it.
      const bool opened = fw_.backend().open_document(output);
      if (status != nullptr) {
        std::string text = "Report written to " + output.string();
        if (!written->warnings.empty())
          text += " (" + std::to_string(written->warnings.size()) + " warning(s) in it)";
        text += opened ? "; opened in the browser." : "; open it in a web browser.";
        status->set_string(text);
      }
      if (options_.report_ended) options_.report_ended(*window, output, nullptr);
    };
    fw_.backend().run_in_background(*window, std::move(task));
  }

  void InputBrowse_Callback(const Inputs& in) {
    // The start folder is left empty here because browse fills it from the control's present text.
    // The last field says whether the file is to be written.
    browse(in, "Input", {"Run-definition file", "Text files (*.txt)", {}, false});
  }

  void OutputBrowse_Callback(const Inputs& in) {
    browse(in, "Output", {"Summary file to write", "Text files (*.txt)", {}, true});
  }

  // Fills a stem control from a file dialog: the name without ".txt" (the driver adds it),
  // relative to the current directory when the file lies in it.
  void browse(const Inputs& in, const char* tag, FileRequest request) {
    const Handles& handles = in.handles(2, "handles");
    Window* window = window_of(handles);
    Object* target = &handles.at(tag);
    const std::filesystem::path current(target->string() + ".txt");
    request.start = current.has_parent_path() ? current.parent_path() : std::filesystem::path(".");
    const bool ignore_case = fw_.backend().is_windows();
    // The choice arrives through the callback, possibly after this method has returned, so the
    // lambda holds pointers and a copied flag and no reference to the local variables.
    fw_.backend().choose_file(
        *window, request,
        [this, window, target, ignore_case](std::optional<std::filesystem::path> chosen) {
          if (!chosen) return;
          std::error_code ec;
          // The path is made absolute and normalised before it is compared with the working
          // directory. From /data, a choice of /data/in/site.txt becomes in/site.txt, while
          // /other/site.txt would start with ".." and therefore stays absolute.
          std::filesystem::path p = std::filesystem::absolute(*chosen, ec).lexically_normal();
          const std::filesystem::path rel = p.lexically_relative(std::filesystem::current_path(ec));
          if (!ec && !rel.empty() && *rel.begin() != "..") p = rel;
          std::string name = p.string();
          // Checked before the last four characters are cut off. Where case matters, "site.TXT" is
          // refused, since the stem with ".txt" added again would name a different file. On
          // refusal the control keeps its old text.
          if (!ends_with_txt(name, ignore_case)) {
            fw_.backend().show_error(
                window, "pondara_multiple",
                "pondara_multiple reads and writes files ending in .txt only; " + name +
                    " does not.");
            return;
          }
          target->set_string(name.substr(0, name.size() - 4));
        });
  }

  // Held by reference, so the framework must outlive this object.
  Framework& fw_;
  WindowOptions options_;
  FunctionTable locals_;
  std::vector<std::string> hook_names_;
  // Windows with a batch or a report under way. Both handlers test this one set, so the two kinds
  // of task exclude each other within a window while other windows stay free.
  std::set<const Window*> busy_;
  // What the rows in a window's table came from, for plotting one of their runs.
  struct LastBatch {
    std::string output;
    bool details = false;
    // Rainfall stems in run order: the stem of run n is at n - 1.
    std::vector<std::string> stems;
    std::string input;
    UnitSystem units = UnitSystem::SI;
    std::filesystem::path workdir;
    std::filesystem::path summary;
    std::vector<std::string> warnings;  // the batch's doubts
  };
  // An entry exists from the successful end of a batch until the next one starts in the same
  // window.
  std::map<const Window*, LastBatch> last_batch_;
};

}  // namespace

// The lambda in the function table shares ownership of the Program, which keeps the object alive
// for as long as the table holds the entry and so keeps the pointers captured in its local
// functions valid.
void register_pondara_multiple(Framework& framework, WindowOptions options) {
  auto program = std::make_shared<Program>(framework, options);
  framework.functions().add(
      kName, kAnyNumber, kAnyNumber, 1,
      [program](const Values& args, int nargout) {
        return program->window_function(args, nargout);
      },
      program->hook_names());
}

Values pondara_multiple(Framework& framework, const Values& args, int nargout) {
  return framework.functions().call(kName, args, nargout);
}

}  // namespace pondara::window
