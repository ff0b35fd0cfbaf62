#include "shell/plots/look.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace pondara::plots {

namespace {

// "-12345.60" -> "-12,345.60".
std::string grouped(const std::string& plain) {
  std::size_t begin = plain[0] == '-' ? 1 : 0;
  std::size_t end = plain.find('.');
  if (end == std::string::npos) end = plain.size();
  std::string out = plain.substr(0, begin);
  for (std::size_t i = begin; i < end; ++i) {
    out += plain[i];
    const std::size_t left = end - i - 1;
    if (left > 0 && left % 3 == 0) out += ',';
  }
  return out + plain.substr(end);
}

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string s = text;
  if (s == "-0" || s.rfind("-0.", 0) == 0) {
    // A negative number rounded to zero reads as zero.
    bool zero = true;
    for (char c : s)
      if (c >= '1' && c <= '9') zero = false;
    if (zero) s.erase(0, 1);
  }
  return s;
}

}  // namespace

const char* series_colour(std::size_t i) { return kSeries[i % kSeries.size()]; }

std::string human_number(double value, int significant) {
  if (std::isnan(value)) return "-";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  if (value == 0) return "0";
  const double size = std::fabs(value);
  if (size < 1e-3 || size >= 1e15) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", significant, value);
    return text;
  }
  const int digits_before = static_cast<int>(std::floor(std::log10(size))) + 1;
  const int decimals = std::max(0, significant - digits_before);
  std::string s = fixed(value, decimals);
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return grouped(s);
}

std::vector<double> nice_ticks(double lo, double hi, int wanted) {
  if (!std::isfinite(lo) || !std::isfinite(hi)) return {0, 1};
  if (hi < lo) std::swap(lo, hi);
  if (hi == lo) {
    const double pad = lo == 0 ? 1 : std::fabs(lo) * 0.1;
    lo -= pad;
    hi += pad;
  }
  wanted = std::max(wanted, 2);
  const double raw = (hi - lo) / wanted;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  const double norm = raw / magnitude;
  const double step = (norm < 1.5 ? 1 : norm < 3 ? 2 : norm < 7 ? 5 : 10) * magnitude;
  const double first = std::floor(lo / step + 1e-9) * step;
  std::vector<double> ticks;
  for (int i = 0;; ++i) {
    double t = first + i * step;
    if (std::fabs(t) < step * 1e-9) t = 0;
    ticks.push_back(t);
    if (t >= hi - step * 1e-9 || i > 1000) break;
  }
  return ticks;
}

std::vector<std::string> tick_labels(const std::vector<double>& ticks) {
  int decimals = 0;
  if (ticks.size() >= 2) {
    const double step = std::fabs(ticks[1] - ticks[0]);
    if (step > 0) decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
  }
  std::vector<std::string> labels;
  for (double t : ticks) labels.push_back(grouped(fixed(t, decimals)));
  return labels;
}

}  // namespace pondara::plots
