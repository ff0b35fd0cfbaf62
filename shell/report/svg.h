#pragma once
// Charts as inline SVG for the report: lines, a filled area, points, reference lines, axes
// with round ticks and human labels, a legend. The report's pages need no script and load
// nothing, so the drawing is text written here rather than a toolkit's picture.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pondara::report {

struct SvgSeries {
  enum class Style { line, area, points };
  std::string label;  // in the legend, with its unit
  std::vector<double> x, y;
  std::string colour;
  Style style = Style::line;
  bool dashed = false;
  // An area's lower edge, as long as y (a band, a p05-p95 range); empty: the axis at 0.
  std::vector<double> y_low = {};
};

// A straight line across the plot at a value, labelled (a target, a rim, a size found).
struct SvgRule {
  double value = 0;
  std::string label;
  std::string colour;
};

struct SvgChart {
  std::string title;
  std::string x_title, y_title;  // with units, "Rd [%]"
  std::vector<SvgSeries> series;
  std::vector<SvgRule> across;      // horizontal, at a y
  std::vector<SvgRule> upright;     // vertical, at an x
  bool upright_labels_low = false;  // at the plot's foot (curves that rise to its top)
  // Room on both sides of the x values, a share of their span: a line at the smallest or
  // largest value (a distribution whose samples are all alike) then stays off the frame.
  double x_room = 0;
  // The tick label of an x value (dates on a time axis); empty: a number.
  std::function<std::string(double)> x_label;
  bool y_from_zero = true;  // depths and counts start at 0
  // The axis's top when the values have one (a share ends at 1); none: the data's, with room.
  std::optional<double> y_top;
  int width = 760;
  int height = 300;
};

std::string svg_chart(const SvgChart& chart);

// Text with &, <, > and quotes escaped for HTML and SVG.
std::string escape(const std::string& text);

}  // namespace pondara::report
