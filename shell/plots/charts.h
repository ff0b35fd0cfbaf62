#pragma once
// The two plots, drawn with Qt Charts: a run's hydrograph (rates and ponding above, the
// root zone's water content below, one time axis) and a results table's metric against a
// design value. The window shows the hydrograph in a pane that zooms and pans along the
// time axis; the plot command draws either into a PNG or SVG file. Both need a Qt
// application object (the offscreen platform will do).

#include <QWidget>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "shell/plots/plot_data.h"

QT_BEGIN_NAMESPACE
class QChart;
class QChartView;
class QLabel;
class QLineSeries;
QT_END_NAMESPACE

namespace pondara::plots {

struct HourlyPlotOptions {
  std::optional<RecordStart> start;  // dates on the time axis when known
  std::string title;                 // empty: the file's name
  bool titled = true;                // a pane beside the table that names the run shows none
};

// A hydrograph in two panels over one time axis. As a widget: the mouse wheel (or + and -)
// zooms the time axis about the pointer, dragging (or the arrow keys) pans it, and a double
// click (or Home) shows the whole run again.
class HourlyPlot : public QWidget {
 public:
  explicit HourlyPlot(QWidget* parent = nullptr);
  ~HourlyPlot() override;

  void show_series(const HourlySeries& series, const HourlyPlotOptions& options);
  // Clears the panels and shows `text` in their place (what to do to get a plot).
  void show_message(const QString& text);

  bool has_series() const { return !hours_.empty(); }
  const QString& message() const { return message_; }
  QString title() const;
  // The hours the time axis shows, and the whole run's.
  std::pair<double, double> shown_hours() const { return shown_; }
  std::pair<double, double> all_hours() const;
  void show_hours(double from, double to);  // kept within the run and at least 2 h wide
  void zoom(double factor, double about_hour);
  void pan(double hours);

  QChart* rates_chart() const { return rates_; }
  QChart* water_chart() const { return water_; }
  // Lines the two panels' plot areas up, once their layout has settled.
  void align_panels();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void apply_time_axis();
  // Gives each line the rows worth drawing over the hours shown at the pane's width
  // (rows_to_draw): a 30-year record's 262,800 hours took Qt ten seconds to draw.
  void draw_shown_rows();
  double hour_at(double view_x) const;

  QChart* rates_ = nullptr;
  QChart* water_ = nullptr;
  QChartView* rates_view_ = nullptr;
  QChartView* water_view_ = nullptr;
  QLabel* note_ = nullptr;
  QString message_;
  QString title_;
  std::vector<double> hours_;
  // Each line and the whole run's values it draws, against hours_; the first is the edge of
  // the inflow's area, drawn through each column's highest hour only (rows_to_draw).
  std::vector<std::pair<QLineSeries*, std::vector<double>>> lines_;
  std::optional<RecordStart> start_;
  std::pair<double, double> shown_{0, 1};
  std::optional<int> drag_x_;
  // What each panel needs beside its plot area for its axes, left and right, as measured
  // in its last layout.
  std::pair<double, double> rates_need_{0, 0};
  std::pair<double, double> water_need_{0, 0};
};

struct StudyPlotSpec {
  std::string x;  // column names as the user gives them
  std::string y;
  std::string group;             // empty: one line
  std::optional<double> target;  // a horizontal line at this y
  std::string title;             // empty: "<y> against <x>"
};

// Saves a widget's drawing to `out`: PNG or SVG by the name's extension. Throws Error for
// another extension, for a file that cannot be written, or when `out` is one of `inputs`.
void save_drawing(QWidget& drawing, const std::filesystem::path& out,
                  const std::vector<std::filesystem::path>& inputs);

// The drawings the plot command saves: laid out at `size`, ready for save_drawing.
std::unique_ptr<HourlyPlot> hourly_drawing(const HourlySeries& series,
                                           const HourlyPlotOptions& options, QSize size);
std::unique_ptr<QWidget> study_drawing(const StudyTable& table, const StudyPlotSpec& spec,
                                       QSize size);

}  // namespace pondara::plots
