#include "model/design_fields.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/soils_table.h"
#include "platform/text.h"

namespace pondara {

namespace {

using Q = InputQuantity;
constexpr double kInf = std::numeric_limits<double>::infinity();

constexpr ValueRange at_least_zero{0, false, kInf, false};
constexpr ValueRange above_zero{0, true, kInf, false};
constexpr ValueRange any_finite{-kInf, false, kInf, false};
constexpr ValueRange soil_number{1, false, SoilsTable::kSoils, true};

// clang-format off
const std::array<DesignField, kDesignInputs> kFields{{
  // input, name, aliases, batch name, quantity, model unit {SI, US}, range, batch fixed,
  // required, description, member
  // The batch bounds rundays further, by what its storm marking needs (shell/input_checks).
  {DesignInput::rundays, "rundays", {}, "rundays", Q::days, {"d", "d"}, above_zero, false,
   false, "simulated period", &Design::rundays},
  {DesignInput::avet, "avet", {}, "avet", Q::et_rate, {"cm/d", "in/d"}, std::nullopt, false,
   false, "average daily ET; informs only, no result depends on it", &Design::avet},
  {DesignInput::Sd, "Sd", {}, nullptr, Q::length, {"cm", "cm"}, at_least_zero, true, false,
   "depression storage of impervious surfaces and facility", &Design::Sd},
  {DesignInput::dmin, "dmin", {}, "dmin", Q::length, {"cm", "in"}, at_least_zero, false, true,
   "depression depth: ponding above it overflows", &Design::dmin},
  {DesignInput::Srz, "Srz", {}, "Srz", Q::length, {"cm", "in"}, above_zero, false, true,
   "root-zone thickness", &Design::Srz},
  {DesignInput::St, "St", {}, "St", Q::length, {"cm", "in"}, at_least_zero, false, false,
   "storage-layer thickness, 0 = none", &Design::St},
  {DesignInput::Rsoilnumber, "Rsoilnumber", {"Rsoil"}, nullptr, Q::number, {"", ""},
   soil_number, true, false, "root-zone soil number (row of the soils table)",
   &Design::Rsoilnumber},
  {DesignInput::Ssoilnumber, "Ssoilnumber", {"Ssoil"}, nullptr, Q::number, {"", ""},
   soil_number, true, false, "storage-layer soil number (row of the soils table)",
   &Design::Ssoilnumber},
  {DesignInput::Nsoilnumber, "Nsoilnumber", {"Nsoil"}, "Nsoil", Q::number, {"", ""},
   soil_number, false, true, "native soil number (row of the soils table)",
   &Design::Nsoilnumber},
  {DesignInput::Krz, "Krz", {}, nullptr, Q::rate, {"cm/h", "in/h"}, above_zero, true, false,
   "saturated conductivity of the root zone", &Design::Krz},
  {DesignInput::Kst, "Kst", {}, nullptr, Q::rate, {"cm/h", "in/h"}, above_zero, true, false,
   "saturated conductivity of the storage layer", &Design::Kst},
  {DesignInput::Kcz, "Kcz", {}, "Kcz", Q::rate, {"cm/h", "in/h"}, above_zero, false, false,
   "saturated conductivity of the native soil", &Design::Kcz},
  {DesignInput::Urate, "Urate", {}, "Urate", Q::rate, {"cm/h", "in/h"}, at_least_zero, false,
   false, "underdrain capacity over the facility area, 0 = none", &Design::Urate},
  {DesignInput::CN, "CN", {}, "CN", Q::number, {"", ""}, ValueRange{0, true, 100, false},
   false, true, "curve number of the pervious tributary area", &Design::CN},
  {DesignInput::EIA, "EIA", {}, "EIA", Q::percent, {"%", "%"}, ValueRange{0, false, 100, false},
   false, true, "effective impervious share of the tributary area", &Design::EIA},
  {DesignInput::Rd, "Rd", {}, "Rd", Q::percent, {"%", "%"}, above_zero, false, false,
   "facility area as a share of the tributary area", nullptr},
  {DesignInput::Arg, "Arg", {}, nullptr, Q::area, {"m2", "ft2"}, above_zero, false, false,
   "facility area", &Design::Arg},
  {DesignInput::TribA, "TribA", {}, nullptr, Q::area, {"m2", "acre"}, above_zero, true, false,
   "tributary area", &Design::TribA},
  {DesignInput::rain_scale, "rain_scale", {}, nullptr, Q::number, {"", ""}, at_least_zero, true,
   false, "factor on every depth of the design's records", &Design::rain_scale},
  {DesignInput::warming, "warming", {}, nullptr, Q::warming, {"K", "K"}, any_finite, true,
   false, "temperature rise: the records' heaviest 5 % of wet hours grow 7 %/K", &Design::warming},
  {DesignInput::clogging, "clogging", {}, nullptr, Q::percent_per_year, {"%/yr", "%/yr"},
   ValueRange{0, false, 100, false}, true, false,
   "root-zone conductivity lost per year of service", &Design::clogging},
}};
// clang-format on

}  // namespace

bool ValueRange::contains(double v) const {
  return std::isfinite(v) && (low_open ? v > low : v >= low) && v <= high &&
         (!whole || std::floor(v) == v);
}

std::optional<double> DesignField::batch_value() const {
  if (!batch_fixed) return std::nullopt;
  return Design::batch_defaults().*member;
}

std::span<const DesignField> design_fields() { return kFields; }

const DesignField& design_field(DesignInput input) {
  return kFields[static_cast<std::size_t>(input)];
}

std::optional<DesignInput> design_input_named(std::string_view name) {
  const std::string n = lower(trim(name));
  // Model names first: an alias never hides one.
  for (const DesignField& f : kFields) {
    if (lower(f.name) == n) return f.input;
  }
  for (const DesignField& f : kFields) {
    for (const char* alias : f.aliases) {
      if (alias != nullptr && lower(alias) == n) return f.input;
    }
  }
  return std::nullopt;
}

std::span<const std::string_view> design_input_names() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> n;
    for (const DesignField& f : kFields) n.emplace_back(f.name);
    for (const DesignField& f : kFields) {
      for (const char* alias : f.aliases) {
        if (alias != nullptr) n.emplace_back(alias);
      }
    }
    return n;
  }();
  return names;
}

std::size_t name_distance(std::string_view a_text, std::string_view b_text) {
  const std::string a = lower(a_text), b = lower(b_text);
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

std::string closest_name(std::string_view name, std::span<const std::string_view> candidates,
                         std::size_t below) {
  std::string best;
  std::size_t best_distance = below;
  for (std::string_view c : candidates) {
    const std::size_t d = name_distance(name, c);
    if (d < best_distance) {
      best_distance = d;
      best = c;
    }
  }
  return best;
}

double design_value(const Design& design, DesignInput input) {
  const DesignField& f = design_field(input);
  return f.member == nullptr ? 0 : design.*f.member;
}

double area_from_m2(DesignInput input, double m2, UnitSystem units) {
  const BatchAreaFactors f = batch_area_factors(units);
  return input == DesignInput::TribA ? f.tributary * m2 : m2 * f.facility;
}

double facility_area(double Rd, double tributary_m2, UnitSystem units) {
  return area_from_m2(DesignInput::Arg, Rd / 100 * tributary_m2, units);
}

double batch_tributary_area(UnitSystem units) {
  return area_from_m2(DesignInput::TribA, Design::batch_defaults().TribA, units);
}

}  // namespace pondara
