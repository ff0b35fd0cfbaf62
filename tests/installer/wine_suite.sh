#!/usr/bin/env bash
# The installer's cases against the Win32 backend, under Wine:
#   wine_suite.sh DIR            DIR holds rtinstall.exe and vdzarchive.exe
#   wine_suite.sh --can-run EXE  status 0 when this machine's Wine can start EXE's kind
#                                (32- or 64-bit) of program
#   wine_suite.sh --has-wine     status 0 when Wine is installed at all
#   wine_suite.sh --loader EXE   prints the Wine loader that starts EXE's kind of program
# One fresh Wine prefix serves the whole suite and is removed afterwards. The registry is
# Wine's own, read back with Wine's reg.exe.
#
# Without Wine the suite fails, unless PONDARA_ALLOW_SKIP_WINE=1 lets it skip.
# PONDARA_WINE names the Wine loader to use instead of the one found here.
set -uo pipefail

# The machine type in the PE header: 014c for 32-bit x86, 8664 for x86-64.
pe_machine() {
  local header
  header=$(od -An -t u4 -j 60 -N 4 "$1" | tr -d ' ') || return 1
  od -An -t x2 -j $((header + 4)) -N 2 "$1" | tr -d ' '
}

wine_installed() {
  [[ -n ${PONDARA_WINE:-} ]] || command -v wine >/dev/null || command -v wine64 >/dev/null ||
    [[ -x /usr/lib/wine/wine || -x /usr/lib/wine/wine64 ]]
}

# Prints the first Wine loader that starts on this machine for the given machine type.
# Debian's /usr/bin/wine prefers the 32-bit loader whenever it is installed, and that one
# cannot start on a kernel without IA-32 emulation; hence the loaders are tried directly.
find_loader() {
  local candidates=() candidate
  if [[ -n ${PONDARA_WINE:-} ]]; then
    candidates=("$PONDARA_WINE")
  elif [[ $1 == 014c ]]; then
    candidates=(/usr/lib/wine/wine "$(command -v wine || true)")
  else
    candidates=(/usr/lib/wine/wine64 "$(command -v wine64 || true)" "$(command -v wine || true)")
  fi
  for candidate in "${candidates[@]}"; do
    if [[ -n $candidate && -x $candidate ]] && "$candidate" --version >/dev/null 2>&1; then
      printf '%s' "$candidate"
      return 0
    fi
  done
  return 1
}

if [[ ${1:-} == --has-wine ]]; then
  wine_installed
  exit
fi
if [[ ${1:-} == --loader ]]; then
  (($# == 2)) || { echo "usage: $0 --loader EXE" >&2; exit 2; }
  find_loader "$(pe_machine "$2")"
  exit
fi
if [[ ${1:-} == --can-run ]]; then
  (($# == 2)) || { echo "usage: $0 --can-run EXE" >&2; exit 2; }
  find_loader "$(pe_machine "$2")" >/dev/null
  exit
fi

if (($# != 1)); then
  echo "usage: $0 DIR   (DIR holds rtinstall.exe and vdzarchive.exe)" >&2
  exit 2
fi
build_dir=$(realpath "$1")
rtinstall=$build_dir/rtinstall.exe
archive=$build_dir/vdzarchive.exe
for program in "$rtinstall" "$archive"; do
  [[ -f $program ]] || { echo "wine_suite.sh: $program is missing" >&2; exit 2; }
done

if ! wine_installed; then
  if [[ ${PONDARA_ALLOW_SKIP_WINE:-0} == 1 ]]; then
    echo "SKIPPED: the rtinstall Wine suite needs Wine, which is not installed" \
      "(scripts/install-windows-deps.sh installs it)."
    exit 0
  fi
  echo "wine_suite.sh: Wine is not installed; run scripts/install-windows-deps.sh, or set" \
    "PONDARA_ALLOW_SKIP_WINE=1 to skip this suite." >&2
  exit 1
fi

machine=$(pe_machine "$rtinstall")
case $machine in
  014c) export WINEARCH=win32 ;;
  8664) export WINEARCH=win64 ;;
  *) echo "wine_suite.sh: $rtinstall is no x86 Windows program (machine '$machine')" >&2; exit 2 ;;
esac
if ! wine=$(find_loader "$machine"); then
  echo "wine_suite.sh: Wine is installed but cannot start a $WINEARCH program here." >&2
  [[ $machine == 014c ]] &&
    echo "  (A kernel without IA-32 emulation cannot run the 32-bit Wine loader; the" \
      "64-bit build of the same sources can be tested instead: cmake --preset mingw64.)" >&2
  exit 1
fi
wineserver=$(dirname "$wine")/wineserver
[[ -x $wineserver ]] || wineserver=$(command -v wineserver)

suite_root=$(mktemp -d "${TMPDIR:-/tmp}/rtinstall-wine.XXXXXX")
suite_root=$(cd "$suite_root" && pwd -P)
export WINEPREFIX=$suite_root/prefix
export WINELOADER=$wine
export WINEDEBUG=-all
# No Mono or Gecko: console programs need neither, and their installers would ask.
export WINEDLLOVERRIDES='mscoree,mshtml='
unset DISPLAY WAYLAND_DISPLAY
# shellcheck disable=SC2317  # called by the trap
cleanup() {
  "$wineserver" -k >/dev/null 2>&1 || true
  rm -rf "$suite_root"
}
trap cleanup EXIT

echo "rtinstall cases, Win32 backend under Wine ($WINEARCH, $wine): $rtinstall"
started=$SECONDS
if ! "$wine" wineboot -i >"$suite_root/wineboot.log" 2>&1; then
  echo "wine_suite.sh: creating the Wine prefix failed:" >&2
  cat "$suite_root/wineboot.log" >&2
  exit 1
fi
"$wineserver" -w
# One server for the whole suite rather than one per program started.
"$wineserver" -p
echo "Wine prefix ready after $((SECONDS - started)) s"

host=windows
sep=\\
abs_root='C:\pondara-absolute'
mkdir -p "$WINEPREFIX/drive_c/pondara-absolute"

# Wine's drive Z: is the Unix root and C: lives in the prefix; no other drive is set up.
host_path() {
  local path=$1
  printf 'Z:%s' "${path//\//\\}"
}
nodrive_path() {
  local path=$1
  printf '%s' "${path//\//\\}"
}
unix_path() {
  local path=$1 drive=Z rest
  if [[ $path == ?:* ]]; then
    drive=${path:0:1}
    rest=${path:2}
  else
    rest=$path
  fi
  rest=${rest//\\//}
  case ${drive^^} in
    C) printf '%s' "$WINEPREFIX/drive_c$rest" ;;
    Z) printf '%s' "$rest" ;;
    *) printf '/nonexistent-drive-%s%s' "$drive" "$rest" ;;
  esac
}

registry_reset() {
  "$wine" reg delete 'HKLM\SOFTWARE\Kestrane' /f >/dev/null 2>&1 || true
}
registry_set() {
  "$wine" reg add "HKLM\\$registry_key" /v InstallDir /t REG_SZ /d "$1" /f >/dev/null
}
registry_get() {
  local out
  out=$("$wine" reg query "HKLM\\$registry_key" /v InstallDir 2>/dev/null) || return 1
  out=$(printf '%s' "$out" | tr -d '\r' | sed -n 's/^    InstallDir    REG_SZ    //p')
  [[ -n $out ]] || return 1
  printf '%s' "$out"
}
registry_block() {
  problem "no way to make the registry unwritable under Wine"
}

run_installer() {
  local dir=$1 in=$2 out=$3 err=$4 status=$5
  (cd "$dir" && VDZARCHIVE_EXIT_STATUS=$status "$wine" rtinstall.exe <"$in" >"$out" 2>"$err")
}

# The C runtime writes text files with CRLF line ends.
clean_output() {
  sed -i 's/\r$//' "$1"
}

unrecorded_text=''

# shellcheck source=tests/installer/suite_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/suite_lib.sh"
run_table
result=$?
echo "Wine suite took $((SECONDS - started)) s"
exit $result
