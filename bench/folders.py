#!/usr/bin/env python3
"""Times topolook -w: 100 names drawn at random (a fixed seed) from the
entries of compare.py's 1,000,000-line dictionary, each run replacing the
folders of the run before it, for two builds alternating.

usage: folders.py TOPOLOOK OTHER [ROUNDS]

TOPOLOOK and OTHER are two topolook programs (this build and an earlier
one, say). Each round runs both, in turn, with DIR on a real disk (a
folder beside the dictionary: $TOPO_BENCH_DIR or the system's temporary
folder) and on tmpfs (/dev/shm, where there is one). It prints, for each
place and each build, the median wall time and CPU time (from wait4) over
ROUNDS rounds (default 7), and the ratios TOPOLOOK / OTHER; then, where
valgrind is installed, callgrind's instruction count of one run of each
on the real disk, which leaves out the time the system spends waiting
for the disk (the cost of syncing shows in the wall time).
"""
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import compare  # noqa: E402
import look  # noqa: E402
import makedict  # noqa: E402


def run(args, folder, stdin):
    """Wall and CPU seconds of one run, its output in a real file."""
    with open(os.path.join(folder, "look.out"), "wb") as out:
        start = time.monotonic()
        proc = subprocess.Popen(args, cwd=folder, stdout=out, stderr=subprocess.DEVNULL, stdin=subprocess.PIPE)
        proc.stdin.write(stdin)
        proc.stdin.close()
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.monotonic() - start
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit("%s failed: %d" % (args[0], os.waitstatus_to_exitcode(status)))
    return wall, usage.ru_utime + usage.ru_stime


def instructions(args, folder, stdin):
    """Callgrind's count of one run's instructions, or None without it."""
    if not shutil.which("valgrind"):
        return None
    out = os.path.join(folder, "callgrind.out")
    proc = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out] + args, cwd=folder,
                          input=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    os.remove(out)
    for line in proc.stderr.decode("latin-1").splitlines():
        if "Collected" in line:
            return int(line.split()[-1])
    return None


def main():
    makedict.usage(__doc__, 2)
    look, other = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 7
    folder = makedict.benchfolder()
    compare.makecases(folder)
    dic = os.path.join(folder, "TOPO.DIC")
    names = b"\n".join(random.Random(1987).sample(look.entries(dic), 100)) + b"\n"
    places = [("disk", folder)]
    if os.path.isdir("/dev/shm"):
        shm = tempfile.mkdtemp(prefix="topo-bench-", dir="/dev/shm")
        places.append(("tmpfs", shm))
    else:
        shm = None
    builds = [("this", look), ("other", other)]
    times = {(p, b): ([], []) for p, _ in places for b, _ in builds}
    try:
        for _ in range(rounds):
            for p, where in places:
                for b, prog in builds:
                    out = os.path.join(where, "W-" + b)
                    wall, cpu = run([prog, "-D", dic, "-w", out, "-"], folder, names)
                    times[(p, b)][0].append(wall)
                    times[(p, b)][1].append(cpu)
        for p, _ in places:
            med = {b: (statistics.median(times[(p, b)][0]), statistics.median(times[(p, b)][1])) for b, _ in builds}
            print("%-6s this: wall %.3f s, CPU %.3f s; other: wall %.3f s, CPU %.3f s; ratio wall %.2f, CPU %.2f" % (
                p, med["this"][0], med["this"][1], med["other"][0], med["other"][1],
                med["this"][0] / med["other"][0], med["this"][1] / med["other"][1]))
        for b, prog in builds:
            n = instructions([prog, "-D", dic, "-w", os.path.join(folder, "W-" + b), "-"], folder, names)
            if n is not None:
                print("instructions, %s: %.1f M" % (b, n / 1e6))
    finally:
        for p, where in places:
            for b, _ in builds:
                shutil.rmtree(os.path.join(where, "W-" + b), True)
        if shm:
            shutil.rmtree(shm, True)


if __name__ == "__main__":
    main()
