// The 'rain' command as a user meets it: a NOAA file turned into a batch's rainfall, and the
// one-line errors of the usual mistakes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/batch/batch_driver.h"
#include "shell/cli.h"
#include "shell/batch/rainfall.h"
#include "tests/shell/command_line_run.h"
#include "tests/shell/example_workdir.h"

namespace fs = std::filesystem;

namespace pondara {
namespace {

using pondara::testing::slurp;
using pondara::testing::spit;

using Outcome = pondara::testing::CommandOutcome;

class RainCommandTest : public pondara::testing::ExampleWorkdir {
 protected:
  // The command line in the scratch folder, its stdout and stderr kept.
  Outcome run(std::vector<std::string> args) {
    return pondara::testing::run_command_line_in(dir_, std::move(args));
  }

  // The example's 1990 record as NOAA lists it: a zero opening each month, then the wet
  // hours in inches, stamped with the end of the hour.
  void write_noaa_1990(const std::string& name) const {
    const auto rain =
        read_rainfall((dir_ / "rain_desmoines_1990.txt").string(), 8761, UnitSystem::SI);
    std::string text =
        "STATION,STATION_NAME,ELEVATION,LATITUDE,LONGITUDE,DATE,HPCP,Measurement Flag,"
        "Quality Flag\n";
    static const int month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    std::size_t hour = 0;
    for (int m = 1; m <= 12; ++m) {
      for (int d = 1; d <= month_days[m - 1]; ++d) {
        for (int h = 1; h <= 24; ++h, ++hour) {
          const double inches = rain->precipitation[hour] * 10 / 25.4;
          const bool opens_month = d == 1 && h == 1;
          if (inches == 0 && !opens_month) continue;
          char row[160];
          std::snprintf(row, sizeof row,
                        "COOP:132203,DES MOINES INTERNATIONAL AIRPORT IA US,291.7,41.5339,"
                        "-93.6528,1990%02d%02d %02d:00,%.2f,%s, \n",
                        m, d, h, inches, inches == 0 ? "g" : " ");
          text += row;
        }
      }
    }
    spit(dir_ / name, text);
  }
};

// From a NOAA download to a batch: the imported year gives the batch the same Precip as
// the bundled record it was made from.
TEST_F(RainCommandTest, a_noaa_year_becomes_the_rainfall_of_a_batch) {
  write_noaa_1990("3240_1990.csv");
  const Outcome made = run({"rain", "--from", "noaa-hpd", "3240_1990.csv", "--output",
                            "rain_noaa_1990", "--pet-daily", "2.6"});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.err, "");
  EXPECT_NE(made.out.find("Wrote rain_noaa_1990.txt (mm; use it with rundays up to 365 in a "
                          "batch with --units si)\n"),
            std::string::npos)
      << made.out;

  definition("both", {"rain_desmoines_1990\t365\t0.3\t15\t60\t30\t4\t0.34\t0\t75\t50\t10",
                      "rain_noaa_1990\t365\t0.3\t15\t60\t30\t4\t0.34\t0\t75\t50\t10"});
  const Outcome batch = run({"batch", "--input", "both", "--output", "summary", "--quiet"});
  ASSERT_EQ(batch.status, 0) << batch.err;
  std::istringstream summary(slurp(dir_ / "summary.txt"));
  std::string header, first, second;
  std::getline(summary, header);
  std::getline(summary, first);
  std::getline(summary, second);
  auto precip = [](const std::string& row) {  // column 10
    std::istringstream fields(row);
    std::string f;
    for (int c = 0; c < 10; ++c) std::getline(fields, f, '\t');
    return f;
  };
  EXPECT_EQ(precip(first), precip(second));
  // The data's README gives the year 1115.8 mm, so 111.58 cm.
  EXPECT_NEAR(std::stod(precip(first)), 111.58, 0.005) << precip(first);

  // The same file in a US batch is refused by name.
  const Outcome us =
      run({"batch", "--input", "both", "--output", "us", "--quiet", "--units", "us"});
  EXPECT_EQ(us.status, 1);
  EXPECT_EQ(us.err,
            "pondara_multiple: error: run 1: rain_desmoines_1990.txt, line 1, field 2: the "
            "precipitation column 'precip_mm' is in mm, but a batch in US units reads rainfall "
            "in inches\n");
}

TEST_F(RainCommandTest, user_mistakes_end_in_one_line_on_stderr) {
  spit(dir_ / "logger.csv", "time,rain_mm\n2021-01-01 00:30,0.2\n2021-01-01 01:00,0\n");
  struct Case {
    std::vector<std::string> args;
    std::string err;
    int status = 1;
  };
  const Case cases[] = {
      {{"rain", "--from", "csv", "nofile.csv", "--output", "x"},
       "pondara_multiple: error: nofile.csv: File not found.\n"},
      {{"rain", "--from", "csv", "logger.csv", "--depth-column", "rain mm", "--output", "x"},
       "pondara_multiple: error: logger.csv, line 1: --depth-column 'rain mm' names no column; "
       "the columns are 'time', 'rain_mm'\n"},
      {{"rain", "--from", "csv", "logger.csv", "--output", "x", "--source-units", "in"},
       "pondara_multiple: error: logger.csv, line 1, field 2: the depth column 'rain_mm' is in "
       "mm, but --source-units says in\n"},
      {{"rain", "--from", "csv", "logger.csv", "--output", "x", "--interval", "15"},
       "pondara_multiple: error: --interval applies to --from gauge, not to --from csv\n"},
      {{"rain", "--from", "csv", "logger.csv", "--output", "x", "--start", "2021-02-30"},
       "pondara_multiple: error: --start takes a date YYYY-MM-DD; not '2021-02-30'\n"},
      {{"rain", "--from", "csv", "logger.csv", "--output", "x", "--pet-monthly", "1,2"},
       "pondara_multiple: error: --pet-monthly takes 12 values, January to December; got 2\n"},
      {{"rain", "--from", "csv", "logger.csv", "--output", "x", "--pet-monthly", "1,2,x"},
       "pondara_multiple: error: --pet-monthly takes 12 numbers separated by commas; not 'x'\n"},
      {{"rain", "--output", "x", "logger.csv"},
       "pondara_multiple: error: --from is required (or --design-storm / --mass-curve)\n",
       2},
      {{"rain", "--from", "csv", "--output", "x"},
       "pondara_multiple: error: inputs are required: the files to import\n",
       2},
      {{"rain", "--design-storm", "scs-ii", "--output", "x", "--depth", "3"},
       "pondara_multiple: error: --depth needs --source-units mm or in: the unit of the "
       "storm's depth\n"},
      {{"rain", "--design-storm", "scs-ii", "--output", "x", "--source-units", "in"},
       "pondara_multiple: error: a design storm needs --depth D\n"},
      {{"rain", "--design-storm", "scs-ii", "--output", "x", "--mass-curve", "logger.csv",
        "--depth", "3", "--source-units", "in"},
       "pondara_multiple: error: give one storm shape: --design-storm "
       "scs-i|scs-ia|scs-ii|scs-iii or --mass-curve FILE\n"},
      {{"rain", "--design-storm", "scs-ii", "--output", "x", "--from", "csv"},
       "pondara_multiple: error: --from applies to imported records, not to a design storm\n"},
      {{"rain", "--from", "csv", "logger.csv", "--output", "x", "--depth", "3"},
       "pondara_multiple: error: --depth applies to --design-storm or --mass-curve\n"},
  };
  for (const Case& c : cases) {
    std::string args;
    for (const std::string& a : c.args) args += a + " ";
    SCOPED_TRACE(args);
    const Outcome o = run(c.args);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.err, c.err);
    EXPECT_FALSE(fs::exists(dir_ / "x.txt"));
  }
  // A format the command does not know is refused by the option parser.
  const Outcome unknown = run({"rain", "--from", "excel", "logger.csv", "--output", "x"});
  EXPECT_NE(unknown.status, 0);
  EXPECT_NE(unknown.err.find("--from"), std::string::npos) << unknown.err;
}

}  // namespace
}  // namespace pondara
