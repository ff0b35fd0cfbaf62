#!/usr/bin/env bash
# `plot hourly` of long records: a year (8,760 hours), 100,008 hours and 30 years (262,800
# hours), each the hourly water balance of one design run by the batch on the bundled
# records joined end to end (1990 Des Moines, 1993 Columbus, 2005 Des Moines, over again),
# timed with hyperfine (wall clock and CPU). The pictures are kept, to be looked at.
#
# Usage: bench/time_long_plot.sh [BUILD_DIR [BEFORE_BUILD_DIR]]      (default: build)
# With a second build (say of the commit before a change), its plots are timed in the same
# hyperfine run and reported beside them, and each pair of pictures is compared pixel by
# pixel (ImageMagick's compare: pixels more than 30 % apart in colour).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
builds=()
for b in "${1:-$root/build}" ${2:+"$2"}; do
  case $b in /*) ;; *) b=$PWD/$b ;; esac
  [[ -x $b/shell/pondara_multiple ]] || { echo "build $b/shell/pondara_multiple first" >&2; exit 1; }
  builds+=("$b")
done
command -v hyperfine >/dev/null || { echo "hyperfine is missing: scripts/install-deps.sh" >&2; exit 1; }

work=${PONDARA_PLOT_BENCH_DIR:-$(mktemp -d)}
mkdir -p "$work"
cp "$root"/examples/rain_*.txt "$root"/examples/soilsQAV.txt "$work"
cd "$work"
# A rainfall file of DAYS days from the three records in turn, and a one-design batch on it.
long_record() {
  local name=$1 days=$2
  awk -v hours=$((days * 24)) 'BEGIN { OFS = "\t"; print "time_h", "precip_mm", "pet_mm"; h = 0
      while (h < hours) for (f = 0; f < 3 && h < hours; ++f) {
        file = f == 0 ? "rain_desmoines_1990.txt" : f == 1 ? "rain_columbus_1993.txt" : "rain_desmoines_2005.txt"
        getline line < file  # the header
        for (k = 0; k < 8760 && h < hours && (getline line < file) > 0; ++k) {
          split(line, v, "\t"); print h++, v[2], v[3] }
        close(file) }
      print hours, "0.000", "0.0000" }' >"$name.txt"
  { printf '1\truns\t\t\t\t\t\t\t\t\t\n'
    printf 'Rainfall\trundays\tavet\tdmin\tSrz\tSt\tNsoil\tKcz\tUrate\tCN\tEIA\tRd\n'
    printf '%s\t%s\t0.3\t15\t60\t30\t4\t0.34\t0\t75\t50\t10\n' "$name" "$days"; } >"batch_$name.txt"
  "${builds[0]}/shell/pondara_multiple" batch --input "batch_$name" --output "${name#rain_}" --details --quiet
}
long_record rain_year 365
long_record rain_100k 4167
long_record rain_30y 10950

commands=()
for k in "${!builds[@]}"; do
  for record in year 100k 30y; do
    commands+=("${builds[$k]}/shell/pondara_multiple plot hourly ${record}_1_WB.txt --output ${record}_$k.png")
  done
done
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
hyperfine -N --warmup 1 --runs "${RUNS:-5}" --export-json times.json "${commands[@]}" >/dev/null
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "${builds[@]}" <<'PY'
import json, statistics, sys
results = json.load(open("times.json"))["results"]
records = ["a year (8,760 h)", "100,008 h", "30 years (262,800 h)"]
for k, build in enumerate(sys.argv[1:]):
    print(build)
    for j, name in enumerate(records):
        r = results[3 * k + j]
        # Older hyperfines export the mean CPU time only.
        if isinstance(r["user"], list):
            cpu, kind = statistics.median(u + s for u, s in zip(r["user"], r["system"])), "median"
        else:
            cpu, kind = r["user"] + r["system"], "mean"
        print(f"  {name:22s}: {r['median']:6.3f} s wall (median), {cpu:6.3f} s CPU ({kind})")
PY
if ((${#builds[@]} == 2)) && command -v compare >/dev/null; then
  for record in year 100k 30y; do
    echo "  $record: $(compare -fuzz 30% -metric AE "${record}_0.png" "${record}_1.png" null: 2>&1) pixels apart"
  done
fi
echo "pictures in $work"
