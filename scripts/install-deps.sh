#!/usr/bin/env bash
# Installs what building and testing Pondara on Debian needs. Idempotent; run as root.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache python3
  libcli11-dev libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-charts-dev qt6-svg-dev libqt6opengl6-dev nlohmann-json3-dev xvfb fonts-dejavu-core
  libopenmpi-dev openmpi-bin hyperfine time
  clang-14 libclang-rt-14-dev clang-format-14
  pybind11-dev python3-pybind11 python3-dev python3-numpy python3-pytest python3-matplotlib
  python3-setuptools python3-wheel python3-pip python3-venv python3-pandas
  python3-nbclient python3-nbformat python3-ipykernel bash-completion
  libxlsxwriter-dev python3-openpyxl
  dpkg-dev
  chromium
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
