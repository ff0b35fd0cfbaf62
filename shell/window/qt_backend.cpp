/*
 * Implements the window backend with Qt widgets. build_window turns a layout into a top-level form
 * whose child widgets are wrapped in objects the framework can read and set, and connects user
 * actions to the layout's hooks. The form owns those wrappers, so closing it ends their life as
 * well. Long work runs on its own thread and reports back through calls queued to the form, which
 * keeps widget access on the event thread. A form with work still running postpones its closing
 * until the last task has finished.
 */
#include "shell/window/qt_backend.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QPalette>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QTableWidget>
#include <QThread>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <iostream>
#include <map>
#include <set>

#include "platform/error.h"
#include "platform/text.h"
#include "shell/plots/charts.h"
#include "shell/window/toolkit.h"

namespace pondara::window {

namespace {

QString qt(const std::string& s) { return QString::fromStdString(s); }
std::string std_string(const QString& s) { return s.toStdString(); }

// Paths do not go through the UTF-8 helpers above: on Windows they keep their wide characters, and
// elsewhere they use Qt's file-name encoding. std_path is the reverse, and the two must stay a
// matching pair.
QString qt_path(const std::filesystem::path& p) {
#ifdef _WIN32
  return QString::fromStdWString(p.wstring());
#else
  return QFile::decodeName(QByteArray::fromStdString(p.string()));
#endif
}

std::filesystem::path std_path(const QString& s) {
#ifdef _WIN32
  return std::filesystem::path(s.toStdWString());
#else
  return std::filesystem::path(QFile::encodeName(s).toStdString());
#endif
}

Color color_of(const QColor& c) {
  return {static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
          static_cast<std::uint8_t>(c.blue())};
}

// The palette role a kind of control paints its background with.
QPalette::ColorRole background_role(Kind kind) {
  switch (kind) {
    case Kind::edit:
    case Kind::popup:
    case Kind::table:
      return QPalette::Base;
    case Kind::button:
      return QPalette::Button;
    default:
      return QPalette::Window;
  }
}

// Rounds to the nearest whole number, with halves going away from zero: 2.5 gives 3 and -2.5 gives
// -3.
int whole(double v) { return static_cast<int>(std::lround(v)); }

// Where a table row was in the rows as set, kept on its first cell through any sorting.
constexpr int kRowPlace = Qt::UserRole + 1;

// A cell that sorts by its number when it holds one (so 10 follows 9), else by its text.
class Cell final : public QTableWidgetItem {
 public:
  // Whether the cell is a number is settled once, from the text it is built with. The table allows
  // no editing, so the stored number and the text stay in step. Numbers are aligned right, other
  // texts left.
  explicit Cell(const QString& text) : QTableWidgetItem(text) {
    const std::optional<double> number = parse_number(trim(text.toStdString()));
    is_number_ = number.has_value();
    number_ = number.value_or(0);
    setTextAlignment(is_number_ ? Qt::AlignRight | Qt::AlignVCenter
                                : Qt::AlignLeft | Qt::AlignVCenter);
  }
  bool operator<(const QTableWidgetItem& other) const override {
    const auto* cell = dynamic_cast<const Cell*>(&other);
    // Two numbers compare by value. As soon as one side is text, the comparison falls back to Qt's
    // own for items.
    if (cell != nullptr && is_number_ && cell->is_number_) return number_ < cell->number_;
    return QTableWidgetItem::operator<(other);
  }

 private:
  double number_ = 0;
  bool is_number_ = false;
};

class Form;

// Presents one child widget as a framework object. The static casts throughout depend on the kind
// matching the widget class that make_widget created for it, so a new kind has to be added in both
// places. A property a kind does not have ends in no_property, which is relied on not to return.
class QtControl final : public Object {
 public:
  QtControl(const ControlEntry& entry, QWidget* widget)
      : Object(entry.tag, entry.kind), widget_(widget) {}

  QWidget* widget() const { return widget_; }

  std::string string() const override {
    switch (kind()) {
      case Kind::label:
        return std_string(static_cast<QLabel*>(widget_)->text());
      case Kind::edit:
        return std_string(static_cast<QLineEdit*>(widget_)->text());
      case Kind::button:
        return std_string(static_cast<QPushButton*>(widget_)->text());
      case Kind::popup:
        return std_string(static_cast<QComboBox*>(widget_)->currentText());
      case Kind::progress:
        return std_string(static_cast<QProgressBar*>(widget_)->format());
      case Kind::check:
        return std_string(static_cast<QCheckBox*>(widget_)->text());
      // A plot answers with the title of its series when it has one and otherwise with the message
      // it is showing.
      case Kind::plot: {
        auto* plot = static_cast<plots::HourlyPlot*>(widget_);
        return std_string(plot->has_series() ? plot->title() : plot->message());
      }
      default:
        no_property("String");
    }
  }

  void set_string(const std::string& text) override {
    switch (kind()) {
      case Kind::label:
        static_cast<QLabel*>(widget_)->setText(qt(text));
        break;
      case Kind::edit:
        static_cast<QLineEdit*>(widget_)->setText(qt(text));
        break;
      case Kind::button:
        static_cast<QPushButton*>(widget_)->setText(qt(text));
        break;
      case Kind::progress:
        static_cast<QProgressBar*>(widget_)->setFormat(qt(text));
        break;
      case Kind::check:
        static_cast<QCheckBox*>(widget_)->setText(qt(text));
        break;
      case Kind::plot:
        static_cast<plots::HourlyPlot*>(widget_)->show_message(qt(text));
        break;
      // A popup ends up here although its text can be read: its entry is chosen by number through
      // set_value.
      default:
        no_property("String to set");
    }
  }

  double value() const override {
    // Entries count from 1, so Qt's index 0 is reported as 1, and an index of -1, meaning no entry
    // is chosen, as 0.
    if (kind() == Kind::popup) return static_cast<QComboBox*>(widget_)->currentIndex() + 1;
    if (kind() == Kind::progress) return static_cast<QProgressBar*>(widget_)->value();
    if (kind() == Kind::check) return static_cast<QCheckBox*>(widget_)->isChecked() ? 1 : 0;
    if (kind() == Kind::table) {
      auto* t = static_cast<QTableWidget*>(widget_);
      // Selection is by single row, so whichever selected cell comes first leads to the right row.
      // The row's first cell carries its place as set: if the third row was sorted to the top and
      // is selected, the value is 3.
      const QList<QTableWidgetItem*> chosen = t->selectedItems();
      if (chosen.isEmpty()) return 0;
      const QTableWidgetItem* first = t->item(chosen.first()->row(), 0);
      return first != nullptr ? first->data(kRowPlace).toInt() + 1 : 0;
    }
    no_property("Value");
  }

  void set_value(double v) override {
    if (kind() == Kind::popup) {
      auto* box = static_cast<QComboBox*>(widget_);
      // Refuses fractions and numbers outside 1 to the entry count, so 0 or 2.5 throws and leaves
      // the present choice alone.
      if (v != std::floor(v) || v < 1 || v > box->count()) {
        throw Error("The popup tagged '" + tag() + "' has no entry " + std::to_string(v) + ".");
      }
      box->setCurrentIndex(whole(v) - 1);
    } else if (kind() == Kind::progress) {
      static_cast<QProgressBar*>(widget_)->setValue(whole(v));
    } else if (kind() == Kind::check) {
      if (v != 0 && v != 1) throw Error("The check box tagged '" + tag() + "' takes 1 or 0.");
      static_cast<QCheckBox*>(widget_)->setChecked(v == 1);
    } else if (kind() == Kind::table) {
      auto* t = static_cast<QTableWidget*>(widget_);
      if (v == 0) {
        t->clearSelection();
        return;
      }
      // The rows may have been sorted since they were set, so the wanted one is searched for by
      // its stored place. Selecting it emits the table's selection signal, which runs its callback
      // just as a click would.
      for (int r = 0; r < t->rowCount(); ++r) {
        const QTableWidgetItem* first = t->item(r, 0);
        if (first != nullptr && first->data(kRowPlace).toInt() + 1 == whole(v)) {
          t->selectRow(r);
          return;
        }
      }
      throw Error("The table tagged '" + tag() + "' has no row " + std::to_string(v) + ".");
    } else {
      no_property("Value");
    }
  }

  void set_limits(double min, double max) override {
    if (kind() != Kind::progress) no_property("Min and Max");
    static_cast<QProgressBar*>(widget_)->setRange(whole(min), whole(max));
  }

  Color background_color() const override {
    return color_of(widget_->palette().color(background_role(kind())));
  }

  void set_background_color(Color c) override {
    QPalette p = widget_->palette();
    const QColor q(c.red, c.green, c.blue);
    // Widget classes paint with different roles, as background_role shows, so the colour goes into
    // all three. Without the automatic fill, a widget that paints no background of its own, such
    // as a label, would not show it.
    for (QPalette::ColorRole role : {QPalette::Base, QPalette::Button, QPalette::Window}) {
      p.setColor(role, q);
    }
    widget_->setPalette(p);
    widget_->setAutoFillBackground(true);
  }

  bool enabled() const override { return widget_->isEnabled(); }
  void set_enabled(bool on) override { widget_->setEnabled(on); }

  // Returns the rows in the order now displayed, which after sorting is not the order they were
  // set in.
  std::vector<std::vector<std::string>> rows() const override {
    if (kind() != Kind::table) no_property("Data");
    auto* t = static_cast<QTableWidget*>(widget_);
    std::vector<std::vector<std::string>> out;
    for (int r = 0; r < t->rowCount(); ++r) {
      std::vector<std::string> row;
      for (int c = 0; c < t->columnCount(); ++c) {
        const QTableWidgetItem* item = t->item(r, c);
        row.push_back(item != nullptr ? std_string(item->text()) : std::string());
      }
      out.push_back(std::move(row));
    }
    return out;
  }

  void set_rows(const std::vector<std::vector<std::string>>& rows) override {
    if (kind() != Kind::table) no_property("Data");
    auto* t = static_cast<QTableWidget*>(widget_);
    // The table can gain columns here but does not lose any, so titles and hidden columns stay in
    // place even when the new rows are empty.
    std::size_t width = static_cast<std::size_t>(t->columnCount());
    for (const auto& row : rows) width = std::max(width, row.size());
    // Rows go in as given; the user's sort applies once they are all in.
    const bool sorting = t->isSortingEnabled();
    // With sorting on, Qt moves a row as soon as its cell in the sorted column is set, and the
    // cells that follow would land in other rows.
    t->setSortingEnabled(false);
    t->clearSelection();
    t->clearContents();
    t->setRowCount(static_cast<int>(rows.size()));
    t->setColumnCount(static_cast<int>(width));
    for (std::size_t r = 0; r < rows.size(); ++r) {
      // Even an empty row gets a first cell, because that cell stores the row's place, and value()
      // would report 0 for a row without one.
      for (std::size_t c = 0; c < std::max<std::size_t>(rows[r].size(), 1); ++c) {
        auto* item = new Cell(c < rows[r].size() ? qt(rows[r][c]) : QString());
        if (c == 0) item->setData(kRowPlace, static_cast<int>(r));
        t->setItem(static_cast<int>(r), static_cast<int>(c), item);
      }
    }
    // Turning sorting back on makes Qt apply the column and direction the header shows at that
    // moment.
    t->setSortingEnabled(sorting);
    t->resizeColumnsToContents();
  }

  std::vector<std::string> column_titles() const override {
    if (kind() != Kind::table) no_property("ColumnName");
    auto* t = static_cast<QTableWidget*>(widget_);
    std::vector<std::string> out;
    for (int c = 0; c < t->columnCount(); ++c) {
      const QTableWidgetItem* h = t->horizontalHeaderItem(c);
      // Undoes the line break that set_column_titles inserts, so "Runoff\n[cm]" is read back as
      // "Runoff [cm]" and titles can be read, changed and set again.
      out.push_back(h != nullptr ? std_string(QString(h->text()).replace(QChar('\n'), QChar(' ')))
                                 : std::string());
    }
    return out;
  }

  void set_column_titles(const std::vector<std::string>& titles) override {
    if (kind() != Kind::table) no_property("ColumnName");
    auto* t = static_cast<QTableWidget*>(widget_);
    // Grows the table for extra titles. Fewer titles than columns leave the column count as it is.
    if (static_cast<int>(titles.size()) > t->columnCount())
      t->setColumnCount(static_cast<int>(titles.size()));
    // The unit on a line of its own: a column is then no wider than its numbers.
    QStringList list;
    for (const std::string& title : titles)
      list << qt(title).replace(QStringLiteral(" ["), QStringLiteral("\n["));
    t->setHorizontalHeaderLabels(list);
    t->resizeColumnsToContents();
  }

  bool column_visible(std::size_t column) const override {
    if (kind() != Kind::table) no_property("ColumnWidth");
    return !static_cast<QTableWidget*>(widget_)->isColumnHidden(static_cast<int>(column));
  }

  void set_column_visible(std::size_t column, bool visible) override {
    if (kind() != Kind::table) no_property("ColumnWidth");
    static_cast<QTableWidget*>(widget_)->setColumnHidden(static_cast<int>(column), !visible);
  }

  void show_hourly(const plots::HourlySeries& series,
                   const std::optional<RecordStart>& start) override {
    if (kind() != Kind::plot) no_property("a plot");
    static_cast<plots::HourlyPlot*>(widget_)->show_series(series, {start, {}, false});
  }

 private:
  QWidget* widget_;  // a child of the form, which owns this object too
};

class QtWindow;

// The top-level widget of a window; it owns the framework's objects of the window, so they
// go when the toolkit destroys it.
class Form final : public QWidget {
 public:
  explicit Form(const Layout& layout)
      : entries_(layout.controls), design_(layout.width, layout.height), title_(qt(layout.title)) {
    setObjectName(qt(layout.tag));
    setWindowTitle(title_);
    // An accepted close makes Qt delete the form, and its destructor removes the wrapper objects.
    // Pointers to the window or its controls are invalid after that.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(design_);
    // The layout's size is the smallest allowed, so controls placed at fixed positions are not cut
    // off; resizeEvent has just growth to share out.
    setMinimumSize(design_);
  }
  // Defined after QtWindow, because deleting the window needs its complete type.
  ~Form() override;

  QtWindow* window = nullptr;  // set once, right after construction
  // In the same order as entries_, which resizeEvent depends on when it pairs the two by index.
  std::vector<std::unique_ptr<QtControl>> controls;
  int busy = 0;  // background tasks still running for this window
  // Set when a close is accepted. Qt deletes the form somewhat later, and in between find_window
  // uses this flag to treat it as gone.
  bool closed = false;

  // Runs on the event thread after each task. If the user asked to close in the meantime, the
  // close is repeated once the last task is done; with two tasks running, the first to end changes
  // nothing but the count.
  void task_finished() {
    --busy;
    if (busy == 0 && close_pending_) close();
  }

 protected:
  void closeEvent(QCloseEvent* event) override {
    // The batch driver cannot be stopped halfway; the window waits for it rather than
    // leaving a worker behind that writes to a window that is gone.
    if (busy > 0) {
      close_pending_ = true;
      setWindowTitle(title_ + QStringLiteral(" (closes when the batch ends)"));
      event->ignore();
      return;
    }
    closed = true;
    event->accept();
  }

  void resizeEvent(QResizeEvent* event) override {
    // Growth is measured from the layout's size and not from the previous size, so repeated
    // resizing does not add up errors. For an 800 by 600 layout resized to 1000 by 650, a 300 wide
    // control that grows in width becomes 500 wide.
    const int dw = std::max(0, event->size().width() - design_.width());
    const int dh = std::max(0, event->size().height() - design_.height());
    for (std::size_t i = 0; i < entries_.size() && i < controls.size(); ++i) {
      const ControlEntry& s = entries_[i];
      if (!s.grow_width && !s.grow_height) continue;
      controls[i]->widget()->setGeometry(s.geometry[0], s.geometry[1],
                                         s.geometry[2] + (s.grow_width ? dw : 0),
                                         s.geometry[3] + (s.grow_height ? dh : 0));
    }
    QWidget::resizeEvent(event);
  }

 private:
  std::vector<ControlEntry> entries_;
  QSize design_;
  QString title_;
  bool close_pending_ = false;
};

// The framework's view of a form. It does not own the form; the form owns it, so the pointer held
// here is valid for as long as this object exists.
class QtWindow final : public Window {
 public:
  QtWindow(const Layout& layout, Form* form) : Window(layout.tag, layout.name), form_(form) {}

  Form* form() const { return form_; }

  std::vector<Object*> controls() const override {
    std::vector<Object*> out;
    for (const auto& c : form_->controls) out.push_back(c.get());
    return out;
  }
  void make_visible() override {
    form_->show();
    form_->raise();
    form_->activateWindow();
  }
  bool is_visible() const override { return form_->isVisible(); }

  void ensure_on_screen() override {
    // A form without a screen of its own falls back to the primary one, and with no screen at all
    // the position is left unchanged.
    QScreen* screen =
        form_->screen() != nullptr ? form_->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const QRect area = screen->availableGeometry();
    const QRect frame = form_->frameGeometry();
    // QRect::right() is the last column inside the area, hence the + 1. On a 1920 wide area
    // starting at 0, an 800 wide frame at 1500 moves to 1919 - 800 + 1 = 1120. The inner max keeps
    // clamp's bounds in order when the frame is wider than the screen; the left edge then stays
    // visible.
    const int x =
        std::clamp(frame.x(), area.left(), std::max(area.left(), area.right() - frame.width() + 1));
    const int y =
        std::clamp(frame.y(), area.top(), std::max(area.top(), area.bottom() - frame.height() + 1));
    if (x != frame.x() || y != frame.y()) form_->move(x, y);
  }

  // Deletes the form, whose destructor deletes this object too, so nothing of the window may be
  // used after the call.
  void destroy() override { delete form_; }
  // Queued, so a hook that asks for the close can return before the form and its objects are taken
  // down. The close then passes through closeEvent, which can still postpone it.
  void request_close() override {
    QMetaObject::invokeMethod(
        form_, [form = form_] { form->close(); }, Qt::QueuedConnection);
  }

  std::string string() const override { return std_string(form_->windowTitle()); }
  void set_string(const std::string& text) override { form_->setWindowTitle(qt(text)); }
  Color background_color() const override {
    return color_of(form_->palette().color(QPalette::Window));
  }
  void set_background_color(Color c) override {
    QPalette p = form_->palette();
    p.setColor(QPalette::Window, QColor(c.red, c.green, c.blue));
    form_->setPalette(p);
  }
  bool enabled() const override { return form_->isEnabled(); }
  void set_enabled(bool on) override { form_->setEnabled(on); }

 private:
  Form* form_;
};

Form::~Form() {
  // The wrappers go while the widgets they point to still exist; Qt deletes the child widgets
  // afterwards, in the base class destructor.
  controls.clear();
  delete window;
}

// Creates the widget for a layout entry as a child of the form, which then owns it. The class
// chosen for each kind is the one QtControl casts to.
QWidget* make_widget(const ControlEntry& s, QWidget* parent) {
  switch (s.kind) {
    case Kind::label: {
      auto* w = new QLabel(qt(s.text), parent);
      w->setWordWrap(true);
      w->setTextInteractionFlags(Qt::TextSelectableByMouse);
      return w;
    }
    case Kind::edit:
      return new QLineEdit(qt(s.text), parent);
    case Kind::button:
      return new QPushButton(qt(s.text), parent);
    case Kind::popup: {
      auto* w = new QComboBox(parent);
      for (const std::string& item : s.items) w->addItem(qt(item));
      // The layout counts popup entries from 1 and Qt from 0.
      w->setCurrentIndex(whole(s.value) - 1);
      return w;
    }
    case Kind::progress: {
      auto* w = new QProgressBar(parent);
      // The range comes before the value, because QProgressBar ignores a value outside its current
      // range.
      w->setRange(whole(s.min), whole(s.max));
      w->setValue(whole(s.value));
      w->setFormat(qt(s.text));
      w->setTextVisible(true);
      return w;
    }
    case Kind::table: {
      auto* w = new QTableWidget(0, static_cast<int>(s.columns.size()), parent);
      QStringList titles;
      for (const std::string& c : s.columns) titles << qt(c);
      w->setHorizontalHeaderLabels(titles);
      // Without editing, the number each Cell took from its text remains correct for sorting.
      w->setEditTriggers(QAbstractItemView::NoEditTriggers);
      w->setSelectionBehavior(QAbstractItemView::SelectRows);
      w->setSelectionMode(QAbstractItemView::SingleSelection);
      w->setSortingEnabled(true);
      w->verticalHeader()->setDefaultSectionSize(w->fontMetrics().height() + 6);
      // In the order of the runs until the user clicks a column title.
      w->horizontalHeader()->setSortIndicatorClearable(true);
      w->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
      return w;
    }
    case Kind::check: {
      auto* w = new QCheckBox(qt(s.text), parent);
      w->setChecked(s.value == 1);
      return w;
    }
    case Kind::plot: {
      auto* w = new plots::HourlyPlot(parent);
      w->show_message(qt(s.text));
      return w;
    }
    case Kind::window:
      break;
  }
  throw Error("A window cannot be a control.");
}

// Hands a user action to the framework; nothing may escape into the toolkit's event loop.
void fire(const HookSinks& hooks, Window& window, Object& control, const std::string& hook) {
  try {
    hooks.callback(window, control, hook);
  } catch (const std::exception& e) {
    std::cerr << "pondara_multiple: " << e.what() << "\n";
  }
}

void bind_callback(const HookSinks& hooks, QtWindow& window, QtControl& control,
                   const std::string& hook) {
  QWidget* w = control.widget();
  // The hooks are copied because the caller's object ends with build_window. The window and
  // control are captured by reference and belong to the same form as the widget.
  auto run = [hooks, &window, &control, hook] { fire(hooks, window, control, hook); };
  switch (control.kind()) {
    case Kind::edit: {
      auto* edit = static_cast<QLineEdit*>(w);
      // Like a typed entry being committed: only when the text was changed.
      QObject::connect(edit, &QLineEdit::editingFinished, edit, [edit, run] {
        // Text set by the program clears Qt's modified flag, so just the user's typing gets past
        // this test.
        if (!edit->isModified()) return;
        // Cleared before the callback runs, since the signal comes both on Enter and on losing
        // focus. A callback that opens a dialog takes the focus away and would otherwise be
        // started a second time.
        edit->setModified(false);
        run();
      });
      break;
    }
    case Kind::popup:
      // This signal, like clicked on the buttons and check boxes, comes from user actions; setting
      // the index or the check state from the program does not run the callback.
      QObject::connect(static_cast<QComboBox*>(w), &QComboBox::activated, w, [run](int) { run(); });
      break;
    case Kind::button:
      QObject::connect(static_cast<QPushButton*>(w), &QPushButton::clicked, w,
                       [run](bool) { run(); });
      break;
    case Kind::check:
      QObject::connect(static_cast<QCheckBox*>(w), &QCheckBox::clicked, w, [run](bool) { run(); });
      break;
    case Kind::table:
      // Unlike the signals above, this one also comes when the program changes the selection, for
      // instance when set_rows clears it. A table callback must therefore accept a value of 0.
      QObject::connect(static_cast<QTableWidget*>(w), &QTableWidget::itemSelectionChanged, w,
                       [run] { run(); });
      break;
    default:
      break;  // the layout reader refuses callbacks on kinds without a user action
  }
}

Form* form_of(Window& window) {
  auto* w = dynamic_cast<QtWindow*>(&window);
  if (w == nullptr)
    throw Error("The window '" + window.tag() + "' was not built by the Qt backend.");
  return w->form();
}

}  // namespace

// The backend's own state. Members are destroyed in reverse order, so the application object,
// declared first, outlasts the others.
struct QtBackend::Impl {
  std::unique_ptr<QApplication> app;  // when this backend started it; destroyed last
  // Windows by layout name. Forms delete themselves on closing, and a QPointer then turns null by
  // itself, so an entry can remain after its window is gone.
  std::map<std::string, QPointer<Form>> windows;
  // Threads started and not yet cleaned up, changed on the event thread alone.
  std::set<QThread*> threads;
};

// For a program that already runs its own application object; that object stays with the program
// and is not deleted here.
QtBackend::QtBackend() : impl_(std::make_unique<Impl>()) {
  if (QApplication::instance() == nullptr) {
    throw Error(
        "The Qt backend needs the application object; start it with QtBackend(argc, argv).");
  }
}

QtBackend::QtBackend(int& argc, char** argv) : impl_(std::make_unique<Impl>()) {
  impl_->app = std::make_unique<QApplication>(argc, argv);
  // Qt takes the user's locale for the whole process; its decimal comma would then reach
  // every printf-style file the window's batch writes (and every scanf that reads one).
  // Numbers stay C's; the window's texts keep the user's language.
  std::setlocale(LC_NUMERIC, "C");
  QApplication::setApplicationName(QStringLiteral("pondara_multiple"));
}

std::unique_ptr<Backend> start_toolkit(int& argc, char** argv) {
  return std::make_unique<QtBackend>(argc, argv);
}

QtBackend::~QtBackend() {
  // Waits for the work to end, as it cannot be interrupted. The set may also hold a thread whose
  // form was deleted before its finished signal arrived, and this is where that one is freed.
  // Calls the threads queued are addressed to their forms and are dropped when these are deleted
  // below.
  for (QThread* t : impl_->threads) {
    t->wait();
    delete t;
  }
  // Windows destroyed here run no hooks: an edit field that still has the focus would
  // otherwise report its text as committed while the window function may be gone already.
  for (auto& [name, form] : impl_->windows) {
    if (form.isNull()) continue;
    for (QWidget* child : form->findChildren<QWidget*>()) child->blockSignals(true);
    delete form.data();
  }
  impl_->windows.clear();
}

bool QtBackend::is_windows() const {
#ifdef Q_OS_WIN
  return true;
#else
  return false;
#endif
}

Color QtBackend::default_control_background() const {
  return color_of(QApplication::palette().color(QPalette::Button));
}

std::filesystem::path QtBackend::program_directory() const {
  return std_path(QCoreApplication::applicationDirPath());
}

Window* QtBackend::find_window(const std::string& layout_name) {
  const auto it = impl_->windows.find(layout_name);
  // A name not built yet, a form already deleted and a form closed but awaiting deletion all count
  // as no window, so the caller can build a new one.
  if (it == impl_->windows.end() || it->second.isNull() || it->second->closed) return nullptr;
  return it->second->window;
}

// Builds the controls in layout order and runs each create hook as soon as its control exists,
// before the later ones are made. The form is held by a unique_ptr and entered under its name at
// the end, so a hook that throws takes the half-built window down with it and find_window does not
// see it.
Window& QtBackend::build_window(const Layout& layout, HookSinks hooks) {
  auto form = std::make_unique<Form>(layout);
  form->window = new QtWindow(layout, form.get());
  QtWindow& window = *form->window;
  for (const ControlEntry& s : layout.controls) {
    QWidget* w = make_widget(s, form.get());
    w->setObjectName(qt(s.tag));
    w->setGeometry(s.geometry[0], s.geometry[1], s.geometry[2], s.geometry[3]);
    if (!s.tooltip.empty()) w->setToolTip(qt(s.tooltip));
    form->controls.push_back(std::make_unique<QtControl>(s, w));
    QtControl& control = *form->controls.back();
    if (!s.create_hook.empty()) hooks.create(window, control, s.create_hook);
    if (!s.callback_hook.empty()) bind_callback(hooks, window, control, s.callback_hook);
  }
  // Centred on first showing; ensure_on_screen keeps it there.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    form->move(area.center() - form->rect().center());
  }
  QPointer<Form>& slot = impl_->windows[layout.name];
  if (!slot.isNull() && slot->closed) slot.clear();
  // From here the form is no longer owned by a smart pointer: it deletes itself on closing, or the
  // backend's destructor deletes it. The map merely observes it.
  Form* built = form.release();
  slot = built;
  return window;
}

// Runs task.work on a new thread and its other two callbacks on the event thread. The task is
// shared because the thread and the queued calls may each be the last to need it. Calls queued to
// one form are delivered in the order they were posted, so the progress reports arrive before
// on_finished. Work that reports progress needs on_progress to be set.
void QtBackend::run_in_background(Window& owner, BackgroundTask task) {
  Form* form = form_of(owner);
  auto shared = std::make_shared<BackgroundTask>(std::move(task));
  QThread* thread = QThread::create([shared, form] {
    std::exception_ptr failure;
    try {
      // The form outlives the thread (it refuses to close while busy), so it is a safe
      // context for calls queued to the event thread.
      shared->work([shared, form](std::size_t done, std::size_t total) {
        QMetaObject::invokeMethod(
            form, [shared, done, total] { shared->on_progress(done, total); },
            Qt::QueuedConnection);
      });
    } catch (...) {
      // An exception must not leave the thread function, so it is carried over to the event thread
      // and given to on_finished; after a success the pointer is null.
      failure = std::current_exception();
    }
    QMetaObject::invokeMethod(
        form,
        [shared, form, failure] {
          try {
            shared->on_finished(failure);
          } catch (const std::exception& e) {
            std::cerr << "pondara_multiple: " << e.what() << "\n";
          }
          // Comes after on_finished, even when that throws, because it may close the form, whose
          // controls on_finished still uses.
          form->task_finished();
        },
        Qt::QueuedConnection);
  });
  Impl* impl = impl_.get();
  // With the form as context the clean-up runs on the event thread, so the set needs no lock.
  // deleteLater leaves the deletion of the thread object to the event loop.
  QObject::connect(thread, &QThread::finished, form, [impl, thread] {
    impl->threads.erase(thread);
    thread->deleteLater();
  });
  impl_->threads.insert(thread);
  // Raised here and lowered in task_finished, both on the event thread, so a plain int is enough.
  ++form->busy;
  thread->start();
}

void QtBackend::show_error(Window* owner, const std::string& title, const std::string& text) {
  QWidget* parent = owner != nullptr ? form_of(*owner) : nullptr;
  auto* box = new QMessageBox(QMessageBox::Critical, qt(title), qt(text), QMessageBox::Ok, parent);
  box->setObjectName(QStringLiteral("pondara_error"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // open() returns at once and the box deletes itself when closed, so the caller carries on while
  // the message is still showing. The text can be selected for copying.
  box->open();
}

// Shows the dialog without blocking and passes the outcome to done later: a path if one was
// accepted, nullopt if the dialog was cancelled. The form is the context of the connection, so
// done is not called once the form is gone.
void QtBackend::choose_file(Window& owner, const FileRequest& request,
                            std::function<void(std::optional<std::filesystem::path>)> done) {
  Form* form = form_of(owner);
  auto* dialog =
      new QFileDialog(form, qt(request.title), qt_path(request.start), qt(request.filter));
  dialog->setObjectName(QStringLiteral("pondara_file_dialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  if (request.for_writing) {
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // A name typed without an ending gets one: "season" comes back as "season.txt", which the
    // window's check for .txt then accepts.
    dialog->setDefaultSuffix(QStringLiteral("txt"));
    // Run replaces the summary on purpose; choosing its name is not yet writing it.
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
  } else {
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
  }
  QObject::connect(dialog, &QFileDialog::finished, form, [dialog, done](int result) {
    const QStringList files = dialog->selectedFiles();
    if (result == QDialog::Accepted && !files.isEmpty()) {
      done(std_path(files.first()));
    } else {
      done(std::nullopt);
    }
  });
  dialog->open();
}

bool QtBackend::open_document(const std::filesystem::path& file) {
  std::error_code ec;
  // A file URL needs a full path, as a relative one would not say which folder it starts from. If
  // the path cannot be resolved, it is passed on as given and the result of openUrl decides.
  const std::filesystem::path full = std::filesystem::absolute(file, ec);
  return QDesktopServices::openUrl(
      QUrl::fromLocalFile(QString::fromStdString((ec ? file : full).string())));
}

int QtBackend::run_event_loop() { return QApplication::exec(); }

// Gives access to the Qt widget behind a framework object, for a control or a window; an object
// this backend did not create gives null.
QWidget* QtBackend::widget(Object& object) {
  if (auto* c = dynamic_cast<QtControl*>(&object)) return c->widget();
  if (auto* w = dynamic_cast<QtWindow*>(&object)) return w->form();
  return nullptr;
}

}  // namespace pondara::window
