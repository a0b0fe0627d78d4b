#!/usr/bin/env bash
# make-profile.sh makes a full-strength profile: a parameter set with both a
# fitted evaluation and tuned search settings, the way the shipped
# autotuning/tuned.txt is made. Every step is deterministic (fixed seeds,
# node-limited games), so the same settings make the same file on any
# machine and with any number of jobs:
#
#   1. eval   the evaluation fitted to self-play games from the built-in set
#             (scripts/make-tuned-set.sh, its own work folder build/tuned/);
#             EVAL=FILE uses a fitted set instead, such as
#             autotuning/evaluation.txt, the evaluation of the shipped profile
#   2. start  that set with the search settings of autotuning/search-start.txt
#   3. spsa   halvore-spsa tunes the entries of autotuning/spsa-entries.txt
#             from there in node-limited game pairs
#   4. check  halvore-match: the tuned profile against the start profile
#             (what the SPSA step alone gained), then against the fitted
#             evaluation alone (a sequential test of 0 against 10 Elo)
#
#   bash scripts/make-profile.sh [OUTPUT]     (default: build/profile/tuned.txt)
#
# The profile is written to OUTPUT only when the last check shows it
# stronger than the fitted evaluation alone (H1 accepted, or no decision
# with the lower end of the 95 % interval above 0); otherwise the script
# exits with status 1 and says why.
#
# Settings (environment variables, defaults = those of the shipped profile):
#   EVAL=FILE                 a fitted set to start from (skips step 1)
#   ITERATIONS=1500 SPSA_NODES=100000 SEED=1    the SPSA tune
#   CHECK_GAMES=400 CHECK_NODES=100000          each check match
#   JOBS=<every core>
# The work folder build/profile/ keeps every step's files and logs. A step
# stopped by Ctrl-C keeps its whole work so far; the same command goes on
# from there.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

EVAL=${EVAL:-}
ITERATIONS=${ITERATIONS:-1500}
SPSA_NODES=${SPSA_NODES:-100000}
SEED=${SEED:-1}
CHECK_GAMES=${CHECK_GAMES:-400}
CHECK_NODES=${CHECK_NODES:-100000}
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
work=build/profile
output=${1:-$work/tuned.txt}

source scripts/install-deps.sh
source scripts/tuning-steps.sh
install_missing </dev/null
[ -f build/CMakeCache.txt ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release </dev/null
cmake --build build -j"$JOBS" --target halvore-datagen halvore-fit halvore-match halvore-params halvore-spsa </dev/null
mkdir -p "$work"

total=$SECONDS
# 1. The fitted evaluation.
if [ -z "$EVAL" ]; then
  EVAL=$work/eval.txt
  [ -f "$EVAL" ] || step eval bash scripts/make-tuned-set.sh "$EVAL" </dev/null
fi

# 2. The start profile: the fitted evaluation with the hand search settings,
# written whole.
cat "$EVAL" autotuning/search-start.txt >"$work/start.txt.tmp"
mv "$work/start.txt.tmp" "$work/start.txt"

# 3. The SPSA tune of the search settings.
STEP_LOG="$work/spsa.log" step spsa build/halvore-spsa --set "$work/start.txt" --entries autotuning/spsa-entries.txt \
  --iterations "$ITERATIONS" --nodes "$SPSA_NODES" --seed "$SEED" --jobs "$JOBS" --out "$work/spsa.txt" \
  --report "$work/spsa.html" $(resume_of "$work/spsa.txt") </dev/null
tail -n 20 "$work/spsa.log"

# 4. The checks.
STEP_LOG="$work/check-spsa.log" step check-spsa build/halvore-match --first "$work/spsa.txt" --second "$work/start.txt" \
  --games "$CHECK_GAMES" --nodes "$CHECK_NODES" --jobs "$JOBS" </dev/null
tail -n 1 "$work/check-spsa.log"
STEP_LOG="$work/check.log" step check build/halvore-match --first "$work/spsa.txt" --second "$EVAL" \
  --sprt 0 10 --games "$CHECK_GAMES" --nodes "$CHECK_NODES" --jobs "$JOBS" </dev/null
cat "$work/check.log"

check_verdict "$work/check.log" "$CHECK_GAMES" "the evaluation alone" "$EVAL"
if [ "$stronger" != yes ]; then
  echo "=== the profile was not kept: $why; nothing was written to $output ($((SECONDS - total)) s in all)" >&2
  exit 1
fi
mkdir -p "$(dirname "$output")"
cp "$work/spsa.txt" "$output.tmp"
mv "$output.tmp" "$output"
echo "=== the profile is stronger: $why; it is in $output ($((SECONDS - total)) s in all)"
