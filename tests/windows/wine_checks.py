#!/usr/bin/env python3
"""End-to-end checks of the Windows build under Wine.

Runs the Windows programs (halvore.exe, halvore-perft.exe, halvore-bench.exe, halvore-tune.exe)
under Wine through pipes and compares what they write with what the Linux
build writes for the same input. Line ends are normalised ("\\r\\n" to "\\n")
and the figures that depend on the clock (nodes per second, milliseconds)
are masked; everything else must agree byte for byte.

    python3 tests/windows/wine_checks.py LINUX_BUILD WINDOWS_BUILD

Exit status 0 when every check passes, 1 otherwise. Each check prints one
line; a failing comparison prints the differing lines.
"""

import difflib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WINE = shutil.which("wine") or shutil.which("wine64")
PERFT_LIMIT = 300000  # the reference lines checked under Wine: counts up to this

passed = []
failures = []


def report(name, ok, detail=""):
    print(("ok   " if ok else "FAIL ") + name, flush=True)
    (passed if ok else failures).append(name)
    if not ok:
        if detail:
            print(detail, flush=True)


def normalise(text):
    text = text.replace("\r\n", "\n")
    text = re.sub(r"^(info (?:nps|time)) \d+$", r"\1 N", text, flags=re.M)
    # The Windows build reads no endgame tables and offers no table options.
    text = re.sub(r"^option name Syzygy.*\n", "", text, flags=re.M)
    return re.sub(r"^time \d+ ms, \d+ nodes per second$", "time N ms, N nodes per second", text, flags=re.M)


def run_wine(command, **options):
    """Runs a Windows program to its end. Wine itself now and then fails to
    start a program (its server still settling after the previous one): the
    run then ends with a non-zero status before the program wrote a byte. Such
    a run is tried again, up to twice; any run that wrote something counts as
    it stands."""
    for _ in range(3):
        result = subprocess.run(command, capture_output=True, text=True, env=dict(os.environ, WINEDEBUG="-all"),
                                **options)
        if result.stdout or result.returncode == 0:
            return result
        time.sleep(1)
    return result


def failed_run(result):
    return "none (exit %s, %s)" % (result.returncode, (result.stderr.strip().splitlines() or ["no message"])[-1])


class Session:
    """One engine process with its standard input and output on pipes."""

    def __init__(self, command, cwd):
        env = dict(os.environ, WINEDEBUG="-all")
        self.process = subprocess.Popen(command, cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, env=env)
        self.output = bytearray()
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        while True:
            chunk = self.process.stdout.read1(65536)
            if not chunk:
                return
            with self.lock:
                self.output += chunk

    def text(self):
        with self.lock:
            return self.output.decode("latin-1")

    def send(self, line):
        self.process.stdin.write((line + "\n").encode())
        self.process.stdin.flush()

    def wait_for(self, marker, start=0, timeout=60):
        """Waits until `marker` is in the output after offset `start`; returns
        the offset just past it."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            at = self.text().find(marker, start)
            if at >= 0:
                return at + len(marker)
            if self.process.poll() is not None and not self.reader.is_alive():
                break
            time.sleep(0.01)
        raise TimeoutError("no %r in the output" % marker)

    def finish(self, timeout=60):
        try:
            self.process.stdin.close()
        except BrokenPipeError:
            pass
        status = self.process.wait(timeout=timeout)
        self.reader.join(timeout=10)
        return status

    def kill(self):
        self.process.kill()
        self.process.wait()
        self.reader.join(timeout=10)


def run_script(command, cwd, steps):
    """Plays a scripted session: each step is (line, marker); after a line
    with a marker, the next line waits until the marker has been written."""
    session = Session(command, cwd)
    position = 0
    try:
        for line, marker in steps:
            session.send(line)
            if marker:
                position = session.wait_for(marker, position)
        status = session.finish()
    except Exception:
        session.kill()
        raise
    return status, session.text()


def compare(name, linux_command, windows_command, cwd_linux, cwd_windows, steps):
    try:
        linux_status, linux_text = run_script(linux_command, cwd_linux, steps)
        windows_status, windows_text = run_script(windows_command, cwd_windows, steps)
    except Exception as error:  # a hang or a crash
        report(name, False, "  " + str(error))
        return None
    a, b = normalise(linux_text), normalise(windows_text)
    diff = "\n".join(difflib.unified_diff(a.splitlines(), b.splitlines(), "linux", "wine", lineterm="", n=1))
    same = a == b and linux_status == windows_status
    detail = diff if diff else "  exit status %s on Linux, %s under Wine" % (linux_status, windows_status)
    report("%s (%d lines, exit %s)" % (name, a.count("\n"), windows_status), same, detail)
    return b


def work_folder():
    folder = tempfile.mkdtemp(prefix="halvore-wine-")
    shutil.copytree(os.path.join(ROOT, "autotuning"), os.path.join(folder, "autotuning"))
    return folder


CONSOLE = [
    ("move e2e4", ">>"), ("move e7e5", ">>"), ("move g1f3", ">>"), ("eval", ">>"), ("info", "end hash info"),
    ("depth 4", ">>"), ("ai", "bestmove"), ("info", "killer heuristic"), ("fen", ">>"), ("eval", ">>"),
    ("move e7e8q", ">>"), ("depth 3", ">>"), ("ai", "bestmove"), ("load 9", "initial evaluation is loaded"),
    ("exit", None),
]

UCI = [
    ("uci", "uciok"), ("isready", "readyok"), ("position startpos moves e2e4 e7e5 g1f3 b8c6", None),
    ("go depth 5", "bestmove"), ("eval", "position evaluation :"),
    ("position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", None),
    ("go depth 4", "bestmove"), ("info", "killer heuristic"),
    ("position fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1 moves b4b1", None), ("go depth 6", "bestmove"),
    ("setoption name hash value 16", None), ("isready", "readyok"), ("quit", None),
]


def check_transcripts(linux, windows):
    linux_folder, windows_folder = work_folder(), work_folder()
    compare("console transcript", [os.path.join(linux, "halvore")], [WINE, os.path.join(windows, "halvore.exe")],
            linux_folder, windows_folder, CONSOLE)
    compare("UCI transcript", [os.path.join(linux, "halvore")], [WINE, os.path.join(windows, "halvore.exe")],
            linux_folder, windows_folder, UCI)


def check_stop_during_search(windows):
    """A "go infinite" answers "isready" while it runs and ends on "stop"; a
    clock search ends by its deadline."""
    session = Session([WINE, os.path.join(windows, "halvore.exe")], work_folder())
    try:
        session.send("uci")
        at = session.wait_for("uciok")
        session.send("position startpos")
        session.send("go infinite")
        at = session.wait_for("info score", at)
        time.sleep(0.5)
        session.send("isready")
        at = session.wait_for("readyok", at)
        started = time.time()
        session.send("stop")
        at = session.wait_for("bestmove", at)
        stop_ms = (time.time() - started) * 1000
        session.send("position startpos moves e2e4")
        session.send("go wtime 4000 btime 4000")
        started = time.time()
        at = session.wait_for("bestmove", at, timeout=20)
        deadline_ms = (time.time() - started) * 1000
        session.send("quit")
        status = session.finish(timeout=20)
        report("go infinite: isready answered, stop in %.0f ms; a 100 ms clock search ended in %.0f ms; quit %s"
               % (stop_ms, deadline_ms, status), status == 0)
    except Exception as error:
        session.kill()
        report("go infinite, isready, stop", False, "  " + str(error))


def check_perft(windows):
    lines = []
    with open(os.path.join(ROOT, "tests", "data", "perft-reference.txt")) as reference:
        for line in reference:
            fields = line.strip().split(";")
            if line.startswith("#") or len(fields) != 3 or int(fields[2]) > PERFT_LIMIT:
                continue
            lines.append(fields)
    wrong = []
    for fen, depth, count in lines:
        result = run_wine([WINE, os.path.join(windows, "halvore-perft.exe"), fen, depth], timeout=300)
        found = re.search(r"^nodes (\d+)", result.stdout, flags=re.M)
        if not found or found.group(1) != count:
            wrong.append("  %s depth %s: %s, expected %s" % (fen, depth, found.group(1) if found else failed_run(result),
                                                             count))
    report("perft reference under Wine: %d lines up to %d paths" % (len(lines), PERFT_LIMIT), not wrong,
           "\n".join(wrong))


def check_bench(windows):
    with open(os.path.join(ROOT, "tests", "data", "bench-signature.txt")) as f:
        signature = f.read().strip()
    result = run_wine([WINE, os.path.join(windows, "halvore-bench.exe")], timeout=600)
    found = re.search(r"^nodes (\d+)", result.stdout, flags=re.M)
    nodes = found.group(1) if found else failed_run(result)
    report("bench signature under Wine: %s (expected %s)" % (nodes, signature), nodes == signature)


def tournament(command, folder):
    """The first iteration of a tournament with one privileged engine and no
    clones; stopped once its files are written."""
    session = Session(command, folder)
    try:
        for reply in ("test", "1", "0", "400", "n"):
            session.send(reply)
        session.wait_for(" starting iteration 2", timeout=600)
    finally:
        session.kill()
    text = session.text()
    return text[:text.find(" starting iteration 2")]


def check_tournament_and_load(linux, windows):
    linux_folder, windows_folder = work_folder(), work_folder()
    try:
        a = normalise(tournament([os.path.join(linux, "halvore")], linux_folder))
        b = normalise(tournament([WINE, os.path.join(windows, "halvore.exe")], windows_folder))
    except Exception as error:
        report("tournament, first iteration", False, "  " + str(error))
        return
    diff = "\n".join(difflib.unified_diff(a.splitlines(), b.splitlines(), "linux", "wine", lineterm="", n=1))
    report("tournament first iteration (P = 1, C = 0): %d lines" % a.count("\n"), a == b, diff)
    name = os.path.join("autotuning", "best_conf_1.txt")
    with open(os.path.join(linux_folder, name), "rb") as f:
        linux_set = f.read()
    with open(os.path.join(windows_folder, name), "rb") as f:
        windows_set = f.read()
    report("best_conf_1.txt written under Wine equals the Linux one (%d bytes)" % len(windows_set),
           linux_set == windows_set)
    # The shipped judge set as a numbered best set, and the tournament's own file.
    shutil.copy(os.path.join(windows_folder, "autotuning", "judge_eval.txt"),
                os.path.join(windows_folder, "autotuning", "best_conf_7.txt"))
    status, text = run_script([WINE, os.path.join(windows, "halvore.exe")], windows_folder,
                              [("load 1", "loaded"), ("load 7", "loaded"), ("exit", None)])
    loaded = normalise(text).count("custom evaluation is loaded\n")
    report("load 1 (the tournament's file) and load 7 (a shipped set) under Wine: %d loaded" % loaded,
           loaded == 2 and status == 0)


def check_tune(linux, windows):
    """halvore-tune with a fixed seed: the Windows build, which plays the games
    one after another in its own process, writes the lines and the files of
    the Linux build on two worker processes."""
    arguments = ["--privileged", "2", "--clones", "1", "--margin", "400", "--positions", "no", "--iterations", "1",
                 "--jobs", "2", "--seed", "7"]
    runs = []
    for command in ([os.path.join(linux, "halvore-tune")], [WINE, os.path.join(windows, "halvore-tune.exe")]):
        folder = work_folder()
        result = run_wine(command + arguments, cwd=folder, timeout=600)
        sets = []
        for k in (1, 2):
            with open(os.path.join(folder, "autotuning", "best_conf_%d.txt" % k), "rb") as f:
                sets.append(f.read())
        runs.append((result.returncode, normalise(result.stdout), sets))
    (status_a, a, sets_a), (status_b, b, sets_b) = runs
    diff = "\n".join(difflib.unified_diff(a.splitlines(), b.splitlines(), "linux", "wine", lineterm="", n=1))
    report("halvore-tune under Wine: the lines of the Linux build (%d lines)" % a.count("\n"),
           status_a == 0 and status_b == 0 and a == b, diff)
    report("halvore-tune under Wine: best_conf_1.txt and best_conf_2.txt equal the Linux ones", sets_a == sets_b)


def check_spsa(linux, windows):
    """halvore-spsa with a fixed seed on node-limited games: the Windows build
    writes the Linux build's values, and a search with the profile's search
    settings gives the Linux build's lines."""
    arguments = ["--entries", "autotuning/spsa-entries.txt", "--set", "autotuning/tuned.txt", "--iterations",
                 "4", "--batch", "2", "--nodes", "2000", "--jobs", "2", "--seed", "3", "--out", "spsa.txt"]
    runs = []
    for command in ([os.path.join(linux, "halvore-spsa")], [WINE, os.path.join(windows, "halvore-spsa.exe")]):
        folder = work_folder()
        result = run_wine(command + arguments, cwd=folder, timeout=600)
        written = b""
        if os.path.exists(os.path.join(folder, "spsa.txt")):
            with open(os.path.join(folder, "spsa.txt"), "rb") as f:
                written = f.read()
        runs.append((result.returncode, written))
    (status_a, a), (status_b, b) = runs
    report("halvore-spsa under Wine: the values of the Linux build (exit %s)" % status_b,
           status_a == 0 and status_b == 0 and a != b"" and a == b)
    steps = [("uci", "uciok"), ("setoption name EvalFile value autotuning/tuned.txt", None), ("isready", "readyok"),
             ("position startpos moves e2e4 e7e5 g1f3 b8c6 f1b5", None), ("go depth 9", "bestmove"),
             ("ucinewgame", None), ("position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                                    None), ("go depth 8", "bestmove"), ("quit", None)]
    compare("a search with the profile's search settings", [os.path.join(linux, "halvore")],
            [WINE, os.path.join(windows, "halvore.exe")], work_folder(), work_folder(), steps)


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    if not WINE:
        print("wine is not installed (Debian packages wine and wine64)")
        return 2
    linux, windows = (os.path.abspath(a) for a in sys.argv[1:])
    started = time.time()
    check_transcripts(linux, windows)
    check_stop_during_search(windows)
    check_perft(windows)
    check_bench(windows)
    check_tournament_and_load(linux, windows)
    check_tune(linux, windows)
    check_spsa(linux, windows)
    print("Wine checks took %.0f s" % (time.time() - started))
    print("%d passed, %d failed" % (len(passed), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
