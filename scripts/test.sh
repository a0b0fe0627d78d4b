#!/usr/bin/env bash
# test.sh builds the engine and runs the whole test suite twice: in build/
# (Release) and in build-asan/ (AddressSanitizer and UndefinedBehaviorSanitizer,
# with the perft consistency checks on). Every label runs, slow and browser
# included.
# Exits non-zero on the first failure.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

source scripts/install-deps.sh

# build_and_test <folder> <cmake options...>: configures (Ninja unless the
# folder is configured already), builds everything and runs every test.
build_and_test() {
  local dir=$1
  shift
  local generator=(-G Ninja)
  [ -f "$dir/CMakeCache.txt" ] && generator=()
  echo "=== $dir: configure and build"
  cmake -S . -B "$dir" "${generator[@]}" "$@"
  cmake --build "$dir" -j2
  echo "=== $dir: tests"
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j2
}

install_missing </dev/null
# Open MPI, so that halvore-tune is built with MPI and its MPI test runs,
# faketime, with which a test fixes the clock that seeds the console's
# tournament, and Chromium and Python, with which the browser test renders
# the tools' report pages and reads the browser's network log.
install_missing openmpi-bin libopenmpi-dev faketime </dev/null
install_commands chromium:chromium python3:python3 </dev/null ||
  echo "test.sh: chromium or python3 could not be installed; the browser test will fail" >&2

# Any sanitizer report ends the process with an error, which fails its test
# (the end-to-end tests' engine processes inherit these settings).
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=0:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

start=$SECONDS
build_and_test build -DCMAKE_BUILD_TYPE=Release -DHALVORE_SANITIZE=OFF </dev/null
build_and_test build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVORE_SANITIZE=ON </dev/null
echo "=== all tests passed in both builds ($((SECONDS - start)) s)"
