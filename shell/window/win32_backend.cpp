/*
 * Builds native windows and controls from layouts and carries user actions, background work and
 * dialogs between them and the framework. Each top-level HWND points at its Form through
 * GWLP_USERDATA; form_proc looks that up and Impl::handle turns the messages into hook calls,
 * repaints and resizes. A control's id is kFirstControlId plus its index in the layout, so one
 * number finds both its entry and its object. Work that comes from another thread or must wait is
 * posted as a Task and runs on the event thread. Destroying the HWND deletes the Form with its
 * control objects, and the last window gone ends the event loop.
 */
#include "shell/window/win32_backend.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which they build on.
#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <map>
#include <cwchar>
#include <optional>
#include <set>
#include <thread>

#include "platform/error.h"
#include "shell/window/toolkit.h"

namespace pondara::window {

namespace {

// The framework speaks UTF-8; the wide ("W") functions take UTF-16 whatever the code page.
std::wstring wide(const std::string& s) {
  // The API reports a length of zero as an error, so empty text is answered first. The first call
  // only measures; because the length is passed in, n counts no terminator: the two bytes of "é"
  // give n = 1.
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

// The reverse of wide, with the same two steps of measuring and filling. Sizes differ between the
// encodings: one UTF-16 unit for "é" comes back as two bytes.
std::string narrow(const std::wstring& w) {
  if (w.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                      nullptr);
  return s;
}

// The buffer has one place more than the text because GetWindowTextW writes a terminator and
// counts it in the size it is given. The reported length may be larger than the real one, so the
// result is cut to what was copied.
std::wstring window_text(HWND h) {
  const int n = GetWindowTextLengthW(h);
  std::wstring w(static_cast<std::size_t>(n) + 1, L'\0');
  const int got = GetWindowTextW(h, w.data(), n + 1);
  w.resize(static_cast<std::size_t>(std::max(got, 0)));
  return w;
}

// Call it straight after the call that failed, since another API call may replace the thread's
// error code. When the system has no text for a code, the number itself is returned, as in "error
// 1234".
std::string last_error_text() {
  const DWORD code = GetLastError();
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the function allocates the text and stores its address in the pointer,
  // hence the cast of &text and the LocalFree below. IGNORE_INSERTS leaves marks such as %1 alone,
  // as no arguments are passed for them.
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out = n != 0 ? narrow(std::wstring(text, n)) : "error " + std::to_string(code);
  if (text != nullptr) LocalFree(text);
  // System messages end in a line break, which would split the sentence the text is appended to.
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' '))
    out.pop_back();
  return out;
}

// A COLORREF holds red in its lowest byte (0x00BBGGRR), so colours go through these two functions
// rather than being packed by hand.
COLORREF colorref(Color c) { return RGB(c.red, c.green, c.blue); }
Color color_of(COLORREF c) { return {GetRValue(c), GetGValue(c), GetBValue(c)}; }

// Rounds to the nearest whole number, halves away from zero: 2.5 gives 3 and 2.9999 gives 3, where
// a plain cast would give 2.
int whole(double v) { return static_cast<int>(std::lround(v)); }

// A function posted to a window, run on the event thread when the message arrives: the
// worker's progress and end, and dialogs that must not block the code that asked for them.
constexpr UINT kRunMessage = WM_APP + 1;
// run_event_loop compares class names with this one to tell the forms from other top-level
// windows.
constexpr wchar_t kFormClass[] = L"PondaraForm";
// Starting high keeps control ids clear of the small ones the dialog manager sends by itself, IDOK
// (1) and IDCANCEL (2).
constexpr int kFirstControlId = 1000;
// WS_CLIPCHILDREN keeps the form's own erasing from painting over its controls. Creation, the
// initial size and the minimum size all use this one style, so their frame sizes agree.
constexpr DWORD kFormStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;

using Task = std::function<void()>;

// Once the message is queued it owns the task: the window procedure frees it after running it, or
// WM_NCDESTROY frees it unrun. If queuing fails, the task is freed here and false means it will
// not run. PostMessageW may be called from a worker thread.
bool post(HWND hwnd, Task task) {
  auto* payload = new Task(std::move(task));
  if (PostMessageW(hwnd, kRunMessage, 0, reinterpret_cast<LPARAM>(payload))) return true;
  delete payload;
  return false;
}

struct Form;

// One child window seen as a framework object; the kind decides which messages each property turns
// into. It does not own the HWND, which its parent destroys, but it does own its background brush.
// Other code keeps pointers to it, so it is not copied or moved once built.
class Win32Control final : public Object {
 public:
  // The column count must match titles_, which starts empty: build_window passes 0 even for a
  // table, and add_column then raises both together.
  Win32Control(const ControlEntry& entry, HWND hwnd, std::size_t columns)
      : Object(entry.tag, entry.kind), hwnd_(hwnd), columns_(columns), progress_text_(entry.text) {}
  ~Win32Control() override {
    if (brush_ != nullptr) DeleteObject(brush_);
  }

  HWND hwnd() const { return hwnd_; }
  // The brush the parent paints this control's background with; null for the default.
  HBRUSH brush() const { return brush_; }
  // Set together with the brush, so a brush that is not null means there is a colour here. The
  // WM_CTLCOLOR code dereferences it on that ground.
  const std::optional<Color>& background() const { return background_; }
  const std::string& progress_text() const { return progress_text_; }

  std::string string() const override {
    switch (kind()) {
      case Kind::label:
      case Kind::edit:
      case Kind::button:
      case Kind::check:
      case Kind::plot:
        return narrow(window_text(hwnd_));
      // A popup gives the text of its chosen entry, or an empty string when nothing is chosen.
      case Kind::popup: {
        const LRESULT i = SendMessageW(hwnd_, CB_GETCURSEL, 0, 0);
        if (i == CB_ERR) return {};
        const LRESULT n = SendMessageW(hwnd_, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
        // CB_GETLBTEXTLEN leaves the terminator out but CB_GETLBTEXT writes it, so the buffer gets
        // one more place and is cut back afterwards. An error result of -1 is treated as length 0.
        std::wstring w(static_cast<std::size_t>(std::max<LRESULT>(n, 0)) + 1, L'\0');
        SendMessageW(hwnd_, CB_GETLBTEXT, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(w.data()));
        w.resize(static_cast<std::size_t>(std::max<LRESULT>(n, 0)));
        return narrow(w);
      }
      case Kind::progress:
        return progress_text_;
      default:
        no_property("String");
    }
  }

  void set_string(const std::string& text) override {
    switch (kind()) {
      case Kind::label:
      case Kind::edit:
      case Kind::button:
      case Kind::check:
      case Kind::plot:
        SetWindowTextW(hwnd_, wide(text).c_str());
        break;
      case Kind::progress:
        // The bar has no text of its own: the subclass procedure draws this over it.
        progress_text_ = text;
        // The repaint is what brings the new text up, and erasing first removes the old one.
        InvalidateRect(hwnd_, nullptr, TRUE);
        break;
      default:
        no_property("String to set");
    }
  }

  double value() const override {
    // Values count from 1. With nothing chosen CB_GETCURSEL gives -1, so the same sum yields 0 for
    // "none".
    if (kind() == Kind::popup)
      return static_cast<double>(SendMessageW(hwnd_, CB_GETCURSEL, 0, 0) + 1);
    if (kind() == Kind::progress) return static_cast<double>(SendMessageW(hwnd_, PBM_GETPOS, 0, 0));
    if (kind() == Kind::check) return SendMessageW(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
    if (kind() == Kind::table) {
      // The value is the row's place in the data as it was set, not its line on screen. If sorting
      // has brought the third row to the top, choosing the top line gives 3.
      const int row = ListView_GetNextItem(hwnd_, -1, LVNI_SELECTED);
      return row < 0 ? 0 : static_cast<double>(row_place(row) + 1);
    }
    no_property("Value");
  }

  // The kinds differ in whether a callback follows. Choosing a popup entry or checking a box by
  // message sends the parent no notification, while selecting a table row sends LVN_ITEMCHANGED
  // and so runs the table's callback as a click would.
  void set_value(double v) override {
    if (kind() == Kind::popup) {
      const auto count = static_cast<double>(SendMessageW(hwnd_, CB_GETCOUNT, 0, 0));
      // With three entries, 1, 2 and 3 pass, while 0, 4 and 2.5 throw. NaN is refused too, since
      // it is unequal to its own floor.
      if (v != std::floor(v) || v < 1 || v > count) {
        throw Error("The popup tagged '" + tag() + "' has no entry " + std::to_string(v) + ".");
      }
      SendMessageW(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(whole(v) - 1), 0);
    } else if (kind() == Kind::progress) {
      SendMessageW(hwnd_, PBM_SETPOS, static_cast<WPARAM>(whole(v)), 0);
    } else if (kind() == Kind::check) {
      if (v != 0 && v != 1) throw Error("The check box tagged '" + tag() + "' takes 1 or 0.");
      SendMessageW(hwnd_, BM_SETCHECK, v == 1 ? BST_CHECKED : BST_UNCHECKED, 0);
    } else if (kind() == Kind::table) {
      // Item -1 stands for every row. Clearing first lets a choice of the row already selected
      // count as a fresh selection and run the callback again; for 0 the clearing is the whole
      // job.
      ListView_SetItemState(hwnd_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
      if (v == 0) return;
      const int count = ListView_GetItemCount(hwnd_);
      for (int r = 0; r < count; ++r) {
        // Searches by place rather than by line, so the caller's number means the same row before
        // and after a sort. The line r that carries it is then selected and scrolled into view.
        if (row_place(r) + 1 == whole(v)) {
          ListView_SetItemState(hwnd_, r, LVIS_SELECTED | LVIS_FOCUSED,
                                LVIS_SELECTED | LVIS_FOCUSED);
          ListView_EnsureVisible(hwnd_, r, FALSE);
          return;
        }
      }
      throw Error("The table tagged '" + tag() + "' has no row " + std::to_string(v) + ".");
    } else {
      no_property("Value");
    }
  }

  // Set the limits before the position: the bar pulls a position outside its range to the nearest
  // end, so a value sent too early could be changed.
  void set_limits(double min, double max) override {
    if (kind() != Kind::progress) no_property("Min and Max");
    SendMessageW(hwnd_, PBM_SETRANGE32, static_cast<WPARAM>(whole(min)),
                 static_cast<LPARAM>(whole(max)));
  }

  // Without a colour of its own a control reports the system one: the window colour for kinds that
  // hold entries or lists, the button face for the rest.
  Color background_color() const override {
    if (background_) return *background_;
    switch (kind()) {
      case Kind::edit:
      case Kind::popup:
      case Kind::table:
        return color_of(GetSysColor(COLOR_WINDOW));
      default:
        return color_of(GetSysColor(COLOR_BTNFACE));
    }
  }

  // The new brush must be in place before the repaint below, because painting is when the parent
  // is asked for it. Replacing the colour frees the earlier brush, so no handle from brush()
  // should be kept across this call.
  void set_background_color(Color c) override {
    background_ = c;
    if (brush_ != nullptr) DeleteObject(brush_);
    brush_ = CreateSolidBrush(colorref(c));
    // Progress bars and list views paint themselves; the others ask the parent
    // (WM_CTLCOLOR*), which answers with brush().
    if (kind() == Kind::progress)
      SendMessageW(hwnd_, PBM_SETBKCOLOR, 0, static_cast<LPARAM>(colorref(c)));
    // A list view has one colour for its empty area and another behind the text of its cells; both
    // are set so that they match.
    if (kind() == Kind::table) {
      ListView_SetBkColor(hwnd_, colorref(c));
      ListView_SetTextBkColor(hwnd_, colorref(c));
    }
    InvalidateRect(hwnd_, nullptr, TRUE);
  }

  bool enabled() const override { return IsWindowEnabled(hwnd_) != FALSE; }
  void set_enabled(bool on) override { EnableWindow(hwnd_, on ? TRUE : FALSE); }

  // Gives the rows in their present order on screen, so after a sort they differ from what
  // set_rows received. Each row has columns_ cells, with empty strings where a shorter row was
  // set.
  std::vector<std::vector<std::string>> rows() const override {
    if (kind() != Kind::table) no_property("Data");
    std::vector<std::vector<std::string>> out;
    const int count = ListView_GetItemCount(hwnd_);
    for (int r = 0; r < count; ++r) {
      std::vector<std::string> row;
      for (std::size_t c = 0; c < columns_; ++c) {
        // Room for 511 characters and the terminator; longer cell text comes back cut.
        wchar_t buffer[512] = {};
        LVITEMW item{};
        item.iSubItem = static_cast<int>(c);
        item.pszText = buffer;
        item.cchTextMax = 512;
        SendMessageW(hwnd_, LVM_GETITEMTEXTW, static_cast<WPARAM>(r),
                     reinterpret_cast<LPARAM>(&item));
        row.push_back(narrow(buffer));
      }
      out.push_back(std::move(row));
    }
    return out;
  }

  // Replaces all rows. Columns are added, untitled, up to the widest row but not removed: a table
  // of three columns given a row of five cells gets two more, and keeps them when narrower rows
  // follow.
  void set_rows(const std::vector<std::vector<std::string>>& rows) override {
    if (kind() != Kind::table) no_property("Data");
    std::size_t width = columns_;
    for (const auto& row : rows) width = std::max(width, row.size());
    while (columns_ < width) add_column({});
    // Drawing is off while the list is filled, so it does not repaint for each cell. Turning it on
    // again does not show what was missed, hence the InvalidateRect at the end.
    SendMessageW(hwnd_, WM_SETREDRAW, FALSE, 0);
    ListView_DeleteAllItems(hwnd_);
    for (std::size_t r = 0; r < rows.size(); ++r) {
      for (std::size_t c = 0; c < rows[r].size(); ++c) {
        std::wstring text = wide(rows[r][c]);
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(r);
        item.iSubItem = static_cast<int>(c);
        item.pszText = text.data();
        // The first cell inserts the item; the later cells of the row are set on that item and
        // need it to exist.
        if (c == 0) {
          // The row's place in the rows as set, kept through any sorting.
          item.mask |= LVIF_PARAM;
          item.lParam = static_cast<LPARAM>(r);
          SendMessageW(hwnd_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        } else {
          SendMessageW(hwnd_, LVM_SETITEMTEXTW, r, reinterpret_cast<LPARAM>(&item));
        }
      }
    }
    // The new rows stand in the order given, so no column counts as sorted and the next click on a
    // title starts ascending.
    sorted_column_ = -1;
    fit_columns();
    SendMessageW(hwnd_, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(hwnd_, nullptr, TRUE);
  }

  std::vector<std::string> column_titles() const override {
    if (kind() != Kind::table) no_property("ColumnName");
    return titles_;
  }

  // Titles are replaced from the left and further columns keep theirs: two titles for a table of
  // four columns change only the first two.
  void set_column_titles(const std::vector<std::string>& titles) override {
    if (kind() != Kind::table) no_property("ColumnName");
    while (columns_ < titles.size()) add_column({});
    for (std::size_t c = 0; c < titles.size(); ++c) {
      std::wstring text = wide(titles[c]);
      LVCOLUMNW column{};
      column.mask = LVCF_TEXT;
      column.pszText = text.data();
      SendMessageW(hwnd_, LVM_SETCOLUMNW, c, reinterpret_cast<LPARAM>(&column));
      // The copy in titles_ has to follow the control, because column_titles and fit_columns read
      // the copy.
      titles_[c] = titles[c];
    }
    fit_columns();
  }

  bool column_visible(std::size_t column) const override {
    if (kind() != Kind::table) no_property("ColumnWidth");
    return hidden_.count(column) == 0;
  }

  // A list view cannot hide a column; one of no width is as good.
  void set_column_visible(std::size_t column, bool visible) override {
    // The choice is kept in hidden_, so later calls that fit the widths leave the column hidden. A
    // number beyond the present columns is accepted and takes effect once such a column is added.
    if (kind() != Kind::table) no_property("ColumnWidth");
    if (visible) {
      hidden_.erase(column);
    } else {
      hidden_.insert(column);
    }
    fit_columns();
  }

  // Plots are drawn by the Qt build; this one says where the hours are.
  void show_hourly(const plots::HourlySeries& series, const std::optional<RecordStart>&) override {
    if (kind() != Kind::plot) no_property("a plot");
    set_string("The hours of this run are in " + series.file.string() + " (" +
               std::to_string(series.size()) +
               " rows). This build draws no plots; the Linux build's window and its "
               "'pondara_multiple plot hourly' command do.");
  }

  // Sorts by a column title's click: numbers as numbers, ascending first, then descending.
  void sort_by(int column) {
    // A first click on column 2 sorts ascending, a second descending; a click on column 3 then
    // starts ascending again. Both fields must be set before the message is sent, as compare_rows
    // reads them during it.
    sort_descending_ = column == sorted_column_ ? !sort_descending_ : false;
    sorted_column_ = column;
    // The EX form hands compare_rows the items' current indexes, which it needs to read their
    // cells. LVM_SORTITEMS would hand it the stored lParam values instead, and those stop matching
    // the lines after one sort.
    SendMessageW(hwnd_, LVM_SORTITEMSEX, reinterpret_cast<WPARAM>(this),
                 reinterpret_cast<LPARAM>(&Win32Control::compare_rows));
  }

  // Takes a line on screen and returns the zero-based place that set_rows stored with it; callers
  // add 1 to get a value.
  int row_place(int row) const {
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    SendMessageW(hwnd_, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    return static_cast<int>(item.lParam);
  }

  // Numbers read best right-aligned; the first column (a list view's item text) cannot be.
  void add_column(const std::string& title) {
    // titles_ and columns_ must grow together, since titles_ is indexed by each column below
    // columns_.
    titles_.push_back(title);
    std::wstring text = wide(title);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
    column.fmt = columns_ == 0 ? LVCFMT_LEFT : LVCFMT_RIGHT;
    // A provisional width, replaced when fit_columns next runs.
    column.cx = 64;
    column.pszText = text.data();
    column.iSubItem = static_cast<int>(columns_);
    SendMessageW(hwnd_, LVM_INSERTCOLUMNW, columns_, reinterpret_cast<LPARAM>(&column));
    ++columns_;
  }

 private:
  // Each column as wide as its title or its widest cell, measured in the list's own font
  // (Wine's autosize measures the titles in another one and cuts them short).
  void fit_columns() {
    // The added pixels are the padding around the text. A title of 80 and a widest cell of 100
    // give the larger of 104 and 116, so 116. A hidden column stays at 0. Each visible cell text
    // is fetched and measured, so the time grows with rows times columns.
    const int rows = ListView_GetItemCount(hwnd_);
    for (std::size_t c = 0; c < columns_; ++c) {
      int width = 0;
      if (hidden_.count(c) == 0) {
        width = text_width(wide(titles_[c])) + 24;
        for (int r = 0; r < rows; ++r)
          width = std::max(width, text_width(cell(r, static_cast<int>(c))) + 16);
      }
      ListView_SetColumnWidth(hwnd_, static_cast<int>(c), width);
    }
  }

  int text_width(const std::wstring& text) const {
    return static_cast<int>(
        SendMessageW(hwnd_, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(text.c_str())));
  }

  // Reads by line on screen, the same index compare_rows receives. Text beyond 511 characters is
  // cut, so the sorting and the widths go by the first 511.
  std::wstring cell(int row, int column) const {
    wchar_t buffer[512] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = 512;
    SendMessageW(hwnd_, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(&item));
    return buffer;
  }

  // Two cells compare as numbers only if both are numbers to their last character; otherwise they
  // compare as text. So "9" comes before "10", but "10 m" comes before "9".
  static int CALLBACK compare_rows(LPARAM a, LPARAM b, LPARAM self) {
    const auto* control = reinterpret_cast<const Win32Control*>(self);
    const std::wstring x = control->cell(static_cast<int>(a), control->sorted_column_);
    const std::wstring y = control->cell(static_cast<int>(b), control->sorted_column_);
    wchar_t* x_end = nullptr;
    wchar_t* y_end = nullptr;
    const double xn = std::wcstod(x.c_str(), &x_end);
    const double yn = std::wcstod(y.c_str(), &y_end);
    int order = 0;
    // wcstod leaves its end pointer at the terminator for an empty cell as well, which would make
    // it pass as the number 0; the tests for empty text send it to the text comparison.
    if (!x.empty() && !y.empty() && *x_end == L'\0' && *y_end == L'\0') {
      order = xn < yn ? -1 : (yn < xn ? 1 : 0);
    } else {
      order = x.compare(y) < 0 ? -1 : (y.compare(x) < 0 ? 1 : 0);
    }
    return control->sort_descending_ ? -order : order;
  }

  HWND hwnd_;
  // Equal to titles_.size().
  std::size_t columns_;
  std::vector<std::string> titles_;
  // Zero-based numbers of the columns shown with no width.
  std::set<std::size_t> hidden_;
  // The column of the last title click since the rows were set, or -1.
  int sorted_column_ = -1;
  bool sort_descending_ = false;
  std::string progress_text_;
  // Empty while the control uses its system colour.
  std::optional<Color> background_;
  HBRUSH brush_ = nullptr;
};

class Win32Window;

// The state of one top-level window. Owned by its HWND: deleted when the window is
// destroyed (WM_NCDESTROY), whoever destroys it.
struct Form {
  // Filled in at WM_NCCREATE, before CreateWindowExW returns, because messages that need it arrive
  // during creation.
  HWND hwnd = nullptr;
  Win32Backend::Impl* backend = nullptr;
  std::string name;
  // Index i here and in controls is the same control. While the window is being built controls is
  // the shorter of the two, so index checks go by its size.
  std::vector<ControlEntry> entries;
  std::vector<std::unique_ptr<Win32Control>> controls;
  std::unique_ptr<Win32Window> window;
  HookSinks hooks;
  // Both the smallest client size the user can drag to and the base from which WM_SIZE measures
  // growth.
  SIZE design{};  // client size of the layout
  // Kept apart from the caption, which gets a note added while a close is waiting.
  std::wstring title;
  int busy = 0;  // background tasks still running for this window
  // Set when a close is asked for during background work. From then on find_window treats the
  // window as gone.
  bool close_pending = false;
  std::optional<Color> background;
  HBRUSH background_brush = nullptr;

  ~Form() {
    if (background_brush != nullptr) DeleteObject(background_brush);
  }

  // The handle may belong to a window inside a control, such as a list view's header, so
  // descendants count as well. Returns null when no control matches, which includes controls not
  // yet built.
  Win32Control* control_of(HWND child) const {
    for (const auto& c : controls) {
      if (c->hwnd() == child || IsChild(c->hwnd(), child)) return c.get();
    }
    return nullptr;
  }

  // With two tasks running and a close waiting, the first end leaves busy at 1 and does nothing
  // more; the second brings it to 0 and asks for the close. The message is posted because this
  // runs inside a task of the same form, which an immediate close would delete under it.
  void task_finished() {
    --busy;
    if (busy == 0 && close_pending) PostMessageW(hwnd, WM_CLOSE, 0, 0);
  }
};

// The framework's view of a Form. The Form owns it, so form_ stays valid for as long as this
// object exists.
class Win32Window final : public Window {
 public:
  Win32Window(const Layout& layout, Form* form) : Window(layout.tag, layout.name), form_(form) {}

  // The pointers remain the form's and are good until the window is destroyed.
  std::vector<Object*> controls() const override {
    std::vector<Object*> out;
    for (const auto& c : form_->controls) out.push_back(c.get());
    return out;
  }

  void make_visible() override {
    ShowWindow(form_->hwnd, SW_SHOW);
    SetForegroundWindow(form_->hwnd);
    // Paints at once instead of when the message queue runs empty.
    UpdateWindow(form_->hwnd);
  }
  bool is_visible() const override { return IsWindowVisible(form_->hwnd) != FALSE; }

  void ensure_on_screen() override {
    RECT frame{};
    GetWindowRect(form_->hwnd, &frame);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(MonitorFromWindow(form_->hwnd, MONITOR_DEFAULTTONEAREST), &info)) return;
    const RECT& area = info.rcWork;
    const LONG w = frame.right - frame.left;
    const LONG h = frame.bottom - frame.top;
    // On a work area from 0 to 1920, a window 800 wide at 1500 moves to 1120. For a window wider
    // than the area the inner max keeps the upper bound from falling below the lower, which
    // std::clamp requires, and the window lines up with the left edge. The same holds for the
    // height.
    const LONG x = std::clamp(frame.left, area.left, std::max(area.left, area.right - w));
    const LONG y = std::clamp(frame.top, area.top, std::max(area.top, area.bottom - h));
    if (x != frame.left || y != frame.top) {
      SetWindowPos(form_->hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }

  void destroy() override { DestroyWindow(form_->hwnd); }  // deletes this too
  // Unlike destroy, this goes through WM_CLOSE, so background work still running holds the close
  // back, and the caller returns before the window goes.
  void request_close() override { PostMessageW(form_->hwnd, WM_CLOSE, 0, 0); }

  std::string string() const override { return narrow(form_->title); }
  void set_string(const std::string& text) override {
    form_->title = wide(text);
    SetWindowTextW(form_->hwnd, form_->title.c_str());
  }
  Color background_color() const override {
    return form_->background.value_or(color_of(GetSysColor(COLOR_BTNFACE)));
  }
  // The brush serves the erasing of the form and the background of labels that have no colour of
  // their own.
  void set_background_color(Color c) override {
    form_->background = c;
    if (form_->background_brush != nullptr) DeleteObject(form_->background_brush);
    form_->background_brush = CreateSolidBrush(colorref(c));
    InvalidateRect(form_->hwnd, nullptr, TRUE);
  }
  bool enabled() const override { return IsWindowEnabled(form_->hwnd) != FALSE; }
  void set_enabled(bool on) override { EnableWindow(form_->hwnd, on ? TRUE : FALSE); }

  Form* form() const { return form_; }

 private:
  Form* form_;
};

// Hands a user action to the framework; nothing may escape into the window procedure.
void fire(Form& form, Win32Control& control, const std::string& hook) {
  // The hook may destroy the window, and the form with it, so callers make this their last step
  // and do not touch the form afterwards.
  try {
    form.hooks.callback(*form.window, control, hook);
  } catch (const std::exception& e) {
    std::cerr << "pondara_multiple: " << e.what() << "\n";
  }
}

// Like a typed entry being committed: only when the text was changed.
void commit_edit(Form& form, Win32Control& control, const std::string& hook) {
  // The flag is cleared before the hook runs, so a hook that takes the focus away does not commit
  // the same text twice. In the same way, Return followed by Tab commits once.
  if (SendMessageW(control.hwnd(), EM_GETMODIFY, 0, 0) == 0) return;
  SendMessageW(control.hwnd(), EM_SETMODIFY, FALSE, 0);
  fire(form, control, hook);
}

HFONT g_font = nullptr;  // the message font, shared by every control of the process

// The progress bar's text, drawn over the bar as the Qt backend shows it inside.
LRESULT CALLBACK progress_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR,
                               DWORD_PTR data) {
  // The procedure and the id 1 must be the pair given to SetWindowSubclass in fill_control.
  if (msg == WM_NCDESTROY) RemoveWindowSubclass(hwnd, progress_proc, 1);
  // The bar paints itself first; the other way round it would cover the text.
  const LRESULT result = DefSubclassProc(hwnd, msg, wp, lp);
  if (msg == WM_PAINT) {
    // The pointer is good here because child windows are destroyed before the parent's
    // WM_NCDESTROY deletes the control objects.
    const auto* control = reinterpret_cast<const Win32Control*>(data);
    const std::wstring text = wide(control->progress_text());
    if (!text.empty()) {
      RECT r{};
      GetClientRect(hwnd, &r);
      // GetDC rather than BeginPaint: the bar's own painting has already validated the area, and a
      // paint DC would be clipped to nothing.
      HDC dc = GetDC(hwnd);
      HGDIOBJ old = SelectObject(dc, g_font);
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
      // The shared font must be out of the DC before the DC is released.
      SelectObject(dc, old);
      ReleaseDC(hwnd, dc);
    }
  }
  return result;
}

}  // namespace

struct Win32Backend::Impl {
  HINSTANCE instance = nullptr;
  std::map<std::string, Form*> forms;  // open windows by layout name
  // Threads by id, from their start until their finishing task joins them on the event thread; the
  // destructor joins those left.
  std::map<std::uint64_t, std::thread> threads;
  // Counts up and is not reused, so a finishing task finds its own thread and no later one.
  std::uint64_t next_thread = 0;

  static LRESULT CALLBACK form_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT handle(Form& form, UINT msg, WPARAM wp, LPARAM lp);
  void forget(Form* form);
};

LRESULT CALLBACK Win32Backend::Impl::form_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // lpCreateParams is the Form that build_window passes to CreateWindowExW. Storing it at this
  // message makes it available to the rest of the creation.
  if (msg == WM_NCCREATE) {
    auto* form = static_cast<Form*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
    form->hwnd = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* form = reinterpret_cast<Form*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Some messages come outside the form's life: WM_GETMINMAXINFO is sent before WM_NCCREATE, and
  // the pointer is cleared in WM_NCDESTROY.
  if (form == nullptr) return DefWindowProcW(hwnd, msg, wp, lp);
  return form->backend->handle(*form, msg, wp, lp);
}

LRESULT Win32Backend::Impl::handle(Form& form, UINT msg, WPARAM wp, LPARAM lp) {
  HWND hwnd = form.hwnd;
  switch (msg) {
    case kRunMessage: {
      // Takes the task over from the message, so it is freed even if it throws.
      std::unique_ptr<Task> task(reinterpret_cast<Task*>(lp));
      try {
        (*task)();
      } catch (const std::exception& e) {
        std::cerr << "pondara_multiple: " << e.what() << "\n";
      }
      return 0;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wp);
      const int code = HIWORD(wp);
      if (id == IDOK && lp == 0) {
        // Return in an edit field (the dialog manager turns it into IDOK) commits it.
        if (Win32Control* c = form.control_of(GetFocus())) {
          // Turns the id back into an index: control 1002 is entry 2. The id is taken from the
          // control and not from the focused window, which may be a part inside it.
          const ControlEntry& e =
              form.entries[static_cast<std::size_t>(GetDlgCtrlID(c->hwnd()) - kFirstControlId)];
          if (c->kind() == Kind::edit && !e.callback_hook.empty())
            commit_edit(form, *c, e.callback_hook);
        }
        return 0;
      }
      const int index = id - kFirstControlId;
      // Ids outside the controls go to the default handling: IDCANCEL gives 2 - 1000 = -998. So do
      // notices from a control that is still being created and is not in the list yet.
      if (index < 0 || static_cast<std::size_t>(index) >= form.controls.size()) break;
      const ControlEntry& e = form.entries[static_cast<std::size_t>(index)];
      Win32Control& c = *form.controls[static_cast<std::size_t>(index)];
      if (e.callback_hook.empty()) return 0;
      // By the time these notices arrive the check box has toggled and the popup has its new
      // choice, so the hook reads the new value.
      if (((c.kind() == Kind::button || c.kind() == Kind::check) && code == BN_CLICKED) ||
          (c.kind() == Kind::popup && code == CBN_SELCHANGE)) {
        fire(form, c, e.callback_hook);
      } else if (c.kind() == Kind::edit && code == EN_KILLFOCUS) {
        // Leaving the field commits it as Return does.
        commit_edit(form, c, e.callback_hook);
      }
      return 0;
    }
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lp);
      const int index = static_cast<int>(header->idFrom) - kFirstControlId;
      if (index < 0 || static_cast<std::size_t>(index) >= form.controls.size()) break;
      Win32Control& c = *form.controls[static_cast<std::size_t>(index)];
      if (c.kind() != Kind::table) break;
      // Sorting is handled here and needs no hook in the layout.
      if (header->code == LVN_COLUMNCLICK) {
        c.sort_by(reinterpret_cast<const NMLISTVIEW*>(lp)->iSubItem);
        return 0;
      }
      const ControlEntry& e = form.entries[static_cast<std::size_t>(index)];
      if (header->code == LVN_ITEMCHANGED && !e.callback_hook.empty()) {
        const auto* change = reinterpret_cast<const NMLISTVIEW*>(lp);
        // Told once for the row that gains the selection, not for the one that loses it.
        if ((change->uChanged & LVIF_STATE) != 0 && (change->uNewState & LVIS_SELECTED) != 0 &&
            (change->uOldState & LVIS_SELECTED) == 0) {
          fire(form, c, e.callback_hook);
        }
      }
      return 0;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN: {
      // lp is the child and wp its device context. The brush fills the control and SetBkColor
      // fills behind the letters; with only one of them the text would stand in a box of another
      // colour.
      const Win32Control* c = form.control_of(reinterpret_cast<HWND>(lp));
      if (c != nullptr && c->brush() != nullptr) {
        SetBkColor(reinterpret_cast<HDC>(wp), colorref(*c->background()));
        return reinterpret_cast<LRESULT>(c->brush());
      }
      // Controls without a colour follow the form's. Edit fields that are disabled send this
      // message too, in place of WM_CTLCOLOREDIT.
      if (msg == WM_CTLCOLORSTATIC && form.background_brush != nullptr) {
        SetBkColor(reinterpret_cast<HDC>(wp), colorref(*form.background));
        return reinterpret_cast<LRESULT>(form.background_brush);
      }
      break;
    }
    case WM_ERASEBKGND:
      if (form.background_brush != nullptr) {
        RECT r{};
        GetClientRect(hwnd, &r);
        FillRect(reinterpret_cast<HDC>(wp), &r, form.background_brush);
        // Says the erasing is done; otherwise the default handling would use the class brush.
        return 1;
      }
      break;
    case WM_SIZE: {
      // Growth is measured from the layout and not from the last size, so repeated resizing adds
      // up no error. With a design width of 600 and a client width of 700, dw is 100 and a growing
      // control 200 wide becomes 300. The max keeps controls at their layout size when the window
      // is minimised and reports 0.
      const int dw = std::max(0, static_cast<int>(LOWORD(lp)) - static_cast<int>(form.design.cx));
      const int dh = std::max(0, static_cast<int>(HIWORD(lp)) - static_cast<int>(form.design.cy));
      for (std::size_t i = 0; i < form.entries.size() && i < form.controls.size(); ++i) {
        const ControlEntry& s = form.entries[i];
        if (!s.grow_width && !s.grow_height) continue;
        SetWindowPos(form.controls[i]->hwnd(), nullptr, s.geometry[0], s.geometry[1],
                     s.geometry[2] + (s.grow_width ? dw : 0),
                     s.geometry[3] + (s.grow_height ? dh : 0), SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return 0;
    }
    case WM_GETMINMAXINFO: {
      // The minimum counts the whole window, so the frame is added to the client size of the
      // layout.
      RECT r{0, 0, form.design.cx, form.design.cy};
      AdjustWindowRectEx(&r, kFormStyle, FALSE, 0);
      auto* info = reinterpret_cast<MINMAXINFO*>(lp);
      info->ptMinTrackSize = {r.right - r.left, r.bottom - r.top};
      return 0;
    }
    case WM_CLOSE:
      // The batch driver cannot be stopped halfway; the window waits for it rather than
      // leaving a worker behind that writes to a window that is gone.
      if (form.busy > 0) {
        // task_finished sends WM_CLOSE again when the last task ends. form.title keeps the plain
        // title.
        form.close_pending = true;
        SetWindowTextW(hwnd, (form.title + L" (closes when the batch ends)").c_str());
        return 0;
      }
      DestroyWindow(hwnd);
      return 0;
    case WM_NCDESTROY: {
      // Work posted to a window that is gone is dropped, as the framework promises.
      MSG pending;
      // The queued tasks are known only to their messages, so they must be freed while these can
      // still be taken from the queue.
      while (PeekMessageW(&pending, hwnd, kRunMessage, kRunMessage, PM_REMOVE)) {
        delete reinterpret_cast<Task*>(pending.lParam);
      }
      // Cleared before the form is deleted, so that a later message goes to the default handling
      // and not to freed memory.
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      forget(&form);
      // This frees the object behind the form reference, with its controls and its Win32Window.
      // Below it only the backend's own members may be used.
      delete &form;
      if (forms.empty()) PostQuitMessage(0);
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// Searches by pointer and not by name, so an entry of the same name that points to another form is
// left alone.
void Win32Backend::Impl::forget(Form* form) {
  for (auto it = forms.begin(); it != forms.end(); ++it) {
    if (it->second == form) {
      forms.erase(it);
      return;
    }
  }
}

namespace {

// Windows reach the backend as the base type; one built by another backend has no Form, so it is
// refused with an error.
Form* form_of(Window& window) {
  auto* w = dynamic_cast<Win32Window*>(&window);
  if (w == nullptr)
    throw Error("The window '" + window.tag() + "' was not built by the Win32 backend.");
  return w->form();
}

// The geometry is x, y, width and height in the parent's client area. WS_TABSTOP marks the
// controls that Tab stops at, which works because run_event_loop passes keys through
// IsDialogMessageW.
HWND make_control(const ControlEntry& s, HWND parent, HINSTANCE instance, int id) {
  const wchar_t* window_class = L"STATIC";
  DWORD style = WS_CHILD | WS_VISIBLE;
  DWORD ex_style = 0;
  int height = s.geometry[3];
  switch (s.kind) {
    case Kind::label:
      style |= SS_LEFT | SS_NOPREFIX;
      break;
    case Kind::edit:
      window_class = L"EDIT";
      style |= WS_TABSTOP | ES_AUTOHSCROLL;
      ex_style = WS_EX_CLIENTEDGE;
      break;
    case Kind::button:
      window_class = L"BUTTON";
      style |= WS_TABSTOP | BS_PUSHBUTTON;
      break;
    case Kind::check:
      window_class = L"BUTTON";
      style |= WS_TABSTOP | BS_AUTOCHECKBOX;
      break;
    case Kind::plot:
      style |= SS_LEFT | SS_NOPREFIX;
      ex_style = WS_EX_CLIENTEDGE;
      break;
    case Kind::popup:
      window_class = L"COMBOBOX";
      style |= WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
      height += 200;  // a combo box's height includes its dropped-down list
      break;
    case Kind::progress:
      window_class = PROGRESS_CLASSW;
      break;
    case Kind::table:
      window_class = WC_LISTVIEWW;
      // One selected row at most, which fits a single number as the table's value. The selection
      // stays visible when the focus moves elsewhere.
      style |= WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SINGLESEL;
      ex_style = WS_EX_CLIENTEDGE;
      break;
    case Kind::window:
      throw Error("A window cannot be a control.");
  }
  // The other kinds show no window text: a popup gets its items in fill_control, and a progress
  // bar's text is held by its object and drawn over it.
  const std::wstring text = s.kind == Kind::label || s.kind == Kind::edit ||
                                    s.kind == Kind::button || s.kind == Kind::check ||
                                    s.kind == Kind::plot
                                ? wide(s.text)
                                : std::wstring();
  // For a child window the menu argument carries the control id, which comes back in WM_COMMAND
  // and WM_NOTIFY.
  HWND hwnd = CreateWindowExW(ex_style, window_class, text.c_str(), style, s.geometry[0],
                              s.geometry[1], s.geometry[2], height, parent,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
  if (hwnd == nullptr)
    throw Error("cannot create the control tagged '" + s.tag + "': " + last_error_text());
  // Without this the controls would use the old system font.
  SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(g_font), FALSE);
  return hwnd;
}

// Sets up a control's contents from its layout entry, once its object exists.
void fill_control(const ControlEntry& s, Win32Control& control) {
  HWND hwnd = control.hwnd();
  switch (s.kind) {
    case Kind::popup:
      for (const std::string& item : s.items) {
        SendMessageW(hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide(item).c_str()));
      }
      // Entry 1 of the layout is index 0 of the list. A value of 0 gives -1, which leaves nothing
      // chosen.
      SendMessageW(hwnd, CB_SETCURSEL, static_cast<WPARAM>(whole(s.value) - 1), 0);
      break;
    case Kind::progress:
      control.set_limits(s.min, s.max);
      control.set_value(s.value);
      // The subclass keeps the control's address, which is why the object must exist first and
      // stay where it is.
      SetWindowSubclass(hwnd, progress_proc, 1, reinterpret_cast<DWORD_PTR>(&control));
      break;
    case Kind::table:
      ListView_SetExtendedListViewStyle(hwnd, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
      for (const std::string& title : s.columns) control.add_column(title);
      break;
    case Kind::check:
      control.set_value(s.value);
      break;
    default:
      break;
  }
}

void add_tooltip(HWND tips, HWND owner, HWND control, const std::string& text) {
  std::wstring w = wide(text);
  TOOLINFOW info{};
  info.cbSize = TTTOOLINFOW_V2_SIZE;  // understood by every comctl32 since 4.70
  // TTF_IDISHWND says that uId is a window and not a number; TTF_SUBCLASS lets the tooltip watch
  // that window's mouse messages itself, so the event loop need not relay them.
  info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  info.hwnd = owner;
  info.uId = reinterpret_cast<UINT_PTR>(control);
  info.lpszText = w.data();
  SendMessageW(tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
}

// "Text files (*.txt);;All files (*)" as the common dialogs want it: label, NUL, patterns
// separated by ';', NUL, ..., NUL.
std::wstring dialog_filter(const std::string& filter) {
  // "Text (*.txt *.csv);;All (*)" becomes "Text (*.txt *.csv)", NUL, "*.txt;*.csv", NUL, "All
  // (*)", NUL, "*", NUL, and a last NUL. An entry without brackets gets the pattern "*.*".
  std::wstring out;
  std::size_t start = 0;
  while (start <= filter.size()) {
    std::size_t end = filter.find(";;", start);
    if (end == std::string::npos) end = filter.size();
    const std::string entry = filter.substr(start, end - start);
    std::string patterns = "*.*";
    // The last pair of brackets is used, so a label may contain brackets of its own.
    const std::size_t open = entry.rfind('(');
    const std::size_t close = entry.rfind(')');
    if (open != std::string::npos && close != std::string::npos && close > open) {
      patterns = entry.substr(open + 1, close - open - 1);
      std::replace(patterns.begin(), patterns.end(), ' ', ';');
    }
    if (!entry.empty()) {
      out += wide(entry);
      out.push_back(L'\0');
      out += wide(patterns);
      out.push_back(L'\0');
    }
    // After the last entry end is filter.size(), so start passes it and the loop stops. An empty
    // filter makes one pass that adds nothing.
    start = end + 2;
  }
  // The additional NUL ends the list; without it the dialog would read on past the last pattern.
  out.push_back(L'\0');
  return out;
}

}  // namespace

Win32Backend::Win32Backend() : impl_(std::make_unique<Impl>()) {
  impl_->instance = GetModuleHandleW(nullptr);
  INITCOMMONCONTROLSEX icc{};
  icc.dwSize = sizeof icc;
  // The bar, list view and tooltip classes must be registered before controls can be created by
  // their names.
  icc.dwICC = ICC_PROGRESS_CLASS | ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES | ICC_BAR_CLASSES;
  InitCommonControlsEx(&icc);

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &Impl::form_proc;
  wc.hInstance = impl_->instance;
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  wc.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512));      // IDI_APPLICATION
  // As a class brush a system colour is given as its number plus one.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  wc.lpszClassName = kFormClass;
  // The class belongs to the process, so a second backend finds it registered already, and that is
  // no error.
  if (RegisterClassExW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    throw Error("cannot register the window class: " + last_error_text());
  }

  // Made once and shared by later backends. If the system metrics or the font cannot be had, the
  // stock font takes its place.
  if (g_font == nullptr) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
      g_font = CreateFontIndirectW(&metrics.lfMessageFont);
    }
    if (g_font == nullptr) g_font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  }
}

// The Win32 API has no program options of its own, so the arguments stay as they are.
std::unique_ptr<Backend> start_toolkit(int&, char**) { return std::make_unique<Win32Backend>(); }

Win32Backend::~Win32Backend() {
  // Joining comes first, because a worker may still post to a window. No messages are handled
  // here, so finishing tasks still queued do not run; they are dropped as their windows are
  // destroyed.
  for (auto& [id, thread] : impl_->threads) thread.join();
  impl_->threads.clear();
  // The handles are copied out because DestroyWindow removes the form from the map before it
  // returns, which would break a loop over the map itself.
  std::vector<HWND> open;
  for (const auto& [name, form] : impl_->forms) open.push_back(form->hwnd);
  for (HWND hwnd : open) DestroyWindow(hwnd);
}

bool Win32Backend::is_windows() const { return true; }

Color Win32Backend::default_control_background() const {
  return color_of(GetSysColor(COLOR_BTNFACE));
}

std::filesystem::path Win32Backend::program_directory() const {
  // As long as the longest path Windows allows; n, the length without the terminator, then cuts it
  // to size.
  std::wstring buffer(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  buffer.resize(n);
  return std::filesystem::path(buffer).parent_path();
}

Window* Win32Backend::find_window(const std::string& layout_name) {
  const auto it = impl_->forms.find(layout_name);
  // A window waiting to close counts as absent, so a caller is not handed one that is about to go.
  if (it == impl_->forms.end() || it->second->close_pending) return nullptr;
  return it->second->window.get();
}

Window& Win32Backend::build_window(const Layout& layout, HookSinks hooks) {
  // The form is filled before the window is created, since creation already sends messages that
  // read its fields.
  auto owned = std::make_unique<Form>();
  owned->backend = impl_.get();
  owned->name = layout.name;
  owned->entries = layout.controls;
  owned->hooks = std::move(hooks);
  owned->design = {layout.width, layout.height};
  owned->title = wide(layout.title);

  RECT r{0, 0, layout.width, layout.height};
  // The layout gives the client size; this adds the caption and borders.
  AdjustWindowRectEx(&r, kFormStyle, FALSE, 0);
  const int w = r.right - r.left;
  const int h = r.bottom - r.top;
  // Centred on first showing; ensure_on_screen keeps it there.
  RECT area{0, 0, w, h};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  // A window 800 wide on a work area of 1920 starts 560 from its left edge. One larger than the
  // area starts at the edge, so the caption stays within reach.
  const int x = area.left + std::max(0, static_cast<int>(area.right - area.left - w) / 2);
  const int y = area.top + std::max(0, static_cast<int>(area.bottom - area.top - h) / 2);

  HWND hwnd = CreateWindowExW(0, kFormClass, owned->title.c_str(), kFormStyle, x, y, w, h, nullptr,
                              nullptr, impl_->instance, owned.get());
  if (hwnd == nullptr) throw Error("cannot create the window: " + last_error_text());
  Form* form = owned.release();  // from here on the window owns it
  form->window = std::make_unique<Win32Window>(layout, form);
  Window& window = *form->window;
  impl_->forms[layout.name] = form;

  try {
    // The form owns the tooltip window, so both are destroyed together. If it cannot be created
    // the form is built without tooltips.
    HWND tips = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd,
                                nullptr, impl_->instance, nullptr);
    // Besides limiting the width, this lets a tip run over several lines.
    if (tips != nullptr) SendMessageW(tips, TTM_SETMAXTIPWIDTH, 0, 400);
    for (std::size_t i = 0; i < layout.controls.size(); ++i) {
      const ControlEntry& s = layout.controls[i];
      // The id comes from the index, so controls must be created and appended in the order of the
      // layout.
      HWND child = make_control(s, hwnd, impl_->instance, kFirstControlId + static_cast<int>(i));
      form->controls.push_back(std::make_unique<Win32Control>(s, child, 0));
      Win32Control& control = *form->controls.back();
      fill_control(s, control);
      if (tips != nullptr && !s.tooltip.empty()) add_tooltip(tips, hwnd, child, s.tooltip);
      // The hook runs after the layout's contents are in, so it can replace them. It sees the
      // controls built up to and including this one, not those that follow.
      if (!s.create_hook.empty()) form->hooks.create(window, control, s.create_hook);
    }
  } catch (...) {
    DestroyWindow(hwnd);  // a half-built window is not left behind
    throw;
  }
  return window;
}

// Call it on the event thread: busy, threads and next_thread are changed there without a lock. The
// worker runs only the work function and posts the rest.
void Win32Backend::run_in_background(Window& owner, BackgroundTask task) {
  Form* form = form_of(owner);
  HWND hwnd = form->hwnd;
  // Shared because the thread, each progress message and the finishing task hold it, and a Task
  // must be copyable.
  auto shared = std::make_shared<BackgroundTask>(std::move(task));
  Impl* impl = impl_.get();
  const std::uint64_t id = impl->next_thread++;
  // Raised before the thread starts, so a close that comes in between finds the window busy.
  ++form->busy;
  // The form outlives the thread (it refuses to close while busy), so posting to it is
  // safe; messages of one thread to one window arrive in the order they were posted.
  impl->threads.emplace(id, std::thread([shared, hwnd, form, impl, id] {
                          std::exception_ptr failure;
                          try {
                            shared->work([shared, hwnd](std::size_t done, std::size_t total) {
                              post(hwnd,
                                   [shared, done, total] { shared->on_progress(done, total); });
                            });
                          } catch (...) {
                            // An exception cannot leave the thread, so it is carried to
                            // on_finished; a null pointer there means success.
                            failure = std::current_exception();
                          }
                          // Posted after the work has returned, so on_finished follows the
                          // progress reports the worker posted.
                          post(hwnd, [shared, form, impl, id, failure] {
                            try {
                              // An exception thrown here is reported in place, so that the thread
                              // is still joined and busy still lowered.
                              shared->on_finished(failure);
                            } catch (const std::exception& e) {
                              std::cerr << "pondara_multiple: " << e.what() << "\n";
                            }
                            const auto it = impl->threads.find(id);
                            if (it != impl->threads.end()) {
                              it->second.join();  // it has nothing left to do but return
                              impl->threads.erase(it);
                            }
                            // Comes last, as it may set off the close that was waiting.
                            form->task_finished();
                          });
                        }));
}

void Win32Backend::show_error(Window* owner, const std::string& title, const std::string& text) {
  const std::wstring wtitle = wide(title);
  const std::wstring wtext = wide(text);
  // Without an owner there is no window to post to, so the box is shown at once and the caller
  // waits for it.
  if (owner == nullptr) {
    MessageBoxW(nullptr, wtext.c_str(), wtitle.c_str(), MB_OK | MB_ICONERROR);
    return;
  }
  // A message box runs its own modal loop: start it once the caller has returned.
  HWND hwnd = form_of(*owner)->hwnd;
  // The texts are copied into the task because the caller's strings may be gone when it runs. If
  // the window goes first, the box is not shown.
  post(hwnd, [hwnd, wtitle, wtext] {
    MessageBoxW(hwnd, wtext.c_str(), wtitle.c_str(), MB_OK | MB_ICONERROR);
  });
}

void Win32Backend::choose_file(Window& owner, const FileRequest& request,
                               std::function<void(std::optional<std::filesystem::path>)> done) {
  HWND hwnd = form_of(owner)->hwnd;
  // The request and the callback are copied for the same reason. done is called once, with the
  // path or with nothing, unless the window is destroyed before the task runs.
  post(hwnd, [hwnd, request, done] {
    // ofn holds only pointers, so the filter, title, start directory and file buffer must live
    // until the dialog returns.
    const std::wstring filter = dialog_filter(request.filter);
    const std::wstring title = wide(request.title);
    std::error_code ec;
    const std::wstring start = std::filesystem::absolute(request.start, ec).wstring();
    std::wstring file(32768, L'\0');
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = hwnd;
    ofn.lpstrFilter = filter.c_str();
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    // When the start path cannot be made absolute, the dialog chooses the directory itself.
    ofn.lpstrInitialDir = ec ? nullptr : start.c_str();
    ofn.lpstrTitle = title.c_str();
    // The batch reads relative names against the current directory: the dialog must not
    // move it. Run replaces the summary on purpose; choosing its name is not yet writing it.
    ofn.Flags = OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    BOOL chosen = FALSE;
    if (request.for_writing) {
      // Added when the user types no extension: "summary" becomes "summary.txt".
      ofn.lpstrDefExt = L"txt";
      chosen = GetSaveFileNameW(&ofn);
    } else {
      ofn.Flags |= OFN_FILEMUSTEXIST;
      chosen = GetOpenFileNameW(&ofn);
    }
    if (chosen) {
      // c_str ends the text at the first NUL; the whole buffer would put thousands of them into
      // the path.
      done(std::filesystem::path(std::wstring(file.c_str())));
    } else {
      done(std::nullopt);
    }
  });
}

int Win32Backend::run_event_loop() {
  // With no window open nothing would post the quit message, and the loop would wait without end.
  if (impl_->forms.empty()) return 0;
  MSG msg{};
  // GetMessageW gives 0 for the quit message and -1 for an error, and both end the loop.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    // Tab moves between the controls and Return commits an edit, as in a dialog.
    if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) {
      // Keys go to the focused control, so its top-level window is looked up first. Only forms get
      // the dialog keys; other windows receive their keys unchanged.
      HWND top = GetAncestor(msg.hwnd, GA_ROOT);
      wchar_t name[32] = {};
      if (top != nullptr && GetClassNameW(top, name, 32) > 0 && std::wstring(name) == kFormClass &&
          IsDialogMessageW(top, &msg)) {
        // IsDialogMessageW has already translated and dispatched the message, so passing it on
        // would handle the key twice.
        continue;
      }
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // After the quit message this is the code given to PostQuitMessage, which is 0 when the last
  // form closes.
  return static_cast<int>(msg.wParam);
}

}  // namespace pondara::window
