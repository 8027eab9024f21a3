#!/usr/bin/env python3
"""Times topolook's explanations of names not answered, and their memory.

usage: explain.py TOPOLOOK [OTHER] [ROUNDS]

Uses compare.py's 1,000,000-line dictionary ($TOPO_BENCH_DIR, kept between
runs, or a new one in the system's temporary folder). Two batches, drawn
with fixed seeds:
  - misspelt: 1,000 names of the dictionary's entries, each with one byte
    changed, so that each gets suggestions;
  - unknown: 60,000 names of 5 to 15 letters that no entry has.
Alternating ROUNDS times (default 9), each run's output in a real file,
CPU time and peak memory (ru_maxrss) from wait4 (of a small interpreter's
child, so that this script's own memory does not count), it runs TOPOLOOK on each
batch, then -q on the same batch (which explains nothing), and one whole
pass (-q with a name that sorts after every line); with OTHER, another
build's topolook (1.3.2, say) on each batch too, alternating with
TOPOLOOK. It prints the median CPU of each in passes, the peak memory of
each batch against -q's, and OTHER's time and memory against TOPOLOOK's.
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


# Started from this script, whose memory holds the dictionary's names, a
# program's peak would count this script's pages, which its process held
# until exec; so a small interpreter of its own starts it, by posix_spawn
# (no copy of its pages to count in the program's time), and reports it.
LAUNCH = """import os, sys
pid = os.posix_spawn(sys.argv[2], sys.argv[2:], os.environ)
_, status, usage = os.wait4(pid, 0)
with open(sys.argv[1], "w") as f:
    f.write("%d %.6f" % (usage.ru_maxrss, usage.ru_utime + usage.ru_stime))
sys.exit(os.waitstatus_to_exitcode(status))
"""


def run(args, folder, stdin):
    """(CPU seconds, peak KiB) of one run, its output in a real file."""
    figures = os.path.join(folder, "explain.figures")
    with open(os.path.join(folder, "explain.out"), "wb") as out, \
            open(os.path.join(folder, "explain.err"), "wb") as err:
        proc = subprocess.run([sys.executable, "-c", LAUNCH, figures] + args, cwd=folder, input=stdin,
                              stdout=out, stderr=err)
    if proc.returncode not in (0, 1):
        raise SystemExit("%s failed" % args[0])
    with open(figures) as f:
        peak, cpu = f.read().split()
    return float(cpu), int(peak)


def batches(dic):
    names = look.entries(dic)
    known = set(names)
    rng = random.Random(2024)
    misspelt = []
    for n in rng.sample(names, 1000):
        i = rng.randrange(len(n))
        m = n[:i] + bytes([rng.choice(b"abcdefghijklmnopqrstuvwxyz")]) + n[i + 1:]
        misspelt.append(m if m not in known else n + b"q")
    unknown = []
    while len(unknown) < 60000:
        n = "".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(5, 15))).encode()
        if n not in known:
            unknown.append(n)
    return [("misspelt 1,000", b"\n".join(misspelt) + b"\n"), ("unknown 60,000", b"\n".join(unknown) + b"\n")]


def main():
    makedict.usage(__doc__, 1)
    args = sys.argv[1:]
    rounds = int(args.pop()) if len(args) > 1 and args[-1].isdigit() else 9
    builds = [os.path.abspath(a) for a in args[:2]]
    folder = makedict.benchfolder()
    compare.makecases(folder)
    dic = os.path.join(folder, "TOPO.DIC")
    cases = batches(dic)
    cpu, peak = {}, {}
    for r in range(rounds):
        order = builds if r % 2 == 0 else builds[::-1]
        for label, names in cases:
            for b in order:
                t, m = run([b, "-"], folder, names)
                cpu.setdefault((label, b), []).append(t)
                peak.setdefault((label, b), []).append(m)
            t, m = run([builds[0], "-q", "-"], folder, names)
            cpu.setdefault((label, "-q"), []).append(t)
            peak.setdefault((label, "-q"), []).append(m)
        cpu.setdefault("pass", []).append(run([builds[0], "-q", "-"], folder, b"~~~~\n")[0])
    one = statistics.median(cpu["pass"])
    print("one whole pass: %.1f ms CPU" % (one * 1000))
    for label, _ in cases:
        t = statistics.median(cpu[(label, builds[0])])
        m = statistics.median(peak[(label, builds[0])])
        q = statistics.median(peak[(label, "-q")])
        print("%-15s %7.1f ms = %5.1f passes, peak %6.1f MB, -q's %5.1f MB: %.2f times"
              % (label, t * 1000, t / one, m / 1024, q / 1024, m / q))
        if len(builds) > 1:
            to = statistics.median(cpu[(label, builds[1])])
            mo = statistics.median(peak[(label, builds[1])])
            print("%-15s other: %7.1f ms, peak %6.1f MB; this / other: CPU %.2f, memory %.2f"
                  % ("", to * 1000, mo / 1024, t / to, m / mo))


if __name__ == "__main__":
    main()
