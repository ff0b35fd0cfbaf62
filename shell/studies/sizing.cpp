#include "shell/studies/sizing.h"

#include <algorithm>
#include <limits>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <tuple>

#include "model/output_fields.h"
#include "platform/delimited.h"
#include "platform/error.h"
#include "platform/text.h"
#include "shell/batch/parallel_runs.h"
#include "shell/studies/study_bytes.h"
#include "shell/studies/study_file.h"

namespace pondara::studies {

namespace {

// An upper limit (<= or <) on a count that only grows during a run: once exceeded, it
// stays exceeded, whatever the rest of the run does.
bool decidable_early(const Target& t) {
  if (t.op != Target::Op::le && t.op != Target::Op::lt) return false;
  for (const char* m : {"inot", "overflows_per_year", "tctpmax", "max_ponding_h", "tstponded",
                        "ponded_h_per_year"}) {
    if (t.metric == m) return true;
  }
  return false;
}

// The metric as metrics_of will compute it from the final totals, from the totals so far.
double running_value(const std::string& metric, const RunningTotals& r) {
  if (metric == "inot") return r.inot;
  if (metric == "overflows_per_year") return r.inot / r.years;
  if (metric == "tctpmax" || metric == "max_ponding_h") return r.tctpmax;
  if (metric == "tstponded") return r.tstponded;
  return r.tstponded / r.years;  // ponded_h_per_year
}

// A candidate size fails once any target fails for good: the rest of its run cannot make
// it hold, so it ends there. The targets it had not yet failed stay unknown at that size
// (the monotonicity check reads only what a candidate tells, see known()).
DecidedEarly early_decision(const std::vector<Target>& targets) {
  if (std::none_of(targets.begin(), targets.end(), decidable_early)) return {};
  return [&targets](const RunningTotals& r) {
    return std::any_of(targets.begin(), targets.end(), [&](const Target& t) {
      return decidable_early(t) && !t.holds(running_value(t.metric, r));
    });
  };
}

bool all_hold(const std::vector<Target>& targets, const Evaluation& e) {
  return e.complete && std::all_of(targets.begin(), targets.end(),
                                   [&](const Target& t) { return t.holds(*e.value(t.metric)); });
}

// One size evaluated: whole, or ended early with the totals it had reached.
struct Candidate {
  Evaluation e;
  std::optional<RunningTotals> partial;  // when ended early

  // The share of the evaluation's records run.
  double share() const {
    if (e.complete || !partial || !(partial->years > 0)) return 1;
    return std::clamp(partial->hours / (partial->years * UnitTable::hours_per_year), 0.0, 1.0);
  }
};

// Whether `t` holds at a candidate, when the candidate tells: a whole run tells every
// target, a run ended early only those it had already failed for good.
std::optional<bool> known(const Target& t, const Candidate& c) {
  if (c.e.complete) return t.holds(*c.e.value(t.metric));
  if (c.partial && decidable_early(t) && !t.holds(running_value(t.metric, *c.partial))) {
    return false;
  }
  return std::nullopt;
}

bool is_count(const std::string& metric) {
  return metric == "inot" || metric == "overflows_per_year";
}

// The value between the largest count that holds and the smallest that fails (a count
// moves in whole overflows, so the size where it crosses is best aimed at the middle);
// the target's value for a quantity that moves continuously.
double aimed_value(const Target& t, double years) {
  if (!is_count(t.metric)) return t.value;
  const double unit = t.metric == "inot" || !(years > 0) ? 1.0 : 1.0 / years;
  const double steps = t.value / unit;
  double held = 0;
  switch (t.op) {
    case Target::Op::le:
      held = std::floor(steps);
      break;
    case Target::Op::lt:
      held = std::ceil(steps) - 1;
      break;
    case Target::Op::ge:
      held = std::ceil(steps);
      break;
    case Target::Op::gt:
      held = std::floor(steps) + 1;
      break;
  }
  const bool upper = t.op == Target::Op::le || t.op == Target::Op::lt;
  return (held + (upper ? 0.5 : -0.5)) * unit;
}

// The metric's value at a candidate as far as it can be told: the whole run's, or, for a
// run ended early on a total that adds up over the record, the total so far scaled to the
// whole record (rain falls about evenly over a record; the longest ponding so far says
// nothing of the rest).
std::optional<double> estimate(const Target& t, const Candidate& c) {
  if (c.e.complete) return c.e.value(t.metric);
  if (!c.partial || !decidable_early(t) || t.metric == "tctpmax" || t.metric == "max_ponding_h") {
    return std::nullopt;
  }
  const double share = c.share();
  if (!(share > 0)) return std::nullopt;
  return running_value(t.metric, *c.partial) / share;
}

double years_of(const Candidate& c) {
  if (c.e.complete) return c.e.metrics.years;
  return c.partial ? c.partial->years : 0;
}

// Evaluations of one design by size.
class Samples {
 public:
  Samples(const StudySite& site, const StudyDesign& design, const SizingSettings& s)
      : site_(site), design_(design), s_(s) {
    if (s.decide_early) decided_ = early_decision(s.targets);
  }

  // One candidate: whole, or (`early`) ended as soon as some target fails for good.
  Candidate evaluate_one(double x, bool early) const {
    DecidedEarly decided;
    RunningTotals seen;
    if ((early && decided_) || s_.stop != nullptr) {
      decided = [&](const RunningTotals& r) {
        seen = r;
        if (s_.stop != nullptr && s_.stop->load(std::memory_order_relaxed)) return true;
        return early && decided_ && decided_(r);
      };
    }
    Candidate c;
    c.e = site_.evaluate(design_, Override{s_.vary, x}, {}, false, decided ? &decided : nullptr);
    if (c.e.complete) {
      add_year_target_metrics(c.e, s_.targets);
    } else {
      c.partial = seen;
    }
    return c;
  }

  // Evaluates the sizes not yet evaluated, on up to `threads` threads; all but `whole` may
  // end early.
  void evaluate(const std::vector<double>& sizes, unsigned threads, double whole) {
    std::vector<double> todo;
    for (double x : sizes) {
      if (!at_.contains(x) && std::find(todo.begin(), todo.end(), x) == todo.end()) {
        todo.push_back(x);
      }
    }
    std::vector<Candidate> out(todo.size());
    side_by_side(
        todo.size(), std::max(1u, threads),
        [&](std::size_t i) { out[i] = evaluate_one(todo[i], todo[i] != whole); }, {}, s_.stop);
    for (std::size_t i = 0; i < todo.size(); ++i) add(todo[i], std::move(out[i]));
  }

  // One candidate, evaluated unless it was; true when every target holds there.
  bool holds(double x, bool early = true) {
    if (!at_.contains(x)) add(x, evaluate_one(x, early));
    throw_if_stopped();
    return all_hold(s_.targets, at_.at(x).e);
  }

  // A candidate counts as the simulations a whole evaluation takes, ended early or not,
  // so that the count does not depend on the shortcut; `work` counts what was run.
  void add(double x, Candidate c) {
    simulations_ += design_.rain.size();
    work_ += c.share() * static_cast<double>(design_.rain.size());
    at_.emplace(x, std::move(c));
  }

  // The candidate at x run to its end (one ended early, evaluated again).
  void complete(double x) {
    Candidate& c = at_.at(x);
    if (c.e.complete) return;
    work_ += static_cast<double>(design_.rain.size());
    c = evaluate_one(x, false);
  }

  const Candidate& at(double x) const { return at_.at(x); }
  const std::map<double, Candidate>& all() const { return at_; }
  // The smallest size above x evaluated whole that holds, if any.
  std::pair<double, const Candidate*> held_above(double x) const {
    for (auto it = at_.upper_bound(x); it != at_.end(); ++it) {
      if (all_hold(s_.targets, it->second.e)) return {it->first, &it->second};
    }
    return {0, nullptr};
  }
  const std::vector<Target>& targets() const { return s_.targets; }
  std::size_t simulations() const { return simulations_; }
  double work() const { return work_; }
  bool stopped() const { return s_.stop != nullptr && s_.stop->load(); }
  void throw_if_stopped() const {
    if (stopped()) throw Error("stopped before the work was done");
  }

 private:
  const StudySite& site_;
  const StudyDesign& design_;
  const SizingSettings& s_;
  DecidedEarly decided_;
  std::map<double, Candidate> at_;
  std::size_t simulations_ = 0;
  double work_ = 0;
};

// Where the next candidate goes. A candidate that fails costs the part of the record it
// ran before some target failed for good, one that holds its whole record, so the search
// climbs from the bottom of the range with failing candidates and aims each by what the
// last one showed: an area's overflows and hours ponded fall about as the square of its
// size (the rainfall it takes grows with it), so a count scaled to the whole record tells
// roughly how much larger the garden must be. Once a size holds, the bracket shrinks by a
// step aimed between its ends on the metrics' values there (twice at most: a count moves
// in steps, which no interpolation resolves), then by cuts at 0.4 of it, below the middle
// because failing candidates cost less.
class Search {
 public:
  Search(const SizingSettings& s, double lo, double hi) : s_(s), lo_(lo), hi_(hi) {
    step_ = (hi - lo) / 32;
    least_ = s.tolerance;
  }

  // The next size above a failing `a` while no size is known to hold (hi_ when the aim
  // passes it).
  double climb(const Candidate& at_a, double a) {
    std::optional<double> aim;
    bool blind = false;
    for (const Target& t : s_.targets) {
      const std::optional<bool> k = known(t, at_a);
      if (k && *k) continue;
      const std::optional<double> v = estimate(t, at_a);
      const double goal = aimed_value(t, years_of(at_a));
      const bool upper = t.op == Target::Op::le || t.op == Target::Op::lt;
      if (!area() || !upper || !v || !(*v > goal) || !(goal > 0) || !(a > 0)) {
        blind = true;
        continue;
      }
      const double x = a * std::sqrt(*v / goal);
      aim = aim ? std::max(*aim, x) : x;
    }
    double x = 0;
    if (aim && !blind) {
      // At least a step that doubles each time: a metric that barely moves with the size
      // would otherwise aim just above each failing size in turn.
      x = std::max(*aim, a + least_);
      least_ *= 2;
    } else {
      x = a + step_;
      step_ *= 2;
    }
    return x >= hi_ ? hi_ : x;
  }

  // The next size inside [a, b], a failing and b holding; `above`, when given, the next
  // size evaluated above b that holds.
  double inside(const Candidate& at_a, double a, const Candidate& at_b, double b,
                const std::pair<double, const Candidate*>& above = {0, nullptr}) {
    const double w = b - a;
    if (w > 2 * s_.tolerance && aimed_steps_ < 2) {
      ++aimed_steps_;
      if (const std::optional<double> x = between(at_a, a, at_b, b, above)) {
        if (*x > a + 0.1 * w && *x < b - 0.1 * w) return *x;
      }
    }
    return w > 2 * s_.tolerance ? a + 0.4 * w : a + w / 2;
  }

 private:
  bool area() const { return (s_.vary == Input::Rd || s_.vary == Input::Arg) && lo_ >= 0; }

  // Where the targets that fail at a cross, each interpolated between its values at the
  // two ends (in logarithms of size and value for an area), or, when the failing end does
  // not tell (the longest ponding of a run ended early), extrapolated from the two
  // smallest sizes that hold; the largest of them.
  std::optional<double> between(const Candidate& at_a, double a, const Candidate& at_b, double b,
                                const std::pair<double, const Candidate*>& above) const {
    std::optional<double> aim;
    for (const Target& t : s_.targets) {
      const std::optional<bool> k = known(t, at_a);
      if (k && *k) continue;
      const std::optional<double> va = estimate(t, at_a), vb = estimate(t, at_b);
      if (!vb) return std::nullopt;
      const double goal = aimed_value(t, years_of(at_b));
      double x = 0;
      if (!va) {
        if (above.second == nullptr) return std::nullopt;
        const std::optional<double> vc = estimate(t, *above.second);
        if (!vc || !(*vc != *vb)) return std::nullopt;
        x = b + (goal - *vb) * (above.first - b) / (*vc - *vb);
      } else if (area() && a > 0 && *va >= 0 && *vb >= 0 && goal >= 0) {
        const double years = years_of(at_b);
        const double off = t.metric == "overflows_per_year" && years > 0 ? 1 / years : 1.0;
        const double la = std::log(*va + off), lb = std::log(*vb + off), lg = std::log(goal + off);
        if (!(la != lb)) return std::nullopt;
        x = std::exp(std::log(a) + (std::log(b) - std::log(a)) * (la - lg) / (la - lb));
      } else {
        if (!(*va != *vb)) return std::nullopt;
        x = a + (b - a) * (*va - goal) / (*va - *vb);
      }
      if (!std::isfinite(x)) return std::nullopt;
      aim = aim ? std::max(*aim, x) : x;
    }
    return aim;
  }

  const SizingSettings& s_;
  double lo_, hi_;
  double step_;
  double least_;
  int aimed_steps_ = 0;
};

// The share of a design's samples meeting every target, by size. The same samples are run
// at every size, so that the share moves with the size and not with the draws.
class Shares {
 public:
  Shares(const StudySite& site, std::size_t design, const SizingSettings& s)
      : site_(site), design_(design), s_(s) {}

  void evaluate(const std::vector<double>& sizes, unsigned threads) {
    std::vector<double> todo;
    for (double x : sizes) {
      if (!at_.contains(x) && std::find(todo.begin(), todo.end(), x) == todo.end()) {
        todo.push_back(x);
      }
    }
    const std::size_t n = s_.draws;
    std::vector<char> meets(todo.size() * n, 0);
    std::vector<std::size_t> runs(todo.size() * n, 0);
    side_by_side(
        todo.size() * n, std::max(1u, threads),
        [&](std::size_t i) {
          const DrawnSample drawn = draw_sample(site_, design_, i % n + 1, s_.uncertain, s_.seed);
          Evaluation e = site_.evaluate(drawn.design, Override{s_.vary, todo[i / n]});
          add_year_target_metrics(e, s_.targets);
          meets[i] = all_hold(s_.targets, e) ? 1 : 0;
          runs[i] = e.simulations;
        },
        {}, s_.stop);
    for (std::size_t j = 0; j < todo.size(); ++j) {
      std::size_t met = 0;
      for (std::size_t k = 0; k < n; ++k) {
        met += static_cast<std::size_t>(meets[j * n + k]);
        simulations_ += runs[j * n + k];
      }
      at_.emplace(todo[j], static_cast<double>(met) / static_cast<double>(n));
    }
  }

  double at(double x) const { return at_.at(x); }
  const std::map<double, double>& all() const { return at_; }
  std::size_t simulations() const { return simulations_; }

 private:
  const StudySite& site_;
  std::size_t design_;
  const SizingSettings& s_;
  std::map<double, double> at_;
  std::size_t simulations_ = 0;
};

std::size_t index_in(const StudySite& site, const StudyDesign& design) {
  for (std::size_t d = 0; d < site.designs().size(); ++d) {
    if (&site.designs()[d] == &design) return d;
  }
  throw Error("design '" + design.row.name + "': a reliability sizing needs a design of the site");
}

std::string percent_text(double share) { return number_text(share * 100) + " %"; }

// One sample of a reliability sizing: its draw, its candidates and its bracket (it fails at
// a and holds at b; a below the range when it holds at the low end, b infinite when it
// fails at the top).
struct SampleSearch {
  StudyDesign design;
  std::unique_ptr<Samples> samples;
  std::unique_ptr<Search> search;
  double a = 0, b = kNoSize;

  // One candidate at x inside the bracket.
  void step(double x) { (samples->holds(x) ? b : a) = x; }
  // Every target should switch once as the size grows: a size that holds below one that
  // fails says one does not.
  bool monotone() const {
    bool held = false;
    for (const auto& [x, c] : samples->all()) {
      const bool holds = all_hold(samples->targets(), c.e);
      if (held && !holds && c.e.complete) return false;
      held = held || holds;
    }
    return true;
  }
};

// With the same samples at every size, the share meeting every target at a size is the
// share of samples whose own smallest size is at most that size, and the size sought is the
// P-quantile of theirs. Each sample climbs from the low end (the search's early ends and
// aimed candidates with it) to its first size that holds; then only the samples whose
// bracket reaches into the quantile's are narrowed, all of them one candidate a round,
// until the quantile's bracket (the same quantile of the samples' failing and holding
// ends) is within the tolerance. A sample far from the quantile keeps its first size that
// holds: whether it meets the targets at the size found is known without more runs.
SizingResult size_reliably(const StudySite& site, const StudyDesign& design,
                           const SizingSettings& s, unsigned threads) {
  const auto [lo, hi] = sizing_range(s);
  const double p = *s.reliability;
  const std::size_t d = index_in(site, design);
  const std::size_t n = s.draws;
  SizingSettings alone = s;
  alone.reliability.reset();
  alone.uncertain.clear();
  alone.draws = 0;
  alone.progress = {};
  std::vector<SampleSearch> each(n);
  const unsigned jobs = std::max(1u, threads);
  side_by_side(
      n, jobs,
      // lo and hi copied in: clang 14 cannot capture a structured binding.
      [&, lo = lo, hi = hi](std::size_t k) {
        SampleSearch& one = each[k];
        one.design = draw_sample(site, d, k + 1, s.uncertain, s.seed).design;
        one.samples = std::make_unique<Samples>(site, one.design, alone);
        one.search = std::make_unique<Search>(alone, lo, hi);
        if (one.samples->holds(lo)) {
          one.a = lo - s.tolerance / 2;  // no narrower: nothing below the range is run
          one.b = lo;
          return;
        }
        one.a = lo;
        while (std::isinf(one.b)) {
          const double x = one.search->climb(one.samples->at(one.a), one.a);
          if (x >= hi) {
            if (one.samples->holds(hi, false)) {
              one.b = hi;
            } else {
              one.a = hi;
            }
            break;
          }
          one.step(x);
        }
      },
      {}, s.stop);
  if (s.stop != nullptr && s.stop->load()) throw Error("stopped before the work was done");

  // The fewest samples that make the share (as a share is compared: met / n >= P).
  std::size_t needed = 1;
  while (needed < n && !(static_cast<double>(needed) / static_cast<double>(n) >= p)) ++needed;
  auto quantile = [&](double SampleSearch::*end) {
    std::vector<double> v;
    for (const SampleSearch& one : each) v.push_back(one.*end);
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(needed - 1), v.end());
    return v[needed - 1];
  };
  for (;;) {
    const double qa = quantile(&SampleSearch::a), qb = quantile(&SampleSearch::b);
    if (std::isinf(qb) || qb - qa <= s.tolerance) break;
    std::vector<std::size_t> narrow;
    for (std::size_t k = 0; k < n; ++k) {
      const SampleSearch& one = each[k];
      if (!std::isinf(one.b) && one.b - one.a > s.tolerance && one.a < qb && one.b > qa)
        narrow.push_back(k);
    }
    if (narrow.empty()) break;
    std::vector<char> moved(narrow.size(), 0);
    side_by_side(
        narrow.size(), jobs,
        [&](std::size_t i) {
          SampleSearch& one = each[narrow[i]];
          const double x = one.search->inside(one.samples->at(one.a), one.a, one.samples->at(one.b),
                                              one.b, one.samples->held_above(one.b));
          if (!(x > one.a && x < one.b)) return;
          one.step(x);
          moved[i] = 1;
        },
        {}, s.stop);
    if (s.stop != nullptr && s.stop->load()) throw Error("stopped before the work was done");
    if (std::none_of(moved.begin(), moved.end(), [](char m) { return m != 0; })) break;
  }
  // The share at the size found, exact: the samples whose bracket holds it, run there.
  const double found = quantile(&SampleSearch::b);
  if (!std::isinf(found)) {
    std::vector<std::size_t> across;
    for (std::size_t k = 0; k < n; ++k) {
      if (each[k].a < found && found < each[k].b) across.push_back(k);
    }
    side_by_side(
        across.size(), jobs, [&](std::size_t i) { each[across[i]].step(found); }, {}, s.stop);
    if (s.stop != nullptr && s.stop->load()) throw Error("stopped before the work was done");
  }

  SizingResult r;
  std::size_t simulations = 0, not_monotone = 0;
  double work = 0;
  for (const SampleSearch& one : each) {
    r.sample_sizes.push_back(one.b);
    simulations += one.samples->simulations();
    work += one.samples->work();
    if (!one.monotone()) ++not_monotone;
  }
  const std::string name = input_name(s.vary);
  auto range_text = [lo = lo, hi = hi] {
    return "[" + number_text(lo) + ", " + number_text(hi) + "]";
  };
  r.at = std::isinf(found) ? hi : found;
  r.share = share_within(r.sample_sizes, r.at);
  if (std::isinf(found)) {
    r.note = "no " + name + " in " + range_text() + " has " + percent_text(p) +
             " of the samples meeting every target: at " + number_text(hi) + ", " +
             percent_text(*r.share);
  } else {
    r.size = found;
    if (found <= lo)
      r.note = "the share holds at the low end of the range; a smaller " + name + " may do too";
  }
  if (not_monotone > 0) {
    r.warnings.push_back("design '" + design.row.name + "': in " + std::to_string(not_monotone) +
                         " of the " + std::to_string(n) + " samples a target is not monotone in " +
                         name + " over " + range_text() + "; the size found may not be the " +
                         "smallest");
    r.note += (r.note.empty() ? "" : "; ") +
              std::string("a target is not monotone over the range in some samples");
  }
  // The metrics beside the size are the design's as given, without draws.
  r.evaluation = site.evaluate(design, Override{s.vary, r.at});
  add_year_target_metrics(r.evaluation, s.targets);
  r.simulations = simulations + r.evaluation.simulations;
  r.work = work + static_cast<double>(r.evaluation.simulations);
  return r;
}

// The values a table may leave to the batch, listed after the sizing's own columns (when
// the table has no column for them) so that a reader sees what the designs were run with.
constexpr std::array<Input, 4> kFixedShown = {Input::Krz, Input::Kst, Input::Sd, Input::TribA};

// The unit a value the table leaves to the batch is shown in: the model's, except the
// tributary area, shown as the batch gives it (1,000 m2), so that the table read again
// computes the facility area the same way, to the bit.
std::string shown_unit(Input input, UnitSystem units) {
  return input == Input::TribA ? "m2" : model_unit(input, units);
}

}  // namespace

std::vector<double> shares_at(const StudySite& site, std::size_t design, const SizingSettings& s,
                              const std::vector<double>& sizes, unsigned threads) {
  if (design >= site.designs().size()) throw Error("no design " + std::to_string(design + 1));
  if (s.uncertain.empty() || s.draws == 0)
    throw Error("the share needs uncertain inputs and samples");
  Shares shares(site, design, s);
  shares.evaluate(sizes, threads);
  std::vector<double> out;
  for (double x : sizes) out.push_back(shares.at(x));
  return out;
}

double share_within(const std::vector<double>& sizes, double x) {
  if (sizes.empty()) return 0;
  const auto within = std::count_if(sizes.begin(), sizes.end(), [x](double v) { return v <= x; });
  return static_cast<double>(within) / static_cast<double>(sizes.size());
}

void add_year_target_metrics(Evaluation& e, const std::vector<Target>& targets) {
  e.metrics.service_life = kNoValue;
  e.metrics.p_year_over_overflow_target = kNoValue;
  // Each target that applies per year, with the year's value it holds to.
  std::vector<std::pair<const Target*, double YearRow::*>> per_year;
  bool overflow_target = false;
  for (const Target& t : targets) {
    if (t.metric == "overflows_per_year" || t.metric == "max_overflows_in_a_year") {
      per_year.emplace_back(&t, &YearRow::overflows);
      overflow_target = true;
    } else if (t.metric == "max_ponding_h") {
      per_year.emplace_back(&t, &YearRow::longest_ponding_h);
    } else if (t.metric == "capture_pct") {
      per_year.emplace_back(&t, &YearRow::capture_pct);
    }
  }
  if (per_year.empty() || e.years.empty()) return;
  double over = 0;
  bool failed = false;
  for (const YearRow& y : e.years) {
    bool fails = false, over_overflows = false;
    for (const auto& [t, member] : per_year) {
      if (t->holds(y.*member)) continue;
      fails = true;
      over_overflows = over_overflows || member == &YearRow::overflows;
    }
    if (over_overflows) over += 1;
    if (fails && !failed) {
      failed = true;
      e.metrics.service_life = y.service_year - 1;
    }
  }
  if (overflow_target) {
    e.metrics.p_year_over_overflow_target = over / static_cast<double>(e.years.size());
  }
}

bool Target::holds(double v) const {
  // No year failing is a service life beyond the record: a lower limit on it holds.
  if (metric == "service_life" && std::isnan(v)) v = std::numeric_limits<double>::infinity();
  switch (op) {
    case Op::le:
      return v <= value;
    case Op::lt:
      return v < value;
    case Op::ge:
      return v >= value;
    case Op::gt:
      return v > value;
  }
  return false;
}

Target parse_target(const std::string& written) {
  Target t;
  t.text = trim(written);
  // An operator written backwards, or an equality a size seldom meets exactly, is told as
  // the operator it is, not as part of the metric's name.
  for (const char* wrong : {"=<", "=>", "==", "!="}) {
    const std::size_t w = t.text.find(wrong);
    if (w == std::string::npos) continue;
    const std::string_view op(wrong);
    const std::string meant = op == "=<" ? "<=" : op == "=>" ? ">=" : "<= or >=";
    throw Error("--target '" + t.text + "': '" + std::string(op) +
                "' is not an operator (did you mean " + meant +
                "?); the operators are <=, <, >= and >, e.g. " + t.text.substr(0, w) +
                (op == "=>" ? ">=" : "<=") + t.text.substr(w + 2));
  }
  const std::size_t at = t.text.find_first_of("<>");
  if (at == std::string::npos && t.text.find('=') != std::string::npos) {
    const std::size_t w = t.text.find('=');
    throw Error("--target '" + t.text +
                "': '=' is not an operator (did you mean <=?); the operators are <=, <, >= "
                "and >, e.g. " +
                t.text.substr(0, w) + "<=" + t.text.substr(w + 1));
  }
  if (at == std::string::npos || at == 0) {
    throw Error("--target '" + t.text + "': expected METRIC<=NUMBER (or <, >=, >)");
  }
  const bool equal = at + 1 < t.text.size() && t.text[at + 1] == '=';
  t.op = t.text[at] == '<' ? (equal ? Target::Op::le : Target::Op::lt)
                           : (equal ? Target::Op::ge : Target::Op::gt);
  t.metric = trim(t.text.substr(0, at));
  // A target may name the metric as a table heads it, with its unit (max_ponding_h[h]).
  if (!t.metric.empty() && t.metric.back() == ']') {
    const NameAndUnit named = split_unit(t.metric);
    const OutputField* f = output_field_named(named.name);
    if (f != nullptr &&
        (named.unit == f->unit(UnitSystem::SI) || named.unit == f->unit(UnitSystem::US))) {
      t.metric = named.name;
    }
  }
  const std::string number = trim(t.text.substr(at + (equal ? 2 : 1)));
  const std::vector<std::string>& names = target_names();
  // A pollutant's column (TSS_load_reduction): whether the pollutant is given, the study's
  // check_pollutant_targets says.
  if (std::find(names.begin(), names.end(), t.metric) == names.end() &&
      !pollutant_column_named(t.metric)) {
    std::string list;
    for (std::size_t k = 0; k < metric_names().size(); ++k) {
      list += (k ? ", " : "") + metric_names()[k];
    }
    const std::vector<std::string_view> known(names.begin(), names.end());
    std::string maybe = closest_name(t.metric, known, 4);
    // A pollutant's column misspelt after its name (TSS_load_reducton): the name is the
    // user's, so only the part after it is matched against the pollutant columns.
    for (std::size_t cut = t.metric.find('_'); maybe.empty() && cut != std::string::npos;
         cut = t.metric.find('_', cut + 1)) {
      const std::string row =
          closest_name(std::string_view(t.metric).substr(cut + 1), pollutant_columns(), 4);
      if (!row.empty()) maybe = pollutant_column(t.metric.substr(0, cut), row);
    }
    throw Error("--target '" + t.text + "': unknown metric '" + t.metric + "'" +
                (maybe.empty() ? std::string() : " (did you mean " + maybe + "?)") +
                " (metrics: " + list +
                "; or one of the twelve results, e.g. inot; or a pollutant's column, e.g. "
                "TSS_load_reduction)");
  }
  const std::optional<double> v = parse_number(number);
  if (!v) throw Error("--target '" + t.text + "': '" + number + "' is not a number");
  t.value = *v;
  return t;
}

std::string target_doubt(const Target& t) {
  // An upper limit of a share at most 1 % is a rule someone may mean; a lower one is the
  // fraction (0.8 for 80 %) that every design meets.
  if (t.op != Target::Op::ge && t.op != Target::Op::gt) return {};
  if (!(t.value > 0 && t.value <= 1)) return {};
  const OutputField* f = output_field_named(t.metric);
  if (f == nullptr || std::string_view(f->unit(UnitSystem::SI)) != "%") return {};
  const std::string meant = number_text(std::round(t.value * 1e4) / 1e2);
  return "--target '" + t.text + "': " + number_text(t.value) + " %: a fraction? " + t.metric +
         " is a percentage (" + meant + " for " + meant + " %)";
}

void check_pollutant_targets(const std::vector<Target>& targets,
                             const std::vector<Pollutant>& pollutants) {
  for (const Target& t : targets) {
    const std::optional<PollutantColumn> c = pollutant_column_named(t.metric);
    if (!c) continue;
    bool given = false;
    std::string names;
    for (const Pollutant& p : pollutants) {
      given = given || p.name == c->pollutant;
      names += (names.empty() ? "" : ", ") + p.name;
    }
    if (!given) {
      throw Error("--target '" + t.text + "': no pollutant '" + c->pollutant + "' is given" +
                  (names.empty() ? std::string(" (add --pollutant '" + c->pollutant +
                                               ":emc=...,effluent=...')")
                                 : " (given: " + names + ")"));
    }
  }
}

std::pair<double, double> parse_range(const std::string& text) {
  const std::size_t colon = text.find(':');
  const std::optional<double> lo =
      colon == std::string::npos ? std::nullopt : parse_number(trim(text.substr(0, colon)));
  const std::optional<double> hi =
      colon == std::string::npos ? std::nullopt : parse_number(trim(text.substr(colon + 1)));
  if (!lo || !hi) throw Error("--range '" + text + "': expected LO:HI, two numbers");
  return {*lo, *hi};
}

std::pair<double, double> sizing_range(const SizingSettings& s) {
  const std::string name = input_name(s.vary);
  if (!is_continuous(s.vary)) {
    throw Error("--vary " + name + ": a soil number or the run length is not a size");
  }
  double lo = 1, hi = 50;
  if (s.lo && s.hi) {
    lo = *s.lo;
    hi = *s.hi;
  } else if (s.vary != Input::Rd) {
    throw Error("--vary " + name + " needs --range LO:HI");
  }
  if (!(hi > lo)) {
    throw Error("--range " + number_text(lo) + ":" + number_text(hi) +
                ": empty range (HI must be above LO)");
  }
  if (!(s.tolerance > 0)) {
    throw Error("--tolerance " + number_text(s.tolerance) + ": must be above 0");
  }
  if (s.targets.empty()) throw Error("size needs at least one --target");
  if (!s.uncertain.empty() && !s.reliability) {
    throw Error(
        "--uncertain needs --reliability P, the share of samples that must meet every "
        "target (e.g. 0.9)");
  }
  if (s.reliability) {
    const double p = *s.reliability;
    if (!(p > 0 && p <= 1)) {
      throw Error("--reliability " + number_text(p) + ": a share above 0 and at most 1 (0.9 for " +
                  "90 %)");
    }
    if (s.uncertain.empty()) {
      throw Error(
          "--reliability needs --uncertain inputs, e.g. --uncertain 'Kcz=lognormal(auto,3)'");
    }
    if (s.draws == 0) throw Error("--reliability needs --samples N, the number of samples drawn");
    check_uncertain(s.uncertain);
    for (const Uncertain& x : s.uncertain) {
      const bool area = (x.input == Input::Rd || x.input == Input::Arg) &&
                        (s.vary == Input::Rd || s.vary == Input::Arg);
      if (x.input == s.vary || area) {
        throw Error("--uncertain '" + x.text + "': " + x.name + " is the input sized (--vary " +
                    name + "); it cannot also be uncertain");
      }
    }
  }
  return {lo, hi};
}

SizingSettings sizing_settings(const SizingOptions& o) {
  SizingSettings s;
  const std::optional<Input> vary = input_named(o.vary);
  if (!vary) {
    const std::string maybe = closest_input_name(o.vary);
    throw Error("--vary " + o.vary + ": unknown input" +
                (maybe.empty() ? std::string() : " (did you mean " + maybe + "?)"));
  }
  s.vary = *vary;
  if (o.range) std::tie(s.lo, s.hi) = *o.range;
  s.tolerance = o.tolerance;
  if (!o.uncertain.empty()) {
    // The samples count the draws; no sizes are checked between the range's ends.
    if (!o.samples) throw Error("--uncertain needs --samples N, the number of samples drawn");
    for (const std::string& u : o.uncertain) s.uncertain.push_back(parse_uncertain(u));
    check_sample_count(*o.samples, 0, "--samples");
    s.draws = *o.samples;
    s.seed = o.seed ? parse_seed(*o.seed) : 1;
  } else {
    s.samples = o.samples.value_or(0);
    if (s.samples > kMostSamples) check_sample_count(s.samples, 0, "--samples");
    if (o.seed) throw Error("--seed needs --uncertain");
  }
  s.reliability = o.reliability;
  for (const std::string& t : o.targets) s.targets.push_back(parse_target(t));
  s.jobs = o.jobs;
  s.strict = o.strict;
  s.costs = o.costs;
  if (!o.choose.empty()) {
    if (lower(o.choose) != "cheapest") {
      throw Error("--choose " + o.choose + ": the one choice is cheapest");
    }
    if (!o.costs) throw Error("--choose cheapest needs --costs COSTS.csv, the unit costs");
    s.choose_cheapest = true;
  }
  sizing_range(s);
  return s;
}

SizingResult size_design(const StudySite& site, const StudyDesign& design, const SizingSettings& s,
                         unsigned threads) {
  if (s.reliability) return size_reliably(site, design, s, threads);
  const auto [lo, hi] = sizing_range(s);
  const DesignRow& row = design.row;
  Samples samples(site, design, s);
  // Sizes asked for between the ends, looked at before the search (they may show a target
  // that is not monotone); none by default.
  if (s.samples > 0) {
    std::vector<double> first;
    for (std::size_t k = 1; k <= s.samples; ++k) {
      first.push_back(lo + (hi - lo) * static_cast<double>(k) / static_cast<double>(s.samples + 1));
    }
    samples.evaluate(first, threads, hi);
    samples.throw_if_stopped();
  }

  SizingResult r;
  const std::string name = input_name(s.vary);
  auto range_text = [lo = lo, hi = hi] {
    return "[" + number_text(lo) + ", " + number_text(hi) + "]";
  };
  Search search(s, lo, hi);
  std::optional<double> a, b;  // the largest failing size below the smallest holding one
  auto bracket = [&] {
    a.reset();
    b.reset();
    for (const auto& [x, c] : samples.all()) {
      if (all_hold(s.targets, c.e)) {
        b = x;
        break;
      }
      a = x;
    }
  };
  bracket();
  const bool low_holds = samples.holds(lo);
  if (low_holds) {
    r.size = lo;
    r.at = lo;
    r.note = "every target holds at the low end of the range; a smaller " + name + " may do too";
  } else {
    bracket();
    // Climb until a size holds, the top of the range at the last (whole: when nothing
    // works, its metrics are the answer's).
    while (!b) {
      const double x = search.climb(samples.at(*a), *a);
      if (x >= hi) {
        samples.holds(hi, false);
        samples.complete(hi);
      } else {
        samples.holds(x);
      }
      bracket();
      if (!b && *a >= hi) break;
    }
    if (!b) {
      // The low end run whole too, so that the note's check of monotonicity reads every
      // target at both ends.
      samples.complete(lo);
      std::string failing;
      for (const Target& t : s.targets) {
        const double v = *samples.at(hi).e.value(t.metric);
        if (!t.holds(v))
          failing += (failing.empty() ? "" : "; ") + t.text + " fails (" + number_text(v) + ")";
      }
      r.at = hi;
      r.note =
          "no " + name + " in " + range_text() + " works: at " + number_text(hi) + ", " + failing;
    } else {
      while (*b - *a > s.tolerance) {
        const double x =
            search.inside(samples.at(*a), *a, samples.at(*b), *b, samples.held_above(*b));
        if (!(x > *a && x < *b)) break;
        samples.holds(x);
        bracket();
      }
      r.size = *b;
      r.at = *b;
    }
  }
  // The size evaluated just below the one found (none when the range's low end holds).
  std::optional<double> below_size;
  if (r.size && *r.size != lo) {
    for (const auto& [x, e] : samples.all())
      if (x < *r.size) below_size = x;
  }

  // Each target should switch once, from failing to holding, as the size grows. A
  // candidate ended early tells only the targets it failed for good; it is run whole when
  // it shows one failing above a size where it holds, for the value the warning prints.
  for (const Target& t : s.targets) {
    std::optional<double> held_at;
    std::optional<double> fails_at;
    for (const auto& [x, c] : samples.all()) {
      const std::optional<bool> k = known(t, c);
      if (!k) continue;
      if (*k) {
        if (!held_at) held_at = x;
      } else if (held_at) {
        fails_at = x;
        break;
      }
    }
    if (!fails_at) continue;
    samples.complete(*fails_at);
    const double v = *samples.at(*fails_at).e.value(t.metric);
    r.warnings.push_back("design '" + row.name + "': target " + t.text + " is not monotone in " +
                         name + " over " + range_text() + ": it holds at " + number_text(*held_at) +
                         " but fails at " + number_text(*fails_at) + " (" + number_text(v) +
                         "); the size found may "
                         "not be the smallest");
  }
  if (!r.warnings.empty()) {
    r.note += (r.note.empty() ? "" : "; ") + std::string("a target is not monotone over the range");
  }
  // The targets failing at the size evaluated just below the one found govern it. A
  // candidate ended early there names those it had failed for good; a target it left
  // unknown would fail there too only if its own size lay within the tolerance of this one,
  // and running the candidate whole to tell would cost a sizing a whole run more.
  if (below_size) {
    const Candidate& c = samples.at(*below_size);
    for (const Target& t : s.targets) {
      const std::optional<bool> k = known(t, c);
      if (k && !*k) r.governing += (r.governing.empty() ? "" : "; ") + t.text;
    }
  }
  r.evaluation = samples.at(r.at).e;
  r.simulations = samples.simulations();
  r.work = samples.work();
  return r;
}

namespace {

// The threads one design's sizing takes: with fewer designs than threads, each design's
// evaluations share the rest.
unsigned threads_per_design(const SizingSettings& s, std::size_t designs) {
  return std::max<unsigned>(
      1, threads_for_jobs(s.jobs) / static_cast<unsigned>(std::max<std::size_t>(designs, 1)));
}

SizingResult size_listed(const StudySite& site, const SizingSettings& s, std::size_t i) {
  const std::vector<StudyDesign>& designs = site.designs();
  SizingResult r;
  in_list(designs[i], i,
          [&] { r = size_design(site, designs[i], s, threads_per_design(s, designs.size())); });
  return r;
}

}  // namespace

void check_targets_apply(const StudySite& site, const std::vector<Target>& targets) {
  auto named = [](const StudyDesign& d) {
    return d.row.name.empty() ? std::string("the design") : "design '" + d.row.name + "'";
  };
  for (const Target& t : targets) {
    const bool storm_metric = t.metric == "drawdown_h" || t.metric == "storm_overflow_depth";
    const bool day_metric = t.metric == "max_overflows_in_a_year" || t.metric == "p85_day_depth" ||
                            t.metric == "p90_day_depth" || t.metric == "p95_day_depth" ||
                            t.metric == "storm_capture_pct" || t.metric == "p90_storm_capture_pct";
    if (!storm_metric && !day_metric) continue;
    for (const StudyDesign& d : site.designs()) {
      bool storm = false, record = false;
      for (const Rain& rain : d.rain) {
        if (!rain.record) continue;
        (rain.record->design_storm ? storm : record) = true;
      }
      if (storm_metric && !storm) {
        throw Error("--target '" + t.text + "': " + t.metric + " is a design storm's metric, and " +
                        named(d) +
                        " runs on no design-storm record (make one with rain --design-storm)",
                    d.table->path, d.row.line);
      }
      if (day_metric && !record) {
        throw Error("--target '" + t.text + "': " + t.metric +
                        " counts the rain days and years of a record, and " + named(d) +
                        " runs on design storms alone (add a record of rain)",
                    d.table->path, d.row.line);
      }
    }
  }
}

std::vector<SizingResult> size_designs(const StudySite& site, const SizingSettings& s) {
  sizing_range(s);
  check_targets_apply(site, s.targets);
  std::vector<SizingResult> out(site.designs().size());
  // A design's sizing splits its evaluations across the same threads (threads_per_design).
  side_by_side(
      out.size(), threads_for_jobs(s.jobs),
      [&](std::size_t i) { out[i] = size_listed(site, s, i); }, s.progress, s.stop,
      ItemsSplit::yes);
  return out;
}

std::vector<std::string> sizing_header(const DesignTable& table, const SizingSettings& s) {
  std::vector<std::string> h;
  // A table that is a study's own (a SIZING.csv sized again) gives its designs; its old
  // outputs are left out.
  for (const Column& c : table.columns) {
    if (c.kind != Column::Kind::output) h.push_back(c.header);
  }
  if (table.column_of(s.vary) == nullptr) {
    const std::string unit = table.unit_of(s.vary);
    h.push_back(std::string(input_name(s.vary)) + (unit.empty() ? "" : "[" + unit + "]"));
  }
  for (const std::string& c : facility_header(table.units)) h.push_back(c);
  for (const std::string& m : metric_header(table.units, pollutant_names(table.pollutants)))
    h.push_back(m);
  if (s.reliability) h.emplace_back("p_meets_targets");
  if (!s.reliability) h.emplace_back("governing_target");  // a share joins the targets
  h.emplace_back("simulations");
  h.emplace_back("note");
  for (const Input input : kFixedShown) {
    if (table.column_of(input) != nullptr) continue;
    const std::string unit = shown_unit(input, table.units);
    h.push_back(std::string(input_name(input)) + (unit.empty() ? "" : "[" + unit + "]"));
  }
  if (s.costs) {
    for (const std::string& c : cost_header(*s.costs, table.units)) h.push_back(c);
  }
  if (s.choose_cheapest) h.emplace_back(output_field("chosen").name);
  return h;
}

std::vector<std::string> sizing_row(const DesignTable& table, const DesignRow& row,
                                    const SizingSettings& s, const SizingResult& r) {
  std::vector<std::string> cells;
  const std::string size = r.size ? number_text(*r.size) : "";
  const std::size_t k = table.column_index(s.vary);
  for (std::size_t c = 0; c < table.columns.size(); ++c) {
    if (table.columns[c].kind != Column::Kind::output)
      cells.push_back(c == k ? size : row.cells[c]);
  }
  if (k >= table.columns.size()) cells.push_back(size);
  for (const std::string& c : facility_cells(r.evaluation, table.units)) cells.push_back(c);
  for (const std::string& c : metric_cells(r.evaluation)) cells.push_back(c);
  if (s.reliability) cells.push_back(r.share ? number_text(*r.share) : "");
  if (!s.reliability) cells.push_back(r.governing);
  cells.push_back(std::to_string(r.simulations));
  cells.push_back(r.note);
  for (const Input input : kFixedShown) {
    if (table.column_of(input) != nullptr) continue;
    cells.push_back(number_text(input == Input::TribA ? *design_field(input).batch_value()
                                                      : design_value(r.evaluation.inputs, input)));
  }
  if (s.costs) {
    // A design without a size has no cost: the top of the range it was run at is no design.
    std::vector<std::string> c = cost_cells(*s.costs, r.evaluation.inputs, table.units);
    for (std::string& cell : c) cells.push_back(r.size ? std::move(cell) : std::string());
  }
  if (s.choose_cheapest) cells.emplace_back();  // size_command fills it in
  return cells;
}

std::string sizing_samples_path(const std::string& output) {
  const std::filesystem::path out(output);
  return (out.parent_path() / (out.stem().string() + "_samples" + out.extension().string()))
      .string();
}

std::vector<std::string> sizing_samples_header(const DesignTable& table, const SizingSettings& s) {
  const std::string unit = table.unit_of(s.vary);
  return {"name", "sample",
          std::string(input_name(s.vary)) + (unit.empty() ? "" : "[" + unit + "]")};
}

std::vector<CostOption> cost_options(const DesignTable& table, const SizingSettings& s,
                                     const std::vector<SizingResult>& results) {
  std::vector<CostOption> options;
  for (std::size_t i = 0; i < results.size(); ++i) {
    const SizingResult& r = results[i];
    CostOption o;
    o.site = i < table.rows.size() ? table.rows[i].site : std::string();
    o.met = r.size.has_value();
    o.life_cycle_cost =
        s.costs ? cost_of(*s.costs, r.evaluation.inputs, table.units).life_cycle : kNoValue;
    options.push_back(std::move(o));
  }
  return options;
}

bool size_command(const std::string& designs, const std::string& output,
                  const TableOptions& options, const std::string& soils,
                  const SizingSettings& settings,
                  const std::function<void(const std::string&)>& warn, const std::string& per_year,
                  const ItemEngine& engine, const std::function<void(const std::string&)>& told) {
  std::unique_ptr<const DesignTable> table;
  std::unique_ptr<const StudySite> site;
  // On every process that sizes designs: the checks and the inputs read.
  const ItemPrepare prepare = [&] {
    sizing_range(settings);
    table = std::make_unique<const DesignTable>(read_design_table(designs, options));
    if (settings.vary == Input::Rd && table->column_of(Input::Arg) != nullptr) {
      throw Error("--vary Rd: the table gives the facility area as Arg; vary Arg, or give Rd",
                  table->path, 1);
    }
    if (settings.vary == Input::Arg && table->column_of(Input::Rd) != nullptr) {
      throw Error("--vary Arg: the table gives the facility area as Rd; vary Rd, or give Arg",
                  table->path, 1);
    }
    std::vector<std::string> inputs = {designs};
    site = open_study_site(*table, soils, output, inputs);
    if (!per_year.empty()) check_per_year_output(per_year, output, inputs);
    if (settings.reliability) {
      check_not_an_input(sizing_samples_path(output), inputs, "the samples' sizes");
    }
    check_targets_apply(*site, settings.targets);
    report_doubts(*site, settings.strict, warn);
    ItemWork work;
    work.count = site->designs().size();
    work.compute = [&](std::size_t i) { return sizing_bytes(size_listed(*site, settings, i)); };
    work.progress = settings.progress;
    work.stop = settings.stop;
    work.splits = true;  // threads_per_design
    return work;
  };
  const unsigned jobs = threads_for_jobs(settings.jobs);
  const std::optional<std::vector<std::string>> computed =
      engine ? engine(settings.jobs, prepare) : compute_items_here(jobs, prepare);
  if (!computed) return false;
  std::vector<SizingResult> results;
  for (const std::string& bytes : *computed) results.push_back(sizing_from_bytes(bytes));
  std::vector<std::vector<std::string>> rows;
  for (std::size_t i = 0; i < results.size(); ++i) {
    for (const std::string& w : results[i].warnings) warn(w);
    rows.push_back(sizing_row(*table, table->rows[i], settings, results[i]));
  }
  std::string choice;
  if (settings.choose_cheapest) {
    const std::vector<CostOption> priced = cost_options(*table, settings, results);
    const std::vector<SiteChoice> choices = cheapest_per_site(priced);
    const std::vector<std::string> chosen = chosen_cells(choices, rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i].back() = chosen[i];
    std::vector<std::string> names;
    for (const DesignRow& row : table->rows) names.push_back(row.name);
    choice = choice_text(choices, names, priced, settings.costs->currency);
  }
  write_study_table(output, StudyKind::sizing, sizing_header(*table, settings), rows);
  if (settings.reliability) {
    std::vector<std::vector<std::string>> sizes;
    for (std::size_t i = 0; i < results.size(); ++i) {
      for (std::size_t k = 0; k < results[i].sample_sizes.size(); ++k) {
        const double x = results[i].sample_sizes[k];
        sizes.push_back({table->rows[i].name, std::to_string(k + 1),
                         std::isinf(x) ? std::string() : number_text(x)});
      }
    }
    write_study_table(sizing_samples_path(output), StudyKind::designs,
                      sizing_samples_header(*table, settings), sizes);
  }
  if (told && !choice.empty()) told(choice);
  if (!per_year.empty()) {
    std::vector<std::vector<std::string>> years;
    for (std::size_t i = 0; i < results.size(); ++i) {
      for (auto& r : per_year_rows(table->rows[i].name, results[i].evaluation)) {
        years.push_back(std::move(r));
      }
    }
    write_study_table(per_year, StudyKind::per_year,
                      per_year_header(table->units, pollutant_names(table->pollutants)), years);
  }
  return true;
}

}  // namespace pondara::studies
