#include "shell/rain/rain_command.h"

#include <iostream>

#include "model/plausibility.h"
#include "platform/error.h"
#include "platform/exit_status.h"
#include "platform/text.h"
#include "shell/batch/number_option.h"
#include "shell/rain/design_storm.h"

namespace pondara {

namespace {

constexpr const char* kFooter = R"footer(
Writes OUTPUT.txt: a header line (column units and where the record comes from), then one
line per hour: time (h from the first day's 00:00), precipitation and PET in mm (--units si)
or inches (--units us), and a closing record, so that a run of rundays = the number of days
reads the whole period. Hours not listed by NOAA and gauge files are dry; missing, deleted
and accumulated periods are refused unless --gaps zero / --accumulations spread say what to
write. See docs/rainfall.md.

A design storm instead: --design-storm scs-ii --depth 3.0 --source-units in writes dry days,
the 24-hour storm from the day boundary after them (the type's TR-55 mass curve at whole
hours) and dry days after it; --mass-curve FILE shapes it by a CSV of hour and cumulative
fraction instead.

--from hourly reads the batch's own rainfall files (header, then time, precipitation, PET),
dates those whose header has no start= from --start (each further one after the one before
it), keeps their depths and PET, and joins several into one long record; gaps and overlaps
are refused as for the other sources.

Another climate: --monthly-factors, then --scale, then --warming DT (the hours at or above
the --heavy-percentile of the wet hours times (1 + --scaling-rate/100)^DT) change the depths
written, for any source and design storms; the header's climate= records what was done.
See docs/climate.md.

Examples:
  pondara_multiple rain --from hourly rain_columbus_1993.txt --start 1993-01-01T00:00 \
      --station "Columbus, OH" --output col_1993
  pondara_multiple rain --from hourly col_1993.txt col_1994.txt --output col_93_94 --warming 2
  pondara_multiple rain --design-storm scs-ii --depth 3.0 --source-units in --output scs2_2yr
  pondara_multiple rain --from noaa-hpd 3240_1990.csv 3240_1991.csv --output rain_1990_91 \
      --pet-temperature temps.csv --latitude 41.53
  pondara_multiple rain --from csv logger.csv --depth-column "rain (mm)" --output rain_site \
      --pet-monthly 0.5,0.8,1.5,2.6,3.6,4.4,4.8,4.1,3.0,1.8,0.9,0.5
)footer";

std::optional<rain::CivilDate> date_option(const std::string& text, const char* option) {
  if (text.empty()) return std::nullopt;
  const auto date = rain::parse_iso_date(text);
  if (!date) throw Error(std::string(option) + " takes a date YYYY-MM-DD; not '" + text + "'");
  return date;
}

// "YYYY-MM-DDTHH:MM" (or a blank for the T, or the date alone for 00:00): the hour it
// names, counted from 1970-01-01 00:00.
std::optional<std::int64_t> hour_option(const std::string& text) {
  if (text.empty()) return std::nullopt;
  const std::string t = trim(text);
  const auto date = rain::parse_iso_date(t.substr(0, 10));
  int hour = 0, minute = 0;
  bool fits = date.has_value();
  if (fits && t.size() > 10) {
    fits = t.size() == 16 && (t[10] == 'T' || t[10] == ' ') && t[13] == ':';
    for (std::size_t k : {11, 12, 14, 15}) fits = fits && t[k] >= '0' && t[k] <= '9';
    if (fits) {
      hour = (t[11] - '0') * 10 + (t[12] - '0');
      minute = (t[14] - '0') * 10 + (t[15] - '0');
      fits = hour < 24 && minute < 60;
    }
  }
  if (!fits) {
    throw Error("--start takes a date and hour YYYY-MM-DDTHH:MM (or YYYY-MM-DD for 00:00); not '" +
                text + "'");
  }
  if (minute != 0) throw Error("--start must be on a whole hour; not '" + text + "'");
  return rain::day_number(*date) * 24 + hour;
}

std::vector<double> monthly_values(const std::string& text, const char* option = "--pet-monthly") {
  std::vector<double> values;
  if (text.empty()) return values;
  std::size_t begin = 0;
  for (;;) {
    const std::size_t comma = text.find(',', begin);
    const std::string item = text.substr(begin, comma - begin);
    const std::optional<double> v = parse_number(trim(item));
    if (!v) {
      throw Error(std::string(option) + " takes 12 numbers separated by commas; not '" + item +
                  "'");
    }
    values.push_back(*v);
    if (comma == std::string::npos) break;
    begin = comma + 1;
  }
  return values;
}

}  // namespace

RainCommand::RainCommand(CLI::App& app) {
  command_ =
      app.add_subcommand("rain",
                         "Make a rainfall file from NOAA, CSV or rain-gauge records, or date "
                         "and join the batch's own hourly files");
  CLI::App& c = *command_;
  c.footer(kFooter);
  c.add_option("inputs", o_.inputs, "Input files, joined in time order");
  c.add_option("--from", o_.from, "Format of the inputs (required unless a design storm)")
      ->check(CLI::IsMember({"noaa-hpd", "noaa-15min", "csv", "gauge", "hourly"}));
  c.add_option("--design-storm", storm_.type,
               "Instead of inputs: an SCS 24-hour design storm of --depth")
      ->check(CLI::IsMember({"scs-i", "scs-ia", "scs-ii", "scs-iii"}));
  c.add_option("--mass-curve", storm_.mass_curve,
               "Instead of inputs: a design storm of --depth shaped by a CSV of hour and "
               "cumulative fraction");
  c.add_option("--depth", storm_.depth, "Design storm: its depth, in --source-units")
      ->transform(number_rule());
  c.add_option("--dry-days-before", storm_.dry_days_before,
               "Design storm: dry days before it (default 3)")
      ->transform(count_rule(0, rain::kMostDryDays));
  c.add_option("--dry-days-after", storm_.dry_days_after,
               "Design storm: dry days after it, for the pond to drain (default 3)")
      ->transform(count_rule(0, rain::kMostDryDays));
  c.add_option("--output,-o", o_.output_stem, "Stem of the rainfall file written (.txt added)")
      ->required();
  c.add_option("--units,-u", units_, "Depth unit written: si (mm) or us (inches)")
      ->check(CLI::IsMember({"si", "us"}, CLI::ignore_case))
      ->default_str("si");
  c.add_option("--source-units", o_.source_units,
               "Depth unit of the inputs (NOAA: in unless mm; csv: or named by the column)")
      ->check(CLI::IsMember({"mm", "in"}));
  c.add_option("--gaps", gaps_, "Missing or deleted hours and gaps: refuse, or write as zero")
      ->check(CLI::IsMember({"refuse", "zero"}))
      ->default_str("refuse");
  c.add_option("--accumulations", accumulations_,
               "Accumulated periods: refuse, or spread each total evenly over its hours")
      ->check(CLI::IsMember({"refuse", "spread"}))
      ->default_str("refuse");
  c.add_option("--start", start_,
               "First day written, YYYY-MM-DD (default: the first whole day); hourly: the "
               "calendar time of time 0 of the undated inputs, YYYY-MM-DDTHH:MM");
  c.add_option("--end", end_, "Day after the last written, YYYY-MM-DD (not included)");
  c.add_option("--time-basis", o_.time_basis,
               "The inputs' clock, written in the header (no time is shifted)")
      ->default_str("LST");
  c.add_option("--time-column", o_.csv.time_column, "csv: timestamp column, name or number")
      ->default_str("1");
  c.add_option("--depth-column", o_.csv.depth_column, "csv: depth column, name or number");
  c.add_option("--stamp", stamp_, "csv: a timestamp marks the end or the start of its interval")
      ->check(CLI::IsMember({"end", "start"}))
      ->default_str("end");
  c.add_option("--step", o_.csv.step,
               "csv: minutes per interval (1-60) or 'tips' for tipping-bucket times "
               "(default: from the timestamps)");
  c.add_option("--pet-column", o_.csv.pet_column, "csv: PET column, name or number");
  c.add_option("--gauge-value", gauge_value_, "gauge: what VALUE holds")
      ->check(CLI::IsMember({"depth", "intensity", "cumulative"}))
      ->default_str("depth");
  c.add_option("--interval", o_.gauge.interval_minutes, "gauge: minutes per interval (1-60)")
      ->default_str("60")
      ->transform(count_rule(1, 60));
  c.add_option("--station", o_.gauge.station,
               "gauge: the station to read from a shared file; hourly: the station named");
  c.add_option("--monthly-factors", monthly_factors_,
               "Climate: each month's depths times its factor, F1,...,F12");
  c.add_option("--scale", o_.climate.scale,
               "Climate: every depth times F (after the monthly factors)")
      ->transform(number_rule());
  c.add_option("--warming", o_.climate.warming_K,
               "Climate: warming DT [K]; the heavy hours grow (1 + rate/100)^DT")
      ->transform(number_rule());
  c.add_option("--scaling-rate", o_.climate.scaling_rate_pct,
               "Climate: growth of the heavy hours per kelvin [%/K] (default 7)")
      ->transform(number_rule());
  c.add_option("--heavy-percentile", o_.climate.heavy_percentile,
               "Climate: hours at or above this percentile of the wet hours are heavy (default "
               "95)")
      ->transform(number_rule());
  c.add_option("--pet-temperature", o_.pet_temperature,
               "PET by Hargreaves-Samani from a daily CSV: date,tmax,tmin");
  c.add_option("--temperature-units", temperature_units_, "Units of tmax and tmin")
      ->check(CLI::IsMember({"C", "F"}, CLI::ignore_case))
      ->default_str("C");
  c.add_option("--latitude", o_.latitude, "Latitude of the station [deg, north positive]")
      ->transform(number_rule());
  c.add_option("--longitude", o_.longitude,
               "Longitude [deg, east positive]; with --utc-offset places solar noon")
      ->transform(number_rule());
  c.add_option("--utc-offset", o_.utc_offset, "Hours of local standard time from UTC, e.g. -6")
      ->transform(number_rule());
  c.add_option("--pet-daily", o_.pet_daily_mm, "PET: a constant, mm/day")->transform(number_rule());
  c.add_option("--pet-monthly", pet_monthly_, "PET: mm/day for each month, M1,...,M12");
  c.add_flag("--strict", o_.strict,
             "Refuse a record whose yearly depth or largest hour does not fit its unit "
             "(inches read as mm, ...), a design storm deeper than the world's record hour "
             "or day, or a climate change far outside practice (--scale 110 for 1.1), instead "
             "of warning about it");
}

void RainCommand::check_options_apply() {
  auto only_for = [&](const char* option, const char* format) {
    if (command_->count(option) > 0 && o_.from != format) {
      throw Error(std::string(option) + " applies to --from " + format + ", not to --from " +
                  o_.from);
    }
  };
  for (const char* option :
       {"--time-column", "--depth-column", "--stamp", "--step", "--pet-column"})
    only_for(option, "csv");
  for (const char* option : {"--gauge-value", "--interval"}) only_for(option, "gauge");
  if (command_->count("--station") > 0 && o_.from != "gauge" && o_.from != "hourly") {
    throw Error("--station applies to --from gauge or hourly, not to --from " + o_.from);
  }
  if (command_->count("--temperature-units") > 0 && o_.pet_temperature.empty()) {
    throw Error("--temperature-units applies to --pet-temperature");
  }
}

ClimateChange RainCommand::climate() const {
  for (const char* option : {"--scaling-rate", "--heavy-percentile"}) {
    if (command_->count(option) > 0 && command_->count("--warming") == 0) {
      throw Error(std::string(option) + " applies to --warming");
    }
  }
  ClimateChange c = o_.climate;
  c.monthly = monthly_values(monthly_factors_, "--monthly-factors");
  c.check();
  // Factors typed as percentages and percentages typed as fractions run, and write a record
  // of another planet's climate or none changed at all.
  std::vector<std::string> doubts;
  const std::string meant_factor = " (a percentage typed as the factor? 1.1 for 10 % more rain)";
  const std::string above = " a factor above " + short_number(Plausibility::most_rain_scale);
  for (std::size_t m = 0; m < c.monthly.size(); ++m) {
    if (c.monthly[m] > Plausibility::most_rain_scale) {
      doubts.push_back("--monthly-factors: " + short_number(c.monthly[m]) + " for month " +
                       std::to_string(m + 1) + " is" + above + meant_factor);
      break;
    }
  }
  if (c.scale > Plausibility::most_rain_scale)
    doubts.push_back("--scale " + short_number(c.scale) + ":" + above + meant_factor);
  if (c.warming_K > Plausibility::most_warming_K) {
    doubts.push_back("--warming " + short_number(c.warming_K) + " K: a warming of more than " +
                     short_number(Plausibility::most_warming_K) +
                     " K is beyond every projection (a temperature typed for its change?)");
  }
  if (command_->count("--scaling-rate") > 0 && c.scaling_rate_pct > 0 && c.scaling_rate_pct < 1) {
    doubts.push_back("--scaling-rate " + short_number(c.scaling_rate_pct) +
                     " %/K: a fraction? the rate is a percentage (7 for 7 %/K)");
  }
  if (command_->count("--heavy-percentile") > 0 && c.heavy_percentile > 0 &&
      c.heavy_percentile <= 1) {
    doubts.push_back("--heavy-percentile " + short_number(c.heavy_percentile) +
                     ": a fraction? the percentile is in % of the wet hours (95 for the 95th)");
  }
  for (const std::string& doubt : doubts) {
    if (o_.strict) throw Error(doubt + " (strict: a doubt is an error)");
    std::cerr << "pondara_multiple: warning: " << doubt << "\n";
  }
  return c;
}

bool RainCommand::design_storm() const {
  return command_->count("--design-storm") > 0 || command_->count("--mass-curve") > 0;
}

int RainCommand::run_design_storm() {
  for (const char* option :
       {"--from",     "--gaps",       "--accumulations",   "--start",
        "--end",      "--time-basis", "--time-column",     "--depth-column",
        "--stamp",    "--step",       "--pet-column",      "--gauge-value",
        "--interval", "--station",    "--pet-temperature", "--temperature-units",
        "--latitude", "--longitude",  "--utc-offset",      "--pet-monthly"}) {
    if (command_->count(option) > 0) {
      throw Error(std::string(option) + " applies to imported records, not to a design storm");
    }
  }
  if (!o_.inputs.empty())
    throw Error("a design storm reads no input files: '" + o_.inputs[0] + "'");
  if (command_->count("--depth") == 0) throw Error("a design storm needs --depth D");
  storm_.climate = climate();
  storm_.source_units = o_.source_units;
  storm_.pet_daily_mm = o_.pet_daily_mm;
  storm_.units = o_.units;
  storm_.output_stem = o_.output_stem;
  storm_.strict = o_.strict;
  storm_.warn = [](const std::string& w) {
    std::cerr << "pondara_multiple: warning: " << w << "\n";
  };
  rain::write_design_storm(storm_, std::cout);
  std::cout.flush();
  return kExitSuccess;
}

std::string RainCommand::missing_option() const {
  if (design_storm()) return {};  // its own checks name what does not apply first
  if (o_.from.empty()) return "--from is required (or --design-storm / --mass-curve)";
  if (o_.inputs.empty()) return "inputs are required: the files to import";
  return {};
}

int RainCommand::run() {
  // An import without --from or inputs is a usage error, as when the option parser required
  // them; it cannot now, since a design storm needs neither.
  if (const std::string missing = missing_option(); !missing.empty()) {
    std::cerr << "pondara_multiple: error: " << missing << "\n";
    return kExitUsage;
  }
  try {
    o_.units = *parse_unit_system(units_);
    if (design_storm()) return run_design_storm();
    for (const char* option : {"--depth", "--dry-days-before", "--dry-days-after"}) {
      if (command_->count(option) > 0) {
        throw Error(std::string(option) + " applies to --design-storm or --mass-curve");
      }
    }
    check_options_apply();
    o_.gaps = gaps_ == "zero" ? rain::GapRule::zero : rain::GapRule::refuse;
    o_.accumulations = accumulations_ == "spread" ? rain::AccumulationRule::spread
                                                  : rain::AccumulationRule::refuse;
    o_.climate = climate();
    o_.time_basis_given = command_->count("--time-basis") > 0;
    if (o_.from == "hourly") {
      o_.hourly_start = hour_option(start_);
    } else {
      o_.start = date_option(start_, "--start");
    }
    o_.end = date_option(end_, "--end");
    o_.csv.stamp = stamp_ == "start" ? rain::Stamp::start : rain::Stamp::end;
    o_.gauge.value = gauge_value_ == "intensity"    ? rain::GaugeValue::intensity
                     : gauge_value_ == "cumulative" ? rain::GaugeValue::cumulative
                                                    : rain::GaugeValue::depth;
    o_.pet_monthly_mm = monthly_values(pet_monthly_);
    o_.fahrenheit = temperature_units_ == "F" || temperature_units_ == "f";
    o_.warn = [](const std::string& w) { std::cerr << "pondara_multiple: warning: " << w << "\n"; };
    rain::import_rain(o_, std::cout);
    std::cout.flush();
    return kExitSuccess;
  } catch (const std::exception& e) {
    return report_failure(e);
  }
}

}  // namespace pondara
