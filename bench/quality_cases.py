#!/usr/bin/env python3
"""The quality report's cases: makes the inputs, draws each with the command's
defaults and prints the report of every map as one table (CSV).

Cases: the six-leaf table of weights 20 to 40, every bundled example, seeded
synthetic path tables of 1,000 and 10,000 leaves (lognormal weights, leaves at
depths 1 to 5) and of 40,000 equal-weight leaves, the first 40,000 installed
files under /usr as a path table of equal weights (real folder shapes: deep,
with single-child chains) and a folder scan of /usr/share/doc; the last two
depend on the machine's packages, the others are the same on every run. The
inputs and maps go to OUT (build/quality-cases by default), outside the
repository's sources. The table has a row per map: the report's figures (see
bench/quality.cpp) and the seconds the command took. Maps are removed once
measured (a 40,000-leaf one is about 1 GB) unless --keep.

  bench/quality_cases.py [--bin build/bin] [--out build/quality-cases] [--keep] [CASE...]

CASE names a subset (six, solar, synthetic1k, flat40k, files40k, doc, ...);
arguments after "--" go to every run of the command (e.g. -- --discretisation
50). Needs the command and bench/quality, built.
"""
import argparse
import os
import random
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def synthetic_rows(leaves, seed, equal):
    """Rows of a path table: `leaves` leaves, each at a depth drawn from 1 to 5
    in folders drawn at random among k = leaves^(1/4) per level (so the deepest
    level has about as many folders as the table has leaves, and some folders
    hold a single folder); weights lognormal (sigma 1.5, median 1000) or all 1."""
    rng = random.Random(seed)
    fanout = max(2, round(leaves ** 0.25))
    rows = []
    for i in range(leaves):
        depth = rng.randint(1, 5)
        folders = ["d%d" % rng.randrange(fanout) for _ in range(depth - 1)]
        weight = 1 if equal else max(1, round(1000 * rng.lognormvariate(0, 1.5)))
        rows.append(("/".join(folders + ["f%d" % i]), weight))
    return rows


def write_table(path, rows):
    with open(path, "w") as f:
        f.write("path,value\n")
        for p, w in rows:
            f.write("%s,%s\n" % (p, w))


def installed_files(count):
    """The first `count` files (in byte order of their paths, symbolic links
    left out) under /usr/include, /usr/lib and /usr/share, as paths without
    the leading "/"; paths with a comma or a quote are left out of the table."""
    paths = []
    for top in ["/usr/include", "/usr/lib", "/usr/share"]:
        for folder, _, files in os.walk(top):
            for f in files:
                path = os.path.join(folder, f)
                if not os.path.islink(path) and not any(c in path for c in ',"'):
                    paths.append(path[1:])
    return sorted(paths, key=os.fsencode)[:count]


def make_cases(out):
    """(name, input) of every case, writing the generated inputs into `out`."""
    cases = []
    six = os.path.join(out, "six.csv")
    write_table(six, [("A/x", 30), ("A/y", 25), ("A/z", 22), ("B/p", 40), ("B/q", 20), ("B/r", 35)])
    cases.append(("six", six))
    examples = os.path.join(ROOT, "examples")
    for name in sorted(os.listdir(examples)):
        path = os.path.join(examples, name)
        if os.path.isfile(path) and not name.endswith((".svg", ".png")):
            cases.append((name.split(".")[0] + ("_ncdu" if ".ncdu." in name else ""), path))
    for name, leaves, seed, equal in [("synthetic1k", 1000, 1, False), ("synthetic10k", 10000, 2, False),
                                      ("flat40k", 40000, 3, True)]:
        path = os.path.join(out, name + ".csv")
        write_table(path, synthetic_rows(leaves, seed, equal))
        cases.append((name, path))
    files = os.path.join(out, "files40k.csv")
    write_table(files, [(p, 1) for p in installed_files(40000)])
    cases.append(("files40k", files))
    cases.append(("doc", "/usr/share/doc"))
    return cases


def main():
    args, extra = sys.argv[1:], []
    if "--" in args:
        extra = args[args.index("--") + 1:]
        args = args[:args.index("--")]
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--bin", default=os.path.join(ROOT, "build", "bin"))
    parser.add_argument("--out", default=os.path.join(ROOT, "build", "quality-cases"))
    parser.add_argument("--keep", action="store_true", help="keep the maps (layout JSON) in OUT")
    parser.add_argument("cases", nargs="*")
    opts = parser.parse_args(args)
    os.makedirs(opts.out, exist_ok=True)
    cases = make_cases(opts.out)
    unknown = set(opts.cases) - {name for name, _ in cases}
    if unknown:
        parser.error("no case %s; the cases: %s" % (", ".join(sorted(unknown)), " ".join(n for n, _ in cases)))
    cases = [c for c in cases if not opts.cases or c[0] in opts.cases]
    quality = os.path.join(opts.bin, "quality")
    header, rows, failed = None, [], 0
    for name, source in cases:
        layout = os.path.join(opts.out, name + ".json")
        start = time.monotonic()
        run = subprocess.run([os.path.join(opts.bin, "tessarea"), "-q", source, "-o", layout] + extra)
        seconds = time.monotonic() - start
        if run.returncode != 0:
            print("%s: %s: the command exited with %d" % (name, source, run.returncode), file=sys.stderr)
            failed += 1
            continue
        report = subprocess.run([quality, "--csv", layout], capture_output=True, text=True)
        sys.stderr.write(report.stderr)
        if report.returncode != 0:
            failed += 1
            continue
        header, row = report.stdout.splitlines()
        rows.append(name + "," + row.split(",", 1)[1] + ",%.1f" % seconds)
        if not opts.keep:
            os.remove(layout)
    if header:
        print(header + ",seconds")
    for row in rows:
        print(row)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
