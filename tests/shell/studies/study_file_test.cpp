// Study tables as files: RFC 4180 CSV with the columns found by the names users type, the
// kind each command's table is told apart by, a batch's summary read up to its list of
// files, and a table's designs handed to the engine without its results.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "model/output_fields.h"
#include "platform/delimited.h"
#include "platform/error.h"
#include "shell/batch/summary_file.h"
#include "shell/studies/sizing.h"
#include "shell/studies/study.h"
#include "shell/studies/study_file.h"

namespace pondara::studies {
namespace {

std::string error_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const Error& e) {
    return e.what();
  }
  return "(no error)";
}

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(StudyTable, ReadsRfc4180) {
  const std::string text =
      "\xEF\xBB\xBF"
      "design,Rd[%],\"Nsoil\",\"note, with comma\"\r\n"
      "a,5,3,\"said \"\"wet\"\"\"\r\n"
      "\r\n"
      "b, 10 ,3,\"two\nlines\"\r\n"
      "c,15,5,";
  const StudyTable t = parse_study_table(text, "r.csv");
  ASSERT_EQ(t.columns, (std::vector<std::string>{"design", "Rd[%]", "Nsoil", "note, with comma"}));
  ASSERT_EQ(t.rows.size(), 3u);
  EXPECT_EQ(t.rows[0][3], "said \"wet\"");
  EXPECT_EQ(t.rows[1][3], "two\nlines");
  EXPECT_EQ(t.rows[2][3], "");
  EXPECT_EQ(t.lines, (std::vector<long>{2, 4, 6}));
  EXPECT_EQ(t.number(1, 1), 10);
  EXPECT_EQ(error_of([&] { t.number(2, 0); }),
            "r.csv, line 6, field 1: column design holds \"c\", not a number");
  // A table saved by a spreadsheet with semicolons or TABs reads as well.
  for (const char* other : {"Rd[%];K\n5;1\n", "Rd[%]\tK\n5\t1\n"}) {
    EXPECT_EQ(parse_study_table(other, "r.csv").number(0, 1), 1) << other;
  }
}

TEST(StudyTable, RefusesBrokenFiles) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"", "r.csv: the file is empty; a results table has a header line"},
      {"a,b\n", "r.csv: the file holds a header but no rows"},
      {"a|b\n1|2\n",
       "r.csv, line 1: the header has one column; is the file comma-separated (a CSV)?"},
      {"\na,,c\n1,2,3\n", "r.csv, line 2, field 2: the header names no column here"},
      {"a,b\n1,2\n3\n", "r.csv, line 3, field 2: this row has 1 fields, the header 2"},
      {"a,b\n1,\"2\n",
       "r.csv, line 2, field 2: a quoted field is not closed (its quote opens here)"},
      {"a,b\n1,\"2\"x\n", "r.csv, line 2, field 2: text after a closing quote"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_of([&] { parse_study_table(c.text, "r.csv"); }), c.message) << c.text;
  }
}

TEST(StudyTable, FindsColumnsByTheNamesUsersType) {
  const StudyTable t = parse_study_table(
      "Rd[%],Rd_note,overflows_per_year,Runoff (cm),Runoff [in],K,Nsoilnumber\n1,2,3,4,5,6,7\n",
      "r.csv");
  struct Case {
    const char* asked;
    std::size_t found;
  };
  for (const Case& c : {Case{"Rd", 0}, Case{"Rd[%]", 0}, Case{"rd", 0}, Case{"Rd_note", 1},
                        Case{"OVERFLOWS_PER_YEAR", 2}, Case{"Runoff (cm)", 3}, Case{" K ", 5},
                        // an input by the alias a design table takes it by
                        Case{"Nsoil", 6}, Case{"nsoil", 6}}) {
    EXPECT_EQ(t.column(c.asked), c.found) << c.asked;
  }
  EXPECT_EQ(error_of([&] { t.column("Rdd"); }),
            "r.csv: no column \"Rdd\"; the columns are: Rd[%], Rd_note, overflows_per_year, "
            "Runoff (cm), Runoff [in], K, Nsoilnumber");
  EXPECT_EQ(error_of([&] { t.column("Runoff"); }),
            "r.csv: \"Runoff\" could be any of Runoff (cm), Runoff [in]; name one in full");
}

// Each command's header is told for what it is, in either unit system, and with units in
// brackets after names that carry none today (the kind goes by the name before the unit).
TEST(StudyKind, TellsEachCommandsTable) {
  const DesignTable designs = design_table_of(parse_delimited(
      "name,rain,dmin[cm],Srz[cm],St[cm],Nsoil,Kcz[cm/h],Urate[cm/h],CN,EIA[%],Rd[%]\n"
      "a,r.txt,15,60,30,4,auto,0,75,50,10\n",
      "d.csv", kDesignTableText));
  SizingSettings sizing;
  sizing.targets.push_back(parse_target("overflows_per_year<=1"));
  std::vector<std::string> summary = {"name", "Rd[%]", "samples"};
  for (const std::string& m : metric_names())
    for (const char* stat : kStatistics)
      summary.push_back(statistic_header(output_field(m), stat, UnitSystem::SI));
  struct Case {
    const char* what;
    std::vector<std::string> columns;
    StudyKind kind;
  };
  const Case cases[] = {
      {"run", results_header(UnitSystem::SI), StudyKind::results},
      {"run, US", results_header(UnitSystem::US), StudyKind::results},
      {"size", sizing_header(designs, sizing), StudyKind::sizing},
      {"--per-year", per_year_header(UnitSystem::SI), StudyKind::per_year},
      {"uncertainty",
       joined({"name", "sample", "Kcz[cm/h]", "Dprecip[cm]", "Drunon[cm]"},
              metric_header(UnitSystem::SI)),
       StudyKind::uncertainty_samples},
      {"uncertainty --summary", summary, StudyKind::uncertainty_summary},
      {"a design table", {"name", "rain", "Rd[%]", "Kcz[cm/h]"}, StudyKind::designs},
      {"metrics with units", {"name", "Rd[%]", "overflows_per_year[1/yr]"}, StudyKind::results},
      {"a summary with units",
       {"name", "samples", "overflows_per_year_p50[1/yr]"},
       StudyKind::uncertainty_summary},
      {"a batch's summary",
       {"Sd", "Sr", "St", "Texture", "Kn", "Ku", "CN", "EIA", "Rd", "Precip", "Runon", "Runoff",
        "Evap", "Recharge", "Drain", "Stayon", "maxpond(hr)", "Overflows"},
       StudyKind::batch_summary},
  };
  for (const Case& c : cases) EXPECT_EQ(study_kind(c.columns), c.kind) << c.what;
  EXPECT_EQ(parse_study_table("name,Drunon[cm]\na,1\n", "r.csv").kind, StudyKind::results);
  // The kinds come from the schema's groups: any one output of a run marks a results table,
  // so an output added as a row of the schema is recognised without a list of names here.
  for (const OutputField& f : output_fields()) {
    const bool of_a_run = f.group == OutputGroup::result || f.group == OutputGroup::facility ||
                          f.group == OutputGroup::metric;
    EXPECT_EQ(study_kind({"name", "Rd[%]", f.header(UnitSystem::US)}),
              of_a_run ? StudyKind::results : StudyKind::designs)
        << f.name;
  }
  // A per-year table needs every column of its own group; a statistic alone is no summary.
  EXPECT_EQ(study_kind({"name", "year", "Drunon[cm]"}), StudyKind::results);
  EXPECT_EQ(study_kind({"name", "max_ponding_h_p50[h]"}), StudyKind::results);
}

TEST(StudyTable, WritesWhatItReadsBack) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / "pondara_study_file_test.csv";
  const StudyTable t = parse_study_table(
      "name,rain,Rd[%],overflows_per_year,note\n"
      "\"a, the first\",r1.txt;r2.txt,5,1.5,\"said \"\"wet\"\"\"\n"
      "b,r1.txt,10,0,\n",
      "in.csv");
  write_study_table(t, path);
  const StudyTable back = read_study_table(path);
  EXPECT_EQ(back.columns, t.columns);
  EXPECT_EQ(back.rows, t.rows);
  EXPECT_EQ(back.kind, StudyKind::results);
  std::filesystem::remove(path);
  // A sizing whose header lost the column it is told by is refused before a file is made.
  EXPECT_EQ(
      error_of([&] {
        write_study_table(path, StudyKind::sizing, {"name", "Rd[%]", "notes"}, {{"a", "5", ""}});
      }),
      path.string() +
          ": the table's columns would not read back as the table written (a column the "
          "readers tell its kind by was renamed)");
  EXPECT_FALSE(std::filesystem::exists(path));
}

// The columns a results table holds are told apart: name, rain, the inputs (in any case,
// with their units) and the rest; the engine's designs keep the first three, Rd over Arg.
TEST(StudyColumns, SplitsInputsFromResultsForTheEngine) {
  const StudyTable t = parse_study_table(
      "name,rain,dmin[cm],Srz[cm],St[cm],nsoil,Kcz[cm/h],Urate[cm/h],CN,EIA[%],Rd[%],"
      "Arg[m2],overflows_per_year,note\n"
      "a,r.txt,15,60,30,4,auto,0,75,50,10,999,1.5,\n",
      "r.csv");
  const StudyColumns c = study_columns(t);
  EXPECT_EQ(c.name, 0u);
  EXPECT_EQ(c.rain, 1u);
  EXPECT_EQ(c.inputs, (std::vector<std::size_t>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(c.results, (std::vector<std::size_t>{12, 13}));
  EXPECT_EQ(c.named("Rd"), 10u);
  EXPECT_FALSE(c.named("rd").has_value());
  const DesignTable d = design_table_of(t);
  ASSERT_EQ(d.rows.size(), 1u);
  EXPECT_EQ(d.rows[0].name, "a");
  EXPECT_EQ(d.rows[0].rain, (std::vector<std::string>{"r.txt"}));
  // The facility area is read as the design table's reader reads a results table: Arg, the
  // area as run, where Rd shows beside it; the outputs are kept aside.
  EXPECT_EQ(d.column_of(Input::Rd), nullptr);
  ASSERT_NE(d.column_of(Input::Arg), nullptr);
  EXPECT_EQ(d.rows[0].value[static_cast<std::size_t>(Input::Arg)], 999);
  EXPECT_FALSE(d.rows[0].value[static_cast<std::size_t>(Input::Rd)]);
}

// A summary's statistics of a metric are found in their order whatever the order of the
// columns and with units after them; a table with the metric itself, or short of one
// statistic, has none.
TEST(StudyColumns, FindsAMetricsStatistics) {
  const StudyTable summary = parse_study_table(
      "name,samples,m_p95[h],m_p05[h],m_mean[h],m_p50[h],n_p50\na,5,4,1,2,3,1\n", "s.csv");
  EXPECT_EQ(metric_statistics(summary, "m"), (std::array<std::size_t, 4>{4, 3, 5, 2}));
  EXPECT_FALSE(metric_statistics(summary, "n").has_value());
  const StudyTable results =
      parse_study_table("name,m,m_mean,m_p05,m_p50,m_p95\na,1,1,1,1,1\n", "r.csv");
  EXPECT_FALSE(metric_statistics(results, "m").has_value());
}

TEST(StudyColumns, FindsTheValuesASamplesTableDrew) {
  const StudyTable samples = parse_study_table(
      "name,sample,Kcz[cm/h],rain_scale,Dprecip[cm],Drunon[cm]\na,1,1,1,1,1\n", "s.csv");
  EXPECT_EQ(drawn_columns(samples), (std::vector<std::size_t>{2, 3}));
  // The facility's area, an output, ends them as a result does.
  EXPECT_EQ(drawn_columns(parse_study_table(
                "name,sample,Kcz[cm/h],area[m2],Dprecip[cm]\na,1,1,1,1\n", "s.csv")),
            (std::vector<std::size_t>{2}));
  EXPECT_TRUE(drawn_columns(parse_study_table("name,Rd\na,1\n", "r.csv")).empty());
}

// A design's hourly files are found by the names run --details gives them.
TEST(HourlyFiles, FollowTheNamesRunDetailsGives) {
  EXPECT_EQ(record_stem("out/a", 1, 0), "out/a");
  EXPECT_EQ(record_stem("out/a", 3, 2), "out/a_3");
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / "pondara_study_file_hourly";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  for (const char* f : {"one_WB.txt", "two_1_WB.txt", "two_2_WB.txt", "two_4_WB.txt"})
    std::ofstream(dir / f) << "x\n";
  EXPECT_EQ(hourly_files(dir, "one"), (std::vector<std::filesystem::path>{dir / "one_WB.txt"}));
  EXPECT_EQ(hourly_files(dir, "two"),
            (std::vector<std::filesystem::path>{dir / "two_1_WB.txt", dir / "two_2_WB.txt"}));
  EXPECT_TRUE(hourly_files(dir, "three").empty());
  std::filesystem::remove_all(dir);
}

// The batch's own writer's file reads back run for run, up to the list of files.
TEST(BatchSummary, ReadsTheRunLinesUpToTheFiles) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / "pondara_study_file_summary.txt";
  SummaryRow one, two;
  one.dmin = 15, one.Rd = 10, one.inot = 3;
  two.dmin = 20, two.Rd = 5.5, two.Drunon = 12.25;
  write_summary(path, {one, two}, {"rain_a", "rain_b"});
  const StudyTable t = read_batch_summary(path);
  EXPECT_EQ(t.kind, StudyKind::batch_summary);
  ASSERT_EQ(t.columns.size(), SummaryRow::kColumns);
  EXPECT_EQ(t.columns[16], "maxpond(hr)");
  ASSERT_EQ(t.rows.size(), 2u);
  EXPECT_EQ(t.lines, (std::vector<long>{2, 3}));
  EXPECT_EQ(t.rows[0][0], "15.000");
  EXPECT_EQ(t.rows[1][8], "5.500");
  EXPECT_EQ(t.rows[1][10], "12.250");
  EXPECT_EQ(t.rows[0][17], "3");

  // A run line cut short, and titles cut short or added to (found by fuzz_study_file: titles
  // of another width over whole run lines left cells without a column to read them by).
  std::string written;
  {
    std::ifstream in(path, std::ios::binary);
    written.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::string titles = written.substr(0, written.find('\n'));
  const std::string run =
      written.substr(titles.size() + 1, written.find('\n', titles.size() + 1) - titles.size());
  const std::pair<std::string, std::string> damaged[] = {
      {titles + "\n1\t 2\n",
       "line 2: a run line of a batch summary has 18 numbers; this one has 2"},
      {"Sd\t Sr\n" + run, "line 1: the titles of a batch summary are 18; this line has 2"},
      {titles + "\t Extra\n" + run,
       "line 1: the titles of a batch summary are 18; this line has 19"},
  };
  for (const auto& [text, message] : damaged) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    EXPECT_EQ(error_of([&] { read_batch_summary(path); }), path.string() + ", " + message);
  }
  std::filesystem::remove(path);
  EXPECT_EQ(error_of([&] { read_batch_summary(path); }),
            path.string() + ": cannot read the batch summary");
}

}  // namespace
}  // namespace pondara::studies
