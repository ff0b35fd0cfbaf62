#pragma once
// The model's call contract: 21 inputs in, 12 results out, as value types. The batch
// driver is the only caller; tests call it directly.

#include <array>
#include <memory>
#include <ostream>
#include <string>

#include "platform/matrix.h"

namespace pondara {

struct ModelInputs {
  // Hourly rainfall record, one row per record: time [h], precipitation [cm], potential
  // evapotranspiration [cm]. Shared, never modified: runs on the same record share it.
  std::shared_ptr<const Matrix> nprecip;
  double Sd = 0.35;          // depression storage of impervious surfaces and facility [cm]
  double avet = 0;           // average daily ET; no result depends on it [cm/day]
  double rundays = 0;        // simulated period [days]
  std::string outpre;        // stem of the per-run report and time-series file
  double Summary = 0;        // 1 = write the per-run report
  double Record = 0;         // 1 = write the hourly time-series file
  double dmin = 0;           // depression depth above which water overflows [cm]
  double Srz = 0;            // root-zone thickness [cm]
  double St = 0;             // storage-layer thickness, 0 = none [cm]
  double Rsoilnumber = 2;    // soil numbers (rows of the soils table), 1..11
  double Ssoilnumber = 1;
  double Nsoilnumber = 1;
  double Krz = 10;           // saturated conductivities [cm/h]
  double Kst = 15;
  double Kcz = 0;
  double Urate = 0;          // underdrain capacity over the facility area, 0 = none [cm/h]
  double CN = 0;             // curve number of the pervious tributary area
  double EIA = 0;            // effective impervious share of the tributary area [%]
  double Arg = 0;            // facility area [m2]
  double TribA = 1000;       // tributary area [m2]
};

struct ModelResults {
  double Dprecip = 0;    // total precipitation [cm]
  double Dimp = 0;       // impervious runoff over the impervious area [cm]
  double Dperv = 0;      // pervious runoff over the pervious area [cm]
  double Drunon = 0;     // inflow over facility + tributary area [cm]
  double Drunoff = 0;    // overflow, same basis [cm]
  double Devap = 0;      // evapotranspiration, same basis [cm]
  double Drecharge = 0;  // recharge below the native-soil layer, same basis [cm]
  double Dudrain = 0;    // underdrain outflow, same basis [cm]
  double Dstore = 0;     // change of soil water storage, same basis [cm]
  double tctpmax = 0;    // longest ponded period [h]
  double tstponded = 0;  // total ponded time [h]
  double inot = 0;       // number of listed overflow episodes

  std::array<double, 12> as_array() const {
    return {Dprecip, Dimp,  Dperv,   Drunon,  Drunoff,   Devap,
            Drecharge, Dudrain, Dstore, tctpmax, tstponded, inot};
  }
};

// Where a model run finds its files and writes its console echo.
struct ModelEnvironment {
  std::string soils_table = "soilsQAV.txt";  // the soils table, read on every call
  std::ostream* echo = nullptr;              // inflow echo of the metric model; null = silent
};

}  // namespace pondara
