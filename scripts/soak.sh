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
# Needs a UCI match runner, which is not part of this repository: a folder
# holding match.js (run with Node.js after npm install) and openings-8.fen,
# that plays two UCI engines against each other. Point MATCH_RUNNER at that
# folder:
#
#   MATCH_RUNNER=/path/to/match bash scripts/soak.sh
#
# Without it the script says so and stops. Node.js, npm and the peer engine
# (Debian package stockfish, /usr/games/stockfish) are installed when their
# commands are missing; a Node.js installed otherwise, with its own npm, is
# used as it is.
set -euo pipefail

games=${1:-200}
tc=${2:-5+0.05}
root=$(cd "$(dirname "$0")/.." && pwd)
runner_src=${MATCH_RUNNER:-}
if [ -z "$runner_src" ] || [ ! -f "$runner_src/match.js" ]; then
  echo "soak.sh needs a UCI match runner: a folder with match.js and openings-8.fen (${runner_src:-MATCH_RUNNER is not set})." >&2
  echo "Point MATCH_RUNNER at it: MATCH_RUNNER=/path/to/match bash scripts/soak.sh" >&2
  exit 2
fi
work=$(mktemp -d /tmp/halvore-soak.XXXXXX)

source "$root/scripts/install-deps.sh"
install_commands node:nodejs npm:npm stockfish:stockfish < /dev/null
stockfish=$(command -v stockfish || echo /usr/games/stockfish)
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
(cd "$work/match" && node match.js --engine1 "$work/halvore" --engine2 "$stockfish" \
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
