#!/usr/bin/env python3
"""toposerve against topolook on the million-line dictionary: the CPU of
100 /api/name/NAME requests, from 4 clients at once, beside the CPU of 100
`topolook --json NAME` runs of the same names, alternating in the same
minutes; every answer compared byte for byte. Then the server's peak
memory (VmHWM) after each kind of page, the dense entry's among them.

usage: serve.py BUILD [ROUNDS]

BUILD is a build folder holding toposerve and topolook. Uses compare.py's
dictionaries ($TOPO_BENCH_DIR, kept between runs). ROUNDS defaults to 5.
Prints the median CPU of each side and their ratio, and the memory table.
"""
import glob
import http.client
import os
import random
import statistics
import subprocess
import sys
import threading
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import compare  # noqa: E402
import look  # noqa: E402
import makedict  # noqa: E402


def proc_cpu(pid):
    """CPU seconds of a live process, every thread's: the scheduler's own
    count in nanoseconds (/proc/PID/task/*/schedstat), or else the clock
    ticks of /proc/PID/stat, which a short request falls between."""
    try:
        return sum(int(open(f).read().split()[0]) for f in glob.glob("/proc/%d/task/*/schedstat" % pid)) / 1e9
    except (OSError, ValueError):
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def peak_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def fetch(port, paths, answers, clients=int(os.environ.get("TOPO_CLIENTS", "4"))):
    """Each path asked once, clients at a time, each on a kept connection."""
    todo = list(enumerate(paths))
    lock = threading.Lock()

    def client():
        c = http.client.HTTPConnection("127.0.0.1", port, timeout=600)
        while True:
            with lock:
                if not todo:
                    break
                k, path = todo.pop()
            c.request("GET", path)
            r = c.getresponse()
            answers[k] = r.read()
        c.close()

    threads = [threading.Thread(target=client) for _ in range(clients)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()


def main():
    makedict.usage(__doc__, 1)
    build = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    serve, topolook = os.path.join(build, "toposerve"), os.path.join(build, "topolook")
    folder = makedict.benchfolder()
    cases = compare.makecases(folder)
    dic = os.path.join(folder, "TOPO.DIC")
    names = random.Random(1987).sample(look.entries(dic), 100)
    paths = ["/api/name/" + urllib.parse.quote(n, safe="") for n in names]

    proc = subprocess.Popen([serve, "--port", "0", "-D", dic], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    port = int(proc.stdout.readline().decode().rstrip().rstrip("/").rsplit(":", 1)[1])
    served, ran = [], []
    try:
        for r in range(rounds):
            for side in ((0, 1) if r % 2 == 0 else (1, 0)):
                if side == 0:
                    got = [None] * len(paths)
                    before = proc_cpu(proc.pid)
                    fetch(port, paths, got)
                    served.append(proc_cpu(proc.pid) - before)
                else:
                    t = 0.0
                    want = []
                    for n in names:
                        t += look.cpu([topolook, "-D", dic, "--json", n], folder)
                        with open(os.path.join(folder, "look.out"), "rb") as f:
                            want.append(f.read())
                    ran.append(t)
            if got != want:
                raise SystemExit("an answer differs from topolook's")
        s, t = statistics.median(served), statistics.median(ran)
        print("100 /api/name requests, 4 clients: %.3f s CPU; 100 topolook --json runs: %.3f s; ratio %.2f"
              % (s, t, s / t))
        # The peak after each kind of page, the dense entry's last (its
        # API answer is 480 MB of JSON, streamed).
        dense_dic = [c for c in cases if c[0] == "dense"][0][1] + "/TOPO.DIC"
        proc.terminate()
        proc.wait()
        for label, d, pages in [("sparse dictionary", dic, ["/", "/codes", "/check", paths[0][4:], paths[0],
                                                            "/code/" + makedict.TARGETCODES[0],
                                                            "/related/" + paths[0].rsplit("/", 1)[1]]),
                                ("dense entry", dense_dic, ["/name/" + makedict.TARGET, "/api/name/" + makedict.TARGET,
                                                            "/api/code/1", "/code/1", "/related/" + makedict.TARGET,
                                                            "/api/related/" + makedict.TARGET])]:
            proc = subprocess.Popen([serve, "--port", "0", "-D", d], stdout=subprocess.PIPE,
                                    stderr=subprocess.DEVNULL)
            port = int(proc.stdout.readline().decode().rstrip().rstrip("/").rsplit(":", 1)[1])
            print("%s: at start %d KiB" % (label, peak_kib(proc.pid)))
            for p in pages:
                got = [None]
                fetch(port, [p], got, 1)
                print("  after %-40s peak %6d KiB (%d bytes answered)" % (p[:40], peak_kib(proc.pid), len(got[0])))
            proc.terminate()
            proc.wait()
    finally:
        if proc.poll() is None:
            proc.terminate()
            proc.wait()


if __name__ == "__main__":
    main()
