#!/usr/bin/env python3
"""Times topocheck against `LC_ALL=C sort -c` on the same dictionary.

usage: check.py TOPOCHECK [ROUNDS]

Uses compare.py's 1,000,000-line dictionary ($TOPO_BENCH_DIR, kept between
runs, or a new one in the system's temporary folder) and a shuffled copy
of it, made once with a fixed seed.
It alternates, ROUNDS times (default 9): topocheck on the sorted file,
`LC_ALL=C sort -c` on it, topocheck on the shuffled file, and the census
(topocheck --codes) of the sorted one, each with its output in a real
file; and prints the median CPU time of each, the ratios of topocheck
sorted to sort -c, of shuffled to sorted and of the census to the check,
with their spread, the peak memory of each (from /usr/bin/time), and how many
lines topocheck writes for the shuffled file.
"""
import os
import random
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import compare  # noqa: E402
import makedict  # noqa: E402


def run(args, folder, env=None):
    """One run with its output in a real file: (wall s, CPU s, exit code)."""
    with open(os.path.join(folder, "check.out"), "wb") as out:
        start = time.perf_counter()
        proc = subprocess.Popen(args, cwd=folder, stdout=out, stderr=subprocess.STDOUT, env=env)
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
    return wall, usage.ru_utime + usage.ru_stime, os.waitstatus_to_exitcode(status)


def main():
    makedict.usage(__doc__, 1)
    check = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 9
    folder = makedict.benchfolder()
    compare.makecases(folder)
    shuffled = os.path.join(folder, "SHUFFLED.DIC")
    if not os.path.exists(shuffled):
        with open(os.path.join(folder, "TOPO.DIC"), "rb") as f:
            lines = f.read().splitlines(keepends=True)
        random.Random(2026).shuffle(lines)
        with open(shuffled, "wb") as f:
            f.writelines(lines)
    cenv = dict(os.environ, LC_ALL="C")
    cases = [
        ("topocheck sorted", [check, "TOPO.DIC"], None),
        ("sort -c sorted", ["sort", "-c", "TOPO.DIC"], cenv),
        ("topocheck shuffled", [check, "SHUFFLED.DIC"], None),
        ("topocheck --codes", [check, "--codes", "TOPO.DIC"], None),
    ]
    for _, args, env in cases:   # warm the page cache and the programs
        run(args, folder, env)
    run([check, "SHUFFLED.DIC"], folder)   # the findings counted below
    with open(os.path.join(folder, "check.out"), "rb") as f:
        said = f.read().count(b"\n")
    times = {name: [] for name, _, _ in cases}
    for _ in range(rounds):
        for name, args, env in cases:
            times[name].append(run(args, folder, env))
    peaks = {name: compare.toolmemory(args, folder, env, check=False) for name, args, env in cases}

    print("%-20s %9s %9s %9s" % ("", "wall ms", "CPU ms", "peak KiB"))
    for name, _, _ in cases:
        t = times[name]
        print("%-20s %9.1f %9.1f %9d" % (name, 1000 * statistics.median(x[0] for x in t),
                                         1000 * statistics.median(x[1] for x in t), peaks[name]))

    def ratio(a, b):
        r = [x[1] / y[1] for x, y in zip(times[a], times[b])]
        return "%.2f (%.2f-%.2f)" % (statistics.median(r), min(r), max(r))

    print("CPU, topocheck sorted / sort -c:           ", ratio("topocheck sorted", "sort -c sorted"))
    print("CPU, topocheck shuffled / topocheck sorted:", ratio("topocheck shuffled", "topocheck sorted"))
    print("CPU, topocheck --codes / topocheck sorted: ", ratio("topocheck --codes", "topocheck sorted"))
    print("lines topocheck writes for the shuffled file:", said)


if __name__ == "__main__":
    main()
