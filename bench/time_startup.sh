#!/usr/bin/env bash
# Start-up of a one-design batch against a plain C++ program that reads the same files
# (bench/startup_floor.cpp), side by side in one hyperfine run: CPU time (user + system)
# of each, and the difference. The design runs for 7 days, so the run itself is a small
# part of it.
#
# Usage: bench/time_startup.sh [BUILD_DIR]      (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
case $build in /*) ;; *) build=$PWD/$build ;; esac
exe=$build/shell/pondara_multiple
floor=$build/bench/startup_floor
[[ -x $exe && -x $floor ]] || { echo "build $exe and $floor first" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "hyperfine is missing: scripts/install-deps.sh" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root"/examples/rain_columbus_1993.txt "$root"/examples/soilsQAV.txt "$work"
cd "$work"
printf '1\truns\t\t\t\t\t\t\t\t\t\nRainfall\trundays\tavet\tdmin\tSrz\tSt\tNsoil\tKcz\tUrate\tCN\tEIA\tRd\nrain_columbus_1993\t7\t0.3\t15\t60\t30\t6\t0.15\t2.5\t80\t70\t8\n' >one.txt

hyperfine -N --warmup 5 --runs "${RUNS:-60}" --export-json times.json \
  "$floor one.txt rain_columbus_1993.txt soilsQAV.txt" \
  "$exe batch --input one --output o --quiet" >/dev/null
python3 - <<'PY'
import json, statistics
results = json.load(open("times.json"))["results"]
cpu = []
# hyperfine gives each command's mean user and system time (per-run lists in newer ones).
kind = "median" if isinstance(results[0]["user"], list) else "mean"
for r in results:
    if kind == "median":
        cpu.append(statistics.median(u + s for u, s in zip(r["user"], r["system"])) * 1000)
    else:
        cpu.append((r["user"] + r["system"]) * 1000)
print(f"plain reader    : {cpu[0]:6.2f} ms CPU ({kind} of the runs)")
print(f"one-design batch: {cpu[1]:6.2f} ms CPU ({kind} of the runs)")
print(f"difference      : {cpu[1] - cpu[0]:6.2f} ms")
PY
echo "shared libraries loaded by a batch: $(ldd "$exe" | wc -l)"
