#!/usr/bin/env bash
# make-tuned-set.sh makes a tuned parameter set from the engine's defaults, the
# way autotuning/tuned.txt was made: self-play positions labelled with their
# games' results (halvore-datagen), the fit of every tunable value to them
# (halvore-fit), and a check match of the fitted set against the defaults
# (halvore-match). It builds the tools first and prints the time of every
# step. The files depend only on the settings below, not on the number of
# jobs, so the same settings make the same set on any machine.
#
#   bash scripts/make-tuned-set.sh [OUTPUT]     (default: build/tuned/tuned.txt)
#
# Settings (environment variables, defaults = those of the shipped set):
#   GAMES=100000 NODES=2500 SEED=1         the self-play games
#   EPOCHS=60 REGULARISATION=0.0001        the fit
#   CHECK_GAMES=200 CHECK_NODES=5000       the check match (autotuning/openings.fen)
#   JOBS=<every core>
# The work folder build/tuned/ keeps positions.epd, fit.log and defaults.txt.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

GAMES=${GAMES:-100000}
NODES=${NODES:-2500}
SEED=${SEED:-1}
EPOCHS=${EPOCHS:-60}
REGULARISATION=${REGULARISATION:-0.0001}
CHECK_GAMES=${CHECK_GAMES:-200}
CHECK_NODES=${CHECK_NODES:-5000}
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
work=build/tuned
output=${1:-$work/tuned.txt}

source scripts/install-deps.sh
install_missing </dev/null
[ -f build/CMakeCache.txt ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release </dev/null
cmake --build build -j"$JOBS" --target halvore-datagen halvore-fit halvore-match halvore-params </dev/null
mkdir -p "$work"

total=$SECONDS
# step NAME COMMAND...: runs the command and prints how long it took; with
# STEP_LOG set, the command's standard output goes to that file.
step() {
  local name=$1 start=$SECONDS
  shift
  echo "=== $name: $*"
  if [ -n "${STEP_LOG:-}" ]; then "$@" >"$STEP_LOG"; else "$@"; fi
  echo "=== $name: $((SECONDS - start)) s"
}

step data build/halvore-datagen --games "$GAMES" --nodes "$NODES" --seed "$SEED" --jobs "$JOBS" \
  --out "$work/positions.epd" </dev/null
STEP_LOG="$work/fit.log" step fit build/halvore-fit --data "$work/positions.epd" --out "$work/fitted.txt" \
  --epochs "$EPOCHS" --regularisation "$REGULARISATION" --seed "$SEED" --jobs "$JOBS" </dev/null
tail -n 1 "$work/fit.log"
build/halvore-params defaults "$work/defaults.txt"
step check build/halvore-match --first "$work/fitted.txt" --second "$work/defaults.txt" --games "$CHECK_GAMES" \
  --nodes "$CHECK_NODES" --jobs "$JOBS" </dev/null
if [ "$output" != "$work/fitted.txt" ]; then
  mkdir -p "$(dirname "$output")"
  cp "$work/fitted.txt" "$output.tmp"
  mv "$output.tmp" "$output"
fi
echo "=== the set is in $output ($((SECONDS - total)) s in all)"
