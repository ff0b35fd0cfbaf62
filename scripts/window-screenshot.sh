#!/usr/bin/env bash
# Regenerates docs/window.png: the main window of pondara_multiple after a batch of the
# example designs with 'Write details' ticked and run 2 picked, so the table and that run's
# hydrograph show; drawn on Qt's offscreen platform (no display needed).
# scripts/example-plots.sh regenerates the plots of docs/plots.md.
#
#   scripts/window-screenshot.sh [build-dir]      (default: build-gui)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-gui}")

if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DPONDARA_BUILD_BENCH=OFF -DPONDARA_BUILD_TESTS=OFF
fi
cmake --build "$build" --target pondara_window_screenshot
tool=$build/shell/pondara_window_screenshot

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root"/examples/*.txt "$work"/
(cd "$work" && QT_QPA_PLATFORM=offscreen "$tool" "$root/docs/window.png" designs summary 2)
echo "wrote $root/docs/window.png"
