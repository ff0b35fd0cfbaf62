#!/usr/bin/env bash
# A lone design-year as a whole process against its share of a 20-copy batch, and the
# start-up of a one-design 7-day batch against a plain C++ program reading the same files
# (bench/startup_floor.cpp), all four side by side in one hyperfine run. CPU time = user +
# system, medians. With CALLGRIND=1 also the instructions of each (valgrind, whole process:
# repeatable while other work shares the machine) and the page faults (perf stat).
#
# Usage: bench/time_lone_run.sh [BUILD_DIR [BEFORE_BUILD_DIR]]      (default: build)
# DESIGN=desmoines2005 times the design of BM_DesMoines2005Year (Des Moines 2005, storage
# layer and underdrain) instead of the typical design on Columbus 1993; CORE=N pins every
# command to core N with taskset (for a machine other work shares).
# With a second build (say of the commit before a change), its four commands are timed in
# the same hyperfine run, interleaved with the first's, and reported beside them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
builds=()
for b in "${1:-$root/build}" ${2:+"$2"}; do
  case $b in /*) ;; *) b=$PWD/$b ;; esac
  [[ -x $b/shell/pondara_multiple && -x $b/bench/startup_floor ]] ||
    { echo "build $b/shell/pondara_multiple and $b/bench/startup_floor first" >&2; exit 1; }
  builds+=("$b")
done
command -v hyperfine >/dev/null || { echo "hyperfine is missing: scripts/install-deps.sh" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root"/examples/rain_columbus_1993.txt "$root"/examples/rain_desmoines_2005.txt \
  "$root"/examples/soilsQAV.txt "$work"
cd "$work"
header='Rainfall\trundays\tavet\tdmin\tSrz\tSt\tNsoil\tKcz\tUrate\tCN\tEIA\tRd\n'
case ${DESIGN:-typical} in
  typical) row() { printf "rain_columbus_1993\t$1\t0.3\t15\t60\t30\t6\t0.15\t2.5\t80\t70\t8\n"; } ;;
  desmoines2005) row() { printf "rain_desmoines_2005\t$1\t0.3\t15\t90\t60\t8\t0.1\t1\t75\t50\t12\n"; } ;;
  *) echo "DESIGN is typical or desmoines2005" >&2; exit 1 ;;
esac
{ printf '1\truns\t\t\t\t\t\t\t\t\t\n'; printf "$header"; row 7; } >week.txt
{ printf '1\truns\t\t\t\t\t\t\t\t\t\n'; printf "$header"; row 365; } >year.txt
{ printf '20\truns\t\t\t\t\t\t\t\t\t\n'; printf "$header"; for _ in $(seq 20); do row 365; done; } >twenty.txt

pin=${CORE:+taskset -c $CORE }
record=$(cut -f1 year.txt | tail -1).txt
commands_of() {
  echo "$pin$1/bench/startup_floor week.txt $record soilsQAV.txt"
  for input in week year twenty; do
    echo "$pin$1/shell/pondara_multiple batch --input $input --output o --quiet --jobs 1"
  done
}
commands=()
for b in "${builds[@]}"; do mapfile -t -O "${#commands[@]}" commands < <(commands_of "$b"); done

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
hyperfine -N --warmup 5 --runs "${RUNS:-40}" --export-json times.json "${commands[@]}" >/dev/null
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "${builds[@]}" <<'PY'
import json, statistics, sys
results = json.load(open("times.json"))["results"]
kind = "median" if isinstance(results[0]["user"], list) else "mean"
def cpu(r):
    if kind == "median":
        return statistics.median(u + s for u, s in zip(r["user"], r["system"])) * 1000
    return (r["user"] + r["system"]) * 1000
for k, build in enumerate(sys.argv[1:]):
    plain, week, year, twenty = (cpu(r) for r in results[4 * k:4 * k + 4])
    share = twenty / 20
    limit = week + 1 + 1.25 * share
    print(f"{build}")
    print(f"  plain reader of the files   : {plain:7.2f} ms CPU ({kind})")
    print(f"  one-design 7-day batch      : {week:7.2f} ms   start-up over the reader {week - plain:5.2f} ms (target <= 3)")
    print(f"  lone design-year            : {year:7.2f} ms   less start-up {year - week:5.2f} ms = {(year - week) / share:4.2f} x share")
    print(f"  20 design-years, one process: {twenty:7.2f} ms   share of one {share:5.2f} ms")
    print(f"  lone year <= start-up + 1 ms + 1.25 x share = {limit:5.2f} ms: {'met' if year <= limit else 'not met'}")
PY
if [[ ${CALLGRIND:-0} == 1 ]]; then
  for cmd in "${commands[@]}"; do
    ir=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null $cmd 2>&1 |
         sed -n 's/.*Collected : \([0-9]*\).*/\1/p')
    # Through a file: the batch writes its outcome line on stderr too. Without perf the
    # count is left blank rather than ending the script or repeating the last command's.
    rm -f perf.txt
    perf stat -x, -o perf.txt -e page-faults $cmd >/dev/null 2>&1 || true
    faults=$(grep -s page-faults perf.txt | cut -d, -f1 || true)
    printf '%14s instructions %6s page faults  %s\n' "$ir" "$faults" "$cmd"
  done
fi
