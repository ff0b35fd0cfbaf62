#!/usr/bin/env bash
# Regenerates the example plots of docs/plots.md in docs/plots/, drawn offscreen (no
# display needed) by the program's own plot command from batches of the bundled example:
#   - the hydrograph of run 2 of examples/designs.txt (Des Moines 1990), the whole year and
#     its wettest fortnight in June;
#   - a small design study: that design with facilities of 4 to 20 % of the tributary area
#     on three native soils, its summary copied into a CSV table, overflows per year
#     against Rd with a target of 2.
#
#   scripts/example-plots.sh [build-dir]      (default: build-gui)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-gui}")
out=$root/docs/plots

if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DPONDARA_BUILD_BENCH=OFF -DPONDARA_BUILD_TESTS=OFF
fi
cmake --build "$build" --target pondara_multiple
program=$build/shell/pondara_multiple

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root"/examples/*.txt "$work"/
mkdir -p "$out"
cd "$work"

"$program" batch --input designs --output example --details --quiet
# The example's records are hourly from 1 January, local standard time (examples/README.md).
"$program" plot hourly example_2_WB.txt --start "1990-01-01 00:00" --rainfall rain_desmoines_1990.txt --output "$out/hydrograph_year.png"
"$program" plot hourly example_2_WB.txt --start "1990-01-01 00:00" --rainfall rain_desmoines_1990.txt \
  --from 1990-06-08T08:00 --to 1990-06-25 \
  --output "$out/hydrograph_june.png"

# The study: run 2's design, Rd from 4 to 20 %, on sandy loam (3), loam (4) and clay loam
# (7) with their conductivities from the example.
{
  # The first line has as many fields as the others (docs/file-formats.md).
  printf '21\truns\t\t\t\t\t\t\t\t\t\n'
  printf 'Rainfall\trundays\tavet\tdmin\tSrz\tSt\tNsoil\tKcz\tUrate\tCN\tEIA\tRd\n'
  for soil in "3 1.09" "4 0.34" "7 0.1"; do
    read -r n k <<<"$soil"
    for rd in 4 6 8 10 12 15 20; do
      printf 'rain_desmoines_1990\t365\t0.3\t15\t60\t30\t%s\t%s\t0\t75\t50\t%s\n' "$n" "$k" "$rd"
    done
  done
} >study.txt
"$program" batch --input study --output study_summary --quiet
# The summary's numbers as printed, under names with units: Rd, Texture (the soil number),
# Kn, Runoff, maxpond and Overflows (a 365-day run: overflows per year).
awk -F'\t' 'NR == 1 { print "Rd[%],Nsoil,Kn[cm/h],Runoff[cm],maxpond[h],overflows_per_year"; next }
            NF == 18 { for (i = 1; i <= NF; ++i) gsub(/ /, "", $i); print $9 "," $4 "," $5 "," $12 "," $17 "," $18 }' \
  study_summary.txt >"$out/example_study.csv"
"$program" plot study "$out/example_study.csv" --x Rd --y overflows_per_year --group Nsoil \
  --target 2 --output "$out/study_overflows.png"
"$program" plot study "$out/example_study.csv" --x Rd --y Runoff --group Nsoil \
  --output "$out/study_runoff.png"

# The report of a sizing of the school lot (examples/site.csv, docs/studies.md) on two soils,
# with and without an underdrain, for three rules of a code (the design storm as a third
# record), and a picture of its first page for docs/reports.md and the README: headless
# Chromium renders the page, ImageMagick cuts page one out.
sed 's/rain_desmoines_2005.txt,/rain_desmoines_2005.txt;scs2_2yr.txt,/' "$root"/examples/site.csv \
  >"$work"/site.csv
"$program" rain --design-storm scs-ii --depth 3.0 --source-units in --output scs2_2yr >/dev/null
"$program" sweep site.csv --vary Nsoil=4,5 --vary Urate=0,1.3 --output options.csv
rules=(--target 'max_overflows_in_a_year<=2' --target 'p90_storm_capture_pct>=100'
       --target 'drawdown_h<=48')
"$program" size options.csv "${rules[@]}" --output sizing.csv
"$program" report sizing.csv "${rules[@]}" --design school_lot_Nsoil5_Urate1.3 \
  --title "School lot, Des Moines: sizing the rain garden" --output sizing.html
if command -v chromium >/dev/null && command -v convert >/dev/null; then
  chromium --headless --disable-gpu --hide-scrollbars $( ((EUID == 0)) && echo --no-sandbox) \
    --window-size=1000,6000 --screenshot="$work/report_full.png" "file://$work/sizing.html" \
    >/dev/null 2>&1
  convert "$work/report_full.png" -crop 1000x760+0+0 +repage "$root/docs/report.png"
else
  echo "docs/report.png left as it was: it needs chromium and ImageMagick's convert" >&2
fi
echo "wrote $out"
