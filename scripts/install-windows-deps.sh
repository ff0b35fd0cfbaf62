#!/usr/bin/env bash
# Installs what the Windows builds need on a Debian machine: the mingw-w64 cross compilers,
# the header-only libraries pondara_multiple.exe is built with, and Wine to run the results;
# Xvfb, jq, xwd and ImageMagick for the window's test and screenshot. Safe to run again: apt-get leaves what is
# already there alone. Needs root.
#
# wine32 runs the delivered 32-bit rtinstall.exe. A kernel without IA-32 emulation cannot
# start wine32's 32-bit Linux loader, so wine64 and the 64-bit cross compiler come too:
# there the Wine suite runs a 64-bit build of the same sources (scripts/test-windows.sh).
set -euo pipefail

if [[ $(id -u) -ne 0 ]]; then
  echo "install-windows-deps.sh: run as root (it calls apt-get)" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive

# wine32 is an i386 package; without the architecture apt cannot see it.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi

packages=(
  cmake ninja-build ccache file
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
  libcli11-dev nlohmann-json3-dev
  wine wine32:i386 wine64
  xvfb xauth jq x11-apps imagemagick unzip
)
# apt-get's lists are fetched only when something is missing, as scripts/install-deps.sh does.
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
