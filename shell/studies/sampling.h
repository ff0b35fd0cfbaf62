#pragma once
// Uncertain inputs: a distribution per input (or a factor on the rainfall), truncated to the
// values the input may take, and the draws of sample k of design d, made from (seed, d, k)
// alone so that any thread, rank or resumed run draws the same numbers. See
// docs/studies.md, "Design under uncertainty", for why the generator and the inverse
// distribution functions are written here rather than taken from <random>.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/studies/design_table.h"
#include "shell/studies/study.h"

namespace pondara::studies {

enum class Distribution { normal, lognormal, uniform, triangular };

// The input that scales every precipitation depth of a design's records (a design input
// like the others: its draws replace the row's value, and the run scales the records).
inline constexpr const char* kRainScale = "rain_scale";

// "NAME=DIST(p1,p2[,p3])": normal(mean,sd), lognormal(median,gsd), uniform(lo,hi),
// triangular(lo,mode,hi); lognormal(auto,gsd) for Kcz takes the native soil's
// conductivity from the soils table as its median.
struct Uncertain {
  std::string name;            // the input's model name, or POLLUTANT.KEY
  std::optional<Input> input;  // none: a pollutant's key
  // A pollutant's concentration or removal, named POLLUTANT.KEY (TSS.emc): the pollutant
  // and one of its keys (shell/studies/pollutants.h); empty for the others.
  std::string pollutant, key;
  Distribution distribution = Distribution::normal;
  std::vector<double> parameters;  // in the unit the design gives the input in
  bool median_auto = false;        // lognormal(auto, gsd)
  std::string text;                // as written
};

// A pollutant's key (TSS.emc, TP.removal) is a name too; whether the pollutant is given, the
// draws say (draw_sample).
// Throws Error naming the option: no '=', an unknown name (with the closest one), an input
// that takes no distribution (soil numbers, the run length), an unknown distribution, the wrong
// number of parameters, a parameter that is not a number, or parameters that make no
// distribution (sd or spread not above 0, a gsd not above 1, lo not below hi, a mode
// outside lo..hi, auto for another input than Kcz or another distribution than lognormal).
Uncertain parse_uncertain(const std::string& text);

// Throws Error for a name given twice.
void check_uncertain(const std::vector<Uncertain>& uncertain);

// The most samples a study draws per design, and the most rows (designs times samples) it
// holds: each row is some forty cells of text, so a million rows take about 2 GB. A count
// beyond it is refused before anything is allocated, not left to fail in the allocator.
inline constexpr std::uint64_t kMostSamples = 1'000'000;
inline constexpr std::uint64_t kMostSampleRows = 1'000'000;

// Throws Error naming `option` unless 1 <= samples <= kMostSamples and designs times
// samples <= kMostSampleRows.
void check_sample_count(std::uint64_t samples, std::size_t designs, const std::string& option);

// The draws' seed as `--seed` gives it (blanks around it allowed); throws Error naming
// --seed for anything but a whole number that fits 64 bits.
std::uint64_t parse_seed(const std::string& text);

// A number in (0, 1), the same on every machine, from (seed, design, sample, name) alone:
// a SplitMix64 hash of the four, 53 bits of it.
double unit_draw(std::uint64_t seed, std::size_t design, std::size_t sample,
                 const std::string& name);

// The standard normal distribution function and its inverse (to double precision).
double normal_cdf(double x);
double normal_quantile(double p);

// The values an uncertain input may take, in the unit its draws are made in.
struct DrawRange {
  double low = 0;
  bool low_open = false;
  double high = 0;  // may be infinite
};

// The value of the distribution at quantile `u` of its part inside `range` (inverse
// transform of the truncated distribution). `median` replaces an auto median. Throws Error
// when the distribution puts no weight inside the range.
double draw_value(const Uncertain& x, double u, const DrawRange& range, double median = 0);

// The range the uncertain input's draws are truncated to for a design, in the unit the
// design gives it in (rain_scale: at least 0).
DrawRange draw_range(const Uncertain& x, const DesignTable& table);

// The unit a draw of `x` is in for designs of `table` ("" for numbers), as headers name it.
std::string draw_unit(const Uncertain& x, const DesignTable& table);

// Sample k (1-based) of design d of the site: the values drawn, in the order of
// `uncertain`, and the design that runs on them (its row's values replaced; a rain_scale
// or warming drawn changes its records in memory when it runs). Throws Error naming the design.
struct DrawnSample {
  std::vector<double> values;
  StudyDesign design;
};
DrawnSample draw_sample(const StudySite& site, std::size_t d, std::size_t k,
                        const std::vector<Uncertain>& uncertain, std::uint64_t seed);

// The values alone of draw_sample, the same bits, without the design (so no record is
// scaled): what a resumed study checks its kept rows against.
std::vector<double> drawn_values(const StudySite& site, std::size_t d, std::size_t k,
                                 const std::vector<Uncertain>& uncertain, std::uint64_t seed);

}  // namespace pondara::studies
