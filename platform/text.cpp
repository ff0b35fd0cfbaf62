#include "text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace pondara {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string trim(std::string_view text) { return std::string(trimmed(text)); }

namespace {

// from_chars takes no '+': one is dropped when a number may follow it ("+-1" stays none).
std::string_view without_plus(std::string_view text) {
  if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
  return text;
}

}  // namespace

ReadNumber read_number(std::string_view text, NumberRule rule) {
  if (text.empty()) return {0, NumberProblem::empty};
  text = without_plus(text);
  double value = 0;
  const char* const last = text.data() + text.size();
  const auto [end, error] = std::from_chars(text.data(), last, value);
  if (error == std::errc::result_out_of_range && end == last) {
    return {0, NumberProblem::out_of_range};
  }
  if (error != std::errc{} || end != last || (!rule.non_finite && !std::isfinite(value))) {
    return {0, NumberProblem::not_a_number};
  }
  return {value, NumberProblem::none};
}

std::optional<std::uint64_t> parse_count(std::string_view text) {
  text = without_plus(text);
  std::uint64_t value = 0;
  const char* const last = text.data() + text.size();
  const auto [end, error] = std::from_chars(text.data(), last, value);
  if (text.empty() || error != std::errc{} || end != last) return std::nullopt;
  return value;
}

std::optional<double> parse_number(std::string_view text, NumberRule rule) {
  const ReadNumber n = read_number(text, rule);
  if (n.problem != NumberProblem::none) return std::nullopt;
  return n.value;
}

std::string short_number(double v, int digits) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*g", digits, v);
  return text;
}

}  // namespace pondara
