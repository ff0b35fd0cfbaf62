#pragma once
// One run's line of the batch summary: its design and its results, in the batch's units
// (cm, cm/h and % for SI; inches, in/h and % for US). The summary writer, the window's
// table and the MPI ranks all read it through values() / from_values().

#include <array>
#include <cstddef>

#include "model/design.h"

namespace pondara {

struct SummaryRow {
  static constexpr std::size_t kColumns = 18;
  using Values = std::array<double, kColumns>;

  // The design, as the run-definition file gives it. Column titles in the file: Sd, Sr,
  // St, Texture, Kn, Ku, CN, EIA, Rd.
  double dmin = 0;         // depression depth (titled "Sd") [cm | in]
  double Srz = 0;          // root-zone thickness [cm | in]
  double St = 0;           // storage-layer thickness [cm | in]
  double Nsoilnumber = 0;  // native soil number
  double Kcz = 0;          // native-soil conductivity [cm/h | in/h]
  double Urate = 0;        // underdrain capacity [cm/h | in/h]
  double CN = 0;           // curve number
  double EIA = 0;          // effective impervious share [%]
  double Rd = 0;           // facility area as a share of the tributary area [%]
  // The results, over the facility plus its tributary area. Column titles: Precip, Runon,
  // Runoff, Evap, Recharge, Drain, Stayon, maxpond(hr), Overflows.
  double Dprecip = 0;    // [cm | in]
  double Drunon = 0;     // [cm | in]
  double Drunoff = 0;    // overflow [cm | in]
  double Devap = 0;      // [cm | in]
  double Drecharge = 0;  // [cm | in]
  double Dudrain = 0;    // [cm | in]
  double StayDpth = 0;   // precipitation less overflow and underdrain [cm | in]
  double tctpmax = 0;    // longest ponded period [h]
  double inot = 0;       // overflow episodes

  bool operator==(const SummaryRow&) const = default;

  Values values() const {
    return {dmin,    Srz,    St,      Nsoilnumber, Kcz,       Urate,   CN,       EIA,     Rd,
            Dprecip, Drunon, Drunoff, Devap,       Drecharge, Dudrain, StayDpth, tctpmax, inot};
  }
  static SummaryRow from_values(const Values& v) {
    return {v[0], v[1],  v[2],  v[3],  v[4],  v[5],  v[6],  v[7],  v[8],
            v[9], v[10], v[11], v[12], v[13], v[14], v[15], v[16], v[17]};
  }
};

// The row of a run of `design` (as the batch passed it, in its units), whose area ratio is
// Rd [%], with its results in the same units.
inline SummaryRow summary_row_of(const Design& design, double Rd, const RunResults& r) {
  SummaryRow row;
  row.dmin = design.dmin;
  row.Srz = design.Srz;
  row.St = design.St;
  row.Nsoilnumber = design.Nsoilnumber;
  row.Kcz = design.Kcz;
  row.Urate = design.Urate;
  row.CN = design.CN;
  row.EIA = design.EIA;
  row.Rd = Rd;
  row.Dprecip = r.Dprecip;
  row.Drunon = r.Drunon;
  row.Drunoff = r.Drunoff;
  row.Devap = r.Devap;
  row.Drecharge = r.Drecharge;
  row.Dudrain = r.Dudrain;
  row.StayDpth = r.Dprecip - r.Drunoff - r.Dudrain;
  row.tctpmax = r.tctpmax;
  row.inot = r.inot;
  return row;
}

}  // namespace pondara
