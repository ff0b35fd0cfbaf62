#pragma once
// Small builders shared by the model tests: soils tables, rainfall records and designs.

#include <cmath>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/design.h"
#include "model/units.h"
#include "model/soils_table.h"
#include "tests/test_paths.h"

namespace pondara::testing {

inline constexpr double kPiMetric = UnitTable::pi_si;

// A design with the record it runs on.
struct DesignOnRecord : Design {
  std::shared_ptr<const RainfallRecord> nprecip;
};

// The published Green-Ampt table of the 11 USDA textures (the example's soilsQAV.txt).
inline SoilsTable example_soils() {
  const double data[11][4] = {
      {0.437, 0.417, 4.95, 11.78}, {0.437, 0.401, 6.13, 2.99},  {0.453, 0.412, 11.01, 1.09},
      {0.463, 0.434, 8.89, 0.34},  {0.501, 0.486, 16.68, 0.65}, {0.398, 0.330, 21.85, 0.15},
      {0.464, 0.309, 20.88, 0.10}, {0.471, 0.432, 27.30, 0.10}, {0.430, 0.321, 23.90, 0.06},
      {0.479, 0.423, 29.22, 0.05}, {0.475, 0.385, 31.63, 0.03}};
  SoilsTable t;
  for (int k = 0; k < 11; ++k) t.rows[k] = {data[k][0], data[k][1], data[k][2], data[k][3]};
  return t;
}

// An hourly record with times 0, 1, ... and the given precipitation and PET [cm].
inline std::shared_ptr<const RainfallRecord> hourly_record(const std::vector<double>& precip,
                                                           double pet = 0.0) {
  auto m = std::make_shared<RainfallRecord>();
  for (std::size_t r = 0; r < precip.size(); ++r) {
    m->time.push_back(static_cast<double>(r));
    m->precipitation.push_back(precip[r]);
    m->pet.push_back(pet);
  }
  return m;
}

// The first `records` records of one of the example rainfall files (depths in mm), in cm.
// Read plainly here so that the core's tests need none of the program's file readers.
inline std::shared_ptr<const RainfallRecord> example_record(const std::string& stem,
                                                            std::size_t records) {
  std::ifstream file(std::string(PONDARA_SOURCE_DIR) + "/examples/" + stem + ".txt");
  std::string header;
  std::getline(file, header);
  auto m = std::make_shared<RainfallRecord>();
  double t = 0, p = 0, e = 0;
  while (m->size() < records && file >> t >> p >> e) {
    m->time.push_back(t);
    m->precipitation.push_back(p / 10);
    m->pet.push_back(e / 10);
  }
  if (m->size() != records) throw std::runtime_error("example record too short: " + stem);
  return m;
}

// A record of `hours` + 1 dry records with rain [cm/h] on the listed hours.
inline std::vector<double> dry_hours(std::size_t hours) {
  return std::vector<double>(hours + 1, 0.0);
}

// A facility design as a batch would pass it (metric), on the given record.
inline DesignOnRecord typical_design(std::shared_ptr<const RainfallRecord> rec) {
  DesignOnRecord in;
  in.nprecip = std::move(rec);
  in.Sd = 0.35;
  in.avet = 0.3;
  in.rundays = static_cast<double>(in.nprecip->size() - 1) / 24;
  in.dmin = 15;
  in.Srz = 60;
  in.St = 30;
  in.Rsoilnumber = 2;
  in.Ssoilnumber = 1;
  in.Nsoilnumber = 4;
  in.Krz = 10;
  in.Kst = 15;
  in.Kcz = 0.34;
  in.Urate = 2.5;
  in.CN = 75;
  in.EIA = 50;
  in.Arg = 100;
  in.TribA = 1000;
  return in;
}

}  // namespace pondara::testing
