#!/usr/bin/env python3
"""Times topolook: one name against topo's own lookup and scan, a batch
against the same names one at a time, and a quiet batch against one pass.

usage: look.py TOPO TOPOLOOK [ROUNDS]

Uses compare.py's 1,000,000-line dictionary ($TOPO_BENCH_DIR, kept between
runs, or a new one in the system's temporary folder). Alternating ROUNDS times (default 5), each with its
output in a real file, CPU time from wait4:
  - one: topo up to its closing summary, and topolook, for the last
    entry's name (the benchmark's sparse case);
  - batch: topolook with 100 names drawn at random (a fixed seed) from the
    dictionary's entries, and the same 100 names each in a run of its own
    (their CPU added up);
  - quiet: topolook -q with 1,000 such names, and topolook -q with one
    name that sorts above every line (one whole pass);
  - the other questions: topolook -k with one class code of the last
    entry and with 100 class codes drawn from the entries, against the
    whole pass; topolook -r and topolook --json for the last entry's
    name, against its TAB answer.
It prints the median CPU of each and the ratios the issue asks for, and
the bytes the batch run reads (strace, when it is there) in dictionary
sizes.
"""
import os
import random
import re
import shutil
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import compare  # noqa: E402
import makedict  # noqa: E402


def cpu(args, folder, stdin=None):
    """CPU seconds of one run, its output in a real file."""
    with open(os.path.join(folder, "look.out"), "wb") as out:
        proc = subprocess.Popen(args, cwd=folder, stdout=out, stderr=subprocess.DEVNULL,
                                stdin=subprocess.PIPE if stdin is not None else subprocess.DEVNULL)
        if stdin is not None:
            proc.stdin.write(stdin)
            proc.stdin.close()
        _, status, usage = os.wait4(proc.pid, 0)
    code = os.waitstatus_to_exitcode(status)
    if code not in (0, 1):
        raise SystemExit("%s failed: %d" % (args[0], code))
    return usage.ru_utime + usage.ru_stime


def entries(path):
    names = []
    with open(path, "rb") as f:
        for line in f:
            star = line.find(b"*")
            if 0 < star <= 18:
                names.append(line[:star])
    return names


def readbytes(args, folder, stdin):
    """What a run reads with read(2), from strace; None without strace."""
    if not shutil.which("strace"):
        return None
    log = os.path.join(folder, "strace.log")
    proc = subprocess.run(["strace", "-qq", "-e", "trace=read,pread64", "-e", "signal=none", "-o", log] + args,
                          cwd=folder, input=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    total = 0
    with open(log) as f:
        for line in f:
            m = re.search(r"= (\d+)$", line.strip())
            if m and line.startswith("read(3") or (m and line.startswith("pread64(3")):
                total += int(m.group(1))
    os.remove(log)
    return total


def classcodes(path):
    """The distinct class codes of the dictionary's entries, in order met."""
    seen = {}
    with open(path, "rb") as f:
        for line in f:
            star = line.find(b"*")
            if star < 0:
                continue
            for field in line[star + 1:].rstrip(b"\r\n").split(b"/"):
                if field[:1].isdigit():
                    seen.setdefault(field, None)
    return list(seen)


def main():
    makedict.usage(__doc__, 2)
    topo, look = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    folder = makedict.benchfolder()
    compare.makecases(folder)
    dic = os.path.join(folder, "TOPO.DIC")
    names = entries(dic)
    rng = random.Random(1987)
    hundred = rng.sample(names, 100)
    thousand = rng.sample(names, 1000)
    above = b"~~~~"
    codes = rng.sample(classcodes(dic), 100)
    times = {k: [] for k in ("topo one", "look one", "look batch", "look singles", "quiet 1000", "quiet pass",
                             "code one", "code 100", "related one", "json one")}
    for _ in range(rounds):
        times["topo one"].append(compare.runtopo(topo, folder)[1])
        times["look one"].append(cpu([look, makedict.TARGET], folder))
        times["look batch"].append(cpu([look, "-"], folder, b"\n".join(hundred) + b"\n"))
        times["look singles"].append(sum(cpu([look, "--", n.decode("latin-1")], folder) for n in hundred))
        times["quiet 1000"].append(cpu([look, "-q", "-"], folder, b"\n".join(thousand) + b"\n"))
        times["quiet pass"].append(cpu([look, "-q", "-"], folder, above + b"\n"))
        times["code one"].append(cpu([look, "-k", "5jk"], folder))
        times["code 100"].append(cpu([look, "-k", "-"], folder, b"\n".join(codes) + b"\n"))
        times["related one"].append(cpu([look, "-r", makedict.TARGET], folder))
        times["json one"].append(cpu([look, "--json", makedict.TARGET], folder))
    med = {k: statistics.median(v) * 1000 for k, v in times.items()}
    for k, v in med.items():
        print("%-14s %8.1f ms CPU" % (k, v))
    print("one name, topolook / topo:            %.2f" % (med["look one"] / med["topo one"]))
    print("batch of 100 / 100 single runs:       %.2f" % (med["look batch"] / med["look singles"]))
    print("-q with 1,000 names / one whole pass: %.2f" % (med["quiet 1000"] / med["quiet pass"]))
    print("-k with one code / one whole pass:    %.2f" % (med["code one"] / med["quiet pass"]))
    print("-k with 100 codes / one whole pass:   %.2f" % (med["code 100"] / med["quiet pass"]))
    print("-r of a name / its TAB answer:        %.2f" % (med["related one"] / med["look one"]))
    print("--json of a name / its TAB answer:    %.2f" % (med["json one"] / med["look one"]))
    read = readbytes([look, "-"], folder, b"\n".join(hundred) + b"\n")
    if read is not None:
        print("batch of 100 reads the dictionary     %.2f times" % (read / os.path.getsize(dic)))


if __name__ == "__main__":
    main()
