#!/usr/bin/env python3
"""Times topo on a terminal against topo without one and cat into one.

usage: terminal.py TOPO [ROUNDS] [LINES]

Uses the first LINES lines (default 200,000) of compare.py's dictionary,
with its last entry's codes 1 to 9, so that nearly every line is a hit.
In each round (default 5) it runs, alternately:
  - topo on a pseudo-terminal of its own, which this script reads as fast
    as it is written: a key, the name, a key, then every hit and clear
    until the closing summary; topo's CPU time then, from /proc;
  - topo with no terminal, its output into a pipe, the same way;
  - cat writing the screen bytes topo wrote into the same kind of
    pseudo-terminal, read the same way: the kernel's own cost of a
    terminal, which no program avoids.
It prints the medians, and what topo spends beyond its CPU without a
terminal as a multiple of cat's, with the spread; and it checks that the
hits on the screen are those written without a terminal, in their order.
"""
import fcntl
import os
import select
import signal
import statistics
import subprocess
import sys
import termios
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import compare  # noqa: E402
import makedict  # noqa: E402

CLEAR = b"\033[H\033[2J"


def topocpu(pid):
    with open("/proc/%d/schedstat" % pid) as f:
        return int(f.read().split()[0]) / 1e9


def drain(fd, until):
    """Reads fd as fast as it is written until `until` has come."""
    got = bytearray()
    while until not in got[-len(until) - (1 << 20):]:
        r, _, _ = select.select([fd], [], [], 10)
        if not r:
            raise SystemExit("no output for 10 s; so far: %r" % bytes(got[-300:]))
        try:
            chunk = os.read(fd, 1 << 20)
        except OSError:
            break
        if not chunk:
            break
        got += chunk
    return bytes(got)


def onterminal(topo, folder, name):
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, b"\x28\x00\x78\x00\x00\x00\x00\x00")   # 40 x 120
    proc = subprocess.Popen([topo], cwd=folder, stdin=slave, stdout=slave, stderr=slave,
                            start_new_session=True,
                            preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
    os.close(slave)
    start = time.perf_counter()
    # Each key once its prompt is there, and a key press once the terminal
    # is out of line mode.
    keys = [(b"Press any key", b" ", True), (b"=> ", name + b"\r", False), (b"\n Press any key", b" ", True)]
    got = bytearray()
    while keys:
        prompt, key, press = keys[0]
        if prompt in got and not (press and termios.tcgetattr(master)[3] & termios.ICANON):
            os.write(master, key)
            keys.pop(0)
            got = bytearray()
            continue
        r, _, _ = select.select([master], [], [], 0.01)
        if r:
            got += os.read(master, 1 << 16)
    screen = bytes(got) + drain(master, b"Open the Text Editor")
    wall = time.perf_counter() - start
    cpu = topocpu(proc.pid)
    os.killpg(proc.pid, signal.SIGKILL)
    proc.wait()
    os.close(master)
    return wall, cpu, screen


def noterminal(topo, folder, name):
    rfd, wfd = os.pipe()
    fcntl.fcntl(rfd, 1031, 1 << 20)
    proc = subprocess.Popen([topo], cwd=folder, stdin=subprocess.PIPE, stdout=wfd, start_new_session=True)
    os.close(wfd)
    proc.stdin.write(name + b"\n")
    proc.stdin.close()
    out = drain(rfd, b"Open the Text Editor")
    cpu = topocpu(proc.pid)
    os.killpg(proc.pid, signal.SIGKILL)
    proc.wait()
    os.close(rfd)
    return cpu, out


def catterminal(path):
    master, slave = os.openpty()
    proc = subprocess.Popen(["cat", path], stdout=slave)
    os.close(slave)
    while True:
        r, _, _ = select.select([master], [], [], 10)
        try:
            if not os.read(master, 1 << 20):
                break
        except OSError:
            break
    _, _, usage = os.wait4(proc.pid, 0)
    os.close(master)
    return usage.ru_utime + usage.ru_stime


def hits(text):
    """The hit lines, in order, clears and stand-ins aside."""
    text = text.replace(CLEAR, b"").replace(b"\r\n", b"\n")
    return [l for l in text.split(b"\n") if l.startswith(b" Class ") or l.startswith(b"Class ")]


def main():
    makedict.usage(__doc__, 1)
    topo = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    lines = int(sys.argv[3]) if len(sys.argv) > 3 else 200000
    base = makedict.benchfolder()
    compare.makecases(base)
    folder = os.path.join(base, "terminal-%d" % lines)
    dic = os.path.join(folder, "TOPO.DIC")
    if not os.path.exists(dic):
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(base, "dense", "TOPO.DIC"), "rb") as f:
            head = [next(f) for _ in range(lines - 1)]
        with open(dic, "wb") as f:
            f.writelines(head)
            f.write(makedict.TARGET.encode() + b"*" + "/".join(compare.DENSECODES).encode() + b"\n")
    name = makedict.TARGET.encode()
    screenfile = os.path.join(folder, "screen.bytes")

    tty, plain, cat = [], [], []
    for k in range(rounds + 1):   # the first round warms up
        wall, cpu, screen = onterminal(topo, folder, name)
        pcpu, out = noterminal(topo, folder, name)
        with open(screenfile, "wb") as f:
            f.write(screen)
        ccpu = catterminal(screenfile)
        if k == 0:
            if hits(screen) != hits(out):
                raise SystemExit("the hits on the terminal differ from those without one")
            print("%d lines, %d hits, %.1f MB of screen output; the terminal shows the same hits"
                  % (lines, len(hits(out)), len(screen) / 1e6))
            continue
        tty.append((wall, cpu))
        plain.append(pcpu)
        cat.append(ccpu)
    med = statistics.median
    print("topo on a terminal: %.2f s wall, %.3f s CPU" % (med(w for w, _ in tty), med(c for _, c in tty)))
    print("topo, no terminal:  %.3f s CPU" % med(plain))
    print("cat into a terminal: %.3f s CPU" % med(cat))
    extra = [(c - p) / k for (_, c), p, k in zip(tty, plain, cat)]
    print("topo's CPU beyond no terminal, in cat's: %.2f (%.2f-%.2f)" % (med(extra), min(extra), max(extra)))


if __name__ == "__main__":
    main()
