#include "shell/studies/sizing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "platform/delimited.h"
#include "platform/error.h"
#include "platform/text.h"
#include "shell/batch/parallel_runs.h"

namespace pondara::studies {

namespace {

// Evaluations of one design by size, shared by the threads sizing it.
class Samples {
 public:
  Samples(const StudySite& site, const StudyDesign& design, Input vary,
          const std::atomic<bool>* stop)
      : site_(site), design_(design), vary_(vary), stop_(stop) {}

  // Evaluates the sizes not yet evaluated, on up to `threads` threads.
  void evaluate(const std::vector<double>& sizes, unsigned threads) {
    std::vector<double> todo;
    for (double x : sizes) {
      if (!at_.contains(x) && std::find(todo.begin(), todo.end(), x) == todo.end()) {
        todo.push_back(x);
      }
    }
    std::vector<Evaluation> out(todo.size());
    side_by_side(
        todo.size(), std::max(1u, threads),
        [&](std::size_t i) {
          out[i] = site_.evaluate(design_, Override{vary_, todo[i]});
        },
        {}, stop_);
    for (std::size_t i = 0; i < todo.size(); ++i) {
      simulations_ += out[i].simulations;
      at_.emplace(todo[i], std::move(out[i]));
    }
  }

  const Evaluation& at(double x) const { return at_.at(x); }
  const std::map<double, Evaluation>& all() const { return at_; }
  std::size_t simulations() const { return simulations_; }

 private:
  const StudySite& site_;
  const StudyDesign& design_;
  Input vary_;
  const std::atomic<bool>* stop_;
  std::map<double, Evaluation> at_;
  std::size_t simulations_ = 0;
};

bool all_hold(const std::vector<Target>& targets, const Evaluation& e) {
  return std::all_of(targets.begin(), targets.end(),
                     [&](const Target& t) { return t.holds(*e.value(t.metric)); });
}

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
          const Evaluation e = site_.evaluate(drawn.design, Override{s_.vary, todo[i / n]});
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

SizingResult size_reliably(const StudySite& site, const StudyDesign& design,
                           const SizingSettings& s, unsigned threads) {
  const auto [lo, hi] = sizing_range(s);
  const double p = *s.reliability;
  Shares shares(site, index_in(site, design), s);
  std::vector<double> first = {lo, hi};
  for (std::size_t k = 1; k <= s.samples; ++k) {
    first.push_back(lo + (hi - lo) * static_cast<double>(k) / static_cast<double>(s.samples + 1));
  }
  shares.evaluate(first, threads);
  auto reaches = [&](double x) { return shares.at(x) >= p; };

  SizingResult r;
  const std::string name = input_name(s.vary);
  auto range_text = [&] { return "[" + number_text(lo) + ", " + number_text(hi) + "]"; };
  if (!reaches(hi)) {
    r.at = hi;
    r.note = "no " + name + " in " + range_text() + " has " + percent_text(p) +
             " of the samples meeting every target: at " + number_text(hi) + ", " +
             percent_text(shares.at(hi));
  } else if (reaches(lo)) {
    r.size = lo;
    r.at = lo;
    r.note = "the share holds at the low end of the range; a smaller " + name + " may do too";
  } else {
    double a = lo, b = hi;
    for (const auto& [x, share] : shares.all()) {
      if (share >= p) {
        b = x;
        break;
      }
      a = x;
    }
    while (b - a > s.tolerance) {
      const double mid = a + (b - a) / 2;
      if (mid <= a || mid >= b) break;
      shares.evaluate({mid}, threads);
      (reaches(mid) ? b : a) = mid;
    }
    r.size = b;
    r.at = b;
  }
  // With the same samples at every size, a share that falls as the size grows means a
  // target that does not improve with the size.
  double best = -1, best_at = lo;
  for (const auto& [x, share] : shares.all()) {
    if (share < best) {
      r.warnings.push_back("design '" + design.row.name + "': the share meeting every target " +
                           "falls from " + percent_text(best) + " at " + number_text(best_at) +
                           " to " + percent_text(share) + " at " + number_text(x) + " " + name +
                           "; the size found may not be the smallest");
      r.note +=
          (r.note.empty() ? "" : "; ") + std::string("the share is not monotone over the range");
      break;
    }
    best = share;
    best_at = x;
  }
  r.share = shares.at(r.at);
  // The metrics beside the size are the design's as given, without draws.
  r.evaluation = site.evaluate(design, Override{s.vary, r.at});
  r.simulations = shares.simulations() + r.evaluation.simulations;
  return r;
}

// The values a table may leave to the batch, listed after the sizing's own columns (when
// the table has no column for them) so that a reader sees what the designs were run with.
constexpr std::array<Input, 4> kFixedShown = {Input::Krz, Input::Kst, Input::Sd, Input::TribA};

}  // namespace

bool Target::holds(double v) const {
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
  const std::size_t at = t.text.find_first_of("<>");
  if (at == std::string::npos || at == 0) {
    throw Error("--target '" + t.text + "': expected METRIC<=NUMBER (or <, >=, >)");
  }
  const bool equal = at + 1 < t.text.size() && t.text[at + 1] == '=';
  t.op = t.text[at] == '<' ? (equal ? Target::Op::le : Target::Op::lt)
                           : (equal ? Target::Op::ge : Target::Op::gt);
  t.metric = trim(t.text.substr(0, at));
  const std::string number = trim(t.text.substr(at + (equal ? 2 : 1)));
  const std::vector<std::string>& names = target_names();
  if (std::find(names.begin(), names.end(), t.metric) == names.end()) {
    std::string list;
    for (std::size_t k = 0; k < metric_names().size(); ++k) {
      list += (k ? ", " : "") + metric_names()[k];
    }
    const std::vector<std::string_view> known(names.begin(), names.end());
    const std::string maybe = closest_name(t.metric, known, 4);
    throw Error("--target '" + t.text + "': unknown metric '" + t.metric + "'" +
                (maybe.empty() ? std::string() : " (did you mean " + maybe + "?)") +
                " (metrics: " + list + "; or one of the twelve results, e.g. inot)");
  }
  const std::optional<double> v = parse_number(number);
  if (!v) throw Error("--target '" + t.text + "': '" + number + "' is not a number");
  t.value = *v;
  return t;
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

SizingResult size_design(const StudySite& site, const StudyDesign& design, const SizingSettings& s,
                         unsigned threads) {
  if (s.reliability) return size_reliably(site, design, s, threads);
  const auto [lo, hi] = sizing_range(s);
  const DesignRow& row = design.row;
  Samples samples(site, design, s.vary, s.stop);
  std::vector<double> first = {lo, hi};
  for (std::size_t k = 1; k <= s.samples; ++k) {
    first.push_back(lo + (hi - lo) * static_cast<double>(k) / static_cast<double>(s.samples + 1));
  }
  samples.evaluate(first, threads);

  SizingResult r;
  const std::string name = input_name(s.vary);
  auto range_text = [&] { return "[" + number_text(lo) + ", " + number_text(hi) + "]"; };
  if (!all_hold(s.targets, samples.at(hi))) {
    std::string failing;
    for (const Target& t : s.targets) {
      const double v = *samples.at(hi).value(t.metric);
      if (!t.holds(v))
        failing += (failing.empty() ? "" : "; ") + t.text + " fails (" + number_text(v) + ")";
    }
    r.at = hi;
    r.note =
        "no " + name + " in " + range_text() + " works: at " + number_text(hi) + ", " + failing;
  } else if (all_hold(s.targets, samples.at(lo))) {
    r.size = lo;
    r.at = lo;
    r.note = "every target holds at the low end of the range; a smaller " + name + " may do too";
  } else {
    // The bracket: the smallest sample where every target holds and the sample below it.
    double a = lo, b = hi;
    for (const auto& [x, e] : samples.all()) {
      if (all_hold(s.targets, e)) {
        b = x;
        break;
      }
      a = x;
    }
    while (b - a > s.tolerance) {
      const double mid = a + (b - a) / 2;
      if (mid <= a || mid >= b) break;
      samples.evaluate({mid}, 1);
      (all_hold(s.targets, samples.at(mid)) ? b : a) = mid;
    }
    r.size = b;
    r.at = b;
  }

  // Each target should switch once, from failing to holding, as the size grows.
  for (const Target& t : s.targets) {
    std::optional<double> held_at;
    for (const auto& [x, e] : samples.all()) {
      const double v = *e.value(t.metric);
      if (t.holds(v)) {
        if (!held_at) held_at = x;
      } else if (held_at) {
        r.warnings.push_back("design '" + row.name + "': target " + t.text +
                             " is not monotone in " + name + " over " + range_text() +
                             ": it holds at " + number_text(*held_at) + " but fails at " +
                             number_text(x) + " (" + number_text(v) +
                             "); the size found may "
                             "not be the smallest");
        break;
      }
    }
  }
  if (!r.warnings.empty()) {
    r.note += (r.note.empty() ? "" : "; ") + std::string("a target is not monotone over the range");
  }
  r.evaluation = samples.at(r.at);
  r.simulations = samples.simulations();
  return r;
}

std::vector<SizingResult> size_designs(const StudySite& site, const SizingSettings& s) {
  sizing_range(s);
  const std::vector<StudyDesign>& designs = site.designs();
  std::vector<SizingResult> out(designs.size());
  const unsigned threads = threads_for_jobs(s.jobs);
  // With fewer designs than threads, each design's first evaluations share the rest.
  const unsigned per_design = std::max<unsigned>(
      1, threads / static_cast<unsigned>(std::max<std::size_t>(designs.size(), 1)));
  side_by_side(
      designs.size(), threads,
      [&](std::size_t i) {
        in_list(designs[i], i, [&] { out[i] = size_design(site, designs[i], s, per_design); });
      },
      s.progress, s.stop);
  return out;
}

std::vector<std::string> sizing_header(const DesignTable& table, const SizingSettings& s) {
  std::vector<std::string> h;
  for (const Column& c : table.columns) h.push_back(c.header);
  if (table.column_of(s.vary) == nullptr) {
    const std::string unit = table.unit_of(s.vary);
    h.push_back(std::string(input_name(s.vary)) + (unit.empty() ? "" : "[" + unit + "]"));
  }
  for (const std::string& m : metric_header()) h.push_back(m);
  if (s.reliability) h.emplace_back("p_meets_targets");
  h.emplace_back("simulations");
  h.emplace_back("note");
  for (const Input input : kFixedShown) {
    if (table.column_of(input) != nullptr) continue;
    const std::string unit = model_unit(input, table.units);
    h.push_back(std::string(input_name(input)) + (unit.empty() ? "" : "[" + unit + "]"));
  }
  return h;
}

std::vector<std::string> sizing_row(const DesignTable& table, const DesignRow& row,
                                    const SizingSettings& s, const SizingResult& r) {
  std::vector<std::string> cells = row.cells;
  const std::string size = r.size ? number_text(*r.size) : "";
  const std::size_t k = table.column_index(s.vary);
  if (k < cells.size()) {
    cells[k] = size;
  } else {
    cells.push_back(size);
  }
  for (const std::string& c : metric_cells(r.evaluation)) cells.push_back(c);
  if (s.reliability) cells.push_back(r.share ? number_text(*r.share) : "");
  cells.push_back(std::to_string(r.simulations));
  cells.push_back(r.note);
  for (const Input input : kFixedShown) {
    if (table.column_of(input) == nullptr) {
      cells.push_back(number_text(design_value(r.evaluation.inputs, input)));
    }
  }
  return cells;
}

void size_command(const std::string& designs, const std::string& output,
                  const TableOptions& options, const std::string& soils,
                  const SizingSettings& settings,
                  const std::function<void(const std::string&)>& warn,
                  const std::string& per_year) {
  sizing_range(settings);
  const DesignTable table = read_design_table(designs, options);
  if (settings.vary == Input::Rd && table.column_of(Input::Arg) != nullptr) {
    throw Error("--vary Rd: the table gives the facility area as Arg; vary Arg, or give Rd",
                table.path, 1);
  }
  if (settings.vary == Input::Arg && table.column_of(Input::Rd) != nullptr) {
    throw Error("--vary Arg: the table gives the facility area as Rd; vary Rd, or give Arg",
                table.path, 1);
  }
  std::vector<std::string> inputs = {designs};
  check_not_an_input(output, inputs, "the output");
  const StudySite site(table, soils);
  for (const std::string& f : site.input_files()) inputs.push_back(f);
  check_not_an_input(output, inputs, "the output");
  if (!per_year.empty()) check_per_year_output(per_year, output, inputs);
  report_doubts(site, settings.strict, warn);
  const std::vector<SizingResult> results = size_designs(site, settings);
  std::vector<std::vector<std::string>> rows;
  for (std::size_t i = 0; i < results.size(); ++i) {
    for (const std::string& w : results[i].warnings) warn(w);
    rows.push_back(sizing_row(table, table.rows[i], settings, results[i]));
  }
  write_csv_file(output, sizing_header(table, settings), rows);
  if (!per_year.empty()) {
    std::vector<std::vector<std::string>> years;
    for (std::size_t i = 0; i < results.size(); ++i) {
      for (auto& r : per_year_rows(table.rows[i].name, results[i].evaluation)) {
        years.push_back(std::move(r));
      }
    }
    write_csv_file(per_year, per_year_header(table.units), years);
  }
}

}  // namespace pondara::studies
