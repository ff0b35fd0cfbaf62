#!/usr/bin/env bash
# Installs what is needed, builds Pondara in Release and runs the bundled example batch.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DPONDARA_BUILD_TESTS=OFF -DPONDARA_BUILD_BENCH=OFF
cmake --build build/release --target pondara_multiple

# The example runs in a scratch copy so the checkout stays clean.
work=out/example
rm -rf "$work"
mkdir -p "$work"
cp examples/*.txt "$work"/
(cd "$work" && ../../build/release/shell/pondara_multiple batch --input designs --output summary --quiet)
echo
echo "Summary written to $(pwd)/$work/summary.txt:"
echo
cat "$work/summary.txt"
