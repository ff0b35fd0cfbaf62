#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang, AddressSanitizer and UBSan, and
# runs each one briefly from its seed corpus, as many at once as there are cores (or
# PONDARA_JOBS); fails
# when any of them finds a crash, leak, sanitizer report or timeout (the end of a passing
# run's output is printed, the whole of a failing one's). docs/fuzzing.md says how to fuzz
# longer.
#   scripts/fuzz.sh [seconds-per-target]     (default 12: some 70 s in all on 2 cores)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-12}
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [seconds-per-target]" >&2
  exit 2
fi
targets=(run_definition rainfall soils_table layout plot_files installer delimited rain_sources
  design_table study_file number_option cost_table)
build=build/fuzz

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-14 -DPONDARA_FUZZ=ON \
  -DPONDARA_BUILD_TESTS=OFF -DPONDARA_BUILD_BENCH=OFF >/dev/null
jobs=${PONDARA_JOBS:-$(nproc)}
cmake --build "$build" -j "$jobs" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# One fuzzer runs on one core for its time, so as many run at once as there are cores; each
# one's output is printed whole when it ends.
fuzz_one() {
  local target=$1
  # New inputs go to the build tree; the committed seeds stay as they are.
  local found=$build/corpus/$target
  mkdir -p "$found" "$build/crashes"
  local dict=()
  [[ -f tests/fuzz/$target.dict ]] && dict=(-dict="tests/fuzz/$target.dict")
  "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/crashes/$target-" "${dict[@]}" \
    "$found" "tests/fuzz/corpus/$target" >"$build/$target.log" 2>&1
}
at_once=$jobs
declare -A pid_of
failed=()
report() {
  local target=$1
  echo "== fuzz_$target, $seconds s =="
  if wait "${pid_of[$target]}"; then
    tail -n 20 "$build/$target.log"
  else
    cat "$build/$target.log"
    failed+=("$target")
  fi
}
running=()
for target in "${targets[@]}"; do
  if ((${#running[@]} >= at_once)); then
    report "${running[0]}"
    running=("${running[@]:1}")
  fi
  fuzz_one "$target" &
  pid_of[$target]=$!
  running+=("$target")
done
for target in "${running[@]}"; do report "$target"; done
if ((${#failed[@]})); then
  echo "Fuzzing found a fault in: ${failed[*]} (inputs in $build/crashes)" >&2
  exit 1
fi
echo "All fuzz targets ran without a finding."
