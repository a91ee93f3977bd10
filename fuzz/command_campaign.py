#!/usr/bin/env python3
"""Random command sequences over the whole command table, run by the
headless program (best built with the sanitizers), to find crashes, sanitizer
reports, internal errors and runs that overstay their time.

    fuzz/command_campaign.py XOL [--runs N] [--jobs J] [--seed S] [--out DIR]

Each sequence starts from a data set (a small data file of the test folders,
random data of the program's own, or a random matrix with numeric, DNA,
protein, continuous and landmark blocks), then runs 5 to 30 commands drawn
from the command table, with options taken from each command's help text and
numbers, lists and trees drawn at random, among them implied and
self-weighting, short search time-outs (1-3 s) and resampling with each inner
search; new data sets are read between the commands. Every sequence runs in a scratch folder of its own with no
standard input and a search time-out. A sequence whose run ends in a signal,
prints a sanitizer report or an internal error, ends a search that found
trees with none kept, or outlives its time limit,
is kept in OUT/findings/ with its files and its output; the tally is printed
at the end (and every 500 sequences).
"""
import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# Commands that reach outside the scratch folder or the process (shell,
# working directory, parallel daemons, the window), only end the run, or
# change the search time-out that every sequence runs under (`break -` turns
# the time-out off along with the other interrupts).
LEFT_OUT = {"system", "cdir", "pxol", "slaveproc", "slaveget", "slaveset", "window", "menu", "screen",
            "opendlg", "getfname", "zzz", "quit", "exit", "pause", "beep", "thanks", "cls", "timeout", "break"}

NUMBERS = ["0", "1", "2", "3", "4", "5", "7", "10", "20", "100", "-1", "-3", "0.5", "1.5", "1e3", "1e11", "-1e6",
           "2147483647", "-2147483648", "4294967296", "99999999999", "x", "0.0001", "33", "64", "255", "1000"]
PREFIXES = ["", "", "", "=", "-", "/", ":", "+", "*", "!", "&", "[", "]", "<", ">", "~", ")", "(", "^", "?", "@"]
EXPRESSIONS = ["length[0]", "ntax", "nchar", "ntrees", "score[0]", "bestscore", "nodes[0]", "root", "maxtrees",
               "eqgroup[0 8 1]", "gfreq[0 0]", "implik[0]", "mplik[0]", "mklik[0]", "combin[10 3]",
               "taxon[0]", "isanc[0 5 4]", "numsteps[0 0]", "rfdist[0 1]", "(1/0)", "sqrt(-1)", "log(0)",
               "curtree", "nstates[0]", "steps[0 0]", "minsteps[0]", "maxsteps[0]", "gcomp[0 8 1 8]",
               "simgroup[0 8 1]", "fitchtree[0]", "lmscore[0 0]", "cscore[0 0]", "distnode[0 1 2]"]


def left_out(word):
    """A command word (or the start of one, as the interpreter takes it) of a
    left-out command."""
    return any(word.startswith(w) or (len(word) > 1 and w.startswith(word)) for w in LEFT_OUT)


def command_words(xol):
    """The command words of the table, in table order, from the help index."""
    text = open(os.path.join(ROOT, "program", "program.cpp"), encoding="utf-8", errors="replace").read()
    words = re.findall(r'\{"([a-z_]+)"', text)
    seen, out = set(), []
    for w in words:
        if w not in seen:
            seen.add(w)
            out.append(w)
    return [w for w in out if w not in LEFT_OUT]


def help_options(xol, words):
    """Option tokens of each command, taken from the first word of the lines of its help."""
    options = {}
    work = tempfile.mkdtemp(prefix="xol-campaign-help-")
    try:
        for w in words:
            try:
                out = subprocess.run([xol, ",help %s;" % w], cwd=work, stdin=subprocess.DEVNULL,
                                     capture_output=True, text=True, errors="replace", timeout=60).stdout
            except subprocess.TimeoutExpired:
                out = ""
            tokens = set()
            for line in out.splitlines():
                m = re.match(r"^ {3,8}(\S+)", line)
                if m:
                    tok = m.group(1)
                    if len(tok) < 20:
                        tokens.add(tok)
                for word in re.findall(r'"([a-z]{2,12})"', line):
                    tokens.add(word)
            options[w] = sorted(tokens)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return options


def data_files():
    """Small data files of the test folders and the reproducers (files holding an xread)."""
    found = []
    for base in [os.path.join(ROOT, "tests"), os.path.join(ROOT, "examples"),
                 os.path.join(ROOT, "..", "shared", "reproducers")]:
        for folder, _, files in os.walk(base):
            for f in files:
                p = os.path.join(folder, f)
                if os.path.getsize(p) > 6000 or f in ("args", "expected", "expected_stderr"):
                    continue
                try:
                    head = open(p, encoding="latin-1").read()
                except OSError:
                    continue
                low = head.lower()
                if "xread" in low or low.lstrip().startswith("#nexus") or head.startswith(">"):
                    found.append(p)
    return sorted(found)


def harvested_commands():
    """The commands of the script cases of the test folders, one by one: valid
    commands with the options users give, to mix with the random ones."""
    found = set()
    for folder, _, files in os.walk(os.path.join(ROOT, "tests")):
        for f in files:
            if not re.match(r"args\d*$", f):
                continue
            for line in open(os.path.join(folder, f), encoding="latin-1"):
                line = line.strip()
                if not line.startswith(","):
                    continue
                for command in line[1:].split(";"):
                    command = command.strip()
                    word = command.split(" ")[0].lower() if command else ""
                    if command and len(command) < 300 and not left_out(word) \
                            and "system" not in command and "cdir" not in command:
                        found.add(command + ";")
    return sorted(found)


def random_matrix(rng):
    """A random matrix in the native format, with blocks of several kinds."""
    ntax = rng.randint(4, 18)
    names = ["t%d" % i for i in range(ntax)]
    blocks = []
    kinds = rng.sample(["num", "dna", "prot", "cont", "landmark 2D", "landmark 3D", "num"], rng.randint(1, 3))
    # Continuous characters come before all others.
    kinds.sort(key=lambda k: k != "cont")
    total = 0
    for kind in kinds:
        n = rng.randint(1, 12) if not kind.startswith("landmark") else rng.randint(1, 3)
        # The points of each landmark character, the same count for every taxon.
        npoints = [rng.randint(1, 4) for _ in range(n)]
        rows = []
        for _ in range(ntax):
            cells = []
            for c in range(n):
                r = rng.random()
                if kind == "num":
                    cell = "?" if r < 0.08 else "-" if r < 0.12 else "[%s]" % "".join(
                        sorted(set(rng.choice("0123") for _ in range(2)))) if r < 0.2 else rng.choice("0011223459")
                elif kind == "dna":
                    cell = "?" if r < 0.05 else "-" if r < 0.1 else rng.choice("ACGTACGTRYN")
                elif kind == "prot":
                    cell = "?" if r < 0.05 else "-" if r < 0.1 else rng.choice("ACDEFGHIKLMNPQRSTVWYX")
                elif kind == "cont":
                    cell = "?" if r < 0.05 else rng.choice(["%.3f" % rng.uniform(0, 50), "0"])
                else:
                    dim = 2 if "2D" in kind else 3
                    points = []
                    for _ in range(npoints[c]):
                        if rng.random() < 0.05:
                            points.append("?")
                        else:
                            scale = rng.choice([1, 10, 1e3, 1e6]) if rng.random() < 0.9 else 1e11
                            points.append(",".join("%.3f" % rng.uniform(-min(scale, 9e5), scale) for _ in range(dim)))
                    cell = " ".join(points)
                cells.append(cell)
            sep = " | " if kind.startswith("landmark") else " " if kind in ("cont",) else ""
            rows.append(sep.join(cells))
        total += n
        blocks.append((kind, rows))
    lines = ["nstates 32;"] if any(k in ("cont", "prot") for k in kinds) or len(kinds) > 1 else []
    lines += ["xread", "%d %d" % (total, ntax)]
    for kind, rows in blocks:
        lines.append("&[%s]" % kind)
        for name, row in zip(names, rows):
            lines.append("%s %s" % (name, row))
    lines.append(";")
    return "\n".join(lines) + "\n", names


def random_scope(rng, names):
    r = rng.random()
    if r < 0.3:
        return str(rng.randint(0, 5))
    if r < 0.5:
        return "%d.%d" % (rng.randint(0, 3), rng.randint(0, 8))
    if r < 0.7 and names:
        return " ".join(rng.sample(names, min(len(names), rng.randint(1, 3))))
    if r < 0.8:
        return "/ %d" % rng.randint(0, 3)
    return rng.choice(["0 1", "1 2 3", ".", "0.", "-1", "99"])


def random_tree(rng, names):
    if not names:
        return "(a b c d)"
    pool = list(names)
    rng.shuffle(pool)
    pool = pool[: rng.randint(2, len(pool))]
    nodes = pool[:]
    while len(nodes) > 1:
        k = min(len(nodes), rng.choice([2, 2, 2, 3]))
        group = [nodes.pop(rng.randrange(len(nodes))) for _ in range(k)]
        nodes.append("(" + " ".join(group) + ")")
    return nodes[0]


def random_args(rng, word, options, names):
    parts = []
    for _ in range(rng.choice([0, 1, 1, 2, 2, 3, 4])):
        r = rng.random()
        opts = options.get(word) or []
        if r < 0.45 and opts:
            tok = rng.choice(opts)
            tok = re.sub(r"[A-Z]+$", "", tok) or tok
            parts.append(rng.choice(PREFIXES) + tok)
            if rng.random() < 0.6:
                parts.append(rng.choice(NUMBERS))
        elif r < 0.65:
            parts.append(rng.choice(PREFIXES) + rng.choice(NUMBERS))
        elif r < 0.8:
            parts.append(random_scope(rng, names))
        elif r < 0.9:
            parts.append(random_tree(rng, names))
        else:
            parts.append(rng.choice(["*", "=", "-", "/", "[", "]", "&", ">", "<", "+", "!", "?", ":", "~", "{",
                                     "}", "(", ")", "0 > 1", "0 1 2"]))
    return " ".join(parts)


# Implied weighting and self-weighting, with several concavities.
WEIGHTINGS = ["piwe=3;", "piwe=10;", "piwe=1;", "piwe+3;", "piwe+10;", "piwe+1;", "piwe-;"]
# Time-outs short enough to stop the searches inside resampling and the
# searches of the sequence; every sequence starts under the longest one.
TIMEOUTS = ["timeout 1;", "timeout 2;", "timeout 3;", "timeout 8;"]
# Every search a resampling command can run as its inner search.
INNER_SEARCHES = ["ienum;", "mult;", "mult=rep 2 ho 2;", "mult=spr;", "bbreak;", "bbreak=spr;", "xmult;",
                  "xmult=hit 2;", "sectsch;", "rebuild;", "ratchet;", "tfuse;", "drift;", "ienum;mult;"]


def resampling_command(rng):
    inner = rng.choice(INNER_SEARCHES)
    if rng.random() < 0.25:
        return "qnelsen [%s] replications %d;" % (inner, rng.randint(1, 4))
    kind = rng.choice(["sym", "jak", "poisson", "boot"])
    return "resample %s rep %d [%s];" % (kind, rng.randint(1, 4), inner)


def macro_command(rng, names):
    e = rng.choice(EXPRESSIONS)
    return rng.choice(["macro=;var: x y z;set x %s;quote 'x';" % e,
                       "macro=;var: x;loop 0 %d set x 'x'+1; stop;" % rng.randint(0, 5),
                       "macro=;if (%s) quote yes; else quote no; end;" % e,
                       "macro=;macreport=;var: x;set x (%s)+1;" % e,
                       "macro=;var: x[5];set x[0] %s;setarray 1,5 x 1 2 3 4 5;" % e])


def make_sequence(rng, words, options, files, harvest, work):
    """Writes the data and the command files of one sequence into work; returns the command files' names."""
    names = []
    out = ["timeout 8;", "report-;" if rng.random() < 0.7 else "report=;"]

    def new_data():
        nonlocal names
        r = rng.random()
        if r < 0.45 and files:
            src = rng.choice(files)
            dst = "d%d_%s" % (rng.randint(0, 10 ** 6), os.path.basename(src).replace(" ", "_").replace("'", ""))
            shutil.copy(src, os.path.join(work, dst))
            prefix = ""
            if src.endswith(".fas") or open(src, encoding="latin-1").read(1) == ">":
                prefix = "& "
            elif src.endswith(".tre"):
                prefix = "[ "
            out.append("procedure %s%s;" % (prefix, dst))
            names = ["t%d" % i for i in range(8)]
        elif r < 0.6:
            out.append("xread /%d %d %d;" % (rng.randint(1, 30), rng.randint(4, 25), rng.randint(2, 8)))
            names = []
        else:
            text, names = random_matrix(rng)
            f = "m%d.xol" % rng.randint(0, 10 ** 6)
            if rng.random() < 0.2:
                text = "xlinks=1;\n" + text
            if rng.random() < 0.15:
                text = rng.choice(["nstates dna;\n", "nstates 8;\n", "nstates prot;\n", "nstates cont;\n"]) + text
            open(os.path.join(work, f), "w").write(text)
            out.append("procedure %s;" % f)

    new_data()
    for _ in range(rng.randint(5, 30)):
        r = rng.random()
        if r < 0.08:
            new_data()
        elif r < 0.15:
            out.append(macro_command(rng, names))
        elif r < 0.55 and harvest:
            out.append(rng.choice(harvest))
        elif r < 0.6:
            out.append(rng.choice(["mult;", "bbreak;", "xmult;", "hold 50;mult=rep 2;", "length;", "nelsen;",
                                   "piwe=;", "piwe-;", "collapse none;", "subopt 1;", "tread %s;" %
                                   random_tree(rng, names), "randtrees 3;"]))
        elif r < 0.68:
            out.append(rng.choice(WEIGHTINGS))
        elif r < 0.74:
            out.append(rng.choice(TIMEOUTS))
        elif r < 0.82:
            out.append(resampling_command(rng))
        else:
            w = rng.choice(words)
            out.append("%s %s;" % (w, random_args(rng, w, options, names)))
    out.append("quote campaign_end;")
    # One command a file: an error drops the rest of its input file only,
    # and the next file goes on from the state that the error left.
    scripts = []
    for i, command in enumerate(out):
        scripts.append("c%03d.xol" % i)
        open(os.path.join(work, scripts[-1]), "w").write(command + "\n")
    return scripts


def classify(rc, text):
    if rc is None:
        return "timeout"
    if "ERROR: AddressSanitizer" in text or "ERROR: LeakSanitizer" in text:
        return "asan"
    if "runtime error:" in text:
        return "ubsan"
    if rc < 0 or rc >= 128:
        return "signal"
    if re.search(r"internal error|fix!", text, re.I):
        return "internal"
    # A search that found trees and kept none.
    if re.search(r"Best score[^\n]*: [-0-9][^\n]*\b0 trees retained", text):
        return "lost"
    return "ok"


def run_one(args, words, options, files, harvest, index):
    rng = random.Random(args.seed * 1000003 + index)
    work = tempfile.mkdtemp(prefix="xol-campaign-")
    try:
        scripts = make_sequence(rng, words, options, files, harvest, work)
        env = dict(os.environ)
        env.setdefault("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=1")
        env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1")
        env["HOME"] = work
        try:
            p = subprocess.run([args.xol] + scripts, cwd=work, stdin=subprocess.DEVNULL, capture_output=True,
                               timeout=args.limit, env=env)
            rc, text = p.returncode, (p.stdout + p.stderr).decode("latin-1")
        except subprocess.TimeoutExpired as e:
            rc, text = None, ((e.stdout or b"") + (e.stderr or b"")).decode("latin-1")
        kind = classify(rc, text)
        if kind != "ok":
            keep = os.path.join(args.out, "findings", "%s-%06d" % (kind, index))
            shutil.copytree(work, keep, dirs_exist_ok=True)
            open(os.path.join(keep, "output.txt"), "w").write(text)
        return kind
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("xol")
    ap.add_argument("--runs", type=int, default=1000)
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--first", type=int, default=0)
    ap.add_argument("--limit", type=int, default=120, help="seconds a sequence may run")
    ap.add_argument("--out", default="campaign-out")
    args = ap.parse_args()
    args.xol = os.path.abspath(args.xol)
    os.makedirs(os.path.join(args.out, "findings"), exist_ok=True)
    words = command_words(args.xol)
    options = help_options(args.xol, words)
    files = data_files()
    harvest = harvested_commands()
    print("%d commands, %d data files, %d commands of the test cases" % (len(words), len(files), len(harvest)),
          flush=True)
    tally = {}
    with ThreadPoolExecutor(args.jobs) as pool:
        futures = [pool.submit(run_one, args, words, options, files, harvest, i)
                   for i in range(args.first, args.first + args.runs)]
        for n, f in enumerate(futures, 1):
            kind = f.result()
            tally[kind] = tally.get(kind, 0) + 1
            if n % 500 == 0 or n == len(futures):
                print("%d sequences: %s" % (n, " ".join("%s %d" % kv for kv in sorted(tally.items()))), flush=True)
    return 0 if set(tally) <= {"ok"} else 1


if __name__ == "__main__":
    sys.exit(main())
