#!/usr/bin/env bash
# report-browser.sh: the --report pages of halvore-fit, halvore-tune and
# halvore-spsa as a browser shows them. Each tool writes its page for a small
# run (the fit on positions taken from tests/data/gui-games.txt with results
# that follow the material, the tournament on a copy of autotuning/ with a
# weak anchor, the SPSA run on the queens' values of a set whose queens are
# worth a pawn), and headless Chromium renders it:
#   - the rendered document (--dump-dom) holds the headings, the tables and
#     the figures the tools printed (every epoch line, every iteration's best
#     points, every check's Elo with its interval as two ends), the times, the
#     failed checks in a row, the set the run found beside the champion, the
#     flagged values and their rule, and every piece-square table either drawn
#     beside its default or folded into one line; on the SPSA page a chart for
#     every tuned value, the check with its interval as two ends, and every
#     final value beside its start;
#   - a screenshot of 1280 x 2000 is a PNG of some size;
#   - with every host name mapped to nothing, the browser's network log shows
#     no request from the pages, while a control page that asks for an image
#     and a style sheet shows both (so the check would see a request).
# Debian's chromium is installed when missing (as root, or through sudo);
# without it the test fails and says why.
#
#   bash tests/browser/report-browser.sh FIT_BINARY TUNE_BINARY SPSA_BINARY SOURCE_DIR
#
# With HALVORE_REPORT_KEEP=DIR the pages and screenshots are left in DIR.
set -euo pipefail

if [ $# -ne 4 ]; then
  echo "usage: bash tests/browser/report-browser.sh FIT_BINARY TUNE_BINARY SPSA_BINARY SOURCE_DIR" >&2
  exit 2
fi
fit=$(realpath "$1")
tune=$(realpath "$2")
spsa=$(realpath "$3")
source_dir=$(realpath "$4")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
keep=${HALVORE_REPORT_KEEP:-$work}
mkdir -p "$keep"
keep=$(realpath "$keep")

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# --- the browser, and Python for its network log ------------------------------
find_browser() { command -v chromium || command -v chromium-browser || true; }
browser=$(find_browser)
if [ -z "$browser" ] || ! command -v python3 >/dev/null 2>&1; then
  source "$source_dir/scripts/install-deps.sh"
  [ -z "$browser" ] && { install_missing chromium </dev/null || true; }
  command -v python3 >/dev/null 2>&1 || install_missing python3 </dev/null || true
  browser=$(find_browser)
fi
if ! command -v python3 >/dev/null 2>&1; then
  echo "FAIL: python3 is needed to read the browser's network log, and Debian's python3 could not be installed" >&2
  exit 1
fi
if [ -z "$browser" ]; then
  echo "FAIL: headless Chromium is needed to render the report pages, and Debian's chromium package could not be" \
    "installed (run as root, or with sudo, on a machine whose apt can reach Debian's packages:" \
    "apt-get install chromium)" >&2
  exit 1
fi

# Every run starts from a fresh profile and home, with output off the
# console, and resolves no host name at all.
mkdir -p "$work/home"
run_browser() {
  HOME="$work/home" timeout 120 "$browser" --headless --no-sandbox --disable-gpu --no-first-run \
    --no-default-browser-check --disable-extensions --disable-background-networking --disable-sync \
    --disable-component-update --host-resolver-rules="MAP * ~NOTFOUND" --user-data-dir="$work/profile" "$@" \
    </dev/null 2>>"$work/browser.log"
}

# The page's own requests in a network log: those made for a file:// page.
page_requests() {
  python3 - "$1" <<'PY'
import json, sys
log = json.load(open(sys.argv[1]))
seen = set()
for event in log.get("events", []):
    params = event.get("params", {})
    if "url" in params and str(params.get("network_isolation_key", "")).startswith("file://"):
        seen.add(params["url"])
for url in sorted(seen):
    print(url)
PY
}

# Renders a page: its document into NAME.dom, the page's requests into
# NAME.requests, and a screenshot into NAME.png.
render() {
  local page=$1 name=$2
  run_browser --log-net-log="$work/$name.netlog" --dump-dom "file://$page" >"$work/$name.dom" ||
    fail "$name: chromium --dump-dom ended with status $?"
  page_requests "$work/$name.netlog" >"$work/$name.requests"
  rm -f "$keep/$name.png"
  run_browser --screenshot="$keep/$name.png" --window-size=1280,2000 "file://$page" >/dev/null ||
    fail "$name: chromium --screenshot ended with status $?"
}

# has NAME TEXT...: each text is in the rendered document of NAME.
has() {
  local name=$1 text
  shift
  for text in "$@"; do
    grep -qF -- "$text" "$work/$name.dom" || fail "$name: the rendered page lacks: $text"
  done
}

# occurrences TEXT FILE: how often TEXT stands in FILE (0 too).
occurrences() { grep -oF -- "$1" "$2" | wc -l || true; }

# What every page must be: nothing in the file that fetches, no request in
# the network log, a screenshot of some size.
check_self_contained() {
  local name=$1 page=$2 pattern size
  for pattern in 'http:' 'https:' 'src=' 'href=' 'url(' '<link' '<script' '<img' '@import' '@font-face'; do
    grep -qiF -- "$pattern" "$page" && fail "$name: the page file holds '$pattern'"
  done
  [ -s "$work/$name.requests" ] && fail "$name: the page asked the network for: $(tr '\n' ' ' <"$work/$name.requests")"
  if [ -f "$keep/$name.png" ]; then
    size=$(stat -c %s "$keep/$name.png")
    [ "$(head -c 8 "$keep/$name.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
      fail "$name: the screenshot is no PNG file"
    [ "$size" -gt 40000 ] || fail "$name: the screenshot has only $size bytes"
  else
    fail "$name: no screenshot"
  fi
}

check_page() {
  local name=$1 page=$2
  check_self_contained "$name" "$page"
  has "$name" '<h2>Piece-square tables</h2>' '<h2>The parameters that moved most</h2>' \
    '<h2>Material values and scalar terms</h2>' 'id="moved-table"' 'id="material-table"' 'id="scalar-table"' \
    'title="e2"' '<h3>King</h3>' '<h2>Values beyond the bound</h2>' \
    'flagged: moved more than 25 % from its default (a material value) or more than 100 centipawns' \
    '<div class="label">Flagged values</div>' '<div class="label">Elapsed</div>' '<th>time</th>'
  # Every table of a set shown is drawn beside its default (two boards) or
  # folded into one line, or all twelve are folded at once.
  local boards folded all_folded sets
  boards=$(occurrences '<table class="board">' "$work/$name.dom")
  folded=$(occurrences ': identical to the defaults</div>' "$work/$name.dom")
  all_folded=$(occurrences 'tables-folded' "$work/$name.dom")
  sets=$(grep -oE '<section id="[a-z-]*tables">' "$work/$name.dom" | wc -l || true)
  [ $((boards / 2 + folded + 12 * all_folded)) -eq $((12 * sets)) ] ||
    fail "$name: $boards boards, $folded folded tables and $all_folded folded sets do not make the $sets sets' tables"
}

start=$SECONDS

# --- the control: a page that asks for things --------------------------------
cat >"$work/control.html" <<'HTML'
<!DOCTYPE html><html><head><link rel="stylesheet" href="https://style.invalid/a.css"></head>
<body><p>control</p><img src="http://image.invalid/x.png"></body></html>
HTML
run_browser --log-net-log="$work/control.netlog" --dump-dom "file://$work/control.html" >"$work/control.dom" || true
page_requests "$work/control.netlog" >"$work/control.requests"
grep -qF 'http://image.invalid/x.png' "$work/control.requests" && grep -qF 'https://style.invalid/a.css' "$work/control.requests" ||
  fail "the network log does not show the control page's requests, so it would not show the report's"

# --- halvore-fit ---------------------------------------------------------------
awk -f - "$source_dir/tests/data/gui-games.txt" >"$work/positions.epd" <<'AWK'
BEGIN { FS = " \\| "; v["p"] = 1; v["n"] = 3; v["b"] = 3; v["r"] = 5; v["q"] = 9 }
/^#/ || NF < 2 { next }
{
  split($2, f, " ")
  balance = 0
  for (i = 1; i <= length(f[1]); i++) {
    c = substr(f[1], i, 1); l = tolower(c)
    if (l in v) balance += c == l ? -v[l] : v[l]
  }
  n++
  r = balance > 1 ? "1-0" : balance < -1 ? "0-1" : "1/2-1/2"
  if (n % 5 == 0) r = "1/2-1/2"
  print f[1] " w " f[3] " - hmvc 0; c9 \"" r "\";"
  print f[1] " b " f[3] " - hmvc 0; c9 \"" r "\";"
}
AWK
"$fit" --data "$work/positions.epd" --out "$work/fitted.txt" --epochs 12 --report "$keep/fit-report.html" \
  >"$work/fit.out" </dev/null || fail "halvore-fit ended with status $?"
render "$keep/fit-report.html" fit
check_page fit "$keep/fit-report.html"
has fit '<h1>Halvore fitting report: halvore-fit</h1>' '<h2>Training and validation error</h2>' 'id="epochs"' \
  'finished: 12 epochs' '<svg class="chart"'
epochs=0
while read -r word epoch _ train _ validation; do
  [ "$word" = epoch ] || continue
  epochs=$((epochs + 1))
  has fit "<td>$epoch</td><td>$train</td><td>$validation</td><td>"
done <"$work/fit.out"
[ "$epochs" -eq 13 ] || fail "halvore-fit printed $epochs epoch lines, not 13"
k=$(sed -n 's/^K //p' "$work/fit.out")
has fit "K = $k;" '<div class="label">Regularisation</div>' '<div class="label">Time per epoch</div>' \
  'the error is in squared results'


# --- halvore-tune --------------------------------------------------------------
mkdir -p "$work/tune"
cp -r "$source_dir/autotuning" "$work/tune/"
# The anchor: the default set with rooks and queens worth half a pawn, which
# the best set beats.
sed -e 's/^\(const int [BW][RQ]_value = \).*;/\150;/' "$work/tune/autotuning/judge_eval.txt" >"$work/tune/weak.txt"
(cd "$work/tune" && "$tune" --privileged 2 --clones 2 --margin 400 --positions no --iterations 3 --seed 1704067200 \
  --jobs 2 --check-games 4 --check-nodes 300 --anchor weak.txt --report "$keep/tune-report.html" \
  >"$work/tune.out" 2>"$work/tune.err" </dev/null) || fail "halvore-tune ended with status $?: $(grep -v ' games (' "$work/tune.err")"
render "$keep/tune-report.html" tune
check_page tune "$keep/tune-report.html"
has tune '<h1>Halvore tuning report: halvore-tune</h1>' '<h2>Tournament scores</h2>' '<h2>Check matches</h2>' \
  '<h2>Champion history</h2>' 'id="iterations"' 'id="check-table"' 'id="champion-table"' 'finished: 3 iterations' \
  'the anchor is the champion: weak.txt' '<div class="label">Failed checks in a row</div>' \
  '<div class="label">Time per iteration</div>' '<h2>What the run found</h2>' \
  'the set the tournament ranked first in its last iteration, whether or not it passed its check'
# The check's interval as its two ends, never a "±" figure.
grep -qE '<td>[-+][0-9]+\.[0-9] \.\. [-+][0-9]+\.[0-9]</td>' "$work/tune.dom" || fail "tune: no check interval as two ends"
grep -qF '±' "$work/tune.dom" && fail "tune: the page still writes an interval with ±"
iteration=0
while read -r line; do
  case $line in
    "engine 1: "*)
      iteration=$((iteration + 1))
      has tune "<tr><td>$iteration</td><td>${line#engine 1: }</td>"
      ;;
    "check "*" Elo (W "*)
      # check N: best set vs champion +E ± H Elo (W w, D d, L l of g): verdict
      elo=$(sed -E 's/.* champion ([-+][0-9.]+) .* Elo .*/\1/' <<<"$line")
      verdict=${line##*: }
      has tune "<td>$elo</td>" "<td class=\"text $verdict\">$verdict</td>"
      ;;
  esac
done <"$work/tune.out"
[ "$iteration" -eq 3 ] || fail "halvore-tune printed $iteration results, not 3"
[ "$(grep -c '^check [0-9]*: best set' "$work/tune.out")" -eq 3 ] || fail "halvore-tune printed no 3 check lines"

# --- halvore-spsa --------------------------------------------------------------
mkdir -p "$work/spsa"
sed -e 's/^\(const int [BW]Q_value = \).*;/\1100;/' "$source_dir/autotuning/judge_eval.txt" >"$work/spsa/weak.txt"
printf '%s\n' '# both queens up from a pawn' 'WQ_value, int, 100, 100, 900, 400, 0.1' \
  'BQ_value, int, 100, 100, 900, 400, 0.1' 'pawn_islands_penalty[1], int, 10, -40, 40, 5, 0.5' >"$work/spsa/entries.txt"
(cd "$work/spsa" && "$spsa" --entries entries.txt --set weak.txt --iterations 16 --nodes 300 --jobs 2 \
  --openings "$source_dir/autotuning/openings.fen" --out tuned.txt --check-every 8 --check-sprt 0 100 \
  --check-games 64 --champion champion.txt --report "$keep/spsa-report.html" >"$work/spsa.out" \
  2>"$work/spsa.err" </dev/null) || fail "halvore-spsa ended with status $?: $(grep -v ' (iterations\|games) (' "$work/spsa.err")"
render "$keep/spsa-report.html" spsa
check_self_contained spsa "$keep/spsa-report.html"
has spsa '<h1>Halvore SPSA report: halvore-spsa</h1>' '<h2>Values over the iterations</h2>' '<h2>Check matches</h2>' \
  '<h2>Current values</h2>' 'id="path-0"' 'id="path-1"' 'id="path-2"' 'id="check-table"' 'id="values-table"' \
  'finished: 16 iterations' '<svg class="chart small"' '<div class="label">Checks passed</div>' \
  '<div class="label">Elapsed</div>' 'bounds -40 .. 40'
[ "$(grep -oF '<svg class="chart small"' "$work/spsa.dom" | wc -l)" -eq 3 ] || fail "spsa: not one chart for each of the 3 values"
grep -qF '±' "$work/spsa.out" || fail "spsa: no check line with an estimate"
checks=0
while read -r line; do
  case $line in
    "check at iteration "*"Elo: "*)
      # ..., Elo: +E ± H (95 %), LOW .. HIGH: verdict, ...
      checks=$((checks + 1))
      interval=$(sed -E 's/.*\(95 %\), ([-+][0-9.]+ \.\. [-+][0-9.]+): .*/\1/' <<<"$line")
      verdict=$(sed -E 's/.*: (H[01] accepted|no decision).*/\1/' <<<"$line")
      has spsa "<td>$interval</td>" "$verdict</td>"
      ;;
    *": start "*", final "*)
      # NAME: start S, final F (T)
      read -r name start final theta <<<"$(sed -E 's/^ *([^:]+): start (-?[0-9]+), final (-?[0-9]+) \((-?[0-9.]+)\)$/\1 \2 \3 \4/' <<<"$line")"
      has spsa "<td class=\"text\">$name</td><td>$start</td><td>$theta</td><td>$final</td>"
      ;;
  esac
done <"$work/spsa.out"
[ "$(grep -c '^check at iteration' "$work/spsa.out")" -eq 2 ] || fail "halvore-spsa printed no 2 check lines"
[ "$checks" -ge 1 ] || fail "halvore-spsa played no check"
[ "$(grep -c ': start .*, final ' "$work/spsa.out")" -eq 3 ] || fail "halvore-spsa printed no 3 final values"

if [ "$failures" -ne 0 ]; then
  echo "--- browser messages (last lines)" >&2
  tail -n 20 "$work/browser.log" >&2 || true
  echo "report-browser: $failures problems" >&2
  exit 1
fi
echo "report-browser: the pages of halvore-fit, halvore-tune and halvore-spsa render with their figures and ask" \
  "for nothing" \
  "($((SECONDS - start)) s)"
