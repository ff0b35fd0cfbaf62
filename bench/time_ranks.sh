#!/usr/bin/env bash
# Two MPI ranks against one process on a study large enough for ranks to pay: 2,000
# one-year runs (the 200 designs of bench/time_batches.sh ten times over, on the three
# bundled records), timed in alternating rounds with hyperfine, and the summaries compared
# byte for byte. Both variants are pinned to the same CORES (default 0,1) with taskset, so
# that other work on a shared machine takes from both alike; the load average is printed
# before and after.
#
# Usage: bench/time_ranks.sh [BUILD_DIR]      (default: build)
# Environment: RUNS (rounds, default 5); CORES (taskset list, default 0,1; empty: no pinning);
# REPEAT (times the 200 designs, default 10); MPIRUN_FLAGS (extra mpirun options).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
case $build in /*) ;; *) build=$PWD/$build ;; esac
exe=$build/shell/pondara_multiple
runs=${RUNS:-5}
repeat=${REPEAT:-10}
cores=${CORES-0,1}
[[ -x $exe ]] || { echo "no $exe: build first (cmake --build $build)" >&2; exit 1; }
[[ -e $(dirname "$exe")/pondara_multiple_mpi.so ]] || { echo "$exe was built without MPI" >&2; exit 1; }
command -v mpirun >/dev/null || { echo "mpirun is missing (Debian openmpi-bin)" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "hyperfine is missing: scripts/install-deps.sh" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root"/examples/rain_*.txt "$root"/examples/soilsQAV.txt "$work"
cd "$work"

# The designs of bench/time_batches.sh, `repeat` times over.
# shellcheck source=bench/batch_designs.sh
. "$root/bench/batch_designs.sh"
make_designs study "$repeat"
runs_in_study=$(head -1 study.txt | cut -f1)

mpirun_cmd="mpirun -np 2"
if mpirun --version 2>&1 | grep -qE "Open MPI|OpenRTE"; then
  mpirun_cmd+=" --oversubscribe"
  [[ $EUID -eq 0 ]] && mpirun_cmd+=" --allow-run-as-root"
  # The ranks stay on the cores taskset gives them instead of being bound by mpirun.
  mpirun_cmd+=" --bind-to none"
fi
mpirun_cmd+=" ${MPIRUN_FLAGS:-}"
pin=""
[[ -n $cores ]] && pin="taskset -c $cores "

echo "$(nproc) hardware threads; pinned to cores: ${cores:-none}; $runs_in_study one-year runs"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
cmds=("${pin}$exe batch --input study --output s_one --quiet --jobs 1"
      "${pin}$mpirun_cmd $exe batch --input study --output s_ranks --quiet --jobs 1")
# Rounds of one run of each in turn, so that a machine whose speed drifts slows both alike.
for ((round = 0; round <= runs; round++)); do
  hyperfine -N --runs 1 --export-json "round$round.json" "${cmds[@]}" >/dev/null 2>&1
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
cmp s_one.txt s_ranks.txt && echo "summaries of one process and two ranks: identical"
N=$runs_in_study RUNS=$runs python3 - <<'PY'
import json, os, statistics
n, runs = int(os.environ["N"]), int(os.environ["RUNS"])
t = [[], []]
for k in range(1, runs + 1):  # round 0 warms the page cache
    for i, r in enumerate(json.load(open(f"round{k}.json"))["results"]):
        t[i].append(r["times"][0])
print("%-26s %10s %10s %10s" % ("variant", "median [s]", "min [s]", "runs/s"))
for name, times in (("one process, --jobs 1", t[0]), ("mpirun -np 2, --jobs 1", t[1])):
    m = statistics.median(times)
    print("%-26s %10.3f %10.3f %10.1f" % (name, m, min(times), n / m))
print("speed-up: %.3fx (median of the rounds' ratios), %.3fx (ratio of the medians)" % (
    statistics.median(a / b for a, b in zip(*t)), statistics.median(t[0]) / statistics.median(t[1])))
PY
