// The rainfall importers' readers on any bytes: the first byte picks the format (NOAA
// hourly or 15-minute, a CSV export, a rain-gauge file, the batch's own hourly file, a design
// storm's mass curve, daily temperatures for PET) and its options (source unit,
// timestamp convention, step, what a gauge value holds and its interval); the rest is the
// file. A piece read must be whole: as many states and lines as hours, and no negative
// depth. (An infinite depth may pass here: the import refuses any hour beyond the most rain
// ever measured, naming the file and line.)

#include <cstddef>
#include <cstdint>
#include <string>

#include "input_file.h"
#include "platform/error.h"
#include "shell/rain/design_storm.h"
#include "shell/rain/pet.h"
#include "shell/rain/sources.h"

namespace {

using pondara::rain::HourlyPiece;

void check(const HourlyPiece& p) {
  const std::size_t hours = p.precip_cm.size();
  if (p.state.size() != hours || p.lines.size() != hours) __builtin_trap();
  if (!p.pet_cm.empty() && p.pet_cm.size() != hours) __builtin_trap();
  for (double d : p.precip_cm) {
    if (d < 0) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t pick = data[0];
  const pondara::fuzz::InputFile file(data + 1, size - 1);
  const std::string unit = (pick & 4) != 0 ? "mm" : "in";
  try {
    switch (pick & 3) {
      case 0:
        check(pondara::rain::read_noaa(file.path(), (pick & 8) != 0 ? 15 : 60, unit));
        break;
      case 1: {
        pondara::rain::CsvOptions o;
        if ((pick & 4) != 0) o.source_unit = "mm";  // else from the column's name
        o.stamp = (pick & 8) != 0 ? pondara::rain::Stamp::start : pondara::rain::Stamp::end;
        const char* steps[] = {"", "tips", "15", "60"};
        o.step = steps[(pick >> 4) & 3];
        if ((pick & 64) != 0) o.pet_column = "3";
        check(pondara::rain::read_csv_rain(file.path(), o));
        break;
      }
      case 2: {
        pondara::rain::GaugeOptions o;
        o.source_unit = unit;
        const pondara::rain::GaugeValue values[] = {
            pondara::rain::GaugeValue::depth, pondara::rain::GaugeValue::intensity,
            pondara::rain::GaugeValue::cumulative, pondara::rain::GaugeValue::depth};
        o.value = values[(pick >> 3) & 3];
        const int intervals[] = {1, 5, 15, 60};
        o.interval_minutes = intervals[(pick >> 5) & 3];
        check(pondara::rain::read_gauge(file.path(), o));
        break;
      }
      default:
        // The other files `rain` reads: the batch's own hourly files, a design storm's mass
        // curve, daily temperatures.
        if ((pick & 16) != 0) {
          pondara::rain::HourlyOptions o;
          if ((pick & 4) != 0) o.source_unit = "mm";      // else from the header
          if ((pick & 8) != 0) o.start_hour = 24 * 7305;  // 1990-01-01
          check(pondara::rain::read_hourly(file.path(), o));
        } else if ((pick & 4) != 0) {
          const pondara::rain::MassCurve curve = pondara::rain::read_mass_curve(file.path());
          if (!(curve.at(-1) == 0) || !(curve.at(1e9) == 1)) __builtin_trap();
        } else {
          for (const auto& [day, t] :
               pondara::rain::read_daily_temperatures(file.path(), (pick & 8) != 0)) {
            if (!(t.tmax_c >= t.tmin_c)) __builtin_trap();
          }
        }
        break;
    }
  } catch (const pondara::Error&) {
  }
  return 0;
}
