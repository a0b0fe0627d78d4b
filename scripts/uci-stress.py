#!/usr/bin/env python3
"""Random UCI sessions against the engine, as a GUI might drive it over an evening.

    python3 scripts/uci-stress.py [--engine build/halvore] [--seconds 60] [--seed 1]

Between searches it changes Threads (1-4), MultiPV (1-300), Ponder and Hash,
sends ucinewgame, and sets up positions from autotuning/openings.fen plus a
few special ones (mate in one, stalemates, a promotion). Each search is one of
go depth / movetime / wtime+btime / nodes / infinite / ponder, sometimes with
searchmoves; infinite and ponder searches get a stop or a ponderhit after a
random moment, sometimes with an isready in between.

Checks: every go is answered by exactly one bestmove, which is a legal move
of the position (one of the searchmoves, if given) or 0000 when there is none;
every isready gets its readyok; the engine never dies and exits 0 on quit.
A second instance of the same engine lists the legal moves (MultiPV with a
depth-1 search). Run it on a sanitizer build to have races and memory errors
reported too (its stderr is printed at the end). Exits 1 on the first fault,
with the last commands sent.
"""
import argparse
import os
import queue
import random
import subprocess
import sys
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SPECIAL = [
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",  # mate in one
    "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",  # stalemate
    "8/8/8/8/8/5k2/5p2/5K2 w - - 0 1",  # stalemate
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/P7/8/8/8/8/k6K/8 w - - 0 1",  # a promotion
]

# What happens between two searches: (chance, the command); nothing otherwise.
OPTION_CHANGES = [
    (0.15, lambda rnd: f"setoption name Threads value {rnd.choice([1, 1, 2, 3, 4])}"),
    (0.10, lambda rnd: f"setoption name MultiPV value {rnd.choice([1, 1, 2, 4, 7, 300])}"),
    (0.05, lambda rnd: f"setoption name Ponder value {rnd.choice(['true', 'false'])}"),
    (0.05, lambda rnd: "ucinewgame"),
    (0.05, lambda rnd: f"setoption name Hash value {rnd.choice([1, 2, 16])}"),
]
# The searches: (chance, (the go line, whether it waits for stop or ponderhit, whether it ponders)).
SEARCHES = [
    (0.30, (lambda rnd: f"go depth {rnd.randint(1, 7)}", False, False)),
    (0.20, (lambda rnd: f"go movetime {rnd.randint(1, 150)}", False, False)),
    (0.10, (lambda rnd: f"go wtime {rnd.randint(10, 3000)} btime {rnd.randint(10, 3000)} winc 20 binc 20", False, False)),
    (0.10, (lambda rnd: f"go nodes {rnd.randint(1, 200000)}", False, False)),
    (0.15, (lambda rnd: "go infinite", True, False)),
    (1.00, (lambda rnd: f"go ponder wtime {rnd.randint(100, 3000)} btime {rnd.randint(100, 3000)}", True, True)),  # the rest
]


def pick(rnd, table):
    """One entry of a (chance, entry) table, drawn with one random number; None past the chances' sum."""
    x = rnd.random()
    for chance, entry in table:
        if x < chance:
            return entry
        x -= chance
    return None


class Fault(Exception):
    pass


class Engine:
    def __init__(self, path):
        self.proc = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True, bufsize=1)
        self.lines = queue.Queue()
        self.errors = []
        self.sent = []
        threading.Thread(target=self._read_out, daemon=True).start()
        threading.Thread(target=self._read_err, daemon=True).start()

    def _read_out(self):
        for line in self.proc.stdout:
            self.lines.put(line)
        self.lines.put(None)

    def _read_err(self):
        for line in self.proc.stderr:
            self.errors.append(line)

    def send(self, text):
        self.sent.append(text)
        self.proc.stdin.write(text + "\n")
        self.proc.stdin.flush()

    def next_line(self, timeout, waiting_for):
        try:
            line = self.lines.get(timeout=timeout)
        except queue.Empty:
            raise Fault(f"no '{waiting_for}' within the time allowed")
        if line is None:
            raise Fault("the engine ended: " + "".join(self.errors)[-3000:])
        return line

    def wait_for(self, prefix, timeout):
        end = time.time() + timeout
        while True:
            line = self.next_line(max(0.01, end - time.time()), prefix)
            if line.startswith("bestmove") and prefix != "bestmove":
                raise Fault(f"a bestmove nobody asked for: {line.strip()}")
            if line.startswith(prefix):
                return line


def legal_moves(reference, position):
    reference.send(position)
    reference.send("go depth 1")
    moves = set()
    while True:
        words = reference.next_line(60, "bestmove").split()
        if words[:1] == ["info"] and "multipv" in words and "pv" in words:
            moves.add(words[words.index("pv") + 1])
        if words and words[0] == "bestmove":
            return moves


def session(engine, reference, fens, seconds, rnd):
    engine.send("uci")
    engine.wait_for("uciok", 30)
    start, searches = time.time(), 0
    while time.time() - start < seconds:
        change = pick(rnd, OPTION_CHANGES)
        if change:
            engine.send(change(rnd))
        engine.send("isready")
        engine.wait_for("readyok", 60)
        position = "position fen " + rnd.choice(fens)
        legal = legal_moves(reference, position)
        engine.send(position)
        allowed = set()
        searchmoves = ""
        if legal and rnd.random() < 0.15:
            allowed = set(rnd.sample(sorted(legal), min(len(legal), rnd.randint(1, 3))))
            searchmoves = " searchmoves " + " ".join(sorted(allowed))
        go, waits, ponder = pick(rnd, SEARCHES)
        engine.send(go(rnd) + searchmoves)
        searches += 1
        if waits:
            time.sleep(rnd.random() * 0.3)
            if rnd.random() < 0.3:
                engine.send("isready")
                engine.wait_for("readyok", 60)
            engine.send("ponderhit" if ponder and rnd.random() < 0.5 else "stop")
        answer = engine.wait_for("bestmove", 300).split()
        move = answer[1] if len(answer) > 1 else ""
        if not legal:
            if move != "0000":
                raise Fault(f"{' '.join(answer)} where there is no legal move")
        elif move not in legal or (allowed and move not in allowed):
            raise Fault(f"{' '.join(answer)} is not a legal answer")
    engine.send("quit")
    code = engine.proc.wait(timeout=60)
    if code != 0:
        raise Fault(f"exit status {code}")
    return searches


def main():
    parser = argparse.ArgumentParser(description="Random UCI sessions against the engine.")
    parser.add_argument("--engine", default=os.path.join(ROOT, "build", "halvore"))
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    if not os.access(args.engine, os.X_OK):
        print(f"no engine at {args.engine}: build it first (bash scripts/test.sh or cmake), or give --engine")
        return 2
    with open(os.path.join(ROOT, "autotuning", "openings.fen")) as f:
        fens = [line.split(";")[0].strip() for line in f if line.strip()]
    fens += SPECIAL
    reference = Engine(args.engine)
    reference.send("uci")
    reference.send("setoption name MultiPV value 256")
    reference.wait_for("uciok", 30)
    engine = Engine(args.engine)
    try:
        searches = session(engine, reference, fens, args.seconds, random.Random(args.seed))
    except Fault as fault:
        print(f"FAIL (seed {args.seed}): {fault}")
        print("last commands:\n  " + "\n  ".join(engine.sent[-12:]))
        engine.proc.kill()
        reference.proc.kill()
        return 1
    reference.send("quit")
    errors = "".join(engine.errors)
    if errors:
        print(errors[-3000:])
    print(f"ok (seed {args.seed}): {searches} searches, every answer legal")
    return 1 if "Sanitizer" in errors else 0


if __name__ == "__main__":
    sys.exit(main())
