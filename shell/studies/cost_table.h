#pragma once
// A cost table (COSTS.csv): the unit costs a study prices its designs at, two columns
// `item,value` with each item's unit in brackets and any currency label in it:
//
//   item,value
//   surface[$/m2],85
//   excavation[$/m3],40
//   maintenance[$/m2/yr],3
//   discount_rate[%],3
//   life[yr],25
//
// The model of the costs is the core's (model/cost.h); this reads the table, converts US
// units ($/ft2, $/ft3, $/yd3) to the SI ones the model takes, and gives the study tables'
// cost columns.

#include <optional>
#include <string>
#include <vector>

#include "model/cost.h"
#include "model/design.h"
#include "model/units.h"
#include "platform/delimited.h"

namespace pondara::studies {

// Reads a cost table. Throws Error naming the file, line and item: no `item` or `value`
// column (or another column beside them and `source`), an item without a unit in brackets,
// an unknown item (with the one it may have meant) or unit, an item given twice, a value
// that is not a finite number at least 0, two currencies, maintenance without a life.
// Items left out cost 0.
CostRates read_cost_table(const std::string& path);
// The doubt about a table's rates: a discount rate below 1 % (0.03 written for 3 %); "" when
// none.
std::string cost_doubt(const CostRates& rates);
CostRates cost_table_of(const DelimitedTable& csv);

// The items a table may give, one line each with the units it takes, for help texts.
std::string cost_items_text();

// The study tables' cost columns in the table's currency: capital_cost[$],
// maintenance_cost[$/yr], life_cycle_cost[$].
std::vector<std::string> cost_header(const CostRates& rates, UnitSystem units);
// Their cells for a design as run in `units`.
std::vector<std::string> cost_cells(const CostRates& rates, const Design& as_run, UnitSystem units);

// One option of a choice: its site, whether it met every target, its life-cycle cost.
struct CostOption {
  std::string site;
  bool met = false;
  double life_cycle_cost = 0;
};
// The choice at one site: the cheapest option that met every target and the next cheapest
// (indices into the options), none when no option (or no second one) met them.
struct SiteChoice {
  std::string site;
  std::optional<std::size_t> chosen, next;
};
// The choice at each site, the sites in the order they first appear; a tie goes to the
// option listed first.
std::vector<SiteChoice> cheapest_per_site(const std::vector<CostOption>& options);
// "1" for each chosen option, "0" for the others.
std::vector<std::string> chosen_cells(const std::vector<SiteChoice>& choices, std::size_t options);
// One line per site: what is chosen at what life-cycle cost, and what it saves against the
// next cheapest option.
std::string choice_text(const std::vector<SiteChoice>& choices,
                        const std::vector<std::string>& names,
                        const std::vector<CostOption>& options, const std::string& currency);

// A sum of money for people: whole units with thousands separated ("$12,345").
std::string money_text(double amount, const std::string& currency);

}  // namespace pondara::studies
