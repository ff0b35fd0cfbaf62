#!/usr/bin/env bash
# Cross-builds the 32-bit Windows programs (cmake --preset mingw32) and its ZIP package, and
# tests the Windows code under Wine: the rtinstall cases, and pondara_multiple.exe against
# the native Linux build (batches from the command line, and the Win32 window under Xvfb).
# Needs scripts/install-windows-deps.sh first.
#
#   scripts/test-windows.sh [--build-only | --test-only] [LINUX_PONDARA_MULTIPLE]
#
# Without the program the native reference is built here (command line only). --build-only
# makes the Windows builds and stops; --test-only runs the Wine cases on builds made before,
# so that CI can build them while the native program is still being built.
#
# Where this machine's kernel cannot start 32-bit programs (no IA-32 emulation), Wine
# cannot run the 32-bit .exe files; the cases then run on a 64-bit Windows build of the
# same sources (cmake --preset mingw64), and the script says so.
set -euo pipefail
cd "$(dirname "$0")/.."

build_step=1
test_step=1
case ${1:-} in
  --build-only) test_step=0 && shift ;;
  --test-only) build_step=0 && shift ;;
esac
if (($# > 1)) || [[ ${1:-} == -* ]]; then
  echo "usage: $0 [--build-only | --test-only] [LINUX_PONDARA_MULTIPLE]" >&2
  exit 2
fi

suite=tests/installer/wine_suite.sh
jobs=${PONDARA_JOBS:-$(nproc)}  # compiles at once

if ((build_step)); then
  echo "== 32-bit Windows build (mingw32) =="
  cmake --preset mingw32
  cmake --build --preset mingw32 -j "$jobs"
  (cd build/mingw32 && cpack -G ZIP >/dev/null)
  package=$(ls build/mingw32/package/pondara-*-win32.zip)
  echo "package: $package"
  listing=$(unzip -Z1 "$package")
  for member in pondara_multiple.exe pondara_multiple.fig rtinstall.exe README.txt \
    example/designs.txt example/designs_us.txt example/soilsQAV.txt; do
    grep -qx "pondara-[^/]*/$member" <<<"$listing" || { echo "$package lacks $member" >&2; exit 1; }
  done
fi

build=build/mingw32
# Without Wine at all, the suite itself fails (or skips, where PONDARA_ALLOW_SKIP_WINE=1).
if "$suite" --has-wine && ! "$suite" --can-run "$build/installer/rtinstall.exe"; then
  echo "NOTE: Wine cannot start 32-bit programs here (a kernel without IA-32 emulation, or" \
    "no wine32); the Wine cases run on the 64-bit build of the same sources."
  if ((build_step)); then
    echo "== 64-bit Windows build (mingw64), for Wine only =="
    cmake --preset mingw64
    cmake --build --preset mingw64 -j "$jobs"
  fi
  build=build/mingw64
fi
((test_step)) || exit 0

echo "== rtinstall under Wine =="
"$suite" "$build/installer"

if (($# >= 1)); then
  linux_exe=$1
else
  echo "== native reference build of pondara_multiple =="
  cmake -S . -B build/windows-reference -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DPONDARA_BUILD_GUI=OFF -DPONDARA_BUILD_TESTS=OFF -DPONDARA_BUILD_BENCH=OFF \
    -DPONDARA_USE_MPI=OFF
  cmake --build build/windows-reference --target pondara_multiple -j "$jobs"
  linux_exe=build/windows-reference/shell/pondara_multiple
fi

echo "== pondara_multiple under Wine =="
tests/windows/wine_suite.sh "$build/shell/pondara_multiple.exe" "$linux_exe" \
  "${PONDARA_WINDOW_SCREENSHOT:-}"
