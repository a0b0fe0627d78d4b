#!/usr/bin/env bash
# run.sh builds the engine (Release, in build/) and starts it in the
# repository folder, where it finds autotuning/. Standard input and output
# are the engine's: everything this script prints itself goes to the error
# stream, and nothing it runs before the engine reads standard input.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

source scripts/install-deps.sh

# Configures build/ (Ninja, Release) unless it is configured already.
configure() {
  if [ -f build/CMakeCache.txt ]; then
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
  else
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
  fi
}

{
  install_missing
  configure
  cmake --build build --target halvore -j2
} </dev/null >&2

exec build/halvore
