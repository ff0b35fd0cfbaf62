#!/usr/bin/env bash
# A cold `pip install` of the Python module, as a user's first install makes it: from a copy
# of a source tree (its build folder left out), with the Debian packages only
# (--no-build-isolation, nothing from PyPI), an empty ccache, pinned to two cores. Times two
# trees in interleaved rounds, so that a busy moment of the machine falls on both.
#
# Usage: bench/time_python_build.sh [BEFORE_TREE] [ROUNDS]   (default: this tree alone, 2)
#   CORES=10,11 picks the two cores (default 0,1); PYTHON=/usr/bin/python3 the interpreter
#   (default python3; pip needs its wheel package, which a bare pyenv Python lacks).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
before=${1:-}
rounds=${2:-2}
cores=${CORES:-0,1}
python=${PYTHON:-python3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

copy() {  # tree -> a copy without its build folder or git data
  mkdir -p "$work/$2"
  (cd "$1" && tar -c --exclude=./build --exclude=.git .) | tar -x -C "$work/$2"
}
copy "$root" after
[[ -n $before ]] && copy "$before" before

cold() {  # one cold install of the copy named $1
  rm -rf "$work/$1/build" "$work/target_$1" "$work/ccache_$1"
  mkdir -p "$work/ccache_$1"
  (cd "$work/$1" && CCACHE_DIR="$work/ccache_$1" /usr/bin/time -f "$1 %e s wall %U s user %S s sys" \
    taskset -c "$cores" "$python" -m pip install --no-build-isolation --no-deps \
    --target "$work/target_$1" . >"$work/log_$1" 2>&1) 2>&1 | tail -n 1
}
uptime
for ((r = 1; r <= rounds; r++)); do
  [[ -n $before ]] && cold before
  cold after
done
uptime
