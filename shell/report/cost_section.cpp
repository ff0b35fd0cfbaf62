// The report's cost section: each design's costs by part at the cost table's unit costs,
// and the cheapest design of each site that meets the targets.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/cost.h"
#include "platform/text.h"
#include "shell/report/report_parts.h"
#include "shell/report/svg.h"
#include "shell/studies/cost_table.h"
#include "shell/studies/sizing.h"
#include "shell/studies/study.h"

namespace pondara::report::parts {

namespace fs = std::filesystem;

namespace {

std::optional<std::size_t> column_named(const plots::StudyTable& t, const std::string& name) {
  for (std::size_t k = 0; k < t.columns.size(); ++k) {
    if (lower(plots::split_unit(t.columns[k]).name) == lower(name)) return k;
  }
  return std::nullopt;
}

std::string money(double v, const std::string& currency) {
  return std::isnan(v) ? std::string("&ndash;") : escape(studies::money_text(v, currency));
}

// A unit cost as people write one: four significant digits ($2.5, $645.8), the currency
// where money_text puts it.
std::string rate(double v, const std::string& currency) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%.4g", v);
  const bool word = !currency.empty() && std::isalpha(static_cast<unsigned char>(currency[0]));
  return escape(word ? std::string(digits) + " " + currency : currency + digits);
}

}  // namespace

bool has_costs(const plots::StudyTable& t, const ReportSettings& s) {
  return !s.costs.empty() || column_named(t, "life_cycle_cost").has_value();
}

std::string cost_body(const plots::StudyTable& t, const Columns& c, const ReportSettings& s,
                      const std::function<const studies::StudySite&()>& site,
                      std::vector<std::string>& inputs) {
  std::optional<CostRates> rates;
  if (!s.costs.empty()) {
    rates = studies::read_cost_table(s.costs);
    inputs.push_back(s.costs);
  }
  const std::optional<std::size_t> lcc_col = column_named(t, "life_cycle_cost");
  const std::optional<std::size_t> chosen_col = column_named(t, "chosen");
  // A site column only where the table holds more than one site.
  const std::optional<std::size_t> site_of_row = column_named(t, "site");
  std::optional<std::size_t> site_col = site_of_row;
  if (site_col && std::all_of(t.rows.begin(), t.rows.end(), [&](const auto& row) {
        return row[*site_col] == t.rows.front()[*site_col];
      }))
    site_col.reset();
  const std::optional<std::size_t> vary_col = column_named(t, s.vary);
  // The currency: the cost table's, else the label of the study's cost column.
  const std::string currency =
      rates ? rates->currency : plots::split_unit(t.columns[*lcc_col]).unit;
  std::vector<studies::Target> targets;
  for (const std::string& text : s.targets) targets.push_back(studies::parse_target(text));

  std::string h;
  if (rates) {
    h += "<p>Unit costs (" + escape(fs::path(s.costs).filename().string()) +
         ", per SI unit, any ft2, ft3 or yd3 of the table converted): surface " +
         rate(rates->surface, currency) + "/m2, excavation " + rate(rates->excavation, currency) +
         "/m3 of area &times; (dmin + "
         "Srz + St), media " +
         rate(rates->media, currency) + "/m3 of root zone, storage " +
         rate(rates->storage, currency) + "/m3 of storage layer, underdrain " +
         rate(rates->underdrain, currency) + "/m2 where Urate &gt; 0, fixed " +
         rate(rates->fixed, currency) + " per facility; maintenance " +
         rate(rates->maintenance, currency) + "/m2 a year over " +
         studies::number_text(rates->life) + " years at " +
         studies::number_text(rates->discount_rate * 100) + " % a year (present value " +
         studies::number_text(
             std::round(present_value_factor(rates->discount_rate, rates->life) * 1000) / 1000) +
         " years of maintenance). The life-cycle cost is the capital plus that present "
         "value; land is in it only as far as the surface cost holds it.</p>\n";
  } else {
    h += "<p class=\"note\">The study table gives the costs; the report was given no cost table "
         "(<code>--costs</code>) to itemise them.</p>\n";
  }

  std::vector<studies::CostOption> options;
  std::vector<std::string> names;
  h += "<p>Amounts in " + escape(currency) +
       "; upkeep is the maintenance, its present value that over the life.</p>\n"
       "<table class=\"costs\"><thead><tr><th>design</th>";
  if (site_col) h += "<th>site</th>";
  if (rates) {
    h += "<th>surface</th><th>excavation</th><th>media</th><th>storage</th><th>underdrain</th>"
         "<th>fixed</th>";
  }
  h += "<th>capital</th><th>upkeep a year</th>";
  if (rates) h += "<th>upkeep, present value</th>";
  h += "<th>life-cycle</th><th>meets targets</th><th>chosen</th></tr></thead><tbody>\n";
  const bool sizing = t.kind == StudyKind::sizing;
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    const std::string name = design_name(t, c, r);
    // A sizing that found no size has no design to price.
    const bool found = !sizing || !vary_col || !trim(t.rows[r][*vary_col]).empty();
    bool met = found;
    // The report's targets judge as the summary judges (a sizing's size meets its own).
    for (const studies::Target& target : targets) {
      const std::optional<std::size_t> k = column_named(t, target.metric);
      const std::optional<double> v = k ? cell_number(t, r, *k) : std::nullopt;
      if (!v || !target.holds(*v)) met = false;
    }
    CostBreakdown b;
    double life_cycle = NAN, capital = NAN, maintenance = NAN;
    if (found && rates) {
      const studies::StudyDesign& d = site().designs().at(r);
      const ModelInputs in = studies::model_inputs_of(*d.table, d.row, site().soils());
      b = cost_of(*rates, in, d.table->units);
      life_cycle = b.life_cycle;
      capital = b.capital;
      maintenance = b.maintenance;
    } else if (found && lcc_col) {
      life_cycle = cell_number(t, r, *lcc_col).value_or(NAN);
      if (auto k = column_named(t, "capital_cost")) capital = cell_number(t, r, *k).value_or(NAN);
      if (auto k = column_named(t, "maintenance_cost"))
        maintenance = cell_number(t, r, *k).value_or(NAN);
    }
    options.push_back(
        {site_of_row ? t.rows[r][*site_of_row] : std::string(), met && found, life_cycle});
    names.push_back(name);
    h += "<tr><td class=\"text\">" + escape(name) + "</td>";
    if (site_col) h += "<td class=\"text\">" + escape(t.rows[r][*site_col]) + "</td>";
    if (rates) {
      for (const double part : {b.surface, b.excavation, b.media, b.storage, b.underdrain, b.fixed})
        h += "<td>" + (found ? money(part, currency) : std::string("&ndash;")) + "</td>";
    }
    h += "<td>" + money(capital, currency) + "</td><td>" + money(maintenance, currency) + "</td>";
    if (rates) {
      h += "<td>" + (found ? money(b.maintenance_present, currency) : std::string("&ndash;")) +
           "</td>";
    }
    h += "<td><b>" + money(life_cycle, currency) + "</b></td><td class=\"text\">" +
         (found ? (met ? "yes" : "no") : "no size found") + "</td>";
    h += "<td class=\"text\" data-chosen=\"" + std::to_string(r) + "\"></td></tr>\n";
  }
  h += "</tbody></table>\n";

  // The choice: the cheapest design meeting the targets (a found size, for a sizing, as the
  // size command chooses, and the report's targets where given, as the summary judges). A
  // choice the table holds that these do not make (other unit costs, other targets) is said.
  const std::vector<studies::SiteChoice> choices = studies::cheapest_per_site(options);
  const std::vector<std::string> chosen = studies::chosen_cells(choices, t.rows.size());
  std::string told;
  if (chosen_col) {
    std::vector<std::string> theirs;
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
      if (trim(t.rows[r][*chosen_col]) == "1") theirs.push_back(names[r]);
    }
    bool same = true;
    for (std::size_t r = 0; r < t.rows.size(); ++r)
      same = same && (trim(t.rows[r][*chosen_col]) == "1") == (chosen[r] == "1");
    std::string list;
    for (const std::string& n : theirs) list += (list.empty() ? "" : ", ") + n;
    told = same ? "The choice is the size command's (<code>--choose cheapest</code>):"
                : "The study table marks " + escape(list.empty() ? "no design" : list) +
                      " chosen, at the unit costs and targets it was sized with; at these the "
                      "choice is:";
  } else {
    told = targets.empty() && !sizing
               ? "No targets were given (<code>--target</code>): the choice is the cheapest "
                 "design."
               : "The choice is the cheapest design that meets every target:";
  }
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    const std::string mark = "<td class=\"text\" data-chosen=\"" + std::to_string(r) + "\"></td>";
    const std::size_t at = h.find(mark);
    h.replace(at, mark.size(),
              std::string("<td class=\"text\">") + (chosen[r] == "1" ? "&#10003;" : "") + "</td>");
  }
  h += "<p>" + told + "</p>\n<ul class=\"choice\">\n";
  const std::string text = studies::choice_text(choices, names, options, currency);
  for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    h += "<li>" + escape(text.substr(at, end - at)) + "</li>\n";
  }
  h += "</ul>\n";
  return h;
}

}  // namespace pondara::report::parts
