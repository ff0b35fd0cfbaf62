#pragma once
// The unit systems a user works in and every factor between them and the model's units
// (cm, cm/h, m2, m3). The core computes in its own units only; the edges (file readers,
// the US twin, reports, the batch) convert through this table and nowhere else. Each
// factor is part of the results, to the last bit.

#include <optional>
#include <string_view>

namespace pondara {

enum class UnitSystem { SI, US };

// "si" or "us" in any case; nothing else.
std::optional<UnitSystem> parse_unit_system(std::string_view text);
const char* unit_system_name(UnitSystem units);  // "si" | "us"

struct UnitTable {
  // Rainfall files: SI files hold mm, divided by mm_per_cm; US files hold inches,
  // multiplied by cm_per_inch. (Dividing by 10 and multiplying by 0.1 differ in the last
  // bit, so the SI factor stays a divisor.)
  static constexpr double mm_per_cm = 10;
  static constexpr double cm_per_inch = 2.54;

  // The batch's areas. Its tributary area is 1,000 m2 times tributary_area_factor and its
  // facility area Rd % of 1,000 m2 times facility_area_factor. In a US batch these are
  // the driver's own rounded factors (10.76 ft2 per m2, 1/4046.9 acres per m2), not the
  // exact ones below: they make the areas the US model is given, so they are part of
  // every US result.
  static constexpr double si_facility_area_factor = 1;
  static constexpr double si_tributary_area_factor = 1;
  static constexpr double us_facility_area_factor = 10.76;
  static constexpr double us_tributary_area_factor = 0.0002471027206009538;

  // The US model's exact factors, in both directions.
  static constexpr double ft2_per_m2 = 10.763910416709722;         // C1
  static constexpr double acres_per_m2 = 0.0002471053814671653;    // C2
  static constexpr double in_per_cm = 0.39370078740157477;         // C3
  static constexpr double acre_ft_per_m3 = 0.0008107131937899125;  // C4
  static constexpr double m2_per_ft2 = 0.09290304;                 // B1
  static constexpr double m2_per_acre = 4046.8564223999997;        // B2
  static constexpr double cm_per_in = 2.54;                        // B3

  // Design tables (shell/studies) take lengths, rates and areas in more units than the
  // model's; these relate them exactly (the international acre is 43,560 ft2).
  static constexpr double cm_per_m = 100;
  static constexpr double in_per_ft = 12;
  static constexpr double m2_per_ha = 10000;
  static constexpr double ft2_per_acre = 43560;
  // A study's years are its simulated hours over those of a 365-day year.
  static constexpr double hours_per_day = 24;
  static constexpr double hours_per_year = 8760;

  // The circle constant that sizes the underdrain orifice: the metric model carries five
  // decimals, the US model nine, and the orifice diameter (so every underdrain result)
  // follows whichever the variant uses.
  static constexpr double pi_si = 3.14159;
  static constexpr double pi_us = 3.141592654;
};

// A depth read from a rainfall file in `units`, in cm.
inline double rainfall_depth_cm(UnitSystem units, double depth) {
  return units == UnitSystem::SI ? depth / UnitTable::mm_per_cm : depth * UnitTable::cm_per_inch;
}

// The inverse, for files written in `units` (the rainfall importer): cm to mm or inches.
inline double rainfall_depth_from_cm(UnitSystem units, double cm) {
  return units == UnitSystem::SI ? cm * UnitTable::mm_per_cm : cm / UnitTable::cm_per_inch;
}

// Radiation as the depth of water it would evaporate: FAO-56's 0.408 mm per MJ m-2, the
// inverse of the latent heat of vaporization (2.45 MJ kg-1).
inline constexpr double mm_evaporated_per_MJ_m2 = 0.408;

inline double celsius_from_fahrenheit(double f) { return (f - 32) * 5 / 9; }

struct BatchAreaFactors {
  double facility;   // applied to Rd/100 * 1,000 m2
  double tributary;  // applied to 1,000 m2
};
inline constexpr BatchAreaFactors batch_area_factors(UnitSystem units) {
  return units == UnitSystem::SI ? BatchAreaFactors{UnitTable::si_facility_area_factor,
                                                    UnitTable::si_tributary_area_factor}
                                 : BatchAreaFactors{UnitTable::us_facility_area_factor,
                                                    UnitTable::us_tributary_area_factor};
}

inline constexpr double circle_constant(UnitSystem units) {
  return units == UnitSystem::SI ? UnitTable::pi_si : UnitTable::pi_us;
}

}  // namespace pondara
