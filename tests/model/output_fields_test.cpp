#include "model/output_fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

#include "model/design_fields.h"
#include "model/loop/survivability.h"

namespace pondara {
namespace {

bool has_unit(OutputQuantity q) {
  using Q = OutputQuantity;
  return !(q == Q::count || q == Q::share || q == Q::water_content || q == Q::text);
}

std::string lowered(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Each name once (in any case, as a table's reader may meet it), none a design input's, a
// unit in both systems exactly where the quantity has one, and a title and description.
TEST(OutputFields, every_column_is_one_row_with_its_unit_title_and_description) {
  std::set<std::string> seen;
  for (const OutputField& f : output_fields()) {
    SCOPED_TRACE(f.name);
    EXPECT_TRUE(seen.insert(lowered(f.name)).second);
    EXPECT_FALSE(design_input_named(f.name));
    EXPECT_EQ(*f.unit(UnitSystem::SI) != '\0', has_unit(f.quantity));
    EXPECT_EQ(*f.unit(UnitSystem::US) != '\0', has_unit(f.quantity));
    EXPECT_NE(std::string(f.title), "");
    EXPECT_NE(std::string(f.description), "");
    if (f.group == OutputGroup::pollutant) {
      // A template row is named through a pollutant only.
      EXPECT_EQ(output_field_named(f.name), nullptr);
      EXPECT_EQ(output_field_named("TSS_" + f.header(UnitSystem::SI)), &f);
      EXPECT_EQ(output_field_named("Zn2_" + f.header(UnitSystem::US)), &f);
      continue;
    }
    EXPECT_EQ(output_field_named(f.header(UnitSystem::SI)), &f);
    EXPECT_EQ(output_field_named(f.header(UnitSystem::US)), &f);
  }
}

TEST(OutputFields, pollutant_columns_are_their_template_rows_prefixed_with_the_pollutant) {
  const std::vector<std::string> names = {"TSS", "TP"};
  const std::vector<std::string> si = pollutant_headers(names, UnitSystem::SI);
  const std::vector<std::string> us = pollutant_headers(names, UnitSystem::US);
  ASSERT_EQ(si.size(), 2 * pollutant_columns().size());
  EXPECT_EQ(si.front(), "TSS_load_in[kg]");
  EXPECT_EQ(us.front(), "TSS_load_in[lb]");
  EXPECT_EQ(si.back(), "TP_outflow_emc[mg/L]");
  for (const std::string& h : si) {
    const std::optional<PollutantColumn> c = pollutant_column_named(h);
    ASSERT_TRUE(c) << h;
    EXPECT_EQ(c->field->group, OutputGroup::pollutant);
    EXPECT_EQ(h.substr(0, c->pollutant.size()), c->pollutant);
  }
  // A statistic of an uncertainty summary is its template row's.
  EXPECT_EQ(output_field_named("TSS_load_reduction_p50[%]"), &output_field("load_reduction"));
  // A pollutant named like a template row is still split at its own end.
  EXPECT_EQ(pollutant_column_named("load_in_load_in")->pollutant, "load_in");
  for (const char* other : {"_load_in", "1TSS_load_in", "TSS load_in", "TSS_load", "capture_pct"}) {
    EXPECT_FALSE(pollutant_column_named(other)) << other;
  }
}

// Every table kind lists rows of its own group (the per-year table borrows results and
// metrics), each once; every row is in a table.
TEST(OutputFields, every_table_kind_lists_its_columns_once) {
  struct Kind {
    std::span<const std::string_view> names;
    std::vector<OutputGroup> groups;
  };
  using G = OutputGroup;
  const std::vector<Kind> kinds = {
      {result_columns(), {G::result}},
      {facility_columns(), {G::facility}},
      {metric_columns(), {G::metric}},
      {per_year_columns(), {G::study, G::per_year, G::result, G::metric}},
      {hourly_columns(), {G::hourly}},
      {pollutant_columns(), {G::pollutant}},
      {cost_columns(), {G::cost}},
  };
  std::set<std::string_view> listed;
  for (const Kind& k : kinds) {
    std::set<std::string_view> once;
    for (const std::string_view n : k.names) {
      SCOPED_TRACE(std::string(n));
      EXPECT_TRUE(once.insert(n).second);
      const OutputField* f = output_field_named(n);
      if (k.names.data() == pollutant_columns().data()) f = &output_field(n);
      ASSERT_NE(f, nullptr);
      EXPECT_NE(std::find(k.groups.begin(), k.groups.end(), f->group), k.groups.end());
      listed.insert(n);
    }
  }
  for (const SummaryColumn& c : summary_columns()) {
    SCOPED_TRACE(c.title);
    EXPECT_TRUE(output_field_named(c.shows) != nullptr || design_input_named(c.shows));
    listed.insert(c.shows);
  }
  for (const OutputField& f : output_fields()) {
    if (f.group != OutputGroup::study) {
      EXPECT_TRUE(listed.count(f.name)) << f.name;
    }
  }
  // The results in the order RunResults gives them.
  RunResults r;
  r.Dprecip = 1;
  r.Drunoff = 5;
  r.inot = 12;
  ASSERT_EQ(result_columns().size(), r.as_array().size());
  EXPECT_EQ(result_columns()[0], "Dprecip");
  EXPECT_EQ(r.as_array()[4], 5);
  EXPECT_EQ(result_columns()[4], "Drunoff");
  EXPECT_EQ(result_columns()[11], "inot");
  EXPECT_EQ(r.as_array()[11], 12);
  // The hourly columns in the order of an hourly row.
  EXPECT_EQ(hourly_columns().size(), std::tuple_size_v<HourRow>);
}

TEST(OutputFields, headers_carry_the_unit_of_the_system_and_names_read_with_or_without_it) {
  EXPECT_EQ(output_field("p90_day_depth").header(UnitSystem::SI), "p90_day_depth[mm]");
  EXPECT_EQ(output_field("p90_day_depth").header(UnitSystem::US), "p90_day_depth[in]");
  EXPECT_EQ(output_field("max_ponding_h").header(UnitSystem::US), "max_ponding_h[h]");
  EXPECT_EQ(output_field("area").header(UnitSystem::US), "area[ft2]");
  EXPECT_EQ(output_field("inot").header(UnitSystem::SI), "inot");
  EXPECT_EQ(output_field("area").titled(UnitSystem::SI), "facility area [m2]");
  // Money is in the cost table's currency, whatever the unit system.
  EXPECT_EQ(output_field("life_cycle_cost").header(UnitSystem::US, "EUR"), "life_cycle_cost[EUR]");
  EXPECT_EQ(output_field("maintenance_cost").header(UnitSystem::SI, "€"), "maintenance_cost[€/yr]");
  EXPECT_EQ(output_field("area").header(UnitSystem::US, "EUR"), "area[ft2]");
  EXPECT_EQ(output_field_named("capital_cost[EUR]"), &output_field("capital_cost"));
  EXPECT_EQ(output_field_named("max_ponding_h"), &output_field("max_ponding_h"));
  // An uncertainty summary's statistics are their metric's.
  EXPECT_EQ(output_field_named("max_ponding_h_p50[h]"), &output_field("max_ponding_h"));
  EXPECT_EQ(statistic_header(output_field("capture_pct"), "p05", UnitSystem::SI),
            "capture_pct_p05[%]");
  for (const char* other : {"Rd[%]", "Nsoil", "max_ponding", "inot_p50", "name_mean", ""}) {
    EXPECT_EQ(output_field_named(other), nullptr) << other;
  }
}

// The batch summary's header line, as every summary file has begun.
TEST(OutputFields, the_summary_keeps_its_historic_titles) {
  EXPECT_EQ(summary_header_line(),
            "Sd\t Sr\t St\t Texture\t Kn\t Ku\t CN\t EIA\t Rd\t Precip\t Runon\t Runoff\t Evap\t "
            "Recharge\t Drain\t Stayon\t maxpond(hr)\t Overflows\n");
  // Its numbers' units, as the window heads them: design values, then the results.
  std::vector<std::string> si, us;
  for (const SummaryColumn& c : summary_columns()) {
    si.push_back(summary_unit(c, UnitSystem::SI));
    us.push_back(summary_unit(c, UnitSystem::US));
  }
  EXPECT_EQ(si, (std::vector<std::string>{"cm", "cm", "cm", "", "cm/h", "cm/h", "", "%", "%", "cm",
                                          "cm", "cm", "cm", "cm", "cm", "cm", "h", ""}));
  EXPECT_EQ(us, (std::vector<std::string>{"in", "in", "in", "", "in/h", "in/h", "", "%", "%", "in",
                                          "in", "in", "in", "in", "in", "in", "h", ""}));
}

// An hourly water-balance file's header, as every one has begun.
TEST(OutputFields, the_hourly_file_keeps_its_historic_titles) {
  EXPECT_EQ(hourly_header_line(UnitSystem::SI),
            "Time(hr)\t Runon(cm)\t Ponding(cm)\t Infil(cm)\t Runoff(cm)\t Drain(cm)\t "
            "Recharge(cm)\t ET(cm)\t ThetaRZ\t ThetaSZ\t ThetaCZ\n");
  EXPECT_EQ(hourly_header_line(UnitSystem::US),
            "Time(hr)\t Runon(in)\t Ponding(in)\t Infil(in)\t Runoff(in)\t Drain(in)\t "
            "Recharge(in)\t ET(in)\t ThetaRZ\t ThetaSZ\t ThetaCZ\n");
}

// The area is the facility's as run; a volume is a depth over the facility plus its
// tributary area.
TEST(OutputFields, area_and_volumes_follow_from_the_areas_and_the_depths) {
  RunResults r;
  r.Drunon = 40;
  r.Drunoff = 4;
  r.Dudrain = 2;
  r.Drecharge = 30;
  Design si;
  si.TribA = 1000;
  si.Arg = facility_area(10, 1000, UnitSystem::SI);
  const FacilitySize s = facility_size(si, r, UnitSystem::SI);
  EXPECT_EQ(s.area, 10.0 / 100 * 1000);
  EXPECT_DOUBLE_EQ(s.inflow_volume, 0.40 * 1100);
  EXPECT_DOUBLE_EQ(s.overflow_volume, 0.04 * 1100);
  EXPECT_DOUBLE_EQ(s.underdrain_volume, 0.02 * 1100);
  EXPECT_DOUBLE_EQ(s.recharge_volume, 0.30 * 1100);
  // US: ft2 and acres, depths in inches.
  Design us;
  us.TribA = batch_tributary_area(UnitSystem::US);
  us.Arg = facility_area(10, 1000, UnitSystem::US);
  const FacilitySize u = facility_size(us, r, UnitSystem::US);
  EXPECT_EQ(u.area, us.Arg);
  EXPECT_NEAR(u.area, 0.10 * us.TribA * 43560, 1e-3 * u.area);  // Rd % of TribA, in ft2
  EXPECT_DOUBLE_EQ(u.inflow_volume, 40.0 / 12 * (us.Arg + us.TribA * 43560));
  EXPECT_DOUBLE_EQ(u.recharge_volume, 30.0 / 12 * (us.Arg + us.TribA * 43560));
}

}  // namespace
}  // namespace pondara
