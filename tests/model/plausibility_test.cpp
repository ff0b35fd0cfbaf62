// The plausibility table: each threshold with a case on each side of it, and the slip of
// units each doubt names.
#include "model/plausibility.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pondara {
namespace {

// A record of `hours` hours with `wet` hours of `depth_cm` each (the rest dry).
RainfallRecord record(std::size_t hours, std::size_t wet, double depth_cm) {
  RainfallRecord r;
  for (std::size_t h = 0; h < hours; ++h) {
    r.time.push_back(static_cast<double>(h));
    r.precipitation.push_back(h < wet ? depth_cm : 0.0);
    r.pet.push_back(0);
  }
  return r;
}

std::string joined(const std::vector<std::string>& doubts) {
  std::string all;
  for (const std::string& d : doubts) all += d + "\n";
  return all;
}

TEST(plausibility, a_records_yearly_depth_and_largest_hour_on_each_side_of_the_thresholds) {
  struct Case {
    const char* what;
    std::size_t hours, wet;
    double depth_cm;
    const char* read_as;
    std::vector<std::string> fragments;  // none: no doubt
  };
  const std::size_t year = 8760;
  const std::vector<Case> cases = {
      // Yearly depth: 50 mm is the least; 20 hours of 0.26 cm = 52 mm, of 0.24 cm = 48 mm.
      {"52 mm a year", year, 20, 0.26, "mm", {}},
      {"48 mm a year",
       year,
       20,
       0.24,
       "mm",
       {"read as mm, the record gets 48 mm (1.89 in) a year, less than 50 mm; are its depths "
        "in inches? (as inches: 1219 mm a year)"}},
      // The same record read as inches is no doubt about inches being mm.
      {"48 mm a year read as inches", year, 20, 0.24, "in", {"less than 50 mm"}},
      // 15,000 mm is the most: 1,000 hours of 1.49 cm and of 1.51 cm.
      {"14,900 mm a year", year, 1000, 1.49, "in", {}},
      {"15,100 mm a year",
       year,
       1000,
       1.51,
       "in",
       {"more than 15000 mm; are its depths in mm? (as mm: 594 mm a year)"}},
      // Largest hour: more than 1 mm; 60 hours of 0.1 cm (60 mm a year) and of 0.11 cm.
      {"largest hour 1.1 mm", year, 60, 0.11, "mm", {}},
      {"largest hour 1 mm",
       year,
       60,
       0.1,
       "mm",
       {"largest hour is 1 mm (0.0394 in), at most 1 mm"}},
      // Largest hour: at most 300 mm; one hour of 29.9 cm and of 30.1 cm.
      {"largest hour 299 mm", year, 1, 29.9, "mm", {}},
      {"largest hour 301 mm", year, 1, 30.1, "in", {"more than the 300 mm of the wettest hours"}},
      // A year without rain is dry, not in the wrong unit.
      {"a dry year", year, 0, 0, "mm", {}},
      // Shorter than a year: nothing is judged.
      {"a dry short record", year - 1, 1, 0.1, "mm", {}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> doubts =
        record_doubts(record(c.hours, c.wet, c.depth_cm), c.read_as);
    if (c.fragments.empty()) {
      EXPECT_TRUE(doubts.empty()) << c.what << ":\n" << joined(doubts);
      continue;
    }
    for (const std::string& f : c.fragments) {
      EXPECT_NE(joined(doubts).find(f), std::string::npos) << c.what << ":\n" << joined(doubts);
    }
  }
  // A design storm is one event, whatever its length.
  RainfallRecord storm = record(year, 1, 0.01);
  storm.design_storm = RainfallRecord::Storm{"scs-ii 1 mm", 0, 24};
  EXPECT_TRUE(record_doubts(storm, "mm").empty());
}

TEST(plausibility, design_values_on_each_side_of_the_thresholds) {
  struct Case {
    DesignInput input;
    double value;
    UnitSystem units;
    std::string doubt;  // "" for none
  };
  const std::vector<Case> cases = {
      {DesignInput::Srz, 300, UnitSystem::SI, ""},
      {DesignInput::Srz, 600, UnitSystem::SI,
       "Srz = 600 cm: a root zone deeper than 3 m is far outside practice (a depth in mm typed "
       "as cm?)"},
      // 118 in is 299.72 cm, 119 in 302.26 cm.
      {DesignInput::Srz, 118, UnitSystem::US, ""},
      {DesignInput::Srz, 119, UnitSystem::US,
       "Srz = 119 in: a root zone deeper than 3 m is far outside practice (a depth in mm typed "
       "as in?)"},
      {DesignInput::St, 300, UnitSystem::SI, ""},
      {DesignInput::St, 301, UnitSystem::SI,
       "St = 301 cm: a storage layer deeper than 3 m is far outside practice (a depth in mm "
       "typed as cm?)"},
      {DesignInput::dmin, 100, UnitSystem::SI, ""},
      {DesignInput::dmin, 101, UnitSystem::SI,
       "dmin = 101 cm: a ponding depth deeper than 1 m is far outside practice (a depth in mm "
       "typed as cm?)"},
      {DesignInput::EIA, 0, UnitSystem::SI, ""},  // no impervious area is a design
      {DesignInput::EIA, 0.9, UnitSystem::SI,
       "EIA = 0.9 %: an EIA of at most 1 % looks like a fraction (EIA is in %: 0.9 means "
       "0.9 %, not 90 %)"},
      {DesignInput::EIA, 1, UnitSystem::US, "EIA = 1 %: an EIA of at most 1 % looks like"},
      {DesignInput::EIA, 1.5, UnitSystem::SI, ""},
      {DesignInput::Kcz, 1e6, UnitSystem::SI, ""},  // not in the table
      {DesignInput::TribA, 1e6, UnitSystem::SI, ""},
      {DesignInput::TribA, 2500, UnitSystem::US,
       "TribA = 2500 acre: a catchment above 1 km2 is a watershed, not a lot a rain garden "
       "drains (2500 acre: an area in m2 typed in an acre column?)"},
      {DesignInput::rain_scale, 5, UnitSystem::SI, ""},
      {DesignInput::rain_scale, 110, UnitSystem::SI,
       "rain_scale = 110: a factor on every depth above 5 (a percentage typed as the factor?"},
      {DesignInput::warming, 10, UnitSystem::SI, ""},
      {DesignInput::warming, 275, UnitSystem::US,
       "warming = 275 K: a warming of more than 10 K is beyond every projection"},
  };
  for (const Case& c : cases) {
    const std::string doubt = design_doubt(c.input, c.value, c.units);
    if (c.doubt.empty()) {
      EXPECT_EQ(doubt, "") << design_field(c.input).name << " = " << c.value;
    } else {
      EXPECT_EQ(doubt.substr(0, c.doubt.size()), c.doubt);
    }
  }
}

}  // namespace
}  // namespace pondara
