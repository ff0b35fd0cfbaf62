#!/usr/bin/env bash
# Times whole batches of pondara_multiple and measures their peak memory:
#   - a 200-run batch (5 native soils x 4 facility areas x 5 storage depths x 2 underdrain
#     rates, one year each, over the three bundled records) with --jobs 1, --jobs 2 and,
#     when the program was built with MPI, under mpirun -np 2 (and an almost empty batch
#     under mpirun, for its start-up cost);
#   - peak memory of the 200-run batch and of the same designs ten times over (2000 runs);
#   - a single 50-year run on a record made by repeating the bundled years with continuous
#     times (written to a scratch directory, never to the source tree).
# It also checks that every variant writes the same summary.
#
# Usage: bench/time_batches.sh [BUILD_DIR]      (default: build)
# Environment: RUNS (timed rounds, default 5); MPIRUN_FLAGS (extra mpirun options, e.g.
# "--mca pml ob1" to skip probing for network devices on a single machine).
# Times with hyperfine when installed, else /usr/bin/time; peak memory always comes from
# /usr/bin/time -v (Debian package "time", installed by scripts/install-deps.sh).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
case $build in /*) ;; *) build=$PWD/$build ;; esac
exe=$build/shell/pondara_multiple
bench=$build/bench/pondara_bench
runs=${RUNS:-5}
[[ -x $exe ]] || { echo "no $exe: build first (cmake --build $build)" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "/usr/bin/time is missing: run scripts/install-deps.sh" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root"/examples/*.txt "$work"
cd "$work"

# --- Inputs ----------------------------------------------------------------------------

# shellcheck source=bench/batch_designs.sh
. "$root/bench/batch_designs.sh"
make_designs designs200 1
make_designs designs2000 10

# 50 years of hourly rain: the three bundled years in turn, times running on.
awk 'BEGIN { OFS = "\t"; print "time_h", "precip_mm", "pet_mm" }
     FNR == 1 { next }
     FNR <= 8762 { p[FILENAME, FNR - 2] = $2; e[FILENAME, FNR - 2] = $3 }
     END {
       split("rain_desmoines_1990.txt rain_columbus_1993.txt rain_desmoines_2005.txt", years, " ")
       for (h = 0; h <= 50 * 8760; h++) {
         y = int(h / 8760); if (h == 50 * 8760) y = 49
         file = years[y % 3 + 1]; k = h - y * 8760
         print h, p[file, k], e[file, k]
       }
     }' rain_desmoines_1990.txt rain_columbus_1993.txt rain_desmoines_2005.txt > rain_50years.txt
printf '1\truns\t\t\t\t\t\t\t\t\t\nRainfall\trundays\tavet\tdmin\tSrz\tSt\tNsoil\tKcz\tUrate\tCN\tEIA\tRd\n' > fifty.txt
printf 'rain_50years\t18250\t0.3\t15\t60\t30\t6\t0.15\t2.5\t80\t50\t8\n' >> fifty.txt
head -3 designs200.txt | sed '1s/^200/1/; 3s/\t365\t/\t30\t/' > tiny.txt

mpirun_cmd=""
if command -v mpirun > /dev/null && [[ -e $(dirname "$exe")/pondara_multiple_mpi.so ]]; then
  mpirun_cmd="mpirun -np 2"
  if mpirun --version 2>&1 | grep -qE "Open MPI|OpenRTE"; then
    mpirun_cmd+=" --oversubscribe"
    [[ $EUID -eq 0 ]] && mpirun_cmd+=" --allow-run-as-root"
  fi
  mpirun_cmd+=" ${MPIRUN_FLAGS:-}"
fi

echo "== Machine"
echo "$(nproc) hardware threads; $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo

# --- Whole batches -----------------------------------------------------------------------

names=("jobs 1" "jobs 2")
cmds=("$exe batch --input designs200 --output s_jobs1 --quiet --jobs 1"
      "$exe batch --input designs200 --output s_jobs2 --quiet --jobs 2")
if [[ -n $mpirun_cmd ]]; then
  names+=("mpirun -np 2" "mpirun -np 2, 1-run batch")
  cmds+=("$mpirun_cmd $exe batch --input designs200 --output s_mpi2 --quiet --jobs 1"
         "$mpirun_cmd $exe batch --input tiny --output s_tiny --quiet --jobs 1")
fi

# Rounds of one run of every variant in turn, so that a machine whose speed drifts (a shared
# virtual machine) slows all variants alike; speed-ups are medians of per-round ratios.
time_round() {  # prints one line per variant: its index and wall time [s]
  if command -v hyperfine > /dev/null; then
    hyperfine -N --runs 1 --export-json round.json "${cmds[@]}" > /dev/null 2>&1
    python3 -c '
import json
for i, r in enumerate(json.load(open("round.json"))["results"]):
    print(i, r["times"][0])'
  else
    local i
    for i in "${!cmds[@]}"; do
      # The command is split into words on purpose.
      # shellcheck disable=SC2086
      /usr/bin/time -f %e -o wall.txt ${cmds[i]} > /dev/null 2>&1
      echo "$i $(tail -1 wall.txt)"
    done
  fi
}
time_round > /dev/null  # warm-up: files in the page cache
for ((round = 0; round < runs; round++)); do time_round; done > rounds.txt

echo "== 200-run batch (one year each), wall time, $runs rounds"
NAMES=$(printf '%s\n' "${names[@]}") python3 - rounds.txt <<'PY'
import os, statistics, sys
names = os.environ["NAMES"].splitlines()
t = {}
for line in open(sys.argv[1]):
    i, s = line.split()
    t.setdefault(int(i), []).append(float(s))
print("%-28s %10s %10s %10s %9s" % ("variant", "median [s]", "min [s]", "runs/s", "speed-up"))
for i, name in enumerate(names):
    n = 1 if "1-run" in name else 200
    ratio = statistics.median(a / b for a, b in zip(t[0], t[i]))
    print("%-28s %10.3f %10.3f %10.1f %9s" % (name, statistics.median(t[i]), min(t[i]),
          n / statistics.median(t[i]), "%.2fx" % ratio if n == 200 else "-"))
if len(names) == 4:
    beyond = [a / (m - f) for a, m, f in zip(t[0], t[2], t[3])]
    print("mpirun -np 2 beyond its start-up (%.3f s): %.1f runs/s, %.2fx jobs 1" % (
        statistics.median(t[3]), 200 / statistics.median(m - f for m, f in zip(t[2], t[3])),
        statistics.median(beyond)))
PY
for s in s_jobs2 ${mpirun_cmd:+s_mpi2}; do
  cmp s_jobs1.txt "$s.txt" || { echo "$s.txt differs from the --jobs 1 summary" >&2; exit 1; }
done
echo "summaries of every variant: identical"
echo

# --- Peak memory -------------------------------------------------------------------------

peak() {  # peak resident set size [MB] of a command, from /usr/bin/time -v
  /usr/bin/time -v "$@" 2>&1 > /dev/null | awk -F: '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }'
}
echo "== Peak memory (maximum resident set size)"
printf "%-40s %8s\n" "batch" "MB"
printf "%-40s %8s\n" "200 runs, --jobs 1" "$(peak "$exe" batch --input designs200 --output m1 --quiet --jobs 1)"
printf "%-40s %8s\n" "2000 runs, --jobs 1" "$(peak "$exe" batch --input designs2000 --output m2 --quiet --jobs 1)"
printf "%-40s %8s\n" "200 runs, --jobs 2" "$(peak "$exe" batch --input designs200 --output m3 --quiet --jobs 2)"
printf "%-40s %8s\n" "2000 runs, --jobs 2" "$(peak "$exe" batch --input designs2000 --output m4 --quiet --jobs 2)"
if [[ -n $mpirun_cmd ]]; then
  ranks=$($mpirun_cmd /usr/bin/time -v "$exe" batch --input designs200 --output m5 --quiet --jobs 1 2>&1 > /dev/null |
    awk -F: '/Maximum resident set size/ { printf "%s%.1f", sep, $2 / 1024; sep = " / " }')
  printf "%-40s %8s\n" "200 runs, mpirun -np 2 (per rank)" "$ranks"
fi
echo

# --- A 50-year run -----------------------------------------------------------------------

echo "== One run over 50 years ($(($(wc -l < rain_50years.txt) - 1)) hourly records)"
/usr/bin/time -v "$exe" batch --input fifty --output s50 --quiet 2> fifty.log > /dev/null
awk -F': ' '/Elapsed \(wall clock\)/ { print "wall time: " $2 }
            /Maximum resident set size/ { printf "peak memory: %.1f MB\n", $2 / 1024 }' fifty.log
if [[ -x $bench ]]; then
  echo "reading the record against running it (benchmark, CPU time):"
  "$bench" --benchmark_filter='FiftyYears' --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true 2> /dev/null | grep -E 'median'
fi
echo
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
