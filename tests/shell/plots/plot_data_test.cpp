// The readers behind the plots: hourly water-balance files as the model writes them, the
// files a user may give instead by mistake, the hours and start dates asked for, and the
// axis titles of results columns (tables are read by shell/studies/study_file).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "model/report/time_series.h"
#include "platform/error.h"
#include "shell/plots/look.h"
#include "shell/plots/plot_data.h"

namespace pondara::plots {
namespace {

// An hourly file as the model's own writer prints it: hour h has inflow h/10, ponding
// h/100, infiltration h/20, overflow h/40, underdrain h/50 and a root zone at 0.2 + h/1000.
std::string model_file(const ReportUnits& units, int hours) {
  std::vector<HourRow> rows;
  for (int h = 0; h < hours; ++h) {
    const double x = h;
    rows.push_back(
        {x, x / 10, x / 100, x / 20, x / 40, x / 50, 0.01, 0.02, 0.2 + x / 1000, 0.3, 0.4});
  }
  return time_series_text(rows, units);
}

std::string error_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const Error& e) {
    return e.what();
  }
  return "accepted";
}

TEST(HourlyFile, ReadsTheColumnsTheModelWritesAsPrinted) {
  struct Case {
    const ReportUnits* units;
    const char* unit;
    double length;  // what one cm of the model prints as
  };
  for (const Case& c :
       {Case{&kMetricReportUnits, "cm", 1.0}, Case{&kUsReportUnits, "in", 1 / 2.54}}) {
    const HourlySeries s = parse_hourly(model_file(*c.units, 49), "run_1_WB.txt");
    ASSERT_EQ(s.size(), 49u) << c.unit;
    EXPECT_EQ(s.depth_unit, c.unit);
    EXPECT_EQ(s.hour[48], 48);
    // Three decimals as printed, whatever the unit.
    EXPECT_NEAR(s.inflow[48], 4.8 * c.length, 0.0005);
    EXPECT_NEAR(s.ponding[48], 0.48 * c.length, 0.0005);
    EXPECT_NEAR(s.infiltration[48], 2.4 * c.length, 0.0005);
    EXPECT_NEAR(s.overflow[48], 1.2 * c.length, 0.0005);
    EXPECT_NEAR(s.underdrain[48], 0.96 * c.length, 0.0005);
    EXPECT_DOUBLE_EQ(s.theta_rz[48], 0.248);
  }
}

// The rows a run computes map onto the series as the file of that run reads: the same
// columns, whether the series comes from the file or from a run done again.
TEST(HourlyFile, RowsOfARunMapAsTheFileReads) {
  std::vector<HourRow> rows;
  for (int h = 0; h < 5; ++h) {
    const double x = h;
    rows.push_back({x, x + 1, x + 2, x + 3, x + 4, x + 5, x + 6, x + 7, 0.5, 0.25, 0.125});
  }
  const HourlySeries from_file =
      parse_hourly(time_series_text(rows, kMetricReportUnits), "run_1_WB.txt");
  const HourlySeries from_rows = hourly_series(rows, "cm", "run_1_WB.txt");
  EXPECT_EQ(from_rows.depth_unit, from_file.depth_unit);
  EXPECT_EQ(from_rows.hour, from_file.hour);
  EXPECT_EQ(from_rows.inflow, from_file.inflow);
  EXPECT_EQ(from_rows.ponding, from_file.ponding);
  EXPECT_EQ(from_rows.infiltration, from_file.infiltration);
  EXPECT_EQ(from_rows.overflow, from_file.overflow);
  EXPECT_EQ(from_rows.underdrain, from_file.underdrain);
  EXPECT_EQ(from_rows.theta_rz, from_file.theta_rz);
}

TEST(HourlyFile, ToleratesWindowsLineEndsAndTrailingBlankLines) {
  std::string text = model_file(kMetricReportUnits, 3);
  std::string crlf;
  for (char ch : text) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  EXPECT_EQ(parse_hourly(crlf + "\r\n\r\n", "w.txt").size(), 3u);
}

TEST(HourlyFile, RefusesOtherFilesAndBrokenRowsByLineAndField) {
  const std::string good = model_file(kMetricReportUnits, 4);
  const std::string header = good.substr(0, good.find('\n') + 1);
  struct Case {
    const char* name;
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"a batch summary",
       "Sd\t Sr\t St\t Texture\t Kn\t Ku\t CN\t EIA\t Rd\t Precip\t Runon\t Runoff\t Evap\t "
       "Recharge\t Drain\t Stayon\t maxpond(hr)\t Overflows\n15.000\t 60.000\n",
       "w.txt, line 1: this is a batch summary, not a run's hourly water balance; run the batch "
       "with --details (or tick 'Write details' in the window) and plot <output>_<i>_WB.txt"},
      {"a rainfall record", "time_h\tprecip_mm\tpet_mm\n0\t0.0\t0.0\n",
       "w.txt, line 1: this looks like a rainfall record, not a run's hourly water balance "
       "(<output>_<i>_WB.txt, written by a batch with --details)"},
      {"mixed units",
       "Time(hr)\t Runon(cm)\t Ponding(in)\t Infil(cm)\t Runoff(cm)\t Drain(cm)\t "
       "Recharge(cm)\t ET(cm)\t ThetaRZ\t ThetaSZ\t ThetaCZ\n",
       "w.txt, line 1: not a run's hourly water balance: the header must read Time(hr), "
       "Runon(cm|in), Ponding, Infil, Runoff, Drain, Recharge, ET, ThetaRZ, ThetaSZ, ThetaCZ"},
      {"empty", "", "w.txt: the file is empty; an hourly water balance has a header and rows"},
      {"header only", header, "w.txt: the file holds a header but no hourly rows"},
      {"a short row", header + "0.000\t 1.000\n",
       "w.txt, line 2: has 2 fields; an hourly row has 11"},
      {"a word",
       header + " 0.000\t 0.000\t 0.000\t 0.000\t 0.000\t 0.000\t 0.000\t 0.000\t x\t 0.3\t 0.4\n",
       "w.txt, line 2, field 9: \"x\" is not a number"},
      {"hours going back",
       good + " 2.000\t 0.000\t 0.000\t 0.000\t 0.000\t 0.000\t 0.000\t 0.000\t 0.2\t 0.3\t 0.4\n",
       "w.txt, line 6, field 1: the hours must increase from row to row"},
      {"a gap",
       header + " 0.000\t 0\t 0\t 0\t 0\t 0\t 0\t 0\t 0.2\t 0.3\t 0.4\n\n 1.000\t 0\t 0\t 0\t 0\t "
                "0\t 0\t 0\t 0.2\t 0.3\t 0.4\n",
       "w.txt, line 3: a blank line inside the rows"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_of([&] { parse_hourly(c.text, "w.txt"); }), c.message) << c.name;
  }
  EXPECT_EQ(error_of([] { read_hourly_file("no_such_WB.txt"); }),
            "no_such_WB.txt: File not found.");
}

TEST(HourlyFile, HoursBetweenKeepsTheRowsAskedFor) {
  const HourlySeries all = parse_hourly(model_file(kMetricReportUnits, 100), "w.txt");
  struct Case {
    std::optional<double> from, to;
    double first, last;
  };
  for (const Case& c :
       {Case{{}, {}, 0, 99}, Case{10, 20, 10, 20}, Case{90.5, {}, 91, 99}, Case{{}, 1, 0, 1}}) {
    const HourlySeries s = hours_between(all, c.from, c.to);
    EXPECT_EQ(s.hour.front(), c.first);
    EXPECT_EQ(s.hour.back(), c.last);
    EXPECT_EQ(s.inflow.size(), s.size());
    EXPECT_EQ(s.theta_rz.back(), all.theta_rz[static_cast<std::size_t>(c.last)]);
  }
  EXPECT_EQ(error_of([&] { hours_between(all, 20, 10); }),
            "the hours to plot must run forward: --from 20.000000 is not before --to 10.000000");
  EXPECT_EQ(error_of([&] { hours_between(all, 500, {}); }),
            "w.txt: fewer than two rows lie in the hours asked for; the file holds hours 0 to 99");
  // The command line's parser reads nan and inf as numbers; no picture comes of them.
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(error_of([&] { hours_between(all, std::nan(""), {}); }),
            "--from nan: must be a finite number");
  EXPECT_EQ(error_of([&] { hours_between(all, {}, inf); }), "--to inf: must be a finite number");
  EXPECT_EQ(error_of([&] { check_finite_option("--target", -inf); }),
            "--target -inf: must be a finite number");
  check_finite_option("--target", 2.5);
  check_finite_option("--target", std::nullopt);
}

// What a line through the rows kept covers, column by column, must be what the line through
// every row covers: the same lowest and highest value, entered and left at the same rows.
TEST(RowsToDraw, KeepEachColumnsExtremesAndEndsOnly) {
  // Thirty years of hours, a storm's spike every few days over a slow wave.
  const std::size_t n = 262800;
  std::vector<double> hour(n), value(n);
  for (std::size_t i = 0; i < n; ++i) {
    hour[i] = static_cast<double>(i);
    value[i] = std::sin(static_cast<double>(i) / 500) +
               (i % 97 == 0 ? 5.0 + static_cast<double>(i % 7) : 0.0);
  }
  const int columns = 1000;
  for (const auto& [from, to] : {std::pair{0.0, 262799.0}, std::pair{1000.5, 90000.0}}) {
    SCOPED_TRACE(from);
    const std::vector<std::size_t> rows = rows_to_draw(hour, value, from, to, columns);
    ASSERT_LE(rows.size(), 4u * columns + 2);
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
    EXPECT_EQ(std::adjacent_find(rows.begin(), rows.end()), rows.end());
    // The rows on either side of the range carry the line to the plot's edges.
    const auto first_in = static_cast<std::size_t>(std::ceil(from));
    const auto last_in = static_cast<std::size_t>(std::floor(to));
    EXPECT_EQ(rows.front(), first_in > 0 ? first_in - 1 : 0);
    EXPECT_EQ(rows.back(), std::min(last_in + 1, n - 1));
    // Per pixel column: every row's extremes are among the kept rows'.
    const double per_hour = columns / (to - from);
    std::vector<double> low(columns, INFINITY), high(columns, -INFINITY);
    std::vector<double> kept_low = low, kept_high = high;
    const auto column = [&](std::size_t i) {
      return std::min(static_cast<int>((hour[i] - from) * per_hour), columns - 1);
    };
    for (std::size_t i = first_in; i <= last_in; ++i) {
      low[column(i)] = std::min(low[column(i)], value[i]);
      high[column(i)] = std::max(high[column(i)], value[i]);
    }
    for (std::size_t i : rows) {
      if (i < first_in || i > last_in) continue;
      kept_low[column(i)] = std::min(kept_low[column(i)], value[i]);
      kept_high[column(i)] = std::max(kept_high[column(i)], value[i]);
    }
    EXPECT_EQ(kept_low, low);
    EXPECT_EQ(kept_high, high);
  }
}

TEST(RowsToDraw, KeepEveryRowWhenTheyAreFewAColumn) {
  const std::vector<double> hour{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  const std::vector<double> value{0, 9, 1, 8, 2, 7, 3, 6, 4, 5};
  EXPECT_EQ(rows_to_draw(hour, value, 0, 9, 3),
            (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // A range between rows keeps the row before and after it.
  EXPECT_EQ(rows_to_draw(hour, value, 2.5, 5.5, 100), (std::vector<std::size_t>{2, 3, 4, 5, 6}));
  // Found by fuzz_plot_files: hours a span apart beyond a double fall in no column (and
  // made a NaN of one); every row is drawn.
  const std::vector<double> wide{-1e308, 0, 1, 2, 3, 1e308};
  EXPECT_EQ(rows_to_draw(wide, {0, 1, 2, 3, 4, 5}, -1e308, 1e308, 1),
            (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
  // A column of ten rows keeps its first, lowest, highest and last, in their order.
  EXPECT_EQ(rows_to_draw(hour, value, 0, 9, 1), (std::vector<std::size_t>{0, 1, 9}));
  // An area filled from zero needs its highest only.
  EXPECT_EQ(rows_to_draw(hour, value, 0, 9, 1, true), (std::vector<std::size_t>{1}));
  EXPECT_EQ(rows_to_draw(hour, value, 0.5, 9, 2, true), (std::vector<std::size_t>{0, 1, 5}));
}

TEST(StartDate, ReadsDatesAndRefusesImpossibleOnes) {
  const RecordStart s = parse_start("1990-01-01 06:30");
  EXPECT_EQ(s.year, 1990);
  EXPECT_EQ(s.hour, 6);
  EXPECT_EQ(s.minute, 30);
  EXPECT_EQ(parse_start("2000-02-29").day, 29);
  EXPECT_EQ(parse_start("2005-12-31T23:59").minute, 59);
  for (const char* bad : {"1990-13-01 00:00", "1990-02-29 00:00", "1900-02-29", "1990-01-01 24:00",
                          "1990-1-1", "01/01/1990", "", "1990-01-01 00:00 UTC"}) {
    EXPECT_EQ(error_of([&] { parse_start(bad); }),
              std::string("the start \"") + bad +
                  "\" is not a date and time \"YYYY-MM-DD HH:MM\" (e.g. \"1990-01-01 00:00\")");
  }
}

TEST(StartDate, CountsMillisecondsOnTheGregorianCalendar) {
  EXPECT_EQ(epoch_milliseconds(parse_start("1970-01-01 00:00"), 0), 0);
  EXPECT_EQ(epoch_milliseconds(parse_start("2000-03-01 00:00"), 0), 951868800000.0);
  EXPECT_EQ(epoch_milliseconds(parse_start("1969-12-31 23:00"), 1), 0);
  EXPECT_EQ(epoch_milliseconds(parse_start("1990-01-01 00:00"), 8760),
            epoch_milliseconds(parse_start("1991-01-01 00:00"), 0));
  // The user's date is the one kept; else the rainfall header's start=, if any.
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  const std::filesystem::path dated = dir / "pondara_plot_rain_dated.txt";
  const std::filesystem::path plain = dir / "pondara_plot_rain_plain.txt";
  std::ofstream(dated) << "time_h\tprecip_mm\tpet_mm\tstart=1990-01-01 00:00\ttime_basis=LST\n"
                          "0\t0\t0\n";
  std::ofstream(plain) << "time_h\tprecip_mm\tpet_mm\n0\t0\t0\n";
  EXPECT_FALSE(record_start(std::nullopt, plain).has_value());
  EXPECT_FALSE(record_start(std::nullopt, dir / "pondara_plot_no_such_rain.txt").has_value());
  const std::optional<RecordStart> from_file = record_start(std::nullopt, dated);
  ASSERT_TRUE(from_file.has_value());
  EXPECT_EQ(from_file->year, 1990);
  EXPECT_EQ(from_file->month, 1);
  EXPECT_EQ(from_file->day, 1);
  EXPECT_EQ(record_start(parse_start("1993-04-05"), dated)->day, 5);
  std::filesystem::remove(dated);
  std::filesystem::remove(plain);
}

TEST(StudyTable, AxisTitlesCarryTheUnitInBrackets) {
  for (const auto& [column, title] :
       std::vector<std::pair<std::string, std::string>>{{"Rd[%]", "Rd [%]"},
                                                        {"maxpond(hr)", "maxpond [hr]"},
                                                        {"Nsoil", "Nsoil"},
                                                        {" Runoff [cm] ", "Runoff [cm]"},
                                                        {"[x]", "[x]"}}) {
    EXPECT_EQ(axis_title(column), title) << column;
  }
}

// The palette: every colour a hydrograph uses differs from every other, for normal vision
// and as the common red-green deficiencies see it, and overflow and ponding differ most.
struct Rgb {
  double r, g, b;
};
Rgb rgb_of(const char* hex) {
  EXPECT_EQ(std::strlen(hex), 7u) << hex;
  const unsigned long v = std::strtoul(hex + 1, nullptr, 16);
  return {static_cast<double>((v >> 16) & 0xff) / 255.0,
          static_cast<double>((v >> 8) & 0xff) / 255.0, static_cast<double>(v & 0xff) / 255.0};
}
// Machado, Oliveira and Fernandes (2009), severity 1.0, applied to linear RGB.
Rgb as_seen(Rgb c, const double (&m)[3][3]) {
  auto lin = [](double u) { return u <= 0.04045 ? u / 12.92 : std::pow((u + 0.055) / 1.055, 2.4); };
  const double l[3] = {lin(c.r), lin(c.g), lin(c.b)};
  double o[3];
  for (int i = 0; i < 3; ++i)
    o[i] = std::clamp(m[i][0] * l[0] + m[i][1] * l[1] + m[i][2] * l[2], 0.0, 1.0);
  return {o[0], o[1], o[2]};
}
double distance(Rgb a, Rgb b) {
  return std::sqrt((a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) +
                   (a.b - b.b) * (a.b - b.b));
}

TEST(Palette, HydrographColoursStayApartForEveryone) {
  constexpr double kNormal[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  constexpr double kProtan[3][3] = {{0.152286, 1.052583, -0.204868},
                                    {0.114503, 0.786281, 0.099216},
                                    {-0.003882, -0.048116, 1.051998}};
  constexpr double kDeutan[3][3] = {{0.367322, 0.860646, -0.227968},
                                    {0.280085, 0.672501, 0.047413},
                                    {-0.011820, 0.042940, 0.968881}};
  const HydrographColours& h = kHydrograph;
  const std::vector<std::pair<const char*, const char*>> named = {
      {"inflow", h.inflow},     {"infiltration", h.infiltration},
      {"overflow", h.overflow}, {"underdrain", h.underdrain},
      {"ponding", h.ponding},   {"water content", h.water_content}};
  for (const auto* vision : {&kNormal, &kProtan, &kDeutan}) {
    for (std::size_t i = 0; i < named.size(); ++i) {
      for (std::size_t j = i + 1; j < named.size(); ++j) {
        const double d = distance(as_seen(rgb_of(named[i].second), *vision),
                                  as_seen(rgb_of(named[j].second), *vision));
        EXPECT_GT(d, 0.12) << named[i].first << " and " << named[j].first;
      }
    }
    // The pair the old oranges confused: far apart, not merely distinct.
    EXPECT_GT(distance(as_seen(rgb_of(h.overflow), *vision), as_seen(rgb_of(h.ponding), *vision)),
              0.3);
  }
  // The study lines: distinct, and the palette repeats rather than running out.
  for (std::size_t i = 0; i < kSeries.size(); ++i)
    for (std::size_t j = i + 1; j < kSeries.size(); ++j) EXPECT_STRNE(kSeries[i], kSeries[j]);
  EXPECT_STREQ(series_colour(kSeries.size() + 1), series_colour(1));
}

TEST(AxisNumbers, ReadAsPeopleWriteThem) {
  const std::vector<std::pair<double, std::string>> cases = {{1500, "1,500"},
                                                             {1.5e3, "1,500"},
                                                             {12000, "12,000"},
                                                             {1234567, "1,234,567"},
                                                             {2.5, "2.5"},
                                                             {0.25, "0.25"},
                                                             {4.457259158751697, "4.457"},
                                                             {88.2049, "88.2"},
                                                             {-1500, "-1,500"},
                                                             {0, "0"},
                                                             {99999.7, "100,000"},
                                                             {-0.00001, "-1e-05"},
                                                             {0.0123456, "0.01235"},
                                                             {-0.0000001, "-1e-07"}};
  for (const auto& [v, text] : cases) EXPECT_EQ(human_number(v), text) << v;
  EXPECT_EQ(human_number(std::nan("")), "-");
  EXPECT_EQ(human_number(3.14159, 2), "3.1");
}

TEST(AxisNumbers, TicksAreRoundCoverTheRangeAndAreEnough) {
  struct Case {
    double lo, hi;
    std::vector<std::string> labels;
  };
  const std::vector<Case> cases = {
      {1, 50, {"0", "10", "20", "30", "40", "50"}},
      {0, 1500, {"0", "200", "400", "600", "800", "1,000", "1,200", "1,400", "1,600"}},
      {0.2, 0.45, {"0.20", "0.25", "0.30", "0.35", "0.40", "0.45"}},
      {-3, 7, {"-4", "-2", "0", "2", "4", "6", "8"}},
      {5, 5, {"4.4", "4.6", "4.8", "5.0", "5.2", "5.4", "5.6"}},  // one value: widened
  };
  for (const Case& c : cases) {
    const std::vector<double> t = nice_ticks(c.lo, c.hi, 6);
    EXPECT_EQ(tick_labels(t), c.labels) << c.lo << " to " << c.hi;
    EXPECT_LE(t.front(), c.lo);
    EXPECT_GE(t.back(), c.hi);
  }
}

TEST(FromAndTo, TakeHoursOrDatesOfTheRecord) {
  const RecordStart jan1{1990, 1, 1, 0, 0};
  const RecordStart noon{1990, 5, 31, 12, 0};
  struct Case {
    std::string text;
    std::optional<RecordStart> start;
    double hour;
  };
  const std::vector<Case> cases = {
      {"3624", std::nullopt, 3624},  // hours, with or without a start
      {"12.5", jan1, 12.5},
      {"1990-06-01", jan1, 3624},  // 151 days in
      {"1990-06-01T12:00", jan1, 3636},
      {"1990-06-01 12:00", jan1, 3636},
      {"1990-06-01", noon, 12},        // counted from the record's own start
      {"1989-12-31T23:00", jan1, -1},  // before the record: hours_between says so
      {"1992-03-01", RecordStart{1992, 2, 28, 0, 0}, 48},  // a leap year
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(hour_of(c.text, c.start, "--from"), c.hour) << c.text;

  const std::vector<std::pair<std::string, std::string>> refused = {
      {"1990-06-01", "needs the record's start date"},  // no start known
      {"1990-13-01", "not a date"},
      {"1990-06-31", "not a date"},
      {"June 1", "expected hours"},
  };
  for (const auto& [text, message] : refused) {
    const std::optional<RecordStart> start =
        text == "1990-06-01" ? std::nullopt : std::optional<RecordStart>(jan1);
    const std::string e = error_of([&] { hour_of(text, start, "--to"); });
    EXPECT_NE(e.find("--to " + text), std::string::npos) << e;
    EXPECT_NE(e.find(message), std::string::npos) << e;
  }
}

TEST(HourlyTitle, NamesTheDesignAndItsRainfallNotTheFile) {
  EXPECT_EQ(hourly_title("out/example_2_WB.txt"), "example, run 2");
  EXPECT_EQ(hourly_title("example_2_WB.txt", "rain/rain_desmoines_1990.txt"),
            "example, run 2, rain_desmoines_1990");
  EXPECT_EQ(hourly_title("details/school_lot_WB.txt"), "school_lot");
  EXPECT_EQ(hourly_title("details/lot_2024_WB.txt"), "lot, run 2024");
}

// An output is titled and united by the output schema, an input by its name and the design
// vocabulary's unit where both unit systems share one; brackets give the unit where present.
TEST(ColumnUnits, FromBracketsElseFromTheSchemaAndTheVocabulary) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Rd[%]", "Rd [%]"},
      {"Rd", "Rd [%]"},
      {"Urate[cm/h]", "Urate [cm/h]"},
      {"Urate", "Urate"},  // cm/h or in/h: the table does not say which
      {"overflows_per_year", "overflows per year [1/yr]"},
      {"max_ponding_h", "longest ponding [h]"},
      {"max_ponding_h[h]", "longest ponding [h]"},
      {"max_overflows_in_a_year", "overflows in the worst year"},
      {"capture_pct", "capture [%]"},
      {"years", "years simulated [yr]"},
      {"p90_day_depth[in]", "90th percentile day [in]"},
      {"p90_day_depth", "90th percentile day"},
      {"area[ft2]", "facility area [ft2]"},
      {"max_ponding_h_p50", "longest ponding, median [h]"},
      {"capture_pct_mean", "capture, mean [%]"},
      {"capture_pct_p05[%]", "capture, 5th percentile [%]"},
      {"drawdown_h_p95", "drawdown, 95th percentile [h]"},
      {"p_meets_targets", "share meeting the targets"},
      {"Nsoil", "Nsoil"},
      {"inot", "overflow episodes"},
      {"my_own_column", "my_own_column"},
  };
  for (const auto& [column, title] : cases) EXPECT_EQ(axis_title(column), title);
}

}  // namespace
}  // namespace pondara::plots
