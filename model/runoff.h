#pragma once
// Runoff onto the facility: depression storage of paved surfaces and of the facility's own
// surface, and curve-number runoff of the pervious surface, storm by storm.

#include <cstdint>
#include <vector>

namespace pondara {

// Depth that passes a depression storage in each step [same unit as `depth`]. The storage
// starts empty (capacity Sd available), takes each step's depth first, and recovers by
// `evaprate` per step only on steps outside a storm (flag 0), never above Sd.
std::vector<double> storageout(const std::vector<double>& depth, double Sd, double evaprate,
                               const std::vector<std::uint8_t>& flag);

// SCS curve-number runoff depth of each step over the pervious area [cm], with the storm's
// cumulative rain restarting at every step outside a storm. Smax = 2.54 (1000/CN - 10) cm,
// initial abstraction 0.2 Smax.
std::vector<double> scsii(const std::vector<double>& depth, double CNII,
                          const std::vector<std::uint8_t>& flag);

}  // namespace pondara
