#include "shell/studies/cost_table.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>

#include "model/design_fields.h"
#include "model/output_fields.h"
#include "platform/error.h"
#include "platform/text.h"
#include "shell/studies/design_table.h"

namespace pondara::studies {

namespace {

// What an item's unit is per, after the currency: the SI unit and what one of each unit a
// table may give is in it.
enum class Per { area, volume, area_year, money, percent, years };

struct Item {
  const char* name;
  Per per;
  double CostRates::*member;
  const char* means;  // for help texts
};

constexpr Item kItems[] = {
    {"surface", Per::area, &CostRates::surface, "per m2 of facility: planting, inlet, finishing"},
    {"excavation", Per::volume, &CostRates::excavation,
     "per m3 of facility area x (dmin + Srz + St)"},
    {"media", Per::volume, &CostRates::media, "per m3 of facility area x Srz"},
    {"storage", Per::volume, &CostRates::storage, "per m3 of facility area x St"},
    {"underdrain", Per::area, &CostRates::underdrain, "per m2 of facility, when Urate > 0"},
    {"fixed", Per::money, &CostRates::fixed, "per facility"},
    {"maintenance", Per::area_year, &CostRates::maintenance, "per m2 of facility and year"},
    {"discount_rate", Per::percent, &CostRates::discount_rate, "a year, for the present value"},
    {"life", Per::years, &CostRates::life, "years the maintenance is paid for"},
};

constexpr double kM3PerFt3 = UnitTable::m2_per_ft2 * 0.3048;  // exactly 0.028316846592
constexpr double kM3PerYd3 = kM3PerFt3 * 27;

// The factor from a cost per `unit` to one per SI unit (a cost per ft2 is one per m2 times
// ft2 per m2); none for a unit the item does not take.
std::optional<double> per_si(Per per, const std::string& unit) {
  const std::string u = lower(unit);
  switch (per) {
    case Per::area:
      if (u == "m2") return 1.0;
      if (u == "ft2") return 1 / UnitTable::m2_per_ft2;
      return std::nullopt;
    case Per::volume:
      if (u == "m3") return 1.0;
      if (u == "ft3") return 1 / kM3PerFt3;
      if (u == "yd3") return 1 / kM3PerYd3;
      return std::nullopt;
    case Per::area_year:
      if (u == "m2/yr") return 1.0;
      if (u == "ft2/yr") return 1 / UnitTable::m2_per_ft2;
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

const char* units_taken(Per per) {
  switch (per) {
    case Per::area:
      return "$/m2 or $/ft2";
    case Per::volume:
      return "$/m3, $/ft3 or $/yd3";
    case Per::area_year:
      return "$/m2/yr or $/ft2/yr";
    case Per::money:
      return "$";
    case Per::percent:
      return "%";
    case Per::years:
      return "yr";
  }
  return "";
}

std::vector<std::string_view> item_names() {
  std::vector<std::string_view> names;
  for (const Item& i : kItems) names.emplace_back(i.name);
  return names;
}

}  // namespace

std::string cost_items_text() {
  std::string text =
      "Cost table (--costs COSTS.csv): columns item,value; each item's unit in brackets,\n"
      "any currency label in place of $; items left out cost 0:\n";
  for (const Item& i : kItems) {
    std::string l = "  " + std::string(i.name) + " [" + units_taken(i.per) + "]";
    if (l.size() < 40) l.resize(40, ' ');
    text += l + " " + i.means + "\n";
  }
  return text;
}

CostRates cost_table_of(const DelimitedTable& csv) {
  const std::string& file = csv.path;
  if (csv.header.empty()) throw Error("the cost table is empty; it begins item,value", file);
  const std::optional<std::size_t> item_col = csv.find_column("item");
  const std::optional<std::size_t> value_col = csv.find_column("value");
  if (!item_col || !value_col) {
    throw Error("a cost table's header is item,value (it has " + csv.column_list() + ")", file,
                csv.header_line);
  }
  for (std::size_t k = 0; k < csv.header.size(); ++k) {
    if (k == *item_col || k == *value_col || lower(trim(csv.header[k])) == "source") continue;
    throw Error("unknown column '" + trim(csv.header[k]) +
                    "': a cost table has the columns item and value (and source, for where "
                    "the cost comes from)",
                file, csv.header_line, static_cast<int>(k + 1));
  }
  CostRates rates;
  std::optional<std::string> currency;
  std::string currency_item;
  std::map<std::string, long> given;
  for (std::size_t r = 0; r < csv.rows.size(); ++r) {
    const long line = csv.lines[r];
    const std::string written = trim(csv.field(r, *item_col));
    auto refuse = [&](const std::string& what, std::size_t column) {
      return Error("item '" + written + "': " + what, file, line, static_cast<int>(column + 1));
    };
    const std::size_t bracket = written.find('[');
    const std::string name = lower(trim(written.substr(0, bracket)));
    const Item* item = nullptr;
    for (const Item& i : kItems) {
      if (name == i.name) item = &i;
    }
    if (item == nullptr) {
      const std::string maybe = closest_name(name, item_names(), 4);
      throw refuse("unknown item" + (maybe.empty() ? "" : " (did you mean " + maybe + "?)") +
                       "; the items are surface, excavation, media, storage, underdrain, "
                       "fixed, maintenance, discount_rate and life",
                   *item_col);
    }
    if (bracket == std::string::npos || written.back() != ']') {
      const std::string units = units_taken(item->per);
      throw refuse(std::string("give its unit in brackets, e.g. ") + item->name + "[" +
                       units.substr(0, units.find_first_of(" ,")) + "] (" + units + ")",
                   *item_col);
    }
    const std::string unit = trim(written.substr(bracket + 1, written.size() - bracket - 2));
    if (const auto [at, fresh] = given.emplace(item->name, line); !fresh) {
      throw refuse("given on line " + std::to_string(at->second) + " too", *item_col);
    }
    auto wrong_unit = [&] {
      return refuse("unknown unit '" + unit + "' (use " + units_taken(item->per) +
                        ", any currency in place of $)",
                    *item_col);
    };
    double factor = 1;
    if (item->per == Per::percent || item->per == Per::years) {
      if (lower(unit) != (item->per == Per::percent ? "%" : "yr")) throw wrong_unit();
      factor = item->per == Per::percent ? 0.01 : 1;
    } else {
      const std::size_t slash = unit.find('/');
      const std::string label = trim(unit.substr(0, slash));
      if (label.empty() || std::isdigit(static_cast<unsigned char>(label[0]))) throw wrong_unit();
      if (item->per == Per::money) {
        if (slash != std::string::npos) throw wrong_unit();
      } else {
        if (slash == std::string::npos) throw wrong_unit();
        const std::optional<double> f = per_si(item->per, trim(unit.substr(slash + 1)));
        if (!f) throw wrong_unit();
        factor = *f;
      }
      if (currency && *currency != label) {
        throw refuse("its currency '" + label + "' is not '" + *currency + "' of item '" +
                         currency_item + "': a table prices in one currency",
                     *item_col);
      }
      currency = label;
      currency_item = written;
    }
    const std::string text = trim(csv.field(r, *value_col));
    const ReadNumber v = read_number(text, {.non_finite = true});
    if (v.problem == NumberProblem::empty) throw refuse("no value", *value_col);
    if (v.problem != NumberProblem::none) {
      throw refuse(
          "not a number: '" + text + "'" +
              (text.find(',') != std::string::npos ? " (a decimal point, not a comma)" : ""),
          *value_col);
    }
    if (!std::isfinite(v.value)) throw refuse("the value must be finite", *value_col);
    if (v.value < 0) throw refuse("a cost, rate or life is at least 0", *value_col);
    rates.*(item->member) = v.value * factor;
  }
  if (csv.rows.empty()) throw Error("the cost table has its header but no items", file);
  if (rates.maintenance > 0 && rates.life == 0) {
    throw Error(std::string(given.count("life") ? "maintenance is given but a life of 0"
                                                : "maintenance is given but no life") +
                    ": the life-cycle cost needs life[yr], the years it is paid for",
                file,
                given.count("life")          ? given["life"]
                : given.count("maintenance") ? given["maintenance"]
                                             : 0);
  }
  if (currency) rates.currency = *currency;
  return rates;
}

std::string cost_doubt(const CostRates& rates) {
  // A rate written as a fraction (0.03 for 3 %) discounts next to nothing.
  if (!(rates.discount_rate > 0 && rates.discount_rate < 0.01)) return {};
  char pct[32];
  std::snprintf(pct, sizeof pct, "%g", rates.discount_rate * 100);
  return std::string("discount_rate[%] = ") + pct +
         ": a fraction? the rate is a percentage (3 for 3 %)";
}

CostRates read_cost_table(const std::string& path) {
  return cost_table_of(read_delimited(path, {.candidates = ",\t", .same_width = true}));
}

std::vector<std::string> cost_header(const CostRates& rates, UnitSystem units) {
  std::vector<std::string> h;
  for (const std::string_view n : cost_columns())
    h.push_back(output_field(n).header(units, rates.currency));
  return h;
}

std::vector<std::string> cost_cells(const CostRates& rates, const Design& as_run,
                                    UnitSystem units) {
  const CostBreakdown c = cost_of(rates, as_run, units);
  return {number_text(c.capital), number_text(c.maintenance), number_text(c.life_cycle)};
}

std::vector<SiteChoice> cheapest_per_site(const std::vector<CostOption>& options) {
  std::vector<SiteChoice> sites;
  for (std::size_t i = 0; i < options.size(); ++i) {
    const CostOption& o = options[i];
    auto at = std::find_if(sites.begin(), sites.end(),
                           [&](const SiteChoice& s) { return s.site == o.site; });
    if (at == sites.end()) {
      sites.push_back({o.site, std::nullopt, std::nullopt});
      at = sites.end() - 1;
    }
    if (!o.met || std::isnan(o.life_cycle_cost)) continue;
    auto cheaper = [&](const std::optional<std::size_t>& than) {
      return !than || o.life_cycle_cost < options[*than].life_cycle_cost;
    };
    if (cheaper(at->chosen)) {
      at->next = at->chosen;
      at->chosen = i;
    } else if (cheaper(at->next)) {
      at->next = i;
    }
  }
  return sites;
}

std::vector<std::string> chosen_cells(const std::vector<SiteChoice>& choices, std::size_t options) {
  std::vector<std::string> cells(options, "0");
  for (const SiteChoice& c : choices) {
    if (c.chosen) cells[*c.chosen] = "1";
  }
  return cells;
}

std::string money_text(double amount, const std::string& currency) {
  char digits[64];
  std::snprintf(digits, sizeof digits, "%.0f", std::fabs(amount));
  std::string grouped;
  const std::string d = digits;
  for (std::size_t k = 0; k < d.size(); ++k) {
    if (k > 0 && (d.size() - k) % 3 == 0) grouped += ',';
    grouped += d[k];
  }
  const std::string sign = amount < 0 && grouped != "0" ? "-" : "";
  const bool word = !currency.empty() && std::isalpha(static_cast<unsigned char>(currency[0]));
  return word ? sign + grouped + " " + currency : sign + currency + grouped;
}

std::string choice_text(const std::vector<SiteChoice>& choices,
                        const std::vector<std::string>& names,
                        const std::vector<CostOption>& options, const std::string& currency) {
  std::string text;
  for (const SiteChoice& c : choices) {
    const std::string site = c.site.empty() ? "" : c.site + ": ";
    if (!c.chosen) {
      text += site + "no option meets every target; none chosen\n";
      continue;
    }
    const double cost = options[*c.chosen].life_cycle_cost;
    text += site + "chosen " + names[*c.chosen] + ", life-cycle cost " + money_text(cost, currency);
    if (c.next) {
      const double next = options[*c.next].life_cycle_cost;
      char share[32];
      std::snprintf(share, sizeof share, "%.1f", next > 0 ? 100 * (next - cost) / next : 0.0);
      text += ", " + money_text(next - cost, currency) + " (" + share + " %) less than " +
              names[*c.next];
    } else {
      text += "; no other option meets every target";
    }
    text += "\n";
  }
  return text;
}

}  // namespace pondara::studies
