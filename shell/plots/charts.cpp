#include "shell/plots/charts.h"

#include "shell/plots/look.h"

#include <QApplication>
#include <QAreaSeries>
#include <QBuffer>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QGraphicsLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <tuple>
#include <QImage>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QScatterSeries>
#include <QSvgGenerator>
#include <QValueAxis>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <map>

#include "model/output_fields.h"
#include "platform/calendar.h"
#include "platform/error.h"
#include "platform/file_names.h"
#include "platform/text.h"
#include "platform/whole_file.h"

namespace pondara::plots {

namespace {

QString qt(const std::string& s) { return QString::fromStdString(s); }

// The palette every picture shares (shell/plots/look.h).
QColor colour_of(const char* hex) { return QColor(QString::fromLatin1(hex)); }
const QColor kInflow = colour_of(kHydrograph.inflow);
const QColor kInfiltration = colour_of(kHydrograph.infiltration);
const QColor kOverflow = colour_of(kHydrograph.overflow);
const QColor kUnderdrain = colour_of(kHydrograph.underdrain);
const QColor kPonding = colour_of(kHydrograph.ponding);
const QColor kWaterContent = colour_of(kHydrograph.water_content);
const QColor kTargetColour = colour_of(kTarget);

// An axis of round ticks labelled as people write numbers (1,500, not 1.5e+03): Qt's value
// axis formats with printf, which groups no thousands.
QCategoryAxis* human_axis(const QString& title, double low, double high, int ticks) {
  auto* a = new QCategoryAxis;
  a->setTitleText(title);
  const std::vector<double> at = nice_ticks(low, high, ticks);
  const std::vector<std::string> labels = tick_labels(at);
  a->setRange(at.front(), at.back());
  a->setStartValue(at.front());
  for (std::size_t i = 0; i < at.size(); ++i) a->append(QString::fromStdString(labels[i]), at[i]);
  a->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  return a;
}

constexpr int kMargin = 10;          // pixels around a panel
constexpr double kShortestSpan = 2;  // hours: zooming stops here

// An hourly series' name in a legend or on an axis: the output schema's title of its
// column, as a sentence starts ("Inflow", "Root-zone water content").
QString series_title(std::string_view column) {
  QString title = qt(output_field(column).title);
  if (!title.isEmpty()) title[0] = title[0].toUpper();
  return title;
}

QLineSeries* line(const QString& name, const QColor& colour, double width,
                  const std::vector<double>& x, const std::vector<double>& y,
                  Qt::PenStyle style = Qt::SolidLine) {
  auto* s = new QLineSeries;
  s->setName(name);
  QPen pen(colour);
  pen.setWidthF(width);
  pen.setStyle(style);
  s->setPen(pen);
  QList<QPointF> points;
  points.reserve(static_cast<qsizetype>(x.size()));
  for (std::size_t i = 0; i < x.size(); ++i) points.append(QPointF(x[i], y[i]));
  s->replace(points);
  return s;
}

// A study plot's title, bold: the one asked for, else the axes' and how many rows `why` left
// out.
void set_study_title(QChart* chart, const std::string& asked, std::string title,
                     std::size_t left_out, const char* why) {
  if (!asked.empty()) {
    title = asked;
  } else if (left_out > 0) {
    title += " (" + std::to_string(left_out) + " " + why + " not shown)";
  }
  chart->setTitle(qt(title));
  QFont title_font = chart->titleFont();
  title_font.setBold(true);
  title_font.setPointSizeF(std::max(10.0, title_font.pointSizeF() + 1));
  chart->setTitleFont(title_font);
}

// The target across the whole x axis, dashed, named with its value and the y column's unit.
void add_target_line(QChart* chart, double target, const std::string& y_column, QValueAxis* x_axis,
                     QValueAxis* y_axis) {
  const std::string unit = unit_of_column(y_column);
  QLineSeries* t =
      line(qt("target " + human_number(target) + (unit.empty() ? "" : " " + unit)), kTargetColour,
           1.5, {x_axis->min(), x_axis->max()}, {target, target}, Qt::DashLine);
  chart->addSeries(t);
  t->attachAxis(x_axis);
  t->attachAxis(y_axis);
}

// A value axis from 0 (or below, for negative data) to a round number above the data.
QValueAxis* value_axis(const QString& title, double low, double high) {
  auto* a = new QValueAxis;
  a->setTitleText(title);
  if (!(high > low)) high = low + 1;
  a->setRange(low, high);
  a->applyNiceNumbers();
  a->setLabelFormat(QStringLiteral("%.3g"));
  return a;
}

void style_chart(QChart* chart) {
  chart->setBackgroundRoundness(0);
  chart->setMargins(QMargins(kMargin, kMargin / 2, kMargin, kMargin / 2));
  chart->setAnimationOptions(QChart::NoAnimation);
  chart->setTheme(QChart::ChartThemeLight);
  chart->legend()->setAlignment(Qt::AlignTop);
  chart->layout()->setContentsMargins(0, 0, 0, 0);
}

void clear_chart(QChart* chart) {
  chart->removeAllSeries();
  for (QAbstractAxis* a : chart->axes()) {
    chart->removeAxis(a);
    delete a;
  }
}

// -- calendar --

struct Civil {
  long long year;
  int month, day, hour, minute;
};

Civil civil_from_minutes(long long minutes) {
  const std::int64_t days = floor_div(minutes, 1440);
  const long long in_day = minutes - days * 1440;
  const CivilDay c = civil_from_days(days);
  return {c.year, c.month, c.day, static_cast<int>(in_day / 60), static_cast<int>(in_day % 60)};
}

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Minutes since 1970 of the record's hour 0.
long long start_minutes(const RecordStart& s) {
  return std::llround(epoch_milliseconds(s, 0) / 60000.0);
}

// Ticks of a date axis over hours [from, to] of a record: whole hours, days or months,
// about six to ten of them, labelled as a reader of a calendar expects.
std::vector<std::pair<double, QString>> date_ticks(const RecordStart& start, double from,
                                                   double to) {
  const long long origin = start_minutes(start);
  const double span = to - from;
  std::vector<std::pair<double, QString>> ticks;
  const auto hour_of = [origin](long long minutes) {
    return static_cast<double>(minutes - origin) / 60.0;
  };
  constexpr int kMost = 9;

  const double hour_steps[] = {1, 2, 3, 6, 12, 24, 48, 96, 168, 336};
  for (double step : hour_steps) {
    if (span / step > kMost) continue;
    const long long step_min = std::llround(step * 60);
    const long long first = origin + std::llround(from * 60);
    long long t = (first / step_min) * step_min;
    if (t < first) t += step_min;
    for (; hour_of(t) <= to + 1e-9; t += step_min) {
      const Civil c = civil_from_minutes(t);
      QString label = QStringLiteral("%1 %2").arg(c.day).arg(kMonths[c.month - 1]);
      if (step < 24)
        label += QStringLiteral(" %1:%2")
                     .arg(c.hour, 2, 10, QChar('0'))
                     .arg(c.minute, 2, 10, QChar('0'));
      ticks.emplace_back(hour_of(t), label);
    }
    return ticks;
  }
  for (int months : {1, 2, 3, 6, 12, 24, 60}) {
    if (span / (730.5 * months) > kMost) continue;
    const Civil c0 = civil_from_minutes(origin + std::llround(from * 60));
    long long y = c0.year;
    int m = c0.month;
    while (true) {
      const long long minutes = static_cast<long long>(
          epoch_milliseconds(RecordStart{static_cast<int>(y), m, 1, 0, 0}, 0) / 60000.0);
      const double h = hour_of(minutes);
      if (h > to + 1e-9) break;
      if (h >= from - 1e-9 && (m - 1) % std::min(months, 12) == 0 &&
          (months < 24 || y % (months / 12) == 0)) {
        ticks.emplace_back(h, months >= 12 ? QString::number(y)
                                           : QStringLiteral("%1 %2").arg(kMonths[m - 1]).arg(y));
      }
      if (++m > 12) {
        m = 1;
        ++y;
      }
    }
    return ticks;
  }
  return ticks;
}

QString start_text(const RecordStart& s) {
  return QStringLiteral("%1-%2-%3 %4:%5")
      .arg(s.year, 4, 10, QChar('0'))
      .arg(s.month, 2, 10, QChar('0'))
      .arg(s.day, 2, 10, QChar('0'))
      .arg(s.hour, 2, 10, QChar('0'))
      .arg(s.minute, 2, 10, QChar('0'));
}

// The picture's bytes written whole (platform/whole_file.h), errors naming the picture.
void write_picture(const std::filesystem::path& out, const QByteArray& bytes) {
  try {
    write_whole_file(out,
                     std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  } catch (const Error& e) {
    std::string reason = e.detail();
    for (const std::string said : {"cannot write the file: ", "cannot replace the file: "}) {
      if (reason.starts_with(said)) reason.erase(0, said.size());
    }
    throw Error("cannot write the picture: " + reason, out.string());
  }
}

}  // namespace

HourlyPlot::HourlyPlot(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
  rates_ = new QChart;
  water_ = new QChart;
  rates_view_ = new QChartView(rates_, this);
  water_view_ = new QChartView(water_, this);
  for (QChartView* v : {rates_view_, water_view_}) {
    style_chart(v->chart());
    v->setRenderHint(QPainter::Antialiasing);
    v->setFrameShape(QFrame::NoFrame);
    v->setBackgroundBrush(Qt::white);
    v->setFocusPolicy(Qt::NoFocus);
    v->viewport()->installEventFilter(this);
  }
  water_->legend()->hide();
  // Measured as each layout ends, against the margins it was made with; applied later, so
  // that the margins a panel gets never depend on how often this ran.
  for (auto [each_chart, each_need] :
       {std::pair{rates_, &rates_need_}, std::pair{water_, &water_need_}}) {
    // Copies for the lambda: clang 14 cannot capture a structured binding.
    QChart* chart = each_chart;
    std::pair<double, double>* need = each_need;
    connect(chart, &QChart::plotAreaChanged, this, [this, chart, need](const QRectF& area) {
      const QMargins m = chart->margins();
      *need = {area.left() - m.left(), chart->size().width() - area.right() - m.right()};
      QMetaObject::invokeMethod(
          this, [this] { align_panels(); }, Qt::QueuedConnection);
    });
  }
  note_ = new QLabel(this);
  note_->setAlignment(Qt::AlignCenter);
  note_->setWordWrap(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(rates_view_, 62);
  layout->addWidget(water_view_, 38);
  layout->addWidget(note_, 1);
  show_message(QString());
}

HourlyPlot::~HourlyPlot() = default;

QString HourlyPlot::title() const { return title_; }

std::pair<double, double> HourlyPlot::all_hours() const {
  if (hours_.empty()) return {0, 1};
  return {hours_.front(), hours_.back()};
}

void HourlyPlot::show_message(const QString& text) {
  clear_chart(rates_);
  clear_chart(water_);
  rates_->setTitle(QString());
  title_.clear();
  rates_view_->hide();
  water_view_->hide();
  hours_.clear();
  lines_.clear();
  message_ = text;
  note_->setText(text);
  note_->show();
}

void HourlyPlot::show_series(const HourlySeries& s, const HourlyPlotOptions& options) {
  clear_chart(rates_);
  clear_chart(water_);
  message_.clear();
  note_->hide();
  hours_ = s.hour;
  start_ = options.start;

  const QString depth = qt(s.depth_unit);
  const QString rate = depth + QStringLiteral("/h");
  QString title = qt(options.title.empty() ? hourly_title(s.file) : options.title);
  title_ = QStringLiteral("Hourly water balance: ") + title;
  rates_->setTitle(options.titled ? title_ : QString());
  QFont title_font = rates_->titleFont();
  title_font.setBold(true);
  title_font.setPointSizeF(std::max(10.0, title_font.pointSizeF() + 1));
  rates_->setTitleFont(title_font);

  // Inflow as a translucent area over the outflows, with its own edge: most hours all that
  // flows in infiltrates, and an area behind the infiltration line vanished under it.
  // The lines are filled by draw_shown_rows, for the hours shown.
  lines_.clear();
  const auto run_line = [this](const QString& name, const QColor& colour, double width,
                               const std::vector<double>& values) {
    QLineSeries* l = line(name, colour, width, {}, {});
    lines_.emplace_back(l, values);
    return l;
  };
  QLineSeries* inflow_line = run_line(series_title("runon"), kInflow, 1.0, s.inflow);
  auto* inflow = new QAreaSeries(inflow_line);
  // An area series does not own its line; the chart deletes the area, and the area this.
  inflow_line->setParent(inflow);
  inflow->setName(series_title("runon"));
  QColor fill = kInflow;
  fill.setAlpha(90);
  inflow->setBrush(fill);
  // The edge is a line of its own: Qt strokes an area's outline as one closed path, which
  // over a long record's thousands of spikes took it seconds, a line no time at all.
  const QPen edge(kInflow.darker(125), 1.2);
  inflow->setPen(Qt::NoPen);
  QLineSeries* inflow_edge = run_line(series_title("runon"), edge.color(), edge.widthF(), s.inflow);
  QAbstractSeries* rates[] = {
      run_line(series_title("infiltration"), kInfiltration, 1.4, s.infiltration),
      run_line(series_title("drain"), kUnderdrain, 1.4, s.underdrain),
      run_line(series_title("runoff"), kOverflow, 1.8, s.overflow),
      inflow,
      inflow_edge,
  };
  QLineSeries* ponding =
      run_line(series_title("ponding") + QStringLiteral(" (right axis)"), kPonding, 1.8, s.ponding);
  QLineSeries* theta = run_line(series_title("theta_rz"), kWaterContent, 1.4, s.theta_rz);

  double top = 0;
  for (const auto* v : {&s.inflow, &s.infiltration, &s.overflow, &s.underdrain}) {
    for (double x : *v) top = std::max(top, x);
  }
  const double deepest = *std::max_element(s.ponding.begin(), s.ponding.end());
  const auto [driest, wettest] = std::minmax_element(s.theta_rz.begin(), s.theta_rz.end());

  QValueAxis* rate_axis = value_axis(QStringLiteral("Flow [%1]").arg(rate), 0, top * 1.05);
  // Headroom above the deepest ponding, so that a pond full to the rim draws a line below
  // the frame rather than along it.
  QValueAxis* pond_axis = value_axis(series_title("ponding") + QStringLiteral(" [%1]").arg(depth),
                                     0, std::max(deepest, 0.0) * 1.15);
  pond_axis->setLinePenColor(kPonding);
  pond_axis->setLabelsColor(kPonding);
  pond_axis->setTitleBrush(kPonding);
  pond_axis->setGridLineVisible(false);
  const double pad = std::max(0.01, (*wettest - *driest) * 0.1);
  QValueAxis* theta_axis =
      value_axis(QStringLiteral("Root-zone θ [-]"), std::max(0.0, *driest - pad), *wettest + pad);
  theta_axis->setLabelFormat(QStringLiteral("%.2f"));
  theta_axis->setTickCount(3);

  rates_->addAxis(rate_axis, Qt::AlignLeft);
  rates_->addAxis(pond_axis, Qt::AlignRight);
  water_->addAxis(theta_axis, Qt::AlignLeft);
  for (QAbstractSeries* r : rates) {
    rates_->addSeries(r);
    r->attachAxis(rate_axis);
  }
  // One entry for the inflow, drawn as its area with the edge's pen.
  for (QLegendMarker* m : rates_->legend()->markers(inflow_edge)) m->setVisible(false);
  for (QLegendMarker* m : rates_->legend()->markers(inflow)) m->setPen(edge);
  rates_->addSeries(ponding);
  ponding->attachAxis(pond_axis);
  water_->addSeries(theta);
  theta->attachAxis(theta_axis);

  shown_ = all_hours();
  draw_shown_rows();
  apply_time_axis();
  rates_view_->show();
  water_view_->show();
}

// A new time axis for each range: a date axis's ticks depend on the range shown.
void HourlyPlot::apply_time_axis() {
  if (hours_.empty()) return;
  for (QChart* chart : {rates_, water_}) {
    for (QAbstractAxis* a : chart->axes(Qt::Horizontal)) {
      chart->removeAxis(a);
      delete a;
    }
    QAbstractAxis* axis = nullptr;
    if (start_) {
      auto* dates = new QCategoryAxis;
      dates->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
      dates->setStartValue(shown_.first);
      for (const auto& [hour, label] : date_ticks(*start_, shown_.first, shown_.second)) {
        dates->append(label, hour);
      }
      dates->setRange(shown_.first, shown_.second);
      dates->setTitleText(QStringLiteral("Date (hour 0 = %1)").arg(start_text(*start_)));
      axis = dates;
    } else {
      auto* hours = new QValueAxis;
      hours->setRange(shown_.first, shown_.second);
      hours->setTickType(QValueAxis::TicksDynamic);
      // Round steps of hours, days or weeks, some eight ticks over the range shown.
      const double span = shown_.second - shown_.first;
      double step = 1;
      for (double s :
           {1.0,    2.0,     3.0,     6.0,     12.0,     24.0,     48.0,    120.0,  168.0,
            240.0,  336.0,   480.0,   720.0,   1000.0,   1440.0,   2000.0,  2160.0, 5000.0,
            8760.0, 10000.0, 20000.0, 50000.0, 100000.0, 200000.0, 500000.0}) {
        step = s;
        if (span / s <= 9) break;
      }
      hours->setTickAnchor(0);
      hours->setTickInterval(step);
      hours->setLabelFormat(QStringLiteral("%.0f"));
      hours->setTitleText(QStringLiteral("Time since the start of the record [h]"));
      axis = hours;
    }
    // The upper panel shares the lower one's time axis title.
    if (chart == rates_) axis->setTitleVisible(false);
    chart->addAxis(axis, Qt::AlignBottom);
    for (QAbstractSeries* s : chart->series()) s->attachAxis(axis);
  }
}

void HourlyPlot::align_panels() {
  if (hours_.empty()) return;
  // A low panel has no room for the whole title along its axis.
  const bool low = water_->size().height() < 170;
  for (QAbstractAxis* a : water_->axes(Qt::Vertical)) {
    const QString title = low ? QStringLiteral("θ [-]") : QStringLiteral("Root-zone θ [-]");
    if (a->titleText() != title) a->setTitleText(title);
    // A low panel has room for three labels; more would be cut short.
    auto* values = static_cast<QValueAxis*>(a);
    if (low && values->tickCount() != 3) values->setTickCount(3);
    if (!low && values->tickCount() == 3) values->applyNiceNumbers();
  }
  const double left = std::max(rates_need_.first, water_need_.first);
  const double right = std::max(rates_need_.second, water_need_.second);
  for (auto [chart, need] : {std::pair{rates_, rates_need_}, std::pair{water_, water_need_}}) {
    QMargins m = chart->margins();
    m.setLeft(kMargin + static_cast<int>(std::lround(left - need.first)));
    m.setRight(kMargin + static_cast<int>(std::lround(right - need.second)));
    if (m != chart->margins()) chart->setMargins(m);
  }
}

void HourlyPlot::show_hours(double from, double to) {
  if (hours_.empty()) return;
  const auto [first, last] = all_hours();
  const double whole = last - first;
  double span = std::clamp(to - from, std::min(kShortestSpan, whole), whole);
  from = std::clamp(from, first, last - span);
  shown_ = {from, from + span};
  draw_shown_rows();
  apply_time_axis();
}

void HourlyPlot::draw_shown_rows() {
  // Two columns a device pixel of the pane, which is wider than its plot area: a year's
  // 8,760 hours in the plot command's 1400 pixels are all drawn, as they always were.
  const int columns =
      static_cast<int>(std::ceil(std::max(width(), 100) * std::max(devicePixelRatioF(), 1.0) * 2));
  for (auto& [series, values] : lines_) {
    // The inflow's area is filled from zero up: its highest hours cover the others, and Qt
    // fills it faster through fewer of them.
    const bool area = series == lines_.front().first;
    QList<QPointF> points;
    for (std::size_t r : rows_to_draw(hours_, values, shown_.first, shown_.second, columns, area)) {
      points.append(QPointF(hours_[r], values[r]));
    }
    series->replace(points);
  }
}

void HourlyPlot::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!hours_.empty()) draw_shown_rows();
}

void HourlyPlot::zoom(double factor, double about_hour) {
  const double span = shown_.second - shown_.first;
  const double share = span > 0 ? (about_hour - shown_.first) / span : 0.5;
  const double next = span * factor;
  const double from = about_hour - std::clamp(share, 0.0, 1.0) * next;
  show_hours(from, from + next);
}

void HourlyPlot::pan(double hours) { show_hours(shown_.first + hours, shown_.second + hours); }

double HourlyPlot::hour_at(double view_x) const {
  const QRectF plot = rates_->mapToScene(rates_->plotArea()).boundingRect();
  const double share = plot.width() > 0 ? (view_x - plot.left()) / plot.width() : 0.5;
  return shown_.first + std::clamp(share, 0.0, 1.0) * (shown_.second - shown_.first);
}

bool HourlyPlot::eventFilter(QObject* watched, QEvent* event) {
  if (hours_.empty()) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::Wheel: {
      auto* e = static_cast<QWheelEvent*>(event);
      if (e->angleDelta().y() != 0)
        zoom(std::pow(0.8, e->angleDelta().y() / 120.0), hour_at(e->position().x()));
      return true;
    }
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->button() != Qt::LeftButton) return false;
      setFocus();
      drag_x_ = static_cast<int>(e->position().x());
      setCursor(Qt::ClosedHandCursor);
      return true;
    }
    case QEvent::MouseMove: {
      if (!drag_x_) return false;
      const int x = static_cast<int>(static_cast<QMouseEvent*>(event)->position().x());
      const double width = rates_->plotArea().width();
      if (width > 0) pan(-(x - *drag_x_) / width * (shown_.second - shown_.first));
      drag_x_ = x;
      return true;
    }
    case QEvent::MouseButtonRelease:
      drag_x_.reset();
      unsetCursor();
      return true;
    case QEvent::MouseButtonDblClick: {
      const auto [first, last] = all_hours();
      show_hours(first, last);
      return true;
    }
    default:
      return QWidget::eventFilter(watched, event);
  }
}

void HourlyPlot::keyPressEvent(QKeyEvent* event) {
  const double span = shown_.second - shown_.first;
  const double middle = (shown_.first + shown_.second) / 2;
  switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      zoom(0.5, middle);
      break;
    case Qt::Key_Minus:
      zoom(2.0, middle);
      break;
    case Qt::Key_Left:
      pan(-span / 4);
      break;
    case Qt::Key_Right:
      pan(span / 4);
      break;
    case Qt::Key_Home: {
      const auto [first, last] = all_hours();
      show_hours(first, last);
      break;
    }
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  event->accept();
}

std::unique_ptr<HourlyPlot> hourly_drawing(const HourlySeries& series,
                                           const HourlyPlotOptions& options, QSize size) {
  auto plot = std::make_unique<HourlyPlot>();
  // Shown, but not on any screen: charts lay themselves out only once shown.
  plot->setAttribute(Qt::WA_DontShowOnScreen);
  plot->resize(size);
  plot->show_series(series, options);
  plot->show();
  return plot;
}

namespace {

// An uncertainty study's summary has no column `y` but its statistics: the median is drawn
// as the line, in its p05-p95 band. The p05 and p95 columns, if so.
std::optional<std::pair<std::size_t, std::size_t>> percentile_band(const StudyTable& table,
                                                                   const std::string& y) {
  const auto stats = studies::metric_statistics(table, y);
  if (!stats) return std::nullopt;
  return std::pair{(*stats)[1], (*stats)[3]};
}

}  // namespace

namespace {

// A column of what a design costs (model/output_fields.h's cost group).
bool is_cost_column(const std::string& column) {
  const OutputField* f = output_field_named(split_unit(column).name);
  return f != nullptr && f->group == OutputGroup::cost;
}

// Options priced against a metric: each a point of its own, named in the legend (with its
// --group value, a site say), the one a size --choose marked ringed. A row without both values (a
// sizing that found no size has no cost) is left out and counted in the title.
std::unique_ptr<QWidget> options_drawing(const StudyTable& table, const StudyPlotSpec& spec,
                                         std::size_t xc, std::size_t yc, QSize size) {
  std::optional<std::size_t> name_col, chosen_col, group_col;
  if (!spec.group.empty()) group_col = table.column(spec.group);
  for (std::size_t c = 0; c < table.columns.size(); ++c) {
    const std::string n = split_unit(table.columns[c]).name;
    if (n == "name") name_col = c;
    if (n == "chosen") chosen_col = c;
  }
  struct Point {
    std::string name;
    double x, y;
    bool chosen;
  };
  std::vector<Point> points;
  std::size_t left_out = 0;
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    if (trim(table.rows[r][xc]).empty() || trim(table.rows[r][yc]).empty()) {
      ++left_out;
      continue;
    }
    std::string name = name_col ? table.rows[r][*name_col] : "row " + std::to_string(r + 1);
    if (group_col) name += " (" + table.rows[r][*group_col] + ")";
    const bool chosen = chosen_col && trim(table.rows[r][*chosen_col]) == "1";
    points.push_back({name, table.number(r, xc), table.number(r, yc), chosen});
  }
  if (points.empty()) {
    throw Error("no row gives both " + spec.x + " and " + spec.y +
                    " (a sizing that found no size has no cost)",
                table.file.string());
  }
  auto* chart = new QChart;
  style_chart(chart);
  chart->setMargins(QMargins(12, 8, 24, 8));
  const std::string y_title = axis_title(table.columns[yc]);
  const std::string x_title = axis_title(table.columns[xc]);
  set_study_title(chart, spec.title, y_title + " against " + x_title, left_out, "without a size");

  double x_low = INFINITY, x_high = -INFINITY, y_low = 0, y_high = -INFINITY;
  for (const Point& p : points) {
    x_low = std::min(x_low, p.x);
    x_high = std::max(x_high, p.x);
    y_low = std::min(y_low, p.y);
    y_high = std::max(y_high, p.y);
  }
  if (spec.target) {
    y_low = std::min(y_low, *spec.target);
    y_high = std::max(y_high, *spec.target);
  }
  // Points clear of the frame: a tenth of the span either side.
  const double pad = x_high > x_low ? (x_high - x_low) / 10 : std::max(1.0, std::fabs(x_low) / 10);
  QCategoryAxis* x_axis = human_axis(qt(x_title), x_low - pad, x_high + pad, 8);
  QCategoryAxis* y_axis = human_axis(qt(y_title), y_low, (y_high > 0 ? y_high : 1) * 1.1, 6);
  chart->addAxis(x_axis, Qt::AlignBottom);
  chart->addAxis(y_axis, Qt::AlignLeft);
  std::size_t n = 0;
  for (const Point& p : points) {
    auto* s = new QScatterSeries;
    s->setName(qt(p.name));
    s->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    s->setMarkerSize(12);
    const QColor colour = colour_of(series_colour(n++));
    s->setColor(colour);
    s->setBorderColor(colour);
    s->append(p.x, p.y);
    chart->addSeries(s);
    s->attachAxis(x_axis);
    s->attachAxis(y_axis);
  }
  for (const Point& p : points) {
    if (!p.chosen) continue;
    auto* ring = new QScatterSeries;
    ring->setName(qt("chosen: " + p.name));
    ring->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    ring->setMarkerSize(26);
    ring->setColor(Qt::transparent);
    QPen pen(QColor(20, 20, 20));
    pen.setWidthF(2.5);
    ring->setPen(pen);
    ring->append(p.x, p.y);
    chart->addSeries(ring);
    ring->attachAxis(x_axis);
    ring->attachAxis(y_axis);
  }
  if (spec.target) add_target_line(chart, *spec.target, table.columns[yc], x_axis, y_axis);
  chart->legend()->setVisible(true);
  auto* view = new QChartView(chart);
  view->setRenderHint(QPainter::Antialiasing);
  view->setFrameShape(QFrame::NoFrame);
  view->setBackgroundBrush(Qt::white);
  view->setAttribute(Qt::WA_DontShowOnScreen);
  view->resize(size);
  view->show();
  return std::unique_ptr<QWidget>(view);
}

}  // namespace

std::unique_ptr<QWidget> study_drawing(const StudyTable& table, const StudyPlotSpec& spec,
                                       QSize size) {
  const std::size_t xc = table.column(spec.x);
  const auto band = percentile_band(table, spec.y);
  const std::size_t yc = table.column(band ? spec.y + "_p50" : spec.y);
  if (!band && (is_cost_column(table.columns[xc]) || is_cost_column(table.columns[yc]))) {
    return options_drawing(table, spec, xc, yc, size);
  }
  const bool grouped = !spec.group.empty();
  const std::size_t gc = grouped ? table.column(spec.group) : 0;

  // Lines by group, in the order of the group's numbers (or texts); points along x.
  struct Group {
    std::string label;
    std::vector<std::pair<double, double>> points;
  };
  std::map<std::pair<double, std::string>, Group> groups;
  // An empty cell is a value the study left open (a service life no year ends, a size not
  // found): that row is left out and counted in the title, not the whole picture refused.
  std::size_t left_out = 0;
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    if (!band && (trim(table.rows[r][xc]).empty() || trim(table.rows[r][yc]).empty())) {
      ++left_out;
      continue;
    }
    std::pair<double, std::string> key{0, ""};
    if (grouped) {
      const std::string& cell = table.rows[r][gc];
      const std::optional<double> v = parse_number(trim(cell));
      const bool number = v.has_value();
      key = number ? std::pair{*v, std::string()} : std::pair{0.0, cell};
      // "3.000" as a soil number reads better as 3.
      Group& g = groups[key];
      const std::string unit = unit_of_column(table.columns[gc]);
      g.label = split_unit(table.columns[gc]).name + " = " + (number ? human_number(*v) : cell) +
                (number && !unit.empty() ? " " + unit : "");
    }
    groups[key].points.emplace_back(table.number(r, xc), table.number(r, yc));
  }

  auto* chart = new QChart;
  style_chart(chart);
  chart->setMargins(QMargins(12, 8, 24, 8));
  const std::string y_title = axis_title(table.columns[yc]);
  const std::string x_title = axis_title(table.columns[xc]);
  if (groups.empty()) {
    throw Error("no row gives both " + spec.x + " and " + spec.y, table.file.string());
  }
  set_study_title(chart, spec.title, y_title + " against " + x_title, left_out, "without a value");

  double x_low = INFINITY, x_high = -INFINITY, y_low = 0, y_high = -INFINITY;
  for (const auto& [key, g] : groups) {
    for (const auto& [x, y] : g.points) {
      x_low = std::min(x_low, x);
      x_high = std::max(x_high, x);
      y_low = std::min(y_low, y);
      y_high = std::max(y_high, y);
    }
  }
  if (spec.target) {
    y_low = std::min(y_low, *spec.target);
    y_high = std::max(y_high, *spec.target);
  }
  std::vector<std::tuple<double, double, double>> band_points;  // x, p05, p95
  if (band) {
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
      band_points.emplace_back(table.number(r, xc), table.number(r, band->first),
                               table.number(r, band->second));
      y_low = std::min(y_low, std::get<1>(band_points.back()));
      y_high = std::max(y_high, std::get<2>(band_points.back()));
    }
    std::stable_sort(band_points.begin(), band_points.end(),
                     [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
  }
  if (!(x_high > x_low)) {
    x_low -= 1;
    x_high += 1;
  }
  QCategoryAxis* x_axis = human_axis(qt(x_title), x_low, x_high, 8);
  QCategoryAxis* y_axis = human_axis(qt(y_title), y_low, y_high * 1.05, 6);
  chart->addAxis(x_axis, Qt::AlignBottom);
  chart->addAxis(y_axis, Qt::AlignLeft);

  std::size_t n = 0;
  for (auto& [key, g] : groups) {
    std::stable_sort(g.points.begin(), g.points.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<double> xs, ys;
    for (const auto& [x, y] : g.points) {
      xs.push_back(x);
      ys.push_back(y);
    }
    const QColor colour = colour_of(series_colour(n++));
    QLineSeries* s = line(qt(grouped ? g.label : y_title), colour, 2.0, xs, ys);
    s->setPointsVisible(true);
    s->setMarkerSize(7);
    chart->addSeries(s);
    s->attachAxis(x_axis);
    s->attachAxis(y_axis);
  }
  if (band) {
    auto* low = new QLineSeries;
    auto* high = new QLineSeries;
    for (const auto& [x, p05, p95] : band_points) {
      low->append(x, p05);
      high->append(x, p95);
    }
    auto* area = new QAreaSeries(high, low);
    // An area series does not own its edges; the chart deletes the area, and the area these.
    high->setParent(area);
    low->setParent(area);
    area->setName(QStringLiteral("p05\u2013p95"));
    QColor fill = kSeries[0];
    fill.setAlpha(60);
    area->setBrush(fill);
    area->setPen(QPen(fill, 1.0));
    chart->addSeries(area);
    area->attachAxis(x_axis);
    area->attachAxis(y_axis);
  }
  if (spec.target) add_target_line(chart, *spec.target, table.columns[yc], x_axis, y_axis);
  chart->legend()->setVisible(grouped || spec.target.has_value() || band.has_value());

  auto* view = new QChartView(chart);
  view->setRenderHint(QPainter::Antialiasing);
  view->setFrameShape(QFrame::NoFrame);
  view->setBackgroundBrush(Qt::white);
  view->setAttribute(Qt::WA_DontShowOnScreen);
  view->resize(size);
  view->show();
  return std::unique_ptr<QWidget>(view);
}

void save_drawing(QWidget& drawing, const std::filesystem::path& out,
                  const std::vector<std::filesystem::path>& inputs) {
  const std::string ext = lower(out.extension().string());
  if (ext != ".png" && ext != ".svg") {
    throw Error("the picture's name must end in .png or .svg", out.string());
  }
  for (const std::filesystem::path& in : inputs) {
    if (!in.empty() && same_file(in, out)) {
      throw Error("the picture would replace the file it is drawn from", out.string());
    }
  }
  std::error_code ec;
  if (std::filesystem::is_directory(out, ec)) throw Error("is a folder, not a file", out.string());
  // Charts lay themselves out in posted events, and the hydrograph's panels align after
  // that, in events of their own.
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  const QSize size = drawing.size();
  if (ext == ".png") {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setRenderHint(QPainter::TextAntialiasing);
      drawing.render(&painter);
    }
    // Encoded whole in memory, then written whole: an older picture survives a failure.
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    if (!image.save(&png, "PNG"))
      throw Error("cannot write the picture: PNG encoding failed", out.string());
    write_picture(out, png.data());
    return;
  }
  QBuffer svg;
  svg.open(QIODevice::WriteOnly);
  {
    QSvgGenerator generator;
    generator.setOutputDevice(&svg);
    generator.setSize(size);
    generator.setViewBox(QRect(QPoint(0, 0), size));
    generator.setTitle(QStringLiteral("Pondara plot"));
    QPainter painter(&generator);
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    drawing.render(&painter);
  }
  write_picture(out, svg.data());
}

}  // namespace pondara::plots
