#!/usr/bin/env bash
# Installs what is needed, builds everything and runs all tests: once plain (with the Python
# module's pytest suite and the Debian package built and unpacked, ctest python_tests and
# debian_package), once with AddressSanitizer and UndefinedBehaviorSanitizer, once with
# ThreadSanitizer for runs side by side, then a brief pass of every fuzz target. Sources must
# be formatted as .clang-format says (clang-format-14 -i FILE...).
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

jobs=$(nproc)

echo "== formatting (.clang-format, pinned to clang-format 14) =="
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format-14 --dry-run --Werror

run_suite() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs"
}

echo "== plain build, warnings as errors =="
run_suite build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPONDARA_BUILD_BENCH=ON -DPONDARA_WERROR=ON

echo "== benchmarks, a brief pass (speed is judged by docs/performance.md, not here) =="
build/test/bench/pondara_bench --benchmark_min_time=0.01

echo "== AddressSanitizer + UndefinedBehaviorSanitizer =="
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_suite build/asan -DCMAKE_BUILD_TYPE=Debug -DPONDARA_SANITIZE=ON -DPONDARA_BUILD_BENCH=OFF

echo "== ThreadSanitizer: runs side by side =="
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPONDARA_TSAN=ON \
  -DPONDARA_BUILD_GUI=OFF -DPONDARA_USE_MPI=OFF -DPONDARA_BUILD_BENCH=OFF
cmake --build build/tsan -j "$jobs" --target parallel_tests batch_tests
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build/tsan --output-on-failure --no-tests=error \
  -j "$jobs" -R '^(parallel_tests|batch_tests)\.'

echo "== fuzz targets, a brief pass (docs/fuzzing.md: fuzzing longer) =="
./scripts/fuzz.sh

echo "== Windows programs under Wine =="
./scripts/install-windows-deps.sh
./scripts/test-windows.sh build/test/shell/pondara_multiple

echo "All test suites passed."
