"""What the browser tests share: velmir-web on a free port of the loopback
address, headless Chromium through Selenium (exit 77, skipped, when either is
missing), and waiting for a condition."""
import os
import re
import shutil
import subprocess
import sys
import time

SKIP = 77
TIMEOUT = 10.0  # seconds for any one condition

CHROMIUM = shutil.which("chromium") or "/usr/bin/chromium"
DRIVER = shutil.which("chromedriver") or "/usr/bin/chromedriver"


def skip(why):
    print("skipped: " + why)
    sys.exit(SKIP)


try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
except ImportError:
    skip("python3-selenium is not installed")
if not os.access(CHROMIUM, os.X_OK) or not os.access(DRIVER, os.X_OK):
    skip("chromium or chromium-driver is not installed")


def wait_until(what, condition, timeout=TIMEOUT):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.05)


class Server:
    """velmir-web serve ARGUMENTS on a port of the loopback address (0: a
    free one)."""

    def __init__(self, program, *arguments, port=0):
        self.proc = subprocess.Popen(
            [program, "serve", *arguments, "--listen", "127.0.0.1:%d" % port],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        line = self.proc.stdout.readline()
        found = re.search(r"listening on http://127\.0\.0\.1:(\d+)/", line)
        if not found:
            self.proc.kill()
            raise AssertionError("velmir-web did not start: " + line + self.proc.stdout.read())
        self.port = int(found.group(1))
        self.url = "http://127.0.0.1:%d" % self.port

    def stop(self):
        """Ends the server as its service manager does; it must end cleanly
        (under the sanitizers, without a report). Returns what it printed."""
        if self.proc.returncode is not None:
            return ""
        self.proc.terminate()
        rest, _ = self.proc.communicate(timeout=30)
        assert self.proc.returncode == 0, "velmir-web ended with %d: %s" % (self.proc.returncode, rest)
        return rest


def browser(user_data):
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                 "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync",
                 "--disable-dev-shm-usage", "--user-data-dir=" + user_data,
                 "--window-size=1280,900", "--hide-scrollbars"):
        options.add_argument(flag)
    return webdriver.Chrome(service=Service(DRIVER), options=options)
