# tuning-steps.sh: the pieces that make-tuned-set.sh and make-profile.sh
# share, sourced by both (not run on its own).

# step NAME COMMAND...: runs the command and prints how long it took; with
# STEP_LOG set, the command's standard output goes to that file.
step() {
  local name=$1 start=$SECONDS
  shift
  echo "=== $name: $*"
  if [ -n "${STEP_LOG:-}" ]; then "$@" >"$STEP_LOG"; else "$@"; fi
  echo "=== $name: $((SECONDS - start)) s"
}

# resume_of FILE: --resume when an interrupted step (Ctrl-C) kept its work in
# FILE.state, so that running the script again with the same settings goes
# on from there.
resume_of() { if [ -f "$1.state" ]; then echo --resume; fi; }

# check_verdict LOG GAMES OVER AGAINST: reads the verdict of a check match
# (halvore-match --sprt 0 10, at most GAMES games, its output in LOG) and
# sets `stronger` (yes or no) and `why`. Stronger: the test accepted H1 (10
# Elo over OVER, in words), or ended without a decision with the lower end
# of the Elo interval ("Elo: +12.3 ± 8.1 (95 %), +4.2 .. +20.4") above 0.
# AGAINST names the file the check played against.
check_verdict() {
  local log=$1 games=$2 over=$3 against=$4 verdict lower
  verdict=$(tail -n 1 "$log")
  lower=$(sed -n 's/^Elo: .*), \([-+0-9.]*\) \.\. .*/\1/p' "$log")
  stronger=no
  case "$verdict" in
    "H1 accepted") stronger=yes; why="the check accepted H1 (10 Elo over $over)" ;;
    "H0 accepted") why="the check accepted H0: it is not stronger than $against" ;;
    "no decision"*)
      if [ -n "$lower" ] && awk -v x="$lower" 'BEGIN { exit !(x > 0) }'; then
        stronger=yes
        why="no decision after $games games, but the Elo interval lies above 0 (from $lower)"
      else
        why="no decision after $games games, and the Elo interval reaches down to ${lower:-?}: it is not shown stronger than $against"
      fi
      ;;
    *) why="the check gave no verdict ($verdict)" ;;
  esac
}
