#!/usr/bin/env bash
# Soak test: many games in a row over UCI against a peer engine, with the
# engine's memory sampled throughout. Not part of the default test run.
#
#   bash scripts/soak.sh [games] [time-control]     (default: 200 games, 5+0.05)
#
# Reports the match runner's summary (illegal moves, crashes, time losses,
# missing bestmoves) and the engine's resident memory over the run: the peak
# during the first 50 games and during the last 50.
#
# Needs a UCI match runner: a folder holding match.js (Node.js, installed
# with npm install) that plays two engines, as the "match" tool of the team's
# shared tools folder. Point MATCH_RUNNER at that folder; by default the
# script looks for ../shared/tools/match beside the repository, which a plain
# clone does not have:
#
#   MATCH_RUNNER=/path/to/match bash scripts/soak.sh
set -euo pipefail

games=${1:-200}
tc=${2:-5+0.05}
root=$(cd "$(dirname "$0")/.." && pwd)
runner_src=${MATCH_RUNNER:-$root/../shared/tools/match}
if [ ! -f "$runner_src/match.js" ]; then
  echo "soak.sh: no match runner at $runner_src (a folder with match.js is needed)." >&2
  echo "Point MATCH_RUNNER at it: MATCH_RUNNER=/path/to/match bash scripts/soak.sh" >&2
  exit 2
fi
work=$(mktemp -d /tmp/halvore-soak.XXXXXX)

need() { command -v "$1" > /dev/null 2>&1; }
if ! need node || ! need npm || [ ! -x /usr/games/stockfish ]; then
  apt-get update -qq && apt-get install -y -qq nodejs npm stockfish > /dev/null
fi
if [ ! -x "$root/build/halvore" ]; then
  cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release > /dev/null
  cmake --build "$root/build" -j2 --target halvore > /dev/null
fi

cp -r "$runner_src" "$work/match"
(cd "$work/match" && npm install --silent > /dev/null)
cp "$root/build/halvore" "$work/halvore"

log=$work/match.log
samples=$work/memory.txt
: > "$samples"
(cd "$work/match" && node match.js --engine1 "$work/halvore" --engine2 /usr/games/stockfish \
  --opt2 "Skill Level=0" --tc "$tc" --openings openings-8.fen --games "$games" --concurrency 2 \
  --json "$work/summary.json" > "$log" 2>&1) &
runner=$!

# Sample the resident memory of every engine process every second, tagged
# with the number of games finished so far.
while kill -0 "$runner" 2> /dev/null; do
  finished=$(grep -c '^Game ' "$log" || true)
  for pid in $(pgrep -f "^$work/halvore" || true); do
    rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2> /dev/null || true)
    [ -n "$rss" ] && echo "$finished $pid $rss" >> "$samples"
  done
  sleep 1
done
wait "$runner" || true

sed -n '/=== Match summary/,$p' "$log"
echo
awk -v games="$games" '
  { if ($1 < 50 && $3 > early) early = $3
    if ($1 >= games - 50 && $3 > late) late = $3
    if ($3 > peak) peak = $3 }
  END {
    printf "engine resident memory, peak over the run: %d KiB\n", peak
    printf "peak during games 1-50: %d KiB; during the last 50 games: %d KiB\n", early, late
  }' "$samples"
echo "log and samples: $work"
