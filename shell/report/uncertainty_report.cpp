// The report of an uncertainty study. Its tables hold the samples' results (SAMPLES.csv) or
// their statistics per design (SUMMARY.csv), not the distributions or the seed that made
// them: the report takes those as the commands took them (--uncertain, --samples, --seed,
// --target, --reliability), checks them against what the tables do record (the count of
// samples, the names drawn), and says so when they are not given.

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/output_fields.h"
#include "platform/error.h"
#include "platform/text.h"
#include "shell/plots/look.h"
#include "shell/plots/plot_data.h"
#include "shell/report/report_parts.h"
#include "shell/report/svg.h"
#include "shell/studies/sampling.h"
#include "shell/studies/sizing.h"
#include "shell/studies/uncertainty.h"

namespace pondara::report {

namespace fs = std::filesystem;
using namespace parts;
using plots::human_number;
using plots::StudyTable;

namespace {

constexpr const auto& kStats = kStatistics;

// One design of the study and where its numbers are: a summary's row, or a run of rows of
// the samples table.
struct DesignRows {
  std::string name;
  std::size_t first = 0, count = 0;  // rows of the table
};

std::string distribution_text(const studies::Uncertain& x) {
  const std::vector<double>& p = x.parameters;
  auto n = [&](std::size_t i) { return i < p.size() ? human_number(p[i], 6) : std::string("?"); };
  switch (x.distribution) {
    case studies::Distribution::normal:
      return "normal, mean " + n(0) + ", standard deviation " + n(1);
    case studies::Distribution::lognormal:
      return "lognormal, median " +
             (x.median_auto ? std::string("the soils table's conductivity of the design's native "
                                          "soil")
                            : n(0)) +
             ", geometric standard deviation " + n(1) +
             " (about two draws in three within a "
             "factor " +
             n(1) + " of the median)";
    case studies::Distribution::uniform:
      return "uniform from " + n(0) + " to " + n(1);
    case studies::Distribution::triangular:
      return "triangular from " + n(0) + " to " + n(2) + ", most likely " + n(1);
  }
  return "";
}

std::string range_text(const studies::DrawRange& r) {
  return std::string(r.low_open ? "above " : "at least ") + human_number(r.low, 6) +
         (std::isfinite(r.high) ? " and at most " + human_number(r.high, 6) : std::string());
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

std::string join(const std::vector<std::string>& parts, const std::string& between) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? between : "") + parts[i];
  return out;
}

// A table of rows (design, then cells) under a header, each cell a number cell.
std::string small_table(const std::vector<std::string>& header,
                        const std::vector<std::string>& names,
                        const std::vector<std::vector<std::string>>& cells,
                        const std::string& css_class) {
  std::string h = "<table class=\"" + css_class + "\"><thead><tr><th class=\"text\">design</th>";
  for (const std::string& c : header) h += header_cell(c);
  h += "</tr></thead><tbody>\n";
  for (std::size_t r = 0; r < names.size(); ++r) {
    h += "<tr><td class=\"text\">" + escape(names[r]) + "</td>";
    for (const std::string& cell : cells[r]) h += number_cell(cell);
    h += "</tr>\n";
  }
  return h + "</tbody></table>\n";
}

// The report of an uncertainty study's table, built one section at a time: the table's
// designs, their samples' statistics and the options given again are read once, here.
struct UncertaintyPage {
  UncertaintyPage(const ReportSettings& s, const StudyTable& table, Report& r)
      : settings(s),
        t(table),
        report(r),
        summary(r.kind == StudyKind::uncertainty_summary),
        study_path(s.study),
        dir(study_path.parent_path()),
        c(columns_of(t)),
        inputs{s.study} {
    if (t.rows.empty()) throw Error("the study table has no designs", settings.study);
    read_options();
    read_designs();
    read_statistics();
    find_vary();
  }

  const ReportSettings& settings;
  const StudyTable& t;
  Report& report;
  const bool summary;  // SUMMARY.csv, else SAMPLES.csv
  const fs::path study_path;
  const fs::path dir;
  const Columns c;
  std::vector<std::string> inputs;  // every file read, in order
  std::vector<std::string> notes;   // what the reader should know, besides warnings

  // The options the tables do not record.
  std::vector<studies::Uncertain> uncertain;
  std::vector<studies::Target> targets;
  std::uint64_t seed = 1;
  // The designs and their samples.
  std::vector<DesignRows> designs;
  std::size_t n = 0;
  std::optional<std::size_t> share_col;
  std::vector<std::size_t> drawn;  // samples: the drawn values' columns
  // The metrics shown, each design's statistics of each (the summary's cells, or made from
  // the samples as the uncertainty command makes them; values sorted) and its share
  // meeting the targets.
  std::vector<std::string> metrics;
  std::vector<std::map<std::string, std::vector<std::string>>> stats;
  std::vector<std::map<std::string, std::vector<double>>> values;
  std::vector<std::string> shares;
  // A summary's input the designs vary, and its design table when the engine reads it.
  std::optional<std::size_t> vary_col;
  std::vector<std::string> varied;  // the inputs (and rainfall) that differ between designs
  std::optional<studies::DesignTable> design_table;
  Rainfall rainfall;

  void read_options();
  void read_designs();
  void read_statistics();
  // A metric's title with the unit its table's columns give it (a depth is mm or in).
  std::string metric_title(const std::string& metric) const;
  void find_vary();
  std::vector<SvgRule> target_rules(const std::string& m) const;

  std::string head();
  std::string inputs_section();
  std::string rainfall_section();
  std::string method_section();
  std::string results_section();
  std::string summary_charts();
  std::string intervals_side_by_side();
  std::string decision_section();
  Sheet decision;  // page one's table, for the workbook
  std::string sample_charts();
  std::string warnings_section();
  std::string reproducibility_section();
};

void UncertaintyPage::read_options() {
  for (const auto& [option, value] :
       {std::pair<const char*, const std::string*>{"--details", &settings.details_dir},
        {"--per-year", &settings.per_year},
        {"--design", &settings.design},
        {"--range", &settings.range}})
    if (!value->empty())
      report.warnings.push_back(std::string(option) +
                                " is not used by the report of an uncertainty study (no "
                                "hydrograph, per-year table or sizing curve)");

  // ---- The options the tables do not record.
  for (const std::string& u : settings.uncertain) uncertain.push_back(studies::parse_uncertain(u));
  studies::check_uncertain(uncertain);
  for (const std::string& text : settings.targets) targets.push_back(studies::parse_target(text));
  seed = seed_of(settings.seed);
  if (settings.reliability && !(*settings.reliability > 0 && *settings.reliability <= 1))
    throw Error("--reliability " + human_number(*settings.reliability) +
                ": a share above 0 and at most 1 (0.9 for 90 %)");
}

void UncertaintyPage::read_designs() {
  // ---- The designs and their samples.
  share_col = c.named(summary ? "p_meets_targets" : "meets_targets");
  if (summary) {
    const std::size_t sc = *c.named("samples");
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
      designs.push_back({design_name(t, c, r), r, 1});
      const std::optional<double> v = cell_number(t, r, sc);
      if (!v || *v < 1 || *v != std::floor(*v))
        throw Error("line " + std::to_string(t.lines[r]) + ", column samples: not a count",
                    settings.study);
      if (r > 0 && static_cast<std::size_t>(*v) != n)
        throw Error("line " + std::to_string(t.lines[r]) +
                        ": the designs of the summary hold different numbers of samples",
                    settings.study);
      n = static_cast<std::size_t>(*v);
    }
  } else {
    const std::size_t name_col = *c.named("name");
    const std::size_t sample_col = *c.named("sample");
    drawn = studies::drawn_columns(t);
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
      const std::string& name = t.rows[r][name_col];
      if (designs.empty() || designs.back().name != name) designs.push_back({name, r, 0});
      const std::optional<double> k = cell_number(t, r, sample_col);
      if (!k || *k != static_cast<double>(designs.back().count + 1))
        throw Error("line " + std::to_string(t.lines[r]) + ", column sample: expected sample " +
                        std::to_string(designs.back().count + 1) + " of design " + name +
                        " (the rows of an uncertainty study, in order, whole)",
                    settings.study);
      ++designs.back().count;
    }
    n = designs.front().count;
    for (const DesignRows& d : designs)
      if (d.count != n)
        throw Error("design " + d.name + " has " + std::to_string(d.count) +
                        " samples, the first design " + std::to_string(n) +
                        ": the table is not whole (resume the study to complete it)",
                    settings.study);
    if (!uncertain.empty()) {
      std::vector<std::string> names, given;
      for (std::size_t k : drawn) names.push_back(trim(plots::split_unit(t.columns[k]).name));
      for (const studies::Uncertain& u : uncertain) given.push_back(u.name);
      if (names != given)
        throw Error(
            "--uncertain names " + join(given, ", ") + "; the samples drew " + join(names, ", "),
            settings.study);
    }
  }
  if (settings.samples && *settings.samples != n)
    throw Error("--samples " + std::to_string(*settings.samples) + ": the table holds " +
                    std::to_string(n) + " samples per design",
                settings.study);
  if (!targets.empty() && !share_col)
    throw Error("--target given, but the study was run without targets (no " +
                    std::string(summary ? "p_meets_targets" : "meets_targets") + " column)",
                settings.study);
}

std::string UncertaintyPage::metric_title(const std::string& metric) const {
  const auto at = studies::metric_statistics(t, metric);
  const std::optional<std::size_t> col = at ? std::optional((*at)[2]) : c.named(metric);
  const std::string unit = plots::unit_of_column(col ? t.columns[*col] : metric);
  const std::string title = plots::column_title(metric);
  return unit.empty() ? title : title + " [" + unit + "]";
}

void UncertaintyPage::read_statistics() {
  // The metrics shown: those the targets name, else the overflows and the longest ponding.
  for (const studies::Target& tg : targets)
    if (std::find(metrics.begin(), metrics.end(), tg.metric) == metrics.end())
      metrics.push_back(tg.metric);
  if (metrics.empty()) metrics = {"overflows_per_year", "max_ponding_h"};
  for (const std::string& m : metrics) {
    const bool there =
        summary ? studies::metric_statistics(t, m).has_value() : c.named(m).has_value();
    if (!there) throw Error("no column of the metric " + m, settings.study);
  }

  // Each design's statistics of each metric (the summary's cells, or made from the samples
  // as the uncertainty command makes them) and its share meeting the targets.
  stats.resize(designs.size());
  values.resize(designs.size());
  shares.resize(designs.size());
  for (std::size_t d = 0; d < designs.size(); ++d) {
    const DesignRows& dr = designs[d];
    for (const std::string& m : metrics) {
      if (summary) {
        const std::array<std::size_t, 4> at = *studies::metric_statistics(t, m);
        for (const std::size_t k : at) stats[d][m].push_back(t.rows[dr.first][k]);
      } else {
        std::vector<std::string> cells;
        const std::size_t col = *c.named(m);
        for (std::size_t r = dr.first; r < dr.first + dr.count; ++r) {
          cells.push_back(t.rows[r][col]);
          if (const auto v = cell_number(t, r, col)) values[d][m].push_back(*v);
        }
        std::sort(values[d][m].begin(), values[d][m].end());
        stats[d][m] = studies::summary_cells(cells);
      }
    }
    if (share_col) {
      if (summary) {
        shares[d] = t.rows[dr.first][*share_col];
      } else {
        std::vector<std::string> meets;
        for (std::size_t r = dr.first; r < dr.first + dr.count; ++r)
          meets.push_back(t.rows[r][*share_col]);
        shares[d] = studies::share_cell(meets);
      }
    }
  }
}

void UncertaintyPage::find_vary() {
  // A summary keeps the design table's columns: its designs can be drawn against the input
  // the sweep varied, and described with the ranges their draws are truncated to.
  if (summary) {
    const std::optional<studies::Input> vary = studies::input_named(settings.vary);
    if (!vary) throw Error("--vary " + settings.vary + ": unknown input");
    // A curve against an input only for a sweep of that one input, all else equal.
    const SweptInputs swept = swept_inputs(t, c);
    varied = swept.names;
    if (swept.one_input()) vary_col = swept.columns.front();
    try {
      design_table = studies::design_table_of(t);
    } catch (const Error&) {
      // The ranges are a description only; the summary's numbers stand without them.
    }
  }
}

std::vector<SvgRule> UncertaintyPage::target_rules(const std::string& m) const {
  std::vector<SvgRule> rules;
  for (const studies::Target& tg : targets)
    if (tg.metric == m)
      rules.push_back({tg.value, "target: " + target_title(tg, units_of(t, c)), plots::kTarget});
  return rules;
}

// The title, the kind of table and the table of contents.
std::string UncertaintyPage::head() {
  const std::string title = settings.title.empty()
                                ? "Uncertainty study report: " + study_path.stem().string()
                                : settings.title;
  std::string h = page_start(title);
  h += "<h1>" + escape(title) + "</h1>\n<p class=\"sub\">" + escape(kind_text(report.kind)) +
       ": <b>" + escape(study_path.filename().string()) + "</b>, " +
       std::to_string(designs.size()) + " design(s), " + std::to_string(n) +
       " samples each. Written by pondara_multiple " + escape(settings.version) + ".</p>\n";
  h += "<nav><ol><li><a href=\"#inputs\">Inputs</a></li><li><a href=\"#rainfall\">Rainfall</a>"
       "</li><li><a href=\"#method\">Method</a></li><li><a href=\"#results\">Results</a></li>"
       "<li><a href=\"#warnings\">Warnings</a></li><li><a href=\"#reproducibility\">"
       "Reproducibility</a></li></ol></nav>\n";
  return h;
}

// Page one of a summary: each design's size, the median of each target's metric, its share
// meeting every target against the reliability asked, and the option each site builds.
std::string UncertaintyPage::decision_section() {
  if (!summary) return {};
  const std::optional<SoilsTable> soils = soils_for_summary(soils_path(settings, dir));
  std::vector<Verdict> v = verdicts(t, c, {}, soils ? &*soils : nullptr);
  const UnitSystem units = units_of(t, c);
  const bool us = units == UnitSystem::US;
  const bool has_site = c.named("site").has_value();
  // The same table for the workbook, its numbers in full.
  decision.name = "summary";
  const auto add = [this](std::string title, std::string column) {
    decision.titles.push_back(std::move(title));
    decision.columns.push_back(std::move(column));
  };
  add("design", "name");
  if (has_site) add("site", "site");
  add(std::string("facility area [") + (us ? "ft2" : "m2") + "]",
      std::string("area[") + (us ? "ft2" : "m2") + "]");
  add(std::string("storage volume [") + (us ? "ft3" : "m3") + "]",
      std::string("storage_volume[") + (us ? "ft3" : "m3") + "]");
  for (const studies::Target& tg : targets)
    add(target_title(tg, units) + ", median", tg.metric + "_p50");
  add("share meeting every target", "p_meets_targets");
  add("share meeting every target: verdict", "reliability verdict");
  std::string h = "<section id=\"summary\"><h2>Summary</h2>\n";
  h += "<table id=\"compliance\"><thead><tr><th class=\"text\">design</th>";
  if (has_site) h += "<th class=\"text\">site</th>";
  h += std::string("<th>facility area<br><span class=\"sub\">[") + unit_text(us ? "ft2" : "m2") +
       "]</span></th><th>storage volume<br><span class=\"sub\">[" + unit_text(us ? "ft3" : "m3") +
       "]</span></th>";
  for (const studies::Target& tg : targets)
    h += "<th>" + escape(target_title(tg, units)) + "<br><span class=\"sub\">median</span></th>";
  h += "<th colspan=\"2\">share meeting every target" +
       (settings.reliability
            ? " \u2265\u00a0" + human_number(*settings.reliability * 100) + "\u00a0%"
            : std::string()) +
       "</th></tr></thead><tbody>\n";
  for (Verdict& d : v) {
    h += "<tr><td class=\"text\">" + escape(d.name) + "</td>";
    if (has_site) h += "<td class=\"text\">" + escape(d.site) + "</td>";
    h += "<td class=\"area\">" + (d.area ? human_number(*d.area, 4) : std::string("-")) +
         "</td><td class=\"volume\">" + (d.volume ? human_number(*d.volume, 4) : std::string("-")) +
         "</td>";
    std::vector<std::string> row = {d.name};
    if (has_site) row.push_back(d.site);
    row.push_back(d.area ? studies::number_text(*d.area) : std::string());
    row.push_back(d.volume ? studies::number_text(*d.volume) : std::string());
    for (const studies::Target& tg : targets) {
      const std::string cell =
          stats[d.row].count(tg.metric) ? trim(stats[d.row][tg.metric][2]) : std::string();
      // A median of inf (a drawdown that never ends) is a value too.
      const std::optional<double> x = parse_number(cell, NumberRule{true});
      h += "<td class=\"value\">" +
           escape(x              ? human_number(*x, 4)
                  : cell.empty() ? std::string("-")
                                 : cell) +
           "</td>";
      row.push_back(cell);
    }
    const std::optional<double> share =
        d.row < shares.size() ? parse_number(shares[d.row]) : std::nullopt;
    d.meets = share && settings.reliability && *share >= *settings.reliability;
    row.push_back(d.row < shares.size() ? shares[d.row] : std::string());
    row.emplace_back(!share || !settings.reliability ? "" : d.meets ? "pass" : "fail");
    decision.rows.push_back(std::move(row));
    h += "<td class=\"value\">" + (share ? human_number(*share * 100) + " %" : std::string("-")) +
         "</td>";
    if (!share || !settings.reliability)
      h += "<td class=\"verdict\">-</td>";
    else
      h +=
          d.meets ? "<td class=\"verdict pass\">pass</td>" : "<td class=\"verdict fail\">fail</td>";
    h += "</tr>\n";
  }
  h += "</tbody></table>\n<ul class=\"decision\">\n";
  std::vector<std::string> sites;
  for (const Verdict& d : v)
    if (std::find(sites.begin(), sites.end(), d.site) == sites.end()) sites.push_back(d.site);
  for (const std::string& site : sites) {
    std::vector<Verdict> candidates;
    std::size_t options = 0;
    for (const Verdict& d : v) {
      if (d.site != site) continue;
      ++options;
      if (d.meets) candidates.push_back(d);
    }
    const Choice choice = option_to_build(t, c, candidates);
    std::string sentence = has_site ? "Site <b>" + escape(site) + "</b>: " : std::string();
    if (!settings.reliability) {
      sentence += "no reliability given (<code>--reliability P</code>), so no option is chosen.";
    } else if (!choice.row) {
      sentence += (options == 1 ? std::string("the one option does not meet")
                                : "none of the " + std::to_string(options) + " options meets") +
                  " every target in " + human_number(*settings.reliability * 100) +
                  " % of its samples.";
    } else {
      const Verdict& d = v[*choice.row];
      const std::string share = human_number(*settings.reliability * 100) + " % of ";
      sentence +=
          "build <b>" + escape(d.name) + "</b>, " +
          (options == 1 ? "the one option, which meets every target in at least " + share + "its"
                        : choice.rule + " of the " + std::to_string(candidates.size()) +
                              " options (of " + std::to_string(options) +
                              ") that meet every target in at least " + share + "their") +
          " samples" +
          (d.area ? ": " + human_number(*d.area, 4) + "\u00a0" + unit_text(us ? "ft2" : "m2")
                  : std::string()) +
          ".";
    }
    h += "<li>" + sentence + "</li>\n";
  }
  return h + "</ul>\n</section>\n";
}

// The designs' inputs or values drawn, the uncertain inputs, samples, seed and targets.
std::string UncertaintyPage::inputs_section() {
  std::string h = "<section id=\"inputs\"><h2>1. Inputs</h2>\n";
  if (summary) {
    h += "<p>The designs as their table gives them, each value in the unit of its column "
         "(the inputs a table leaves out take the batch's values).</p>\n" +
         rows_table(t, c, c.inputs, "inputs");
  } else {
    h += "<p>The samples table holds the values drawn, not the designs' other inputs: those "
         "are the rows of the design table the study ran (its summary lists them). The values "
         "drawn, per design:</p>\n";
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> cells(designs.size());
    for (std::size_t k : drawn) {
      const plots::NameAndUnit nu = plots::split_unit(t.columns[k]);
      for (const char* s : kStats)
        header.push_back(trim(nu.name) + " " + s + (nu.unit.empty() ? "" : "[" + nu.unit + "]"));
      for (std::size_t d = 0; d < designs.size(); ++d) {
        std::vector<std::string> of_design;
        for (std::size_t r = designs[d].first; r < designs[d].first + designs[d].count; ++r)
          of_design.push_back(t.rows[r][k]);
        for (const std::string& s : studies::summary_cells(of_design)) cells[d].push_back(s);
      }
    }
    std::vector<std::string> names;
    for (const DesignRows& d : designs) names.push_back(d.name);
    h += small_table(header, names, cells, "drawn");
  }
  h += "<h3>Uncertain inputs</h3>\n";
  if (uncertain.empty()) {
    h += "<p class=\"warn\">Not given to this report. The study's tables do not record the "
         "distributions; give them again as the study took them (<code>--uncertain "
         "'NAME=DIST(...)'</code>, <code>--seed</code>) and the report lists and checks "
         "them.";
    if (!drawn.empty()) {
      std::vector<std::string> names;
      for (std::size_t k : drawn) names.push_back(t.columns[k]);
      h += " The samples drew: " + escape(join(names, ", ")) + ".";
    }
    h += "</p>\n";
    report.warnings.push_back(
        "the distributions of the uncertain inputs were not given (--uncertain): the report "
        "cannot say what was drawn from");
  } else {
    h += "<table class=\"uncertain\"><thead><tr><th class=\"text name\">input</th><th "
         "class=\"text\">as given</th><th class=\"text\">distribution</th><th class=\"text\">"
         "drawn within</th></tr></thead><tbody>\n";
    for (const studies::Uncertain& x : uncertain) {
      std::string unit, within = "the values the input may take";
      if (design_table) {
        try {
          unit = studies::draw_unit(x, *design_table);
          within =
              range_text(studies::draw_range(x, *design_table)) + (unit.empty() ? "" : " " + unit);
        } catch (const Error&) {
        }
      }
      for (std::size_t k : drawn) {
        const plots::NameAndUnit nu = plots::split_unit(t.columns[k]);
        if (unit.empty() && trim(nu.name) == x.name) unit = nu.unit;
      }
      h += "<tr><td class=\"text name\">" + escape(x.name) +
           (unit.empty() ? std::string() : " [" + escape(unit) + "]") +
           "</td><td class=\"text\"><code>" + escape(x.text) + "</code></td><td class=\"text\">" +
           escape(distribution_text(x)) + "</td><td class=\"text\">" + escape(within) +
           "</td></tr>\n";
    }
    h += "</tbody></table>\n";
  }
  h += "<p>Samples: <b>" + std::to_string(n) + "</b> per design (from the table" +
       (settings.samples ? ", as <code>--samples</code> says" : std::string()) + "). Seed: <b>" +
       std::to_string(seed) + "</b>" +
       (settings.seed.empty() ? " (the commands' default; the tables do not record the seed: "
                                "give <code>--seed</code> when the study was given another)"
                              : std::string(" (as given to this report)")) +
       ".</p>\n";
  if (settings.seed.empty())
    notes.push_back("The seed shown is the commands' default, 1: the tables do not record it.");
  if (!targets.empty()) {
    h += "<p>Targets, each sample meeting all of them or not: ";
    for (std::size_t i = 0; i < targets.size(); ++i)
      h += (i ? ", " : "") + std::string("<b>") + escape(targets[i].text) + "</b>";
    h += ".";
    if (settings.reliability)
      h += " Required reliability: <b>" + human_number(*settings.reliability * 100) +
           " %</b> of the samples.";
    h += "</p>\n";
  } else if (share_col) {
    h += "<p class=\"note\">The study had targets (the table holds the share meeting them) "
         "but they were not given to this report (<code>--target</code>).</p>\n";
  }
  h += "</section>\n";
  return h;
}

// The summary's rainfall files (the samples name none).
std::string UncertaintyPage::rainfall_section() {
  rainfall = rainfall_of(t, c, dir, inputs);
  std::string h = "<section id=\"rainfall\"><h2>2. Rainfall</h2>\n";
  if (summary) {
    h += rainfall_body(rainfall.files, report.warnings);
  } else {
    h += "<p>The samples table names no rainfall files; the design table the study ran does "
         "(report its summary to describe them).</p>\n";
  }
  bool scaled = false;
  for (const studies::Uncertain& x : uncertain)
    scaled = scaled || x.input == DesignInput::rain_scale;
  if (scaled)
    h += "<p class=\"note\">The rainfall is uncertain: each sample scales every precipitation "
         "depth of the design's records by its draw of <code>rain_scale</code> (the potential "
         "evapotranspiration is left as it is).</p>\n";
  h += "</section>\n";
  return h;
}

// How the samples are drawn and summed up, in words.
std::string UncertaintyPage::method_section() {
  std::string h = R"(<section id="method"><h2>3. Method</h2>
<p>Each design is run on N samples of its uncertain inputs (Monte Carlo): in each sample
every uncertain input takes a value drawn from its distribution, the design's other inputs
stay as its table gives them, and the model runs over the whole rainfall record as a single
run would. Each distribution is truncated to the values its input may take (a conductivity
above 0, an impervious share from 0 to 100 %, a rainfall factor of at least 0) by inverse
transform: with F the distribution function and [a, b] the allowed range, a uniform number
u becomes F<sup>&minus;1</sup>(F(a) + u&middot;(F(b) &minus; F(a))), so no draw is rejected.</p>
<p>The draws are counter-based: the number behind sample k of the design in row d is made
from the seed, d, k and the input's name alone (SplitMix64), not from a generator's state
carried from one sample to the next. Any thread, MPI rank or resumed run therefore draws
the same values, the tables are the same byte for byte whatever the number of threads, and
a reliability sizing with the same seed runs the very samples of the uncertainty study at
every size it tries. Per design the statistics are over its N samples: the mean, and the
5th, 50th and 95th percentiles linear between order statistics; the share meeting the
targets counts the samples in which every target holds, so each sample weighs 1/N.</p>
</section>
)";
  return h;
}

// Each metric's statistics per design, the share meeting the targets, and the charts.
std::string UncertaintyPage::results_section() {
  std::string h =
      "<section id=\"results\"><h2>4. Results</h2>\n<p>Per design, each metric over its " +
      std::to_string(n) +
      " samples; numbers rounded to four significant digits for reading (the table holds them "
      "in full)" +
      (summary ? std::string(".")
               : std::string(", computed from the samples as the summary "
                             "of the uncertainty command computes them.")) +
      "</p>\n";
  std::vector<std::string> names;
  for (const DesignRows& d : designs) names.push_back(d.name);
  {
    h += "<table class=\"metric\"><thead><tr><th class=\"text\">design</th><th "
         "class=\"text\">metric</th><th>mean</th><th>p05</th><th>p50</th><th>p95</th></tr>"
         "</thead><tbody>\n";
    for (std::size_t d = 0; d < designs.size(); ++d) {
      for (const std::string& m : metrics) {
        h += "<tr><td class=\"text\">" + escape(names[d]) + "</td><td class=\"text\" title=\"" +
             escape(m) + "\">" + escape(metric_title(m)) + "</td>";
        for (const std::string& cell : stats[d][m]) h += number_cell(cell);
        h += "</tr>\n";
      }
    }
    h += "</tbody></table>\n";
  }
  if (share_col) {
    h += "<h3>Share of the samples meeting the targets</h3>\n";
    std::vector<std::vector<std::string>> cells;
    for (std::size_t d = 0; d < designs.size(); ++d) cells.push_back({shares[d]});
    h += small_table({"share meeting the targets"}, names, cells, "share");
    if (settings.reliability) {
      std::vector<std::string> below;
      for (std::size_t d = 0; d < designs.size(); ++d) {
        const std::optional<double> s = parse_number(shares[d]);
        if (s && *s < *settings.reliability)
          below.push_back(designs[d].name + " (" + human_number(*s * 100) + " %)");
      }
      if (!below.empty())
        report.warnings.push_back(listed(below) + (below.size() == 1 ? " meets" : " meet") +
                                  " the targets in fewer than the " +
                                  human_number(*settings.reliability * 100) +
                                  " % of the samples required");
    }
  }

  h += summary_charts();
  h += sample_charts();
  h += "</section>\n";
  return h;
}

// A summary of a sweep: each metric's band against the input varied.
std::string UncertaintyPage::summary_charts() {
  std::string h;
  if (summary && vary_col) {
    const std::string x_title = plots::axis_title(t.columns[*vary_col]);
    for (const std::string& m : metrics) {
      SvgChart chart;
      chart.title = plots::column_title(m) + " against " + x_title + ": median in its p05-p95 band";
      chart.x_title = x_title;
      chart.y_title = metric_title(m);
      SvgSeries band{"p05 to p95", {}, {}, plots::series_colour(0), SvgSeries::Style::area};
      SvgSeries median{"median (p50)", {}, {}, plots::series_colour(0)};
      SvgSeries mean{"mean", {}, {}, plots::series_colour(1)};
      mean.dashed = true;
      std::vector<std::pair<double, std::size_t>> order;
      for (std::size_t d = 0; d < designs.size(); ++d)
        if (const auto x = cell_number(t, d, *vary_col)) order.emplace_back(*x, d);
      std::sort(order.begin(), order.end());
      for (const std::pair<double, std::size_t>& at : order) {
        // Named copies: clang 14 will not let a lambda capture a structured binding.
        const double x = at.first;
        const std::size_t d = at.second;
        const auto num = [&](std::size_t i) {
          return parse_number(stats[d][m][i]).value_or(studies::kNoValue);
        };
        band.x.push_back(x), band.y.push_back(num(3)), band.y_low.push_back(num(1));
        median.x.push_back(x), median.y.push_back(num(2));
        mean.x.push_back(x), mean.y.push_back(num(0));
      }
      chart.series = {band, median, mean};
      chart.across = target_rules(m);
      h += "<figure>" + svg_chart(chart) + "</figure>\n";
    }
    if (share_col) {
      SvgChart chart;
      chart.title = "Share of the samples meeting the targets against " + x_title;
      chart.x_title = x_title;
      chart.y_title = plots::axis_title("p_meets_targets");
      chart.y_top = 1;
      SvgSeries line{plots::column_title("p_meets_targets"), {}, {}, plots::series_colour(0)};
      std::vector<std::pair<double, double>> pts;
      for (std::size_t d = 0; d < designs.size(); ++d) {
        const auto x = cell_number(t, d, *vary_col);
        const auto y = parse_number(shares[d]);
        if (x && y) pts.emplace_back(*x, *y);
      }
      std::sort(pts.begin(), pts.end());
      for (const auto& [x, y] : pts) line.x.push_back(x), line.y.push_back(y);
      SvgSeries dots = line;
      dots.label.clear();
      dots.style = SvgSeries::Style::points;
      chart.series = {line, dots};
      if (settings.reliability)
        chart.across.push_back({*settings.reliability,
                                "reliability " + human_number(*settings.reliability * 100) + " %",
                                plots::kTarget});
      h += "<figure>" + svg_chart(chart) + "</figure>\n";
      if (!settings.reliability)
        h += "<p class=\"note\">Give <code>--reliability P</code> to mark the share "
             "required.</p>\n";
    }
    h += "<p class=\"note\">Each design of the table is its own set of samples, so the curves "
         "step with the draws as well as with " +
         escape(x_title) +
         "; <code>size --reliability</code> runs one set of samples at every size.</p>\n";
  } else if (summary) {
    h += intervals_side_by_side();
  }
  return h;
}

// The designs of a summary that is no sweep of one input: each design's median in its
// p05-p95 interval, side by side, and its share meeting the targets; nothing joins them.
std::string UncertaintyPage::intervals_side_by_side() {
  std::string h;
  const std::size_t shown = std::min(kMaxCurves, designs.size());
  const auto numbered = [](double x) {
    const double whole = std::round(x);
    return std::fabs(x - whole) < 1e-9 && whole >= 1 ? std::to_string(static_cast<long>(whole))
                                                     : std::string();
  };
  const auto frame = [&](SvgChart& chart) {
    chart.x_title = "design (numbered as in the legend)";
    chart.x_label = numbered;
    chart.x_room = shown > 1 ? 0.5 / static_cast<double>(shown - 1) : 0.5;
  };
  for (const std::string& m : metrics) {
    SvgChart chart;
    chart.title = plots::column_title(m) + " of each design: median in its p05-p95 interval";
    chart.y_title = metric_title(m);
    frame(chart);
    for (std::size_t d = 0; d < shown; ++d) {
      const auto num = [&](std::size_t i) {
        return parse_number(stats[d][m][i]).value_or(studies::kNoValue);
      };
      const double x = static_cast<double>(d + 1);
      SvgSeries interval{std::to_string(d + 1) + " " + designs[d].name,
                         {x, x},
                         {num(1), num(3)},
                         plots::series_colour(d)};
      interval.dashed = dashed_series(d);
      SvgSeries median{"", {x}, {num(2)}, plots::series_colour(d), SvgSeries::Style::points};
      chart.series.push_back(interval);
      chart.series.push_back(median);
    }
    chart.across = target_rules(m);
    h += "<figure>" + svg_chart(chart) + "</figure>\n";
  }
  if (share_col) {
    SvgChart chart;
    chart.title = "Share of each design's samples meeting the targets";
    chart.y_title = plots::axis_title("p_meets_targets");
    chart.y_top = 1;
    frame(chart);
    for (std::size_t d = 0; d < shown; ++d) {
      const auto y = parse_number(shares[d]);
      if (!y) continue;
      chart.series.push_back({std::to_string(d + 1) + " " + designs[d].name,
                              {static_cast<double>(d + 1)},
                              {*y},
                              plots::series_colour(d),
                              SvgSeries::Style::points});
    }
    if (settings.reliability)
      chart.across.push_back({*settings.reliability,
                              "reliability " + human_number(*settings.reliability * 100) + " %",
                              plots::kTarget});
    h += "<figure>" + svg_chart(chart) + "</figure>\n";
  }
  h +=
      "<p class=\"note\">" +
      (shown < designs.size() ? "The first " + std::to_string(shown) + " of the " +
                                    std::to_string(designs.size()) + " designs"
                              : std::string("The ") + std::to_string(designs.size()) + " designs") +
      (varied.empty() ? std::string(": the designs share their inputs' values")
                      : ": the designs differ in " + listed(varied) +
                            (varied.size() == 1 ? "" : ", more than one input,")) +
      " so they are no sweep of one input, and each is drawn on its own: its median (the dot) "
      "in the interval from its 5th to its 95th percentile, nothing joining one design to "
      "the next.</p>\n";
  return h;
}

// A samples table: each metric's distribution over the samples.
std::string UncertaintyPage::sample_charts() {
  std::string h;
  if (!summary) {
    const std::size_t shown = std::min(kMaxCurves, designs.size());
    for (const std::string& m : metrics) {
      SvgChart chart;
      chart.title = "Distribution of " + plots::column_title(m) + " over the samples";
      chart.x_title = metric_title(m);
      chart.y_title = "share of the samples at or below";
      chart.y_top = 1;
      for (std::size_t d = 0; d < shown; ++d) {
        SvgSeries se{designs[d].name, {}, {}, plots::series_colour(d)};
        se.dashed = dashed_series(d);
        const std::vector<double>& v = values[d][m];
        // The empirical distribution function: a step up by 1/N at each sample's value.
        for (std::size_t i = 0; i < v.size(); ++i) {
          const double below = static_cast<double>(i) / static_cast<double>(v.size());
          const double at = static_cast<double>(i + 1) / static_cast<double>(v.size());
          se.x.push_back(v[i]), se.y.push_back(below);
          se.x.push_back(v[i]), se.y.push_back(at);
        }
        chart.series.push_back(se);
      }
      for (SvgRule r : target_rules(m)) chart.upright.push_back(r);
      chart.upright_labels_low = true;
      chart.x_room = 0.03;
      if (settings.reliability)
        chart.across.push_back({*settings.reliability,
                                "reliability " + human_number(*settings.reliability * 100) + " %",
                                plots::kTarget});
      h += "<figure>" + svg_chart(chart) + "</figure>\n";
    }
    h += "<p class=\"note\">" + curves_drawn(shown, designs.size()) +
         ": a design's samples sorted by value, the height at a value the share of the samples "
         "at or below it" +
         std::string(targets.empty() ? "" : "; the dotted lines mark the targets") + ".</p>\n";
  }
  return h;
}

// The warnings met, the notes, and the rainfall files' gaps.
std::string UncertaintyPage::warnings_section() {
  if (n < 100)
    notes.push_back("With " + std::to_string(n) + " samples each sample is " +
                    human_number(100.0 / static_cast<double>(n)) +
                    " % of a share, and the p05 and p95 rest on few samples.");
  std::string h =
      "<section id=\"warnings\"><h2>5. Warnings</h2>\n" +
      warnings_body(rainfall.files, report.warnings, notes,
                    "None: every design holds its samples whole, and every option the tables do "
                    "not record was given.");
  h += "</section>\n";
  return h;
}

// The program, every file read, and the command that runs the study again.
std::string UncertaintyPage::reproducibility_section() {
  std::string command = "pondara_multiple uncertainty DESIGNS.csv";
  for (const studies::Uncertain& x : uncertain) command += " --uncertain " + quoted(x.text);
  command += " --samples " + std::to_string(n) + " --seed " + std::to_string(seed);
  for (const studies::Target& tg : targets) command += " --target " + quoted(tg.text);
  command += " --output SAMPLES.csv --summary SUMMARY.csv";
  std::string h =
      "<section id=\"reproducibility\"><h2>6. Reproducibility</h2>\n" +
      reproducibility_body(settings.version, inputs) +
      "<p>The study, run again on its design table (DESIGNS.csv):</p>\n<p class=\"hash\">" +
      escape(command) + "</p>\n</section>\n";
  return h;
}

}  // namespace

Report uncertainty_report(const ReportSettings& settings, const StudyTable& t, StudyKind kind) {
  Report report;
  report.kind = kind;
  UncertaintyPage page(settings, t, report);
  std::string h = page.head();
  h.insert(h.find("<nav>"), page.decision_section());
  h += page.inputs_section();
  h += page.rainfall_section();
  h += page.method_section();
  h += page.results_section();
  h += page.warnings_section();
  h += page.reproducibility_section();
  if (!page.decision.columns.empty()) report.sheets.push_back(page.decision);
  for (Sheet& sheet : table_sheets(t, page.c)) report.sheets.push_back(std::move(sheet));
  report.html = std::move(h) + "</body></html>\n";
  report.inputs = std::move(page.inputs);
  return report;
}

}  // namespace pondara::report
