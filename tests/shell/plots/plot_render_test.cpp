// The plots drawn offscreen: each kind to PNG and SVG from files a real batch wrote, checked
// for a picture that shows something (its size, several colours, the axis titles and
// legend in the SVG, dates when a start is given); zoom and pan of the hydrograph pane; and
// the plot command as a user meets it, mistakes included, with a batch that loads no Qt.

#include <QApplication>
#include <QChart>
#include <QDir>
#include <QGraphicsView>
#include <QValueAxis>
#include <QFile>
#include <QImage>
#include <QLineSeries>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include "platform/error.h"
#include "shell/plots/charts.h"
#include "shell/plots/look.h"
#include "shell/plots/plot_data.h"
#include "tests/test_paths.h"

using namespace pondara::plots;

namespace {

constexpr int kTimeoutMs = 120000;

QByteArray file_bytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write_file(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

struct Run {
  int exit_code = -1;
  QByteArray out;
  QByteArray err;
};

Run program(const QStringList& args,
            const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(QString::fromUtf8(PONDARA_MULTIPLE_EXE), args);
  Run r;
  if (!p.waitForFinished(kTimeoutMs)) return r;
  r.exit_code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = p.readAllStandardOutput();
  r.err = p.readAllStandardError();
  return r;
}

// Colours that cover more than a few pixels: the background, the grid, text and each line.
int distinct_colours(const QImage& image, int at_least_pixels) {
  QHash<QRgb, int> count;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) ++count[image.pixel(x, y)];
  }
  int n = 0;
  for (int c : count) n += c >= at_least_pixels;
  return n;
}

bool has_colour_near(const QImage& image, QColor colour) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
              std::abs(c.blue() - colour.blue()) <
          12) {
        return true;
      }
    }
  }
  return false;
}

QString error_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const pondara::Error& e) {
    return QString::fromStdString(e.what());
  }
  return QStringLiteral("accepted");
}

}  // namespace

class PlotTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir work_;

 private slots:
  void initTestCase() {
    QVERIFY(work_.isValid());
    const QDir examples(QString::fromUtf8(PONDARA_SOURCE_DIR) + QStringLiteral("/examples"));
    for (const QString& name : examples.entryList({"*.txt"}, QDir::Files)) {
      QVERIFY(QFile::copy(examples.filePath(name), work_.filePath(name)));
    }
    QVERIFY(QDir::setCurrent(work_.path()));
    // The example's first three runs, whole years: run 2 ponds and overflows in June; run 3
    // drains through an underdrain. The pictures draw runs 1 and 2.
    QList<QByteArray> lines = file_bytes("designs.txt").split('\n');
    QVERIFY(lines.size() > 5);
    lines[0].replace(0, lines[0].indexOf('\t'), "3");  // the count of runs
    write_file("first_runs.txt", lines.mid(0, 5).join('\n') + '\n');
    const Run batch =
        program({"batch", "--input", "first_runs", "--output", "out", "--details", "--quiet"});
    QVERIFY2(batch.exit_code == 0, batch.err.constData());
    write_file("study.csv",
               "Rd[%],Nsoil,overflows_per_year,note\n"
               "5,3,9,\"small, cheap\"\n10,3,4,\n15,3,1,\n5,6,14,\n10,6,8,\n15,6,3,\n");
    // An uncertainty study's summary: percentiles of a metric, no column of its own.
    write_file("summary.csv",
               "name,Rd[%],samples,max_ponding_h_mean,max_ponding_h_p05,max_ponding_h_p50,"
               "max_ponding_h_p95,p_meets_targets\n"
               "a,10,100,90,12,79,424,0.37\nb,20,100,70,7,52,381,0.48\n"
               "c,30,100,40,1,24,259,0.71\nd,40,100,20,0,8,188,0.84\n");
    // Options sized and priced (size --costs --choose cheapest): one found no size.
    write_file("priced.csv",
               "name,Rd[%],max_ponding_h[h],simulations,note,life_cycle_cost[$],chosen\n"
               "shallow,13,44,12,,58482,0\nstandard,9.3,79,12,,51230,0\n"
               "drain,7.6,31,12,,47443,1\nunsized,,120,5,\"no Rd in [1, 50] works\",,0\n");
  }

  void picturesShowSomething_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("inSvg");  // texts the picture must hold
    QTest::addColumn<int>("colours");        // at least this many colours of 200 pixels or more
    const QStringList hourly_titles{
        "Flow [cm/h]",  "Ponding [cm]", "Root-zone",  "Inflow",
        "Infiltration", "Overflow",     "Underdrain", "Time since the start of the record [h]"};
    for (const QString format : {"png", "svg"}) {
      QTest::newRow(qPrintable("hourly, whole year, " + format))
          << "hourly" << format << QStringList{"out_2_WB.txt"} << hourly_titles << 6;
      QTest::newRow(qPrintable("hourly, June with dates, " + format))
          << "hourly" << format
          << QStringList{"out_2_WB.txt", "--from",          "3800", "--to", "4300",
                         "--start",      "1990-01-01 00:00"}
          << QStringList{"Flow [cm/h]", "Date (hour 0 = 1990-01-01 00:00)", "17 Jun", "21 Jun"}
          << 6;
      QTest::newRow(qPrintable("study, grouped, with target, " + format))
          << "study" << format
          << QStringList{"study.csv", "--x",   "Rd",       "--y", "overflows_per_year",
                         "--group",   "Nsoil", "--target", "2"}
          << QStringList{"Rd [%]", "overflows per year [1/yr]", "Nsoil = 3", "Nsoil = 6",
                         "target 2"}
          << 4;
      // The median in its p05-p95 band (a fill of its own colour), and the share meeting the
      // targets with the reliability target.
      QTest::newRow(qPrintable("study, percentile band, " + format))
          << "study" << format
          << QStringList{"summary.csv", "--x", "Rd", "--y", "max_ponding_h", "--target", "48"}
          << QStringList{"Rd [%]", "longest ponding, median [h]", "p05", "p95", "target 48"} << 4;
      QTest::newRow(qPrintable("study, share meeting the targets, " + format))
          << "study" << format
          << QStringList{"summary.csv", "--x", "Rd", "--y", "p_meets_targets", "--target", "0.9"}
          << QStringList{"Rd [%]", "share meeting the targets", "target 0.9"} << 3;
    }
  }

  // Cost against a metric: a point per option named in the legend, the chosen one ringed
  // and named, the option without a size (no cost) left out and counted.
  void costAgainstAMetricMarksTheChoice() {
    QFile::remove("priced.svg");
    const Run r = program({"plot", "study", "priced.csv", "--x", "life_cycle_cost", "--y",
                           "max_ponding_h", "--target", "48", "--output", "priced.svg"});
    QVERIFY2(r.exit_code == 0, r.err.constData());
    const QByteArray svg = file_bytes("priced.svg");
    for (const char* text : {"life-cycle cost [$]", "longest ponding [h]", "shallow", "standard",
                             "chosen: drain", "1 without a size not shown", "48,000"}) {
      QVERIFY2(svg.contains(text), text);
    }
    QVERIFY(!svg.contains("unsized"));
  }

  // An empty cell (a service life no year of the record ends) leaves its row out, counted
  // in the title; the other rows are drawn.
  void emptyCellsAreLeftOutAndCounted() {
    write_file("lives.csv",
               "name,clogging[%/yr],service_life[yr]\nnew,0,\nclog2,2,12\nclog5,5,3\n");
    QFile::remove("lives.svg");
    const Run r = program({"plot", "study", "lives.csv", "--x", "clogging", "--y", "service_life",
                           "--output", "lives.svg"});
    QVERIFY2(r.exit_code == 0, r.err.constData());
    QVERIFY(file_bytes("lives.svg").contains("1 without a value not shown"));
    write_file("open.csv", "name,clogging[%/yr],service_life[yr]\nnew,0,\n");
    const Run none = program({"plot", "study", "open.csv", "--x", "clogging", "--y", "service_life",
                              "--output", "open.svg"});
    QCOMPARE(none.exit_code, 1);
    QVERIFY2(none.err.contains("no row gives both clogging and service_life"),
             none.err.constData());
  }

  void picturesShowSomething() {
    QFETCH(QString, kind);
    QFETCH(QString, format);
    QFETCH(QStringList, args);
    QFETCH(QStringList, inSvg);
    QFETCH(int, colours);
    const QString out = "picture." + format;
    QFile::remove(out);
    const Run r = program(QStringList{"plot", kind} + args + QStringList{"--output", out});
    QVERIFY2(r.exit_code == 0, r.err.constData());
    QCOMPARE(r.err, ("Plot written to " + out + "\n").toUtf8());

    QImage image;
    if (format == "png") {
      QVERIFY(image.load(out));
    } else {
      const QByteArray svg = file_bytes(out);
      QVERIFY(svg.startsWith("<?xml"));
      for (const QString& text : inSvg) QVERIFY2(svg.contains(text.toUtf8()), qPrintable(text));
      // The SVG draws the same picture: render it for the colour count.
      QVERIFY(image.load(out));
    }
    QVERIFY2(image.width() >= 900 && image.height() >= 600,
             qPrintable(QString("%1x%2").arg(image.width()).arg(image.height())));
    const int n = distinct_colours(image.convertToFormat(QImage::Format_RGB32), 200);
    QVERIFY2(n >= colours, qPrintable(QString::number(n)));
    if (kind == "hourly") {
      // The ponding line and the overflow are drawn, each in its colour of the palette.
      QVERIFY(has_colour_near(image, QColor(QString::fromLatin1(kHydrograph.ponding))));
      QVERIFY(has_colour_near(image, QColor(QString::fromLatin1(kHydrograph.overflow))));
    }
  }

  // The pane of the window zooms and pans along time only, and never leaves the run.
  void zoomAndPanStayWithinTheRun() {
    const HourlySeries series = read_hourly_file("out_2_WB.txt");
    std::unique_ptr<HourlyPlot> plot = hourly_drawing(series, {}, QSize(900, 500));
    const double last = series.hour.back();  // a year's file ends at hour 8759
    QCOMPARE(plot->all_hours(), std::make_pair(0.0, last));
    QCOMPARE(plot->shown_hours(), plot->all_hours());
    const auto y_range = [&] {
      auto* axis = plot->rates_chart()->axes(Qt::Vertical).first();
      return std::make_pair(static_cast<QValueAxis*>(axis)->min(),
                            static_cast<QValueAxis*>(axis)->max());
    };
    const auto y_before = y_range();

    // Half the span, with hour 4000 where it was on the axis.
    plot->zoom(0.5, 4000);
    QCOMPARE(plot->shown_hours(), std::make_pair(2000.0, 2000.0 + last / 2));
    plot->pan(-5000);
    QCOMPARE(plot->shown_hours(), std::make_pair(0.0, last / 2));
    plot->pan(1e9);
    QCOMPARE(plot->shown_hours(), std::make_pair(last / 2, last));
    plot->zoom(1e-9, 5000);
    QCOMPARE(plot->shown_hours().second - plot->shown_hours().first, 2.0);
    QCOMPARE(y_range(), y_before);
    // Both panels follow.
    auto* lower = static_cast<QValueAxis*>(plot->water_chart()->axes(Qt::Horizontal).first());
    QCOMPARE(lower->min(), plot->shown_hours().first);

    // By hand: the wheel zooms in about the pointer, a drag pans, a double click shows all.
    plot->show_hours(0, last);
    QWidget* area = plot->findChildren<QGraphicsView*>().first()->viewport();
    const QPoint middle = area->rect().center();
    QWheelEvent wheel(middle, area->mapToGlobal(middle), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(area, &wheel);
    const auto zoomed = plot->shown_hours();
    QVERIFY(zoomed.second - zoomed.first < last * 0.81);
    QVERIFY(zoomed.first > 0 && zoomed.second < last);
    QTest::mousePress(area, Qt::LeftButton, {}, middle);
    QTest::mouseMove(area, middle + QPoint(100, 0));
    QTest::mouseRelease(area, Qt::LeftButton, {}, middle + QPoint(100, 0));
    QVERIFY(plot->shown_hours().first < zoomed.first);  // dragged right: earlier hours
    QCOMPARE(plot->shown_hours().second - plot->shown_hours().first, zoomed.second - zoomed.first);
    QTest::mouseDClick(area, Qt::LeftButton, {}, middle);
    QCOMPARE(plot->shown_hours(), plot->all_hours());
    QTest::keyClick(plot.get(), Qt::Key_Plus);
    QCOMPARE(plot->shown_hours(), std::make_pair(last / 4, last * 3 / 4));
  }

  // A long record's lines hold a few points a pixel column of the hours shown, and every
  // hour again once the pane is zoomed in to few enough of them.
  void longRecordsDrawEachPixelColumnsExtremes() {
    std::vector<pondara::HourRow> rows;
    for (int h = 0; h < 100000; ++h) {
      const double x = h;
      const double storm = h % 500 == 250 ? 3.0 : 0.0;
      rows.push_back(
          {x, storm, storm / 2, storm / 3, storm / 4, 0, 0, 0, 0.2 + (h % 97) / 1000.0, 0.3, 0.4});
    }
    const HourlySeries series = hourly_series(rows, "cm", "long_1_WB.txt");
    std::unique_ptr<HourlyPlot> plot = hourly_drawing(series, {}, QSize(700, 400));
    QCoreApplication::processEvents();
    const auto points = [&] {
      std::vector<qsizetype> n;
      for (QChart* chart : {plot->rates_chart(), plot->water_chart()}) {
        for (QAbstractSeries* s : chart->series()) {
          if (auto* l = qobject_cast<QLineSeries*>(s)) n.push_back(l->count());
        }
      }
      return n;
    };
    // Four points a column, two columns a pixel of the pane (and one row beyond each end).
    const qsizetype most = 4 * 2 * plot->width() + 2;
    for (qsizetype n : points()) QVERIFY2(n > 0 && n <= most, qPrintable(QString::number(n)));
    // The root zone's saw tooth keeps its extremes at any width: the axis would tell.
    auto* theta = qobject_cast<QLineSeries*>(plot->water_chart()->series().first());
    double low = 1, high = 0;
    for (const QPointF& p : theta->points()) {
      low = std::min(low, p.y());
      high = std::max(high, p.y());
    }
    QCOMPARE(low, 0.2);
    QCOMPARE(high, 0.2 + 96 / 1000.0);

    plot->show_hours(1000, 1100);
    for (qsizetype n : points()) QCOMPARE(n, qsizetype{101 + 2});
    plot->show_hours(0, 99999);
    for (qsizetype n : points()) QVERIFY(n <= most);
  }

  void savingRefusesWhatWouldDoHarm() {
    std::unique_ptr<HourlyPlot> plot =
        hourly_drawing(read_hourly_file("out_1_WB.txt"), {}, QSize(400, 300));
    QCOMPARE(error_of([&] { save_drawing(*plot, "picture.jpg", {}); }),
             QString("picture.jpg: the picture's name must end in .png or .svg"));
    QFile::copy("out_1_WB.txt", "copy.svg");
    QCOMPARE(error_of([&] { save_drawing(*plot, "copy.svg", {"copy.svg"}); }),
             QString("copy.svg: the picture would replace the file it is drawn from"));
    QVERIFY(file_bytes("copy.svg") == file_bytes("out_1_WB.txt"));
    QVERIFY(error_of([&] {
              save_drawing(*plot, "no_such_folder/p.png", {});
            }).startsWith("no_such_folder/p.png: cannot write the picture: "));
  }

  // What a new user types wrong: one line on stderr that says what to do, exit status 1,
  // and no picture.
  void commandLineMistakes_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("the summary instead of a run's hourly file")
        << QStringList{"plot", "hourly", "out.txt", "--output", "p.png"}
        << "out.txt, line 1: this is a batch summary, not a run's hourly water balance; run the "
           "batch with --details";
    QTest::newRow("a rainfall file")
        << QStringList{"plot", "hourly", "rain_columbus_1993.txt", "--output", "p.png"}
        << "this looks like a rainfall record";
    QTest::newRow("a typo in the file name")
        << QStringList{"plot", "hourly", "out_2_wb.txt", "--output", "p.png"}
        << "out_2_wb.txt: File not found.";
    QTest::newRow("a column that is not there")
        << QStringList{"plot", "study",     "study.csv", "--x",  "Rd",
                       "--y",  "overflows", "--output",  "p.png"}
        << "study.csv: no column \"overflows\"; the columns are: Rd[%], Nsoil, overflows_per_year, "
           "note";
    QTest::newRow("a text column on an axis")
        << QStringList{"plot", "study", "study.csv", "--x",  "Rd",
                       "--y",  "note",  "--output",  "p.png"}
        << "study.csv, line 2, field 4: column note holds \"small, cheap\", not a number";
    QTest::newRow("a picture format not drawn")
        << QStringList{"plot", "hourly", "out_2_WB.txt", "--output", "p.pdf"}
        << "p.pdf: the picture's name must end in .png or .svg";
    QTest::newRow("hours backwards")
        << QStringList{"plot", "hourly", "out_2_WB.txt", "--from", "500",
                       "--to", "100",    "--output",     "p.png"}
        << "the hours to plot must run forward";
    QTest::newRow("a date in another form")
        << QStringList{"plot", "hourly", "out_2_WB.txt", "--start", "1/1/1990", "--output", "p.png"}
        << "is not a date and time \"YYYY-MM-DD HH:MM\"";
    QTest::newRow("a rainfall file that is not there")
        << QStringList{"plot",     "hourly", "out_2_WB.txt", "--rainfall", "rain_nowhere.txt",
                       "--output", "p.png"}
        << "rain_nowhere.txt: File not found.";
  }

  void commandLineMistakes() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QFile::remove("p.png");
    const Run r = program(args);
    QCOMPARE(r.exit_code, 1);
    QCOMPARE(r.err.count('\n'), 1);
    QVERIFY2(r.err.startsWith("pondara_multiple: error: ") && r.err.contains(message.toUtf8()),
             r.err.constData());
    QVERIFY(!QFile::exists("p.png") && !QFile::exists("p.pdf"));
  }

  void missingArgumentsAreNamed() {
    const Run r = program({"plot", "study", "study.csv", "--x", "Rd", "--output", "p.png"});
    QVERIFY(r.exit_code != 0);
    QVERIFY2(r.err.contains("--y is required"), r.err.constData());
    const Run help = program({"plot", "--help"});
    QCOMPARE(help.exit_code, 0);
    QVERIFY(help.out.contains("plot hourly") && help.out.contains("plot study"));
  }

  // A batch from the command line never loads the toolkit, nor does the program's image
  // name it.
  void batchesLoadNoQt() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LD_DEBUG", "files");
    const Run r = program({"batch", "--input", "designs", "--output", "noqt", "--quiet"}, env);
    QCOMPARE(r.exit_code, 0);
    QVERIFY(!r.err.contains("libQt6"));
    QVERIFY(!r.err.contains("pondara_multiple_plot"));
    QProcess ldd;
    ldd.start("ldd", {PONDARA_MULTIPLE_EXE});
    QVERIFY(ldd.waitForFinished(30000));
    QVERIFY(!ldd.readAllStandardOutput().contains("Qt6"));
  }
};

QTEST_MAIN(PlotTest)
#include "plot_render_test.moc"
