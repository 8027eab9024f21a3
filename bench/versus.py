#!/usr/bin/env python3
"""Times two builds against each other, alternating in the same minutes:
every question look.py asks of topolook, and topo's sparse and dense runs
of compare.py.

usage: versus.py OLD NEW [ROUNDS]

OLD and NEW are build folders (or any folders) that hold topo and
topolook. Uses compare.py's 1,000,000-line dictionaries ($TOPO_BENCH_DIR,
kept between runs, or new ones in the system's temporary folder). Each of
ROUNDS rounds (default 15) runs every case once with OLD and once with
NEW, which of the two first alternating from round to round; CPU time
from wait4 (topo's from /proc while it pauses, as compare.py reads it).
Prints, for each case, the median CPU of each build and NEW / OLD, and
checks that both builds write the same bytes for each topolook case.
"""
import os
import random
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import compare  # noqa: E402
import look  # noqa: E402
import makedict  # noqa: E402


def output(args, folder, stdin):
    """The bytes a run writes to standard output."""
    return subprocess.run(args, cwd=folder, input=stdin, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL).stdout


def main():
    makedict.usage(__doc__, 2)
    builds = [os.path.abspath(d) for d in sys.argv[1:3]]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 15
    folder = makedict.benchfolder()
    cases = compare.makecases(folder)
    dic = os.path.join(folder, "TOPO.DIC")
    names = look.entries(dic)
    rng = random.Random(1987)
    hundred = rng.sample(names, 100)
    thousand = rng.sample(names, 1000)
    codes = rng.sample(look.classcodes(dic), 100)
    # (label, arguments after the program, standard input)
    asks = [
        ("one name", [makedict.TARGET], None),
        ("batch of 100", ["-"], b"\n".join(hundred) + b"\n"),
        ("-q with 1,000", ["-q", "-"], b"\n".join(thousand) + b"\n"),
        ("-q one pass", ["-q", "-"], b"~~~~\n"),
        ("-k one code", ["-k", "5jk"], None),
        ("-k 100 codes", ["-k", "-"], b"\n".join(codes) + b"\n"),
        ("-r one name", ["-r", makedict.TARGET], None),
        ("--json one name", ["--json", makedict.TARGET], None),
        ("-c batch of 100", ["-c", "-"], b"\n".join(hundred) + b"\n"),
    ]
    for label, args, stdin in asks:
        outs = [output([os.path.join(b, "topolook")] + args, folder, stdin) for b in builds]
        if outs[0] != outs[1]:
            raise SystemExit("the two builds answer %s differently" % label)
    times = {}
    for r in range(rounds):
        order = builds if r % 2 == 0 else builds[::-1]
        for label, args, stdin in asks:
            for b in order:
                times.setdefault((label, b), []).append(
                    look.cpu([os.path.join(b, "topolook")] + args, folder, stdin))
        for label, where, _ in cases:
            for b in order:
                times.setdefault(("topo " + label, b), []).append(compare.runtopo(os.path.join(b, "topo"), where)[1])
    print("%-18s %10s %10s %8s" % ("case", "OLD ms", "NEW ms", "NEW/OLD"))
    for label in [a[0] for a in asks] + ["topo " + c[0] for c in cases]:
        old, new = (statistics.median(times[(label, b)]) * 1000 for b in builds)
        print("%-18s %10.2f %10.2f %8.3f" % (label, old, new, new / old))


if __name__ == "__main__":
    main()
