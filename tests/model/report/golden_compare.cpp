#include "tests/model/report/golden_compare.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace pondara::testing {
namespace {

constexpr double kAbsoluteFloor = 1e-9;
constexpr std::size_t kMaxListedLines = 30;

std::vector<std::string> split(std::string_view text, char separator, bool skip_empty) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    const std::string_view part =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!(skip_empty && part.empty())) parts.emplace_back(part);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

std::optional<double> as_number(const std::string& word) {
  if (word.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(word.c_str(), &end);
  if (end != word.c_str() + word.size()) return std::nullopt;
  return v;
}

// One unit of the last printed digit of a number as written: "12.34" -> 0.01,
// "1.234560e+02" -> 1e-4, "17" -> 1.
double last_digit_unit(const std::string& word) {
  const std::size_t e = word.find_first_of("eE");
  const std::string mantissa = word.substr(0, e);
  const int exponent = e == std::string::npos ? 0 : std::atoi(word.c_str() + e + 1);
  const std::size_t dot = mantissa.find('.');
  const int decimals = dot == std::string::npos ? 0 : static_cast<int>(mantissa.size() - dot - 1);
  return std::pow(10.0, exponent - decimals);
}

bool words_match(const std::string& golden, const std::string& actual) {
  if (golden == actual) return true;
  const std::optional<double> g = as_number(golden);
  const std::optional<double> a = as_number(actual);
  if (!g || !a) return false;
  if (std::isnan(*g) || std::isnan(*a)) return std::isnan(*g) && std::isnan(*a);
  if (std::isinf(*g) || std::isinf(*a)) return *g == *a;
  // The slack keeps a one-unit step from failing on its own binary representation.
  const double tolerance = std::max(last_digit_unit(golden) * (1 + 1e-9), kAbsoluteFloor);
  return std::fabs(*g - *a) <= tolerance;
}

// A cell is the text between tabs. Its padding must match too, unless a number in it
// differs within tolerance, which may change its width.
bool cells_match(const std::string& golden, const std::string& actual) {
  if (golden == actual) return true;
  const std::vector<std::string> g = split(golden, ' ', true);
  const std::vector<std::string> a = split(actual, ' ', true);
  if (g.size() != a.size()) return false;
  bool numbers_differ = false;
  for (std::size_t i = 0; i < g.size(); ++i) {
    if (!words_match(g[i], a[i])) return false;
    if (g[i] != a[i]) numbers_differ = true;
  }
  return numbers_differ;
}

bool lines_match(const std::string& golden, const std::string& actual,
                 const std::vector<std::string>& masked_prefixes) {
  for (const std::string& prefix : masked_prefixes) {
    if (golden.starts_with(prefix)) return actual.starts_with(prefix);
  }
  if (golden == actual) return true;
  const std::vector<std::string> g = split(golden, '\t', false);
  const std::vector<std::string> a = split(actual, '\t', false);
  if (g.size() != a.size()) return false;
  for (std::size_t i = 0; i < g.size(); ++i) {
    if (!cells_match(g[i], a[i])) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines = split(text, '\n', false);
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

GoldenComparison compare_with_golden(std::string_view golden, std::string_view actual,
                                     const std::vector<std::string>& masked_prefixes,
                                     std::string_view golden_name) {
  const std::vector<std::string> g = split_lines(golden);
  const std::vector<std::string> a = split_lines(actual);
  GoldenComparison result;
  std::string hunks;
  std::size_t differing = 0;
  const std::size_t lines = std::max(g.size(), a.size());
  for (std::size_t i = 0; i < lines; ++i) {
    const bool in_g = i < g.size();
    const bool in_a = i < a.size();
    if (in_g && in_a && lines_match(g[i], a[i], masked_prefixes)) continue;
    ++differing;
    if (differing > kMaxListedLines) continue;
    hunks += "@@ line " + std::to_string(i + 1) + " @@\n";
    if (in_g) hunks += "-" + g[i] + "\n";
    if (in_a) hunks += "+" + a[i] + "\n";
  }
  if (differing == 0) return result;
  result.equal = false;
  result.report = "--- " + std::string(golden_name) + " (golden, " + std::to_string(g.size()) +
                  " lines)\n+++ actual (" + std::to_string(a.size()) + " lines)\n" + hunks;
  if (differing > kMaxListedLines) {
    result.report +=
        "... " + std::to_string(differing - kMaxListedLines) + " more differing lines not listed\n";
  }
  return result;
}

}  // namespace pondara::testing
