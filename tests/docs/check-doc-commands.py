#!/usr/bin/env python3
"""Checks that the commands and links of README.md and docs/*.md still fit the repository.

    python3 tests/docs/check-doc-commands.py SOURCE_DIR BUILD_DIR

It reads the fenced code blocks and the inline code of the pages and runs
nothing long (the programs' --help, and the engine once for its UCI options):

  - every path named in the repository (a word that starts with one of its
    top-level folders: scripts/, tools/, autotuning/, ...) exists, unless git
    ignores it (the files the programs write, such as best_conf_1.txt);
  - every halvore program named, bare or in a build folder (build/halvore-tune,
    build-tsan/halvore, build-windows/halvore.exe), is a target of the build;
  - every --option given to a halvore program appears in its --help text (the
    programs built in BUILD_DIR), every one given to a Python script in the
    script's --help, every one given to a shell script in its text;
  - the variables set before a script (MATCH_RUNNER=... bash scripts/soak.sh)
    are read by it;
  - the labels given to ctest (-L, -LE) are labels of tests/CMakeLists.txt, and
    the -DHALVORE_... settings given to cmake are options of the build;
  - every option named in a "setoption name X" is one the engine lists after
    "uci", and a block of "option name ..." lines is the engine's list;
  - every relative link of the pages leads to a file, and its #anchor to a
    heading of that page.

Before the pages, it checks itself on a table of broken snippets, each of
which it must report. Every problem is printed as PAGE:LINE: what; the exit
status is 1 when there is any, 2 for a misused command line.
"""
import glob
import os
import re
import shlex
import subprocess
import sys

PAGES = ["README.md", "docs/*.md"]

# Launchers whose own options come before the program they start, with the
# options of theirs that take a value.
WRAPPERS = {"mpirun": {"-np", "-n", "-x", "-H", "--host", "--hostfile", "--map-by"},
            "mpiexec": {"-np", "-n", "-x", "-H", "--host", "--hostfile", "--map-by"}}
SEPARATORS = {"&&", "||", ";", "|"}
PROGRAM = re.compile(r"^(?:(build[\w.-]*)/)?(halvore(?:-[a-z]+)*|fuzz_[a-z]+)(\.exe)?$")
OPTION = re.compile(r"^--[A-Za-z][\w-]*")
ASSIGNMENT = re.compile(r"^([A-Za-z_][A-Za-z0-9_]*)=")


class Repo:
    """What the pages are checked against: the source tree and the build."""

    def __init__(self, source, build):
        self.source = os.path.realpath(source)
        self.build = os.path.realpath(build)
        listed = subprocess.run(["git", "ls-files"], cwd=self.source, capture_output=True, text=True, check=True)
        self.top = {line.split("/")[0] for line in listed.stdout.splitlines() if "/" in line}
        cmake_text = ""
        for name in ["CMakeLists.txt", "tests/CMakeLists.txt", "fuzz/CMakeLists.txt"]:
            with open(os.path.join(self.source, name)) as f:
                cmake_text += f.read() + "\n"
        # foreach(x a b c) ... ${x} ... endforeach(): the loop written out.
        def unroll(m):
            return "\n".join(m.group(3).replace("${" + m.group(1) + "}", v) for v in m.group(2).split())
        cmake_text = re.sub(r"foreach\((\w+)\s+([^)]*)\)(.*?)endforeach\(\)", unroll, cmake_text, flags=re.S)
        # Programs: add_executable(name ...), and the tools made through the
        # halvore_tool(name source ...) function.
        self.targets = set(re.findall(r"(?:add_executable|halvore_tool)\(\s*([\w-]+)", cmake_text))
        self.labels = {label for group in re.findall(r'LABELS\s+"?([\w;]+)"?', cmake_text) for label in group.split(";")}
        self.cache = set(re.findall(r"option\(\s*(\w+)", cmake_text)) | set(
            re.findall(r"set\(\s*(\w+)[^)]*\bCACHE\b", cmake_text))
        self.helps = {}
        self.options = None  # the engine's "option name" lines

    def ignored(self, path):
        return subprocess.run(["git", "check-ignore", "-q", path], cwd=self.source).returncode == 0

    def help_text(self, command):
        """What a program prints for --help (both streams, any exit status)."""
        key = tuple(command)
        if key not in self.helps:
            try:
                done = subprocess.run(command + ["--help"], cwd=self.source, stdin=subprocess.DEVNULL,
                                      capture_output=True, text=True, timeout=20)
                self.helps[key] = done.stdout + done.stderr
            except (OSError, subprocess.TimeoutExpired) as e:
                self.helps[key] = None
                print(f"check-doc-commands: {' '.join(command)} --help failed: {e}", file=sys.stderr)
        return self.helps[key]

    def engine_options(self):
        """The engine's "option name ..." lines after "uci"."""
        if self.options is None:
            done = subprocess.run([os.path.join(self.build, "halvore")], cwd=self.source, input="uci\nquit\n",
                                  capture_output=True, text=True, timeout=20)
            self.options = [line for line in done.stdout.splitlines() if line.startswith("option name ")]
            if not self.options:
                raise RuntimeError("the engine in " + self.build + " listed no options after uci")
        return self.options

    def engine_option_names(self):
        return {re.match(r"option name (.*?) type ", line).group(1).lower() for line in self.engine_options()}


# ---------------------------------------------------------------- the pages

def slug(heading):
    """The anchor a heading gets on GitHub."""
    text = re.sub(r"`|\*\*|\[|\]\([^)]*\)", "", heading.strip().lower())
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(headings):
    """The anchors of a page's headings; a repeated one gets -1, -2, ... as on GitHub."""
    seen, result = {}, set()
    for heading in headings:
        base = slug(heading)
        result.add(base if base not in seen else f"{base}-{seen[base]}")
        seen[base] = seen.get(base, 0) + 1
    return result


def split_page(text):
    """(fenced blocks as (first line number, dedented lines), the prose lines with code blocks blanked)."""
    blocks, prose = [], []
    lines = text.split("\n")
    k = 0
    while k < len(lines):
        fence = re.match(r"^(\s*)(```+|~~~+)", lines[k])
        if not fence:
            prose.append(lines[k])
            k += 1
            continue
        indent, marker = len(fence.group(1)), fence.group(2)
        body, start = [], k + 2
        prose.append("")
        k += 1
        while k < len(lines) and not lines[k].strip().startswith(marker):
            body.append(lines[k][indent:] if lines[k][:indent].strip() == "" else lines[k])
            prose.append("")
            k += 1
        prose.append("")
        k += 1
        blocks.append((start, body))
    return blocks, prose


def block_commands(start, body):
    """(line number, command text) for a fenced block: lines continued by a
    trailing backslash or by an indented next line are joined."""
    commands = []
    for number, line in enumerate(body, start):
        if commands and line[:1] in (" ", "\t") and line.strip() or commands and commands[-1][1].endswith("\\"):
            commands[-1] = (commands[-1][0], commands[-1][1].rstrip("\\") + " " + line.strip())
        elif line.strip():
            commands.append((number, line.strip()))
    return commands


def inline_spans(prose):
    """(line number, text) of every inline code span of the prose, white space collapsed."""
    text = "\n".join(prose)
    spans = []
    for m in re.finditer(r"(`+)((?:(?!\n\n).)+?)\1", text, flags=re.S):
        spans.append((text.count("\n", 0, m.start()) + 1, " ".join(m.group(2).split())))
    return spans


def words(command):
    try:
        return shlex.split(command, comments=True)
    except ValueError:
        return command.split()


def segments(tokens):
    """The simple commands of a command line: split at &&, ||, ; and at | outside
    the brackets of a usage line ([--nodes K | --depth D])."""
    parts, current, depth = [], [], 0
    for token in tokens:
        depth = max(0, depth + token.count("[") - token.count("]"))
        if token in SEPARATORS and not (token == "|" and depth > 0):
            parts.append(current)
            current = []
        elif token.endswith(";") and len(token) > 1:
            current.append(token[:-1])
            parts.append(current)
            current = []
        else:
            current.append(token)
    parts.append(current)
    return [p for p in parts if p]


def bare(token):
    return token.strip("[]()").rstrip(",;:.")


def check_command(repo, command, problem):
    """The checks of one command line (a fenced line or an inline span)."""
    for tokens in segments(words(command)):
        for token in tokens:
            check_word(repo, token, problem)
        variables = []
        while tokens and ASSIGNMENT.match(tokens[0]):
            variables.append(ASSIGNMENT.match(tokens[0]).group(1))
            tokens = tokens[1:]
        if tokens and tokens[0] in WRAPPERS:
            valued, k = WRAPPERS[tokens[0]], 1
            while k < len(tokens) and tokens[k].startswith("-"):
                k += 2 if tokens[k] in valued else 1
            tokens = tokens[k:]
        if not tokens:
            continue
        program, arguments = tokens[0], tokens[1:]
        given = [OPTION.match(bare(a)).group(0) for a in arguments if OPTION.match(bare(a))]
        m = PROGRAM.match(program)
        if m and m.group(2).startswith("halvore") and m.group(2) in repo.targets:
            binary = os.path.join(repo.build, m.group(2))
            text = repo.help_text([binary]) if os.access(binary, os.X_OK) else None
            if text is None:
                problem(f"{program}: {m.group(2)} is not built in {repo.build}, or its --help fails")
            else:
                for option in given:
                    if not re.search(r"(?<![\w-])" + re.escape(option) + r"(?![\w-])", text):
                        problem(f"{program}: {option} is not an option of {m.group(2)} (not in its --help)")
        elif program in ("bash", "sh", "python3", "node") and arguments:
            script = arguments[0]
            path = os.path.join(repo.source, script)
            if script.split("/")[0] not in repo.top:
                continue  # a program from elsewhere (the match runner's match.js)
            if not os.path.isfile(path):
                continue  # reported by check_word
            with open(path, errors="replace") as f:
                source = f.read()
            if program == "python3" and "argparse" in source:
                text = repo.help_text([sys.executable, path])
            else:
                text = source
            for option in given:
                if text is not None and not re.search(r"(?<![\w-])" + re.escape(option) + r"(?![\w-])", text):
                    problem(f"{script}: {option} is not an option of it")
            for name in variables:
                if not re.search(r"\b" + re.escape(name) + r"\b", source):
                    problem(f"{script} does not read {name}")
        elif program == "ctest":
            for k, a in enumerate(arguments[:-1]):
                if a in ("-L", "-LE", "--label-regex", "--label-exclude"):
                    for label in arguments[k + 1].split("|"):
                        if label not in repo.labels:
                            problem(f"ctest: no test has the label {label}")
        elif program == "cmake":
            for a in arguments:
                setting = re.match(r"-D(HALVORE_\w+)", a)
                if setting and setting.group(1) not in repo.cache:
                    problem(f"cmake: {setting.group(1)} is not an option of the build")
    text = " ".join(command.split())
    for m in re.finditer(r"setoption name (.+?)(?= value\b|$)", text):
        if m.group(1).lower() not in repo.engine_option_names():
            problem(f"setoption: the engine has no option {m.group(1)!r}")


def check_word(repo, token, problem):
    """A path in the repository must exist; a halvore program must be a target."""
    word = bare(token).replace("\\", "/")
    m = PROGRAM.match(word)
    if m:
        if m.group(2) not in repo.targets:
            problem(f"{word}: the build makes no program {m.group(2)}")
        return
    if "/" not in word or word.split("/")[0] not in repo.top or re.search(r"[<>$]|\.\.\.", word):
        return
    if not glob.glob(os.path.join(repo.source, word)) and not repo.ignored(word):
        problem(f"{word}: no such file or folder in the repository")


def check_page(repo, page, text, problem_at):
    blocks, prose = split_page(text)
    for start, body in blocks:
        for number, command in block_commands(start, body):
            check_command(repo, command, lambda what, n=number: problem_at(n, what))
        if body and all(line.startswith("option name ") for line in body if line.strip()):
            engine = repo.engine_options()
            shown = [line for line in body if line.strip()]
            # "N" stands for a number that depends on the machine (the largest Hash).
            patterns = [" ".join(r"\d+" if w == "N" else re.escape(w) for w in line.split(" ")) for line in shown]
            if len(shown) != len(engine) or not all(re.fullmatch(p, e) for p, e in zip(patterns, engine)):
                problem_at(start, "this option list is not the engine's:\n    " + "\n    ".join(engine))
    for number, span in inline_spans(prose):
        check_command(repo, span, lambda what, n=number: problem_at(n, what))
    # Links: [text](target), outside code.
    stripped = [re.sub(r"(`+).*?\1", "", line) for line in prose]
    folder = os.path.dirname(page)
    for number, line in enumerate(stripped, 1):
        for target in re.findall(r"\]\(([^)\s]+)\)", line):
            if re.match(r"^[a-z]+:", target):
                continue
            path, _, anchor = target.partition("#")
            full = os.path.normpath(os.path.join(repo.source, folder, path)) if path else os.path.join(repo.source, page)
            if not full.startswith(repo.source) or not os.path.exists(full):
                problem_at(number, f"link {target}: no such file")
                continue
            if anchor and full.endswith(".md"):
                with open(full) as f:
                    headings = [l.lstrip("#") for l in split_page(f.read())[1] if re.match(r"^#{1,6} ", l)]
                if anchor not in anchors(headings):
                    problem_at(number, f"link {target}: {os.path.relpath(full, repo.source)} has no heading #{anchor}")


# ------------------------------------------------ the check of the check

# Snippets of a page in docs/, and what the check must say about each (None:
# nothing).
SELF_CASES = [
    ("```sh\nbash scripts/no-such-script.sh\n```", "no such file"),
    ("```sh\npython3 scripts/uci-stress.py --seconds 5 --no-such-option 1\n```", "--no-such-option is not an option"),
    ("```sh\nbash scripts/format.sh --no-such-option\n```", "--no-such-option is not an option"),
    ("```sh\nNO_SUCH_SETTING=1 bash scripts/soak.sh\n```", "does not read NO_SUCH_SETTING"),
    ("```sh\nbuild/halvore-nosuch --games 3\n```", "no program halvore-nosuch"),
    ("```sh\nbuild/halvore-tune --privileged 2 --clones 3 --no-such-option 3\n```", "--no-such-option is not an option"),
    ("```sh\nbuild/halvore-fit --data x --out y\n                  [--start FILE] [--no-such-option R]\n```",
     "--no-such-option is not an option"),
    ("```sh\ncd /somewhere && mpirun --oversubscribe -np 2 build/halvore-datagen --gamez 4\n```",
     "--gamez is not an option"),
    ("Run `build/halvore-match --first a --second b --gamez 4`.", "--gamez is not an option"),
    ("```sh\nctest --test-dir build -L no-such-label\n```", "no test has the label"),
    ("```sh\ncmake -S . -B build -DHALVORE_NO_SUCH=ON\n```", "HALVORE_NO_SUCH is not an option"),
    ("```\nsetoption name No Such Option value 1\n```", "no option 'No Such Option'"),
    ("The table is in `tools/no-such-file.cpp`.", "no such file"),
    ("```\noption name Hash type spin default 64 min 1 max N\n```", "not the engine's"),
    ("See [the options](no-such-page.md).", "no such file"),
    ("See [the start](../README.md#no-such-heading).", "no heading #no-such-heading"),
    # What must pass: another program's options, a usage line's alternatives,
    # files the programs write, placeholders, a path outside the repository.
    ("```sh\nnode match.js --engine1 build/halvore --dir1 . --opt1 UCI_Elo=1500\n```", None),
    ("```sh\nbuild/halvore-datagen --games N --out FILE [--nodes K | --depth D] --jobs 2\n```", None),
    ("```sh\nMATCH_RUNNER=/path/to/match bash scripts/soak.sh\n```", None),
    ("`load N` reads `autotuning/best_conf_N.txt`; see [the start](../README.md#halvore).", None),
    ("Options: `setoption name UCI_Elo\nvalue E` and `setoption name Clear Hash`.", None),
]


def self_check(repo):
    missed = []
    for text, expected in SELF_CASES:
        said = []
        check_page(repo, "docs/self-check.md", text, lambda n, what: said.append(what))
        if expected is None and said:
            missed.append(f"reported a sound snippet: {text!r}: {said}")
        elif expected is not None and not any(expected in s for s in said):
            missed.append(f"missed a fault in {text!r} (wanted {expected!r}, said {said})")
    return missed


def main():
    if len(sys.argv) != 3:
        print("usage: python3 tests/docs/check-doc-commands.py SOURCE_DIR BUILD_DIR", file=sys.stderr)
        return 2
    repo = Repo(sys.argv[1], sys.argv[2])
    failed = False
    for line in self_check(repo):
        print("check-doc-commands: the check itself " + line)
        failed = True
    pages = [p for pattern in PAGES for p in sorted(glob.glob(os.path.join(repo.source, pattern)))]
    if not any(p.endswith("README.md") for p in pages):
        print("check-doc-commands: no README.md in " + repo.source)
        return 1
    for full in pages:
        page = os.path.relpath(full, repo.source)
        with open(full) as f:
            text = f.read()

        def problem_at(number, what, page=page):
            nonlocal failed
            failed = True
            print(f"{page}:{number}: {what}")

        check_page(repo, page, text, problem_at)
    if not failed:
        print("check-doc-commands: the commands and links of " + ", ".join(
            os.path.relpath(p, repo.source) for p in pages) + " fit the repository")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
