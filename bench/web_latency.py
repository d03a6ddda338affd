#!/usr/bin/python3
"""From another process's write to the change on the board page in a real
browser (headless Chromium through Selenium; Debian's python3-selenium is
built for the system's Python).

velmir-web serves a copy of the demo office; the page records, with a
MutationObserver, when the first person's row shows each new status. A
velmir-board process toggles that person at random moments (0.3 to 1.5 s
apart); the latency is from the end of that process (its write done) to the
row changed. Both clocks are this machine's wall clock.

    bench/web_latency.py build-release/velmir-web build-release/velmir-board [CHANGES]
"""
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from web_board import WebServer  # noqa: E402

from selenium import webdriver  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402

WATCH = """
window.seen = [];
const row = () => document.querySelector('#board .person .status');
let last = row() && row().textContent;
new MutationObserver(() => {
  const now = row() && row().textContent;
  if (now && now !== last) { last = now; window.seen.push([now, Date.now()]); }
}).observe(document.getElementById('board'), {childList: true, subtree: true, characterData: true});
"""


def main():
    web, board_tool = sys.argv[1], sys.argv[2]
    changes = int(sys.argv[3]) if len(sys.argv) > 3 else 20
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "demo", "board")
    work = tempfile.mkdtemp(prefix="velmir-web-latency-")
    folder = os.path.join(work, "board")
    shutil.copytree(source, folder)
    server = WebServer(web, folder, "--public-read", "notes")
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--user-data-dir=" + os.path.join(work, "chromium")):
        options.add_argument(flag)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    try:
        driver.get("http://127.0.0.1:%d/" % server.port)
        deadline = time.monotonic() + 10
        while not driver.execute_script("return document.querySelectorAll('#board .person').length"):
            assert time.monotonic() < deadline, "the board did not show"
            time.sleep(0.05)
        driver.execute_script(WATCH)
        latencies = []
        rng = random.Random(23)
        for i in range(changes):
            time.sleep(rng.uniform(0.3, 1.5))
            status = "--out" if i % 2 == 0 else "--in"
            subprocess.run([board_tool, "set", folder, "1", status], check=True, stdout=subprocess.DEVNULL)
            written = time.time() * 1000
            want = "OUT" if status == "--out" else "IN"
            deadline = time.monotonic() + 10
            while True:
                seen = driver.execute_script("return window.seen")
                if seen and seen[-1][0] == want:
                    latencies.append(seen[-1][1] - written)
                    break
                assert time.monotonic() < deadline, "change %d not shown" % i
                time.sleep(0.02)
        latencies.sort()
        p95 = latencies[min(len(latencies) - 1, int(round(0.95 * len(latencies))) - 1)]
        print("write to page: median %.0f ms, 95th percentile %.0f ms, slowest %.0f ms (%d changes)"
              % (statistics.median(latencies), p95, latencies[-1], len(latencies)))
    finally:
        driver.quit()
        server.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
