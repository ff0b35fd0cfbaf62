#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang, AddressSanitizer and UBSan, and
# runs each one briefly from its seed corpus; fails on the first crash, leak, sanitizer
# report or timeout. docs/fuzzing.md says how to fuzz longer.
#   scripts/fuzz.sh [seconds-per-target]     (default 12: about a minute in all)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-12}
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [seconds-per-target]" >&2
  exit 2
fi
targets=(run_definition rainfall soils_table layout plot_files installer delimited rain_sources
  design_table)
build=build/fuzz

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-14 -DPONDARA_FUZZ=ON \
  -DPONDARA_BUILD_TESTS=OFF -DPONDARA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for target in "${targets[@]}"; do
  # New inputs go to the build tree; the committed seeds stay as they are.
  found=$build/corpus/$target
  mkdir -p "$found" "$build/crashes"
  dict=()
  [[ -f tests/fuzz/$target.dict ]] && dict=(-dict="tests/fuzz/$target.dict")
  echo "== fuzz_$target, $seconds s =="
  "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/crashes/$target-" "${dict[@]}" \
    "$found" "tests/fuzz/corpus/$target"
done
echo "All fuzz targets ran without a finding."
