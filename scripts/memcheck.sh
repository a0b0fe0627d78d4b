#!/usr/bin/env bash
# Memory check: runs the engine under valgrind's memcheck through a UCI
# session (several positions, depth-6 searches, "info", "quit") and through
# the first iteration of a small tuning tournament, and prints valgrind's
# summaries. Not part of the default test run (it takes a few minutes).
#
#   bash scripts/memcheck.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
command -v valgrind > /dev/null || { apt-get update -qq && apt-get install -y -qq valgrind > /dev/null; }
if [ ! -x "$root/build/halvore" ]; then
  cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release > /dev/null
  cmake --build "$root/build" -j2 --target halvore > /dev/null
fi
work=$(mktemp -d /tmp/halvore-memcheck.XXXXXX)
cp -r "$root/autotuning" "$work/autotuning"

python3 - "$root/build/halvore" "$work" << 'PY'
import os, signal, subprocess, sys, time

engine, work = sys.argv[1], sys.argv[2]
valgrind = ["valgrind", "--tool=memcheck", "--leak-check=full", "--errors-for-leak-kinds=definite,indirect",
            "--error-exitcode=99"]

def start(log):
    return subprocess.Popen(valgrind + ["--log-file=" + log, engine], cwd=work, stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, text=True, bufsize=1)

def wait_for(p, marker):
    while True:
        line = p.stdout.readline()
        if not line:
            raise SystemExit("engine output ended before " + repr(marker))
        if marker in line:
            return

def summary(log):
    with open(log) as f:
        keep = [l.rstrip() for l in f if "ERROR SUMMARY" in l or "definitely lost" in l or "indirectly lost" in l
                or "in use at exit" in l or "Invalid" in l]
    return "\n".join(keep)

# A UCI session: every search is awaited before the next line is sent.
log = os.path.join(work, "uci.log")
p = start(log)
p.stdin.write("uci\n"); p.stdin.flush(); wait_for(p, "uciok")
for position in ["position startpos",
                 "position startpos moves e2e4 e7e5 g1f3 b8c6 f1b5",
                 "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                 "position fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1 moves b4b1",
                 "position fen n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1"]:
    p.stdin.write(position + "\ngo depth 6\n"); p.stdin.flush(); wait_for(p, "bestmove")
p.stdin.write("info\n"); p.stdin.flush(); wait_for(p, "killer heuristic")
p.stdin.write("quit\n"); p.stdin.flush(); p.wait()
print("== UCI session, exit status", p.returncode)
print(summary(log))

# The tuning tournament with one privileged engine and no clones: wait for the
# first iteration's files, then interrupt the endless loop.
log = os.path.join(work, "tuning.log")
p = start(log)
p.stdin.write("test\n1\n0\n400\nn\n"); p.stdin.flush()
wait_for(p, " starting iteration 2")
p.send_signal(signal.SIGINT); p.wait()
print("== tuning iteration, exit status", p.returncode)
print(summary(log))
PY
echo "valgrind logs: $work"
