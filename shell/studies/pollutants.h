#pragma once
// Pollutants as a study's option gives them (--pollutant, Python's Pollutant):
// NAME:emc=C[,emc_impervious=C][,emc_pervious=C][,emc_rain=C](,effluent=C|,removal=R).

#include <string>
#include <vector>

#include "model/quality.h"

namespace pondara::studies {

// The keys a pollutant takes, in the order the help names them.
inline constexpr const char* kPollutantKeys[] = {"emc",      "emc_impervious", "emc_pervious",
                                                 "emc_rain", "effluent",       "removal"};

// One --pollutant text. emc sets both runoff concentrations, emc_impervious and
// emc_pervious override it per surface; emc_rain is 0 unless given. Throws Error naming
// the pollutant and key: no ':' or name, an unknown key (with the closest), a key given
// twice, a value that is not a number, a runoff concentration given by no key, and what
// check_pollutants refuses.
Pollutant parse_pollutant(const std::string& text);

// Every --pollutant text, then checked together (a name given twice).
std::vector<Pollutant> parse_pollutants(const std::vector<std::string>& texts);

}  // namespace pondara::studies
