#pragma once
// Sizing by bisection: the smallest value of one design input for which every target
// holds. It knows nothing of the model: it is handed a function that runs the design at a
// value, so the design-study command's own sizing can take its place behind size_design.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/design.h"
#include "python/study_metrics.h"

namespace pondara {

// A comparison of a metric (or one of the twelve results) with a number, e.g.
// "overflows_per_year<=2".
struct Target {
  enum class Op { Less, LessEqual, Greater, GreaterEqual };
  std::string text;  // as given
  std::string metric;
  Op op = Op::LessEqual;
  double bound = 0;

  bool holds(double value) const;
};

// Throws Error naming the target when it is no comparison or names no metric.
Target parse_target(std::string_view text);

struct Evaluation {
  Design design;  // as run
  RunResults results;
  StudyMetrics metrics;
};
using Evaluate = std::function<Evaluation(double value)>;

struct SizingRange {
  double lo = 0;
  double hi = 0;
  double tolerance = 0;  // the bracket's width at which bisection stops
};

struct Sizing {
  bool found = false;
  double value = 0;  // the smallest value found (within the tolerance); hi when none works
  Evaluation at;     // the run at `value`
  int simulations = 0;
  std::string why;                    // when none works: the targets that fail at hi
  std::vector<std::string> warnings;  // targets that are not monotone over the samples
};

// Evaluates the range ends, samples the bracket at its quarters (warning when a target
// holds at a sample but not at a larger one), then bisects the narrowest bracket to the
// tolerance. Throws Error for an empty range or a tolerance that is not above 0.
Sizing size_design(const std::vector<Target>& targets, const SizingRange& range,
                   const Evaluate& evaluate);

}  // namespace pondara
