#!/usr/bin/env python3
"""toposerve as a client meets it: started on a free port, asked over
HTTP, its answers compared with topolook's and topo's own files, its
refusals of bad requests, many requests side by side, a dictionary that
changes under it, and its end by a signal.

usage: serve_test.py TOPOSERVE TOPOLOOK SAMPLE_DICT [unittest args]
"""
import http.client
import json
import os
import random
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

TOPOSERVE, TOPOLOOK, SAMPLE = (os.path.abspath(a) for a in sys.argv[1:4])
DEADLINE = 60   # seconds to wait for what is expected, generous under load


class Server:
    """A toposerve of its own on a free port, in a folder of its own."""

    def __init__(self, dict_bytes=None, args=(), env=None):
        self.dir = tempfile.mkdtemp(prefix="toposerve-")
        self.dict = os.path.join(self.dir, "TOPO.DIC")
        with open(self.dict, "wb") as f:
            f.write(dict_bytes if dict_bytes is not None else read(SAMPLE))
        self.proc = subprocess.Popen([TOPOSERVE, "--port", "0", *args], cwd=self.dir, env=env,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
        line = self.proc.stdout.readline().decode()
        if not line.startswith("toposerve: serving TOPO.DIC at http://"):
            raise AssertionError("no address said: %r %r" % (line, self.proc.stderr.read()))
        self.url = line.split(" at ")[1].strip()
        self.port = int(self.url.rstrip("/").rsplit(":", 1)[1])
        self.addr = self.url[len("http://"):].rsplit(":", 1)[0].strip("[]")
        if self.addr == "0.0.0.0":
            self.addr = "127.0.0.1"
        self.host = "127.0.0.1:%d" % self.port

    def get(self, path, method="GET", headers=None):
        c = http.client.HTTPConnection(self.addr, self.port, timeout=DEADLINE)
        c.request(method, path, headers=headers or {})
        r = c.getresponse()
        body = r.read()
        c.close()
        return r.status, dict(r.getheaders()), body

    def raw(self, data, wait_close=True):
        """Sends data as it is and returns all that comes back until the
        server closes the connection."""
        s = socket.create_connection((self.addr, self.port), timeout=DEADLINE)
        s.sendall(data)
        got = b""
        while True:
            try:
                b = s.recv(65536)
            except (ConnectionResetError, socket.timeout):
                break
            if not b:
                break
            got += b
            if not wait_close and b"\r\n\r\n" in got:
                break
        s.close()
        return got

    def stop(self, sig=signal.SIGTERM):
        self.proc.send_signal(sig)
        try:
            status = self.proc.wait(DEADLINE)
        finally:
            self.proc.stdout.close()
            self.proc.stderr.close()
            if self.proc.poll() is None:
                self.proc.kill()
        return status

    def close(self):
        if self.proc.poll() is None:
            self.stop()
        shutil.rmtree(self.dir, ignore_errors=True)


def pct(b):
    return urllib.parse.quote(b, safe="")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def topolook(dict_path, *args):
    # Each name or code after "--", so that one beginning with '-' is one.
    r = subprocess.run([TOPOLOOK, "-D", dict_path, *args[:-1], "--", args[-1]], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return r.returncode, r.stdout


def names_of(dict_bytes):
    names = []
    for line in dict_bytes.split(b"\n"):
        if b"*" in line:
            n = line.split(b"*")[0]
            if n and b"\0" not in n and not n.endswith(b"\r") and n not in names:
                names.append(n)
    return names


def random_dict(seed):
    """Lines in byte order with names of every kind of byte (0x80 and up,
    blanks, marks, markup), codes of one to three bytes beginning with a
    digit or not, notes, subclasses and capitals marks."""
    rnd = random.Random(seed)
    alphabet = b"abcdez '-<>&\"/%?#+" + bytes([0xc3, 0xa9, 0xe2, 0x80, 0xff, 0x7f, 0x09])
    codes = [b"1a", b"1ab", b"2", b"2cd", b"9zz", b"+dz", b"=q", b"3ef"]
    lines = set()
    for _ in range(rnd.randint(20, 120)):
        name = bytes(rnd.choice(alphabet) for _ in range(rnd.randint(1, 30))).replace(b"*", b"")
        if not name or name[0] in b"+=":
            name = b"a" + name
        fields = [rnd.choice(codes) + rnd.choice([b"", b"'", b"-north", b"'x"]) for _ in range(rnd.randint(0, 5))]
        if rnd.random() < 0.2:
            fields.insert(0, b"note")
        lines.add(name + b"*" + b"/".join(fields))
    return b"\n".join(sorted(lines)) + b"\n"


class Answers(unittest.TestCase):
    """Every answer is topolook's, byte for byte, with its status."""

    def check_dict(self, dict_bytes, names):
        s = Server(dict_bytes)
        try:
            codes = set()
            for n in names + [b"nowhere", b"alastea", b"x" * 40]:
                status, head, body = s.get("/api/name/" + pct(n))
                rc, want = topolook(s.dict, "--json", "--whole-name", n)
                self.assertEqual(body, want, n)
                self.assertEqual(status, 200 if rc == 0 else 404, n)
                self.assertEqual(head["Content-Type"], "application/x-ndjson; charset=utf-8")
                for line in want.splitlines():
                    o = json.loads(line)
                    if "code" in o and isinstance(o["code"], str) and "/" not in o["code"]:
                        codes.add(o["code"].encode())
                status, _, body = s.get("/api/related/" + pct(n))
                rc, want = topolook(s.dict, "--json", "--whole-name", "-r", n)
                self.assertEqual(body, want, n)
                self.assertEqual(status, 200 if rc == 0 else 404, n)
            # Each page of a name lists as many lines of each file as
            # topolook -n counts.
            for n in names[:15]:
                status, _, body = s.get("/name/" + pct(n))
                rc, counts = topolook(s.dict, "-n", "--whole-name", n)
                self.assertEqual(status, 200 if rc == 0 else 404, n)
                for line in counts.splitlines():
                    f, k = line.rsplit(b"\t", 2)[1:]
                    if f != b"RELSHIP.DOC":
                        self.assertIn(f + b"</span></h2>\n<p class=\"count\">" + k + b" line", body, n)
            for c in sorted(codes) + [b"9zy", b"+nowhere"]:
                status, _, body = s.get("/api/code/" + pct(c))
                rc, want = topolook(s.dict, "--json", "-k", c)
                self.assertEqual(body, want, c)
                self.assertEqual(status, 200 if rc == 0 else 404, c)
        finally:
            s.close()

    def test_sample(self):
        data = read(SAMPLE)
        self.check_dict(data, names_of(data)[:60])

    def test_random_dictionaries(self):
        for seed in range(6):
            data = random_dict(seed)
            self.check_dict(data, names_of(data))

    def test_each_vector_form(self):
        """TOPO_VECTOR rules the form of the searches out as for topolook:
        each form answers the same, and one the machine lacks is said."""
        data = random_dict(99)
        names = names_of(data)[:10]
        for form in ("scalar", "sse2", "avx2"):
            env = dict(os.environ, TOPO_VECTOR=form)
            s = Server(data, env=env)
            try:
                for n in names:
                    r = subprocess.run([TOPOLOOK, "-D", s.dict, "--json", "--whole-name", "--", n],
                                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
                    self.assertEqual(s.get("/api/name/" + pct(n))[2], r.stdout, (form, n))
            finally:
                s.close()

    def test_files_are_topos(self):
        s = Server()
        try:
            out = os.path.join(s.dir, "out")
            os.mkdir(out)
            for n in [b"alastead", b"albrook", b"alcombe", b"alamere"]:
                rc, _ = topolook(s.dict, "-w", out, n)
                self.assertEqual(rc, 0)
                folder = os.path.join(out, n.decode())
                for f in sorted(os.listdir(folder)):
                    status, head, body = s.get("/files/%s/%s" % (pct(n), f))
                    self.assertEqual(status, 200, f)
                    self.assertEqual(body, read(os.path.join(folder, f)), (n, f))
                    self.assertIn(f, head["Content-Disposition"])
                status, _, _ = s.get("/files/%s/NOCLASS9.DOC" % pct(n))
                self.assertEqual(status, 404)
            status, _, _ = s.get("/files/nowhere/RELSHIP.DOC")
            self.assertEqual(status, 404)
        finally:
            s.close()

    def test_census_and_completion(self):
        s = Server()
        try:
            r = subprocess.run([TOPOLOOK.replace("topolook", "topocheck"), "--codes", s.dict],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            want = []
            for line in r.stdout.decode().splitlines():
                code, kind, file, entries, first = line.split("\t")
                want.append({"code": code, "kind": kind, "file": file, "entries": int(entries), "first": int(first)})
            status, _, body = s.get("/api/codes")
            self.assertEqual(status, 200)
            self.assertEqual([json.loads(l) for l in body.splitlines()], want)
            names = names_of(read(s.dict))
            for prefix in [b"", b"a", b"al", b"alas", b"zz", b"bel"]:
                status, _, body = s.get("/api/complete?prefix=" + pct(prefix))
                self.assertEqual(status, 200)
                got = [json.loads(l)["name"].encode() for l in body.splitlines()]
                self.assertEqual(got, [n for n in names if n.startswith(prefix)][:50], prefix)
        finally:
            s.close()

    def test_pages(self):
        """Each page answers with its status; a name's page lists every
        line of each file topo writes, as its count says."""
        s = Server()
        try:
            for path, status in [("/", 200), ("/name/alastead", 200), ("/name/alastea", 404), ("/code/9ar", 200),
                                 ("/code/9zy", 404), ("/related/alastead", 200), ("/related/nowhere", 404),
                                 ("/codes", 200), ("/check", 200), ("/nowhere", 404), ("/name/", 404),
                                 ("/search?q=alastead", 303), ("/static/topo.css", 200), ("/static/topo.js", 200)]:
                got, head, body = s.get(path)
                self.assertEqual(got, status, path)
                self.assertIn("default-src 'none'", head["Content-Security-Policy"])
                self.assertEqual(head["X-Content-Type-Options"], "nosniff")
            _, _, body = s.get("/name/alastead")
            rc, counts = topolook(s.dict, "-n", "alastead")
            for line in counts.decode().splitlines():
                _, f, n = line.split("\t")
                if f != "RELSHIP.DOC":
                    self.assertIn(("%s</span></h2>\n<p class=\"count\">%s line" % (f, n)).encode(), body)
            _, _, body = s.get("/name/alastea")
            self.assertIn(b'<a href="/name/alastead">alastead</a>', body)
        finally:
            s.close()

    def test_check_page(self):
        """The check page says each finding topocheck says, in its order,
        with the line it names beside it."""
        data = b"b*1a\nrivertown*1ab\na*2b\nx y *1a/1zz\n<i>*1a\n"
        s = Server(data)
        try:
            r = subprocess.run([TOPOLOOK.replace("topolook", "topocheck"), "TOPO.DIC"], cwd=s.dir,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            findings = [l for l in r.stdout.decode().splitlines() if re.match(r"TOPO\.DIC:\d+: ", l)]
            self.assertGreater(len(findings), 1)
            status, _, body = s.get("/check")
            self.assertEqual(status, 200)
            lines = data.decode().split("\n")

            def esc(t):
                return t.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;") \
                        .replace("'", "&#39;")
            at = 0
            for f in findings:
                _, line, kind, said = f.split(":", 3)
                row = '<tr><td class="n">%s</td><td class="%s">%s</td><td>%s</td><td><code>%s</code></td></tr>' % (
                    line, kind.strip(), kind.strip(), esc(said.strip()), esc(lines[int(line) - 1]))
                found = body.decode().find(row, at)
                self.assertGreaterEqual(found, 0, row)
                at = found
        finally:
            s.close()

    def test_long_class_in_pages(self):
        """A class of 2,500 names comes in pages of 1,000 lines, each line
        once, the count whole on each page."""
        lines = sorted(b"p%05d*1ab" % k for k in range(2500))
        s = Server(b"\n".join(lines) + b"\n")
        try:
            seen = []
            for page in (1, 2, 3):
                status, _, body = s.get("/code/1ab?page=%d" % page)
                self.assertEqual(status, 200)
                self.assertIn(b"2500 lines", body)
                seen += [l.split(b'">')[1].split(b"<")[0] for l in body.split(b"\n") if l.startswith(b"<li><a")]
                self.assertEqual(b'rel="next"' in body, page < 3)
            self.assertEqual(seen, [l.split(b"*")[0] for l in lines])
        finally:
            s.close()


class Hostile(unittest.TestCase):
    def test_markup_is_text(self):
        evil = [b"<img src=x onerror=alert(1)>", b"</script><script>alert(2)</script>", b"a\"onmouseover=\"alert(3)",
                b"\xe2\x80\xaeevil", b"x\x1b[31m", b"&amp;lt;"]
        data = b"\n".join(sorted(n + b"*1ab/+dz" for n in evil)) + b"\n"
        s = Server(data)
        try:
            for path in ["/", "/code/1ab", "/codes", "/check"] + ["/name/" + pct(n) for n in evil] + \
                        ["/related/" + pct(n) for n in evil]:
                status, _, body = s.get(path)
                self.assertIn(status, (200, 404), path)
                for bad in [b"<img", b"</script><script", b"onmouseover=\"", b"\xe2\x80\xae", b"\x1b", b"&amp;lt;"]:
                    self.assertNotIn(bad, body, path)
            _, _, body = s.get("/name/" + pct(evil[0]))
            self.assertIn(b"&lt;img src=x onerror=alert(1)&gt;", body)
        finally:
            s.close()


class BadRequests(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.s = Server()

    @classmethod
    def tearDownClass(cls):
        cls.s.close()

    def status_of(self, data):
        got = self.s.raw(data)
        self.assertTrue(got.startswith(b"HTTP/1.1 "), got[:80])
        return int(got[9:12])

    def test_table(self):
        h = self.s.host.encode()
        rows = [
            # methods
            (b"POST / HTTP/1.1\r\nHost: " + h + b"\r\nContent-Length: 0\r\n\r\n", 405),
            (b"PUT /name/a HTTP/1.1\r\nHost: " + h + b"\r\n\r\n", 405),
            (b"DELETE / HTTP/1.1\r\nHost: " + h + b"\r\n\r\n", 405),
            (b"OPTIONS * HTTP/1.1\r\nHost: " + h + b"\r\n\r\n", 405),
            (b"TRACE / HTTP/1.1\r\nHost: " + h + b"\r\n\r\n", 405),
            (b"CONNECT a:1 HTTP/1.1\r\nHost: " + h + b"\r\n\r\n", 405),
            (b"FOO / HTTP/1.1\r\nHost: " + h + b"\r\n\r\n", 405),
            (b"HEAD / HTTP/1.1\r\nHost: " + h + b"\r\nConnection: close\r\n\r\n", 200),
            # Host
            (b"GET / HTTP/1.1\r\nConnection: close\r\n\r\n", 421),
            (b"GET / HTTP/1.1\r\nHost: evil.example\r\nConnection: close\r\n\r\n", 421),
            (b"GET / HTTP/1.1\r\nHost: evil.example:%d\r\nConnection: close\r\n\r\n" % self.s.port, 421),
            (b"GET / HTTP/1.1\r\nHost: 127.0.0.1:1\r\nConnection: close\r\n\r\n", 421),
            (b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", 421),
            (b"GET / HTTP/1.1\r\nHost: " + h + b"\r\nHost: evil.example\r\nConnection: close\r\n\r\n", 421),
            (b"GET / HTTP/1.1\r\nHost: localhost:%d\r\nConnection: close\r\n\r\n" % self.s.port, 200),
            (b"GET / HTTP/1.1\r\nHost: LOCALHOST:%d\r\nConnection: close\r\n\r\n" % self.s.port, 200),
            # a body where none belongs
            (b"GET / HTTP/1.1\r\nHost: " + h + b"\r\nContent-Length: 5\r\n\r\nhello", 413),
            (b"GET / HTTP/1.1\r\nHost: " + h + b"\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 413),
            # lengths around 8 KB
            (b"GET /name/" + b"a" * 8000 + b" HTTP/1.1\r\nHost: " + h + b"\r\nConnection: close\r\n\r\n", 404),
            (b"GET /name/" + b"a" * 8200 + b" HTTP/1.1\r\nHost: " + h + b"\r\n\r\n", 414),
            (b"GET / HTTP/1.1\r\nHost: " + h + b"\r\nX: " + b"a" * 8200 + b"\r\n\r\n", 431),
            (b"GET / HTTP/1.1\r\nHost: " + h + b"\r\n" + b"X: aaaaaaaaaa\r\n" * 600 + b"\r\n", 431),
            # percent-encodings and bytes
            (b"GET /name/a%zz HTTP/1.1\r\nHost: " + h + b"\r\nConnection: close\r\n\r\n", 400),
            (b"GET /name/a% HTTP/1.1\r\nHost: " + h + b"\r\nConnection: close\r\n\r\n", 400),
            (b"GET /name/a%4 HTTP/1.1\r\nHost: " + h + b"\r\nConnection: close\r\n\r\n", 400),
            (b"GET /name/a%00b HTTP/1.1\r\nHost: " + h + b"\r\nConnection: close\r\n\r\n", 400),
            (b"GET /name/%61lastead HTTP/1.1\r\nHost: " + h + b"\r\nConnection: close\r\n\r\n", 200),
            (b"GET /name/\xc3\xa9\xff HTTP/1.1\r\nHost: " + h + b"\r\nConnection: close\r\n\r\n", 404),
            (b"GET /name/%u0061lastead HTTP/1.1\r\nHost: " + h + b"\r\nConnection: close\r\n\r\n", 400),
            (b"GET /name/.. HTTP/1.1\r\nHost: " + h + b"\r\nConnection: close\r\n\r\n", 404),
            (b"GET /files/../../etc/passwd HTTP/1.1\r\nHost: " + h + b"\r\nConnection: close\r\n\r\n", 404),
            (b"GET /files/alastead/..%2F..%2FTOPO.DIC HTTP/1.1\r\nHost: " + h + b"\r\nConnection: close\r\n\r\n", 404),
            (b"GET /../TOPO.DIC HTTP/1.1\r\nHost: " + h + b"\r\nConnection: close\r\n\r\n", 404),
            (b"GET /code/a%2Fb HTTP/1.1\r\nHost: " + h + b"\r\nConnection: close\r\n\r\n", 400),
            (b"GET /check?page=%zz HTTP/1.1\r\nHost: " + h + b"\r\nConnection: close\r\n\r\n", 400),
            (b"GET /check?page=99999999999999999999 HTTP/1.1\r\nHost: " + h + b"\r\nConnection: close\r\n\r\n", 200),
            (b"\x00\x01\x02\r\n\r\n", 405),
            (b"GET\r\n\r\n", 400),
        ]
        for data, want in rows:
            with self.subTest(data=data[:60]):
                self.assertEqual(self.status_of(data), want)
        # Still answering after all of them.
        self.assertEqual(self.s.get("/name/alastead")[0], 200)

    def test_slow_head_is_closed(self):
        """A head that does not come whole within 10 s is answered 408 and
        closed: the server waits no longer for it."""
        s = socket.create_connection(("127.0.0.1", self.s.port), timeout=DEADLINE)
        s.sendall(b"GET / HTTP/1.1\r\n")
        start = time.monotonic()
        got = b""
        while True:
            # One more header byte now and then, as a slow client sends it.
            try:
                s.sendall(b"X")
            except OSError:
                break
            s.settimeout(1)
            try:
                b = s.recv(4096)
                if not b:
                    break
                got += b
            except socket.timeout:
                pass
            if time.monotonic() - start > DEADLINE:
                break
        s.close()
        self.assertTrue(got.startswith(b"HTTP/1.1 408"), got[:40])
        self.assertLess(time.monotonic() - start, DEADLINE)

    def test_connections_beyond_64_refused(self):
        held = []
        try:
            for _ in range(64):
                c = socket.create_connection(("127.0.0.1", self.s.port), timeout=DEADLINE)
                c.sendall(b"G")   # a head begun, not ended
                held.append(c)
            # The 65th: refused at once, whatever it asks.
            got = b""
            end = time.monotonic() + DEADLINE
            while not got.startswith(b"HTTP/1.1 503") and time.monotonic() < end:
                got = self.s.raw(b"GET / HTTP/1.1\r\nHost: " + self.s.host.encode() + b"\r\n\r\n")
            self.assertTrue(got.startswith(b"HTTP/1.1 503"), got[:40])
        finally:
            for c in held:
                c.close()
        end = time.monotonic() + DEADLINE
        while self.s.get("/")[0] != 200 and time.monotonic() < end:
            time.sleep(0.1)
        self.assertEqual(self.s.get("/")[0], 200)


class SideBySide(unittest.TestCase):
    def test_1000_requests_16_at_once(self):
        s = Server()
        try:
            names = names_of(read(s.dict))[:20] + [b"nowhere"]
            want = {}
            for n in names:
                rc, body = topolook(s.dict, "--json", "--whole-name", n)
                want[n] = (200 if rc == 0 else 404, body)
            wrong = []
            lock = threading.Lock()

            def client(k):
                c = http.client.HTTPConnection("127.0.0.1", s.port, timeout=DEADLINE)
                for i in range(1000 // 16 + 1):
                    n = names[(k * 7 + i) % len(names)]
                    try:
                        c.request("GET", "/api/name/" + pct(n))
                        r = c.getresponse()
                        got = (r.status, r.read())
                    except (OSError, http.client.HTTPException) as e:
                        c.close()
                        c = http.client.HTTPConnection("127.0.0.1", s.port, timeout=DEADLINE)
                        got = ("error", repr(e))
                    if got != want[n]:
                        with lock:
                            wrong.append((n, got[0]))
                c.close()

            threads = [threading.Thread(target=client, args=(k,)) for k in range(16)]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
            self.assertEqual(wrong, [])
        finally:
            s.close()


class Addresses(unittest.TestCase):
    """--bind and --port together, and the Host each address takes: the
    address the request came to, or localhost with its port on a loopback
    address."""

    def host_status(self, s, host):
        got = s.raw(b"GET / HTTP/1.1\r\nHost: " + host.encode() + b"\r\nConnection: close\r\n\r\n")
        return int(got[9:12])

    def test_binds(self):
        rows = [(["--bind", "127.0.0.1"], "127.0.0.1", [("127.0.0.1:%d", 200), ("localhost:%d", 200),
                                                        ("[::1]:%d", 421), ("127.0.0.2:%d", 421)]),
                (["--bind", "0.0.0.0"], "127.0.0.1", [("127.0.0.1:%d", 200), ("localhost:%d", 200),
                                                      ("0.0.0.0:%d", 421), ("evil.example:%d", 421)])]
        try:
            socket.create_server(("::1", 0), family=socket.AF_INET6).close()
            rows.append((["--bind", "::1"], "::1", [("[::1]:%d", 200), ("localhost:%d", 200), ("[::1]", 421),
                                                    ("127.0.0.1:%d", 421), ("::1:%d", 421)]))
        except OSError:
            print("skip the IPv6 row: no ::1 here")
        for args, addr, hosts in rows:
            with self.subTest(args=args):
                s = Server(args=args + ["-D", "TOPO.DIC"])
                try:
                    said = s.url[len("http://"):].rsplit(":", 1)[0]
                    self.assertEqual(said, "[%s]" % addr if ":" in addr else args[1])
                    for host, want in hosts:
                        h = host % s.port if "%d" in host else host
                        self.assertEqual(self.host_status(s, h), want, h)
                finally:
                    s.close()


class Lifetime(unittest.TestCase):
    def test_changed_removed_restored(self):
        s = Server()
        try:
            self.assertEqual(s.get("/api/name/alastead")[0], 200)
            with open(s.dict + ".new", "wb") as f:
                f.write(b"alastead*1zz\nnewplace*1zz\n")
            os.replace(s.dict + ".new", s.dict)
            status, _, body = s.get("/api/name/newplace")
            self.assertEqual(status, 200)
            self.assertEqual(body, topolook(s.dict, "--json", "newplace")[1])
            os.remove(s.dict)
            for path in ["/", "/name/alastead", "/api/name/alastead", "/api/code/1zz", "/codes", "/check",
                         "/api/complete?prefix=a", "/files/alastead/RELSHIP.DOC"]:
                status, _, body = s.get(path)
                self.assertEqual(status, 503, path)
                self.assertIn(b"TOPO.DIC: No such file or directory", body, path)
            os.mkfifo(s.dict)   # never waited on
            self.assertEqual(s.get("/name/alastead")[0], 503)
            os.remove(s.dict)
            shutil.copy(SAMPLE, s.dict)
            self.assertEqual(s.get("/name/alastead")[0], 200)
        finally:
            s.close()

    def test_signals_end_it_with_0_and_nothing_left(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            s = Server()
            try:
                before = sorted(os.listdir(s.dir))
                self.assertEqual(s.get("/name/alastead")[0], 200)
                self.assertEqual(s.stop(sig), 0)
                self.assertEqual(sorted(os.listdir(s.dir)), before)
            finally:
                s.close()

    def test_command_line(self):
        d = tempfile.mkdtemp()
        try:
            shutil.copy(SAMPLE, os.path.join(d, "TOPO.DIC"))
            rows = [
                (["--help"], 0, b"usage: toposerve"),
                (["--version"], 0, b"toposerve "),
                (["--port"], 2, b"--port needs a number"),
                (["--port", "65536"], 2, b"a port is a number from 0 to 65535"),
                (["--port", "-1"], 2, b"a port is a number"),
                (["--port", "x"], 2, b"a port is a number"),
                (["-D"], 2, b"-D needs a file"),
                (["-D", "-"], 2, b"standard input is read once"),
                (["-D", "missing.dic"], 2, b"missing.dic: No such file or directory"),
                (["-D", "."], 2, b"toposerve: .:"),
                (["--bind", "256.1.1.1", "--port", "0"], 2, b"cannot listen"),
                (["extra"], 2, b"takes no operand"),
                (["--nope"], 2, b"no such option"),
            ]
            for args, status, said in rows:
                with self.subTest(args=args):
                    r = subprocess.run([TOPOSERVE, *args], cwd=d, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                       stdin=subprocess.DEVNULL, timeout=DEADLINE)
                    self.assertEqual(r.returncode, status)
                    self.assertIn(said, r.stdout + r.stderr)
        finally:
            shutil.rmtree(d)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:])
