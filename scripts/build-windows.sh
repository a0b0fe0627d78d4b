#!/usr/bin/env bash
# build-windows.sh cross-builds the engine for 64-bit Windows with Debian's
# MinGW-w64 toolchain, in build-windows/ (Release, statically linked: the
# programs run on a Windows machine with nothing installed beside them), and
# puts the ready folder dist/halvore-windows/: halvore.exe, halvore-perft.exe,
# halvore-bench.exe, halvore-tune.exe, halvore-datagen.exe, halvore-fit.exe,
# halvore-wdl-fit.exe, halvore-match.exe, halvore-spsa.exe, the autotuning/
# files (with the tuned profile tuned.txt) and README-windows.txt.
#
#   bash scripts/build-windows.sh
#
# It also installs Wine, which the Windows tests (scripts/test-windows.sh)
# run the programs under, and the GoogleTest sources the tests are built from.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

source scripts/install-deps.sh

{
  install_missing cmake ninja-build g++-mingw-w64-x86-64-posix googletest wine wine64
  generator=(-G Ninja)
  [ -f build-windows/CMakeCache.txt ] && generator=()
  cmake -S . -B build-windows "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
  cmake --build build-windows -j2
} </dev/null >&2

dist=dist/halvore-windows
rm -rf "$dist"
mkdir -p "$dist"
cp build-windows/halvore.exe build-windows/halvore-perft.exe build-windows/halvore-bench.exe build-windows/halvore-tune.exe \
  build-windows/halvore-datagen.exe build-windows/halvore-fit.exe build-windows/halvore-wdl-fit.exe build-windows/halvore-match.exe \
  build-windows/halvore-spsa.exe "$dist/"
mkdir -p "$dist/autotuning"
cp autotuning/judge_eval.txt autotuning/mutation_ranges_eval.txt autotuning/autotuning_positions.epd autotuning/openings.fen \
  autotuning/tuned.txt autotuning/search-start.txt autotuning/spsa-entries.txt "$dist/autotuning/"
# Windows text: "\r\n" line ends, so that every editor shows the lines.
sed 's/$/\r/' packaging/README-windows.txt > "$dist/README-windows.txt"
echo "Windows programs in $dist:" >&2
ls -l "$dist" >&2
