#!/usr/bin/env bash
# test.sh builds the engine and runs the whole test suite twice: in build/
# (Release) and in build-asan/ (AddressSanitizer and UndefinedBehaviorSanitizer,
# with the perft consistency checks on). Every label runs, slow and browser
# included. Then build-tsan/ (ThreadSanitizer, board checks on) runs the tests
# of the searches on several threads, pondering and several lines.
# Exits non-zero on the first failure.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

source scripts/install-deps.sh

# build_and_test <folder> <cmake options...> [-- <ctest options>]: configures
# (Ninja unless the folder is configured already), builds everything and runs
# the tests (all of them, or the selection the ctest options make).
build_and_test() {
  local dir=$1
  shift
  local configure=() select=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    configure+=("$1")
    shift
  done
  [ $# -gt 0 ] && shift && select=("$@")
  local generator=(-G Ninja)
  [ -f "$dir/CMakeCache.txt" ] && generator=()
  echo "=== $dir: configure and build"
  cmake -S . -B "$dir" "${generator[@]}" "${configure[@]}"
  cmake --build "$dir" -j2
  echo "=== $dir: tests"
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j2 "${select[@]}"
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
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

start=$SECONDS
build_and_test build -DCMAKE_BUILD_TYPE=Release -DHALVORE_SANITIZE=OFF </dev/null
build_and_test build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVORE_SANITIZE=ON </dev/null
# The threaded searches under ThreadSanitizer: helper threads, stops at
# random moments, option changes and new games between searches, helpers
# reading the endgame tables.
THREADED_TESTS='^(Threads\.|ThreadedSessions\.|MultiPv\.|RootList\.|Syzygy\.SeveralThreads|Uci\.(Several|Ponder|APonder|AfterPonderhit|AStrength|Bestmove|MultiPv))'
build_and_test build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVORE_TSAN=ON -- -R "$THREADED_TESTS" </dev/null
echo "=== all tests passed in the three builds ($((SECONDS - start)) s)"
