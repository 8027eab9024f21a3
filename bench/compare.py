#!/usr/bin/env python3
"""Times whole topo runs against grep -F, ripgrep and cat over the same file.

usage: compare.py TOPO [ROUNDS]

Makes (once) a 1,000,000-line dictionary with makedict.py in a scratch
folder ($TOPO_BENCH_DIR, kept between runs, or a new one in the system's
temporary folder), and a copy of it whose last
entry has the one-digit codes 1/2/.../9. Two cases:
  - sparse: the last entry's 9 class codes and a relationship code, found
    in about 1% of the lines;
  - dense: the codes 1 to 9, found in nearly every line.
In each case it alternates, ROUNDS times (default 9):
  - topo with no terminal, typing the name of the last entry, its output
    to a large pipe, from its start until the closing summary has come
    (the 21-second pause is not timed: the run is interrupted there); its
    CPU time is read from /proc/PID/schedstat at that moment;
  - grep -F with the same codes, its output in a real file (GNU grep stops
    at its first match when the output is /dev/null);
  - rg -F -j1 the same way, when ripgrep is installed;
  - cat of the file into a real file, the floor.
It prints, for each, the median wall and CPU time, the median ratio to
grep with its spread, and the peak memory. It also checks that topo's class
files are byte for byte what a plain per-line search of each code gives.
"""
import fcntl
import os
import shutil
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
DENSECODES = [str(d) for d in range(1, 10)]


def runtopo(topo, folder):
    """One run of topo up to its closing summary: (wall s, CPU s, peak KiB).

    Its output goes to a pipe large enough for most of it, read as it
    comes; the CPU time and the peak memory are read from /proc while topo
    is in its final pause."""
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
    wall = time.perf_counter() - start
    with open("/proc/%d/schedstat" % proc.pid) as f:
        cpu = int(f.read().split()[0]) / 1e9
    with open("/proc/%d/status" % proc.pid) as status:
        peak = [int(l.split()[1]) for l in status if l.startswith("VmHWM:")][0]
    proc.send_signal(signal.SIGINT)
    proc.wait()
    os.close(rfd)
    return wall, cpu, peak


def runtool(args, folder):
    """One run of a command with its output in a real file: (wall, CPU, peak KiB).

    The peak memory comes from a run of its own under /usr/bin/time: the
    rusage of a child started from this script would count this script's
    own memory, which the child has until it starts the command."""
    with open(os.path.join(folder, "tool.out"), "wb") as out:
        start = time.perf_counter()
        proc = subprocess.Popen(args, cwd=folder, stdout=out)
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit("%s failed" % args[0])
    return wall, usage.ru_utime + usage.ru_stime


def toolmemory(args, folder, env=None, check=True):
    """A command's peak memory in KiB, from /usr/bin/time, or 0 without it;
    with check, the command must succeed."""
    if not os.path.exists("/usr/bin/time"):
        return 0
    with open(os.path.join(folder, "tool.out"), "wb") as out:
        done = subprocess.run(["/usr/bin/time", "-f", "%M"] + args, cwd=folder, stdout=out,
                              stderr=subprocess.PIPE, env=env, check=check)
    return int(done.stderr.split()[-1])


def reference(folder, codes):
    """The class files as a plain per-line search of each code makes them."""
    codes = [c for c in codes if c[0].isdigit()]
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
            line = line[:118].split(b"\0")[0]
            star = line.rfind(b"*")
            if star < 0:
                continue
            for code, name in zip(codes, names):
                at = line.find(code.encode())
                if at < 0:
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


def makecases(folder):
    """The two dictionaries: the benchmark's, and one whose last entry is dense."""
    os.makedirs(folder, exist_ok=True)
    dic = os.path.join(folder, "TOPO.DIC")
    if not os.path.exists(dic):
        print("making", dic, "...", flush=True)
        subprocess.run([sys.executable, os.path.join(HERE, "makedict.py"), dic], check=True)
    dense = os.path.join(folder, "dense")
    ddic = os.path.join(dense, "TOPO.DIC")
    if not os.path.exists(ddic) or os.path.getmtime(ddic) < os.path.getmtime(dic):
        os.makedirs(dense, exist_ok=True)
        with open(dic, "rb") as f:
            data = f.read()
        head, last = data.rstrip(b"\n").rsplit(b"\n", 1)
        assert last.startswith(makedict.TARGET.encode() + b"*")
        with open(ddic, "wb") as f:
            f.write(head + b"\n" + makedict.TARGET.encode() + b"*" + "/".join(DENSECODES).encode() + b"\n")
    return [("sparse", folder, makedict.TARGETCODES), ("dense", dense, DENSECODES)]


def median(xs):
    return statistics.median(xs)


def benchcase(topo, label, folder, codes, rounds):
    dic = os.path.join(folder, "TOPO.DIC")
    lines = hits = 0
    needles = [c.encode() for c in codes]
    with open(dic, "rb") as f:
        for line in f:
            lines += 1
            hits += any(c in line for c in needles)
    print("\n%s: %d lines, %.1f MB, %d lines hold a code (%.1f%%)"
          % (label, lines, os.path.getsize(dic) / 1e6, hits, 100.0 * hits / lines))

    grep = ["grep", "-F"]
    rg = ["rg", "-F", "-j1", "--no-filename", "--no-line-number"]
    for code in codes:
        grep += ["-e", code]
        rg += ["-e", code]
    grep.append("TOPO.DIC")
    rg.append("TOPO.DIC")
    commands = [("grep -F", grep)]
    if shutil.which("rg"):
        commands.append(("rg -F -j1", rg))
    commands.append(("cat", ["cat", "TOPO.DIC"]))
    tools = [("topo", lambda: runtopo(topo, folder))]
    tools += [(name, lambda args=args: runtool(args, folder)) for name, args in commands]
    peaks = {name: toolmemory(args, folder) for name, args in commands}

    for _, run in tools:   # warm the page cache and the programs
        run()
    times = {name: [] for name, _ in tools}
    for _ in range(rounds):
        for name, run in tools:
            times[name].append(run())

    want = reference(folder, codes)
    for name, text in want.items():
        with open(os.path.join(folder, name), "rb") as f:
            if f.read() != text:
                raise SystemExit("%s differs from the reference scan" % name)
    print("class files: %d, the same as the reference scan, %d lines in all"
          % (len(want), sum(t.count(b"\n") for t in want.values())))

    g = times["grep -F"]
    print("%-10s %9s %9s %19s %19s %9s" % ("", "wall ms", "CPU ms", "wall/grep", "CPU/grep", "peak KiB"))
    peaks["topo"] = max(x[2] for x in times["topo"])
    for name, _ in tools:
        t = times[name]
        rw = [x[0] / y[0] for x, y in zip(t, g)]
        rc = [x[1] / y[1] for x, y in zip(t, g)]
        print("%-10s %9.1f %9.1f %5.2f (%.2f-%.2f) %5.2f (%.2f-%.2f) %9d"
              % (name, 1000 * median([x[0] for x in t]), 1000 * median([x[1] for x in t]),
                 median(rw), min(rw), max(rw), median(rc), min(rc), max(rc), peaks[name]))


def main():
    makedict.usage(__doc__, 1)
    topo = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 9
    folder = makedict.benchfolder()
    for label, where, codes in makecases(folder):
        benchcase(topo, label, where, codes, rounds)


if __name__ == "__main__":
    main()
