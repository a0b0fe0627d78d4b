#!/usr/bin/env bash
# speed.sh measures the engine's speed as whole-process wall-clock times, each
# the median of RUNS runs (default 3), on a machine that should be otherwise
# idle:
#   - perft of the initial position at depth 6 and of "Kiwipete" at depth 5
#     with build/halvore-perft, beside Sjeng 11.2's perft on the same positions
#     (Debian package sjeng, /usr/games/sjeng) when it is installed;
#   - build/halvore-bench (the bench's counted nodes per second), beside the
#     bench of an older build when its folder is given;
#   - one tournament iteration (P = 3, C = 25, one job; median of TUNE_RUNS
#     runs, default 1) with build/halvore-tune, beside the older build's
#     halvore-tune if it has one.
#
#   bash scripts/speed.sh [older-build-folder]
#
# The older build is any build folder of this repository at another commit,
# for example: git worktree add /tmp/old <commit> && cmake -S /tmp/old -B
# /tmp/old/build -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build
# /tmp/old/build.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
runs=${RUNS:-3}
older=${1:-}
sjeng=${SJENG:-/usr/games/sjeng}

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target halvore-perft halvore-bench halvore-tune -j2 >/dev/null

# seconds COMMAND...: the wall-clock seconds of one run, output discarded.
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN {printf "%.2f\n", b - a}'
}
# median N...: the median of the numbers given.
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

sjeng_perft() { printf 'xboard\nnew\nforce\nsetboard %s\nperft %s\nquit\n' "$1" "$2" | "$sjeng"; }

START="rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
KIWIPETE="r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"

echo "perft, seconds (median of $runs whole-process runs)"
for position in "initial;$START;6" "Kiwipete;$KIWIPETE;5"; do
  IFS=';' read -r name fen depth <<<"$position"
  ours=() theirs=()
  for _ in $(seq "$runs"); do
    ours+=("$(seconds build/halvore-perft "$fen" "$depth")")
    [ -x "$sjeng" ] && theirs+=("$(seconds sjeng_perft "$fen" "$depth")")
  done
  line="  $name depth $depth: halvore $(median "${ours[@]}")"
  if [ -x "$sjeng" ]; then
    line+=", sjeng $(median "${theirs[@]}"), ratio $(awk -v a="$(median "${theirs[@]}")" -v b="$(median "${ours[@]}")" 'BEGIN {printf "%.2f", a / b}')"
  else
    line+=" (no Sjeng at $sjeng: install the Debian package sjeng or set SJENG)"
  fi
  echo "$line"
done

# bench_rate BENCH: the median counted nodes per second of RUNS runs.
bench_rate() {
  local rates=() nodes
  for _ in $(seq "$runs"); do
    rates+=("$("$1" | awk '/nodes per second/ {print $4}')")
  done
  nodes=$("$1" | awk '/^nodes/ {print $2}')
  echo "$(median "${rates[@]}") nodes/s (signature $nodes)"
}
echo "bench: $(bench_rate build/halvore-bench)"
[ -n "$older" ] && echo "bench of $older: $(bench_rate "$older/halvore-bench")"

# tune_seconds TUNE: seconds of one iteration at P = 3, C = 25 on one job,
# run in a scratch folder holding a copy of autotuning/.
tune_seconds() {
  local scratch times=()
  scratch=$(mktemp -d)
  cp -r autotuning "$scratch/"
  for _ in $(seq "${TUNE_RUNS:-1}"); do
    times+=("$(cd "$scratch" && seconds "$1" --privileged 3 --clones 25 --margin 400 --positions yes \
      --iterations 1 --jobs 1 --seed 1)")
  done
  rm -rf "$scratch"
  median "${times[@]}"
}
echo "tournament iteration, P = 3, C = 25, 6241 games, one job: $(tune_seconds "$PWD/build/halvore-tune") s"
if [ -n "$older" ] && [ -x "$older/halvore-tune" ]; then
  echo "  of $older: $(tune_seconds "$(cd "$older" && pwd)/halvore-tune") s"
fi
