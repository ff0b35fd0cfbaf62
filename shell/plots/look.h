#pragma once
// How every picture of the program looks, whatever draws it (Qt Charts in the plot command
// and the window, SVG in the report): one colour-blind-safe palette, the axis ticks and
// their labels. No toolkit here, so the report and the Win32 build share it.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace pondara::plots {

// The Okabe–Ito colours (Okabe and Ito, "Color Universal Design", 2008), told apart with
// any of the common colour-vision deficiencies; "#RRGGBB".
namespace colour {
inline constexpr const char* kBlack = "#000000";
inline constexpr const char* kOrange = "#E69F00";
inline constexpr const char* kSkyBlue = "#56B4E9";
inline constexpr const char* kBluishGreen = "#009E73";
inline constexpr const char* kYellow = "#F0E442";
inline constexpr const char* kBlue = "#0072B2";
inline constexpr const char* kVermillion = "#D55E00";
inline constexpr const char* kReddishPurple = "#CC79A7";
inline constexpr const char* kGrey = "#6E6E6E";
}  // namespace colour

// What each quantity of a hydrograph is drawn in. Overflow (vermillion) and ponding (blue)
// sit at opposite ends of the palette; inflow is a light area the darker lines stand on.
struct HydrographColours {
  const char* inflow = colour::kSkyBlue;
  const char* infiltration = colour::kBluishGreen;
  const char* overflow = colour::kVermillion;
  const char* underdrain = colour::kReddishPurple;
  const char* ponding = colour::kBlue;
  const char* rim = colour::kGrey;  // the ponding depth at which the facility overflows
  const char* water_content = colour::kBlack;
};
inline constexpr HydrographColours kHydrograph{};

// The lines of a study plot, one per group, in this order (yellow, too pale on white for a
// thin line, comes last); the target is drawn in kTarget.
inline constexpr std::array<const char*, 7> kSeries = {
    colour::kBlue,          colour::kVermillion, colour::kBluishGreen, colour::kOrange,
    colour::kReddishPurple, colour::kSkyBlue,    colour::kBlack};
inline constexpr const char* kTarget = colour::kGrey;

// The colour of the i-th line; the palette repeats after its last colour.
const char* series_colour(std::size_t i);

// A number as people write it on an axis or in a table: thousands grouped ("1,500",
// "12,000"), rounded to `significant` digits but never inside the whole part (1,234,567),
// no exponent between 0.001 and 10^15, no trailing zeros ("2.5", not "2.500"); "-" for NaN.
std::string human_number(double value, int significant = 4);

// Round axis ticks that cover [lo, hi]: about `wanted` steps of 1, 2 or 5 times a power of
// ten, the first at or below lo and the last at or above hi. A span of zero is widened.
std::vector<double> nice_ticks(double lo, double hi, int wanted = 6);

// Labels for ticks: human_number with as many decimals as the step needs, all alike
// ("0.5", "1.0", "1.5", not "0.5", "1", "1.5").
std::vector<std::string> tick_labels(const std::vector<double>& ticks);

}  // namespace pondara::plots
