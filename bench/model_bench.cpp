// Benchmarks of a run of the model and of its parts, with the floor a run is measured
// against: the soil functions of a step alone. All inputs are fixed (the bundled record
// and a fixed design), and every benchmark folds its results into a digest that it hands
// to the benchmark library, so the compiler cannot drop the work.
//
//   pondara_bench                            # all of them
//   pondara_bench --benchmark_min_time=0.01  # a quick pass (CI)
//   PONDARA_BENCH_PLAIN_MALLOC=1 pondara_bench  # with the allocator's default thresholds
//
// Each benchmark reports "per_step", the time of one 15-minute step, so the run and the
// floor compare directly.

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/forcing.h"
#include "model/io/pondara_files.h"
#include "model/io/soils_reader.h"
#include "model/units.h"
#include "model/loop/green_ampt.h"
#include "model/loop/soil_column.h"
#include "model/loop/soil_functions.h"
#include "model/pondara.h"
#include "model/setup.h"
#include "model/soils_table.h"
#include "shell/batch/memory_reuse.h"
#include "shell/batch/rainfall.h"
#include "platform/ode.h"

namespace {

using namespace pondara;

const std::string kExamples = PONDARA_EXAMPLES_DIR;
const std::string kRecord = kExamples + "/rain_columbus_1993.txt";
const std::string kSoils = kExamples + "/soilsQAV.txt";
constexpr std::size_t kHoursPerYear = 8760;

// One year of the bundled record, in cm.
std::shared_ptr<const RainfallRecord> one_year() {
  static const std::shared_ptr<const RainfallRecord> record =
      read_rainfall(kRecord, rainfall_records_needed(365), UnitSystem::SI);
  return record;
}

// The one-year record repeated `years` times with times running on: year y holds the
// record's hours 0..8759 at y * 8760 + hour, and the last record closes the span.
std::shared_ptr<const RainfallRecord> repeated(std::size_t years) {
  const RainfallRecord& year = *one_year();
  auto m = std::make_shared<RainfallRecord>();
  const std::size_t rows = years * kHoursPerYear + 1;
  for (std::size_t r = 0; r < rows; ++r) {
    const std::size_t src = r == rows - 1 ? kHoursPerYear : r % kHoursPerYear;
    m->time.push_back(static_cast<double>(r));
    m->precipitation.push_back(year.precipitation[src]);
    m->pet.push_back(year.pet[src]);
  }
  return m;
}

// A typical design: storage layer, underdrain, half the tributary area impervious.
ModelInputs typical_design(std::shared_ptr<const RainfallRecord> record, double years) {
  ModelInputs in;
  in.nprecip = std::move(record);
  in.rundays = 365 * years;
  in.avet = 0.3;
  in.dmin = 15;
  in.Srz = 60;
  in.St = 30;
  in.Nsoilnumber = 6;
  in.Kcz = 0.15;
  in.Urate = 2.5;
  in.CN = 80;
  in.EIA = 50;
  in.TribA = 1000;
  in.Arg = 80;
  return in;
}

const SoilsTable& soils() {
  static const SoilsTable table = read_soils_table(kSoils);
  return table;
}

std::size_t steps_of(const ModelInputs& in) {
  return make_time_grid(in.rundays, in.nprecip->time.back()).m;
}

void report_steps(benchmark::State& state, std::size_t steps) {
  state.counters["steps"] = static_cast<double>(steps);
  state.counters["per_step"] =
      benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

double digest(const RunResults& r) {
  double d = 0;
  for (double x : r.as_array()) d += x;
  return d;
}

// A whole run of the model: set-up, forcing, the time loop and the totals, from a record
// in memory and a soils table read once, so no file is touched while timing.
void run_years(benchmark::State& state, std::shared_ptr<const RainfallRecord> record,
               double years) {
  const ModelInputs in = typical_design(std::move(record), years);
  SimulationOptions opt;
  opt.pi = circle_constant(UnitSystem::SI);
  double d = 0;
  for (auto _ : state) {
    d += digest(results_of(simulate(in, *in.nprecip, soils(), opt)));
    benchmark::DoNotOptimize(d);
  }
  report_steps(state, steps_of(in));
}

void BM_OneYearRun(benchmark::State& state) { run_years(state, one_year(), 1); }
BENCHMARK(BM_OneYearRun)->Unit(benchmark::kMillisecond);

void BM_TenYearRun(benchmark::State& state) { run_years(state, repeated(10), 10); }
BENCHMARK(BM_TenYearRun)->Unit(benchmark::kMillisecond);

// The one-year run booking the loads of three pollutants (model/quality.h): what water
// quality adds to a run, against BM_OneYearRun.
void BM_OneYearRunWithThreePollutants(benchmark::State& state) {
  const ModelInputs in = typical_design(one_year(), 1);
  const std::vector<Pollutant> pollutants = {{"TSS", 58, 58, 0, 10.0, std::nullopt},
                                             {"TP", 0.27, 0.3, 0.02, std::nullopt, 45.0},
                                             {"Zn", 0.116, 0.05, 0, 0.02, std::nullopt}};
  SimulationOptions opt;
  opt.pi = circle_constant(UnitSystem::SI);
  opt.loads.pollutants = pollutants;
  double d = 0;
  for (auto _ : state) {
    const RunDetails run = simulate(in, *in.nprecip, soils(), opt);
    d += digest(results_of(run)) + run.loads.front().total.out();
    benchmark::DoNotOptimize(d);
  }
  report_steps(state, steps_of(in));
}
BENCHMARK(BM_OneYearRunWithThreePollutants)->Unit(benchmark::kMillisecond);

// A one-year run as the batch driver makes it: the model entry, which also reads the soils
// table file (the rainfall record comes from the driver's cache, as here).
void BM_OneYearRunWithSoilsFile(benchmark::State& state) {
  const ModelInputs in = typical_design(one_year(), 1);
  ModelEnvironment env;
  env.soils_table = kSoils;
  double d = 0;
  for (auto _ : state) {
    d += digest(pondara::pondara(in, env));
    benchmark::DoNotOptimize(d);
  }
  report_steps(state, steps_of(in));
}
BENCHMARK(BM_OneYearRunWithSoilsFile)->Unit(benchmark::kMillisecond);

// The design the speed targets are set on: Des Moines 2005 (a dry year) with a 60 cm
// storage layer over clay loam and an underdrain (examples/designs.txt, its sixth run),
// one year. Its layers drain or dry on nearly every step, so nearly every step evaluates
// all three conductivities afresh: the soil functions' powers are most of its time.
void BM_DesMoines2005Year(benchmark::State& state) {
  static const std::shared_ptr<const RainfallRecord> record = read_rainfall(
      kExamples + "/rain_desmoines_2005.txt", rainfall_records_needed(365), UnitSystem::SI);
  ModelInputs in = typical_design(record, 1);
  in.Srz = 90;
  in.St = 60;
  in.Nsoilnumber = 8;
  in.Kcz = 0.1;
  in.Urate = 1;
  in.CN = 75;
  in.EIA = 50;
  in.Arg = 120;
  SimulationOptions opt;
  opt.pi = circle_constant(UnitSystem::SI);
  double d = 0;
  long evaluations = 0;
  for (auto _ : state) {
    const RunDetails run = simulate(in, *in.nprecip, soils(), opt);
    evaluations = run.loop.work.soil_evaluations;
    d += digest(results_of(run));
    benchmark::DoNotOptimize(d);
  }
  state.counters["soil_evaluations"] = static_cast<double>(evaluations);
  report_steps(state, steps_of(in));
}
BENCHMARK(BM_DesMoines2005Year)->Unit(benchmark::kMillisecond);

// The set-up of a one-year run alone: layers, grid, storms and inflow.
void BM_SetUp(benchmark::State& state) {
  const ModelInputs in = typical_design(one_year(), 1);
  double d = 0;
  for (auto _ : state) {
    const RunSetup s = set_up_run(in, soils(), circle_constant(UnitSystem::SI));
    const Forcing fc = build_forcing(in, *in.nprecip, s);
    d += fc.inp[fc.grid.m / 2] + fc.Dbasin + s.udiam;
    benchmark::DoNotOptimize(d);
  }
  report_steps(state, steps_of(in));
}
BENCHMARK(BM_SetUp)->Unit(benchmark::kMillisecond);

// The floor: the soil functions every step must evaluate (the relative conductivity of the
// three layers), over as many steps as a one-year run takes, at water contents that sweep
// each layer's range the way a wetting and drying column does.
void BM_Floor(benchmark::State& state) {
  const ModelInputs in = typical_design(one_year(), 1);
  const RunSetup s = set_up_run(in, soils(), circle_constant(UnitSystem::SI));
  const SoilLayers& L = s.layers;
  const std::size_t steps = steps_of(in);
  std::vector<std::array<double, 3>> theta(steps);
  for (std::size_t k = 0; k < steps; ++k) {
    // A fixed walk in (0.02, 0.98) of each layer's effective range.
    const double u = 0.02 + 0.96 * static_cast<double>((k * 7919) % 1000) / 1000.0;
    for (int i = 0; i < 3; ++i) theta[k][i] = L.NRES[i] + u * (L.NSAT[i] - L.NRES[i]);
  }
  double d = 0;
  for (auto _ : state) {
    for (std::size_t k = 0; k < steps; ++k) {
      for (int i = 0; i < 3; ++i) {
        d += relcond(theta[k][i], L.AA[i], L.N[i], L.NRES[i], L.NSAT[i]);
      }
    }
    benchmark::DoNotOptimize(d);
  }
  report_steps(state, steps);
}
BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond);

// The floor's contents through the column's own evaluation (percolation_rates), which
// interleaves the three layers' powers; against BM_Floor, what that overlap saves. Every
// content differs from the step before, so nothing is reused.
void BM_FloorColumn(benchmark::State& state) {
  const ModelInputs in = typical_design(one_year(), 1);
  const RunSetup s = set_up_run(in, soils(), circle_constant(UnitSystem::SI));
  const ColumnParameters p = ColumnParameters::from(s, in.Srz, in.Arg, 0.25);
  const SoilLayers& L = s.layers;
  const std::size_t steps = steps_of(in);
  std::vector<std::array<double, 3>> theta(steps);
  for (std::size_t k = 0; k < steps; ++k) {
    const double u = 0.02 + 0.96 * static_cast<double>((k * 7919) % 1000) / 1000.0;
    for (int i = 0; i < 3; ++i) theta[k][i] = L.NRES[i] + u * (L.NSAT[i] - L.NRES[i]);
  }
  SoilColumn c;
  double d = 0;
  for (auto _ : state) {
    for (std::size_t k = 0; k < steps; ++k) {
      c.theta_RZ = theta[k][0];
      c.theta_TZ = theta[k][1];
      c.theta_CZ = theta[k][2];
      percolation_rates(c, p);
      d += c.perc1 / L.KSAT[0] + c.perc2 / L.KSAT[1] + c.perc3 / L.KSAT[2];
    }
    benchmark::DoNotOptimize(d);
  }
  report_steps(state, steps);
}
BENCHMARK(BM_FloorColumn)->Unit(benchmark::kMillisecond);

// Designs that pond often over a real year (Des Moines 1990, a wet year): small facilities
// over slow native soils, with and without storage layer and underdrain. Ponded steps
// integrate the Green-Ampt equation and saturated layers hold still for hours, so this set
// weighs what the typical design above barely touches.
std::vector<ModelInputs> ponding_designs() {
  static const std::shared_ptr<const RainfallRecord> record = read_rainfall(
      kExamples + "/rain_desmoines_1990.txt", rainfall_records_needed(365), UnitSystem::SI);
  struct Site {
    double Nsoil, Kcz, Rd, St, Urate;
  };
  const Site sites[] = {{11, 0.03, 5, 0, 0}, {11, 0.03, 8, 30, 0}, {9, 0.06, 10, 45, 2.5},
                        {8, 0.10, 5, 0, 0},  {7, 0.10, 8, 30, 0},  {4, 0.34, 6, 0, 1}};
  std::vector<ModelInputs> out;
  for (const Site& site : sites) {
    ModelInputs in = typical_design(record, 1);
    in.Nsoilnumber = site.Nsoil;
    in.Kcz = site.Kcz;
    in.St = site.St;
    in.Urate = site.Urate;
    in.EIA = 70;
    in.Arg = site.Rd / 100 * 1000;
    out.push_back(in);
  }
  return out;
}

void BM_PondingDesignsYear(benchmark::State& state) {
  const std::vector<ModelInputs> designs = ponding_designs();
  SimulationOptions opt;
  std::size_t steps = 0;
  for (const ModelInputs& in : designs) steps += steps_of(in);
  double d = 0;
  for (auto _ : state) {
    for (const ModelInputs& in : designs) {
      d += digest(results_of(simulate(in, *in.nprecip, soils(), opt)));
    }
    benchmark::DoNotOptimize(d);
  }
  report_steps(state, steps);
}
BENCHMARK(BM_PondingDesignsYear)->Unit(benchmark::kMillisecond);

// The work the method requires over the heavy year, bare: the relative conductivities the
// ponding designs evaluate and the Dormand-Prince stages of their Green-Ampt integrations,
// counted from real runs of them (LoopOutcome::work) and replayed that many times without
// the rest of a step. The conductivities at contents sweeping each layer's range (as the
// floor); the integrations over a 15-minute step with each design's root-zone Ks and a
// suction term of a few centimetres ponded, as many as it takes to make the run's count of
// right-hand-side evaluations (each integration takes at least ten steps of six).
// BM_PondingDesignsYear against this is the distance to what the method needs.
void BM_HeavyYearMethodFloor(benchmark::State& state) {
  struct Replay {
    SoilLayers L;
    double Ks = 0, A = 0;
    long soil_evaluations = 0, integrator_evaluations = 0;
  };
  std::vector<Replay> replays;
  std::size_t steps = 0;
  long soil_run = 0, evaluations_run = 0, integrations_run = 0;
  for (const ModelInputs& in : ponding_designs()) {
    steps += steps_of(in);
    const RunDetails run = simulate(in, *in.nprecip, soils(), SimulationOptions{});
    Replay r;
    r.L = run.setup.layers;
    r.Ks = r.L.KSAT[0];
    const double theta_ini = 0.5 * (r.L.NRES[0] + r.L.NSAT[0]);
    r.A = (std::fabs(run.setup.hwf) + 0.5 * in.dmin) * (r.L.NSAT[0] - theta_ini);
    r.soil_evaluations = run.loop.work.soil_evaluations;
    r.integrator_evaluations = run.loop.work.integrator_evaluations;
    soil_run += r.soil_evaluations;
    evaluations_run += r.integrator_evaluations;
    integrations_run += run.loop.work.integrations;
    replays.push_back(r);
  }
  double d = 0;
  long evaluations_replayed = 0;
  for (auto _ : state) {
    evaluations_replayed = 0;
    for (const Replay& r : replays) {
      const SoilLayers& L = r.L;
      for (long k = 0; k < r.soil_evaluations; ++k) {
        const int i = static_cast<int>(k % 3);
        const double u = 0.02 + 0.96 * static_cast<double>((k * 7919) % 1000) / 1000.0;
        d +=
            relcond(L.NRES[i] + u * (L.NSAT[i] - L.NRES[i]), L.AA[i], L.N[i], L.NRES[i], L.NSAT[i]);
      }
      const double Ks = r.Ks, A = r.A;
      long done = 0;
      for (long k = 0; done < r.integrator_evaluations; ++k) {
        const double F0 = 0.5 + static_cast<double>((k * 7919) % 1000) / 50.0;  // 0.5 - 20.5 cm
        const double t0 = 0.25 * static_cast<double>(k % 35040);
        OdeStats stats;
        d += ode45_final([Ks, A](double t, double F) { return iga(t, F, Ks, A); }, t0, t0 + 0.25,
                         F0, {}, &stats);
        done += stats.evaluations;
      }
      evaluations_replayed += done;
    }
    benchmark::DoNotOptimize(d);
  }
  state.counters["soil_evaluations"] = static_cast<double>(soil_run);
  state.counters["integrations"] = static_cast<double>(integrations_run);
  state.counters["rhs_run"] = static_cast<double>(evaluations_run);
  state.counters["rhs_replayed"] = static_cast<double>(evaluations_replayed);
  report_steps(state, steps);
}
BENCHMARK(BM_HeavyYearMethodFloor)->Unit(benchmark::kMillisecond);

// Reading a 50-year hourly file (made from the bundled record in a temporary directory)
// against running the model over it.
class FiftyYears : public benchmark::Fixture {
 public:
  void SetUp(const benchmark::State&) override {
    if (!path_.empty()) return;
    path_ = (std::filesystem::temp_directory_path() /
             ("pondara_bench_50y_" + std::to_string(std::random_device{}()) + ".txt"))
                .string();
    const std::shared_ptr<const RainfallRecord> m = repeated(50);
    std::ofstream out(path_);
    if (!out) throw std::runtime_error("cannot write " + path_);
    out << "time_h\tprecip_mm\tpet_mm\n";
    char line[96];
    for (std::size_t r = 0; r < m->size(); ++r) {
      // The record in mm, as the bundled files hold it.
      std::snprintf(line, sizeof line, "%zu\t%.3f\t%.4f\n", r, m->precipitation[r] * 10,
                    m->pet[r] * 10);
      out << line;
    }
  }
  ~FiftyYears() override {
    if (!path_.empty()) std::filesystem::remove(path_);
  }

 protected:
  std::string path_;
};

BENCHMARK_DEFINE_F(FiftyYears, Read)(benchmark::State& state) {
  const std::size_t records = rainfall_records_needed(365 * 50);
  double d = 0;
  for (auto _ : state) {
    d += read_rainfall(path_, records, UnitSystem::SI)->pet.back();
    benchmark::DoNotOptimize(d);
  }
  state.counters["records"] = static_cast<double>(records);
}
BENCHMARK_REGISTER_F(FiftyYears, Read)->Unit(benchmark::kMillisecond);

BENCHMARK_DEFINE_F(FiftyYears, Run)(benchmark::State& state) {
  run_years(state, read_rainfall(path_, rainfall_records_needed(365 * 50), UnitSystem::SI), 50);
}
BENCHMARK_REGISTER_F(FiftyYears, Run)->Unit(benchmark::kMillisecond);

}  // namespace

// The runs are measured as the batch driver makes them, with freed memory kept for the next
// run; PONDARA_BENCH_PLAIN_MALLOC=1 measures them with the allocator's own defaults.
int main(int argc, char** argv) {
  const char* plain = std::getenv("PONDARA_BENCH_PLAIN_MALLOC");
  if (plain == nullptr || std::string(plain) != "1") pondara::keep_freed_memory_for_reuse();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
