#include "shell/studies/sampling.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <limits>
#include <memory>
#include <string_view>

#include "platform/error.h"
#include "shell/studies/pollutants.h"
#include "platform/text.h"

namespace pondara::studies {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct NamedDistribution {
  const char* name;
  Distribution distribution;
  std::size_t parameters;
  const char* form;
};
constexpr NamedDistribution kDistributions[] = {
    {"normal", Distribution::normal, 2, "normal(mean,sd)"},
    {"lognormal", Distribution::lognormal, 2, "lognormal(median,gsd)"},
    {"uniform", Distribution::uniform, 2, "uniform(lo,hi)"},
    {"triangular", Distribution::triangular, 3, "triangular(lo,mode,hi)"},
};

std::string distribution_list() {
  std::string list;
  for (const NamedDistribution& d : kDistributions)
    list += (list.empty() ? "" : ", ") + std::string(d.form);
  return list;
}

// SplitMix64's finaliser: every bit of the input reaches every bit of the output.
std::uint64_t mix(std::uint64_t z) {
  z += 0x9e3779b97f4a7c15ULL;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// FNV-1a of the name: the draws of an input do not depend on what else is uncertain.
std::uint64_t name_key(const std::string& name) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (const char c : name) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  return h;
}

double triangular_cdf(double x, double lo, double mode, double hi) {
  if (x <= lo) return 0;
  if (x >= hi) return 1;
  if (x <= mode) return (x - lo) * (x - lo) / ((hi - lo) * (mode - lo));
  return 1 - (hi - x) * (hi - x) / ((hi - lo) * (hi - mode));
}

double triangular_quantile(double u, double lo, double mode, double hi) {
  if (u < (mode - lo) / (hi - lo)) return lo + std::sqrt(u * (hi - lo) * (mode - lo));
  return hi - std::sqrt((1 - u) * (hi - lo) * (hi - mode));
}

}  // namespace

Uncertain parse_uncertain(const std::string& written) {
  Uncertain x;
  x.text = trim(written);
  const std::string where = "--uncertain '" + x.text + "': ";
  const std::size_t eq = x.text.find('=');
  if (eq == std::string::npos) {
    throw Error(where + "expected NAME=DIST(...), e.g. Kcz=lognormal(auto,3); distributions: " +
                distribution_list());
  }
  const std::string name = trim(x.text.substr(0, eq));
  if (const std::optional<Input> input = input_named(name)) {
    x.input = *input;
    x.name = input_name(*input);
    const std::optional<ValueRange>& range = design_field(*input).range;
    if (*input == Input::rundays || (range && range->whole)) {
      throw Error(where + x.name +
                  " cannot be uncertain: soil numbers and the run length take no distribution");
    }
  } else if (const std::size_t dot = name.find('.'); dot != std::string::npos) {
    x.pollutant = trim(name.substr(0, dot));
    x.key = trim(name.substr(dot + 1));
    x.name = x.pollutant + "." + x.key;
    if (x.pollutant.empty()) {
      throw Error(where + "no pollutant before '.': POLLUTANT.KEY, e.g. TSS.emc");
    }
    const auto* end = std::end(kPollutantKeys);
    if (std::find_if(std::begin(kPollutantKeys), end, [&](const char* k) { return x.key == k; }) ==
        end) {
      std::vector<std::string_view> keys(std::begin(kPollutantKeys), end);
      const std::string near = closest_name(x.key, keys, 4);
      throw Error(where + "pollutant '" + x.pollutant + "': unknown key '" + x.key + "'" +
                  (near.empty() ? "" : " (did you mean '" + near + "'?)") +
                  "; POLLUTANT.KEY takes emc, emc_impervious, emc_pervious, emc_rain, effluent "
                  "or removal");
    }
  } else {
    std::vector<std::string_view> names(design_input_names().begin(), design_input_names().end());
    const std::string near = closest_name(name, names, 4);
    throw Error(where + "unknown name '" + name + "'" +
                (near.empty() ? "" : " (did you mean '" + near + "'?)") +
                "; a design input, rain_scale or POLLUTANT.KEY (TSS.emc)");
  }
  const std::string dist = trim(x.text.substr(eq + 1));
  const std::size_t open = dist.find('(');
  if (open == std::string::npos || dist.back() != ')') {
    throw Error(where + "expected DIST(...) after '=': " + distribution_list());
  }
  const std::string dist_name = lower(trim(dist.substr(0, open)));
  const NamedDistribution* named = nullptr;
  for (const NamedDistribution& d : kDistributions) {
    if (dist_name == d.name) named = &d;
  }
  if (named == nullptr) {
    std::vector<std::string_view> names;
    for (const NamedDistribution& d : kDistributions) names.emplace_back(d.name);
    const std::string near = closest_name(dist_name, names, 4);
    throw Error(where + "unknown distribution '" + dist_name + "'" +
                (near.empty() ? "" : " (did you mean '" + near + "'?)") +
                "; the distributions: " + distribution_list());
  }
  x.distribution = named->distribution;
  std::vector<std::string> parts;
  const std::string inside = dist.substr(open + 1, dist.size() - open - 2);
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = inside.find(',', start);
    parts.push_back(trim(inside.substr(start, comma - start)));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (parts.size() != named->parameters) {
    throw Error(where + named->form + " takes " + std::to_string(named->parameters) +
                " parameters, not " + std::to_string(parts.size()));
  }
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k == 0 && x.distribution == Distribution::lognormal && lower(parts[k]) == "auto") {
      if (x.input != Input::Kcz) {
        throw Error(where + "auto takes the median from the soils table: only Kcz has one");
      }
      x.median_auto = true;
      x.parameters.push_back(std::numeric_limits<double>::quiet_NaN());
      continue;
    }
    const std::optional<double> v = parse_number(parts[k]);
    if (!v || !std::isfinite(*v)) {
      throw Error(where + "'" + parts[k] + "' is not a number (" + named->form + ")" +
                  (lower(parts[k]) == "auto"
                       ? std::string("; auto, the soils table's Ksat, is the median of a "
                                     "lognormal: Kcz=lognormal(auto,GSD)")
                       : std::string()));
    }
    x.parameters.push_back(*v);
  }
  const std::vector<double>& p = x.parameters;
  switch (x.distribution) {
    case Distribution::normal:
      if (!(p[1] > 0)) throw Error(where + "the sd must be above 0");
      break;
    case Distribution::lognormal:
      if (!x.median_auto && !(p[0] > 0)) throw Error(where + "the median must be above 0");
      if (!(p[1] > 1)) {
        throw Error(where +
                    "the geometric standard deviation gsd must be above 1 (3: a factor of "
                    "3 either side of the median holds about 68 % of the values)");
      }
      break;
    case Distribution::uniform:
      if (!(p[0] < p[1])) throw Error(where + "lo must be below hi");
      break;
    case Distribution::triangular:
      if (!(p[0] < p[2])) throw Error(where + "lo must be below hi");
      if (!(p[0] <= p[1] && p[1] <= p[2])) throw Error(where + "the mode must lie from lo to hi");
      break;
  }
  return x;
}

void check_uncertain(const std::vector<Uncertain>& uncertain) {
  for (std::size_t i = 0; i < uncertain.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (uncertain[i].name == uncertain[j].name) {
        throw Error("--uncertain '" + uncertain[i].text + "': " + uncertain[i].name +
                    " is already uncertain ('" + uncertain[j].text + "')");
      }
    }
    const bool area = uncertain[i].input == Input::Rd || uncertain[i].input == Input::Arg;
    for (std::size_t j = 0; j < i && area; ++j) {
      if (uncertain[j].input == Input::Rd || uncertain[j].input == Input::Arg) {
        throw Error("--uncertain '" + uncertain[i].text +
                    "': Rd and Arg both give the facility area; make one of them uncertain");
      }
    }
  }
}

double unit_draw(std::uint64_t seed, std::size_t design, std::size_t sample,
                 const std::string& name) {
  const std::uint64_t key = mix(mix(mix(mix(seed) ^ static_cast<std::uint64_t>(design)) ^
                                    static_cast<std::uint64_t>(sample)) ^
                                name_key(name));
  // The top 53 bits, centred in their interval: never 0, never 1.
  return (static_cast<double>(key >> 11) + 0.5) * 0x1p-53;
}

double normal_cdf(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

double normal_quantile(double p) {
  if (!(p > 0)) return -kInf;
  if (!(p < 1)) return kInf;
  // Acklam's rational approximation (relative error below 1.2e-9), then one step of
  // Halley's method on the distribution function, which brings it to double precision.
  static constexpr double a[] = {-3.969683028665376e+01, 2.209460984245205e+02,
                                 -2.759285104469687e+02, 1.383577518672690e+02,
                                 -3.066479806614716e+01, 2.506628277459239e+00};
  static constexpr double b[] = {-5.447609879822406e+01, 1.615858368580409e+02,
                                 -1.556989798598866e+02, 6.680131188771972e+01,
                                 -1.328068155288572e+01};
  static constexpr double c[] = {-7.784894002430293e-03, -3.223964580411365e-01,
                                 -2.400758277161838e+00, -2.549732539343734e+00,
                                 4.374664141464968e+00,  2.938163982698783e+00};
  static constexpr double d[] = {7.784695709041462e-03, 3.224671290700398e-01,
                                 2.445134137142996e+00, 3.754408661907416e+00};
  constexpr double p_low = 0.02425;
  double x = 0;
  if (p < p_low) {
    const double q = std::sqrt(-2 * std::log(p));
    x = (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
        ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
  } else if (p <= 1 - p_low) {
    const double q = p - 0.5;
    const double r = q * q;
    x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
        (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
  } else {
    const double q = std::sqrt(-2 * std::log(1 - p));
    x = -(((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
        ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
  }
  const double e = normal_cdf(x) - p;
  const double u = e * std::sqrt(2 * std::numbers::pi) * std::exp(x * x / 2);
  return x - u / (1 + x * u / 2);
}

double draw_value(const Uncertain& x, double u, const DrawRange& range, double median) {
  const std::vector<double>& p = x.parameters;
  const double a = range.low, b = range.high;
  auto no_weight = [&] {
    std::string allowed = (range.low_open ? "above " : "from ") + number_text(a);
    allowed += std::isinf(b) ? "" : (range.low_open ? " and at most " : " to ") + number_text(b);
    return Error("--uncertain '" + x.text + "': the distribution puts no weight on the values " +
                 x.name + " may take (" + allowed + ")");
  };
  double v = 0;
  switch (x.distribution) {
    case Distribution::normal: {
      const double fa = std::isinf(a) ? 0 : normal_cdf((a - p[0]) / p[1]);
      const double fb = std::isinf(b) ? 1 : normal_cdf((b - p[0]) / p[1]);
      if (!(fb > fa)) throw no_weight();
      v = p[0] + p[1] * normal_quantile(fa + u * (fb - fa));
      break;
    }
    case Distribution::lognormal: {
      const double m = x.median_auto ? median : p[0];
      const double s = std::log(p[1]);
      const double fa = a > 0 ? normal_cdf(std::log(a / m) / s) : 0;
      const double fb = std::isinf(b) ? 1 : (b > 0 ? normal_cdf(std::log(b / m) / s) : 0);
      if (!(fb > fa)) throw no_weight();
      v = m * std::exp(s * normal_quantile(fa + u * (fb - fa)));
      break;
    }
    case Distribution::uniform: {
      const double lo = std::max(p[0], a), hi = std::min(p[1], b);
      if (!(hi > lo)) throw no_weight();
      v = lo + u * (hi - lo);
      break;
    }
    case Distribution::triangular: {
      const double fa = triangular_cdf(a, p[0], p[1], p[2]);
      const double fb = triangular_cdf(b, p[0], p[1], p[2]);
      if (!(fb > fa)) throw no_weight();
      v = triangular_quantile(fa + u * (fb - fa), p[0], p[1], p[2]);
      break;
    }
  }
  // Rounding may land on or past an end.
  v = std::min(v, b);
  if (v < a || (range.low_open && v <= a)) v = range.low_open ? std::nextafter(a, kInf) : a;
  return v;
}

DrawRange draw_range(const Uncertain& x, const DesignTable& table) {
  if (x.key == "removal") return {0, false, 100};
  if (!x.input) return {0, false, kInf};
  const DesignField& f = design_field(*x.input);
  if (!f.range) return {-kInf, false, kInf};
  // Every unit a table gives is a multiple of the model's: the ends scale.
  const double per = model_units_per(table, *x.input);
  return {f.range->low / per, f.range->low_open, f.range->high / per};
}

std::string draw_unit(const Uncertain& x, const DesignTable& table) {
  if (!x.pollutant.empty()) return x.key == "removal" ? "%" : "mg/L";
  return x.input ? table.unit_of(*x.input) : std::string();
}

namespace {

// Kcz auto: the native soil's conductivity, in the unit the design gives Kcz in.
double soil_median(const StudySite& site, const StudyDesign& design) {
  const DesignTable& table = *design.table;
  DesignRow row = design.row;
  row.kcz_auto = true;
  row.value[static_cast<std::size_t>(Input::Kcz)] = std::nullopt;
  return model_inputs_of(table, row, site.soils()).Kcz / model_units_per(table, Input::Kcz);
}

// A drawn concentration or removal in place of the given one.
void draw_into(std::vector<Pollutant>& pollutants, const Uncertain& x, double v) {
  for (Pollutant& p : pollutants) {
    if (p.name != x.pollutant) continue;
    if ((x.key == "effluent" && !p.effluent) || (x.key == "removal" && !p.removal)) {
      throw Error("--uncertain '" + x.text + "': pollutant '" + p.name + "' is given with " +
                  (p.effluent ? "effluent" : "removal") + ", not " + x.key);
    }
    if (x.key == "emc") p.emc_impervious = p.emc_pervious = v;
    if (x.key == "emc_impervious") p.emc_impervious = v;
    if (x.key == "emc_pervious") p.emc_pervious = v;
    if (x.key == "emc_rain") p.emc_rain = v;
    if (x.key == "effluent") p.effluent = v;
    if (x.key == "removal") p.removal = v;
    return;
  }
  std::string given;
  for (const Pollutant& p : pollutants) given += (given.empty() ? "" : ", ") + p.name;
  throw Error("--uncertain '" + x.text + "': no pollutant '" + x.pollutant + "' is given" +
              (given.empty() ? " (--pollutant '" + x.pollutant + ":emc=...,effluent=...')"
                             : " (given: " + given + ")"));
}

}  // namespace

std::vector<double> drawn_values(const StudySite& site, std::size_t d, std::size_t k,
                                 const std::vector<Uncertain>& uncertain, std::uint64_t seed) {
  const StudyDesign& base = site.designs().at(d);
  std::vector<double> values;
  try {
    for (const Uncertain& x : uncertain) {
      const double median = x.median_auto ? soil_median(site, base) : 0;
      values.push_back(
          draw_value(x, unit_draw(seed, d, k, x.name), draw_range(x, *base.table), median));
    }
  } catch (const Error& e) {
    if (!e.file().empty() || base.row.name.empty()) throw;
    throw Error("design '" + base.row.name + "': " + e.what(), base.table->path, base.row.line);
  }
  return values;
}

DrawnSample draw_sample(const StudySite& site, std::size_t d, std::size_t k,
                        const std::vector<Uncertain>& uncertain, std::uint64_t seed) {
  const StudyDesign& base = site.designs().at(d);
  DrawnSample out{drawn_values(site, d, k, uncertain, seed), base};
  for (std::size_t j = 0; j < uncertain.size(); ++j) {
    const Uncertain& x = uncertain[j];
    const double v = out.values[j];
    if (!x.pollutant.empty()) {
      draw_into(out.design.pollutants, x, v);
      continue;
    }
    out.design.row.value[static_cast<std::size_t>(*x.input)] = v;
    if (*x.input == Input::Kcz) out.design.row.kcz_auto = false;
    // A facility area given as Rd would take precedence over the drawn one.
    if (*x.input == Input::Arg) out.design.row.value[static_cast<std::size_t>(Input::Rd)] = {};
  }
  return out;
}

std::uint64_t parse_seed(const std::string& text) {
  // The one count rule: a seed past 2^64 - 1 is refused, not wrapped or taken as 0.
  const std::optional<std::uint64_t> seed = parse_count(trim(text));
  if (!seed) throw Error("--seed '" + text + "': a whole number from 0 to 18446744073709551615");
  return *seed;
}

void check_sample_count(std::uint64_t samples, std::size_t designs, const std::string& option) {
  if (samples < 1 || samples > kMostSamples) {
    throw Error(option + " " + std::to_string(samples) + ": a whole number from 1 to " +
                std::to_string(kMostSamples));
  }
  if (designs > 0 && samples > kMostSampleRows / designs) {
    throw Error(option + " " + std::to_string(samples) + " for " + std::to_string(designs) +
                " designs makes more than the " + std::to_string(kMostSampleRows) +
                " rows a study holds: give " + option + " at most " +
                std::to_string(kMostSampleRows / designs) + " (or split the designs)");
  }
}

}  // namespace pondara::studies
