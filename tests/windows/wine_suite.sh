#!/usr/bin/env bash
# pondara_multiple.exe under Wine against the native Linux program:
#
#   wine_suite.sh WINDOWS_EXE LINUX_EXE [SCREENSHOT.png]
#
# WINDOWS_EXE is a cross-built pondara_multiple.exe with its layout file beside it,
# LINUX_EXE the native build of the same sources.
#  1. Batches from the command line: the example batch in SI and US units with --details;
#     the summary, every run's report and hourly water balance, and the echo on stdout must
#     match the Linux program's (compare_outputs.py says what may differ and why). Then every
#     other command (rain, run, sweep, size, uncertainty, report) on the examples, its files,
#     stdout and stderr against the Linux program's, and plot refused by this build.
#  2. The Win32 window under Xvfb: it opens from the layout file with every control of it,
#     the background rule takes its Windows branch (white), and a batch started through the
#     window function's callback path (--test-batch, see shell/window/window_main.cpp) writes the
#     same summary as the command line; the Report button's call then writes the batch's
#     report and the status line names it. With SCREENSHOT, the window is photographed after
#     that batch.
#  3. Without a layout file beside the program or in the current directory no window
#     opens and the program says where it looked.
# One fresh Wine prefix and one X server serve the whole suite.
set -uo pipefail

if (($# < 2 || $# > 3)); then
  echo "usage: $0 WINDOWS_EXE LINUX_EXE [SCREENSHOT.png]" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
win_exe=$(realpath "$1")
linux_exe=$(realpath "$2")
screenshot=${3:+$(realpath -m "$3")}
layout=$(dirname "$win_exe")/pondara_multiple.fig
for f in "$win_exe" "$linux_exe" "$layout"; do
  [[ -f $f ]] || { echo "wine_suite.sh: $f is missing" >&2; exit 2; }
done

# The display comes first: the whole suite runs inside one xvfb-run.
if [[ -z ${PONDARA_SUITE_DISPLAY:-} ]]; then
  command -v xvfb-run >/dev/null || {
    echo "wine_suite.sh: xvfb-run is missing (scripts/install-windows-deps.sh)" >&2
    exit 1
  }
  PONDARA_SUITE_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

if ! wine=$("$root/tests/installer/wine_suite.sh" --loader "$win_exe"); then
  echo "wine_suite.sh: this machine's Wine cannot start $win_exe" >&2
  exit 1
fi
wineserver=$(dirname "$wine")/wineserver
[[ -x $wineserver ]] || wineserver=$(command -v wineserver)

work=$(mktemp -d "${TMPDIR:-/tmp}/pondara-wine.XXXXXX")
work=$(cd "$work" && pwd -P)
export WINEPREFIX=$work/prefix
export WINELOADER=$wine
export WINEDEBUG=-all
export WINEDLLOVERRIDES='mscoree,mshtml='
# shellcheck disable=SC2317  # called by the trap
cleanup() {
  "$wineserver" -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "pondara_multiple under Wine ($wine, display $DISPLAY): $win_exe"
started=$SECONDS
if ! "$wine" wineboot -i >"$work/wineboot.log" 2>&1; then
  echo "wine_suite.sh: creating the Wine prefix failed:" >&2
  cat "$work/wineboot.log" >&2
  exit 1
fi
"$wineserver" -w
"$wineserver" -p
echo "Wine prefix ready after $((SECONDS - started)) s"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

example_dir() {
  mkdir -p "$1"
  cp "$root"/examples/*.txt "$1"/
}

# --- 1. Command-line batches --------------------------------------------------------------
#   name       run-definition stem   units
batch_cases=(
  "si          designs               si"
  "us          designs_us            us"
)
for entry in "${batch_cases[@]}"; do
  read -r name stem units <<<"$entry"
  linux=$work/batch-$name/linux
  windows=$work/batch-$name/windows
  example_dir "$linux"
  example_dir "$windows"
  args=(batch --input "$stem" --output out --units "$units" --details --jobs 1 --echo)
  if ! (cd "$linux" && "$linux_exe" "${args[@]}" >echo.txt 2>stderr.txt); then
    fail "$name batch: the Linux program failed: $(cat "$linux/stderr.txt")"
    continue
  fi
  if ! (cd "$windows" && "$wine" "$win_exe" "${args[@]}" >echo.txt 2>stderr.txt); then
    fail "$name batch: the Windows program failed: $(tr -d '\r' <"$windows/stderr.txt")"
    continue
  fi
  mapfile -t written < <(cd "$linux" && ls out*.txt)
  mapfile -t written_win < <(cd "$windows" && ls out*.txt)
  if [[ "${written[*]}" != "${written_win[*]}" ]]; then
    fail "$name batch: Linux wrote ${written[*]}, Windows ${written_win[*]}"
    continue
  fi
  # stdout is a text stream on Windows too: CRLF, like the files.
  echo "$name batch: ${#written[@]} files and the echo"
  if "$here/compare_outputs.py" "$linux" "$windows" "${written[@]}" echo.txt; then
    pass "$name batch matches the Linux build"
  else
    fail "$name batch differs from the Linux build beyond the printed precision"
  fi
done

# --- 1b. Every other command ---------------------------------------------------------------
# Each case runs one command line on both programs, in fresh copies of examples/ or of the
# folder an earlier case's Linux program left (a report then reads the very tables the
# Linux study wrote, so that it is compared on the same bytes). Both must succeed, write the
# same files, and the files named must match (compare_outputs.py: text files and the
# program's stdout and stderr in CRLF; those after --lf, which the program writes byte for
# byte, as they are). Short cases: the example's designs and one or two years of rain.
#   name | starts from | files compared | command line (no blanks inside an argument)
command_cases=(
  "rain|examples|--lf rain_noaa_1990.txt|rain --from noaa-hpd noaa_desmoines_1990.csv --output rain_noaa_1990 --pet-monthly 0.7,1.0,1.8,3.0,3.8,4.8,4.6,4.3,3.5,2.1,1.2,0.5"
  "storm|examples|--lf scs2.txt|rain --design-storm scs-ii --depth 3.0 --source-units in --output scs2"
  "run|examples|details/* --lf results.csv years.csv|run designs.csv --output results.csv --per-year years.csv --details details --jobs 1"
  "sweep|examples|--lf sizes.csv|sweep site.csv --vary Rd=4:20:4 --vary Nsoil=4,5 --output sizes.csv"
  "size|examples|--lf sizing.csv|size site.csv --target overflows_per_year<=2 --output sizing.csv --jobs 1"
  "uncertainty|examples|--lf samples.csv summary.csv|uncertainty site.csv --uncertain Kcz=lognormal(auto,3) --samples 8 --seed 7 --output samples.csv --summary summary.csv --jobs 1"
  "report-run|run|--lf results.html|report results.csv --per-year years.csv --details details --output results.html --jobs 1"
  "report-size|size|--lf sizing.html|report sizing.csv --target overflows_per_year<=2 --output sizing.html --jobs 1"
  "report-uncertainty|uncertainty|--lf summary.html|report summary.csv --uncertain Kcz=lognormal(auto,3) --samples 8 --seed 7 --output summary.html --jobs 1"
)
commands_started=$SECONDS
for entry in "${command_cases[@]}"; do
  IFS='|' read -r name from files line <<<"$entry"
  read -ra args <<<"$line"
  linux=$work/command-$name/linux
  windows=$work/command-$name/windows
  for side in "$linux" "$windows"; do
    if [[ $from == examples ]]; then
      mkdir -p "$side" && cp "$root"/examples/* "$side"/
    else
      mkdir -p "$side" && cp -r "$work/command-$from/linux/." "$side"/
    fi
  done
  if ! (cd "$linux" && "$linux_exe" "${args[@]}" >stdout.txt 2>stderr.txt); then
    fail "$name: the Linux program failed: $(cat "$linux/stderr.txt")"
    continue
  fi
  if ! (cd "$windows" && "$wine" "$win_exe" "${args[@]}" >stdout.txt 2>stderr.txt); then
    fail "$name: the Windows program failed: $(tr -d '\r' <"$windows/stderr.txt")"
    continue
  fi
  folder=$(cd "$linux" && find . -type f | sort)
  folder_win=$(cd "$windows" && find . -type f | sort)
  if [[ $folder != "$folder_win" ]]; then
    fail "$name: Linux and Windows wrote different files: $(diff <(echo "$folder") <(echo "$folder_win") | grep '^[<>]' | tr '\n' ' ')"
    continue
  fi
  # The file list's globs are the Linux side's files.
  read -ra compared <<<"$files"
  mapfile -t compared < <(cd "$linux" && for f in "${compared[@]}"; do
    if [[ $f == --lf ]]; then echo "$f"; else compgen -G "$f" || echo "$f"; fi
  done)
  echo "$name: ${args[0]}, $(wc -l <<<"$folder") files in the folder"
  if "$here/compare_outputs.py" "$linux" "$windows" stdout.txt stderr.txt "${compared[@]}"; then
    pass "$name matches the Linux build"
  else
    fail "$name differs from the Linux build beyond the documented differences"
  fi
done

# This build draws no plots: the command says so and writes nothing.
plot_dir=$work/command-run/windows
if [[ -f $plot_dir/details/loam_wet_WB.txt ]]; then
  (cd "$plot_dir" && "$wine" "$win_exe" plot hourly details/loam_wet_WB.txt --output p.png \
    >plot.out 2>plot.err)
  status=$?
  message=$(tr -d '\r' <"$plot_dir/plot.err")
  if [[ $status == 1 && $message == *"this build draws no plots (they need the Qt build)"* &&
    ! -e $plot_dir/p.png ]]; then
    pass "plot: refused by name, nothing written"
  else
    fail "plot: status $status, message '$message'"
  fi
fi

echo "the other commands took $((SECONDS - commands_started)) s"

# --- 2. The window -----------------------------------------------------------------------
window_dir=$work/window
example_dir "$window_dir"
(cd "$window_dir" && "$linux_exe" batch --input designs --output cli_summary --units si --quiet \
  >/dev/null 2>&1) || fail "window: the Linux reference batch failed"

# The window stays open until a line arrives on its standard input: the screenshot is
# taken in between.
fifo=$work/close-window
mkfifo "$fifo"
(cd "$window_dir" && exec "$wine" "$win_exe" --test-batch designs window_summary 1 \
  <"$fifo" >window.log 2>window.err) &
window_pid=$!
exec 3>"$fifo"
# Waits for the end of the batch and its report, or of the program; the deadline only
# guards a hang.
for ((i = 0; i < 600; i++)); do
  grep -qE '^(report:|batch: failed)' "$window_dir/window.log" 2>/dev/null && break
  kill -0 "$window_pid" 2>/dev/null || break
  sleep 0.5
done
if [[ -n $screenshot ]] && grep -q '^batch: summary written' "$window_dir/window.log"; then
  # The pointer rests where Xvfb put it, over the window: let the tooltip it raised time
  # out (5 s) before the picture.
  sleep 6
  # The program is told to close only after the picture: what it shows is the result.
  if xwd -root -silent | convert xwd:- -trim +repage "$screenshot"; then
    echo "screenshot: $screenshot"
  else
    fail "window: the screenshot failed"
  fi
fi
echo >&3
exec 3>&-
wait "$window_pid"
status=$?
log=$(tr -d '\r' <"$window_dir/window.log")

[[ $status == 0 ]] || fail "window: exit status $status; $(tr -d '\r' <"$window_dir/window.err")"
expected_tags=$(jq -r '[.controls[].tag] | join(" ")' "$layout")
if grep -qxF "controls: $expected_tags" <<<"$log"; then
  pass "window: built from the layout file with its $(wc -w <<<"$expected_tags") controls"
else
  fail "window: the controls are not the layout's: $(grep '^controls:' <<<"$log")"
fi
expected_title=$(jq -r '.window.title' "$layout")
grep -qxF "window: MainWindow \"$expected_title\"" <<<"$log" ||
  fail "window: the title is not the layout's: $(grep '^window:' <<<"$log")"
if grep -qx 'background Input: 255 255 255' <<<"$log"; then
  pass "window: the background rule takes its Windows branch (white)"
else
  fail "window: $(grep '^background Input' <<<"$log") is not white"
fi
if [[ -f $window_dir/window_summary.txt ]] &&
  tr -d '\r' <"$window_dir/window_summary.txt" | cmp -s - "$window_dir/cli_summary.txt"; then
  pass "window: the callback path's batch wrote the command line's summary"
else
  fail "window: the summary of the window's batch differs from the command line's ($log)"
fi

# The table: units in the titles, the design columns hidden by the ShowInputs box, a picked
# run's hourly file (written because --test-batch ticks 'Write details') named in the pane,
# which draws no plot in this build.
expected_titles="titles: Rainfall; Sd [cm]; Sr [cm]; St [cm]; Texture; Kn [cm/h]; Ku [cm/h]; CN; EIA [%];"
expected_titles+=" Rd [%]; Precip [cm]; Runon [cm]; Runoff [cm]; Evap [cm]; Recharge [cm]; Drain [cm];"
expected_titles+=" Stayon [cm]; maxpond [h]; Overflows;"
if grep -qxF "$expected_titles" <<<"$log"; then
  pass "window: the table's column titles carry the units"
else
  fail "window: the table's titles are $(grep '^titles:' <<<"$log")"
fi
if grep -qx 'shown: 0 10 11 12 13 14 15 16 17 18' <<<"$log" && grep -qx 'rows: 8' <<<"$log"; then
  pass "window: the results are shown, the design columns hidden, one row per run"
else
  fail "window: $(grep -E '^(shown|rows):' <<<"$log" | tr '\n' ' ')"
fi
if grep -qx 'picked: 2' <<<"$log" && grep -q '^plot: The hours of this run are in window_summary_2_WB.txt (8760 rows)' <<<"$log" &&
  [[ -f $window_dir/window_summary_2_WB.txt && -f $window_dir/window_summary_8.txt ]]; then
  pass "window: 'Write details' wrote the runs' files, and a picked run names its hourly file"
else
  fail "window: details or the picked run: $(grep -E '^(picked|plot):' <<<"$log" | tr '\n' ' ')"
fi

# The report of the batch: written beside the summary, named on the status line (this
# window opens no browser), with the picked run's hydrograph from its hourly file.
report_file=$window_dir/window_summary_report.html
if grep -qx 'report: written window_summary_report.html' <<<"$log" &&
  grep -q '^status: Report written to window_summary_report.html.*; open it in a web browser\.$' <<<"$log" &&
  [[ -f $report_file ]] && grep -q '<section id="reproducibility">' "$report_file" &&
  grep -q 'Design <b>window_summary_2</b>, from the hourly files in' "$report_file"; then
  pass "window: the Report button wrote the batch's report and the status line names it"
else
  fail "window: the report: $(grep -E '^(report|status):' <<<"$log" | tr '\n' ' ')"
fi

# --- 3. No layout file --------------------------------------------------------------------
bare=$work/bare
mkdir -p "$bare/program" "$bare/cwd"
cp "$win_exe" "$bare/program/"
(cd "$bare/cwd" && "$wine" "$bare/program/$(basename "$win_exe")" </dev/null >out.txt 2>err.txt)
status=$?
message=$(tr -d '\r' <"$bare/cwd/err.txt")
if [[ $status == 1 && $message == *"the layout file pondara_multiple.fig was found in none of"* ]]; then
  pass "no layout file: no window, and the message names where it looked"
else
  fail "no layout file: status $status, message '$message'"
fi

echo "pondara_multiple Wine suite took $((SECONDS - started)) s"
if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
