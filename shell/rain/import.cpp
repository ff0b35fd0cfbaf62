#include "shell/rain/import.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <system_error>

#include "model/plausibility.h"
#include "platform/error.h"
#include "platform/file_names.h"
#include "platform/whole_file.h"
#include "shell/batch/rainfall_header.h"
#include "shell/rain/pet.h"

namespace pondara::rain {

namespace fs = std::filesystem;

namespace {

std::string number(double v, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

std::string depth_text(double cm, UnitSystem units) {
  return units == UnitSystem::SI ? number(rainfall_depth_from_cm(units, cm), 1) + " mm"
                                 : number(rainfall_depth_from_cm(units, cm), 2) + " in";
}

std::string hours_text(std::int64_t h) { return std::to_string(h) + (h == 1 ? " hour" : " hours"); }

std::vector<HourlyPiece> read_inputs(const ImportOptions& o) {
  std::vector<HourlyPiece> pieces;
  std::optional<std::int64_t> next_start = o.hourly_start;
  for (const std::string& path : o.inputs) {
    if (o.from == "noaa-hpd" || o.from == "noaa-15min") {
      pieces.push_back(read_noaa(path, o.from == "noaa-hpd" ? 60 : 15,
                                 o.source_units.empty() ? "in" : o.source_units));
    } else if (o.from == "csv") {
      CsvOptions c = o.csv;
      c.source_unit = o.source_units;
      pieces.push_back(read_csv_rain(path, c));
    } else if (o.from == "gauge") {
      GaugeOptions g = o.gauge;
      g.source_unit = o.source_units;
      pieces.push_back(read_gauge(path, g));
    } else if (o.from == "hourly") {
      HourlyOptions h;
      h.source_unit = o.source_units;
      h.station = o.gauge.station;
      h.start_hour = next_start;
      h.follows = !pieces.empty() && next_start && next_start != o.hourly_start;
      pieces.push_back(read_hourly(path, h));
      // An undated file follows the one before it; a dated one places itself.
      if (next_start && pieces.back().first_hour == *next_start)
        next_start = pieces.back().end_hour();
    } else {
      throw Error("--from must be noaa-hpd, noaa-15min, csv, gauge or hourly; not '" + o.from +
                  "'");
    }
  }
  return pieces;
}

// Every input and the temperature file stay as they are, whatever the output is called.
void refuse_overwriting_inputs(const fs::path& output, const ImportOptions& o) {
  std::vector<std::string> inputs = o.inputs;
  if (!o.pet_temperature.empty()) inputs.push_back(o.pet_temperature);
  for (const std::string& input : inputs) {
    if (same_file(output, input)) {
      throw Error("the output would overwrite this input: choose another --output", input);
    }
  }
}

}  // namespace

namespace {

struct PetPlan {
  std::string description;
  bool any = false;
};

}  // namespace

std::string rainfall_file_text(const RainfallRecord& record, UnitSystem units,
                               const std::vector<std::pair<std::string, std::string>>& extra) {
  std::string text = rainfall_header_line(units, record, extra) + "\n";
  const char* row = units == UnitSystem::SI ? "%.0f\t%.4f\t%.4f\n" : "%.0f\t%.6f\t%.6f\n";
  char line[96];
  for (std::size_t k = 0; k < record.size(); ++k) {
    std::snprintf(line, sizeof line, row, record.time[k],
                  rainfall_depth_from_cm(units, record.precipitation[k]),
                  rainfall_depth_from_cm(units, record.pet[k]));
    text += line;
  }
  return text;
}

namespace {

// The options that cannot go together or lie out of range, refused before any file is read.
void check_options(const ImportOptions& o) {
  const int pet_sources = !o.pet_temperature.empty() + o.pet_daily_mm.has_value() +
                          !o.pet_monthly_mm.empty() + !o.csv.pet_column.empty();
  if (pet_sources > 1) {
    throw Error(
        "give one PET source: --pet-temperature, --pet-daily, --pet-monthly or "
        "--pet-column");
  }
  if (!o.csv.pet_column.empty() && o.from != "csv") {
    throw Error("--pet-column reads a column of the CSV input; it needs --from csv");
  }
  if (o.longitude.has_value() != o.utc_offset.has_value()) {
    throw Error(
        "--longitude and --utc-offset go together: they place solar noon in local "
        "standard time");
  }
  if (o.latitude && !(std::fabs(*o.latitude) <= 90)) throw Error("--latitude must be -90 to 90");
  // The parser reads "nan" and "inf" as numbers; a solar noon of NaN would spread no PET.
  if (o.longitude && !(std::fabs(*o.longitude) <= 180)) {
    throw Error("--longitude must be -180 to 180");
  }
  if (o.utc_offset && !(std::fabs(*o.utc_offset) <= 14)) {
    throw Error("--utc-offset must be -14 to 14 hours");
  }
  if (o.pet_daily_mm && !(*o.pet_daily_mm >= 0 && std::isfinite(*o.pet_daily_mm))) {
    throw Error("--pet-daily must be a finite number, 0 or more");
  }
  if (!o.pet_monthly_mm.empty()) {
    if (o.pet_monthly_mm.size() != 12) {
      throw Error("--pet-monthly takes 12 values, January to December; got " +
                  std::to_string(o.pet_monthly_mm.size()));
    }
    for (double v : o.pet_monthly_mm)
      if (!(v >= 0 && std::isfinite(v))) {
        throw Error("--pet-monthly values must be finite numbers, 0 or more");
      }
  }
}

// Every input read, in time order; they may neither overlap nor differ in depth unit.
std::vector<HourlyPiece> joined_inputs(const ImportOptions& o) {
  std::vector<HourlyPiece> pieces = read_inputs(o);
  std::stable_sort(pieces.begin(), pieces.end(), [](const HourlyPiece& a, const HourlyPiece& b) {
    return a.first_hour < b.first_hour;
  });
  for (std::size_t k = 1; k < pieces.size(); ++k) {
    if (pieces[k].first_hour < pieces[k - 1].end_hour()) {
      // One file named twice overlaps itself; say so rather than compare its dates.
      std::error_code failed;
      if (std::filesystem::equivalent(pieces[k - 1].file, pieces[k].file, failed)) {
        throw Error("the input " + pieces[k].file + " is given twice" +
                    (pieces[k - 1].file == pieces[k].file
                         ? std::string()
                         : " (also as " + pieces[k - 1].file + ")"));
      }
      throw Error("the inputs overlap: " + pieces[k - 1].file + " runs to " +
                  format_hour(pieces[k - 1].end_hour()) + ", " + pieces[k].file + " begins at " +
                  format_hour(pieces[k].first_hour));
    }
    if (pieces[k].source_units != pieces[0].source_units) {
      throw Error("the inputs differ in depth unit: " + pieces[0].file + " in " +
                  pieces[0].source_units + ", " + pieces[k].file + " in " + pieces[k].source_units);
    }
  }
  return pieces;
}

// What each input held, with its notes; returns the stations named, for the header.
std::string report_inputs(const std::vector<HourlyPiece>& pieces, const ImportOptions& o,
                          std::ostream& report) {
  report << "Read " << pieces.size() << (pieces.size() == 1 ? " file" : " files") << " (" << o.from
         << "):\n";
  std::string stations;
  for (const HourlyPiece& p : pieces) {
    report << "  " << p.file << ": " << p.records << " records, " << format_hour(p.first_hour)
           << " to " << format_hour(p.end_hour()) << ", depths in "
           << (p.source_units == "mm" ? "mm" : "inches");
    if (!p.station.empty()) report << ", station " << p.station;
    report << "\n";
    for (const std::string& note : p.notes) report << "    " << note << "\n";
    if (!p.station.empty() && stations.find(p.station) == std::string::npos)
      stations += (stations.empty() ? "" : "; ") + p.station;
  }
  return stations;
}

// The hours of the period that no input holds, as gaps, so they are listed and refused like
// the periods the inputs flag themselves.
void add_hours_no_input_holds(const std::vector<HourlyPiece>& pieces, std::int64_t p0,
                              std::size_t hours, std::vector<FlaggedPeriod>& periods,
                              std::vector<std::string>& period_files) {
  std::size_t i = 0;
  auto covered = [&](std::int64_t h) {
    for (const HourlyPiece& p : pieces)
      if (h >= p.first_hour && h < p.end_hour()) return true;
    return false;
  };
  while (i < hours) {
    if (covered(p0 + static_cast<std::int64_t>(i))) {
      ++i;
      continue;
    }
    std::size_t k = i;
    while (k < hours && !covered(p0 + static_cast<std::int64_t>(k))) ++k;
    periods.push_back({FlaggedPeriod::gap, p0 + static_cast<std::int64_t>(i),
                       p0 + static_cast<std::int64_t>(k), 0, 0});
    period_files.emplace_back();
    // Between files of a long record, the file it follows and its last line say where.
    for (const HourlyPiece& p : pieces) {
      if (p.format == "hourly" && p.end_hour() == periods.back().first_hour && !p.lines.empty()) {
        period_files.back() = p.file;
        periods.back().line = p.lines.back();
      }
    }
    i = k;
  }
}

// How the period's hours were filled and which periods are flagged; refuses missing and
// accumulated hours unless --gaps and --accumulations say what to write.
void report_hours(const ImportOptions& o, const std::vector<HourState>& state,
                  const std::vector<FlaggedPeriod>& periods,
                  const std::vector<std::string>& period_files, std::ostream& report) {
  std::size_t n_listed = 0, n_filled = 0, n_missing = 0, n_accumulated = 0;
  for (HourState s : state) {
    n_listed += s == HourState::listed;
    n_filled += s == HourState::filled;
    n_missing += s == HourState::missing;
    n_accumulated += s == HourState::accumulated;
  }
  report << "Hours: " << n_listed << " from the inputs' values";
  if (n_filled > 0) {
    report << ", " << n_filled << " not listed and written as 0 (the format lists wet "
           << "intervals only)";
  }
  report << ", " << n_missing << " missing";
  if (n_accumulated > 0) report << ", " << n_accumulated << " in accumulations";
  report << "\n";
  if (periods.empty()) {
    report << "Missing, deleted and accumulated periods: none\n";
  } else {
    report << "Missing, deleted and accumulated periods (" << periods.size() << "):\n";
    constexpr std::size_t kShown = 40;
    for (std::size_t k = 0; k < periods.size() && k < kShown; ++k) {
      const FlaggedPeriod& f = periods[k];
      report << "  " << FlaggedPeriod::kind_name(f.kind) << " " << format_hour(f.first_hour)
             << " to " << format_hour(f.end_hour) << " (" << hours_text(f.end_hour - f.first_hour)
             << ")";
      if (f.kind == FlaggedPeriod::accumulation)
        report << ", total " << depth_text(f.total_cm, o.units);
      if (!period_files[k].empty()) {
        report << ", " << period_files[k];
        if (f.line > 0)
          report << (f.kind == FlaggedPeriod::gap ? " after line " : " line ") << f.line;
      } else {
        report << ", in no input";
      }
      report << "\n";
    }
    if (periods.size() > kShown) report << "  ... and " << periods.size() - kShown << " more\n";
  }
  // A refusal's one line names the first period, where its input holds it, and what to
  // do; the full list is in the report on stdout.
  auto refusal = [&](bool accumulations, const std::string& what, const std::string& fix) {
    std::size_t k = 0, count = 0;
    std::size_t first = periods.size();
    for (; k < periods.size(); ++k) {
      if ((periods[k].kind == FlaggedPeriod::accumulation) != accumulations) continue;
      if (count++ == 0) first = k;
    }
    std::string detail = what;
    if (first < periods.size()) {
      const FlaggedPeriod& f = periods[first];
      detail += ", the first " + format_hour(f.first_hour) + " to " + format_hour(f.end_hour) +
                (period_files[first].empty() ? ", in no input" : "") + " (" +
                std::to_string(count) + (count == 1 ? " period" : " periods") +
                " listed on stdout)";
    }
    detail += ": " + fix;
    if (first < periods.size() && !period_files[first].empty()) {
      return Error(detail, period_files[first], periods[first].line);
    }
    return Error(detail);
  };
  if (n_missing > 0) {
    if (o.gaps == GapRule::refuse) {
      report.flush();
      throw refusal(false,
                    hours_text(static_cast<std::int64_t>(n_missing)) + " of the period are missing",
                    "--gaps zero writes them as 0, or --start/--end choose a period without them");
    }
    report << "  --gaps zero: the " << hours_text(static_cast<std::int64_t>(n_missing))
           << " missing are written as 0 (what an input holds of a partly missing hour is kept)\n";
  }
  if (n_accumulated > 0) {
    if (o.accumulations == AccumulationRule::refuse) {
      report.flush();
      throw refusal(true,
                    hours_text(static_cast<std::int64_t>(n_accumulated)) +
                        " of the period lie in accumulations",
                    "--accumulations spread spreads each total evenly over its hours");
    }
    report << "  --accumulations spread: each total is spread evenly over its hours\n";
  }
}

struct PetSeries {
  std::vector<double> cm;   // per hour of the period
  std::string description;  // for the report and the file's header
};

// The period's PET: the input's own column, Hargreaves-Samani from daily temperatures, or
// daily or monthly constants, spread over daylight when the latitude is known.
PetSeries pet_of_period(const ImportOptions& o, const std::vector<HourlyPiece>& pieces,
                        const std::vector<double>& pet_column, std::int64_t first_day,
                        std::int64_t end_day) {
  const bool csv_pet = !o.csv.pet_column.empty();
  // The batch's own files carry their PET: kept unless another source is given.
  const bool hourly_pet = o.from == "hourly" && o.pet_temperature.empty() && !o.pet_daily_mm &&
                          o.pet_monthly_mm.empty();
  std::optional<double> latitude = o.latitude;
  std::string latitude_source = "--latitude";
  if (!latitude) {
    for (const HourlyPiece& p : pieces) {
      if (p.latitude) {
        latitude = p.latitude;
        latitude_source = "LATITUDE of " + p.file;
        break;
      }
    }
  }
  const double solar_noon = o.longitude ? 12 + (15 * *o.utc_offset - *o.longitude) / 15 : 12.0;
  std::vector<double> pet(pet_column.size(), 0.0);
  std::string pet_description;
  auto noon_text = [&] {
    const int minutes = static_cast<int>(std::lround(solar_noon * 60));
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", minutes / 60, minutes % 60);
    return std::string(text);
  };
  auto spread_day = [&](std::int64_t day, double cm, bool sine) {
    const CivilDate d = date_of_day(day);
    const auto shares = sine
                            ? daylight_shares(daylight_hours(*latitude, day_of_year(d)), solar_noon)
                            : daylight_shares(0, 12);
    const auto base = static_cast<std::size_t>((day - first_day) * 24);
    for (std::size_t h = 0; h < 24; ++h) pet[base + h] = cm * shares[h];
  };
  if (csv_pet) {
    pet = pet_column;
    pet_description = "from the column '" + o.csv.pet_column + "' of the input";
  } else if (hourly_pet) {
    pet = pet_column;
    pet_description = "from the inputs' PET column, unchanged";
  } else if (!o.pet_temperature.empty()) {
    if (!latitude) {
      throw Error(
          "--pet-temperature needs --latitude DEG (the station's latitude, north "
          "positive)");
    }
    const auto temperatures = read_daily_temperatures(o.pet_temperature, o.fahrenheit);
    for (std::int64_t day = first_day; day < end_day; ++day) {
      const auto t = temperatures.find(day);
      if (t == temperatures.end()) {
        throw Error("no temperatures for " + format_date(day) +
                        ": the file must hold every day of the period",
                    o.pet_temperature);
      }
      const double ra_mm = extraterrestrial_radiation(*latitude, day_of_year(date_of_day(day))) *
                           mm_evaporated_per_MJ_m2;
      spread_day(day,
                 rainfall_depth_cm(UnitSystem::SI,
                                   hargreaves_samani_mm(t->second.tmax_c, t->second.tmin_c, ra_mm)),
                 true);
    }
    char lat[32];
    std::snprintf(lat, sizeof lat, "%.4g", *latitude);
    pet_description = "Hargreaves-Samani with FAO-56 Ra from tmax, tmin of " + o.pet_temperature +
                      " (" + (o.fahrenheit ? "F" : "C") + "), latitude " + lat + " (" +
                      latitude_source + "), half sine over daylight, solar noon " + noon_text() +
                      " " + o.time_basis;
  } else if (o.pet_daily_mm || !o.pet_monthly_mm.empty()) {
    for (std::int64_t day = first_day; day < end_day; ++day) {
      const double mm =
          o.pet_daily_mm ? *o.pet_daily_mm
                         : o.pet_monthly_mm[static_cast<std::size_t>(date_of_day(day).month - 1)];
      spread_day(day, rainfall_depth_cm(UnitSystem::SI, mm), latitude.has_value());
    }
    std::string values;
    if (o.pet_daily_mm) values = number(*o.pet_daily_mm, 2);
    for (double v : o.pet_monthly_mm) values += (values.empty() ? "" : ",") + number(v, 2);
    pet_description = std::string(o.pet_daily_mm ? "--pet-daily " : "--pet-monthly ") + values +
                      " mm/day, " +
                      (latitude ? "half sine over daylight at latitude " + number(*latitude, 2) +
                                      ", solar noon " + noon_text() + " " + o.time_basis
                                : std::string("even over the 24 hours (no latitude given)"));
  } else {
    pet_description = "none given: written as 0 (no evapotranspiration between storms)";
  }
  return {std::move(pet), std::move(pet_description)};
}

// The batch's own files may name their clock (time_basis=): kept unless --time-basis names
// one; files that name different clocks do not join.
ImportOptions on_the_inputs_clock(const ImportOptions& given,
                                  const std::vector<HourlyPiece>& pieces) {
  ImportOptions o = given;
  if (given.time_basis_given) return o;
  const HourlyPiece* named = nullptr;
  for (const HourlyPiece& p : pieces) {
    if (p.time_basis.empty()) continue;
    if (named != nullptr && p.time_basis != named->time_basis) {
      throw Error("the inputs keep different clocks: " + named->file + " " + named->time_basis +
                  ", " + p.file + " " + p.time_basis + " (no time is shifted: convert one first)");
    }
    named = &p;
  }
  if (named != nullptr) o.time_basis = named->time_basis;
  return o;
}

void report_climate(const ClimateApplied& applied, const ClimateChange& change, UnitSystem units,
                    std::ostream& report) {
  report << "Climate: " << change.describe() << "\n";
  if (change.warming_K != 0) {
    report << "  warming: " << applied.heavy_hours << " wet hours at or above "
           << depth_text(applied.heavy_threshold_cm, units) << " (the p"
           << number(change.heavy_percentile, 1) << " of the wet hours after the factors) times "
           << number(applied.warming_factor, 6) << "\n";
  }
}

}  // namespace

ImportResult import_rain(const ImportOptions& given, std::ostream& report) {
  if (given.inputs.empty()) throw Error("no input file given");
  const fs::path output(concat_file_name({given.output_stem, ".txt"}));
  check_file_name_length(output, "--output");
  refuse_overwriting_inputs(output, given);
  check_options(given);

  // Read every input, then join them in time order.
  const std::vector<HourlyPiece> pieces = joined_inputs(given);
  const ImportOptions o = on_the_inputs_clock(given, pieces);
  const std::string stations = report_inputs(pieces, o, report);

  // The period: given, or the whole days of the joined input.
  std::int64_t first_day = 0, end_day = 0;
  const std::int64_t cover_a = pieces.front().first_hour, cover_b = pieces.back().end_hour();
  first_day = o.start ? day_number(*o.start) : ceil_div(cover_a, 24);
  end_day = o.end ? day_number(*o.end) : floor_div(cover_b, 24);
  // A period reaching past the inputs holds hours no input has: the remedy is a period
  // within them, not writing those hours (perhaps months) as dry, unless --gaps zero says so.
  const bool gaps_refused = o.gaps == GapRule::refuse;
  if (gaps_refused && o.start && first_day < floor_div(cover_a, 24)) {
    throw Error("--start " + format_date(first_day) + " is before the inputs' first record (" +
                format_hour(cover_a) + "): give --start " + format_date(ceil_div(cover_a, 24)) +
                " or later, or leave it out to start at the inputs' first whole day (--gaps zero "
                "would write the hours before it as dry)");
  }
  if (gaps_refused && o.end && end_day > ceil_div(cover_b, 24)) {
    throw Error("--end " + format_date(end_day) + " is after the inputs' last record (" +
                format_hour(cover_b) + " is the end of the last hour): give --end " +
                format_date(floor_div(cover_b, 24)) +
                " or earlier (the day after the last written), or leave it out (--gaps zero "
                "would write the hours after it as dry)");
  }
  if (end_day <= first_day) {
    if (o.start || o.end) {
      throw Error("--end must come after --start (the end date is not included); the period is " +
                  format_date(first_day) + " to " + format_date(end_day));
    }
    throw Error("the input covers no whole day (" + format_hour(cover_a) + " to " +
                format_hour(cover_b) + "); give --start and --end");
  }
  const std::int64_t days = end_day - first_day;
  if (days > 366 * 1000) {
    throw Error("a period of " + std::to_string(days) +
                " days, more than the 366000 (a thousand years) a record may span: check "
                "--start and --end");
  }
  const std::int64_t p0 = first_day * 24;
  const auto hours = static_cast<std::size_t>(days * 24);
  report << "Period: " << format_date(first_day) << " 00:00 to " << format_date(end_day)
         << " 00:00 " << o.time_basis << ", " << days << (days == 1 ? " day" : " days")
         << (o.start || o.end ? "" : " (the whole days of the input)") << "\n";

  // The hours of the period, from whichever input holds each.
  std::vector<double> precip(hours, 0.0), pet_column(hours, 0.0);
  std::vector<HourState> state(hours, HourState::missing);
  std::vector<const HourlyPiece*> source(hours, nullptr);
  std::vector<FlaggedPeriod> periods;
  std::vector<std::string> period_files;
  auto clip = [&](std::int64_t a, std::int64_t b) {
    return std::pair{std::max(a, p0), std::min(b, p0 + static_cast<std::int64_t>(hours))};
  };
  for (const HourlyPiece& p : pieces) {
    const auto [a, b] = clip(p.first_hour, p.end_hour());
    for (std::int64_t h = a; h < b; ++h) {
      const auto i = static_cast<std::size_t>(h - p0);
      const auto j = static_cast<std::size_t>(h - p.first_hour);
      precip[i] = p.precip_cm[j];
      source[i] = &p;
      if (!p.pet_cm.empty()) pet_column[i] = p.pet_cm[j];
      state[i] = p.state[j];
    }
    for (const FlaggedPeriod& f : p.periods) {
      const auto [fa, fb] = clip(f.first_hour, f.end_hour);
      if (fb <= fa) continue;
      FlaggedPeriod c = f;
      c.first_hour = fa;
      c.end_hour = fb;
      periods.push_back(c);
      period_files.push_back(p.file);
    }
  }
  add_hours_no_input_holds(pieces, p0, hours, periods, period_files);

  // More than any hour of rain ever measured (305 mm, 12 in at Holt, Missouri, 1947): the
  // source unit is wrong (millimetres read as inches), or the file is not what it seems.
  constexpr double kMostRainInAnHourCm = 30.5;
  for (std::size_t i = 0; i < hours; ++i) {
    if (precip[i] > kMostRainInAnHourCm) {
      const auto hour = p0 + static_cast<std::int64_t>(i);
      const std::string detail =
          "the hour " + format_hour(hour) + " to " + format_hour(hour + 1) + " holds " +
          depth_text(precip[i], UnitSystem::SI) + " (" + depth_text(precip[i], UnitSystem::US) +
          "), more than any hour of rain ever measured (305 mm): is --source-units right?";
      // Where the hour's largest record is, when its reader kept it.
      const HourlyPiece* p = source[i];
      if (p == nullptr) throw Error(detail);
      const auto j = static_cast<std::size_t>(hour - p->first_hour);
      const long line = j < p->lines.size() ? p->lines[j] : 0;
      if (line > 0) throw Error(detail, p->file, line);
      throw Error(detail, p->file);
    }
  }

  report_hours(o, state, periods, period_files, report);

  const PetSeries pet = pet_of_period(o, pieces, pet_column, first_day, end_day);
  report << "PET: " << pet.description << "\n";

  // The record: the period's hours and the closing record that rundays = days reads.
  ImportResult result;
  result.days = days;
  result.output = output;
  RainfallRecord& r = result.record;
  r.time.resize(hours + 1);
  r.precipitation.assign(hours + 1, 0.0);
  r.pet.assign(hours + 1, 0.0);
  for (std::size_t k = 0; k <= hours; ++k) r.time[k] = static_cast<double>(k);
  std::copy(precip.begin(), precip.end(), r.precipitation.begin());
  std::copy(pet.cm.begin(), pet.cm.end(), r.pet.begin());
  const CivilDate start = date_of_day(first_day);
  r.start = RecordStart{start.year, start.month, start.day, 0, 0};
  r.time_basis = o.time_basis;
  r.station = stations;
  r.source_units = pieces.front().source_units;

  std::vector<std::pair<std::string, std::string>> climate_field;
  if (!o.climate.changes_nothing()) {
    report_climate(apply_climate(r, o.climate), o.climate, o.units, report);
    climate_field.emplace_back("climate", o.climate.describe());
  }

  std::string sources;
  for (const std::string& f : o.inputs) sources += (sources.empty() ? "" : ", ") + f;
  for (const std::string& doubt : record_doubts(r, r.source_units)) {
    if (o.strict) throw Error(doubt + " (strict: a doubt is an error)", sources);
    if (o.warn) o.warn(Error(doubt, sources).what());
  }
  std::vector<std::pair<std::string, std::string>> fields = {
      {"source", o.from + " " + sources + " (" + r.source_units + ")"}, {"pet", pet.description}};
  fields.insert(fields.end(), climate_field.begin(), climate_field.end());
  fields.emplace_back("made_by", "pondara_multiple rain");
  const std::string text = rainfall_file_text(r, o.units, fields);
  write_whole_file(output, text);

  double total_p = 0, total_pet = 0;
  for (double v : r.precipitation) total_p += v;
  for (double v : r.pet) total_pet += v;
  report << "Records: " << hours + 1 << " (times 0 to " << hours << " h; the last, at " << hours
         << " h, is the closing record of depth 0 that a run of rundays = " << days << " reads)\n";
  report << "Totals: precipitation " << depth_text(total_p, o.units) << ", PET "
         << depth_text(total_pet, o.units) << "\n";
  report << "Wrote " << output.string() << " (" << (o.units == UnitSystem::SI ? "mm" : "inches")
         << "; use it with rundays up to " << days << " in a batch with --units "
         << unit_system_name(o.units) << ")\n";
  return result;
}

}  // namespace pondara::rain
