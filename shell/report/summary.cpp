// Page one of the report: the decision. Each design's size, storage and verdict on each
// target, which target sets a sizing's size, and for each site the option to build.

#include <algorithm>
#include <cmath>
#include <map>

#include "model/design_fields.h"
#include "model/io/soils_reader.h"
#include "model/output_fields.h"
#include "platform/error.h"
#include "platform/text.h"
#include "shell/plots/look.h"
#include "shell/report/report_parts.h"
#include "shell/report/svg.h"
#include "shell/studies/cost_table.h"

namespace pondara::report::parts {

namespace {

using plots::human_number;

// A value of the table as the summary reads it: "inf" too (a drawdown that never ends).
std::optional<double> value_at(const plots::StudyTable& t, std::size_t row, std::size_t col) {
  if (row >= t.rows.size() || col >= t.rows[row].size()) return std::nullopt;
  return parse_number(trim(t.rows[row][col]), NumberRule{true});
}

// The column of a design input, by any of its names.
std::optional<std::size_t> input_column(const plots::StudyTable& t, const Columns& c,
                                        DesignInput input) {
  for (std::size_t k : c.inputs)
    if (studies::input_named(trim(plots::split_unit(t.columns[k]).name)) == input) return k;
  return std::nullopt;
}

// A length in the table's unit, in metres (SI) or feet (US); none for another unit.
std::optional<double> length_of(double v, const std::string& unit, bool us) {
  static const std::map<std::string, double> in_m = {
      {"cm", 0.01}, {"mm", 0.001}, {"m", 1}, {"in", 0.0254}, {"ft", 0.3048}};
  const auto u = in_m.find(lower(unit));
  if (u == in_m.end()) return std::nullopt;
  return v * u->second / (us ? 0.3048 : 1.0);
}

std::string op_text(studies::Target::Op op) {
  switch (op) {
    case studies::Target::Op::le:
      return "\u2264";
    case studies::Target::Op::lt:
      return "<";
    case studies::Target::Op::ge:
      return "\u2265";
    case studies::Target::Op::gt:
      return ">";
  }
  return "";
}

}  // namespace

std::string unit_text(const std::string& unit) {
  if (unit == "m2") return "m\u00b2";
  if (unit == "m3") return "m\u00b3";
  if (unit == "ft2") return "ft\u00b2";
  if (unit == "ft3") return "ft\u00b3";
  return unit;
}

std::string target_title(const studies::Target& target, UnitSystem units) {
  const OutputField* f = output_field_named(target.metric);
  const std::string unit = f != nullptr ? f->unit(units) : "";
  // The comparison, the value and its unit held together on one line.
  const std::string nbsp = "\u00a0";
  return plots::column_title(target.metric) + nbsp + op_text(target.op) + nbsp +
         human_number(target.value) + (unit.empty() ? "" : nbsp + unit);
}

UnitSystem units_of(const plots::StudyTable& t, const Columns& c) {
  if (const auto area = c.named("area"))
    return plots::split_unit(t.columns[*area]).unit == "ft2" ? UnitSystem::US : UnitSystem::SI;
  static const std::map<std::string, UnitSystem> telling = {{"in", UnitSystem::US},
                                                            {"ft3", UnitSystem::US},
                                                            {"cm", UnitSystem::SI},
                                                            {"mm", UnitSystem::SI},
                                                            {"m3", UnitSystem::SI}};
  for (std::size_t k : c.results) {
    const auto found = telling.find(plots::split_unit(t.columns[k]).unit);
    if (found != telling.end()) return found->second;
  }
  return UnitSystem::SI;
}

std::vector<Verdict> verdicts(const plots::StudyTable& t, const Columns& c,
                              const std::vector<studies::Target>& targets,
                              const SoilsTable* soils) {
  const bool us = units_of(t, c) == UnitSystem::US;
  const std::optional<std::size_t> site = c.named("site");
  const std::optional<std::size_t> area = c.named("area");
  const std::optional<std::size_t> governing = c.named("governing_target");
  const std::optional<std::size_t> cost = c.named("life_cycle_cost");
  const auto rd = input_column(t, c, DesignInput::Rd);
  const auto triba = input_column(t, c, DesignInput::TribA);
  const auto dmin = input_column(t, c, DesignInput::dmin);
  const auto srz = input_column(t, c, DesignInput::Srz);
  const auto st = input_column(t, c, DesignInput::St);
  const auto rsoil = input_column(t, c, DesignInput::Rsoilnumber);
  const auto ssoil = input_column(t, c, DesignInput::Ssoilnumber);
  std::vector<Verdict> out;
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    Verdict v;
    v.row = r;
    v.name = design_name(t, c, r);
    v.site = site ? trim(t.rows[r][*site]) : std::string();
    if (area) {
      v.area = value_at(t, r, *area);
    } else if (rd && triba) {
      // The engine's own rule, when the table holds no area: Rd % of the tributary area.
      const std::string unit = plots::split_unit(t.columns[*triba]).unit;
      const auto a = value_at(t, r, *triba);
      const auto share = value_at(t, r, *rd);
      if (a && share && (unit == "m2" || unit == "ft2")) v.area = *share / 100 * *a;
    }
    // What the facility holds: ponded water up to the rim, and the drainable pore space of
    // the root zone and the storage layer at the soils' effective porosity.
    auto depth = [&](std::optional<std::size_t> col) -> std::optional<double> {
      if (!col) return 0.0;
      const auto x = value_at(t, r, *col);
      if (!x) return std::nullopt;
      return length_of(*x, plots::split_unit(t.columns[*col]).unit, us);
    };
    auto porosity = [&](std::optional<std::size_t> col,
                        DesignInput input) -> std::optional<double> {
      if (soils == nullptr) return std::nullopt;
      const std::optional<double> number =
          col ? value_at(t, r, *col) : design_field(input).batch_value();
      if (!number) return std::nullopt;
      try {
        return soils->soil(*number, "soil").effective_porosity;
      } catch (const Error&) {
        return std::nullopt;
      }
    };
    const auto pond = depth(dmin), root = depth(srz), layer = depth(st);
    const auto root_pores = porosity(rsoil, DesignInput::Rsoilnumber);
    const auto layer_pores = porosity(ssoil, DesignInput::Ssoilnumber);
    if (v.area && pond && root && layer && root_pores && layer_pores)
      v.volume = *v.area * (*pond + *root * *root_pores + *layer * *layer_pores);
    // A sizing that found no size leaves the size empty and reports the range's top.
    if (t.kind == StudyKind::sizing && rd && trim(t.rows[r][*rd]).empty()) v.sized = false;
    v.meets = v.sized;
    for (const studies::Target& tg : targets) {
      TargetCheck check;
      if (const auto col = c.named(tg.metric)) check.value = value_at(t, r, *col);
      if (check.value && !std::isnan(*check.value)) check.pass = tg.holds(*check.value);
      if (check.pass != true) v.meets = false;
      v.checks.push_back(check);
    }
    if (governing) v.governing = trim(t.rows[r][*governing]);
    if (cost) {
      v.cost = value_at(t, r, *cost);
      v.currency = plots::split_unit(t.columns[*cost]).unit;
    }
    out.push_back(std::move(v));
  }
  return out;
}

Choice option_to_build(const plots::StudyTable&, const Columns&,
                       const std::vector<Verdict>& candidates) {
  Choice choice;
  const bool priced = !candidates.empty() &&
                      std::all_of(candidates.begin(), candidates.end(), [](const Verdict& v) {
                        return v.cost && std::isfinite(*v.cost);
                      });
  choice.by_cost = priced;
  choice.rule = priced ? "the cheapest over its life" : "the smallest area";
  if (priced) {
    // The costs' own rule, as size --choose cheapest and the Costs section choose.
    std::vector<studies::CostOption> options;
    for (const Verdict& v : candidates) options.push_back({"", true, *v.cost});
    const std::vector<studies::SiteChoice> choices = studies::cheapest_per_site(options);
    if (!choices.empty() && choices.front().chosen)
      choice.row = candidates[*choices.front().chosen].row;
    return choice;
  }
  double best = 0;
  for (const Verdict& v : candidates) {
    if (!v.area) continue;
    if (!choice.row || *v.area < best) best = *v.area, choice.row = v.row;
  }
  return choice;
}

std::string summary_body(const plots::StudyTable& t, const Columns& c,
                         const std::vector<studies::Target>& targets,
                         const std::vector<Verdict>& verdicts, bool targets_given) {
  const UnitSystem units = units_of(t, c);
  const bool us = units == UnitSystem::US;
  const std::string area_unit = unit_text(us ? "ft2" : "m2");
  const std::string volume_unit = unit_text(us ? "ft3" : "m3");
  // A reliability sizing's size is set by the share of its samples, not by one target.
  const std::optional<std::size_t> share = c.named("p_meets_targets");
  const bool any_sizing = t.kind == StudyKind::sizing;
  const bool sizing = any_sizing && !share;
  const bool has_site = c.named("site").has_value();
  const auto rd = input_column(t, c, DesignInput::Rd);
  std::string h;
  if (!targets_given)
    h += "<p class=\"note\">No targets were given to the report (<code>--target</code>, as "
         "<code>size</code> takes them): the table shows each design's size" +
         std::string(sizing ? ", and the sizing's own targets decide which designs qualify" : "") +
         ".</p>\n";
  h += "<table id=\"compliance\"><thead><tr><th class=\"text\">design</th>";
  if (has_site) h += "<th class=\"text\">site</th>";
  if (rd) h += header_cell(t.columns[*rd]);
  h += "<th title=\"the facility's area at the size\">facility area<br><span class=\"sub\">[" +
       area_unit +
       "]</span></th><th title=\"ponded water up to the rim and the pore space of the root zone "
       "and storage layer at the soils' effective porosity\">storage volume<br><span "
       "class=\"sub\">[" +
       volume_unit + "]</span></th>";
  for (const studies::Target& tg : targets)
    h += "<th colspan=\"2\">" + escape(target_title(tg, units)) + "</th>";
  if (sizing) h += "<th class=\"text\">governing target</th>";
  // The life-cycle cost where the options are priced: the cheapest is the one built.
  const auto priced =
      std::find_if(verdicts.begin(), verdicts.end(), [](const Verdict& v) { return v.cost; });
  if (priced != verdicts.end())
    h += "<th>life\u2011cycle cost<br><span class=\"sub\">[" + escape(priced->currency) +
         "]</span></th>";
  if (share) h += "<th>share of the samples meeting every target</th>";
  h += "</tr></thead><tbody>\n";
  for (const Verdict& v : verdicts) {
    h += "<tr><td class=\"text\">" + escape(v.name) + "</td>";
    if (has_site) h += "<td class=\"text\">" + escape(v.site) + "</td>";
    if (rd)
      h += v.sized ? number_cell(t.rows[v.row][*rd])
                   : std::string("<td class=\"text warn\">none in the range</td>");
    h += "<td class=\"area\">" + (v.area ? human_number(*v.area, 4) : std::string("-")) +
         "</td><td class=\"volume\">" + (v.volume ? human_number(*v.volume, 4) : std::string("-")) +
         "</td>";
    for (const TargetCheck& check : v.checks) {
      h += "<td class=\"value\">" +
           (check.value ? human_number(*check.value, 4) : std::string("not in the table")) +
           "</td>";
      if (!check.pass)
        h += "<td class=\"verdict\">-</td>";
      else
        h += *check.pass ? "<td class=\"verdict pass\">pass</td>"
                         : "<td class=\"verdict fail\">fail</td>";
    }
    if (sizing) {
      std::string governs;
      for (const std::string& part : split_rain(v.governing)) {
        std::string title = part;
        try {
          title = target_title(studies::parse_target(part), units);
        } catch (const Error&) {
          // A target of another version's metrics: shown as the sizing wrote it.
        }
        governs += (governs.empty() ? "" : "; ") + title;
      }
      if (governs.empty())
        governs = !v.sized ? "none: no size meets every target"
                  : c.named("governing_target")
                      ? "none: every target holds at the low end of the range"
                      : "not recorded (size again)";
      h += "<td class=\"text governing\">" + escape(governs) + "</td>";
    }
    if (share) h += number_cell(t.rows[v.row][*share]);
    if (priced != verdicts.end())
      h += "<td class=\"cost\">" + (v.cost ? human_number(*v.cost, 4) : std::string("-")) + "</td>";
    h += "</tr>\n";
  }
  h += "</tbody></table>\n<p class=\"note\">The storage volume is the water the facility "
       "holds at its size: ponded up to the rim (dmin), and in the pores of the root zone and "
       "the storage layer at their soils' effective porosity." +
       std::string(sizing ? " The governing target is the last to be met as the size grows: "
                            "the one that fails just below the size found."
                          : "") +
       "</p>\n";

  // One sentence per site: the option to build.
  std::vector<std::string> sites;
  for (const Verdict& v : verdicts)
    if (std::find(sites.begin(), sites.end(), v.site) == sites.end()) sites.push_back(v.site);
  h += "<ul class=\"decision\">\n";
  for (const std::string& s : sites) {
    std::vector<Verdict> candidates;
    std::size_t options = 0;
    for (const Verdict& v : verdicts) {
      if (v.site != s) continue;
      ++options;
      if (v.meets) candidates.push_back(v);
    }
    const std::string where = has_site ? "Site <b>" + escape(s) + "</b>: " : std::string();
    const Choice choice = option_to_build(t, c, candidates);
    std::string sentence;
    // Without targets only the costs can choose (as the Costs section does).
    if (!targets_given && !any_sizing && !choice.by_cost) {
      sentence = "no targets given, so no option is chosen.";
    } else if (!choice.row) {
      // A verdict left open (the table holds no value of a target's metric) is not a fail.
      std::vector<std::string> open;
      for (const Verdict& v : verdicts) {
        if (v.site != s || !v.sized) continue;
        for (std::size_t k = 0; k < v.checks.size(); ++k) {
          const std::string title = target_title(targets[k], units);
          if (!v.checks[k].pass && std::find(open.begin(), open.end(), title) == open.end())
            open.push_back(title);
        }
      }
      sentence = open.empty()
                     ? (options == 1 ? std::string("the one option does not meet every target.")
                                     : "none of the " + std::to_string(options) +
                                           " options meets every target.")
                     : "no option is chosen: the table holds no value of " + escape(listed(open)) +
                           " for some of the options, so whether they meet it is open.";
    } else {
      const Verdict& v = *std::find_if(candidates.begin(), candidates.end(),
                                       [&](const Verdict& x) { return x.row == *choice.row; });
      const std::string nbsp = "\u00a0";
      const std::string n = std::to_string(options), k = std::to_string(candidates.size());
      std::string among =
          candidates.size() == 1
              ? (options == 1 ? std::string("the one option, which meets every target")
                              : "the only one of the " + n + " options that meets every target")
          : candidates.size() == options
              ? choice.rule + " of the " + n + " options, all of which meet every target"
              : choice.rule + " of the " + k + " options (of " + n + ") that meet every target";
      if (!targets_given && !any_sizing)
        among = "the cheapest over its life of the " + n + " options (no targets were given)";
      sentence = "build <b>" + escape(v.name) + "</b>, " + among;
      if (v.area) sentence += ": " + human_number(*v.area, 4) + nbsp + area_unit;
      if (const auto ratio = rd ? value_at(t, v.row, *rd) : std::nullopt; ratio && v.sized)
        sentence += " (" + escape(human_number(*ratio, 4)) + " % of the tributary area)";
      if (v.volume) sentence += ", holding " + human_number(*v.volume, 4) + nbsp + volume_unit;
      if (const auto cost = c.named("life_cycle_cost"); cost && choice.by_cost)
        sentence += ", life-cycle cost " +
                    escape(studies::money_text(*value_at(t, v.row, *cost),
                                               plots::split_unit(t.columns[*cost]).unit));
      std::string governs;
      for (const std::string& part : split_rain(v.governing)) {
        try {
          governs += (governs.empty() ? "" : " and ") +
                     escape(target_title(studies::parse_target(part), units));
        } catch (const Error&) {
          governs += (governs.empty() ? "" : " and ") + escape(part);
        }
      }
      if (!governs.empty()) sentence += "; its size is set by " + governs;
      sentence += ".";
    }
    h += "<li>" + where + sentence + "</li>\n";
  }
  h += "</ul>\n";
  return h;
}

Sheet table_sheet(const std::string& name, const plots::StudyTable& t, const Columns& c,
                  const std::vector<std::size_t>& cols) {
  Sheet s;
  s.name = name;
  s.titles.emplace_back("design");
  s.columns.push_back(c.name ? t.columns[*c.name] : std::string("name"));
  for (std::size_t k : cols) {
    std::string title = plots::axis_title(t.columns[k]);
    std::replace(title.begin(), title.end(), '_', ' ');  // rain_scale, as the page heads it
    s.titles.push_back(std::move(title));
    s.columns.push_back(t.columns[k]);
  }
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    std::vector<std::string> row = {design_name(t, c, r)};
    for (std::size_t k : cols) row.push_back(k < t.rows[r].size() ? t.rows[r][k] : std::string());
    s.rows.push_back(std::move(row));
  }
  return s;
}

std::vector<Sheet> table_sheets(const plots::StudyTable& t, const Columns& c) {
  std::vector<std::size_t> inputs = c.inputs;
  if (c.rain) inputs.insert(inputs.begin(), *c.rain);
  const char* results = t.kind == StudyKind::sizing                ? "sizing"
                        : t.kind == StudyKind::uncertainty_samples ? "samples"
                                                                   : "results";
  // The results sheet is the whole table, as its CSV holds it.
  std::vector<std::size_t> all;
  for (std::size_t k = 0; k < t.columns.size(); ++k)
    if (!c.name || k != *c.name) all.push_back(k);
  std::vector<Sheet> sheets = {table_sheet("inputs", t, c, inputs),
                               table_sheet(results, t, c, all)};
  // The pollutants' loads on a sheet of their own, as the report's water-quality section.
  std::vector<std::size_t> loads;
  for (std::size_t k : c.results) {
    const OutputField* f = output_field_named(plots::split_unit(t.columns[k]).name);
    if (f != nullptr && f->group == OutputGroup::pollutant) loads.push_back(k);
  }
  if (!loads.empty()) sheets.push_back(table_sheet("loads", t, c, loads));
  return sheets;
}

Sheet summary_sheet(const plots::StudyTable& t, const Columns& c,
                    const std::vector<studies::Target>& targets,
                    const std::vector<Verdict>& verdicts) {
  const UnitSystem units = units_of(t, c);
  const bool us = units == UnitSystem::US;
  const bool sizing = t.kind == StudyKind::sizing;
  const auto rd = input_column(t, c, DesignInput::Rd);
  const bool has_site = c.named("site").has_value();
  Sheet s;
  s.name = "summary";
  const auto add = [&s](std::string title, std::string column) {
    s.titles.push_back(std::move(title));
    s.columns.push_back(std::move(column));
  };
  add("design", "name");
  if (has_site) add("site", "site");
  if (rd) add(plots::axis_title(t.columns[*rd]), t.columns[*rd]);
  add(std::string("facility area [") + (us ? "ft2" : "m2") + "]",
      std::string("area[") + (us ? "ft2" : "m2") + "]");
  add(std::string("storage volume [") + (us ? "ft3" : "m3") + "]",
      std::string("storage_volume[") + (us ? "ft3" : "m3") + "]");
  for (const studies::Target& tg : targets) {
    add(target_title(tg, units), tg.text);
    add(target_title(tg, units) + ": verdict", tg.text + " verdict");
  }
  const std::optional<std::size_t> share = c.named("p_meets_targets");
  if (sizing && !share) add("governing target", "governing_target");
  const auto priced =
      std::find_if(verdicts.begin(), verdicts.end(), [](const Verdict& v) { return v.cost; });
  if (priced != verdicts.end())
    add("life-cycle cost [" + priced->currency + "]", "life_cycle_cost[" + priced->currency + "]");
  const auto full = [](std::optional<double> v) {
    return v ? studies::number_text(*v) : std::string();
  };
  for (const Verdict& v : verdicts) {
    std::vector<std::string> row = {v.name};
    if (has_site) row.push_back(v.site);
    if (rd) row.push_back(t.rows[v.row][*rd]);
    row.push_back(full(v.area));
    row.push_back(full(v.volume));
    for (const TargetCheck& check : v.checks) {
      row.push_back(full(check.value));
      row.emplace_back(!check.pass ? "" : *check.pass ? "pass" : "fail");
    }
    if (sizing && !share) row.push_back(v.governing);
    if (priced != verdicts.end()) row.push_back(full(v.cost));
    s.rows.push_back(std::move(row));
  }
  return s;
}

std::optional<SoilsTable> soils_for_summary(const std::string& path) {
  try {
    return read_soils_table(path);
  } catch (const Error&) {
    return std::nullopt;  // the storage volume is then left out, the rest stands
  }
}

}  // namespace pondara::report::parts
