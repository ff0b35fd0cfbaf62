// What a batch refuses before its first run, reader by reader, each with the message that
// names it; the odd but valid inputs it must keep running as before; and the curve number
// of a fully impervious pervious area.
#include "shell/batch/input_checks.h"

#include <gtest/gtest.h>

#include "tests/shell/example_workdir.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "model/design_fields.h"
#include "model/runoff.h"
#include "platform/error.h"
#include "shell/batch/batch_driver.h"

namespace fs = std::filesystem;

namespace pondara {
namespace {

using pondara::testing::slurp;
using pondara::testing::spit;

// Stem and the eleven design fields of a sound run, field by field (field 1 the stem).
const std::vector<std::string> kSoundRun = {
    "rain_desmoines_2005", "60", "0.3", "15", "60", "30", "4", "0.34", "2.5", "75", "50", "10"};

std::string run_line(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t k = 0; k < fields.size(); ++k) line += (k ? "\t" : "") + fields[k];
  return line;
}

// The sound run with field `field` (1-based, as the messages count) set to `value`.
std::string run_with(int field, const std::string& value) {
  std::vector<std::string> fields = kSoundRun;
  fields[static_cast<std::size_t>(field) - 1] = value;
  return run_line(fields);
}

const std::string kHeader =
    "Rainfall\trundays\tavet\tdmin\tSrz\tSt\tNsoil\tKcz\tUrate\tCN\tEIA\tRd";
const std::string kCountTail = "\truns\t\t\t\t\t\t\t\t\t";  // line 1 gives 11 texts

class InputChecksTest : public pondara::testing::ExampleWorkdir {
 protected:
  BatchSettings settings(const std::string& input, UnitSystem units = UnitSystem::SI) const {
    BatchSettings s;
    s.input = input;
    s.output = "summary";
    s.units = units;
    s.workdir = dir_;
    s.jobs = 1;
    return s;
  }

  // The message the batch ends with, the scratch folder written as {dir}; `progressed`
  // counts the runs it finished.
  std::string refusal(const BatchSettings& s, std::size_t* progressed = nullptr) const {
    try {
      run_batch(s, [progressed](std::size_t, std::size_t) {
        if (progressed != nullptr) ++*progressed;
      });
    } catch (const Error& e) {
      std::string text = e.what();
      const std::string dir = dir_.string();
      for (std::size_t at; (at = text.find(dir)) != std::string::npos;) {
        text.replace(at, dir.size(), "{dir}");
      }
      return text;
    }
    return "(the batch ran)";
  }

  // Every file of the scratch folder with its bytes: a refused batch changes none of them.
  std::map<std::string, std::string> folder() const {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(dir_)) {
      files[e.path().filename().string()] = e.is_regular_file() ? slurp(e.path()) : "(dir)";
    }
    return files;
  }

  // The summary's numbers, without the line of stems.
  std::string summary_rows(const std::string& output = "summary") const {
    const std::string text = slurp(dir_ / (output + ".txt"));
    return text.substr(0, text.find("\nFiles\n"));
  }
};

// --- The run-definition file: design values and counts -----------------------------------

struct DefinitionCase {
  const char* label;
  std::string first_line;
  std::vector<std::string> runs;
  const char* message;
};

std::ostream& operator<<(std::ostream& out, const DefinitionCase& c) { return out << c.label; }

const std::string kRundaysRange =
    " is outside the allowed range: a number of days from 0.97917 to 4166666 (the storm "
    "marking needs at least 23.5 hours)";

const DefinitionCase kBadDefinitions[] = {
    {"no period",
     "1" + kCountTail,
     {run_with(2, "0")},
     "run 1: {dir}/bad.txt, line 3, field 2: rundays = 0 is outside the allowed range: a number "
     "of days from 0.97917 to 4166666 (the storm marking needs at least 23.5 hours)"},
    {"negative period",
     "1" + kCountTail,
     {run_with(2, "-1")},
     "run 1: {dir}/bad.txt, line 3, field 2: rundays = -1 is outside the allowed range: a "
     "number of days from 0.97917 to 4166666 (the storm marking needs at least 23.5 hours)"},
    {"too short for the storm marking",
     "1" + kCountTail,
     {run_with(2, "0.979")},
     "run 1: {dir}/bad.txt, line 3, field 2: rundays = 0.979 is outside the allowed range: a "
     "number of days from 0.97917 to 4166666 (the storm marking needs at least 23.5 hours)"},
    {"period not a number",
     "1" + kCountTail,
     {run_with(2, "nan")},
     "run 1: {dir}/bad.txt, line 3, field 2: rundays = nan is outside the allowed range: a "
     "number of days from 0.97917 to 4166666 (the storm marking needs at least 23.5 hours)"},
    {"period beyond counting",
     "1" + kCountTail,
     {run_with(2, "1e7")},
     "run 1: {dir}/bad.txt, line 3, field 2: rundays = 1e+07 is outside the allowed range: "
     "a number of days from 0.97917 to 4166666 (the storm marking needs at least 23.5 hours)"},
    {"negative depression depth",
     "1" + kCountTail,
     {run_with(4, "-0.5")},
     "run 1: {dir}/bad.txt, line 3, field 4: dmin = -0.5 is outside the allowed range: a "
     "finite number >= 0"},
    {"infinite depression depth",
     "1" + kCountTail,
     {run_with(4, "inf")},
     "run 1: {dir}/bad.txt, line 3, field 4: dmin = inf is outside the allowed range: a finite "
     "number >= 0"},
    {"no root zone",
     "1" + kCountTail,
     {run_with(5, "0")},
     "run 1: {dir}/bad.txt, line 3, field 5: Srz = 0 is outside the allowed range: a finite "
     "number > 0"},
    {"negative storage layer",
     "1" + kCountTail,
     {run_with(6, "-30")},
     "run 1: {dir}/bad.txt, line 3, field 6: St = -30 is outside the allowed range: a finite "
     "number >= 0"},
    {"soil number 0",
     "1" + kCountTail,
     {run_with(7, "0")},
     "run 1: {dir}/bad.txt, line 3, field 7: Nsoil = 0 is outside the allowed range: a whole "
     "number from 1 to 11"},
    {"soil number 12",
     "1" + kCountTail,
     {run_with(7, "12")},
     "run 1: {dir}/bad.txt, line 3, field 7: Nsoil = 12 is outside the allowed range: a whole "
     "number from 1 to 11"},
    {"soil number not whole",
     "1" + kCountTail,
     {run_with(7, "2.5")},
     "run 1: {dir}/bad.txt, line 3, field 7: Nsoil = 2.5 is outside the allowed range: a whole "
     "number from 1 to 11"},
    {"native soil that does not conduct",
     "1" + kCountTail,
     {run_with(8, "0")},
     "run 1: {dir}/bad.txt, line 3, field 8: Kcz = 0 is outside the allowed range: a finite "
     "number > 0"},
    {"negative underdrain",
     "1" + kCountTail,
     {run_with(9, "-2.5")},
     "run 1: {dir}/bad.txt, line 3, field 9: Urate = -2.5 is outside the allowed range: a "
     "finite number >= 0"},
    {"curve number 0",
     "1" + kCountTail,
     {run_with(10, "0")},
     "run 1: {dir}/bad.txt, line 3, field 10: CN = 0 is outside the allowed range: a number > "
     "0 and <= 100"},
    {"curve number just above 100",
     "1" + kCountTail,
     {run_with(10, "100.0000001")},
     "run 1: {dir}/bad.txt, line 3, field 10: CN = 100.0000001 is outside the allowed range: a "
     "number > 0 and <= 100"},
    {"curve number typed as 750",
     "1" + kCountTail,
     {run_with(10, "750")},
     "run 1: {dir}/bad.txt, line 3, field 10: CN = 750 is outside the allowed range: a number "
     "> 0 and <= 100"},
    {"negative impervious share",
     "1" + kCountTail,
     {run_with(11, "-1")},
     "run 1: {dir}/bad.txt, line 3, field 11: EIA = -1 is outside the allowed range: a number "
     "from 0 to 100"},
    {"impervious share above 100",
     "1" + kCountTail,
     {run_with(11, "101")},
     "run 1: {dir}/bad.txt, line 3, field 11: EIA = 101 is outside the allowed range: a "
     "number from 0 to 100"},
    {"no facility",
     "1" + kCountTail,
     {run_with(12, "0")},
     "run 1: {dir}/bad.txt, line 3, field 12: Rd = 0 is outside the allowed range: a finite "
     "number > 0"},
    {"infinite facility",
     "1" + kCountTail,
     {run_with(12, "inf")},
     "run 1: {dir}/bad.txt, line 3, field 12: Rd = inf is outside the allowed range: a finite "
     "number > 0"},
    {"the second run is named",
     "2" + kCountTail,
     {run_line(kSoundRun), run_with(12, "-10")},
     "run 2: {dir}/bad.txt, line 4, field 12: Rd = -10 is outside the allowed range: a finite "
     "number > 0"},
    {"fewer run lines than counted",
     "3" + kCountTail,
     {run_line(kSoundRun)},
     "{dir}/bad.txt, line 1, field 1: Internal size mismatch: line 1 counts 3 runs, but only 1 "
     "run line follows the header"},
    {"no run line at all",
     "2" + kCountTail,
     {},
     "{dir}/bad.txt, line 1, field 1: Internal size mismatch: line 1 counts 2 runs, but only 0 "
     "run lines follow the header"},
};

class BadDefinition : public InputChecksTest,
                      public ::testing::WithParamInterface<DefinitionCase> {};

TEST_P(BadDefinition, is_refused_by_name_before_any_run) {
  const DefinitionCase& c = GetParam();
  std::string text = c.first_line + "\n" + kHeader + "\n";
  for (const std::string& run : c.runs) text += run + "\n";
  spit(dir_ / "bad.txt", text);
  spit(dir_ / "summary.txt", "an older summary\n");
  const auto before = folder();
  std::size_t progressed = 0;
  EXPECT_EQ(refusal(settings("bad"), &progressed), c.message);
  EXPECT_EQ(progressed, 0u);
  EXPECT_EQ(folder(), before);  // the older summary kept, no file left behind
}

INSTANTIATE_TEST_SUITE_P(Table, BadDefinition, ::testing::ValuesIn(kBadDefinitions));

// --- Rainfall files ------------------------------------------------------------------------

// A day of steady rain: the 25 hourly records a run of one day reads, and `extra` more.
std::string rain_day(int extra = 0, const char* depth = "1") {
  std::string text = "time_h\tprecip\tpet\n";
  for (int h = 0; h <= 24 + extra; ++h) text += std::to_string(h) + "\t" + depth + "\t0.1\n";
  return text;
}

// The day of rain with record line `line` (the header is line 1) replaced.
std::string rain_day_with(int line, const std::string& record) {
  std::string text = rain_day();
  std::size_t start = 0;
  for (int l = 1; l < line; ++l) start = text.find('\n', start) + 1;
  return text.replace(start, text.find('\n', start) - start, record);
}

struct RecordCase {
  const char* label;
  UnitSystem units;
  std::string file;
  const char* message;
};

std::ostream& operator<<(std::ostream& out, const RecordCase& c) { return out << c.label; }

const RecordCase kBadRecords[] = {
    {"negative precipitation", UnitSystem::SI, rain_day_with(5, "3\t-1\t0.1"),
     "run 1: {dir}/rain_bad.txt, line 5, field 2: precipitation = -1 is outside the allowed "
     "range: a number from 0 to 1000 (mm in an hour)"},
    {"precipitation not a number", UnitSystem::SI, rain_day_with(2, "0\tnan\t0.1"),
     "run 1: {dir}/rain_bad.txt, line 2, field 2: precipitation = nan is outside the allowed "
     "range: a number from 0 to 1000 (mm in an hour)"},
    {"infinite precipitation", UnitSystem::SI, rain_day_with(26, "24\tinf\t0.1"),
     "run 1: {dir}/rain_bad.txt, line 26, field 2: precipitation = inf is outside the allowed "
     "range: a number from 0 to 1000 (mm in an hour)"},
    {"more than a metre in an hour", UnitSystem::SI, rain_day_with(10, "8\t1000.5\t0.1"),
     "run 1: {dir}/rain_bad.txt, line 10, field 2: precipitation = 1000.5 is outside the "
     "allowed range: a number from 0 to 1000 (mm in an hour)"},
    {"mm read as inches in a US batch", UnitSystem::US, rain_day_with(10, "8\t40.386\t0.1"),
     "run 1: {dir}/rain_bad.txt, line 10, field 2: precipitation = 40.386 is outside the "
     "allowed range: a number from 0 to 39.37 (inches in an hour)"},
    {"negative PET", UnitSystem::SI, rain_day_with(7, "5\t1\t-0.1"),
     "run 1: {dir}/rain_bad.txt, line 7, field 3: PET = -0.1 is outside the allowed range: a "
     "number from 0 to 1000 (mm in an hour)"},
    {"PET not a number", UnitSystem::US, rain_day_with(7, "5\t0.01\t-nan"),
     "run 1: {dir}/rain_bad.txt, line 7, field 3: PET = -nan is outside the allowed range: a "
     "number from 0 to 39.37 (inches in an hour)"},
    {"time not a number", UnitSystem::SI, rain_day_with(4, "nan\t1\t0.1"),
     "run 1: {dir}/rain_bad.txt, line 4, field 1: record times must be 0, 1, 2, ... hours; "
     "this record has time nan, expected 2"},
    {"a record too short for the run", UnitSystem::SI, rain_day(-5),
     "run 1: {dir}/rain_bad.txt, line 22: Internal size mismatch: the run needs 25 hourly "
     "records after the header line, the file has 20"},
    {"a header and no record", UnitSystem::SI, "time_h\tprecip\tpet\n",
     "run 1: {dir}/rain_bad.txt, line 2: Internal size mismatch: the run needs 25 hourly "
     "records after the header line, the file has 0"},
};

class BadRecord : public InputChecksTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(BadRecord, is_refused_with_file_and_line_before_any_run) {
  const RecordCase& c = GetParam();
  spit(dir_ / "rain_bad.txt", c.file);
  definition("one_day", {"rain_bad\t1\t0.3\t15\t60\t30\t4\t0.34\t2.5\t75\t50\t10"});
  const auto before = folder();
  EXPECT_EQ(refusal(settings("one_day", c.units)), c.message);
  EXPECT_EQ(folder(), before);
}

INSTANTIATE_TEST_SUITE_P(Table, BadRecord, ::testing::ValuesIn(kBadRecords));

// --- The soils table -----------------------------------------------------------------------

struct SoilsCase {
  const char* label;
  int line;  // replaced line of the example's table
  const char* replacement;
  const char* message;
};

std::ostream& operator<<(std::ostream& out, const SoilsCase& c) { return out << c.label; }

const SoilsCase kBadSoils[] = {
    {"no pore space", 3, "sandy_loam\t0\t0.412\t11.01\t1.09",
     "{dir}/soilsQAV.txt, line 3, field 2: total porosity = 0 is outside the allowed range: a "
     "number > 0 and < 1"},
    {"all pore space", 4, "loam\t1\t0.434\t8.89\t0.34",
     "{dir}/soilsQAV.txt, line 4, field 2: total porosity = 1 is outside the allowed range: a "
     "number > 0 and < 1"},
    {"porosity typed in percent", 11, "clay\t47.5\t38.5\t31.63\t0.03",
     "{dir}/soilsQAV.txt, line 11, field 2: total porosity = 47.5 is outside the allowed "
     "range: a number > 0 and < 1"},
    {"porosity not a number", 1, "sand\tnan\t0.417\t4.95\t11.78",
     "{dir}/soilsQAV.txt, line 1, field 2: total porosity = nan is outside the allowed range: "
     "a number > 0 and < 1"},
    {"no effective porosity", 2, "loamy_sand\t0.437\t0\t6.13\t2.99",
     "{dir}/soilsQAV.txt, line 2, field 3: effective porosity = 0 is outside the allowed "
     "range: a number > 0 and < 1"},
    {"effective porosity above the total", 5, "silt_loam\t0.501\t0.6\t16.68\t0.65",
     "{dir}/soilsQAV.txt, line 5, field 3: effective porosity = 0.6 is outside the allowed "
     "range: a number > 0 and <= the total porosity 0.501 (the residual content, total minus "
     "effective porosity, is -0.09899999999999998)"},
    {"residual content at saturation", 6, "sandy_clay_loam\t0.398\t1e-20\t21.85\t0.15",
     "{dir}/soilsQAV.txt, line 6, field 3: effective porosity = 1e-20 is outside the allowed "
     "range: a number > 0 and <= the total porosity 0.398 (the residual content, total minus "
     "effective porosity, is 0.398)"},
    {"infinite suction head", 7, "clay_loam\t0.464\t0.309\tinf\t0.10",
     "{dir}/soilsQAV.txt, line 7, field 4: suction head = inf is outside the allowed range: a "
     "finite number"},
    {"conductivity not a number", 8, "silty_clay_loam\t0.471\t0.432\t27.30\tnan",
     "{dir}/soilsQAV.txt, line 8, field 5: saturated conductivity = nan is outside the allowed "
     "range: a finite number"},
};

class BadSoils : public InputChecksTest, public ::testing::WithParamInterface<SoilsCase> {};

TEST_P(BadSoils, are_refused_with_line_and_field_before_any_run) {
  const SoilsCase& c = GetParam();
  std::vector<std::string> lines;
  {
    std::istringstream table(slurp(dir_ / "soilsQAV.txt"));
    for (std::string line; std::getline(table, line);) lines.push_back(line);
  }
  lines.at(static_cast<std::size_t>(c.line) - 1) = c.replacement;
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  spit(dir_ / "soilsQAV.txt", text);
  definition("one", {run_line(kSoundRun)});
  const auto before = folder();
  EXPECT_EQ(refusal(settings("one")), c.message);
  EXPECT_EQ(folder(), before);
}

INSTANTIATE_TEST_SUITE_P(Table, BadSoils, ::testing::ValuesIn(kBadSoils));

// --- Outputs that would damage a file or hide the summary ---------------------------------

struct OutputCase {
  const char* label;
  const char* output;
  bool details;
  const char* message;
};

std::ostream& operator<<(std::ostream& out, const OutputCase& c) { return out << c.label; }

const OutputCase kBadOutputs[] = {
    {"empty stem", "", false,
     "the output stem is empty: the summary would be the hidden file '.txt'; give it a name"},
    {"stem of blanks", "   ", false,
     "the output stem is empty: the summary would be the hidden file '.txt'; give it a name"},
    {"stem naming a directory", "results", false,
     "results: the output stem names a directory; give the summary a file name in it, such as "
     "'results/summary'"},
    {"stem ending in a separator", "elsewhere/", false,
     "elsewhere/: the output stem names a directory; give the summary a file name in it, such "
     "as 'elsewhere/summary'"},
    {"the run-definition file", "one", false,
     "{dir}/one.txt: writing the summary here would overwrite {dir}/one.txt, the run-definition "
     "file; choose another output stem"},
    {"a rainfall file", "rain_desmoines_2005", false,
     "{dir}/rain_desmoines_2005.txt: writing the summary here would overwrite "
     "{dir}/rain_desmoines_2005.txt, the rainfall file of run 1; choose another output stem"},
    {"the soils table", "soilsQAV", false,
     "{dir}/soilsQAV.txt: writing the summary here would overwrite {dir}/soilsQAV.txt, the "
     "soils table; choose another output stem"},
    {"the run-definition file through a symlink", "link", false,
     "{dir}/link.txt: writing the summary here would overwrite {dir}/one.txt, the "
     "run-definition file; choose another output stem"},
    {"a rainfall file through a run's report", "rain", true,
     "{dir}/rain_1.txt: writing the report of run 1 here would overwrite {dir}/rain_1.txt, the "
     "rainfall file of run 2; choose another output stem"},
};

class BadOutput : public InputChecksTest, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(BadOutput, is_refused_and_every_file_kept) {
  const OutputCase& c = GetParam();
  fs::create_directories(dir_ / "results");
  fs::copy_file(dir_ / "rain_desmoines_2005.txt", dir_ / "rain_1.txt");
  definition("one", {run_line(kSoundRun), "rain_1" + run_line(kSoundRun).substr(19)});
  fs::create_symlink(dir_ / "one.txt", dir_ / "link.txt");
  const auto before = folder();
  BatchSettings s = settings("one");
  s.output = c.output;
  s.details = c.details;
  EXPECT_EQ(refusal(s), c.message);
  EXPECT_EQ(folder(), before);
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.txt"));
}

INSTANTIATE_TEST_SUITE_P(Table, BadOutput, ::testing::ValuesIn(kBadOutputs));

// --- Odd but valid inputs --------------------------------------------------------------------

// Rewrites every line end of a file as CRLF.
void to_crlf(const fs::path& p) {
  std::string text = slurp(p);
  std::string out;
  for (char ch : text) {
    if (ch == '\n') out += '\r';
    out += ch;
  }
  spit(p, out);
}

// Appends `extra` to every line of a file.
void extend_lines(const fs::path& p, const std::string& extra) {
  std::string text = slurp(p);
  std::string out;
  for (char ch : text) {
    if (ch == '\n') out += extra;
    out += ch;
  }
  spit(p, out);
}

struct OddCase {
  const char* label;
  std::string stem;  // of the rainfall file the run reads
  std::string run;   // the run line, the stem included
  std::function<void(const fs::path& dir, const std::string& stem)> prepare;
};

std::ostream& operator<<(std::ostream& out, const OddCase& c) { return out << c.label; }

const std::string kDesignFields = run_line(kSoundRun).substr(kSoundRun[0].size());

const OddCase kOddInputs[] = {
    {"CRLF line ends everywhere", "rain_desmoines_2005", "rain_desmoines_2005" + kDesignFields,
     [](const fs::path& dir, const std::string& stem) {
       for (const char* f : {"odd.txt", "soilsQAV.txt"}) to_crlf(dir / f);
       to_crlf(dir / (stem + ".txt"));
     }},
    {"byte order marks", "rain_desmoines_2005", "rain_desmoines_2005" + kDesignFields,
     [](const fs::path& dir, const std::string& stem) {
       for (const std::string& f :
            std::vector<std::string>{"odd.txt", "soilsQAV.txt", stem + ".txt"}) {
         spit(dir / f, "\xEF\xBB\xBF" + slurp(dir / f));
       }
     }},
    {"extra columns in the records and the soils table", "rain_desmoines_2005",
     "rain_desmoines_2005" + kDesignFields,
     [](const fs::path& dir, const std::string& stem) {
       extend_lines(dir / (stem + ".txt"), "\tstation 42\t-999");
       extend_lines(dir / "soilsQAV.txt", "\tRawls et al.");
     }},
    {"long fields", "rain_desmoines_2005",
     "rain_desmoines_2005\t60.000000000000000000000000000000000000000000000000000\t0.3\t15\t60"
     "\t30\t4\t0.34\t2.5\t75\t50\t10",
     [](const fs::path& dir, const std::string&) {
       std::string text = slurp(dir / "odd.txt");
       text.insert(text.find("Rainfall") + 8, std::string(20000, 'x'));
       spit(dir / "odd.txt", text);
     }},
    {"a stem with blanks", "rain des moines", "rain des moines" + kDesignFields,
     [](const fs::path& dir, const std::string& stem) {
       fs::copy_file(dir / "rain_desmoines_2005.txt", dir / (stem + ".txt"));
     }},
    {"a stem with trailing blanks", "rain_desmoines_2005", "rain_desmoines_2005   " + kDesignFields,
     [](const fs::path&, const std::string&) {}},
    {"a stem beyond ASCII", "pluie_\xC3\xA9t\xC3\xA9_\xE6\x9D\xB1",
     "pluie_\xC3\xA9t\xC3\xA9_\xE6\x9D\xB1" + kDesignFields,
     [](const fs::path& dir, const std::string& stem) {
       fs::copy_file(dir / "rain_desmoines_2005.txt", dir / (stem + ".txt"));
     }},
};

class OddInput : public InputChecksTest, public ::testing::WithParamInterface<OddCase> {};

TEST_P(OddInput, runs_as_the_plain_input_does) {
  const OddCase& c = GetParam();
  definition("plain", {run_line(kSoundRun)});
  run_batch(settings("plain"));
  const std::string plain = summary_rows();

  definition("odd", {c.run});
  c.prepare(dir_, c.stem);
  BatchSettings s = settings("odd");
  s.output = "odd summary \xC3\xA9";  // an output stem with a blank and beyond ASCII
  run_batch(s);
  EXPECT_EQ(summary_rows(s.output), plain);
  const std::string text = slurp(dir_ / (s.output + ".txt"));
  EXPECT_NE(text.find("\nFiles\n" + c.stem.substr(0, c.stem.find_last_not_of(' ') + 1)),
            std::string::npos)
      << text;
}

INSTANTIATE_TEST_SUITE_P(Table, OddInput, ::testing::ValuesIn(kOddInputs));

// Values at the edges of their ranges are designs too: each runs to finite results.
struct EdgeCase {
  const char* label;
  int field;
  const char* value;
  const char* stem = "rain_desmoines_2005";
};

std::ostream& operator<<(std::ostream& out, const EdgeCase& c) { return out << c.label; }

const EdgeCase kEdgeValues[] = {
    {"the shortest period", 2, "0.97917", "rain_day"},
    {"avet not a number", 3, "nan"},
    {"negative avet", 3, "-5"},
    {"no depression", 4, "0"},
    {"no storage layer", 6, "0"},
    {"first soil", 7, "1"},
    {"last soil", 7, "11"},
    {"no underdrain", 9, "0"},
    {"fully impervious pervious area", 10, "100"},
    {"tiny curve number", 10, "1e-300"},
    {"no impervious area", 11, "0"},
    {"all impervious", 11, "100"},
    {"tiny facility", 12, "1e-5"},
};

class EdgeValue : public InputChecksTest, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(EdgeValue, runs_to_finite_results) {
  const EdgeCase& c = GetParam();
  spit(dir_ / "rain_day.txt", rain_day());
  std::vector<std::string> fields = kSoundRun;
  fields[0] = c.stem;
  fields[static_cast<std::size_t>(c.field) - 1] = c.value;
  definition("edge", {run_line(fields)});
  const BatchResult r = run_batch(settings("edge"));
  ASSERT_EQ(r.rows.size(), 1u);
  for (double v : r.rows[0].values()) EXPECT_TRUE(std::isfinite(v)) << summary_rows();
  const double precip = r.rows[0].Dprecip;
  EXPECT_GT(precip, 0);
  // Stay-on is what neither overflows nor drains: never more than the rain.
  EXPECT_LE(r.rows[0].StayDpth, precip);
}

INSTANTIATE_TEST_SUITE_P(Table, EdgeValue, ::testing::ValuesIn(kEdgeValues));

// --- Counts -----------------------------------------------------------------------------------

TEST_F(InputChecksTest, run_lines_beyond_the_count_are_not_run_and_are_warned_of) {
  definition("one", {run_line(kSoundRun)});
  run_batch(settings("one"));
  const std::string one = slurp(dir_ / "summary.txt");

  std::string text = slurp(dir_ / "one.txt");
  text += run_with(12, "5") + "\n\t\t\t\n" + run_with(12, "6") + "\n\n";
  spit(dir_ / "more.txt", text);
  std::vector<std::string> warnings;
  BatchSettings s = settings("more");
  s.warn = [&](const std::string& w) { warnings.push_back(w); };
  EXPECT_EQ(run_batch(s).rows.size(), 1u);
  EXPECT_EQ(slurp(dir_ / "summary.txt"), one);
  EXPECT_EQ(
      warnings,
      (std::vector<std::string>{(dir_ / "more.txt").string() +
                                ": line 1 counts 1 run, but 2 more run lines follow (from line 4); "
                                "only the counted runs are run"}));

  // Trailing empty lines and rows of empty cells are no run lines.
  warnings.clear();
  spit(dir_ / "more.txt", slurp(dir_ / "one.txt") + "\n\t\t\t\t\n\r\n");
  run_batch(s);
  EXPECT_TRUE(warnings.empty());
}

// --- Curve number 100 ---------------------------------------------------------------------------

// The batch's help states, field by field, the range its refusal names.
TEST(run_line_help, says_what_each_refusal_says) {
  const std::vector<double> sound = {60, 0.3, 15, 60, 30, 4, 0.34, 2.5, 75, 50, 10};
  EXPECT_NO_THROW(check_design("d.txt", 3, sound));
  const std::string help = run_line_text();
  std::size_t k = 0;
  for (const DesignField& f : design_fields()) {
    if (f.batch_name == nullptr) continue;
    const std::string accepted = accepted_text(f);
    EXPECT_NE(help.find(std::string("\n  ") + f.batch_name + " "), std::string::npos) << help;
    EXPECT_NE(help.find("accepts " + accepted + "\n"), std::string::npos) << accepted;
    std::vector<double> design = sound;
    design[k] = NAN;
    if (accepted == "any number") {
      EXPECT_NO_THROW(check_design("d.txt", 3, design)) << f.name;
    } else {
      try {
        check_design("d.txt", 3, design);
        ADD_FAILURE() << f.name << " = NaN accepted";
      } catch (const Error& e) {
        EXPECT_EQ(e.detail(),
                  std::string(f.batch_name) + " = nan is outside the allowed range: " + accepted);
        EXPECT_EQ(e.field(), static_cast<int>(k) + 2);
      }
    }
    ++k;
  }
  EXPECT_EQ(k, sound.size());
  EXPECT_NE(help.find("The batch fixes the rest: Sd 0.35 cm, Rsoilnumber 2, Ssoilnumber 1, Krz "
                      "10 cm/h|in/h, Kst 15 cm/h|in/h, TribA 1000 m2, rain_scale 1, warming 0 K, "
                      "clogging 0 %/yr.\n"),
            std::string::npos)
      << help;
}

TEST(curve_number, one_hundred_turns_all_rain_into_runoff) {
  // A storm opening with dry steps, as storms of the long dry-spell rule do.
  const std::vector<double> depth = {0, 0, 0.3, 0.1, 0, 1.2, 0.05, 0, 0, 0.4};
  const std::vector<std::uint8_t> flag = {1, 1, 1, 1, 1, 1, 1, 0, 1, 1};
  const std::vector<double> runoff = scsii(depth, 100, flag);
  ASSERT_EQ(runoff.size(), depth.size());
  for (std::size_t i = 0; i < depth.size(); ++i) {
    EXPECT_NEAR(runoff[i], depth[i], 1e-12) << "step " << i;
  }
  // Just below 100 the initial abstraction keeps the first rain back.
  const std::vector<double> almost = scsii(depth, 99.9, flag);
  EXPECT_LT(almost[2], depth[2]);
  EXPECT_GT(almost[2], 0);
}

// --- A computation that still fails ------------------------------------------------------------

TEST_F(InputChecksTest, a_failing_computation_names_the_run_and_its_design) {
  // A root zone thinner than any real one is a design, but one the infiltration cannot
  // follow: the integrator gives up.
  definition("thin", {run_line(kSoundRun), run_with(5, "1e-300")});
  const std::string message = refusal(settings("thin"));
  EXPECT_TRUE(message.starts_with("run 2: integration failed: step size below the minimum at t = "))
      << message;
  EXPECT_TRUE(
      message.ends_with(" (design: rundays 60, avet 0.3, dmin 15, Srz 1e-300, St 30, "
                        "Nsoil 4, Kcz 0.34, Urate 2.5, CN 75, EIA 50, Rd 10)"))
      << message;
}

}  // namespace
}  // namespace pondara
