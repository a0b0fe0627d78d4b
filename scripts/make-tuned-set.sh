#!/usr/bin/env bash
# make-tuned-set.sh makes a tuned parameter set, the way
# autotuning/evaluation.txt (the evaluation of the shipped profile
# autotuning/tuned.txt) was made, with START=autotuning/evaluation-first.txt
# (itself made the same way from the built-in set): self-play positions labelled with their
# games' results (halvore-datagen), the fit of every tunable value to them from the start
# set (halvore-fit), and a check match of the fitted set against the start
# set (halvore-match, a sequential test of 0 against 10 Elo). It builds the
# tools first and prints the time of every step. The files depend only on
# the settings below, not on the number of jobs, so the same settings make
# the same set on any machine.
#
#   bash scripts/make-tuned-set.sh [OUTPUT]     (default: build/tuned/tuned.txt)
#
# The fitted set is written to OUTPUT only when the check shows it stronger
# than the start set: the test accepts H1 (10 Elo), or ends without a
# decision after CHECK_GAMES games with the lower end of the 95 % Elo
# interval above 0. Otherwise nothing is written to OUTPUT and the script
# exits with status 1, saying why.
#
# Settings (environment variables, defaults = those of the shipped set):
#   GAMES=100000 NODES=2500 SEED=1         the self-play games
#   EPOCHS=60 REGULARISATION=0.0001        the fit
#   START=FILE                             the set the self-play games use, the
#                                          fit starts from and the check plays
#                                          against (default: the engine's
#                                          defaults)
#   CHECK_GAMES=2000 CHECK_NODES=5000      the check match: at most that many
#                                          games (autotuning/openings.fen, then
#                                          openings made from it)
#   JOBS=<every core>
# The work folder build/tuned/ keeps positions.epd, fit.log, fitted.txt,
# defaults.txt and check.log. A step stopped by Ctrl-C keeps its whole work
# so far; the same command goes on from there.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

GAMES=${GAMES:-100000}
NODES=${NODES:-2500}
SEED=${SEED:-1}
EPOCHS=${EPOCHS:-60}
REGULARISATION=${REGULARISATION:-0.0001}
START=${START:-}
CHECK_GAMES=${CHECK_GAMES:-2000}
CHECK_NODES=${CHECK_NODES:-5000}
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
work=build/tuned
output=${1:-$work/tuned.txt}

source scripts/install-deps.sh
source scripts/tuning-steps.sh
install_missing </dev/null
[ -f build/CMakeCache.txt ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release </dev/null
cmake --build build -j"$JOBS" --target halvore-datagen halvore-fit halvore-match halvore-params </dev/null
mkdir -p "$work"

total=$SECONDS
build/halvore-params defaults "$work/defaults.txt"
start_args=() eval_args=()
start_set=$work/defaults.txt
if [ -n "$START" ]; then
  start_args=(--start "$START")
  eval_args=(--eval "$START")
  start_set=$START
fi
# An interrupted step keeps its work in FILE.state (and the games in
# FILE.part): resume_of picks it up.
step data build/halvore-datagen --games "$GAMES" --nodes "$NODES" --seed "$SEED" --jobs "$JOBS" \
  ${eval_args[@]+"${eval_args[@]}"} --out "$work/positions.epd" $(resume_of "$work/positions.epd") </dev/null
STEP_LOG="$work/fit.log" step fit build/halvore-fit --data "$work/positions.epd" --out "$work/fitted.txt" \
  ${start_args[@]+"${start_args[@]}"} --epochs "$EPOCHS" --regularisation "$REGULARISATION" --seed "$SEED" --jobs "$JOBS" \
  $(resume_of "$work/fitted.txt") </dev/null
tail -n 1 "$work/fit.log"
STEP_LOG="$work/check.log" step check build/halvore-match --first "$work/fitted.txt" --second "$start_set" \
  --sprt 0 10 --games "$CHECK_GAMES" --nodes "$CHECK_NODES" --jobs "$JOBS" </dev/null
cat "$work/check.log"

check_verdict "$work/check.log" "$CHECK_GAMES" "the start set" "$start_set"
if [ "$stronger" != yes ]; then
  # Asked for in the fit's own place, the set does not stay there either.
  if [ "$(realpath -m "$output")" = "$(realpath -m "$work/fitted.txt")" ]; then rm -f "$work/fitted.txt"; fi
  echo "=== the new set was not kept: $why; nothing was written to $output ($((SECONDS - total)) s in all)" >&2
  exit 1
fi
if [ "$output" != "$work/fitted.txt" ]; then
  mkdir -p "$(dirname "$output")"
  cp "$work/fitted.txt" "$output.tmp"
  mv "$output.tmp" "$output"
fi
echo "=== the new set is stronger: $why; it is in $output ($((SECONDS - total)) s in all)"
