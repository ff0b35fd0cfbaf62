#include "python/study_metrics.h"

namespace pondara {

namespace {

constexpr double kDaysPerYear = 365;

double percent_of(double part, double whole, double when_nothing) {
  return whole > 0 ? part / whole * 100 : when_nothing;
}

}  // namespace

StudyMetrics study_metrics(const RunResults& r, double rundays) {
  StudyMetrics m;
  m.years = rundays / kDaysPerYear;
  m.overflows_per_year = r.inot / m.years;
  m.max_ponding_h = r.tctpmax;
  m.ponded_h_per_year = r.tstponded / m.years;
  m.stayon_pct = percent_of(r.Dprecip - r.Drunoff - r.Dudrain, r.Dprecip, 100);
  m.capture_pct = percent_of(r.Drunon - r.Drunoff, r.Drunon, 100);
  m.underdrain_pct = percent_of(r.Dudrain, r.Drunon, 0);
  m.recharge_pct = percent_of(r.Drecharge, r.Drunon, 0);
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
