#!/usr/bin/env bash
# test-windows.sh checks the Windows build under Wine: it cross-builds the
# programs and the unit tests (scripts/build-windows.sh), runs the unit tests
# and the perft reference lines under Wine, then runs the Windows programs
# through pipes and compares their output with the Linux build's
# (tests/windows/wine_checks.py: console and UCI transcripts, a "go
# infinite" answered by "isready" and "stop", perft, the bench signature, a
# tournament iteration and "load"). Builds the Linux engine in build/ first
# if it is not there. Exits non-zero on the first failure.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

start=$SECONDS
bash scripts/build-windows.sh
if [ ! -x build/halvore ]; then
  source scripts/install-deps.sh
  {
    install_missing
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
    cmake --build build -j2 --target halvore
  } </dev/null >&2
fi

# Wine keeps its settings in a prefix of its own, made on the first run.
export WINEDEBUG=-all
export WINEPREFIX=${WINEPREFIX:-$PWD/build-windows/wine-prefix}
echo "=== build-windows: unit tests and perft reference under Wine"
ctest --test-dir build-windows --output-on-failure --no-tests=error -LE slow </dev/null
echo "=== Windows programs under Wine, compared with the Linux build"
python3 tests/windows/wine_checks.py build build-windows </dev/null
echo "=== Windows checks passed ($((SECONDS - start)) s)"
