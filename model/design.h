#pragma once
// What the simulation core takes and gives, as named values in the model's own units
// (cm, cm/h, h, m2). Other unit systems are converted at the edges, through model/units.h.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace pondara {

// One facility design on its site.
struct Design {
  double Sd = 0.35;        // depression storage of impervious surfaces and facility [cm]
  double avet = 0;         // average daily ET; informs only, no result depends on it [cm/day]
  double rundays = 0;      // simulated period [days]
  double dmin = 0;         // depression depth above which water overflows [cm]
  double Srz = 0;          // root-zone thickness [cm]
  double St = 0;           // storage-layer thickness, 0 = none [cm]
  double Rsoilnumber = 2;  // soil numbers (rows of the soils table), whole, 1..11
  double Ssoilnumber = 1;
  double Nsoilnumber = 1;
  double Krz = 10;  // saturated conductivities [cm/h]
  double Kst = 15;
  double Kcz = 0;
  double Urate = 0;     // underdrain capacity over the facility area, 0 = none [cm/h]
  double CN = 0;        // curve number of the pervious tributary area
  double EIA = 0;       // effective impervious share of the tributary area [%]
  double Arg = 0;       // facility area [m2]
  double TribA = 1000;  // tributary area [m2]
  // The climate and the years of service a design is run for: a factor on every depth of
  // its records, a warming that makes their heavy hours heavier [K], and the root zone's
  // loss of conductivity per year of service [%/yr]. A batch runs today's climate, new media.
  double rain_scale = 1;
  double warming = 0;
  double clogging = 0;

  // The values a batch fixes (model/design_fields.h marks them): Sd, the root-zone and
  // storage soils and conductivities, and the 1,000 m2 tributary area. A US batch passes the
  // same numbers, which its conversion then reads as inches and inches per hour.
  static Design batch_defaults() { return Design{}; }
};

// Calendar time of a record's first hour.
struct RecordStart {
  int year = 0;
  int month = 0;   // 1..12
  int day = 0;     // 1..31
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
};

// An hourly rainfall record: one entry per record, times 0, 1, 2, ... hours.
struct RainfallRecord {
  std::vector<double> time;           // [h] from the record's start
  std::vector<double> precipitation;  // depth of the hour [cm]
  std::vector<double> pet;            // potential evapotranspiration of the hour [cm]

  // What is known of where the record comes from; none of it changes a result.
  std::optional<RecordStart> start;  // calendar time of time 0
  std::string time_basis;            // e.g. "LST" or "UTC"; empty when unknown
  std::string station;               // station name or identifier; empty when unknown
  std::string source_units;          // depth unit of the file it was read from, e.g. "mm"
  // A design storm the record was made for: its name and the hours it spans [start, end),
  // so that results can tell how long the pond takes to empty after it.
  struct Storm {
    std::string name;  // e.g. "scs-ii 50.8 mm"
    double start_h = 0;
    double end_h = 0;
  };
  std::optional<Storm> design_storm;

  std::size_t size() const { return time.size(); }
};

// The twelve results of a run. Depths are over the facility plus its tributary area.
struct RunResults {
  double Dprecip = 0;    // total precipitation [cm]
  double Dimp = 0;       // impervious runoff over the impervious area [cm]
  double Dperv = 0;      // pervious runoff over the pervious area [cm]
  double Drunon = 0;     // inflow [cm]
  double Drunoff = 0;    // overflow [cm]
  double Devap = 0;      // evapotranspiration [cm]
  double Drecharge = 0;  // recharge below the native-soil layer [cm]
  double Dudrain = 0;    // underdrain outflow [cm]
  double Dstore = 0;     // change of soil water storage [cm]
  double tctpmax = 0;    // longest ponded period [h]
  double tstponded = 0;  // total ponded time [h]
  double inot = 0;       // number of listed overflow episodes

  // In the order the output schema lists them (model/output_fields.h, result_columns()),
  // which names them.
  std::array<double, 12> as_array() const {
    return {Dprecip,   Dimp,    Dperv,  Drunon,  Drunoff,   Devap,
            Drecharge, Dudrain, Dstore, tctpmax, tstponded, inot};
  }
};

}  // namespace pondara
