#include "shell/report/svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "shell/plots/look.h"

namespace pondara::report {

namespace {

std::string num(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", v);
  return text;
}

}  // namespace

std::string escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string svg_chart(const SvgChart& chart) {
  constexpr double kLeft = 78, kRight = 24, kBottom = 52, kLegendRow = 17;
  const double w = chart.width;

  // The legend: every series and line across, in rows under the title, wrapped where a row
  // is full. The plot moves down by the rows it takes and keeps its height.
  struct Entry {
    std::string label, colour;
    bool dashed = false, box = false;
    double x = 0, y = 0;
  };
  std::vector<Entry> legend;
  for (const SvgSeries& se : chart.series)
    if (!se.label.empty())
      legend.push_back({se.label, se.colour, se.dashed, se.style == SvgSeries::Style::area});
  for (const SvgRule& r : chart.across) legend.push_back({r.label, r.colour, true, false});
  double lx = kLeft, ly = 40;
  for (Entry& e : legend) {
    const double width = 36 + 6.6 * static_cast<double>(e.label.size());
    if (lx > kLeft && lx + width - 12 > w - kRight) lx = kLeft, ly += kLegendRow;
    e.x = lx, e.y = ly;
    lx += width;
  }
  const double kTop = ly + 18;

  // Values of inf are drawn at the top edge with a mark (-inf at the foot); a note under
  // the axis says so.
  bool any_inf = false;
  for (const SvgSeries& se : chart.series)
    for (std::size_t i = 0; i < se.x.size() && i < se.y.size(); ++i)
      if (std::isinf(se.y[i]) && std::isfinite(se.x[i])) any_inf = true;
  const double note_h = any_inf ? 18 : 0;
  const double h = chart.height + (kTop - 58) + note_h;
  const double plot_w = w - kLeft - kRight, plot_h = chart.height - 58 - kBottom;

  double x_lo = std::numeric_limits<double>::infinity(), x_hi = -x_lo;
  double y_lo = chart.y_from_zero ? 0 : x_lo, y_hi = -std::numeric_limits<double>::infinity();
  for (const SvgSeries& s : chart.series) {
    for (std::size_t i = 0; i < s.x.size() && i < s.y.size(); ++i) {
      if (!std::isfinite(s.x[i]) || !std::isfinite(s.y[i])) continue;
      x_lo = std::min(x_lo, s.x[i]);
      x_hi = std::max(x_hi, s.x[i]);
      y_lo = std::min(y_lo, s.y[i]);
      y_hi = std::max(y_hi, s.y[i]);
      if (i < s.y_low.size() && std::isfinite(s.y_low[i])) y_lo = std::min(y_lo, s.y_low[i]);
    }
  }
  for (const SvgRule& r : chart.across) {
    y_lo = std::min(y_lo, r.value);
    y_hi = std::max(y_hi, r.value);
  }
  for (const SvgRule& r : chart.upright) {
    x_lo = std::min(x_lo, r.value);
    x_hi = std::max(x_hi, r.value);
  }
  if (!std::isfinite(x_lo)) x_lo = 0, x_hi = 1;
  if (chart.x_room > 0) {
    const double span = x_hi > x_lo ? x_hi - x_lo : std::max(std::fabs(x_lo), 1.0);
    // Values that are all above 0 (hours, counts) keep an axis that starts at 0 at most.
    x_lo = x_lo > 0 ? std::max(0.0, x_lo - span * chart.x_room) : x_lo - span * chart.x_room;
    x_hi += span * chart.x_room;
  }
  if (!std::isfinite(y_hi)) y_hi = 1;
  if (!std::isfinite(y_lo)) y_lo = 0;
  // Headroom above the highest value, so a line at the top (ponding at the rim, a target)
  // stays clear of the frame.
  if (chart.y_top && *chart.y_top > y_lo)
    y_hi = *chart.y_top;
  else if (y_hi > y_lo)
    y_hi += (y_hi - y_lo) * 0.06;
  const std::vector<double> y_ticks = plots::nice_ticks(y_lo, y_hi, 5);
  const std::vector<double> x_ticks =
      chart.x_label ? plots::nice_ticks(x_lo, x_hi, 6) : plots::nice_ticks(x_lo, x_hi, 8);
  const double y0 = y_ticks.front(), y1 = y_ticks.back();
  // Time axes end where the data do; number axes on round ticks.
  const double x0 = chart.x_label ? x_lo : x_ticks.front();
  const double x1 = chart.x_label ? (x_hi > x_lo ? x_hi : x_lo + 1) : x_ticks.back();
  auto px = [&](double x) { return kLeft + (x - x0) / (x1 - x0) * plot_w; };
  auto py = [&](double y) { return kTop + plot_h - (y - y0) / (y1 - y0) * plot_h; };

  std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" viewBox=\"0 0 " + num(w) +
                  " " + num(h) + "\" width=\"" + num(w) + "\" height=\"" + num(h) +
                  "\" font-family=\"DejaVu Sans, Arial, sans-serif\" font-size=\"12\">\n";
  s += "<title>" + escape(chart.title) + "</title>\n";
  s += "<rect x=\"0\" y=\"0\" width=\"" + num(w) + "\" height=\"" + num(h) +
       "\" fill=\"#ffffff\"/>\n";
  s += "<text x=\"" + num(w / 2) +
       "\" y=\"18\" text-anchor=\"middle\" font-size=\"15\" "
       "font-weight=\"bold\">" +
       escape(chart.title) + "</text>\n";

  for (const Entry& e : legend) {
    if (e.box) {
      s += "<rect x=\"" + num(e.x) + "\" y=\"" + num(e.y - 9) +
           "\" width=\"16\" height=\"10\" fill=\"" + e.colour +
           "\" fill-opacity=\"0.55\" stroke=\"" + e.colour + "\"/>";
    } else {
      s += "<line x1=\"" + num(e.x) + "\" y1=\"" + num(e.y - 4) + "\" x2=\"" + num(e.x + 16) +
           "\" y2=\"" + num(e.y - 4) + "\" stroke=\"" + e.colour + "\" stroke-width=\"2.5\"" +
           (e.dashed ? " stroke-dasharray=\"6 4\"" : "") + "/>";
    }
    s += "<text class=\"legend\" x=\"" + num(e.x + 21) + "\" y=\"" + num(e.y) + "\">" +
         escape(e.label) + "</text>\n";
  }

  // Grid and ticks.
  const std::vector<std::string> y_labels = plots::tick_labels(y_ticks);
  for (std::size_t i = 0; i < y_ticks.size(); ++i) {
    const double y = py(y_ticks[i]);
    s += "<line x1=\"" + num(kLeft) + "\" y1=\"" + num(y) + "\" x2=\"" + num(kLeft + plot_w) +
         "\" y2=\"" + num(y) + "\" stroke=\"#dddddd\"/>";
    s += "<text x=\"" + num(kLeft - 6) + "\" y=\"" + num(y + 4) + "\" text-anchor=\"end\">" +
         escape(y_labels[i]) + "</text>\n";
  }
  const std::vector<std::string> x_numbers = plots::tick_labels(x_ticks);
  for (std::size_t i = 0; i < x_ticks.size(); ++i) {
    if (x_ticks[i] < x0 - 1e-9 || x_ticks[i] > x1 + 1e-9) continue;
    const double x = px(x_ticks[i]);
    const std::string label = chart.x_label ? chart.x_label(x_ticks[i]) : x_numbers[i];
    s += "<line x1=\"" + num(x) + "\" y1=\"" + num(kTop) + "\" x2=\"" + num(x) + "\" y2=\"" +
         num(kTop + plot_h) + "\" stroke=\"#eeeeee\"/>";
    s += "<text x=\"" + num(x) + "\" y=\"" + num(kTop + plot_h + 16) +
         "\" text-anchor=\"middle\">" + escape(label) + "</text>\n";
  }
  s += "<rect x=\"" + num(kLeft) + "\" y=\"" + num(kTop) + "\" width=\"" + num(plot_w) +
       "\" height=\"" + num(plot_h) + "\" fill=\"none\" stroke=\"#444444\"/>\n";
  s += "<text x=\"" + num(kLeft + plot_w / 2) + "\" y=\"" + num(kTop + plot_h + kBottom - 10) +
       "\" text-anchor=\"middle\">" + escape(chart.x_title) + "</text>\n";
  if (any_inf)
    s += "<text class=\"inf-note\" x=\"" + num(kLeft) + "\" y=\"" + num(h - 6) +
         "\" font-size=\"11\" fill=\"#555555\">\u25B2 a value of inf (it never ends), drawn at "
         "the top edge; \u25BC -inf, at the foot</text>\n";
  s += "<text transform=\"translate(16 " + num(kTop + plot_h / 2) +
       ") rotate(-90)\" text-anchor=\"middle\">" + escape(chart.y_title) + "</text>\n";

  // Areas first, so that lines stay on top of them.
  for (int pass = 0; pass < 2; ++pass) {
    for (const SvgSeries& se : chart.series) {
      const bool area = se.style == SvgSeries::Style::area;
      if ((pass == 0) != area) continue;
      std::string points;
      for (std::size_t i = 0; i < se.x.size() && i < se.y.size(); ++i) {
        if (!std::isfinite(se.x[i]) || std::isnan(se.y[i])) continue;
        if (std::isinf(se.y[i])) {
          // At the edge, with a mark pointing past it.
          const bool up = se.y[i] > 0;
          const double x = px(se.x[i]), y = up ? kTop : kTop + plot_h;
          if (!area) points += num(x) + "," + num(y) + " ";
          s += "<polygon class=\"inf\" points=\"" + num(x - 5) + "," + num(up ? y + 8 : y - 8) +
               " " + num(x + 5) + "," + num(up ? y + 8 : y - 8) + " " + num(x) + "," + num(y) +
               "\" fill=\"" + se.colour + "\"/>";
          continue;
        }
        if (se.style == SvgSeries::Style::points) {
          s += "<circle cx=\"" + num(px(se.x[i])) + "\" cy=\"" + num(py(se.y[i])) +
               "\" r=\"3.5\" fill=\"" + se.colour + "\"/>";
          continue;
        }
        points += num(px(se.x[i])) + "," + num(py(se.y[i])) + " ";
      }
      if (points.empty()) continue;
      if (area && se.y_low.size() == se.y.size()) {
        // The band: along the upper edge, back along the lower one.
        std::string lower;
        for (std::size_t i = se.x.size(); i-- > 0;) {
          if (i >= se.y.size() || !std::isfinite(se.x[i]) || !std::isfinite(se.y[i]) ||
              !std::isfinite(se.y_low[i]))
            continue;
          lower += num(px(se.x[i])) + "," + num(py(se.y_low[i])) + " ";
        }
        s += "<polygon points=\"" + points + lower + "\" fill=\"" + se.colour +
             "\" fill-opacity=\"0.3\" stroke=\"" + se.colour + "\" stroke-width=\"1\"/>\n";
      } else if (area) {
        const double base = py(std::max(y0, 0.0));
        s += "<polygon points=\"" + num(px(se.x.front())) + "," + num(base) + " " + points +
             num(px(se.x.back())) + "," + num(base) + "\" fill=\"" + se.colour +
             "\" fill-opacity=\"0.45\" stroke=\"" + se.colour + "\" stroke-width=\"1\"/>\n";
      } else {
        s += "<polyline points=\"" + points + "\" fill=\"none\" stroke=\"" + se.colour +
             "\" stroke-width=\"2\"" + (se.dashed ? " stroke-dasharray=\"6 4\"" : "") + "/>\n";
      }
    }
  }
  for (const SvgRule& r : chart.across) {
    const double y = py(r.value);
    s += "<line x1=\"" + num(kLeft) + "\" y1=\"" + num(y) + "\" x2=\"" + num(kLeft + plot_w) +
         "\" y2=\"" + num(y) + "\" stroke=\"" + r.colour +
         "\" stroke-width=\"1.5\" stroke-dasharray=\"6 4\"/>\n";
  }
  // Lines at an x, their labels placed apart: each on the first row, from the top (or the
  // foot), where it clears the labels already there.
  std::vector<std::size_t> order(chart.upright.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return chart.upright[a].value < chart.upright[b].value;
  });
  std::vector<double> row_end;  // the right end of the last label in each row
  for (std::size_t i : order) {
    const SvgRule& r = chart.upright[i];
    const double x = px(r.value);
    s += "<line x1=\"" + num(x) + "\" y1=\"" + num(kTop) + "\" x2=\"" + num(x) + "\" y2=\"" +
         num(kTop + plot_h) + "\" stroke=\"" + r.colour +
         "\" stroke-width=\"1.5\" stroke-dasharray=\"2 3\"/>";
    const double width = 7 * static_cast<double>(r.label.size());
    // A label that would run past the frame reads to the left of its line.
    const bool left = x + 4 + width > kLeft + plot_w;
    const double from = left ? x - 4 - width : x + 4;
    std::size_t row = 0;
    while (row < row_end.size() && from < row_end[row] + 4) ++row;
    if (row == row_end.size()) row_end.push_back(0);
    row_end[row] = from + width;
    const double y = chart.upright_labels_low ? kTop + plot_h - 6 - 14 * static_cast<double>(row)
                                              : kTop + 14 + 14 * static_cast<double>(row);
    s += "<text class=\"upright\" x=\"" + num(left ? x - 4 : x + 4) + "\" y=\"" + num(y) +
         (left ? "\" text-anchor=\"end" : "") + "\" fill=\"" + r.colour + "\">" + escape(r.label) +
         "</text>\n";
  }
  s += "</svg>\n";
  return s;
}

}  // namespace pondara::report
