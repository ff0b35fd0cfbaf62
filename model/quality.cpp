#include "model/quality.h"

#include <charconv>
#include <cmath>

#include "platform/error.h"
#include "platform/text.h"

namespace pondara {

namespace {

std::string shortest(double v) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, v).ptr;
  return std::string(text, end);
}

bool plain_identifier(const std::string& name) {
  if (name.empty()) return false;
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!letter(name.front())) return false;
  for (char c : name) {
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

}  // namespace

void check_pollutants(std::span<const Pollutant> pollutants) {
  for (std::size_t k = 0; k < pollutants.size(); ++k) {
    const Pollutant& p = pollutants[k];
    if (!plain_identifier(p.name)) {
      throw Error("pollutant '" + p.name +
                  "': the name must be a plain identifier (a letter or '_' first, then letters, "
                  "digits or '_'), e.g. TSS or TP");
    }
    auto refuse = [&](const char* key, const std::string& why) {
      throw Error("pollutant '" + p.name + "': " + key + " " + why);
    };
    const std::pair<const char*, double> concentrations[] = {{"emc_impervious", p.emc_impervious},
                                                             {"emc_pervious", p.emc_pervious},
                                                             {"emc_rain", p.emc_rain},
                                                             {"effluent", p.effluent.value_or(0)}};
    for (const auto& [key, c] : concentrations) {
      if (!std::isfinite(c) || c < 0) {
        refuse(key,
               "= " + shortest(c) + ": a concentration must be a finite number of mg/L, 0 or more");
      }
    }
    if (p.removal && !(*p.removal >= 0 && *p.removal <= 100)) {
      refuse("removal", "= " + shortest(*p.removal) + ": must be a percentage from 0 to 100");
    }
    if (p.effluent && p.removal) {
      throw Error(
          "pollutant '" + p.name +
          "': give effluent or removal, not both (the treated water leaves at one of them)");
    }
    if (!p.effluent && !p.removal) {
      throw Error("pollutant '" + p.name +
                  "': give effluent=C (mg/L) or removal=R (%) for the water the media treats; "
                  "neither is assumed");
    }
    for (std::size_t j = 0; j < k; ++j) {
      // TSS and Tss would head columns a reader cannot tell apart at a glance.
      if (pollutants[j].name == p.name) {
        throw Error("pollutant '" + p.name + "' is given twice");
      }
      if (lower(pollutants[j].name) == lower(p.name)) {
        throw Error("pollutant '" + p.name + "' is given twice (as '" + pollutants[j].name +
                    "'; names differing only in case are one pollutant)");
      }
    }
  }
}

void Loads::add(const Loads& o) {
  in += o.in;
  overflow += o.overflow;
  underdrain += o.underdrain;
  to_soil += o.to_soil;
  inflow_volume += o.inflow_volume;
  outflow_volume += o.outflow_volume;
}

LoadBook::LoadBook(const LoadOptions& options, double area_m2, double dt_h)
    : starts_(options.period_starts_h), m3_per_rate_(area_m2 * dt_h / 100) {
  for (const Pollutant& p : options.pollutants) {
    Tracked t{&p, 0, 0, {}, std::vector<Loads>(starts_.size())};
    tracked_.push_back(std::move(t));
  }
}

void LoadBook::step(double t, double rain, double impervious, double pervious, double overflow,
                    double underdrain, double recharge) {
  // The hour the hourly record books the step in; periods only move forward.
  const double hour = std::fmax(0.0, std::ceil(t) - 1);
  while (period_ + 1 < starts_.size() && hour >= starts_[period_ + 1]) ++period_;
  const double v_in = (rain + impervious + pervious) * m3_per_rate_;
  const double v_over = overflow * m3_per_rate_;
  const double v_ud = underdrain * m3_per_rate_;
  const double v_soil = recharge * m3_per_rate_;
  for (Tracked& k : tracked_) {
    const Pollutant& p = *k.p;
    // mg/L is g/m3: the loads are in g until loads() gives them.
    const double in =
        (rain * p.emc_rain + impervious * p.emc_impervious + pervious * p.emc_pervious) *
        m3_per_rate_;
    k.in_g += in;
    k.in_m3 += v_in;
    // Before the first inflow, the media's water is taken at the impervious runoff's. Most
    // steps neither overflow nor drain; they skip the divisions, whose products are 0.
    auto mixed = [&] { return k.in_m3 > 0 ? k.in_g / k.in_m3 : p.emc_impervious; };
    const double c_in = v_over == 0 ? 0 : v_in > 0 ? in / v_in : mixed();
    const double treated = p.effluent                 ? *p.effluent
                           : v_ud == 0 && v_soil == 0 ? 0
                                                      : mixed() * (1 - *p.removal / 100);
    Loads step;
    step.in = in;
    step.overflow = v_over * c_in;
    step.underdrain = v_ud * treated;
    step.to_soil = v_soil * treated;
    step.inflow_volume = v_in;
    step.outflow_volume = v_over + v_ud;
    k.total.add(step);
    if (!k.per_period.empty()) k.per_period[period_].add(step);
  }
}

std::vector<PollutantLoads> LoadBook::loads() const {
  auto in_kg = [](Loads l) {
    l.in /= 1000;
    l.overflow /= 1000;
    l.underdrain /= 1000;
    l.to_soil /= 1000;
    return l;
  };
  std::vector<PollutantLoads> out;
  for (const Tracked& k : tracked_) {
    PollutantLoads p{k.p->name, in_kg(k.total), {}};
    for (const Loads& l : k.per_period) p.per_period.push_back(in_kg(l));
    out.push_back(std::move(p));
  }
  return out;
}

}  // namespace pondara
