#!/usr/bin/env bash
# Cross-builds the 32-bit Windows programs (cmake --preset mingw32) and runs the rtinstall
# cases on the Windows build under Wine. Needs scripts/install-windows-deps.sh first.
#
# Where this machine's kernel cannot start 32-bit programs (no IA-32 emulation), Wine
# cannot run the 32-bit rtinstall.exe; the cases then run on a 64-bit Windows build of the
# same sources (cmake --preset mingw64), and the script says so.
set -euo pipefail
cd "$(dirname "$0")/.."

suite=tests/installer/wine_suite.sh

echo "== 32-bit Windows build (mingw32) =="
cmake --preset mingw32
cmake --build --preset mingw32

build=build/mingw32/installer
# Without Wine at all, the suite itself fails (or skips, where PONDARA_ALLOW_SKIP_WINE=1).
if "$suite" --has-wine && ! "$suite" --can-run "$build/rtinstall.exe"; then
  echo "NOTE: Wine cannot start 32-bit programs here (a kernel without IA-32 emulation, or" \
    "no wine32); the rtinstall cases run on the 64-bit build of the same sources."
  echo "== 64-bit Windows build (mingw64), for Wine only =="
  cmake --preset mingw64
  cmake --build --preset mingw64
  build=build/mingw64/installer
fi

echo "== rtinstall under Wine =="
"$suite" "$build"
