#include "shell/studies/study_bytes.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "platform/error.h"

namespace pondara::studies {

namespace {

class Out {
 public:
  template <class T>
  void put(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
  void text(const std::string& t) {
    put<std::uint64_t>(t.size());
    bytes += t;
  }
  std::string bytes;
};

class In {
 public:
  explicit In(const std::string& b) : bytes_(b) {}
  template <class T>
  T get() {
    static_assert(std::is_trivially_copyable_v<T>);
    T v;
    need(sizeof v);
    std::memcpy(&v, bytes_.data() + at_, sizeof v);
    at_ += sizeof v;
    return v;
  }
  std::string text() {
    const auto n = static_cast<std::size_t>(get<std::uint64_t>());
    need(n);
    std::string t = bytes_.substr(at_, n);
    at_ += n;
    return t;
  }
  std::size_t count() {
    const auto n = static_cast<std::size_t>(get<std::uint64_t>());
    need(n);  // every element takes at least a byte
    return n;
  }
  bool done() const { return at_ == bytes_.size(); }

 private:
  void need(std::size_t n) const {
    if (bytes_.size() - at_ < n) throw Error("a study result between processes is truncated");
  }
  const std::string& bytes_;
  std::size_t at_ = 0;
};

void put_evaluation(Out& o, const Evaluation& e) {
  o.put(static_cast<const Design&>(e.inputs));
  o.put<std::uint64_t>(e.rundays.size());
  for (double d : e.rundays) o.put(d);
  o.put(e.span_h);
  o.put(e.results);
  o.put(e.metrics);
  o.text(e.longest_ponding_start);
  o.text(e.largest_overflow_start);
  o.put<std::uint64_t>(e.simulations);
  o.put<std::uint64_t>(e.hourly.size());
  for (const auto& rows : e.hourly) {
    o.put<std::uint64_t>(rows.size());
    for (const HourRow& r : rows) o.put(r);
  }
  o.put<std::uint64_t>(e.years.size());
  for (const YearRow& y : e.years) {
    o.text(y.rain);
    o.put(y.year);
    o.put(y.service_year);
    for (double v :
         {y.Dprecip, y.Drunon, y.Drunoff, y.overflows, y.longest_ponding_h, y.capture_pct,
          y.rain_days, y.p85_day_depth, y.p90_day_depth, y.p95_day_depth}) {
      o.put(v);
    }
    o.put<std::uint64_t>(y.loads.size());
    for (const Loads& l : y.loads) o.put(l);
  }
  o.put<std::uint64_t>(e.loads.size());
  for (const PollutantLoads& p : e.loads) {
    o.text(p.name);
    o.put(p.total);
  }
  o.put<std::uint8_t>(e.units == UnitSystem::US ? 1 : 0);
  o.put<std::uint8_t>(e.complete ? 1 : 0);
}

Evaluation get_evaluation(In& in) {
  Evaluation e;
  static_cast<Design&>(e.inputs) = in.get<Design>();
  e.rundays.resize(in.count());
  for (double& d : e.rundays) d = in.get<double>();
  e.span_h = in.get<double>();
  e.results = in.get<RunResults>();
  e.metrics = in.get<Metrics>();
  e.longest_ponding_start = in.text();
  e.largest_overflow_start = in.text();
  e.simulations = static_cast<std::size_t>(in.get<std::uint64_t>());
  e.hourly.resize(in.count());
  for (auto& rows : e.hourly) {
    rows.resize(in.count());
    for (HourRow& r : rows) r = in.get<HourRow>();
  }
  e.years.resize(in.count());
  for (YearRow& y : e.years) {
    y.rain = in.text();
    y.year = in.get<int>();
    y.service_year = in.get<int>();
    for (double* v :
         {&y.Dprecip, &y.Drunon, &y.Drunoff, &y.overflows, &y.longest_ponding_h, &y.capture_pct,
          &y.rain_days, &y.p85_day_depth, &y.p90_day_depth, &y.p95_day_depth}) {
      *v = in.get<double>();
    }
    y.loads.resize(in.count());
    for (Loads& l : y.loads) l = in.get<Loads>();
  }
  e.loads.resize(in.count());
  for (PollutantLoads& p : e.loads) {
    p.name = in.text();
    p.total = in.get<Loads>();
  }
  e.units = in.get<std::uint8_t>() != 0 ? UnitSystem::US : UnitSystem::SI;
  e.complete = in.get<std::uint8_t>() != 0;
  return e;
}

void expect_end(const In& in) {
  if (!in.done()) throw Error("a study result between processes has bytes left over");
}

}  // namespace

std::string evaluation_bytes(const Evaluation& e) {
  Out o;
  put_evaluation(o, e);
  return o.bytes;
}

Evaluation evaluation_from_bytes(const std::string& bytes) {
  In in(bytes);
  Evaluation e = get_evaluation(in);
  expect_end(in);
  return e;
}

std::string sizing_bytes(const SizingResult& r) {
  Out o;
  o.put<std::uint8_t>(r.size ? 1 : 0);
  o.put(r.size.value_or(0.0));
  o.put(r.at);
  put_evaluation(o, r.evaluation);
  o.put<std::uint64_t>(r.simulations);
  o.text(r.note);
  o.put<std::uint64_t>(r.warnings.size());
  for (const std::string& w : r.warnings) o.text(w);
  o.put<std::uint8_t>(r.share ? 1 : 0);
  o.put(r.share.value_or(0.0));
  o.put<std::uint64_t>(r.sample_sizes.size());
  for (double x : r.sample_sizes) o.put(x);
  o.put(r.work);
  o.text(r.governing);
  return o.bytes;
}

SizingResult sizing_from_bytes(const std::string& bytes) {
  In in(bytes);
  SizingResult r;
  const bool has_size = in.get<std::uint8_t>() != 0;
  const double size = in.get<double>();
  if (has_size) r.size = size;
  r.at = in.get<double>();
  r.evaluation = get_evaluation(in);
  r.simulations = static_cast<std::size_t>(in.get<std::uint64_t>());
  r.note = in.text();
  r.warnings.resize(in.count());
  for (std::string& w : r.warnings) w = in.text();
  const bool has_share = in.get<std::uint8_t>() != 0;
  const double share = in.get<double>();
  if (has_share) r.share = share;
  r.sample_sizes.resize(in.count());
  for (double& x : r.sample_sizes) x = in.get<double>();
  r.work = in.get<double>();
  r.governing = in.text();
  expect_end(in);
  return r;
}

std::string cells_bytes(const std::vector<std::string>& cells) {
  Out o;
  o.put<std::uint64_t>(cells.size());
  for (const std::string& c : cells) o.text(c);
  return o.bytes;
}

std::vector<std::string> cells_from_bytes(const std::string& bytes) {
  In in(bytes);
  std::vector<std::string> cells(in.count());
  for (std::string& c : cells) c = in.text();
  expect_end(in);
  return cells;
}

}  // namespace pondara::studies
