#!/usr/bin/env python3
"""Writes a large made-up dictionary for the benchmark, always the same.

usage: makedict.py OUT [LINES]

Writes LINES lines (default 1,000,000) to the file OUT: place names of
5-15 letters, sorted in byte order, an optional note, 1-6 codes per entry
with apostrophes and subclass marks mixed in, relationship codes among
them. The last line is the entry of TARGET, the name zzzzzzzzzzzzzzz,
which sorts after every other name: 9 class codes and one relationship
code, chosen so that together they occur in about 1% of the lines.
"""
import atexit
import os
import random
import shutil
import sys
import tempfile

TARGET = "zzzzzzzzzzzzzzz"
TARGETCODES = ["1bc", "2de", "3fg", "4hi", "5jk", "6lm", "7no", "8pq", "9ab", ":ab"]
LETTERS = "abcdefghijklmnopq"   # second and third letters of a class code
MARKERS = ":&!?+<>=|#@^\""


def usage(doc, needed):
    """Answers -h and --help with the script's usage (doc), and a command
    line with fewer than needed operands with it on standard error; either
    way nothing is written."""
    if any(a in ("-h", "--help") for a in sys.argv[1:]):
        print(doc.strip())
        raise SystemExit(0)
    if len(sys.argv) - 1 < needed:
        raise SystemExit(doc.strip())


def benchfolder():
    """The scratch folder of a benchmark: $TOPO_BENCH_DIR, kept between
    runs so that its dictionaries are written once, or a new folder in
    the system's temporary folder, removed when the script ends."""
    folder = os.environ.get("TOPO_BENCH_DIR")
    if folder:
        return folder
    folder = tempfile.mkdtemp(prefix="topo-bench-")
    atexit.register(shutil.rmtree, folder, True)
    return folder


def main():
    usage(__doc__, 1)
    out = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 1000000
    rng = random.Random(1977)
    names = set()
    while len(names) < count - 1:
        n = "".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(5, 15)))
        if n != TARGET:
            names.add(n)
    lines = []
    for name in names:
        fields = []
        if rng.random() < 0.3:
            fields.append(rng.choice(["note", "see", "old", "var"]))
        for _ in range(rng.randint(1, 6)):
            if rng.random() < 0.2:
                code = rng.choice(MARKERS) + rng.choice(LETTERS)
            else:
                code = rng.choice("123456789") + rng.choice(LETTERS) + rng.choice(LETTERS)
                r = rng.random()
                if r < 0.1:
                    code += "'"
                elif r < 0.2:
                    code += "-" + rng.choice(["north", "south", "east", "west", "up"])
            fields.append(code)
        lines.append((name + "*" + "/".join(fields)).encode("ascii"))
    lines.sort()
    lines.append((TARGET + "*note/" + "/".join(TARGETCODES)).encode("ascii"))
    with open(out, "wb") as f:
        f.write(b"\n".join(lines) + b"\n")


if __name__ == "__main__":
    main()
