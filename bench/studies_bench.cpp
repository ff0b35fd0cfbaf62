// Sizing as engineers run it: 20 designs on a 30-year record, each sized for at most two
// overflows a year and ponding of at most 48 hours, Rd from 1 to 50 % to a tolerance of
// 0.1 % (the ends, three samples and the bisection), designs side by side on every core.
// Set against the cost of one 30-year simulation of the same record, measured in the same
// binary, the sizing should take the time of about 15 simulations per design or less.
//
//   studies_bench                                  # both
//   studies_bench --benchmark_filter=Size          # the sizing alone
//
// Counters of BM_Size20Designs: simulations_per_design (model runs the sizing made, each
// counted whole), simulated_per_design (the same with a run ended early counting the share
// of its record it ran),
// wall_in_simulations (its wall time over 20 times that of one simulation alone: the
// simulations per design it cost in elapsed time, on all cores) and cpu_in_simulations
// (its process CPU time over 20 times one simulation's: what it cost in work, whatever the
// number of cores), and cores_used (CPU time over wall time).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "shell/batch/memory_reuse.h"
#include "shell/batch/rainfall.h"
#include "shell/studies/design_table.h"
#include "shell/studies/sampling.h"
#include "shell/studies/sizing.h"
#include "shell/studies/study.h"

namespace {

using namespace pondara;
using namespace pondara::studies;
namespace fs = std::filesystem;

const fs::path kExamples = PONDARA_EXAMPLES_DIR;
constexpr std::size_t kYears = 30;
constexpr std::size_t kHoursPerYear = 8760;

// A scratch directory with a 30-year record (the three bundled years in turn, times
// running on), the soils table and 20 designs: ten native soils, the poorer ones with an
// underdrain, at two impervious shares.
class Site {
 public:
  Site() {
    dir_ = fs::temp_directory_path() /
           ("pondara_studies_bench_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
    fs::copy_file(kExamples / "soilsQAV.txt", dir_ / "soilsQAV.txt");
    std::vector<std::vector<std::string>> years;
    for (const char* name :
         {"rain_desmoines_1990.txt", "rain_desmoines_2005.txt", "rain_columbus_1993.txt"}) {
      std::ifstream in(kExamples / name);
      std::string line;
      std::getline(in, line);
      std::vector<std::string> rows;
      while (std::getline(in, line) && rows.size() < kHoursPerYear) {
        rows.push_back(line.substr(line.find('\t')));
      }
      years.push_back(rows);
    }
    std::ofstream rain(dir_ / "rain_30y.txt");
    rain << "time_h\tprecip_mm\tpet_mm\n";
    for (std::size_t h = 0; h <= kYears * kHoursPerYear; ++h) {
      const auto& year = years[(h / kHoursPerYear) % years.size()];
      rain << h << (h == kYears * kHoursPerYear ? "\t0\t0" : year[h % kHoursPerYear]) << "\n";
    }
    std::ofstream designs(dir_ / "designs.csv");
    designs << "name,rain,dmin[cm],Srz[cm],St[cm],Nsoil,Urate[cm/h],CN,EIA[%],Rd[%]\n";
    for (int soil = 2; soil <= 11; ++soil) {
      for (int eia : {50, 90}) {
        designs << "s" << soil << "_eia" << eia << ",rain_30y.txt,15,60,30," << soil << ","
                << (soil >= 6 ? 2.5 : 0) << ",75," << eia << ",10\n";
      }
    }
    designs.close();
    table_ = read_design_table((dir_ / "designs.csv").string());
    site_ = std::make_unique<StudySite>(table_, "");
  }
  ~Site() { fs::remove_all(dir_); }

  const StudySite& site() const { return *site_; }
  const DesignTable& table() const { return table_; }

 private:
  fs::path dir_;
  DesignTable table_;
  std::unique_ptr<StudySite> site_;
};

const Site& site() {
  static const Site s;
  return s;
}

// One simulation of the 30-year record, alone on one thread: the fastest of three, in wall
// and CPU time, so that a busy moment does not inflate the yardstick.
struct OneSimulation {
  double wall = 1e300;
  double cpu = 1e300;
};

OneSimulation one_simulation() {
  OneSimulation best;
  for (int k = 0; k < 3; ++k) {
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpu_start = std::clock();
    const Evaluation e =
        site().site().evaluate(site().site().designs()[4], Override{Input::Rd, 10});
    benchmark::DoNotOptimize(e.results.Drunoff);
    best.cpu = std::min(best.cpu, static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC);
    best.wall = std::min(
        best.wall, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

void BM_ThirtyYearSimulation(benchmark::State& state) {
  double d = 0;
  for (auto _ : state) {
    d +=
        site().site().evaluate(site().site().designs()[4], Override{Input::Rd, 10}).results.Drunoff;
    benchmark::DoNotOptimize(d);
  }
}
BENCHMARK(BM_ThirtyYearSimulation)->Unit(benchmark::kMillisecond);

void BM_Size20Designs(benchmark::State& state) {
  SizingSettings s;
  s.lo = 1;
  s.hi = 50;
  s.tolerance = 0.1;
  s.targets = {parse_target("overflows_per_year<=2"), parse_target("max_ponding_h<=48")};
  s.jobs = 0;
  const OneSimulation one = one_simulation();
  double wall = 0, cpu = 0, d = 0, work = 0;
  std::size_t simulations = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpu_start = std::clock();
    const std::vector<SizingResult> r = size_designs(site().site(), s);
    cpu += static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (const SizingResult& x : r) {
      simulations += x.simulations;
      work += x.work;
      d += x.size.value_or(-1);
    }
    benchmark::DoNotOptimize(d);
  }
  const double runs = static_cast<double>(state.iterations());
  const double designs = static_cast<double>(site().table().rows.size());
  state.counters["one_simulation_s"] = one.wall;
  state.counters["cores_used"] = cpu / wall;
  state.counters["simulations_per_design"] = static_cast<double>(simulations) / runs / designs;
  state.counters["simulated_per_design"] = work / runs / designs;
  state.counters["wall_in_simulations"] = wall / runs / designs / one.wall;
  state.counters["cpu_in_simulations"] = cpu / runs / designs / one.cpu;
}
BENCHMARK(BM_Size20Designs)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// One design's sizing on a one-year record (Des Moines 1990), as the README sizes its
// options (overflows_per_year<=2 and, with targets:2, max_ponding_h<=48; Rd 1 to 50 % to
// 0.1 %): four designs (native soil 4 or 5, underdrain 0 or 1.3 cm/h), each sized alone,
// with the candidates ended early or run whole (early) on one or two threads (threads).
// Counters: cpu_in_simulations and wall_in_simulations, the sizing's process CPU time and
// wall time over one whole simulation's (of the same design at Rd 10 %, alone, fastest of
// three), per design; the simulations the sizing counts, and years_run, the one-year runs
// they come to when a candidate ended early counts the share of its year it ran.
class OneYearSite {
 public:
  OneYearSite() {
    dir_ = fs::temp_directory_path() /
           ("pondara_sizing_bench_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
    for (const char* f : {"soilsQAV.txt", "rain_desmoines_1990.txt"}) {
      fs::copy_file(kExamples / f, dir_ / f);
    }
    std::ofstream designs(dir_ / "options.csv");
    designs << "name,rain,TribA[m2],EIA[%],CN,Nsoil,Kcz[cm/h],dmin[cm],Srz[cm],St[cm],"
               "Urate[cm/h],Rd[%]\n";
    for (int soil : {4, 5}) {
      for (const char* urate : {"0", "1.3"}) {
        designs << "lot_" << soil << "_" << urate << ",rain_desmoines_1990.txt,2500,70,74," << soil
                << ",auto,20,45,30," << urate << ",8\n";
      }
    }
    designs.close();
    table_ = read_design_table((dir_ / "options.csv").string());
    site_ = std::make_unique<StudySite>(table_, "");
  }
  ~OneYearSite() { fs::remove_all(dir_); }
  const StudySite& site() const { return *site_; }

 private:
  fs::path dir_;
  DesignTable table_;
  std::unique_ptr<StudySite> site_;
};

const OneYearSite& one_year_site() {
  static const OneYearSite s;
  return s;
}

void BM_SizeOneDesign(benchmark::State& state) {
  const StudySite& site = one_year_site().site();
  SizingSettings s;
  s.targets = {parse_target("overflows_per_year<=2")};
  if (state.range(2) == 2) s.targets.push_back(parse_target("max_ponding_h<=48"));
  s.decide_early = state.range(0) != 0;
  const auto threads = static_cast<unsigned>(state.range(1));
  double one_cpu = 0, one_wall = 0;
  for (const StudyDesign& d : site.designs()) {
    double cpu = 1e300, wall = 1e300;
    for (int k = 0; k < 3; ++k) {
      const auto start = std::chrono::steady_clock::now();
      const std::clock_t cpu_start = std::clock();
      benchmark::DoNotOptimize(site.evaluate(d, Override{Input::Rd, 10}).results.Drunoff);
      cpu = std::min(cpu, static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC);
      wall = std::min(
          wall, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    one_cpu += cpu;
    one_wall += wall;
  }
  double wall = 0, cpu = 0, d = 0, work = 0;
  std::size_t simulations = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpu_start = std::clock();
    for (const StudyDesign& design : site.designs()) {
      const SizingResult r = size_design(site, design, s, threads);
      simulations += r.simulations;
      work += r.work;
      d += r.size.value_or(-1);
    }
    cpu += static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(d);
  }
  const double runs = static_cast<double>(state.iterations());
  const double designs = static_cast<double>(site.designs().size());
  state.counters["simulations"] = static_cast<double>(simulations) / runs / designs;
  state.counters["years_run"] = work / runs / designs;
  state.counters["cpu_in_simulations"] = cpu / runs / one_cpu;
  state.counters["wall_in_simulations"] = wall / runs / one_wall;
}
BENCHMARK(BM_SizeOneDesign)
    ->ArgNames({"early", "threads", "targets"})
    ->ArgsProduct({{0, 1}, {1, 2}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Reliability sizing of the same four designs (Kcz lognormal about its soil's value, rain
// scaled by 0.8 to 1.2; 20 samples; 90 % of them meeting the README's two targets), one
// thread: per_sample:1 sizes each sample alone and takes the quantile (size_design);
// per_sample:0 is the search it replaced, written here with shares_at: the share of the
// samples at the range's ends and three sizes between them, then bisection of the share to
// the tolerance, every sample run whole at every size. Counters per sample and design:
// years_run (one-year runs, a run ended early counting the share of its year it ran; for
// per_sample:0, whole runs) and cpu_in_simulations (CPU time over one whole run's).
void BM_SizeReliably(benchmark::State& state) {
  const StudySite& site = one_year_site().site();
  SizingSettings s;
  s.targets = {parse_target("overflows_per_year<=2"), parse_target("max_ponding_h<=48")};
  s.uncertain = {parse_uncertain("Kcz=lognormal(auto,3)"),
                 parse_uncertain("rain_scale=uniform(0.8,1.2)")};
  s.draws = 20;
  s.seed = 1;
  s.reliability = 0.9;
  const bool per_sample = state.range(0) != 0;
  double one_cpu = 0;
  for (const StudyDesign& d : site.designs()) {
    double cpu = 1e300;
    for (int k = 0; k < 3; ++k) {
      const std::clock_t cpu_start = std::clock();
      benchmark::DoNotOptimize(site.evaluate(d, Override{Input::Rd, 10}).results.Drunoff);
      cpu = std::min(cpu, static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC);
    }
    one_cpu += cpu;
  }
  double cpu = 0, years = 0, sizes = 0;
  for (auto _ : state) {
    const std::clock_t cpu_start = std::clock();
    for (std::size_t d = 0; d < site.designs().size(); ++d) {
      if (per_sample) {
        const SizingResult r = size_design(site, site.designs()[d], s, 1);
        years += r.work;
        sizes += r.size.value_or(-1);
        continue;
      }
      double a = 1, b = 50;
      std::vector<double> first = {a, b, 13.25, 25.5, 37.75};
      const std::vector<double> share = shares_at(site, d, s, first, 1);
      years += static_cast<double>(first.size() * s.draws);
      std::vector<std::pair<double, double>> seen;
      for (std::size_t k = 0; k < first.size(); ++k) seen.emplace_back(first[k], share[k]);
      std::sort(seen.begin(), seen.end());
      if (seen.back().second < *s.reliability || seen.front().second >= *s.reliability) continue;
      for (const auto& [x, sh] : seen) {
        if (sh >= *s.reliability) {
          b = x;
          break;
        }
        a = x;
      }
      while (b - a > s.tolerance) {
        const double mid = a + (b - a) / 2;
        const bool reaches = shares_at(site, d, s, {mid}, 1)[0] >= *s.reliability;
        years += static_cast<double>(s.draws);
        (reaches ? b : a) = mid;
      }
      sizes += b;
    }
    cpu += static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
    benchmark::DoNotOptimize(sizes);
  }
  const double runs = static_cast<double>(state.iterations());
  const double per = static_cast<double>(s.draws) * static_cast<double>(site.designs().size());
  state.counters["years_run"] = years / runs / per;
  state.counters["cpu_in_simulations"] =
      cpu / runs / (one_cpu / static_cast<double>(site.designs().size())) / per;
}
BENCHMARK(BM_SizeReliably)
    ->ArgName("per_sample")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  pondara::keep_freed_memory_for_reuse();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
