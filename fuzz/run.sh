#!/usr/bin/env bash
# run.sh [seconds-per-target] [targets...]
#
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each of them for the given number of
# seconds (default 15), one after the other. Targets: fen uci params epd
# (default: all four).
#
# Each target starts from a working corpus under the build folder, seeded
# from fuzz/corpus/<target>/ and kept between runs; findings are saved under
# <build>/artifacts/<target>/ and the full output under <build>/logs/<target>.log.
#
# Environment:
#   FUZZ_BUILD_DIR  build folder (default: build-fuzz at the top of the repository)
#   FUZZ_NO_BUILD   when set to 1, run the binaries already built
#   FUZZ_ARGS       extra libFuzzer options, e.g. "-jobs=2 -workers=2", or
#                   "-fork=1 -ignore_timeouts=1" to go on fuzzing after a time-out
#                   (every time-out is still saved and still fails the run)
#
# Exits non-zero if any target found a crash, leak, time-out or memory blow-up.
set -euo pipefail

fuzz_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root_dir=$(cd "$fuzz_dir/.." && pwd)
all_targets=(fen uci params epd)

seconds=${1:-15}
[ $# -gt 0 ] && shift
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: $0 [seconds-per-target] [$(
    IFS='|'
    echo "${all_targets[*]}"
  )...]" >&2
  exit 2
fi
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all_targets[@]}")
for target in "${targets[@]}"; do
  case " ${all_targets[*]} " in
    *" $target "*) ;;
    *)
      echo "unknown target '$target' (known: ${all_targets[*]})" >&2
      exit 2
      ;;
  esac
done

build_dir=${FUZZ_BUILD_DIR:-$root_dir/build-fuzz}

# True when clang++ can build and link a libFuzzer program.
fuzzer_toolchain_works() {
  command -v clang++ >/dev/null 2>&1 || return 1
  local probe
  probe=$(mktemp -d)
  printf '%s\n' '#include <cstddef>' '#include <cstdint>' \
    'extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }' >"$probe/probe.cpp"
  local status=0
  clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1 || status=1
  rm -rf "$probe"
  return $status
}

# Installs clang, its fuzzer runtime and the build tools when they are missing;
# the package lists are refreshed only when apt does not know a package.
install_missing() {
  local missing=() package
  fuzzer_toolchain_works || missing+=(clang libclang-rt-14-dev)
  command -v cmake >/dev/null 2>&1 || missing+=(cmake)
  command -v ninja >/dev/null 2>&1 || missing+=(ninja-build)
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  for package in "${missing[@]}"; do
    if ! apt-cache show "$package" >/dev/null 2>&1; then
      echo "updating the package lists"
      "${sudo[@]}" apt-get update -q
      break
    fi
  done
  echo "installing ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
  fuzzer_toolchain_works || {
    echo "clang++ still cannot link a libFuzzer program" >&2
    exit 1
  }
}

build() {
  local generator=(-G Ninja)
  [ -f "$build_dir/CMakeCache.txt" ] && generator=()
  echo "=== configure and build in $build_dir"
  cmake -S "$fuzz_dir" -B "$build_dir" "${generator[@]}" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE= >/dev/null
  cmake --build "$build_dir" -j2
}

# The value of one of libFuzzer's final statistics in a log, or "?".
final_stat() {
  local value
  value=$(grep -o "stat::$1: *[0-9]*" "$2" | tail -n 1 | grep -o '[0-9]*$' || true)
  echo "${value:-?}"
}

# "<exec/s> <executions>" of a run. In fork mode (FUZZ_ARGS=-fork=N) there are
# no final statistics: the last progress line gives the executions and the time.
run_stats() {
  local log=$1 rate executions
  rate=$(final_stat average_exec_per_sec "$log")
  executions=$(final_stat number_of_executed_units "$log")
  if [ "$executions" = "?" ]; then
    local progress
    progress=$(grep -E '^#[0-9]+: cov: .* time: [0-9]+s' "$log" | tail -n 1 || true)
    if [ -n "$progress" ]; then
      executions=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$progress")
      local elapsed
      elapsed=$(sed -E 's/.* time: ([0-9]+)s.*/\1/' <<<"$progress")
      [ "$elapsed" -gt 0 ] && rate=$((executions / elapsed))
    fi
  fi
  echo "$rate $executions"
}

run_target() {
  local target=$1
  local binary=$build_dir/fuzz_$target
  local corpus=$build_dir/corpus/$target
  local artifacts=$build_dir/artifacts/$target
  local log=$build_dir/logs/$target.log
  mkdir -p "$corpus" "$artifacts" "$build_dir/logs"
  # The seeds join the working corpus; what earlier runs found stays there.
  cp -n "$fuzz_dir/corpus/$target"/* "$corpus"/ 2>/dev/null || true
  local marker=$artifacts/.run-start
  touch "$marker"

  local status=0
  # shellcheck disable=SC2086  # FUZZ_ARGS is a list of options
  UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1} \
    "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" ${FUZZ_ARGS:-} "$corpus" </dev/null >"$log" 2>&1 || status=$?

  # Every crash, leak, time-out or memory blow-up leaves a file, also in fork
  # mode where libFuzzer may go on after a time-out.
  local found
  found=$(find "$artifacts" -maxdepth 1 -type f -newer "$marker" \
    \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | sort)
  rm -f "$marker"

  local stats
  read -r -a stats <<<"$(run_stats "$log")"
  if [ $status -eq 0 ] && [ -z "$found" ]; then
    printf '%-7s %8s exec/s %12s executions  no finding\n' "$target" "${stats[0]}" "${stats[1]}"
    return 0
  fi
  printf '%-7s %8s exec/s %12s executions  FINDING (exit status %d), log: %s\n' \
    "$target" "${stats[0]}" "${stats[1]}" "$status" "$log"
  grep -E 'ERROR: |SUMMARY: |property violated|runtime error' "$log" | sort | uniq -c | sed 's/^/    /' || true
  if [ -n "$found" ]; then
    while read -r file; do echo "    saved: $file"; done <<<"$found"
  fi
  return 1
}

install_missing </dev/null
[ "${FUZZ_NO_BUILD:-0}" = 1 ] || build </dev/null

echo "=== fuzzing ${targets[*]}: $seconds s each"
failed=()
for target in "${targets[@]}"; do
  run_target "$target" || failed+=("$target")
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "=== findings in: ${failed[*]}"
  exit 1
fi
echo "=== no finding"
