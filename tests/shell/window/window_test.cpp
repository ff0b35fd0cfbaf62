// The main window of pondara_multiple, driven through Qt on the offscreen platform: opening
// and reuse, a batch run from the window against the command line's summary, the count
// checks of calls by name, the background rule, failing batches, layout-file problems, the
// Browse buttons and the start without a display.

#include <QApplication>
#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGraphicsView>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <functional>
#include <memory>
#include <optional>

#include "platform/error.h"
#include "shell/plots/charts.h"
#include "shell/window/framework.h"
#include "shell/window/layout.h"
#include "shell/window/pondara_multiple_window.h"
#include "shell/window/qt_backend.h"
#include "tests/test_paths.h"

using namespace pondara::window;

namespace {

constexpr int kBatchTimeoutMs = 120000;

// Opens no viewer: keeps the files the window hands to one (the report), for the tests to see.
class RecordingBackend : public QtBackend {
 public:
  bool open_document(const std::filesystem::path& file) override {
    opened.push_back(file);
    return true;
  }
  std::vector<std::filesystem::path> opened;
};

// Reports itself as running on Windows: the other branch of the background rule.
class PretendWindowsBackend : public QtBackend {
 public:
  bool is_windows() const override { return true; }
};

Window* open_window(Framework& fw, const Values& args = {}) {
  const Values out = pondara_multiple(fw, args, 1);
  return dynamic_cast<Window*>(std::get<Object*>(out.at(0)));
}

template <class W>
W* widget(Window& window, const char* tag) {
  return qobject_cast<W*>(QtBackend::widget(window.guidata().at(tag)));
}

// The message of the Error a call throws; empty if it throws none.
QString error_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const pondara::Error& e) {
    return QString::fromStdString(e.what());
  }
  return {};
}

template <class W>
W* visible_top_level(const char* object_name = nullptr) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* typed = qobject_cast<W*>(w);
    if (typed != nullptr && typed->isVisible() &&
        (object_name == nullptr || typed->objectName() == QLatin1String(object_name))) {
      return typed;
    }
  }
  return nullptr;
}

int visible_main_windows() {
  int n = 0;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    n += w->isVisible() && w->objectName() == QLatin1String("MainWindow");
  }
  return n;
}

QByteArray file_bytes(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

void write_file(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
  f.write(bytes);
}

void set_text(QLineEdit* edit, const QString& text) {
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClicks(edit, text);
}

// The command line's run of the same batch.
QByteArray command_line_summary(const QString& input, const QString& units) {
  QProcess cli;
  cli.start(QString::fromUtf8(PONDARA_MULTIPLE_EXE),
            {"batch", "--input", input, "--output", "cli_summary", "--units", units, "--quiet"});
  if (!cli.waitForFinished(kBatchTimeoutMs) || cli.exitCode() != 0) {
    qWarning() << "command line failed:" << cli.readAllStandardError();
    return {};
  }
  return file_bytes("cli_summary.txt");
}

// Runs a batch from the window as a user does: stems typed, Run pressed; waits for its end.
void run_batch(Window& window, const QString& input, const QString& output) {
  set_text(widget<QLineEdit>(window, "Input"), input);
  set_text(widget<QLineEdit>(window, "Output"), output);
  auto* run = widget<QPushButton>(window, "RGCalc");
  QTest::mouseClick(run, Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(run->isEnabled(), kBatchTimeoutMs);
}

void click_column_title(QTableWidget* table, int column) {
  QHeaderView* header = table->horizontalHeader();
  const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                  header->height() / 2);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

void click_row(QTableWidget* table, int row) {
  const QRect cell = table->visualRect(table->model()->index(row, 0));
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
}

pondara::plots::HourlyPlot* plot_pane(Window& window) {
  return dynamic_cast<pondara::plots::HourlyPlot*>(QtBackend::widget(window.guidata().at("Plot")));
}

// The numbers of one column of a summary file, run by run.
QList<double> summary_column(const QString& path, int column) {
  QList<double> out;
  const QList<QByteArray> lines = file_bytes(path).split('\n');
  for (int i = 1; i < lines.size() && !lines[i].trimmed().isEmpty(); ++i) {
    out << lines[i].split('\t')[column].trimmed().toDouble();
  }
  return out;
}

}  // namespace

class WindowTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir work_;
  std::unique_ptr<RecordingBackend> backend_;
  std::unique_ptr<Framework> fw_;

  Framework& fw() { return *fw_; }

 private slots:
  void initTestCase() {
    QVERIFY(work_.isValid());
    const QDir examples(QString::fromUtf8(PONDARA_SOURCE_DIR) + QStringLiteral("/examples"));
    for (const QString& name : examples.entryList({"*.txt"}, QDir::Files)) {
      QVERIFY(QFile::copy(examples.filePath(name), work_.filePath(name)));
    }
    QVERIFY(QDir::setCurrent(work_.path()));
    // The same records run in SI and in US units here (the window against the command line,
    // not against real rain): their headers name no unit, which a US batch would refuse.
    for (const char* name : {"rain_desmoines_2005.txt", "rain_columbus_1993.txt"}) {
      const QByteArray text = file_bytes(name);
      write_file(name, "time_h\tprecip\tpet" + text.mid(text.indexOf('\n')));
    }

    // Two runs of 60 days: the first two lines of the example, so the stems stay where the
    // driver looks for them.
    const QList<QByteArray> lines = file_bytes("designs.txt").split('\n');
    QVERIFY(lines.size() > 4);
    QByteArray first = lines[0];
    first.replace(0, 1, "2");
    QByteArray text = first + "\n" + lines[1] + "\n";
    text += "rain_desmoines_2005\t60\t0.3\t15\t60\t0\t3\t1.09\t0\t75\t50\t10\n";
    text += "rain_columbus_1993\t60\t0.3\t15\t60\t30\t6\t0.15\t2.5\t80\t70\t8\n";
    write_file("short.txt", text);
  }

  void init() {
    backend_ = std::make_unique<RecordingBackend>();
    fw_ = std::make_unique<Framework>(*backend_);
    register_pondara_multiple(*fw_);
  }

  void cleanup() {
    fw_.reset();
    backend_.reset();  // waits for a batch still running and destroys its windows
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (qobject_cast<QDialog*>(w) != nullptr) w->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  void opensOnceAndReusesTheWindow() {
    // The layout is found beside the program first, then in the current directory.
    QCOMPARE(fw().layout_directories().size(), std::size_t{2});
    QCOMPARE(fw().layout_directories()[0], backend_->program_directory());
    QCOMPARE(fw().layout_directories()[1], std::filesystem::current_path());

    Window* window = open_window(fw());
    QVERIFY(window != nullptr);
    QVERIFY(window->is_visible());
    QCOMPARE(visible_main_windows(), 1);

    const Handles& handles = window->guidata();
    QCOMPARE(handles.output, static_cast<Object*>(window));
    const Layout layout =
        read_layout(backend_->program_directory() / "pondara_multiple.fig", fw().known_hooks());
    QCOMPARE(handles.objects.size(), layout.controls.size() + 1);
    for (const ControlEntry& s : layout.controls) {
      QVERIFY2(handles.find(s.tag) != nullptr, s.tag.c_str());
      QCOMPARE(handles.at(s.tag).kind(), s.kind);
    }
    QCOMPARE(handles.find(layout.tag), static_cast<Object*>(window));

    // What the user typed survives a second opening request, which reuses the window: with
    // no inputs, and with a lone text input, which names no callback the framework follows.
    set_text(widget<QLineEdit>(*window, "Input"), "short");
    for (const Values& args : {Values{}, Values{std::string("RGCalc_Callback")}}) {
      QCOMPARE(open_window(fw(), args), window);
      QCOMPARE(visible_main_windows(), 1);
      QCOMPARE(window->guidata().at("Input").string(), std::string("short"));
      QVERIFY(window->guidata().at("RGCalc").enabled());
    }
    QVERIFY(!QFile::exists("summary.txt"));

    // Once closed, a request opens a new window from the layout again.
    QPointer<QWidget> old = QtBackend::widget(*window);
    QVERIFY(old->close());
    QTRY_VERIFY(old.isNull());
    QCOMPARE(visible_main_windows(), 0);
    Window* fresh = open_window(fw());
    QCOMPARE(visible_main_windows(), 1);
    QCOMPARE(fresh->guidata().at("Input").string(), std::string("designs"));
  }

  void runMatchesTheCommandLine_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("units");  // entry of the Units popup
    QTest::addColumn<QString>("cliUnits");
    QTest::addColumn<bool>("byName");
    QTest::newRow("SI, the example, Run pressed") << "designs" << 1 << "si" << false;
    QTest::newRow("US, two runs, Run pressed") << "short" << 2 << "us" << false;
    QTest::newRow("SI, two runs, RGCalc_Callback called by name") << "short" << 1 << "si" << true;
  }

  void runMatchesTheCommandLine() {
    QFETCH(QString, input);
    QFETCH(int, units);
    QFETCH(QString, cliUnits);
    QFETCH(bool, byName);
    QFile::remove("window_summary.txt");

    Window* window = open_window(fw());
    set_text(widget<QLineEdit>(*window, "Input"), input);
    set_text(widget<QLineEdit>(*window, "Output"), "window_summary");
    auto* combo = widget<QComboBox>(*window, "Units");
    combo->setFocus();
    for (int i = 1; i < units; ++i) QTest::keyClick(combo, Qt::Key_Down);
    const Handles& handles = window->guidata();
    QCOMPARE(handles.at("Units").value(), double(units));

    // Every progress step arrives while the batch works: Run is disabled then.
    auto* run = widget<QPushButton>(*window, "RGCalc");
    auto* bar = widget<QProgressBar>(*window, "Process");
    QList<int> steps;
    bool enabled_during_batch = false;
    connect(bar, &QProgressBar::valueChanged, this, [&](int v) {
      steps << v;
      enabled_during_batch = enabled_during_batch || run->isEnabled();
    });

    if (byName) {
      pondara_multiple(fw(),
                       {std::string("RGCalc_Callback"), &handles.at("RGCalc"), Value{}, handles});
    } else {
      QTest::mouseClick(run, Qt::LeftButton);
    }
    QTRY_VERIFY_WITH_TIMEOUT(run->isEnabled(), kBatchTimeoutMs);
    QVERIFY(visible_top_level<QMessageBox>() == nullptr);
    QVERIFY(!enabled_during_batch);

    const QByteArray summary = file_bytes("window_summary.txt");
    QVERIFY(!summary.isEmpty());
    QCOMPARE(summary, command_line_summary(input, cliUnits));

    // The table shows the summary's rows: the rainfall stem, then the 18 numbers as the file
    // writes them; the progress bar ends at runs done of runs in all.
    const QList<QByteArray> def = file_bytes(input + ".txt").split('\n');
    const int runs = def[0].split('\t')[0].toInt();
    const QList<QByteArray> lines = summary.split('\n');
    auto* table = widget<QTableWidget>(*window, "Data");
    QCOMPARE(table->rowCount(), runs);
    QCOMPARE(table->columnCount(), 19);
    for (int r = 0; r < runs; ++r) {
      QCOMPARE(table->item(r, 0)->text(), QString(def[r + 2].split('\t')[0]));
      const QList<QByteArray> fields = lines[r + 1].split('\t');
      QCOMPARE(fields.size(), 18);
      for (int c = 0; c < 18; ++c)
        QCOMPARE(table->item(r, c + 1)->text(), QString(fields[c].trimmed()));
    }
    QVERIFY(!steps.isEmpty());
    QCOMPARE(steps.last(), runs);
    QCOMPARE(bar->maximum(), runs);
    for (int i = 1; i < steps.size(); ++i) QVERIFY(steps[i - 1] <= steps[i]);
    QVERIFY(handles.at("Name").string().rfind(
                "Summary of " + std::to_string(runs) + " run(s) written to", 0) == 0);
  }

  void countMismatchesAreRefused_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("inputs");  // declared; < 0 = variable
    QTest::addColumn<int>("outputs");
    QTest::addColumn<int>("line");
    struct Row {
      const char* name;
      int inputs, outputs, line;
    };
    const Row rows[] = {
        {"PONDARA_Multiple_OpeningFcn", -4, 0, 48},
        {"PONDARA_Multiple_OutputFcn", 3, -1, 66},
        {"AveET_CreateFcn", 3, 0, 77},
        {"AveET_Callback", 3, 0, 92},
        {"Input_CreateFcn", 3, 0, 103},
        {"Input_Callback", 3, 0, 118},
        {"Length_CreateFcn", 3, 0, 130},
        {"Length_Callback", 3, 0, 145},
        {"Output_CreateFcn", 3, 0, 155},
        {"Output_Callback", 3, 0, 170},
        {"Name_CreateFcn", 3, 0, 180},
        {"Name_Callback", 3, 0, 195},
        {"RGCalc_Callback", 3, 0, 205},
        {"Process_CreateFcn", 3, 0, 294},
        {"Data_CreateFcn", 3, 0, 308},
        {"Data_Callback", 3, 0, 323},
        {"Units_CreateFcn", 3, 0, 333},
        {"Units_Callback", 3, 0, 348},
        {"ShowInputs_Callback", 3, 0, 378},
        {"Details_CreateFcn", 3, 0, 388},
        {"Details_Callback", 3, 0, 398},
    };
    for (const Row& r : rows) QTest::newRow(r.name) << r.name << r.inputs << r.outputs << r.line;
  }

  void countMismatchesAreRefused() {
    QFETCH(QString, name);
    QFETCH(int, inputs);
    QFETCH(int, outputs);
    QFETCH(int, line);
    QFile::remove("summary.txt");

    Window* window = open_window(fw());
    const Handles handles = window->guidata();
    Object& probe = handles.at("Input");  // hObject of the calls: a create function paints it
    const Color sentinel{1, 2, 3};
    probe.set_background_color(sentinel);

    const std::string full = "pondara_multiple/" + name.toStdString();
    auto message = [&](const char* side, int declared) {
      return QString::fromStdString("Run-time Error: File: " + full + " Line: " +
                                    std::to_string(line) + " Column: 1 The function \"" + full +
                                    "\" was called with more than the declared number of " + side +
                                    " (" + std::to_string(declared) + ").");
    };
    const Value hook = name.toStdString();
    const Values three{hook, &probe, Value{}, handles};
    Values four = three;
    four.emplace_back(Value{});

    if (inputs >= 0)
      QCOMPARE(error_of([&] { pondara_multiple(fw(), four); }), message("inputs", inputs));
    if (outputs >= 0) {
      QCOMPARE(error_of([&] { pondara_multiple(fw(), three, outputs + 1); }),
               message("outputs", outputs));
      // Both wrong: the outputs are checked first.
      QCOMPARE(error_of([&] { pondara_multiple(fw(), four, outputs + 1); }),
               message("outputs", outputs));
    }

    // Nothing of the body ran: no batch, no colour.
    QTest::qWait(0);
    QVERIFY(handles.at("RGCalc").enabled());
    QVERIFY(!QFile::exists("summary.txt"));
    QCOMPARE(probe.background_color(), sentinel);

    // The same call within the counts does run: a create function paints its control.
    if (name.endsWith("_CreateFcn")) {
      QCOMPARE(error_of([&] { pondara_multiple(fw(), three); }), QString());
      QCOMPARE(probe.background_color(), backend_->default_control_background());
    }
  }

  void unknownCallbackFailsWhenCalled() {
    Window* window = open_window(fw());
    const Handles handles = window->guidata();
    QCOMPARE(error_of([&] {
               pondara_multiple(
                   fw(), {std::string("Nothing_Callback"), &handles.at("Input"), Value{}, handles});
             }),
             QString("Undefined function \"pondara_multiple/Nothing_Callback\"."));
  }

  void backgroundRule_data() {
    QTest::addColumn<bool>("windows");
    QTest::newRow("this system") << false;
    QTest::newRow("Windows") << true;
  }

  void backgroundRule() {
    QFETCH(bool, windows);
    std::unique_ptr<QtBackend> backend =
        windows ? std::make_unique<PretendWindowsBackend>() : std::make_unique<QtBackend>();
    Framework fw(*backend);
    register_pondara_multiple(fw);
#ifndef _WIN32
    QCOMPARE(backend->is_windows(), windows);
#endif
    // The two branches can be told apart only if the default is not white.
    QVERIFY(backend->default_control_background() != kWhite);
    const Color expected = windows ? kWhite : backend->default_control_background();
    const QColor expected_qt(expected.red, expected.green, expected.blue);

    Window* window = open_window(fw);
    const Layout layout =
        read_layout(backend->program_directory() / "pondara_multiple.fig", fw.known_hooks());
    int painted = 0;
    for (const ControlEntry& s : layout.controls) {
      Object& control = window->guidata().at(s.tag);
      if (s.create_hook.empty()) continue;
      ++painted;
      QCOMPARE(control.background_color(), expected);
      // What the toolkit paints, not only what the object reports.
      const QPalette palette = QtBackend::widget(control)->palette();
      const QPalette::ColorRole role =
          s.kind == Kind::edit || s.kind == Kind::popup || s.kind == Kind::table ? QPalette::Base
                                                                                 : QPalette::Window;
      QCOMPARE(palette.color(role), expected_qt);
    }
    QCOMPARE(painted, 7);  // Input, Output, Units, Process, Name, Data, Details
  }

  void failingBatchShowsItsMessage_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QByteArray>("secondRun");  // stem of run 2, or empty for no file
    QTest::addColumn<QStringList>("message");
    QTest::newRow("missing rainfall file")
        << "broken" << QByteArray("rain_missing")
        << QStringList{"run 2", "rain_missing.txt", "File not found."};
    QTest::newRow("short rainfall file")
        << "broken" << QByteArray("rain_short")
        << QStringList{"run 2", "rain_short.txt", "line 31", "Internal size mismatch"};
    QTest::newRow("missing run-definition file")
        << "nothing_here" << QByteArray() << QStringList{"nothing_here.txt", "File not found."};
  }

  void failingBatchShowsItsMessage() {
    QFETCH(QString, input);
    QFETCH(QByteArray, secondRun);
    QFETCH(QStringList, message);
    if (!secondRun.isEmpty()) {
      QByteArray def = file_bytes("short.txt");
      def.replace("rain_columbus_1993", secondRun);
      write_file("broken.txt", def);
      // A header and 29 hourly records: 60 days need 1441.
      const QList<QByteArray> rain = file_bytes("rain_columbus_1993.txt").split('\n');
      write_file("rain_short.txt", rain.mid(0, 30).join('\n') + '\n');
    }
    write_file("kept.txt", "an earlier summary\n");

    Window* window = open_window(fw());
    set_text(widget<QLineEdit>(*window, "Input"), input);
    set_text(widget<QLineEdit>(*window, "Output"), "kept");
    auto* run = widget<QPushButton>(*window, "RGCalc");
    QTest::mouseClick(run, Qt::LeftButton);

    QMessageBox* box = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((box = visible_top_level<QMessageBox>("pondara_error")) != nullptr,
                             kBatchTimeoutMs);
    for (const QString& part : message)
      QVERIFY2(box->text().contains(part), qPrintable(box->text()));
    QCOMPARE(file_bytes("kept.txt"), QByteArray("an earlier summary\n"));
    QVERIFY(run->isEnabled());
    QVERIFY(window->guidata().at("Name").string().rfind("The batch failed: ", 0) == 0);
    box->accept();
    QTRY_VERIFY(visible_top_level<QMessageBox>() == nullptr);

    // The window is still usable: the next batch runs.
    set_text(widget<QLineEdit>(*window, "Input"), "short");
    QTest::mouseClick(run, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(run->isEnabled(), kBatchTimeoutMs);
    QVERIFY(visible_top_level<QMessageBox>() == nullptr);
    QVERIFY(file_bytes("kept.txt").startsWith("Sd\t Sr\t"));
    QCOMPARE(widget<QTableWidget>(*window, "Data")->rowCount(), 2);
  }

  void busyWindowWaitsForItsBatch() {
    Window* window = open_window(fw());
    const Handles handles = window->guidata();
    const Values call{std::string("RGCalc_Callback"), &handles.at("RGCalc"), Value{}, handles};
    pondara_multiple(fw(), call);
    // No event has been processed since: the batch cannot have been reported finished yet.
    QVERIFY(!handles.at("RGCalc").enabled());
    QCOMPARE(error_of([&] { pondara_multiple(fw(), call); }),
             QString("A batch is already running in this window; wait for it to end."));

    QPointer<QWidget> form = QtBackend::widget(*window);
    QVERIFY(!form->close());
    QVERIFY(form->isVisible());
    QVERIFY(form->windowTitle().endsWith("(closes when the batch ends)"));
    QTRY_VERIFY_WITH_TIMEOUT(form.isNull(), kBatchTimeoutMs);
    QVERIFY(QFile::exists("summary.txt"));
  }

  void layoutFileProblems_data() {
    QTest::addColumn<QByteArray>("from");  // text of the real layout to replace; empty = no file
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QStringList>("message");
    QTest::newRow("no layout file")
        << QByteArray() << QByteArray() << QStringList{"pondara_multiple.fig was found in none of"};
    QTest::newRow("not JSON") << QByteArray("\"kind\": \"popup\",")
                              << QByteArray("\"kind\": \"popup\"")
                              << QStringList{"broken layout file: not valid JSON", "line "};
    QTest::newRow("unknown kind") << QByteArray("\"kind\": \"popup\"")
                                  << QByteArray("\"kind\": \"slider\"")
                                  << QStringList{"(Units)", "unknown kind \"slider\""};
    QTest::newRow("callback on a label")
        << QByteArray("{\"create\": \"Name_CreateFcn\"}")
        << QByteArray("{\"create\": \"Name_CreateFcn\", \"callback\": \"Name_Callback\"}")
        << QStringList{"(Name)", "no user action"};
    QTest::newRow("tag used twice")
        << QByteArray("\"tag\": \"UnitsLabel\"") << QByteArray("\"tag\": \"Input\"")
        << QStringList{"\"Input\" is used twice"};
    QTest::newRow("control outside the window")
        << QByteArray("[16, 226, 968, 156]") << QByteArray("[16, 226, 968, 900]")
        << QStringList{"(Data)", "inside the window"};
    QTest::newRow("misspelt key") << QByteArray("\"tooltip\": \"Choose the run")
                                  << QByteArray("\"toolip\": \"Choose the run")
                                  << QStringList{"(InputBrowse)", "unknown key \"toolip\""};
    QTest::newRow("no Units control")
        << QByteArray("\"tag\": \"Units\"") << QByteArray("\"tag\": \"Unit\"")
        << QStringList{"no control tagged 'Units'"};
  }

  void layoutFileProblems() {
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QStringList, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    long line = 0;
    if (!from.isEmpty()) {
      QByteArray text = file_bytes(QString::fromUtf8(PONDARA_LAYOUT_FILE));
      const qsizetype at = text.indexOf(from);
      QVERIFY2(at >= 0, from.constData());
      line = 1 + text.left(at).count('\n');
      text.replace(at, from.size(), to);
      write_file(dir.filePath("pondara_multiple.fig"), text);
    }
    fw().set_layout_directories({dir.path().toStdString()});

    const QString error = error_of([&] { pondara_multiple(fw()); });
    for (const QString& part : message) QVERIFY2(error.contains(part), qPrintable(error));
    if (QTest::currentDataTag() == QLatin1String("not JSON")) {
      // The message names the line where the comma is missing.
      QVERIFY2(error.contains(QString("line %1:").arg(line)), qPrintable(error));
    }
    QVERIFY(backend_->find_window("pondara_multiple") == nullptr);
    QTest::qWait(0);
    QCOMPARE(visible_main_windows(), 0);
  }

  void layoutDirectoriesAreSearchedInOrder() {
    QTemporaryDir first, second;
    QByteArray text = file_bytes(QString::fromUtf8(PONDARA_LAYOUT_FILE));
    write_file(second.filePath("pondara_multiple.fig"), text);
    text.replace("Pondara - batch of rain garden designs", "from the first directory");
    write_file(first.filePath("pondara_multiple.fig"), text);
    fw().set_layout_directories({first.path().toStdString(), second.path().toStdString()});
    QCOMPARE(open_window(fw())->string(), std::string("from the first directory"));
  }

  void browseFillsTheStem_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("file");      // relative to the current directory; empty = cancel
    QTest::addColumn<QString>("expected");  // the stem; empty = absolute path of file without .txt
    QTest::newRow("run definition here") << "InputBrowse"
                                         << "Input"
                                         << "designs.txt"
                                         << "designs";
    QTest::newRow("new summary in a subdirectory") << "OutputBrowse"
                                                   << "Output"
                                                   << "out/results.txt"
                                                   << "out/results";
    QTest::newRow("run definition elsewhere") << "InputBrowse"
                                              << "Input"
                                              << "<elsewhere>/defs.txt"
                                              << "";
    QTest::newRow("cancelled") << "OutputBrowse"
                               << "Output"
                               << ""
                               << "summary";
  }

  void browseFillsTheStem() {
    QFETCH(QString, button);
    QFETCH(QString, tag);
    QFETCH(QString, file);
    QFETCH(QString, expected);
    QTemporaryDir elsewhere;
    QVERIFY(QDir().mkpath("out"));
    file.replace("<elsewhere>", elsewhere.path());
    if (file.endsWith("defs.txt")) write_file(file, "1\n");
    if (expected.isEmpty() && !file.isEmpty())
      expected = QFileInfo(file).absoluteFilePath().chopped(4);

    Window* window = open_window(fw());
    QTest::mouseClick(widget<QPushButton>(*window, button.toLatin1().constData()), Qt::LeftButton);
    QFileDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = visible_top_level<QFileDialog>()) != nullptr);
    if (file.isEmpty()) {
      dialog->reject();
    } else {
      dialog->selectFile(QFileInfo(file).absoluteFilePath());
      static_cast<QDialog*>(dialog)->accept();  // public as QDialog, dispatched to QFileDialog
    }
    QTRY_VERIFY(visible_top_level<QFileDialog>() == nullptr);
    QCOMPARE(QString::fromStdString(window->guidata().at(tag.toStdString()).string()), expected);
    QVERIFY(visible_top_level<QMessageBox>() == nullptr);
  }

  void browseRefusesOtherExtensions() {
    write_file("designs.csv", "1\n");
    Window* window = open_window(fw());
    QTest::mouseClick(widget<QPushButton>(*window, "InputBrowse"), Qt::LeftButton);
    QFileDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = visible_top_level<QFileDialog>()) != nullptr);
    dialog->selectFile(QFileInfo("designs.csv").absoluteFilePath());
    static_cast<QDialog*>(dialog)->accept();
    QMessageBox* box = nullptr;
    QTRY_VERIFY((box = visible_top_level<QMessageBox>("pondara_error")) != nullptr);
    QVERIFY2(box->text().contains("ending in .txt only"), qPrintable(box->text()));
    QCOMPARE(window->guidata().at("Input").string(), std::string("designs"));
  }

  // The results are in view at the window's first size, with their units; the design
  // columns come with the ShowInputs box.
  void tableShowsResultsWithUnits_data() {
    QTest::addColumn<int>("units");
    QTest::addColumn<QStringList>("titles");
    QTest::newRow("SI") << 1
                        << QStringList{"Rainfall",    "Sd [cm]",     "Sr [cm]",       "St [cm]",
                                       "Texture",     "Kn [cm/h]",   "Ku [cm/h]",     "CN",
                                       "EIA [%]",     "Rd [%]",      "Precip [cm]",   "Runon [cm]",
                                       "Runoff [cm]", "Evap [cm]",   "Recharge [cm]", "Drain [cm]",
                                       "Stayon [cm]", "maxpond [h]", "Overflows"};
    QTest::newRow("US") << 2
                        << QStringList{"Rainfall",    "Sd [in]",     "Sr [in]",       "St [in]",
                                       "Texture",     "Kn [in/h]",   "Ku [in/h]",     "CN",
                                       "EIA [%]",     "Rd [%]",      "Precip [in]",   "Runon [in]",
                                       "Runoff [in]", "Evap [in]",   "Recharge [in]", "Drain [in]",
                                       "Stayon [in]", "maxpond [h]", "Overflows"};
  }

  void tableShowsResultsWithUnits() {
    QFETCH(int, units);
    QFETCH(QStringList, titles);
    Window* window = open_window(fw());
    Object& data = window->guidata().at("Data");
    auto* table = widget<QTableWidget>(*window, "Data");
    auto* combo = widget<QComboBox>(*window, "Units");
    combo->setFocus();
    for (int i = 1; i < units; ++i) QTest::keyClick(combo, Qt::Key_Down);
    run_batch(*window, "short", "units_summary");
    QCOMPARE(table->rowCount(), 2);

    QStringList shown;
    for (const std::string& t : data.column_titles()) shown << QString::fromStdString(t);
    QCOMPARE(shown, titles);
    // On screen the unit goes under the name, so a column is as narrow as its numbers.
    QCOMPARE(table->horizontalHeaderItem(12)->text(), titles[12].replace(" [", "\n["));

    const auto in_view = [table](int c) {
      return !table->isColumnHidden(c) &&
             table->columnViewportPosition(c) + table->columnWidth(c) <= table->viewport()->width();
    };
    for (int c = 10; c < 19; ++c) QVERIFY2(in_view(c), qPrintable(titles[c]));
    for (int c = 1; c < 10; ++c) QVERIFY(table->isColumnHidden(c) && !data.column_visible(c));
    auto* inputs = widget<QCheckBox>(*window, "ShowInputs");
    QTest::mouseClick(inputs, Qt::LeftButton, {}, QPoint(8, inputs->height() / 2));
    for (int c = 1; c < 10; ++c) QVERIFY(!table->isColumnHidden(c));
    QTest::mouseClick(inputs, Qt::LeftButton, {}, QPoint(8, inputs->height() / 2));
    for (int c = 1; c < 10; ++c) QVERIFY(table->isColumnHidden(c));
  }

  // A click on a column title sorts by the numbers, not their text (9.750 before 10.750),
  // and a picked row still names its run.
  void tableSortsByNumber() {
    Window* window = open_window(fw());
    run_batch(*window, "designs", "sort_summary");
    auto* table = widget<QTableWidget>(*window, "Data");
    const QList<double> maxpond = summary_column("sort_summary.txt", 16);
    QCOMPARE(table->rowCount(), maxpond.size());
    const auto column = [table](int c) {
      QList<double> v;
      for (int r = 0; r < table->rowCount(); ++r) v << table->item(r, c)->text().toDouble();
      return v;
    };
    QCOMPARE(column(17), maxpond);  // the runs' order until a title is clicked

    QList<double> ascending = maxpond;
    std::sort(ascending.begin(), ascending.end());
    click_column_title(table, 17);
    QCOMPARE(column(17), ascending);
    click_column_title(table, 17);
    std::reverse(ascending.begin(), ascending.end());
    QCOMPARE(column(17), ascending);

    Object& data = window->guidata().at("Data");
    QCOMPARE(data.value(), 0.0);
    click_row(table, 0);
    const int run = static_cast<int>(data.value());
    QCOMPARE(maxpond[run - 1], ascending.first());
    QCOMPARE(table->item(0, 0)->text(),
             QString(file_bytes("designs.txt").split('\n')[run + 1].split('\t')[0]));
  }

  // The rows of an earlier batch must not pass for those of a batch that failed.
  void failedBatchClearsTheTable() {
    Window* window = open_window(fw());
    run_batch(*window, "short", "clear_summary");
    auto* table = widget<QTableWidget>(*window, "Data");
    QCOMPARE(table->rowCount(), 2);
    run_batch(*window, "nothing_here", "clear_summary");
    QMessageBox* box = nullptr;
    QTRY_VERIFY((box = visible_top_level<QMessageBox>("pondara_error")) != nullptr);
    QCOMPARE(table->rowCount(), 0);
    QVERIFY(window->guidata().at("Data").rows().empty());
    QVERIFY(!plot_pane(*window)->has_series());
    box->accept();
  }

  // "Write details" writes what --details writes, and a picked run's hours show in the pane,
  // which zooms and pans along the time axis.
  void detailsFeedThePlotPane() {
    Window* window = open_window(fw());
    auto* table = widget<QTableWidget>(*window, "Data");
    pondara::plots::HourlyPlot* pane = plot_pane(*window);
    QVERIFY(pane != nullptr);
    QVERIFY(pane->message().contains("Write details"));

    run_batch(*window, "short", "plain");
    QVERIFY(!QFile::exists("plain_1_WB.txt") && !QFile::exists("plain_1.txt"));
    click_row(table, 1);
    QVERIFY(!pane->has_series());
    QVERIFY2(pane->message().startsWith("Run 2 has no hourly file"), qPrintable(pane->message()));

    auto* details = widget<QCheckBox>(*window, "Details");
    QTest::mouseClick(details, Qt::LeftButton, {}, QPoint(8, details->height() / 2));
    QCOMPARE(window->guidata().at("Details").value(), 1.0);
    run_batch(*window, "short", "detailed");
    QCOMPARE(file_bytes("detailed.txt"), file_bytes("plain.txt"));
    for (const char* name :
         {"detailed_1.txt", "detailed_1_WB.txt", "detailed_2.txt", "detailed_2_WB.txt"}) {
      QVERIFY2(QFile::exists(name), name);
    }
    // The command line's --details writes the same hourly file.
    QProcess cli;
    cli.start(QString::fromUtf8(PONDARA_MULTIPLE_EXE),
              {"batch", "--input", "short", "--output", "cli_detailed", "--details", "--quiet"});
    QVERIFY(cli.waitForFinished(kBatchTimeoutMs) && cli.exitCode() == 0);
    QCOMPARE(file_bytes("detailed_2_WB.txt"), file_bytes("cli_detailed_2_WB.txt"));

    click_row(table, 1);
    QVERIFY(pane->has_series());
    // The pane names the run, not its file.
    QVERIFY2(pane->title().endsWith("detailed, run 2"), qPrintable(pane->title()));
    const pondara::plots::HourlySeries file = pondara::plots::read_hourly_file("detailed_2_WB.txt");
    QCOMPARE(pane->all_hours(), std::make_pair(0.0, file.hour.back()));
    // Four rates (the inflow as an area and its edge) and the ponding depth.
    QCOMPARE(pane->rates_chart()->series().size(), 6);
    QCOMPARE(pane->water_chart()->series().size(), 1);

    // The wheel zooms the time axis; the arrow keys pan it; Home shows all again.
    QWidget* area = pane->findChildren<QGraphicsView*>().first()->viewport();
    const QPoint middle = area->rect().center();
    QWheelEvent wheel(middle, area->mapToGlobal(middle), QPoint(), QPoint(0, 240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(area, &wheel);
    const auto zoomed = pane->shown_hours();
    QVERIFY(zoomed.second - zoomed.first < 0.7 * file.hour.back());
    QTest::keyClick(pane, Qt::Key_Right);
    QVERIFY(pane->shown_hours().first > zoomed.first);
    QTest::keyClick(pane, Qt::Key_Home);
    QCOMPARE(pane->shown_hours(), pane->all_hours());

    // Picking another run replaces the plot; a file that is not an hourly one is told.
    click_row(table, 0);
    QVERIFY(pane->title().endsWith("detailed, run 1"));
    write_file("detailed_2_WB.txt", file_bytes("detailed.txt"));
    click_row(table, 1);
    QMessageBox* box = nullptr;
    QTRY_VERIFY((box = visible_top_level<QMessageBox>("pondara_error")) != nullptr);
    QVERIFY2(box->text().contains("detailed_2_WB.txt, line 1: this is a batch summary"),
             qPrintable(box->text()));
    QVERIFY(!pane->has_series());
    QVERIFY(pane->message().contains("could not be read"));
    box->accept();
  }

  // The Report button: refused until a batch with details has run; then it writes the
  // batch's report beside its summary (the summary's numbers, the picked run's hydrograph
  // from its hourly file), opens it and names it; a report that cannot be made says why.
  void reportButtonWritesAndOpensTheBatchReport() {
    Window* window = open_window(fw());
    auto* button = widget<QPushButton>(*window, "Report");
    QVERIFY(button != nullptr);
    QVERIFY(!button->isEnabled());
    const Handles handles = window->guidata();
    const Values call{std::string("Report_Callback"), &handles.at("Report"), Value{}, handles};
    const QString refusal = error_of([&] { pondara_multiple(fw(), call); });
    QVERIFY2(refusal.startsWith("No batch with details has run in this window yet: tick 'Write "
                                "details'"),
             qPrintable(refusal));

    run_batch(*window, "short", "undetailed");
    QVERIFY(!button->isEnabled());
    QCOMPARE(error_of([&] { pondara_multiple(fw(), call); }), refusal);
    QVERIFY(!QFile::exists("undetailed_report.html"));

    auto* details = widget<QCheckBox>(*window, "Details");
    QTest::mouseClick(details, Qt::LeftButton, {}, QPoint(8, details->height() / 2));
    run_batch(*window, "short", "reported");
    QVERIFY(button->isEnabled());
    click_row(widget<QTableWidget>(*window, "Data"), 1);
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!backend_->opened.empty(), kBatchTimeoutMs);
    QCOMPARE(backend_->opened, std::vector<std::filesystem::path>{"reported_report.html"});
    QVERIFY(button->isEnabled() && widget<QPushButton>(*window, "RGCalc")->isEnabled());
    const std::string status = window->guidata().at("Name").string();
    QVERIFY2(status.rfind("Report written to reported_report.html", 0) == 0 &&
                 status.ends_with("; opened in the browser."),
             status.c_str());

    const QString html = QString::fromUtf8(file_bytes("reported_report.html"));
    for (const char* id : {"inputs", "rainfall", "method", "results", "sizing", "hydrograph",
                           "balance", "warnings", "reproducibility"}) {
      QVERIFY2(html.contains(QString("<section id=\"%1\">").arg(id)), id);
    }
    // The results are the summary's numbers as it writes them: Precip (column 9), Overflows
    // (17) of both runs.
    for (int column : {9, 17}) {
      for (double v : summary_column("reported.txt", column)) {
        const QString text = QString::number(v, 'f', column == 17 ? 0 : 3);
        QVERIFY2(html.contains(QString("data-csv=\"%1\"").arg(text)), qPrintable(text));
      }
    }
    // The picked run's hours, from its hourly file.
    QVERIFY(html.contains("Design <b>reported_2</b>, from the hourly files in"));
    QVERIFY(html.contains("reported_2_WB.txt"));

    // A summary no longer of these runs: a message, no page, the window usable.
    backend_->opened.clear();
    QFile::remove("reported_report.html");
    write_file("reported.txt", file_bytes("undetailed.txt").replace("15.000", "16.000"));
    QTest::mouseClick(button, Qt::LeftButton);
    QMessageBox* box = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((box = visible_top_level<QMessageBox>("pondara_error")) != nullptr,
                             kBatchTimeoutMs);
    QVERIFY2(box->text().contains("is not the design of line 3 of short.txt"),
             qPrintable(box->text()));
    QVERIFY(backend_->opened.empty());
    QVERIFY(!QFile::exists("reported_report.html"));
    QVERIFY(button->isEnabled());
    QVERIFY(window->guidata().at("Name").string().rfind("No report: ", 0) == 0);
    box->accept();
  }

  // What the batch doubts but runs reaches the status line and the report's warnings.
  void batchWarningsReachTheStatusLineAndTheReport() {
    write_file("extra.txt",
               file_bytes("short.txt") +
                   "rain_desmoines_2005\t60\t0.3\t15\t60\t0\t3\t1.09\t0\t75\t50\t10\n");
    Window* window = open_window(fw());
    auto* details = widget<QCheckBox>(*window, "Details");
    QTest::mouseClick(details, Qt::LeftButton, {}, QPoint(8, details->height() / 2));
    run_batch(*window, "extra", "doubted");
    const std::string doubt =
        "extra.txt: line 1 counts 2 runs, but 1 more run line follows (from line 5); only the "
        "counted runs are run";
    const std::string status = window->guidata().at("Name").string();
    QVERIFY2(status.rfind("Summary of 2 run(s) written to doubted.txt in ", 0) == 0 &&
                 status.ends_with(". Warning: " + doubt),
             status.c_str());

    QTest::mouseClick(widget<QPushButton>(*window, "Report"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!backend_->opened.empty(), kBatchTimeoutMs);
    const QByteArray html = file_bytes("doubted_report.html");
    const qsizetype warnings = html.indexOf("<section id=\"warnings\">");
    QVERIFY(warnings > 0);
    QVERIFY(html.indexOf("<li class=\"warn\">" + QByteArray::fromStdString(doubt) + "</li>",
                         warnings) > warnings);
  }

  void withoutDisplayPointsToTheCommandLine() {
#if defined(__unix__) && !defined(__APPLE__)
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
    program.setProcessEnvironment(env);
    program.start(QString::fromUtf8(PONDARA_MULTIPLE_EXE), {});
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    QCOMPARE(program.readAllStandardOutput(), QByteArray());
    const QByteArray err = program.readAllStandardError();
    QCOMPARE(err.count('\n'), 1);
    QVERIFY2(err.endsWith('\n') && err.contains("no display") &&
                 err.contains("pondara_multiple batch --input"),
             err.constData());
#else
    QSKIP("Only X11 and Wayland systems can lack a display.");
#endif
  }
};

QTEST_MAIN(WindowTest)
#include "window_test.moc"
