#!/usr/bin/env bash
# Installs what is needed, builds Pondara in Release, installs it (programs on the PATH,
# the Python module for the system's python3, the example and the man page) and runs the
# bundled example batch.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DPONDARA_BUILD_TESTS=OFF -DPONDARA_BUILD_BENCH=OFF
cmake --build build/release
# Into /usr/local: bin/ is on the PATH, and lib/python3.X/dist-packages is where Debian's
# python3 looks for modules installed by hand.
cmake --install build/release
/usr/bin/python3 -c "import pondara; print('Python module pondara', pondara.__version__, 'installed:', pondara.__file__)"

# The example runs in a scratch copy so the checkout stays clean.
work=out/example
rm -rf "$work"
mkdir -p "$work"
cp examples/*.txt "$work"/
(cd "$work" && pondara_multiple batch --input designs --output summary --quiet)
echo
echo "Summary written to $(pwd)/$work/summary.txt:"
echo
cat "$work/summary.txt"
