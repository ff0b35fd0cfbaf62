#include "python/study_metrics.h"

#include "shell/studies/study.h"

namespace pondara {

StudyMetrics study_metrics(const RunResults& r, double span_h) {
  const studies::Metrics shared = studies::metrics_of(r, span_h);
  StudyMetrics m;
  m.years = shared.years;
  m.overflows_per_year = shared.overflows_per_year;
  m.max_ponding_h = shared.max_ponding_h;
  m.ponded_h_per_year = shared.ponded_h_per_year;
  m.stayon_pct = shared.stayon_pct;
  m.capture_pct = shared.capture_pct;
  m.underdrain_pct = shared.underdrain_pct;
  m.recharge_pct = shared.recharge_pct;
  return m;
}

std::optional<double> metric_value(const RunResults& results, const StudyMetrics& metrics,
                                   std::string_view name) {
  for (const MetricField& f : kMetricFields) {
    if (name == f.name) return metrics.*f.member;
  }
  for (const ResultField& f : kResultFields) {
    if (name == f.name) return results.*f.member;
  }
  return std::nullopt;
}

}  // namespace pondara
