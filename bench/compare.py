#!/usr/bin/env python3
"""Times a whole topo run against grep -F over the same large dictionary.

usage: compare.py TOPO [PAIRS]

Makes (once) a 1,000,000-line dictionary with makedict.py in a scratch
folder, then alternates, PAIRS times (default 7):
  - topo with no terminal, typing the name of the last entry, from its start
    until the closing summary is on its output (the 21-second pause is not
    timed: the run is interrupted there);
  - grep -F with the same codes over the same file, its output in a real
    file (GNU grep stops at its first match when the output is /dev/null).
Prints each one's median time, the median ratio topo/grep with its spread,
and each one's peak memory. It also checks that topo's class files are
byte for byte what a plain per-line search of each code gives.
"""
import fcntl
import os
import signal
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import makedict  # noqa: E402

CLASSNAMES = ["NOCLASS", "SUBSTIT", "CLASS", "GENERAL", "MOUNTNS", "LANGUAG",
              "WATER", "STRETCH", "BORDERS", "ISLANDS"]


def runtopo(topo, folder):
    """One run of topo up to its closing summary: (seconds, peak KiB).

    Its output goes to a pipe large enough for all of it, so topo never
    waits for this script to read; the peak memory is read from /proc while
    topo is in its final pause."""
    name = (makedict.TARGET + "\n").encode()
    rfd, wfd = os.pipe()
    fcntl.fcntl(rfd, 1031, 1 << 20)   # F_SETPIPE_SZ
    start = time.perf_counter()
    proc = subprocess.Popen([topo], cwd=folder, stdin=subprocess.PIPE,
                            stdout=wfd, start_new_session=True)
    os.close(wfd)
    proc.stdin.write(name)
    proc.stdin.close()
    seen = b""
    while b"Open the Text Editor" not in seen:
        chunk = os.read(rfd, 1 << 20)
        if not chunk:
            raise SystemExit("topo ended before its summary:\n" + seen[-2000:].decode("latin-1"))
        seen = seen[-100:] + chunk
    elapsed = time.perf_counter() - start
    with open("/proc/%d/status" % proc.pid) as status:
        peak = [int(l.split()[1]) for l in status if l.startswith("VmHWM:")][0]
    proc.send_signal(signal.SIGINT)
    proc.wait()
    os.close(rfd)
    return elapsed, peak


def grepmemory(folder):
    """grep's peak memory in KiB, from /usr/bin/time in a run of its own."""
    args = ["/usr/bin/time", "-f", "%M", "grep", "-F"]
    for code in makedict.TARGETCODES:
        args += ["-e", code]
    args.append("TOPO.DIC")
    with open(os.path.join(folder, "grep.out"), "wb") as out:
        done = subprocess.run(args, cwd=folder, stdout=out, stderr=subprocess.PIPE, check=True)
    return int(done.stderr.split()[-1])


def rungrep(folder):
    args = ["grep", "-F"]
    for code in makedict.TARGETCODES:
        args += ["-e", code]
    args.append("TOPO.DIC")
    with open(os.path.join(folder, "grep.out"), "wb") as out:
        start = time.perf_counter()
        proc = subprocess.Popen(args, cwd=folder, stdout=out)
        status = proc.wait()
        elapsed = time.perf_counter() - start
    if status != 0:
        raise SystemExit("grep failed")
    return elapsed


def reference(folder):
    """The class files as a plain per-line search of each code makes them."""
    codes = [c for c in makedict.TARGETCODES if c[0].isdigit()]
    files = {}
    serial = {}
    names = []
    for c in codes:
        d = int(c[0])
        name = "%s%d.DOC" % (CLASSNAMES[d], serial.get(d, 0))
        serial[d] = serial.get(d, 0) + 1
        names.append(name)
        files[name] = []
    with open(os.path.join(folder, "TOPO.DIC"), "rb") as f:
        for raw in f:
            line = raw.rstrip(b"\n")
            if line.endswith(b"\r"):
                line = line[:-1]
            line = line[:118]
            for code, name in zip(codes, names):
                at = line.find(code.encode())
                star = line.rfind(b"*")
                if at < 0 or star < 0:
                    continue
                word = line[:star]
                after = line[at + len(code):at + len(code) + 2]
                if after[:1] == b"'":
                    word = bytes(b - 32 if 97 <= b <= 122 else b for b in word)
                if after[:1] == b"-" and len(after) > 1 and chr(after[1]).isalpha() and after[1] < 128:
                    sub = line[at:].split(b"/")[0]
                    files[name].append(b" " + sub + b" - " + word + b"\r\n")
                files[name].append(b" " + word + b"\r\n")
    return {name: b"".join(lines) for name, lines in files.items()}


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    topo = os.path.abspath(sys.argv[1])
    pairs = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    folder = os.environ.get("TOPO_BENCH_DIR", "/tmp/topo-bench")
    os.makedirs(folder, exist_ok=True)
    dic = os.path.join(folder, "TOPO.DIC")
    if not os.path.exists(dic):
        print("making", dic, "...", flush=True)
        subprocess.run([sys.executable, os.path.join(HERE, "makedict.py"), dic], check=True)
    with open(dic, "rb") as f:
        data = f.read()
    lines = data.count(b"\n")
    hits = sum(1 for line in data.split(b"\n")
               if any(c.encode() in line for c in makedict.TARGETCODES))
    del data
    print("dictionary: %d lines, %.1f MB, %d lines hold a code (%.2f%%)"
          % (lines, os.path.getsize(dic) / 1e6, hits, 100.0 * hits / lines))

    rungrep(folder)   # warm the page cache
    runtopo(topo, folder)
    tt, gt, ratios, tmem = [], [], [], []
    for _ in range(pairs):
        t, tm = runtopo(topo, folder)
        g = rungrep(folder)
        tt.append(t)
        gt.append(g)
        ratios.append(t / g)
        tmem.append(tm)
    gmem = grepmemory(folder)

    want = reference(folder)
    for name, text in want.items():
        with open(os.path.join(folder, name), "rb") as f:
            got = f.read()
        if got != text:
            raise SystemExit("%s differs from the reference scan" % name)
    print("class files: %d, the same as the reference scan, %d lines in all"
          % (len(want), sum(t.count(b"\n") for t in want.values())))
    print("topo: median %.1f ms, peak memory %d KiB" % (1000 * statistics.median(tt), max(tmem)))
    print("grep: median %.1f ms, peak memory %d KiB" % (1000 * statistics.median(gt), gmem))
    print("ratio topo/grep: median %.2f (min %.2f, max %.2f) over %d pairs"
          % (statistics.median(ratios), min(ratios), max(ratios), pairs))


if __name__ == "__main__":
    main()
