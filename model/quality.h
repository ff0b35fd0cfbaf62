#pragma once
// Water quality: the load of a pollutant each flow path carries, from the water balance's
// flows of every step and a concentration on each path. Runoff and the rain on the facility
// bring their event-mean concentrations in; overflow leaves untreated, at the concentration
// of the step's inflow; the water that passes the media (underdrain, recharge below the
// facility) leaves treated, at a fixed effluent concentration or the mixed inflow's less a
// removal. What neither overflow nor underdrain carries out stays with the facility.
//
// Concentrations are mg/L (= g/m3) in both unit systems, loads kg (lb in US tables).

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pondara {

// 1 lb in kg, exactly.
inline constexpr double kKgPerLb = 0.45359237;

struct Pollutant {
  std::string name;                // a plain identifier: TSS, TP, Zn
  double emc_impervious = 0;       // runoff of the impervious area [mg/L]
  double emc_pervious = 0;         // runoff of the pervious area [mg/L]
  double emc_rain = 0;             // rain on the facility itself [mg/L]
  std::optional<double> effluent;  // treated water's concentration [mg/L], or
  std::optional<double> removal;   // the share of the inflow concentration removed [%]
};

// Throws Error naming the pollutant and key: a name that is not a plain identifier (a
// letter or '_' first, then letters, digits or '_'), a concentration that is negative or
// not finite, a removal outside 0 to 100, both or neither of effluent and removal, a name
// given twice.
void check_pollutants(std::span<const Pollutant> pollutants);

// The loads of one pollutant over a run (or a part of it) [kg].
struct Loads {
  double in = 0;          // runoff and rain on the facility
  double overflow = 0;    // over the rim, untreated
  double underdrain = 0;  // through the underdrain, treated
  double to_soil = 0;     // with the recharge below the facility, treated (part of retained)
  // Volumes the loads came with [m3], for the flow-weighted concentrations.
  double inflow_volume = 0, outflow_volume = 0;

  double out() const { return overflow + underdrain; }
  double retained() const { return in - out(); }
  // (in - out) / in [%]; 0 without inflow load.
  double reduction_pct() const { return in > 0 ? (in - out()) / in * 100 : 0; }
  // out / (overflow + underdrain volume) [mg/L]; 0 without outflow.
  double outflow_emc() const { return outflow_volume > 0 ? out() * 1000 / outflow_volume : 0; }
  void add(const Loads& other);
};

// One pollutant's loads over the whole run and over each period the caller asked for.
struct PollutantLoads {
  std::string name;
  Loads total;
  std::vector<Loads> per_period;  // as LoadOptions::period_starts_h, when given
};

// What a run with pollutants is asked for.
struct LoadOptions {
  std::span<const Pollutant> pollutants = {};  // none: no loads, and the run costs nothing more
  // Hours (from the record's start, ascending, the first 0) where periods start: a step
  // belongs to the period of the hour its flows are booked in, as the hourly record books
  // them (the step ending at t in hour ceil(t) - 1). Empty: the whole run alone.
  std::vector<double> period_starts_h = {};
};

// The per-step book the time loop keeps for LoadOptions: one call a step, with the step's
// flows as rates over the facility [cm/h].
class LoadBook {
 public:
  LoadBook(const LoadOptions& options, double area_m2, double dt_h);
  // The step starting at t [h]: inflow from rain on the facility, impervious and pervious
  // runoff (their sum is the step's inflow), overflow, underdrain and recharge.
  void step(double t, double rain, double impervious, double pervious, double overflow,
            double underdrain, double recharge);
  std::vector<PollutantLoads> loads() const;

 private:
  struct Tracked {
    const Pollutant* p;
    double in_g = 0, in_m3 = 0;  // the inflow so far, fully mixed in the media
    Loads total;                 // in g while running
    std::vector<Loads> per_period;
  };
  std::vector<Tracked> tracked_;
  std::vector<double> starts_;
  std::size_t period_ = 0;
  double m3_per_rate_;  // cm/h over the facility for one step -> m3
};

}  // namespace pondara
