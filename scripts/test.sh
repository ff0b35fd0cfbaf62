#!/usr/bin/env bash
# Installs what is needed, builds everything and runs all tests: once plain (with the Python
# module's pytest suite and the Debian package built and unpacked, ctest python_tests and
# debian_package) and the benchmarks' brief pass, once with AddressSanitizer and
# UndefinedBehaviorSanitizer, once with ThreadSanitizer for runs and studies side by side, a
# brief pass of every fuzz target, and the Windows programs under Wine. Sources must be
# formatted as .clang-format says (clang-format-14 -i FILE...).
#
# The stages run in lanes side by side (PONDARA_CI_LANES, default 3; 1 runs them one after
# another, printing as they go): a lane's log is printed whole when the lane ends, and every
# stage's time is listed at the end. docs/ci.md says what each stage proves and what it costs.
#
#   scripts/test.sh [STAGE...]      (stages named run alone, in the order given)
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
# Before the lanes start, so that no two of them run apt-get at once.
./scripts/install-windows-deps.sh

lanes=${PONDARA_CI_LANES:-3}
if ! [[ $lanes =~ ^[1-9][0-9]*$ ]]; then
  echo "PONDARA_CI_LANES must be a whole number of lanes, not '$lanes'" >&2
  exit 2
fi
# Each lane compiles and tests with its share of the cores, two at least: on a large machine
# three lanes of a compile per core each would ask for more memory than it has.
jobs=$((($(nproc) + lanes - 1) / lanes))
((jobs >= 2)) || jobs=2
export PONDARA_JOBS=$jobs  # for fuzz.sh and test-windows.sh
# The cache the builds share (CMakeLists.txt compiles through it): large enough for every
# build of one clone, so that a second run of CI compiles nothing that has not changed.
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-12G}

logs=build/ci
mkdir -p "$logs"
: >"$logs/times"
rm -f "$logs/plain.built" "$logs/plain.failed"

# stage NAME COMMAND...: runs one stage, noting its time (and a failure) in the times file.
# The stage runs as a job of its own: bash ignores set -e inside anything whose status is
# tested, so a failed build would otherwise go on to test what an older one left.
stage() {
  local name=$1 start=$SECONDS status=0 outcome=""
  shift
  echo "== $name =="
  "$@" &
  wait $! || status=$?
  ((status == 0)) || outcome="  FAILED (status $status)"
  printf '%6d s  %s%s\n' $((SECONDS - start)) "$name" "$outcome" >>"$logs/times"
  return "$status"
}

run_suite() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs"
}

formatting() {
  git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format-14 --dry-run --Werror
}

plain_build() {
  cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPONDARA_BUILD_BENCH=ON -DPONDARA_WERROR=ON
  cmake --build build/test -j "$jobs"
}

plain_tests() {
  ctest --test-dir build/test --output-on-failure --no-tests=error -j "$jobs"
}

benchmarks() {
  # Speed is judged by docs/performance.md, not here.
  build/test/bench/pondara_bench --benchmark_min_time=0.01
}

# -O1 keeps every check of both sanitizers and runs the tests several times faster than -O0.
sanitizers() {
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    run_suite build/asan -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1" \
    -DPONDARA_SANITIZE=ON -DPONDARA_BUILD_BENCH=OFF
}

threads() {
  cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPONDARA_TSAN=ON \
    -DPONDARA_BUILD_GUI=OFF -DPONDARA_USE_MPI=OFF -DPONDARA_BUILD_BENCH=OFF
  # The studies too: a sizing hands its bisection to the pool that runs it.
  cmake --build build/tsan -j "$jobs" --target parallel_tests batch_tests studies_tests
  TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build/tsan --output-on-failure --no-tests=error \
    -j "$jobs" -R '^(parallel_tests|batch_tests|studies_tests)\.'
}

fuzzing() {
  # docs/fuzzing.md: fuzzing longer.
  ./scripts/fuzz.sh
}

windows_builds() {
  ./scripts/test-windows.sh --build-only
}

# The Wine cases compare the Windows program with the plain build's native one.
windows_under_wine() {
  until [[ -e $logs/plain.built || -e $logs/plain.failed ]]; do sleep 5; done
  if [[ -e $logs/plain.failed ]]; then
    echo "the plain build failed: no native program to compare the Windows one with" >&2
    return 1
  fi
  ./scripts/test-windows.sh --test-only build/test/shell/pondara_multiple
}

lane_plain() {
  stage "plain build, warnings as errors" plain_build || { touch "$logs/plain.failed"; return 1; }
  touch "$logs/plain.built"
  stage "plain tests (with pytest and the Debian package)" plain_tests
  stage "benchmarks, a brief pass" benchmarks
  stage "ThreadSanitizer: runs side by side" threads
}
lane_sanitizers() {
  stage "AddressSanitizer + UndefinedBehaviorSanitizer" sanitizers
}
lane_others() {
  stage "fuzz targets, a brief pass" fuzzing
  stage "Windows builds (mingw-w64)" windows_builds
  stage "Windows programs under Wine" windows_under_wine
}

started=$SECONDS
# Stages named on the command line run alone, one after another: scripts/test.sh sanitizers.
if (($#)); then
  jobs=$(nproc)
  export PONDARA_JOBS=$jobs
  known=" formatting plain_build plain_tests benchmarks threads sanitizers fuzzing windows_builds windows_under_wine "
  for name in "$@"; do
    [[ $known == *" $name "* ]] || { echo "unknown stage '$name'; the stages:$known" >&2; exit 2; }
  done
  [[ " $* " == *" windows_under_wine "* ]] && touch "$logs/plain.built"
  for name in "$@"; do stage "$name" "$name"; done
  cat "$logs/times"
  exit 0
fi
stage "formatting (.clang-format, pinned to clang-format 14)" formatting

all=(lane_plain lane_sanitizers lane_others)
failed=0
if ((lanes == 1)); then
  for lane in "${all[@]}"; do
    "$lane" &
    wait $! || { failed=1; break; }
  done
else
  # Lanes beyond the number asked for join the last one.
  groups=()
  for i in "${!all[@]}"; do
    g=$((i < lanes ? i : lanes - 1))
    groups[g]="${groups[g]:-} ${all[i]}"
  done
  pids=()
  for g in "${!groups[@]}"; do
    (
      set -e
      for lane in ${groups[g]}; do "$lane"; done
    ) >"$logs/lane$g.log" 2>&1 &
    pids[g]=$!
    echo "lane $g started:${groups[g]} (log: $logs/lane$g.log)"
  done
  for g in "${!groups[@]}"; do
    status=0
    wait "${pids[g]}" || status=$?
    echo
    outcome=passed
    ((status == 0)) || outcome="FAILED, status $status"
    echo "######## lane $g:${groups[g]} ($outcome) ########"
    cat "$logs/lane$g.log"
    ((status == 0)) || failed=1
  done
fi

echo
echo "Stage times (wall clock, $lanes lanes side by side on $(nproc) cores, $jobs jobs a lane):"
cat "$logs/times"
printf '%6d s  in all\n' $((SECONDS - started))
if ((failed)); then
  echo "A stage failed: see its lane's log above." >&2
  exit 1
fi
echo "All test suites passed."
