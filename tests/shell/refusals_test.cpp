// Every refusal's last line on standard error says what to fix: the file (and line), or the
// option. A table per kind of fault, across every reader and command that meets it: an
// input that is a folder, a name longer than a file system takes, and the rainfall
// importer's refusals that used to point at stdout.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "command_line_run.h"
#include "example_workdir.h"

namespace fs = std::filesystem;

namespace pondara {
namespace {

using pondara::testing::spit;

struct Refusal {
  const char* label;
  std::vector<std::string> args;
  std::vector<std::string> fragments;  // each in the last line of standard error
};

std::ostream& operator<<(std::ostream& out, const Refusal& r) { return out << r.label; }

const std::string kLong(300, 'x');

const char* const kNoaaHeader =
    "STATION,STATION_NAME,ELEVATION,LATITUDE,LONGITUDE,DATE,HPCP,Measurement Flag,Quality "
    "Flag\n";

std::string noaa_row(const std::string& stamp, const std::string& value,
                     const std::string& flag = " ") {
  return "COOP:132203,DES MOINES IA US,291.7,41.5339,-93.6528," + stamp + "," + value + "," + flag +
         ", \n";
}

const Refusal kRefusals[] = {
    // An input that is a folder: named, and said to be one.
    {"run_definition_is_a_folder",
     {"batch", "--input", "folder", "--output", "s"},
     {"folder.txt: is a folder, not a file"}},
    {"rainfall_file_is_a_folder",
     {"batch", "--input", "rain_in_folder", "--output", "s"},
     {"run 1: ", "rainfolder.txt: is a folder, not a file"}},
    {"design_table_is_a_folder",
     {"run", "folder.csv", "--output", "R.csv"},
     {"folder.csv: is a folder, not a file"}},
    {"design_rain_is_a_folder",
     {"run", "folder_rain.csv", "--output", "R.csv"},
     {"folder_rain.csv, line 2, field 2: column 'rain': the rainfall file 'rainfolder.txt' is a "
      "folder, not a file"}},
    {"noaa_input_is_a_folder",
     {"rain", "--from", "noaa-hpd", "folder.csv", "--output", "r"},
     {"folder.csv: is a folder, not a file"}},
    {"csv_input_is_a_folder",
     {"rain", "--from", "csv", "folder.csv", "--output", "r", "--source-units", "mm"},
     {"folder.csv: is a folder, not a file"}},
    {"gauge_input_is_a_folder",
     {"rain", "--from", "gauge", "folder.csv", "--output", "r", "--source-units", "mm"},
     {"folder.csv: is a folder, not a file"}},
    {"mass_curve_is_a_folder",
     {"rain", "--mass-curve", "folder.csv", "--depth", "50", "--source-units", "mm", "--output",
      "r"},
     {"folder.csv: is a folder, not a file"}},
    {"temperatures_are_a_folder",
     {"rain", "--from", "noaa-hpd", "noaa.csv", "--output", "r", "--pet-temperature", "folder.csv",
      "--latitude", "41.5", "--accumulations", "spread"},
     {"folder.csv: is a folder, not a file"}},

    // Names longer than a file system takes: the option, and what to do.
    {"batch_output_too_long",
     {"batch", "--input", "designs", "--output", kLong},
     {"--output makes a file name 304 bytes long", "give --output a shorter value"}},
    {"batch_details_too_long",
     {"batch", "--input", "designs", "--output", std::string(250, 's'), "--details"},
     {"--output (with --details) makes a file name 259 bytes long"}},
    {"rain_output_too_long",
     {"rain", "--from", "noaa-hpd", "noaa.csv", "--output", kLong},
     {"--output makes a file name 304 bytes long", "give --output a shorter value"}},
    {"study_output_too_long",
     {"run", "designs.csv", "--output", kLong + ".csv"},
     {"--output makes a file name 304 bytes long"}},
    {"study_details_too_long",
     {"run", "designs.csv", "--output", "R.csv", "--details", kLong},
     {"--details makes a file name 300 bytes long"}},
    {"study_per_year_too_long",
     {"run", "designs.csv", "--output", "R.csv", "--per-year", kLong + ".csv"},
     {"--per-year makes a file name 304 bytes long"}},
    {"design_name_too_long_for_details",
     {"run", "long_name.csv", "--output", "R.csv", "--details", "d"},
     {"long_name.csv, line 2: ", "the design's name in --details makes a file name 257 bytes"}},

    // The importer's refusals name the file and line of the first period, and the option.
    {"accumulation_refused",
     {"rain", "--from", "noaa-hpd", "noaa.csv", "--output", "r"},
     {"noaa.csv, line 3: 5 hours of the period lie in accumulations, the first 1990-01-03 "
      "20:00 to 1990-01-04 01:00 (1 period listed on stdout)",
      "--accumulations spread"}},
    {"gap_refused",
     {"rain", "--from", "noaa-hpd", "noaa.csv", "--output", "r", "--accumulations", "spread",
      "--end", "1990-02-03"},
     {"--end 1990-02-03 is after the inputs' last record", "give --end 1990-02-01 or earlier"}},
    {"enormous_depth",
     {"rain", "--from", "noaa-hpd", "huge.csv", "--output", "r"},
     {"huge.csv, line 3: the hour 1990-01-03 21:00 to 1990-01-03 22:00 holds",
      "is --source-units right?"}},
};

class Refusals : public pondara::testing::ExampleWorkdir,
                 public ::testing::WithParamInterface<Refusal> {
 protected:
  void SetUp() override {
    ExampleWorkdir::SetUp();
    for (const char* folder : {"folder.txt", "folder.csv", "rainfolder.txt"}) {
      fs::create_directories(dir_ / folder);
    }
    definition("rain_in_folder", {"rainfolder\t365\t0.3\t15\t60\t30\t4\t0.34\t2.5\t75\t50\t10"});
    spit(dir_ / "folder_rain.csv",
         "name,rain,dmin[cm],Srz[cm],St[cm],Nsoil,Kcz[cm/h],Urate[cm/h],CN,EIA[%],Rd[%]\n"
         "a,rainfolder.txt,15,60,0,3,auto,0,75,50,10\n");
    spit(dir_ / "long_name.csv",
         "name,rain,dmin[cm],Srz[cm],St[cm],Nsoil,Kcz[cm/h],Urate[cm/h],CN,EIA[%],Rd[%]\n" +
             std::string(250, 'n') + ",rain_desmoines_2005.txt,15,60,0,3,auto,0,75,50,10\n");
    // January 1990 with an accumulation of 0.40 in over 4 hours, flagged on line 3.
    spit(dir_ / "noaa.csv", std::string(kNoaaHeader) + noaa_row("19900101 01:00", "0.00", "g") +
                                noaa_row("19900103 21:00", "999.99", "a") +
                                noaa_row("19900104 01:00", "0.40", "A") +
                                noaa_row("19900131 24:00", "0.10"));
    spit(dir_ / "huge.csv", std::string(kNoaaHeader) + noaa_row("19900101 01:00", "0.00", "g") +
                                noaa_row("19900103 22:00", "1e308") +
                                noaa_row("19900131 24:00", "0.10"));
  }
};

TEST_P(Refusals, the_last_line_of_standard_error_says_what_to_fix) {
  const Refusal& r = GetParam();
  const testing::CommandOutcome o = testing::run_command_line_in(dir_, r.args);
  EXPECT_EQ(o.status, 1) << o.err;
  std::string last = o.err;
  while (!last.empty() && last.back() == '\n') last.pop_back();
  last = last.substr(last.rfind('\n') + 1);
  EXPECT_TRUE(last.starts_with("pondara_multiple: error: ")) << last;
  for (const std::string& f : r.fragments) EXPECT_NE(last.find(f), std::string::npos) << last;
  for (const char* said_nothing : {"basic_filebuf", "filesystem error", "File name too long"}) {
    EXPECT_EQ(last.find(said_nothing), std::string::npos) << last;
  }
  // Nothing was written under the refused names.
  for (const char* output : {"s.txt", "R.csv", "r.txt"}) {
    EXPECT_FALSE(fs::exists(dir_ / output)) << output;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Refusals, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& r) {
                           return std::string(r.param.label);
                         });

}  // namespace
}  // namespace pondara
