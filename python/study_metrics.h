#pragma once
// The design-study metrics of a run as the module names them: what a sizing target
// compares. Their definition is the design-study commands' own (shell/studies/study.h,
// metrics_of), so the module and `pondara_multiple run` give the same numbers.

#include <array>
#include <optional>
#include <string_view>

#include "model/design.h"

namespace pondara {

struct StudyMetrics {
  double years = 0;               // simulated period in years of 365 days
  double overflows_per_year = 0;  // listed overflow episodes (inot) per year
  double max_ponding_h = 0;       // longest ponded period (tctpmax) [h]
  double ponded_h_per_year = 0;   // total ponded time (tstponded) per year [h]
  double stayon_pct = 0;          // precipitation neither overflowed nor drained [% of Dprecip]
  double capture_pct = 0;         // inflow not overflowed [% of Drunon]
  double underdrain_pct = 0;      // underdrain outflow [% of Drunon]
  double recharge_pct = 0;        // recharge [% of Drunon]
};

// `results` in any one unit system (the shares do not depend on it); span_h the simulated
// hours. With no inflow, capture is 100 %, underdrain and recharge 0 %; with no
// precipitation, stay-on is 0 %.
StudyMetrics study_metrics(const RunResults& results, double span_h);

struct MetricField {
  const char* name;
  double StudyMetrics::*member;
};
inline constexpr std::array<MetricField, 8> kMetricFields = {{
    {"years", &StudyMetrics::years},
    {"overflows_per_year", &StudyMetrics::overflows_per_year},
    {"max_ponding_h", &StudyMetrics::max_ponding_h},
    {"ponded_h_per_year", &StudyMetrics::ponded_h_per_year},
    {"stayon_pct", &StudyMetrics::stayon_pct},
    {"capture_pct", &StudyMetrics::capture_pct},
    {"underdrain_pct", &StudyMetrics::underdrain_pct},
    {"recharge_pct", &StudyMetrics::recharge_pct},
}};

// The twelve results by their model names, in the order of the design-study tables.
struct ResultField {
  const char* name;
  double RunResults::*member;
};
inline constexpr std::array<ResultField, 12> kResultFields = {{
    {"Dprecip", &RunResults::Dprecip},
    {"Dimp", &RunResults::Dimp},
    {"Dperv", &RunResults::Dperv},
    {"Drunon", &RunResults::Drunon},
    {"Drunoff", &RunResults::Drunoff},
    {"Devap", &RunResults::Devap},
    {"Drecharge", &RunResults::Drecharge},
    {"Dudrain", &RunResults::Dudrain},
    {"Dstore", &RunResults::Dstore},
    {"tctpmax", &RunResults::tctpmax},
    {"tstponded", &RunResults::tstponded},
    {"inot", &RunResults::inot},
}};

// A metric or one of the twelve results by name, as a target names it; nothing when
// there is no such name.
std::optional<double> metric_value(const RunResults& results, const StudyMetrics& metrics,
                                   std::string_view name);

}  // namespace pondara
