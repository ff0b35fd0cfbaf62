#include "python/sizing.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <utility>

#include "platform/error.h"

namespace pondara {

namespace {

std::string number_text(double value) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

double value_of(const Target& t, const Evaluation& e) {
  return *metric_value(e.results, e.metrics, t.metric);
}

bool all_hold(const std::vector<Target>& targets, const Evaluation& e) {
  for (const Target& t : targets) {
    if (!t.holds(value_of(t, e))) return false;
  }
  return true;
}

}  // namespace

bool Target::holds(double value) const {
  switch (op) {
    case Op::Less:
      return value < bound;
    case Op::LessEqual:
      return value <= bound;
    case Op::Greater:
      return value > bound;
    case Op::GreaterEqual:
      return value >= bound;
  }
  return false;
}

Target parse_target(std::string_view text) {
  Target t;
  t.text = std::string(text);
  const std::size_t at = text.find_first_of("<>");
  const auto refuse = [&t](const std::string& why) -> Error {
    return Error("target '" + t.text + "' " + why);
  };
  if (at == std::string_view::npos) {
    throw refuse(
        "is no comparison: write METRIC<=NUMBER (or <, >=, >), e.g. overflows_per_year<=2");
  }
  const bool with_equal = at + 1 < text.size() && text[at + 1] == '=';
  t.op = text[at] == '<' ? (with_equal ? Target::Op::LessEqual : Target::Op::Less)
                         : (with_equal ? Target::Op::GreaterEqual : Target::Op::Greater);
  t.metric = std::string(trimmed(text.substr(0, at)));
  const std::string_view number = trimmed(text.substr(at + (with_equal ? 2 : 1)));
  const char* end = number.data() + number.size();
  const auto parsed = std::from_chars(number.data(), end, t.bound);
  if (number.empty() || parsed.ec != std::errc{} || parsed.ptr != end || !std::isfinite(t.bound)) {
    throw refuse("compares with '" + std::string(number) + "', which is not a finite number");
  }
  if (!metric_value(RunResults{}, StudyMetrics{}, t.metric)) {
    std::string names;
    for (const MetricField& f : kMetricFields) names += std::string(" ") + f.name;
    for (const ResultField& f : kResultFields) names += std::string(" ") + f.name;
    throw refuse("names no metric '" + t.metric + "'; the metrics are" + names);
  }
  return t;
}

Sizing size_design(const std::vector<Target>& targets, const SizingRange& range,
                   const Evaluate& evaluate) {
  if (!(std::isfinite(range.lo) && std::isfinite(range.hi) && range.lo < range.hi)) {
    throw Error("the sizing range " + number_text(range.lo) + ":" + number_text(range.hi) +
                " is empty: it needs LO < HI");
  }
  if (!(range.tolerance > 0)) {
    throw Error("the sizing tolerance " + number_text(range.tolerance) + " is not above 0");
  }
  Sizing sizing;
  auto run = [&](double value) {
    ++sizing.simulations;
    return std::pair{value, evaluate(value)};
  };

  // The ends first: most designs are settled by one of them.
  const auto hi = run(range.hi);
  if (!all_hold(targets, hi.second)) {
    sizing.value = range.hi;
    sizing.at = hi.second;
    for (const Target& t : targets) {
      const double v = value_of(t, hi.second);
      if (t.holds(v)) continue;
      if (!sizing.why.empty()) sizing.why += "; ";
      sizing.why += t.text + " fails at " + number_text(range.hi) + " (" + t.metric + " = " +
                    number_text(v) + ")";
    }
    return sizing;
  }
  sizing.found = true;
  const auto lo = run(range.lo);
  if (all_hold(targets, lo.second)) {
    sizing.value = range.lo;
    sizing.at = lo.second;
    return sizing;
  }

  // The quarters of the range: a target that holds at one sample and fails at a larger one
  // is not monotone, and the smallest size found may then not be the smallest there is.
  std::vector<std::pair<double, Evaluation>> samples{lo};
  for (int k = 1; k <= 3; ++k) samples.push_back(run(range.lo + (range.hi - range.lo) * k / 4));
  samples.push_back(hi);
  for (const Target& t : targets) {
    std::optional<double> held_at;
    for (const auto& [value, e] : samples) {
      if (t.holds(value_of(t, e))) {
        if (!held_at) held_at = value;
      } else if (held_at) {
        sizing.warnings.push_back(t.text + " is not monotone in " + number_text(range.lo) + ":" +
                                  number_text(range.hi) + ": it holds at " + number_text(*held_at) +
                                  " but not at " + number_text(value));
        break;
      }
    }
  }

  // Bisect above the largest sample where a target fails.
  std::size_t fail = 0;
  for (std::size_t k = 0; k < samples.size(); ++k) {
    if (!all_hold(targets, samples[k].second)) fail = k;
  }
  double a = samples[fail].first;
  auto b = samples[fail + 1];
  while (b.first - a > range.tolerance) {
    const double mid = a + (b.first - a) / 2;
    if (mid <= a || mid >= b.first) break;  // the bracket is as narrow as doubles allow
    auto m = run(mid);
    if (all_hold(targets, m.second)) {
      b = std::move(m);
    } else {
      a = mid;
    }
  }
  sizing.value = b.first;
  sizing.at = std::move(b.second);
  return sizing;
}

}  // namespace pondara
