#!/usr/bin/env python3
"""toposerve in the browser a person has: Debian's Chromium, headless,
driven through its driver by Selenium, typing, taking a suggestion and
following links as a person does, downloading a class file, and showing
a hostile dictionary's names as text.

usage: browser_test.py TOPOSERVE TOPOLOOK SAMPLE_DICT [unittest args]
With TOPO_SCREENSHOT=FILE it also saves a name page as a PNG there.
Exits 77 (skipped) where Chromium, its driver or Selenium is missing,
unless CI=true, where that is a failure.
"""
import os
import shutil
import sys
import tempfile
import time
import unittest

import serve_test
from serve_test import DEADLINE, Server, pct, read, topolook


def find_browser():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return os.environ.get("TOPO_CHROMIUM")


try:
    from selenium import webdriver
    from selenium.common.exceptions import TimeoutException
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support import expected_conditions as EC
    from selenium.webdriver.support.ui import WebDriverWait
    MISSING = None
except ImportError:
    # Debian's Selenium is the system Python's: a Python of its own on the
    # PATH (pyenv's, a virtual environment's) hands over to it.
    system = "/usr/bin/python3"
    if os.path.exists(system) and os.path.realpath(sys.executable) != os.path.realpath(system) \
            and not os.environ.get("TOPO_BROWSER_REEXEC"):
        os.environ["TOPO_BROWSER_REEXEC"] = "1"
        os.execv(system, [system] + sys.argv)
    MISSING = "python3-selenium"
if not MISSING and not find_browser():
    MISSING = "chromium"
if not MISSING and not shutil.which("chromedriver"):
    MISSING = "chromium-driver"
if os.environ.get("TOPO_NO_BROWSER"):
    print("browser: skipped: TOPO_NO_BROWSER is set (a package build)")
    sys.exit(77)
if MISSING:
    print("browser: skipped: %s is not installed" % MISSING)
    sys.exit(1 if os.environ.get("CI") == "true" else 77)


def browser(downloads):
    o = webdriver.ChromeOptions()
    o.binary_location = find_browser()
    for arg in ("--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--window-size=1100,900", "--user-data-dir=" + tempfile.mkdtemp(prefix="topo-chromium-")):
        o.add_argument(arg)
    # Chromium will not start as root without it; a user's browser keeps
    # its sandbox.
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        o.add_argument("--no-sandbox")
    o.add_experimental_option("prefs", {"download.default_directory": downloads,
                                        "download.prompt_for_download": False})
    service = webdriver.ChromeService(executable_path=shutil.which("chromedriver")) \
        if hasattr(webdriver, "ChromeService") else webdriver.chrome.service.Service(shutil.which("chromedriver"))
    d = webdriver.Chrome(service=service, options=o)
    d.execute_cdp_cmd("Page.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
    return d


class Browse(unittest.TestCase):
    def setUp(self):
        self.s = Server()
        self.downloads = tempfile.mkdtemp(prefix="topo-downloads-")
        self.d = browser(self.downloads)
        self.wait = WebDriverWait(self.d, DEADLINE)

    def tearDown(self):
        self.d.quit()
        self.s.close()
        shutil.rmtree(self.downloads, ignore_errors=True)

    def test_a_person_browses(self):
        d, wait = self.d, self.wait
        d.get(self.s.url)
        self.assertIn("The dictionary", d.find_element(By.TAG_NAME, "h1").text)
        # Part of a name, typed; the suggestion taken.
        box = d.find_element(By.ID, "q")
        box.send_keys("alas")
        pick = wait.until(EC.element_to_be_clickable((By.LINK_TEXT, "alastead")))
        pick.click()
        wait.until(EC.url_contains("/name/alastead"))
        self.assertEqual(d.find_element(By.TAG_NAME, "h1").text, "alastead")
        self.assertIn("alastead*9ar/8mk/3ef/2cd/2ce/+dz/|hy", d.find_element(By.CSS_SELECTOR, "p.entry").text)
        shot = os.environ.get("TOPO_SCREENSHOT")
        if shot:
            d.save_screenshot(shot)
        # Each class's count as topolook -n says it.
        _, counts = topolook(self.s.dict, "-n", "alastead")
        shown = [e.text for e in d.find_elements(By.CSS_SELECTOR, "section.class p.count")]
        want = [l.split("\t")[2] for l in counts.decode().splitlines() if "\tRELSHIP.DOC\t" not in l]
        self.assertEqual([s.split(" ")[0] for s in shown], want)
        # A class file downloaded, byte for byte as topo writes it.
        d.find_element(By.CSS_SELECTOR, 'a[download][href="/files/alastead/ISLANDS0.DOC"]').click()
        got = os.path.join(self.downloads, "ISLANDS0.DOC")
        end = time.monotonic() + DEADLINE
        while not os.path.exists(got) and time.monotonic() < end:
            time.sleep(0.1)
        out = tempfile.mkdtemp()
        try:
            self.assertEqual(topolook(self.s.dict, "-w", out, "alastead")[0], 0)
            self.assertEqual(read(got), read(os.path.join(out, "alastead", "ISLANDS0.DOC")))
        finally:
            shutil.rmtree(out)
        # A code's link to its class, and a member's to its own page.
        d.find_element(By.CSS_SELECTOR, "section.class h2 a").click()
        wait.until(EC.url_contains("/code/9ar"))
        self.assertEqual(d.find_element(By.TAG_NAME, "h1").text, "9ar")
        d.find_element(By.LINK_TEXT, "BELOTON").click()
        wait.until(EC.url_contains("/name/beloton"))
        self.assertEqual(d.find_element(By.TAG_NAME, "h1").text, "beloton")
        # The relatives, and a relative's link.
        d.back()
        d.back()
        wait.until(EC.url_contains("/name/alastead"))
        d.find_element(By.LINK_TEXT, "Its relatives").click()
        wait.until(EC.url_contains("/related/alastead"))
        first = d.find_element(By.CSS_SELECTOR, "#relatives tbody tr td:nth-child(2) a")
        name = first.text
        first.click()
        wait.until(EC.url_contains("/name/" + pct(name.encode())))
        self.assertEqual(d.find_element(By.TAG_NAME, "h1").text, name)
        # A mistyped name: the page says why and links the name meant.
        d.get(self.s.url + "name/alastea")
        self.assertIn("not found", d.find_element(By.CSS_SELECTOR, ".miss .why").text)
        d.find_element(By.CSS_SELECTOR, ".suggestions a").click()
        wait.until(EC.url_contains("/name/alastead"))
        # The search box without the script: the form alone.
        box = d.find_element(By.ID, "q")
        box.send_keys("albrook\n")
        wait.until(EC.url_contains("/name/albrook"))
        self.assertEqual(d.find_element(By.TAG_NAME, "h1").text, "albrook")


class HostileInTheBrowser(unittest.TestCase):
    def test_names_run_no_script(self):
        evil = [b"<img src=x onerror=alert(1)>", b"</script><script>alert(2)</script>",
                b"<svg onload=alert(3)>", b"\"><script>alert(4)</script>"]
        data = b"\n".join(sorted(n + b"*1ab/2cd" for n in evil) + [b"zz*1ab/2cd"]) + b"\n"
        s = Server(data)
        d = browser(tempfile.mkdtemp())
        try:
            for path in ["", "code/1ab", "related/zz", "codes"] + ["name/" + pct(n) for n in evil]:
                d.get(s.url + path)
                try:
                    WebDriverWait(d, 1).until(EC.alert_is_present())
                    self.fail("a script ran on /" + path)
                except TimeoutException:
                    pass
                self.assertFalse(d.find_elements(By.CSS_SELECTOR, "main img, main svg[onload], main script"))
            d.get(s.url + "name/" + pct(evil[0]))
            self.assertEqual(d.find_element(By.TAG_NAME, "h1").text, evil[0].decode())
            # Typed into the search box, its suggestion is text too.
            d.get(s.url)
            d.find_element(By.ID, "q").send_keys("<")
            WebDriverWait(d, DEADLINE).until(
                lambda drv: len(drv.find_elements(By.CSS_SELECTOR, "#suggestions a")) == len(evil) - 1)
            texts = sorted(a.text for a in d.find_elements(By.CSS_SELECTOR, "#suggestions a"))
            self.assertEqual(texts, sorted(n.decode() for n in evil if n.startswith(b"<")))
        finally:
            d.quit()
            s.close()


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:])
