// The design's vocabulary: names, the Design members behind them, the batch's values and
// the facility area every front end makes from Rd.
#include "model/design_fields.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace pondara {
namespace {

TEST(design_fields, names_and_aliases_are_found_in_any_case) {
  const struct {
    const char* name;
    std::optional<DesignInput> input;
  } cases[] = {
      {"Nsoilnumber", DesignInput::Nsoilnumber},
      {"nsoil", DesignInput::Nsoilnumber},
      {"NSOIL", DesignInput::Nsoilnumber},
      {"Rsoil", DesignInput::Rsoilnumber},
      {"ssoil", DesignInput::Ssoilnumber},
      {" krz\t", DesignInput::Krz},
      {"rd", DesignInput::Rd},
      {"TRIBA", DesignInput::TribA},
      {"Nsoi", std::nullopt},
      {"rain", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(design_input_named(c.name), c.input) << c.name;

  // Every name and alias leads back to its own row, and none is given twice in any case.
  std::set<std::string> seen;
  for (const DesignField& f : design_fields()) {
    for (const char* name : {f.name, f.aliases[0], f.aliases[1]}) {
      if (name == nullptr) continue;
      EXPECT_EQ(design_input_named(name), f.input) << name;
      std::string lower(name);
      for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      EXPECT_TRUE(seen.insert(lower).second) << name << " twice";
    }
  }
  EXPECT_EQ(seen.size(), design_input_names().size());
}

TEST(design_fields, a_misspelling_suggests_the_closest_name) {
  const struct {
    const char* typed;
    std::size_t below;
    const char* suggested;
  } cases[] = {
      {"Rdd", 3, "Rd"},    {"srzz", 3, "Srz"},       {"Nsoill", 3, "Nsoil"},
      {"Tribarea", 3, ""}, {"Tribarea", 4, "TribA"}, {"Urat", 3, "Urate"},
      {"KCZ1", 3, "Kcz"},  {"colour", 3, ""},        {"dmn", 2, "dmin"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(closest_name(c.typed, design_input_names(), c.below), c.suggested) << c.typed;
  }
  EXPECT_EQ(name_distance("Kcz", "kcz"), 0U);
  EXPECT_EQ(name_distance("Rd", "Arg"), 2U);
}

TEST(design_fields, every_design_member_is_one_row_and_reads_back) {
  // Distinct values in every member, so a row that reads another's member shows.
  Design d;
  double next = 1;
  std::set<const double*> members;  // where each row's member lies in d
  for (const DesignField& f : design_fields()) {
    EXPECT_EQ(&design_field(f.input), &f) << f.name;
    if (f.member == nullptr) continue;
    EXPECT_TRUE(members.insert(&(d.*f.member)).second) << f.name << " shares a member";
    d.*f.member = next++;
  }
  // Design holds doubles only, so rows that cover its size cover every member.
  EXPECT_EQ(members.size() * sizeof(double), sizeof(Design));
  next = 1;
  for (const DesignField& f : design_fields()) {
    EXPECT_EQ(design_value(d, f.input), f.member == nullptr ? 0 : next++) << f.name;
  }
  EXPECT_EQ(design_fields().size(), kDesignInputs);
  EXPECT_EQ(design_field(DesignInput::Rd).member, nullptr);
}

TEST(design_fields, the_batch_fixes_what_it_always_has) {
  std::map<std::string, double> fixed;
  std::string on_run_line;
  for (const DesignField& f : design_fields()) {
    if (const std::optional<double> v = f.batch_value()) fixed[f.name] = *v;
    if (f.batch_name != nullptr) on_run_line += std::string(f.batch_name) + " ";
  }
  const std::map<std::string, double> expected = {
      {"Sd", 0.35},    {"Rsoilnumber", 2}, {"Ssoilnumber", 1}, {"Krz", 10},    {"Kst", 15},
      {"TribA", 1000}, {"rain_scale", 1},  {"warming", 0},     {"clogging", 0}};
  EXPECT_EQ(fixed, expected);
  // The run line's fields 2 to 12, in their order.
  EXPECT_EQ(on_run_line, "rundays avet dmin Srz St Nsoil Kcz Urate CN EIA Rd ");
  EXPECT_EQ(batch_tributary_area(UnitSystem::SI), 1000);
  EXPECT_EQ(batch_tributary_area(UnitSystem::US), 0.0002471027206009538 * 1000);
}

TEST(design_fields, facility_area_keeps_the_batch_bits) {
  // The batch has always computed Rd / 100 * 1000 * factor, left to right.
  for (const double Rd : {10.0, 0.1, 7.3, 33.333333333333336, 1e-7, 55.55}) {
    for (const double trib : {1000.0, 2500.0, 0.3}) {
      EXPECT_EQ(facility_area(Rd, trib, UnitSystem::SI), Rd / 100 * trib) << Rd;
      EXPECT_EQ(facility_area(Rd, trib, UnitSystem::US), Rd / 100 * trib * 10.76) << Rd;
    }
  }
  // Not the same as taking the factor first: the order is part of the results.
  bool order_shows = false;
  for (const double Rd : {7.3, 0.1, 55.55, 13.7, 2.9}) {
    order_shows = order_shows || Rd / 100 * 1000 * 10.76 != Rd / 100 * (1000 * 10.76);
  }
  EXPECT_TRUE(order_shows);
}

TEST(design_fields, ranges_refuse_what_the_checks_have_always_refused) {
  const struct {
    DesignInput input;
    double value;
    bool allowed;
  } cases[] = {
      {DesignInput::dmin, 0, true},
      {DesignInput::dmin, -1e-300, false},
      {DesignInput::Srz, 0, false},
      {DesignInput::Srz, 1e-300, true},
      {DesignInput::Kcz, INFINITY, false},
      {DesignInput::Urate, NAN, false},
      {DesignInput::CN, 100, true},
      {DesignInput::CN, 100.5, false},
      {DesignInput::CN, 0, false},
      {DesignInput::EIA, 0, true},
      {DesignInput::EIA, 100, true},
      {DesignInput::EIA, 101, false},
      {DesignInput::Nsoilnumber, 11, true},
      {DesignInput::Nsoilnumber, 12, false},
      {DesignInput::Nsoilnumber, 2.5, false},
      {DesignInput::Rsoilnumber, 0, false},
      {DesignInput::Rd, 0, false},
      {DesignInput::TribA, 1e-9, true},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(design_field(c.input).range);
    EXPECT_EQ(design_field(c.input).range->contains(c.value), c.allowed)
        << design_field(c.input).name << " = " << c.value;
  }
  EXPECT_FALSE(design_field(DesignInput::avet).range);
  EXPECT_TRUE(design_field(DesignInput::CN).range->has_high());
  EXPECT_FALSE(design_field(DesignInput::Srz).range->has_high());
}

}  // namespace
}  // namespace pondara
