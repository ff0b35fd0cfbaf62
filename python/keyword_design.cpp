#include "python/keyword_design.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "model/io/pondara_us.h"
#include "platform/error.h"
#include "shell/batch/input_checks.h"
#include "shell/batch/rainfall.h"

namespace pondara {

namespace {

constexpr double kBatchTributaryArea = 1000;  // [m2] before the unit factor, as the batch

struct Field {
  const char* name;
  double Design::*member;
};

// In the order of Design, so listings read like the model's input list.
constexpr Field kFields[] = {
    {"Sd", &Design::Sd},
    {"avet", &Design::avet},
    {"rundays", &Design::rundays},
    {"dmin", &Design::dmin},
    {"Srz", &Design::Srz},
    {"St", &Design::St},
    {"Rsoilnumber", &Design::Rsoilnumber},
    {"Ssoilnumber", &Design::Ssoilnumber},
    {"Nsoilnumber", &Design::Nsoilnumber},
    {"Krz", &Design::Krz},
    {"Kst", &Design::Kst},
    {"Kcz", &Design::Kcz},
    {"Urate", &Design::Urate},
    {"CN", &Design::CN},
    {"EIA", &Design::EIA},
    {"Arg", &Design::Arg},
    {"TribA", &Design::TribA},
};

// The batch's header names that differ from the model's.
struct Alias {
  const char* alias;
  const char* name;
};
constexpr Alias kAliases[] = {
    {"Nsoil", "Nsoilnumber"}, {"Rsoil", "Rsoilnumber"}, {"Ssoil", "Ssoilnumber"}};

// Batch columns with no fixed value: a design must give them.
constexpr const char* kRequired[] = {"dmin", "Srz", "Nsoilnumber", "Kcz", "CN", "EIA"};

std::string number_text(double value) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

[[noreturn]] void refuse(const std::string& name, double value, const std::string& range) {
  throw Error(name + " = " + number_text(value) + " is outside the allowed range: " + range);
}

std::size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                        std::tolower(static_cast<unsigned char>(b[j - 1]));
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::string unknown_name_message(std::string_view name) {
  std::string best;
  std::size_t best_distance = 4;  // further than this is no typo
  for (const std::string& known : design_names()) {
    const std::size_t d = edit_distance(name, known);
    if (d < best_distance) {
      best_distance = d;
      best = known;
    }
  }
  std::string text = "unknown design value '" + std::string(name) + "'";
  if (!best.empty()) return text + " (did you mean '" + best + "'?)";
  text += "; the names are";
  for (const std::string& known : design_names()) text += " " + known;
  return text;
}

double value_of(const KeywordDesign& d, const char* name) { return d.values.at(name); }

}  // namespace

KeywordDesign KeywordDesign::with(const std::string& name, double value) const {
  KeywordDesign d = *this;
  const std::optional<std::string> model = model_name(name);
  if (!model) throw Error(unknown_name_message(name));
  if (*model == "Rd") d.values.erase("Arg");
  if (*model == "Arg") d.values.erase("Rd");
  d.values[*model] = value;
  return d;
}

const std::vector<std::string>& design_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const Field& f : kFields) n.emplace_back(f.name);
    n.emplace_back("Rd");
    for (const Alias& a : kAliases) n.emplace_back(a.alias);
    return n;
  }();
  return names;
}

std::optional<std::string> model_name(std::string_view name) {
  for (const Field& f : kFields) {
    if (name == f.name) return std::string(name);
  }
  if (name == "Rd") return std::string(name);
  for (const Alias& a : kAliases) {
    if (name == a.alias) return std::string(a.name);
  }
  return std::nullopt;
}

KeywordDesign keyword_design(const std::vector<std::pair<std::string, double>>& values,
                             UnitSystem units) {
  KeywordDesign d;
  d.units = units;
  std::map<std::string, std::string> given_as;  // model name -> the name it was given by
  for (const auto& [name, value] : values) {
    const std::optional<std::string> model = model_name(name);
    if (!model) throw Error(unknown_name_message(name));
    if (const auto it = given_as.find(*model); it != given_as.end()) {
      throw Error("design value " + *model + " is given twice, as " + it->second + " and as " +
                  name);
    }
    given_as.emplace(*model, name);
    d.values[*model] = value;
  }
  if (d.has("Rd") && d.has("Arg")) {
    throw Error("a design gives the facility area either as Arg or as Rd (% of TribA), not both");
  }
  if (!d.has("Rd") && !d.has("Arg")) {
    throw Error(
        "missing design value Rd (facility area in % of the tributary area) or Arg "
        "(facility area): the batch has no fixed value for it");
  }
  for (const char* name : kRequired) {
    if (!d.has(name)) {
      throw Error(std::string("missing design value ") + name +
                  ": the batch has no fixed value for it");
    }
  }
  return d;
}

void check_keyword_design(const KeywordDesign& design) {
  // rundays is checked with the record it runs on.
  const Design own = design_in_own_units(design, 1);
  std::vector<double> fields = run_line_fields(design, own);
  fields[0] = shortest_rundays();
  try {
    check_design({}, 0, fields);
  } catch (const Error& e) {
    // A named design has no line or field to point at.
    throw Error(e.detail());
  }
  auto above_zero = [](const char* name, double v) {
    if (!(std::isfinite(v) && v > 0)) refuse(name, v, "a finite number > 0");
  };
  if (!(std::isfinite(own.Sd) && own.Sd >= 0)) refuse("Sd", own.Sd, "a finite number >= 0");
  for (const auto& [name, soil] :
       {std::pair{"Rsoilnumber", own.Rsoilnumber}, std::pair{"Ssoilnumber", own.Ssoilnumber}}) {
    if (!(soil >= 1 && soil <= SoilsTable::kSoils) || std::floor(soil) != soil) {
      refuse(name, soil, "a whole number from 1 to 11");
    }
  }
  above_zero("Krz", own.Krz);
  above_zero("Kst", own.Kst);
  above_zero("TribA", own.TribA);
  above_zero("Arg", own.Arg);
}

double whole_record_rundays(std::size_t records) {
  if (records < 2) return 0;
  double rundays = static_cast<double>(records - 1) / 24;
  // (records - 1) / 24 can round up so that the run would read one record more.
  while (rundays > 0 && rainfall_records_needed(rundays) > records) {
    rundays = std::nextafter(rundays, 0.0);
  }
  return rundays;
}

Design design_in_own_units(const KeywordDesign& design, double rundays) {
  const BatchAreaFactors f = batch_area_factors(design.units);
  Design d = Design::batch_defaults();
  for (const Field& field : kFields) {
    if (const auto it = design.values.find(field.name); it != design.values.end()) {
      d.*field.member = it->second;
    }
  }
  d.rundays = rundays;
  const bool tributary_given = design.has("TribA");
  if (!tributary_given) d.TribA = f.tributary * kBatchTributaryArea;
  if (design.has("Rd")) {
    const double Rd = value_of(design, "Rd");
    if (!tributary_given) {
      d.Arg = Rd / 100 * kBatchTributaryArea * f.facility;
    } else if (design.units == UnitSystem::SI) {
      d.Arg = Rd / 100 * d.TribA;
    } else {
      d.Arg = Rd / 100 * d.TribA * UnitTable::ft2_per_acre;  // TribA in acres, Arg in ft2
    }
  }
  return d;
}

CoreDesign core_design(const KeywordDesign& design, double rundays) {
  const Design own = design_in_own_units(design, rundays);
  if (design.units == UnitSystem::SI) return {own, circle_constant(UnitSystem::SI)};
  return {metric_design_of_us(own), circle_constant(UnitSystem::US)};
}

std::vector<double> run_line_fields(const KeywordDesign& design, const Design& own) {
  std::vector<double> fields = {own.rundays,     own.avet, own.dmin,  own.Srz, own.St,
                                own.Nsoilnumber, own.Kcz,  own.Urate, own.CN,  own.EIA};
  if (design.has("Rd")) fields.push_back(value_of(design, "Rd"));
  return fields;
}

}  // namespace pondara
