// The study report as a user makes it: from the tables `run`, `size` and `sweep` write, each
// section present, every number of the study table in it as the table holds it, nothing
// loaded from outside the page; the file hashes; the mistakes refused.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/delimited.h"
#include "platform/text.h"
#include "shell/plots/look.h"
#include "shell/report/report.h"
#include "shell/report/report_parts.h"
#include "shell/report/sha256.h"
#include "shell/studies/cost_table.h"
#include "shell/report/svg.h"
#include "tests/shell/command_line_run.h"
#include "tests/shell/example_workdir.h"
#include "tests/shell/short_records.h"
#include "tests/shell/report/report_sections.h"
#include "tests/test_paths.h"

namespace pondara::report {
namespace {

namespace fs = std::filesystem;
using pondara::testing::run_command_line_in;
using pondara::testing::section;
using pondara::testing::slurp;

// Each test in its own folder with the bundled examples, a few weeks of each record: a
// report draws what the tables hold, however long the runs.
class StudyReport : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("pondara_report_" + std::to_string(rd()));
    fs::create_directories(dir_);
    for (const auto& e : fs::directory_iterator(fs::path(PONDARA_SOURCE_DIR) / "examples"))
      fs::copy_file(e.path(), dir_ / e.path().filename());
    pondara::testing::shorten_example_records(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void ok(const std::vector<std::string>& args) {
    const auto r = run_command_line_in(dir_, args);
    ASSERT_EQ(r.status, 0) << r.err;
  }

  fs::path dir_;
};

// Every (data-csv, shown) pair of the cells in `html`.
std::vector<std::pair<std::string, std::string>> number_cells(const std::string& html) {
  static const std::regex cell("<td data-csv=\"([^\"]*)\">([^<]*)</td>");
  std::vector<std::pair<std::string, std::string>> out;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), cell); it != std::sregex_iterator();
       ++it)
    out.emplace_back((*it)[1], (*it)[2]);
  return out;
}

std::string html_escaped(const std::string& s) {
  std::string out;
  for (char c : s)
    out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
  return out;
}

// The numbers of the table's `columns` (all but name and rain when empty), each as written.
std::vector<std::string> table_numbers(const fs::path& csv, const std::vector<std::string>& skip,
                                       bool only_results) {
  const DelimitedTable t = read_delimited(csv.string());
  static const std::vector<std::string> inputs = {
      "rundays",     "avet",  "Sd",    "dmin",  "Srz",   "St",         "Rsoilnumber", "Ssoilnumber",
      "Nsoilnumber", "Nsoil", "Rsoil", "Ssoil", "Krz",   "Kst",        "Kcz",         "Urate",
      "CN",          "EIA",   "Rd",    "Arg",   "TribA", "rain_scale", "warming",     "clogging"};
  std::vector<std::string> out;
  for (std::size_t k = 0; k < t.header.size(); ++k) {
    const std::string name = t.header[k].substr(0, t.header[k].find('['));
    if (std::find(skip.begin(), skip.end(), name) != skip.end()) continue;
    const bool input = std::find(inputs.begin(), inputs.end(), name) != inputs.end();
    if (input == only_results) continue;
    for (const auto& row : t.rows)
      if (parse_number(trim(row[k]))) out.push_back(trim(row[k]));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Each cell shows its number rounded as the report rounds, and the cells of a section are
// the table's numbers, no more and no fewer.
void expect_cells_are(const std::string& html, std::vector<std::string> expected) {
  std::vector<std::string> got;
  for (const auto& [csv, shown] : number_cells(html)) {
    got.push_back(csv);
    EXPECT_EQ(shown, plots::human_number(std::stod(csv), 4)) << csv;
  }
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, expected);
}

// A page that loads nothing: no script, no link, no source, no url(), and no address but
// the SVG namespace's.
void expect_self_contained(const std::string& html) {
  for (const char* banned : {"<script", "<link", "src=", "url(", "@import", "<iframe", "<img"})
    EXPECT_EQ(html.find(banned), std::string::npos) << banned;
  static const std::regex address("(https?:)?//[A-Za-z0-9.-]+");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), address);
       it != std::sregex_iterator(); ++it)
    EXPECT_EQ(it->str(), "http://www.w3.org") << "an address in the page";
  EXPECT_NE(html.find("Content-Security-Policy\" content=\"default-src 'none'"), std::string::npos);
}

// The rows of the compliance table, each as its cells' texts.
std::vector<std::vector<std::string>> compliance_rows(const std::string& html) {
  const std::size_t from = html.find("<table id=\"compliance\">");
  const std::string table = html.substr(from, html.find("</table>", from) - from);
  static const std::regex row("<tr><td class=\"text\">(.*?)</tr>");
  static const std::regex cell("<td[^>]*>([^<]*)</td>");
  std::vector<std::vector<std::string>> out;
  for (auto r = std::sregex_iterator(table.begin(), table.end(), row); r != std::sregex_iterator();
       ++r) {
    const std::string text = "<td class=\"text\">" + (*r)[1].str();
    std::vector<std::string> cells;
    for (auto c = std::sregex_iterator(text.begin(), text.end(), cell); c != std::sregex_iterator();
         ++c)
      cells.push_back((*c)[1]);
    out.push_back(cells);
  }
  return out;
}

// Every heading of every table in words: no identifier (a name with '_') in what it shows,
// whatever its tooltip holds.
void expect_headings_in_words(const std::string& html) {
  static const std::regex heading("<th[^>]*>(.*?)</th>");
  static const std::regex tag("<[^>]*>");
  std::size_t n = 0;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), heading);
       it != std::sregex_iterator(); ++it, ++n) {
    const std::string shown = std::regex_replace((*it)[1].str(), tag, " ");
    EXPECT_EQ(shown.find('_'), std::string::npos) << shown;
  }
  EXPECT_GT(n, 20u);
}

const std::vector<std::string> kSections = {"inputs",  "rainfall", "method",
                                            "results", "sizing",   "hydrograph",
                                            "balance", "warnings", "reproducibility"};

TEST_F(StudyReport, FromARunHoldsEverySectionAndTheTablesNumbers) {
  ok({"run", "site.csv", "--output", "site_results.csv", "--details", "details", "--per-year",
      "years.csv"});
  ok({"report", "site_results.csv", "--details", "details", "--per-year", "years.csv", "--title",
      "School lot, Des Moines", "--output", "report.html"});
  const std::string html = slurp(dir_ / "report.html");
  for (const std::string& id : kSections) EXPECT_FALSE(section(html, id).empty()) << id;
  EXPECT_NE(html.find("<h1>School lot, Des Moines</h1>"), std::string::npos);
  expect_self_contained(html);
  expect_headings_in_words(html);

  // Results: the table's result and metric columns; inputs: its inputs.
  const std::string results = section(html, "results");
  const std::string per_year = results.substr(results.find("<h3>Per year"));
  expect_cells_are(results.substr(0, results.find("<h3>Per year")),
                   table_numbers(dir_ / "site_results.csv", {}, true));
  {
    // Every column of the per-year table but the design's name and the year, which names
    // the year of an undated record by its file.
    const DelimitedTable y = read_delimited((dir_ / "years.csv").string());
    const std::size_t year = *y.find_column("year");
    std::vector<std::string> numbers;
    for (const auto& row : y.rows)
      for (std::size_t k = 1; k < row.size(); ++k)
        if (k != year && parse_number(trim(row[k]))) numbers.push_back(trim(row[k]));
    std::sort(numbers.begin(), numbers.end());
    ASSERT_FALSE(numbers.empty());
    expect_cells_are(per_year, numbers);
    for (const auto& row : y.rows)
      EXPECT_NE(per_year.find("data-year=\"" + row[year] + "\">" + row[1] + "</td>"),
                std::string::npos)
          << row[1];
  }
  {
    // The same table of a dated record: its years as plain numbers, not 1,990.
    const std::string dated = "time_h\tprecip_mm\tpet_mm\tstart=1990-12-31 00:00\n";
    std::string records = slurp(dir_ / "rain_desmoines_1990.txt");
    records = records.substr(records.find('\n') + 1);
    std::ofstream(dir_ / "dated.txt") << dated << records;
    std::ofstream(dir_ / "dated.csv")
        << "name,rain,TribA[m2],EIA[%],CN,Nsoil,Kcz[cm/h],dmin[cm],Srz[cm],St[cm],Urate[cm/h],"
           "Rd[%]\nlot,dated.txt,2500,70,74,5,auto,20,45,30,0,8\n";
    ok({"run", "dated.csv", "--output", "dated_results.csv", "--per-year", "dated_years.csv"});
    ok({"report", "dated_results.csv", "--per-year", "dated_years.csv", "--output", "d.html"});
    const std::string years = section(slurp(dir_ / "d.html"), "results");
    EXPECT_NE(years.find("data-year=\"1990\">1990</td>"), std::string::npos);
    EXPECT_NE(years.find("data-year=\"1991\">1991</td>"), std::string::npos);
  }
  expect_cells_are(section(html, "inputs"), table_numbers(dir_ / "site_results.csv", {}, false));

  // Mass balance: inflow and overflow as the table holds them; the residual is their
  // difference with the other terms.
  const DelimitedTable t = read_delimited((dir_ / "site_results.csv").string());
  std::map<std::string, double> v;
  for (std::size_t k = 0; k < t.header.size(); ++k)
    if (auto n = parse_number(t.rows[0][k])) v[t.header[k].substr(0, t.header[k].find('['))] = *n;
  const std::string balance = section(html, "balance");
  const auto cells = number_cells(balance);
  ASSERT_EQ(cells.size(), 6u);
  EXPECT_EQ(std::stod(cells[0].first), v["Drunon"]);
  EXPECT_EQ(std::stod(cells[1].first), v["Drunoff"]);
  const double residual =
      v["Drunon"] - v["Drunoff"] - v["Devap"] - v["Drecharge"] - v["Dudrain"] - v["Dstore"];
  EXPECT_NE(balance.find("<td>" + plots::human_number(residual, 3) + "</td>"), std::string::npos);

  // Rainfall: each file's total, summed here from the file itself.
  for (const char* file : {"rain_desmoines_1990.txt", "rain_desmoines_2005.txt"}) {
    std::ifstream in(dir_ / file);
    std::string line;
    std::getline(in, line);
    double total = 0, t_h, p;
    while (in >> t_h >> p) {
      total += p;
      in.ignore(1000, '\n');
    }
    const std::string rain = section(html, "rainfall");
    EXPECT_NE(rain.find(file), std::string::npos);
    EXPECT_NE(rain.find("<td>" + plots::human_number(total) + " mm</td>"), std::string::npos)
        << file;
  }

  // Hydrograph: the largest event and the wettest month of the design, from its files.
  const std::string hydro = section(html, "hydrograph");
  EXPECT_NE(hydro.find("the hourly files in details"), std::string::npos);
  EXPECT_NE(hydro.find("The largest event"), std::string::npos);
  EXPECT_NE(hydro.find("The wettest month"), std::string::npos);
  std::size_t charts = 0;
  for (std::size_t at = hydro.find("<svg"); at != std::string::npos;
       at = hydro.find("<svg", at + 1))
    ++charts;
  EXPECT_EQ(charts, 4u);
  EXPECT_NE(hydro.find("rim (dmin) 20 cm"), std::string::npos);
  EXPECT_NE(hydro.find(plots::kHydrograph.overflow), std::string::npos);

  // Reproducibility: the study table's SHA-256 as sha256sum prints it.
  EXPECT_NE(
      section(html, "reproducibility").find(sha256_file((dir_ / "site_results.csv").string())),
      std::string::npos);
}

TEST_F(StudyReport, FromASizingDrawsTheCurvesWithTheTargetsAndSizesFound) {
  ok({"sweep", "site.csv", "--vary", "Urate=0,1.3", "--output", "options.csv"});
  ok({"size", "options.csv", "--target", "overflows_per_year<=2", "--target", "max_ponding_h<=48",
      "--output", "sizing.csv"});
  ok({"report", "sizing.csv", "--target", "overflows_per_year<=2", "--target", "max_ponding_h<=48",
      "--design", "school_lot_Urate1.3", "--output", "sizing.html"});
  const std::string html = slurp(dir_ / "sizing.html");
  for (const std::string& id : kSections) EXPECT_FALSE(section(html, id).empty()) << id;
  expect_self_contained(html);
  expect_cells_are(section(html, "results"), table_numbers(dir_ / "sizing.csv", {}, true));

  const std::string sizing = section(html, "sizing");
  EXPECT_NE(sizing.find("target: overflows per year\u00a0\u2264\u00a02\u00a01/yr"),
            std::string::npos);
  EXPECT_NE(sizing.find("target: longest ponding\u00a0\u2264\u00a048\u00a0h"), std::string::npos);
  // A curve per design and the size each found, as the table holds it.
  const DelimitedTable t = read_delimited((dir_ / "sizing.csv").string());
  const std::size_t rd = *t.find_column("Rd[%]");
  for (const auto& row : t.rows) {
    EXPECT_NE(sizing.find(">" + html_escaped(row[0]) + "</text>"), std::string::npos) << row[0];
    EXPECT_NE(sizing.find(">" + plots::human_number(*parse_number(row[rd])) + "</text>"),
              std::string::npos);
    EXPECT_NE(sizing.find("data-csv=\"" + row[rd] + "\""), std::string::npos);
  }
  // The chosen design's hydrograph, run again at its size.
  const std::string hydro = section(html, "hydrograph");
  EXPECT_NE(hydro.find("<b>school_lot_Urate1.3</b>, from the design run again"), std::string::npos);
  EXPECT_NE(hydro.find("underdrain ["), std::string::npos);
  // Mass balance run again: a row per design.
  for (const auto& row : t.rows)
    EXPECT_NE(section(html, "balance").find(">" + row[0] + "</td>"), std::string::npos);
}

// The cost section: each design's parts add up to the life-cycle cost SIZING.csv holds, the
// size command's choice is the one marked and told; a design table run for the report is
// priced as run --costs prices it; a report without costs has no such section.
TEST_F(StudyReport, CostsItemiseEachDesignAndTellTheChoice) {
  pondara::testing::spit(dir_ / "costs.csv",
                         "item,value\nsurface[$/m2],60\nexcavation[$/m3],35\nmedia[$/m3],90\n"
                         "storage[$/m3],70\nunderdrain[$/m2],25\nfixed[$],5000\n"
                         "maintenance[$/m2/yr],2.5\ndiscount_rate[%],3\nlife[yr],25\n");
  ok({"sweep", "site.csv", "--vary", "Urate=0,1.3", "--output", "options.csv"});
  const auto sized =
      run_command_line_in(dir_, {"size", "options.csv", "--target", "overflows_per_year<=2",
                                 "--target", "max_ponding_h<=48", "--costs", "costs.csv",
                                 "--choose", "cheapest", "--output", "sizing.csv"});
  ASSERT_EQ(sized.status, 0) << sized.err;
  ok({"report", "sizing.csv", "--costs", "costs.csv", "--output", "costs.html"});
  const std::string html = slurp(dir_ / "costs.html");
  const std::string costs = section(html, "costs");
  ASSERT_FALSE(costs.empty());
  EXPECT_NE(html.find("<a href=\"#costs\">Costs</a>"), std::string::npos);
  const DelimitedTable t = read_delimited((dir_ / "sizing.csv").string());
  const std::size_t lcc = *t.find_column("life_cycle_cost[$]"), chosen = *t.find_column("chosen");
  for (const auto& row : t.rows) {
    const std::string cost = studies::money_text(*parse_number(row[lcc]), "$");
    EXPECT_NE(costs.find("<b>" + cost + "</b>"), std::string::npos) << row[0];
    const std::size_t at = costs.find(">" + row[0] + "</td>");
    ASSERT_NE(at, std::string::npos) << row[0];
    const std::string line = costs.substr(at, costs.find("</tr>", at) - at);
    EXPECT_EQ(line.find("&#10003;") != std::string::npos, row[chosen] == "1") << row[0];
    // What the command printed is what the page tells.
    if (row[chosen] == "1") {
      EXPECT_NE(sized.out.find("chosen " + row[0]), std::string::npos) << sized.out;
      EXPECT_NE(costs.find("chosen " + row[0] + ", life-cycle cost " + cost), std::string::npos);
    }
  }
  EXPECT_NE(costs.find("present value 17.413 years"), std::string::npos);
  // Page one gives the chosen option's cost as the cost section writes money.
  for (const auto& row : t.rows) {
    if (row[chosen] != "1") continue;
    EXPECT_NE(section(html, "summary")
                  .find("life-cycle cost " + studies::money_text(*parse_number(row[lcc]), "$")),
              std::string::npos);
  }
  // The headings are numbered as the contents list them, the costs among them.
  {
    const std::size_t from = html.find("<nav>");
    const std::string nav = html.substr(from, html.find("</nav>") - from);
    const std::regex entry("<a href=\"#[a-z]+\">([^<]+)</a>");
    int n = 0;
    for (auto it = std::sregex_iterator(nav.begin(), nav.end(), entry);
         it != std::sregex_iterator(); ++it) {
      const std::string heading = "<h2>" + std::to_string(++n) + ". " + (*it)[1].str() + "</h2>";
      EXPECT_NE(html.find(heading), std::string::npos) << heading;
    }
    EXPECT_GT(n, 6);
  }
  // Page one builds what the costs choose.
  for (const auto& row : t.rows)
    EXPECT_EQ(section(html, "summary").find("build <b>" + row[0] + "</b>, the cheapest") !=
                  std::string::npos,
              row[chosen] == "1")
        << row[0];

  // Page one builds what the cost section chooses, at the size command's costs.
  const std::string chosen_name = [&] {
    for (const auto& row : t.rows)
      if (row[chosen] == "1") return row[0];
    return std::string();
  }();
  EXPECT_NE(section(html, "summary").find("build <b>" + chosen_name + "</b>, the cheapest"),
            std::string::npos);
  // A table sized without costs, priced by the report: the same choice on page one and in
  // the cost section. At dearer underdrains the choice changes: page one and the cost
  // section change together, and the section says what the table had chosen.
  ok({"size", "options.csv", "--target", "overflows_per_year<=2", "--target", "max_ponding_h<=48",
      "--output", "unpriced.csv"});
  ok({"report", "unpriced.csv", "--costs", "costs.csv", "--output", "priced.html"});
  const std::string priced = slurp(dir_ / "priced.html");
  EXPECT_NE(section(priced, "summary").find("build <b>" + chosen_name + "</b>"), std::string::npos);
  EXPECT_NE(section(priced, "costs").find("chosen " + chosen_name + ","), std::string::npos);
  pondara::testing::spit(dir_ / "dear.csv",
                         "item,value\nsurface[$/m2],60\nunderdrain[$/m2],5000\n");
  ok({"report", "sizing.csv", "--costs", "dear.csv", "--output", "dear.html"});
  const std::string dear = slurp(dir_ / "dear.html");
  const std::size_t built = section(dear, "summary").find("build <b>");
  ASSERT_NE(built, std::string::npos);
  const std::string name = section(dear, "summary").substr(built + 9);
  const std::string dear_choice = name.substr(0, name.find("</b>"));
  EXPECT_NE(section(dear, "costs").find("chosen " + dear_choice + ","), std::string::npos);
  // The underdrain's option wins at its old cost and loses at a hundred times it.
  EXPECT_EQ(chosen_name, "school_lot_Urate1.3");
  EXPECT_EQ(dear_choice, "school_lot_Urate0");
  EXPECT_NE(section(dear, "costs").find("The study table marks " + chosen_name + " chosen"),
            std::string::npos);

  ok({"report", "options.csv", "--costs", "costs.csv", "--output", "run.html"});
  const std::string run = slurp(dir_ / "run.html");
  // Headings keep their hyphens whole (a non-breaking one).
  EXPECT_NE(section(run, "results").find("What the design costs"), std::string::npos);
  EXPECT_NE(section(run, "results").find("cycle cost"), std::string::npos);
  EXPECT_NE(section(run, "costs").find("the choice is the cheapest design"), std::string::npos);
  EXPECT_NE(section(run, "summary").find("the cheapest over its life of the 2 options"),
            std::string::npos);

  ok({"report", "options.csv", "--output", "plain.html"});
  EXPECT_TRUE(section(slurp(dir_ / "plain.html"), "costs").empty());
}

TEST_F(StudyReport, WithPollutantsAWaterQualitySectionShowsTheirLoadsAndTargets) {
  const std::vector<std::string> pollutants = {"--pollutant", "TSS:emc=60,effluent=10",
                                               "--pollutant", "TP:emc=0.3,removal=45"};
  std::vector<std::string> size = {"size",     "site.csv",   "--target",   "TSS_load_reduction>=80",
                                   "--output", "sizing.csv", "--per-year", "years.csv"};
  size.insert(size.end(), pollutants.begin(), pollutants.end());
  ok(size);
  std::vector<std::string> report = {
      "report",   "sizing.csv", "--target",   "TSS_load_reduction>=80",
      "--output", "q.html",     "--per-year", "years.csv"};
  report.insert(report.end(), pollutants.begin(), pollutants.end());
  ok(report);
  const std::string html = slurp(dir_ / "q.html");
  const std::string quality = section(html, "quality");
  ASSERT_FALSE(quality.empty());
  EXPECT_NE(html.find("<h2>8. Water quality</h2>"), std::string::npos);
  EXPECT_NE(html.find("<h2>10. Reproducibility</h2>"), std::string::npos);
  // Every load of the sizing table, and retained = in - out.
  const DelimitedTable t = read_delimited((dir_ / "sizing.csv").string());
  for (const char* column :
       {"TSS_load_in[kg]", "TSS_load_out[kg]", "TP_load_reduction[%]", "TP_outflow_emc[mg/L]"}) {
    const std::string cell = t.rows.at(0).at(*t.find_column(column));
    EXPECT_NE(quality.find("data-csv=\"" + cell + "\""), std::string::npos) << column;
  }
  const double in = *parse_number(t.rows[0][*t.find_column("TSS_load_in[kg]")]);
  const double out = *parse_number(t.rows[0][*t.find_column("TSS_load_out[kg]")]);
  EXPECT_NE(quality.find("<td>" + plots::human_number(in - out) + "</td>"), std::string::npos);
  EXPECT_NE(quality.find("TSS load in"), std::string::npos);
  EXPECT_NE(quality.find("TP per year"), std::string::npos);
  // A year of an undated record is named by its file, as in the results' per-year table.
  EXPECT_NE(quality.find("<td class=\"text year\""), std::string::npos);
  EXPECT_NE(quality.find(">met ("), std::string::npos);
  // The curve of the load target, the runs again booking the loads.
  EXPECT_NE(section(html, "sizing").find("TSS load reduction against"), std::string::npos);
  // Without the pollutant the curve cannot be drawn, and the report says why.
  const auto r = run_command_line_in(
      dir_, {"report", "sizing.csv", "--target", "TSS_load_reduction>=80", "--output", "r.html"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no pollutant 'TSS' is given"), std::string::npos) << r.err;
  // A load target given as a fraction is told, as size tells it.
  std::vector<std::string> fraction = {
      "report", "sizing.csv", "--target", "TSS_load_reduction>=0.8", "--output", "f.html"};
  fraction.insert(fraction.end(), pollutants.begin(), pollutants.end());
  const auto told = run_command_line_in(dir_, fraction);
  EXPECT_EQ(told.status, 0) << told.err;
  EXPECT_NE(told.err.find("0.8 %: a fraction? TSS_load_reduction is a percentage"),
            std::string::npos)
      << told.err;
  // A table without loads has no such section.
  ok({"run", "site.csv", "--output", "plain.csv"});
  ok({"report", "plain.csv", "--output", "plain.html"});
  EXPECT_TRUE(section(slurp(dir_ / "plain.html"), "quality").empty());
}

TEST_F(StudyReport, FromADesignTableRunsItAsTheRunCommandWould) {
  ok({"sweep", "site.csv", "--vary", "Rd=6,8,10", "--output", "designs_rd.csv"});
  ok({"run", "designs_rd.csv", "--output", "by_run.csv"});
  ok({"report", "designs_rd.csv", "--target", "overflows_per_year<=2", "--output", "sweep.html"});
  const std::string html = slurp(dir_ / "sweep.html");
  for (const std::string& id : kSections) EXPECT_FALSE(section(html, id).empty()) << id;
  expect_cells_are(section(html, "results"), table_numbers(dir_ / "by_run.csv", {}, true));
  // Three sizes: the metric of each design against Rd, with the target.
  EXPECT_EQ(section(html, "sizing").find("share one size"), std::string::npos);
  EXPECT_NE(section(html, "sizing").find("<circle"), std::string::npos);
}

TEST_F(StudyReport, MistakesAreRefusedAndNoFileIsHarmed) {
  ok({"run", "site.csv", "--output", "site_results.csv"});
  ok({"batch", "--input", "designs", "--output", "summary"});
  const std::string before = slurp(dir_ / "site_results.csv");
  const std::string rain_before = slurp(dir_ / "rain_desmoines_2005.txt");
  fs::create_symlink("site_results.csv", dir_ / "link.pdf");
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const std::vector<Case> cases = {
      {{"report", "missing.csv", "--output", "r.html"}, "missing.csv"},
      {{"report", "site_results.csv", "--output", "site_results.csv"},
       "--output 'site_results.csv' would replace the input file"},
      // The PDF too, and through a link, refused before the page is written.
      {{"report", "site_results.csv", "--output", "r.html", "--pdf", "rain_desmoines_2005.txt"},
       "--pdf 'rain_desmoines_2005.txt' would replace the input file"},
      {{"report", "site_results.csv", "--output", "r.html", "--pdf", "link.pdf"},
       "--pdf 'link.pdf' would replace the input file 'site_results.csv'"},
      {{"report", "site_results.csv", "--output", "r.html", "--pdf", "r.html"},
       "--pdf 'r.html' and --output 'r.html' are the same file"},
      {{"report", "site_results.csv", "--design", "nobody", "--output", "r.html"},
       "--design nobody"},
      {{"report", "site_results.csv", "--target", "overflows<=2", "--output", "r.html"},
       "overflows"},
      {{"report", "site_results.csv", "--details", "nowhere", "--output", "r.html", "--vary", "Zd"},
       "--vary Zd"},
      // Said what it is, not where its list of files breaks a table's rows.
      {{"report", "summary.txt", "--output", "r.html"}, "summary.txt: a batch's summary"},
  };
  for (const Case& c : cases) {
    const auto r = run_command_line_in(dir_, c.args);
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "r.html"));
  }
  EXPECT_EQ(slurp(dir_ / "site_results.csv"), before);
  EXPECT_EQ(slurp(dir_ / "rain_desmoines_2005.txt"), rain_before);
  EXPECT_EQ(run_command_line_in(dir_, {"report", "site_results.csv"}).status, 2);
  // A rainfall file damaged since the run is read as the batch reads it, and refused where
  // it is damaged rather than summed without the line.
  std::ofstream(dir_ / "rain_desmoines_2005.txt", std::ios::app) << "9999\t0.5x\t0\n";
  const auto r = run_command_line_in(dir_, {"report", "site_results.csv", "--output", "r.html"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("rain_desmoines_2005.txt, line "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("0.5x"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir_ / "r.html"));
}

TEST_F(StudyReport, PdfWithoutChromiumSaysSoAndKeepsTheHtml) {
  ok({"run", "site.csv", "--output", "site_results.csv"});
  ::setenv("PONDARA_CHROMIUM", (dir_ / "no-such-chromium").c_str(), 1);
  const auto r = run_command_line_in(
      dir_, {"report", "site_results.csv", "--output", "r.html", "--pdf", "r.pdf"});
  ::unsetenv("PONDARA_CHROMIUM");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no PDF written"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(dir_ / "r.html"));
  EXPECT_FALSE(fs::exists(dir_ / "r.pdf"));
  EXPECT_FALSE(fs::exists(dir_ / "r.pdf.partial"));
}

// An uncertainty study of two sizes of the school lot, on one year of rain so that it runs
// in moments: its summary and its samples.
class UncertaintyReport : public StudyReport {
 protected:
  void SetUp() override {
    StudyReport::SetUp();
    std::ofstream(dir_ / "lot.csv") << "name,rain,TribA[m2],EIA[%],CN,Nsoil,Kcz[cm/h],dmin[cm],"
                                       "Srz[cm],St[cm],Urate[cm/h],Rd[%]\n"
                                       "lot_small,rain_desmoines_1990.txt,2500,70,74,5,auto,20,45,"
                                       "30,0,12\n"
                                       "lot_large,rain_desmoines_1990.txt,2500,70,74,5,auto,20,45,"
                                       "30,0,30\n";
    ok({"uncertainty", "lot.csv", "--samples", "15", "--seed", "7", "--uncertain", kKcz,
        "--uncertain", kRain, "--target", kOverflows, "--target", kPonding, "--output",
        "samples.csv", "--summary", "summary.csv"});
  }
  static constexpr const char* kKcz = "Kcz=lognormal(auto,3)";
  static constexpr const char* kRain = "rain_scale=uniform(0.8,1.2)";
  static constexpr const char* kOverflows = "overflows_per_year<=2";
  static constexpr const char* kPonding = "max_ponding_h<=48";
};

const std::vector<std::string> kUncertaintySections = {"inputs",  "rainfall", "method",
                                                       "results", "warnings", "reproducibility"};

// The numbers the results section shows, in order: each design's mean, p05, p50 and p95 of
// the targets' metrics, then each design's share; all from the summary as it was written.
std::vector<std::string> summary_numbers(const fs::path& summary) {
  const DelimitedTable t = read_delimited(summary.string());
  std::vector<std::string> out;
  for (const auto& row : t.rows)
    for (const auto& [m, unit] :
         {std::pair{"overflows_per_year", "[1/yr]"}, {"max_ponding_h", "[h]"}})
      for (const char* s : {"_mean", "_p05", "_p50", "_p95"})
        out.push_back(row[*t.find_column(std::string(m) + s + unit)]);
  for (const auto& row : t.rows) out.push_back(row[*t.find_column("p_meets_targets")]);
  return out;
}

TEST_F(UncertaintyReport, FromTheSummaryAndTheSamplesTheStatisticsAreTheSummarys) {
  struct Case {
    const char* table;
    const char* chart;  // what only this kind draws
  };
  const std::vector<Case> cases = {
      {"summary.csv", "median (p50)"},
      {"samples.csv", "Distribution of longest ponding over the samples"},
  };
  const std::vector<std::string> expected = summary_numbers(dir_ / "summary.csv");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    ok({"report", c.table, "--uncertain", kKcz, "--uncertain", kRain, "--samples", "15", "--seed",
        "7", "--target", kOverflows, "--target", kPonding, "--reliability", "0.9", "--output",
        "u.html"});
    const std::string html = slurp(dir_ / "u.html");
    for (const std::string& id : kUncertaintySections)
      EXPECT_FALSE(section(html, id).empty()) << id;
    expect_self_contained(html);

    const std::string results = section(html, "results");
    std::vector<std::string> shown;
    for (const auto& [csv, text] : number_cells(results)) {
      shown.push_back(csv);
      EXPECT_EQ(text, plots::human_number(std::stod(csv), 4)) << csv;
    }
    EXPECT_EQ(shown, expected);
    EXPECT_NE(results.find(c.chart), std::string::npos);
    // Each metric by the schema's title and the unit its table gives, its name in the tooltip.
    EXPECT_NE(results.find("title=\"max_ponding_h\">longest ponding [h]</td>"), std::string::npos);
    EXPECT_NE(results.find("reliability 90 %"), std::string::npos);
    EXPECT_NE(results.find("target: longest ponding\u00a0\u2264\u00a048\u00a0h"),
              std::string::npos);

    const std::string inputs = section(html, "inputs");
    for (const char* u : {kKcz, kRain})
      EXPECT_NE(inputs.find("<code>" + html_escaped(u) + "</code>"), std::string::npos) << u;
    EXPECT_NE(inputs.find("Seed: <b>7</b> (as given"), std::string::npos);
    EXPECT_NE(inputs.find("Samples: <b>15</b>"), std::string::npos);
    const std::string repro = section(html, "reproducibility");
    EXPECT_NE(repro.find(sha256_file((dir_ / c.table).string())), std::string::npos);
    EXPECT_NE(repro.find("--samples 15 --seed 7"), std::string::npos);
  }
  // The summary keeps the design table: its inputs, its rainfall, and the curves against Rd.
  ok({"report", "summary.csv", "--target", kPonding, "--output", "s.html"});
  const std::string html = slurp(dir_ / "s.html");
  expect_cells_are(section(html, "inputs"), table_numbers(dir_ / "lot.csv", {}, false));
  EXPECT_NE(section(html, "rainfall").find("rain_desmoines_1990.txt"), std::string::npos);
  EXPECT_NE(section(html, "results").find("against Rd [%]"), std::string::npos);
  // Without the distributions and the seed, the report says it cannot tell them.
  EXPECT_NE(section(html, "warnings").find("were not given (--uncertain)"), std::string::npos);
  EXPECT_NE(section(html, "inputs").find("the commands' default"), std::string::npos);
}

// A band or a share curve joins designs only when they are a sweep of one input: the
// fixture's two sizes of one lot are; two lots that differ in their soil as well are not,
// and each is drawn as its own interval.
TEST_F(UncertaintyReport, ABandOnlyAcrossASweepOfOneInput) {
  std::ofstream(dir_ / "lots.csv") << "name,rain,TribA[m2],EIA[%],CN,Nsoil,Kcz[cm/h],dmin[cm],"
                                      "Srz[cm],St[cm],Urate[cm/h],Rd[%]\n"
                                      "loam_small,rain_desmoines_1990.txt,2500,70,74,4,auto,20,45,"
                                      "30,0,12\n"
                                      "silt_large,rain_desmoines_1990.txt,2500,70,74,5,auto,20,45,"
                                      "30,0,30\n";
  ok({"uncertainty", "lots.csv", "--samples", "15", "--seed", "7", "--uncertain", kKcz, "--target",
      kPonding, "--output", "lots_samples.csv", "--summary", "lots_summary.csv"});
  struct Case {
    const char* summary;
    bool sweep;
  };
  for (const Case& c : {Case{"summary.csv", true}, Case{"lots_summary.csv", false}}) {
    SCOPED_TRACE(c.summary);
    ok({"report", c.summary, "--uncertain", kKcz, "--target", kPonding, "--reliability", "0.9",
        "--output", "u.html"});
    const std::string html = slurp(dir_ / "u.html");
    const std::string results = section(html, "results");
    // Page one: each design's share, and whether it reaches the reliability asked.
    const DelimitedTable t = read_delimited((dir_ / c.summary).string());
    const auto rows = compliance_rows(section(html, "summary"));
    ASSERT_EQ(rows.size(), t.rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const double share = std::stod(t.rows[r][*t.find_column("p_meets_targets")]);
      EXPECT_EQ(rows[r][rows[r].size() - 2], plots::human_number(share * 100) + " %");
      EXPECT_EQ(rows[r].back(), share >= 0.9 ? "pass" : "fail");
    }
    // The band is the one polygon of the page drawn at the band's opacity.
    EXPECT_EQ(results.find("fill-opacity=\"0.3\"") != std::string::npos, c.sweep);
    EXPECT_EQ(results.find("against Rd [%]") != std::string::npos, c.sweep);
    EXPECT_EQ(results.find("median in its p05-p95 interval") != std::string::npos, !c.sweep);
    if (!c.sweep) {
      EXPECT_NE(results.find("differ in Nsoil and Rd"), std::string::npos);
    }
  }
}

// One design is the one option, met or not, not "the 1 options".
TEST_F(UncertaintyReport, OneDesignIsTheOneOption) {
  std::ofstream(dir_ / "one.csv")
      << "name,rain,TribA[m2],EIA[%],CN,Nsoil,Kcz[cm/h],dmin[cm],"
         "Srz[cm],St[cm],Urate[cm/h],Rd[%]\n"
         "lot,rain_desmoines_1990.txt,2500,70,74,4,auto,20,45,30,0,12\n";
  ok({"uncertainty", "one.csv", "--samples", "10", "--uncertain", kKcz, "--target", kPonding,
      "--output", "one_samples.csv", "--summary", "one_summary.csv"});
  for (const char* reliability : {"0.01", "1"}) {
    SCOPED_TRACE(reliability);
    ok({"report", "one_summary.csv", "--uncertain", kKcz, "--samples", "10", "--target", kPonding,
        "--reliability", reliability, "--output", "one.html"});
    const std::string summary = section(slurp(dir_ / "one.html"), "summary");
    EXPECT_EQ(summary.find("the 1 options"), std::string::npos);
    EXPECT_NE(summary.find("the one option"), std::string::npos);
  }
}

TEST_F(UncertaintyReport, OptionsTheTablesContradictAreRefused) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const std::vector<Case> cases = {
      {{"report", "summary.csv", "--samples", "20"}, "the table holds 15 samples"},
      {{"report", "samples.csv", "--samples", "14"}, "the table holds 15 samples"},
      {{"report", "samples.csv", "--uncertain", kKcz}, "the samples drew Kcz, rain_scale"},
      {{"report", "samples.csv", "--seed", "-1"}, "--seed '-1'"},
      {{"report", "summary.csv", "--reliability", "1.5"}, "--reliability 1.5"},
      {{"report", "summary.csv", "--uncertain", "Kcz=lognormal(auto)"}, "Kcz"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--output", "r.html"});
    const auto r = run_command_line_in(dir_, args);
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "r.html"));
  }
  // A samples table cut short (a study stopped) is not a whole study.
  {
    std::ifstream in(dir_ / "samples.csv");
    std::ofstream out(dir_ / "cut.csv");
    std::string line;
    for (int i = 0; i < 20 && std::getline(in, line); ++i) out << line << "\n";
  }
  const auto r = run_command_line_in(dir_, {"report", "cut.csv", "--output", "r.html"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("not whole"), std::string::npos) << r.err;
}

// A reliability sizing: the share from the samples' sizes the sizing kept beside its table
// reaches the table's share at the size found. Without them the share is drawn again on
// the samples the options give; a distribution other than the sizing's (a soil that hardly
// drains) does not reach it, and the report says so.
TEST_F(StudyReport, FromAReliabilitySizingDrawsTheShareAgainstTheSize) {
  std::ofstream(dir_ / "lot.csv") << "name,rain,TribA[m2],EIA[%],CN,Nsoil,Kcz[cm/h],dmin[cm],"
                                     "Srz[cm],St[cm],Urate[cm/h],Rd[%]\n"
                                     "lot,rain_desmoines_1990.txt,2500,70,74,5,auto,20,45,30,0,8\n";
  const std::vector<std::string> common = {
      "--range",   "5:45", "--reliability", "0.8", "--target", "max_ponding_h<=48",
      "--samples", "6",    "--seed",        "3"};
  std::vector<std::string> size = {"size",     "lot.csv",   "--uncertain", "Kcz=lognormal(auto,2)",
                                   "--output", "sizing.csv"};
  size.insert(size.end(), common.begin(), common.end());
  ok(size);
  const DelimitedTable t = read_delimited((dir_ / "sizing.csv").string());
  const std::string found = t.rows[0][*t.find_column("Rd[%]")];
  const std::string share = t.rows[0][*t.find_column("p_meets_targets")];
  ASSERT_TRUE(fs::exists(dir_ / "sizing_samples.csv"));
  struct Case {
    const char* uncertain;
    bool kept;
    bool warned;
  };
  for (const Case& c :
       {Case{"Kcz=lognormal(auto,2)", true, false}, Case{"Kcz=lognormal(auto,2)", false, false},
        Case{"Kcz=uniform(0.0001,0.0002)", false, true}}) {
    SCOPED_TRACE(std::string(c.uncertain) + (c.kept ? ", kept sizes" : ", drawn again"));
    if (!c.kept && fs::exists(dir_ / "sizing_samples.csv"))
      fs::rename(dir_ / "sizing_samples.csv", dir_ / "elsewhere.csv");
    std::vector<std::string> report = {"report",    "sizing.csv", "--uncertain",
                                       c.uncertain, "--output",   "r.html"};
    report.insert(report.end(), common.begin(), common.end());
    ok(report);
    const std::string html = slurp(dir_ / "r.html");
    for (const std::string& id : kSections) EXPECT_FALSE(section(html, id).empty()) << id;
    expect_self_contained(html);
    const std::string sizing = section(html, "sizing");
    const std::string reliability = sizing.substr(sizing.find("<h3>Reliability</h3>"));
    EXPECT_NE(reliability.find("Share of the samples meeting every target against Rd [%]"),
              std::string::npos);
    EXPECT_NE(reliability.find("reliability 80 %"), std::string::npos);
    EXPECT_NE(reliability.find("size found " + plots::human_number(std::stod(found))),
              std::string::npos);
    const auto cells = number_cells(reliability);
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0].first, found);
    EXPECT_EQ(cells[1].first, share);
    EXPECT_EQ(section(html, "warnings").find("differ from the sizing") != std::string::npos,
              c.warned);
    EXPECT_EQ(reliability.find("kept beside its table") != std::string::npos, c.kept);
  }
}

// The report of a reliability sizing draws the share from the samples' sizes the sizing
// kept: a small part of the sizing's time (a ratio, whatever the machine), and a curve
// through the table's share at every design's size found (no warning that it differs).
TEST_F(StudyReport, AReliabilityReportDoesNotSimulateTheSamplesAgain) {
  std::ofstream(dir_ / "lots.csv")
      << "name,rain,TribA[m2],EIA[%],CN,Nsoil,Kcz[cm/h],dmin[cm],"
         "Srz[cm],St[cm],Urate[cm/h],Rd[%]\n"
         "a,rain_desmoines_1990.txt,2500,70,74,5,auto,20,45,30,0,8\n"
         "b,rain_desmoines_1990.txt,2500,70,74,4,auto,20,45,30,1.3,8\n";
  const std::vector<std::string> common = {
      "--reliability", "0.8",     "--target",    "max_ponding_h<=48",
      "--target",      "inot<=2", "--samples",   "30",
      "--seed",        "3",       "--uncertain", "Kcz=lognormal(auto,2)"};
  auto timed = [&](std::vector<std::string> args) {
    args.insert(args.end(), common.begin(), common.end());
    const auto start = std::chrono::steady_clock::now();
    ok(args);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  const double sizing = timed({"size", "lots.csv", "--output", "sizing.csv", "--jobs", "1"});
  const double report = timed({"report", "sizing.csv", "--output", "r.html", "--jobs", "1"});
  EXPECT_LT(report, 0.5 * sizing) << report << " s against " << sizing << " s";
  const std::string html = slurp(dir_ / "r.html");
  EXPECT_NE(section(html, "sizing").find("kept beside its table"), std::string::npos);
  EXPECT_EQ(section(html, "warnings").find("differ from the sizing"), std::string::npos);
  // The kept sizes give the table's share at the size found, design by design.
  const DelimitedTable t = read_delimited((dir_ / "sizing.csv").string());
  const DelimitedTable kept = read_delimited((dir_ / "sizing_samples.csv").string());
  ASSERT_EQ(kept.rows.size(), 60u);
  for (std::size_t d = 0; d < t.rows.size(); ++d) {
    const double found = std::stod(t.rows[d][*t.find_column("Rd[%]")]);
    std::size_t within = 0;
    for (const auto& row : kept.rows)
      if (row[0] == t.rows[d][0] && !row[2].empty() && std::stod(row[2]) <= found) ++within;
    EXPECT_EQ(studies::number_text(static_cast<double>(within) / 30),
              t.rows[d][*t.find_column("p_meets_targets")]);
  }
}

// Page one of a sizing for three targets, on three designs built so that each target sets
// one design's size: the areas are Rd % of the tributary area, each verdict follows from
// the value and the target, the governing target is the one met last, and the option to
// build is the smallest area meeting every target.
TEST_F(StudyReport, PageOneStatesEachDesignsVerdictAndTheOptionToBuild) {
  ok({"rain", "--design-storm", "scs-ii", "--depth", "3.0", "--source-units", "in", "--output",
      "storm"});
  std::ofstream(dir_ / "three.csv")
      << "name,rain,TribA[m2],EIA[%],CN,Nsoil,Kcz[cm/h],dmin[cm],Srz[cm],St[cm],Urate[cm/h],"
         "Rd[%]\n"
         "sandy,rain_desmoines_1990.txt;storm.txt,2500,70,74,2,auto,10,45,30,0,8\n"
         "loam_deep,rain_desmoines_1990.txt;storm.txt,2500,70,74,4,auto,30,45,30,0,8\n"
         "silt,rain_desmoines_1990.txt;storm.txt,2500,70,74,5,auto,10,45,30,0,8\n";
  // About one overflow in the four weeks and the storm's week; the ponding and drawdown
  // rules of a code.
  const std::vector<std::string> targets = {"--target", "overflows_per_year<=10.5",
                                            "--target", "max_ponding_h<=48",
                                            "--target", "drawdown_h<=12"};
  std::vector<std::string> size = {"size", "three.csv", "--output", "sizing.csv"};
  size.insert(size.end(), targets.begin(), targets.end());
  ok(size);
  // The report checks a fourth, stricter rule besides: the deep loam ponds 48 h.
  std::vector<std::string> report = {"report", "sizing.csv", "--output",
                                     "r.html", "--target",   "max_ponding_h<=40"};
  report.insert(report.end(), targets.begin(), targets.end());
  ok(report);
  const std::string html = slurp(dir_ / "r.html");
  // Page one: above the contents and the sections.
  EXPECT_LT(html.find("<section id=\"summary\">"), html.find("<nav>"));
  expect_headings_in_words(html);
  const std::string summary = section(html, "summary");
  const DelimitedTable t = read_delimited((dir_ / "sizing.csv").string());
  const auto rows = compliance_rows(summary);
  ASSERT_EQ(rows.size(), t.rows.size());
  const std::vector<std::pair<std::string, double>> checked = {{"max_ponding_h", 40},
                                                               {"overflows_per_year", 10.5},
                                                               {"max_ponding_h", 48},
                                                               {"drawdown_h", 12}};
  const std::map<std::string, std::string> governs = {
      {"sandy", "overflows per year\u00a0\u2264\u00a010.5\u00a01/yr"},
      {"loam_deep", "longest ponding\u00a0\u2264\u00a048\u00a0h"},
      {"silt", "drawdown\u00a0\u2264\u00a012\u00a0h"}};
  const auto column = [&t](const std::string& name) {
    for (std::size_t k = 0; k < t.header.size(); ++k)
      if (t.header[k] == name || t.header[k].rfind(name + "[", 0) == 0) return k;
    ADD_FAILURE() << "no column " << name;
    return std::size_t{0};
  };
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const auto& row = t.rows[r];
    const auto& cells = rows[r];
    SCOPED_TRACE(row[0]);
    ASSERT_EQ(cells.size(), 4u + 2 * checked.size() + 1);
    EXPECT_EQ(cells[0], row[0]);
    const double rd = std::stod(row[column("Rd")]);
    const double triba = std::stod(row[column("TribA")]);
    EXPECT_EQ(cells[2], plots::human_number(rd / 100 * triba, 4));
    for (std::size_t k = 0; k < checked.size(); ++k) {
      const double v = std::stod(row[column(checked[k].first)]);
      EXPECT_EQ(cells[4 + 2 * k], plots::human_number(v, 4));
      EXPECT_EQ(cells[5 + 2 * k], v <= checked[k].second ? "pass" : "fail") << k;
    }
    EXPECT_EQ(cells.back(), governs.at(row[0]));
  }
  EXPECT_EQ(rows[1][5], "fail");  // the fourth rule is the only one failed
  // The smallest area of the two that meet every rule.
  EXPECT_NE(summary.find("build <b>sandy</b>, the smallest area of the 2 options (of 3) that "
                         "meet every target"),
            std::string::npos);

  // A design the sizing found no size for is reported, not refused: at the range's top,
  // failing, and not chosen.
  ok({"size", "three.csv", "--target", "drawdown_h<=12", "--range", "1:30", "--output",
      "none.csv"});
  ok({"report", "none.csv", "--target", "drawdown_h<=12", "--range", "1:30", "--output",
      "none.html"});
  const std::string none = section(slurp(dir_ / "none.html"), "summary");
  const auto none_rows = compliance_rows(none);
  ASSERT_EQ(none_rows.size(), 3u);
  EXPECT_EQ(none_rows[1][1], "none in the range");
  EXPECT_EQ(none_rows[1][5], "fail");
  EXPECT_EQ(none.find("build <b>loam_deep</b>"), std::string::npos);

  // A table of two sites: one sentence each, the smallest of that site's options.
  std::ofstream(dir_ / "sites.csv")
      << "name,site,rain,TribA[m2],EIA[%],CN,Nsoil,Kcz[cm/h],dmin[cm],Srz[cm],St[cm],"
         "Urate[cm/h],Rd[%]\n"
         "sandy,north,rain_desmoines_1990.txt;storm.txt,2500,70,74,2,auto,10,45,30,0,8\n"
         "loam_deep,south,rain_desmoines_1990.txt;storm.txt,2500,70,74,4,auto,30,45,30,0,8\n"
         "silt,south,rain_desmoines_1990.txt;storm.txt,2500,70,74,5,auto,10,45,30,0,8\n";
  size = {"size", "sites.csv", "--output", "sites_sizing.csv"};
  size.insert(size.end(), targets.begin(), targets.end());
  ok(size);
  report = {"report", "sites_sizing.csv", "--output", "sites.html"};
  report.insert(report.end(), targets.begin(), targets.end());
  ok(report);
  const std::string sites = section(slurp(dir_ / "sites.html"), "summary");
  EXPECT_NE(sites.find("Site <b>north</b>: build <b>sandy</b>"), std::string::npos);
  EXPECT_NE(sites.find("Site <b>south</b>: build <b>silt</b>"), std::string::npos);

  // Two targets met at the same size (one measure by two names) govern together.
  ok({"size", "three.csv", "--target", "max_ponding_h<=48", "--target", "tctpmax<=48", "--output",
      "tie.csv"});
  const DelimitedTable tie = read_delimited((dir_ / "tie.csv").string());
  std::size_t tied = 0;
  for (const auto& row : tie.rows) {
    const std::string& g = row[*tie.find_column("governing_target")];
    if (g.empty()) continue;
    EXPECT_EQ(g, "max_ponding_h<=48; tctpmax<=48") << row[0];
    ++tied;
  }
  EXPECT_GT(tied, 0u);
}

// The choice among the options that qualify: the cheapest over its life where the table
// prices each of them, else (no cost column, or one left empty) the smallest area; per site.
TEST(OptionToBuild, CheapestWhereCostsAreGivenElseSmallest) {
  struct Case {
    const char* what;
    std::string csv;
    std::vector<std::string> chosen;  // per site, in the table's order
  };
  const std::string head = "name,site,Rd[%],area[m2]";
  const std::vector<Case> cases = {
      {"areas only", head + "\na,x,10,250\nb,x,8,200\nc,y,9,225\n", {"b", "c"}},
      {"costs given",
       head + ",life_cycle_cost[USD]\na,x,10,250,900\nb,x,8,200,1200\nc,y,9,225,5\n",
       {"a", "c"}},
      {"a cost missing", head + ",life_cycle_cost[USD]\na,x,10,250,900\nb,x,8,200,\n", {"b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plots::StudyTable t = studies::parse_study_table(c.csv, "t.csv");
    const parts::Columns cols = parts::columns_of(t);
    const std::vector<parts::Verdict> v = parts::verdicts(t, cols, {}, nullptr);
    std::vector<std::string> sites;
    for (const auto& x : v)
      if (std::find(sites.begin(), sites.end(), x.site) == sites.end()) sites.push_back(x.site);
    std::vector<std::string> chosen;
    for (const std::string& site : sites) {
      std::vector<parts::Verdict> of_site;
      for (const auto& x : v)
        if (x.site == site) of_site.push_back(x);
      const parts::Choice choice = parts::option_to_build(t, cols, of_site);
      ASSERT_TRUE(choice.row);
      chosen.push_back(v[*choice.row].name);
    }
    EXPECT_EQ(chosen, c.chosen);
  }
}

// A chart of many designs: every series in the legend, on rows inside the chart's width;
// labels of sizes found close together placed apart; a value of inf drawn at the top edge
// with its mark and the note that says so, and none of it without an inf.
TEST(ReportCharts, FullLegendLabelsApartAndInfAtTheTop) {
  SvgChart chart;
  chart.title = "drawdown against Rd";
  for (int d = 0; d < 8; ++d) {
    SvgSeries se{"school_lot_design_" + std::to_string(d),
                 {1, 10, 20},
                 {30, 20, 10},
                 plots::series_colour(static_cast<std::size_t>(d))};
    if (d == 3) se.y[0] = std::numeric_limits<double>::infinity();
    chart.series.push_back(se);
    chart.upright.push_back({10.19 + 0.6 * d, plots::human_number(10.19 + 0.6 * d), se.colour});
  }
  chart.across.push_back({48, "target: drawdown \u2264 48 h", plots::kTarget});
  const std::string svg = svg_chart(chart);
  static const std::regex text(
      "<text class=\"(legend|upright)\" x=\"([0-9.]+)\" y=\"([0-9.]+)\"[^>]*>([^<]*)</text>");
  std::vector<std::string> legend;
  struct Box {
    double x, y, width;
  };
  std::vector<Box> labels;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), text); it != std::sregex_iterator();
       ++it) {
    const double x = std::stod((*it)[2]), y = std::stod((*it)[3]);
    if ((*it)[1] == "legend") {
      legend.push_back((*it)[4]);
      EXPECT_LT(x + 6.6 * static_cast<double>((*it)[4].length()), chart.width) << (*it)[4];
    } else {
      labels.push_back({x, y, 7.0 * static_cast<double>((*it)[4].length())});
    }
  }
  ASSERT_EQ(legend.size(), 9u);
  for (int d = 0; d < 8; ++d) EXPECT_EQ(legend[d], "school_lot_design_" + std::to_string(d));
  ASSERT_EQ(labels.size(), 8u);
  for (std::size_t i = 0; i < labels.size(); ++i)
    for (std::size_t j = i + 1; j < labels.size(); ++j)
      EXPECT_TRUE(labels[i].y != labels[j].y || labels[i].x + labels[i].width <= labels[j].x ||
                  labels[j].x + labels[j].width <= labels[i].x)
          << i << " overlaps " << j;
  std::size_t marks = 0;
  for (std::size_t at = svg.find("class=\"inf\""); at != std::string::npos;
       at = svg.find("class=\"inf\"", at + 1))
    ++marks;
  EXPECT_EQ(marks, 1u);
  EXPECT_NE(svg.find("a value of inf"), std::string::npos);
  chart.series[3].y[0] = 40;
  const std::string finite = svg_chart(chart);
  EXPECT_EQ(finite.find("class=\"inf\""), std::string::npos);
  EXPECT_EQ(finite.find("a value of inf"), std::string::npos);
}

// A heading is what people call the column, with its unit, and no identifier; an output's
// name, which a target or a plot takes, is in the tooltip before its one-line description,
// from the schema or the design vocabulary.
TEST(ReportHeadings, TitleAndUnitFromTheSchemaTheNameInTheTooltip) {
  struct Case {
    const char* column;
    const char* heading;
  };
  const Case cases[] = {
      {"max_overflows_in_a_year",
       "<th title=\"max_overflows_in_a_year: overflow episodes in the worst year\" "
       "data-column=\"max_overflows_in_a_year\">overflows in the worst year</th>"},
      {"p90_day_depth[in]",
       "<th title=\"p90_day_depth: 90th percentile of the rain days&#39; depths\" "
       "data-column=\"p90_day_depth\">90th percentile day<br><span class=\"sub\">[in]</span></th>"},
      {"Rd[%]",
       "<th title=\"facility area as a share of the tributary area\">Rd<br><span "
       "class=\"sub\">[%]</span></th>"},
      {"simulations", "<th title=\"runs the sizing took\">simulations</th>"},
      {"my <own>", "<th>my &lt;own&gt;</th>"},
  };
  for (const Case& c : cases) EXPECT_EQ(parts::header_cell(c.column), c.heading) << c.column;
}

TEST(Sha256, KnownDigestsAndFiles) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // 56 bytes: the length no longer fits the first block.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& [text, digest] : cases) EXPECT_EQ(sha256_hex(text), digest) << text.size();
  const fs::path p = fs::temp_directory_path() / "pondara_sha256_test.bin";
  std::string bytes;
  for (int i = 0; i < 200000; ++i) bytes += static_cast<char>(i * 7 % 256);
  std::ofstream(p, std::ios::binary) << bytes;
  EXPECT_EQ(sha256_file(p.string()), sha256_hex(bytes));
  fs::remove(p);
  EXPECT_THROW(sha256_file("/no/such/file"), std::exception);
}

}  // namespace
}  // namespace pondara::report
