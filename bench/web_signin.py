#!/usr/bin/python3
"""Signing in and the roll-call across two servers, measured.

1. Sign-ins: ROUNDS rounds of CONCURRENT clients signing in at once (each its
   own account) against one velmir-web; the time of each sign-in from request
   to answer, and the server's peak memory (VmHWM) after them. The server
   checks at most two passwords at a time, so the others wait their turn.
2. Roll-call ticks: two servers on one board folder; a tick made on one, until
   the other's event stream carries it (TICKS ticks at random moments).

    bench/web_signin.py build-release/velmir-web [ROUNDS [CONCURRENT [TICKS]]]
"""
import http.client
import json
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

PEOPLE = ["Alice Moreton", "Brian Castell", "Carla Jennings", "David Ashworth", "Elena Varga",
          "Frank Holloway", "Grace Lindqvist", "Hugo Marchetti"]


class Server:
    def __init__(self, program, config):
        self.proc = subprocess.Popen([program, "serve", "--config", config, "--listen",
                                      "127.0.0.1:0"], stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True)
        self.port = int(re.search(r":(\d+)/", self.proc.stdout.readline()).group(1))
        self.host = "127.0.0.1:%d" % self.port

    def post(self, path, fields, session=None):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=60)
        headers = {"Host": self.host, "Origin": "http://" + self.host,
                   "Content-Type": "application/x-www-form-urlencoded"}
        if session:
            headers["Cookie"] = "velmir_session=" + session[0]
            headers["X-CSRF-Token"] = session[1]
        conn.request("POST", path, urllib.parse.urlencode(fields), headers)
        r = conn.getresponse()
        body = r.read()
        cookie = r.getheader("Set-Cookie") or ""
        conn.close()
        return r.status, json.loads(body), cookie

    def sign_in(self, name):
        status, body, cookie = self.post("/api/signin", {"name": name, "password": name + " pw!!"})
        assert status == 200, (status, body)
        return re.match(r"velmir_session=([^;]*)", cookie).group(1), body["csrf"]

    def peak_kib(self):
        with open("/proc/%d/status" % self.proc.pid) as f:
            return int(re.search(r"VmHWM:\s+(\d+)", f.read()).group(1))

    def stop(self):
        self.proc.terminate()
        self.proc.wait(30)


def main():
    web = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    concurrent = int(sys.argv[3]) if len(sys.argv) > 3 else 8
    ticks = int(sys.argv[4]) if len(sys.argv) > 4 else 20
    work = tempfile.mkdtemp(prefix="velmir-bench-signin-")
    here = os.path.dirname(os.path.abspath(__file__))
    folder = os.path.join(work, "board")
    shutil.copytree(os.path.join(here, "..", "data", "demo", "board"), folder)
    config = os.path.join(work, "web.conf")
    with open(config, "w") as f:
        f.write("folder = %s\n" % folder)
    for name in PEOPLE:
        subprocess.run([web, "user", config, "add", name, "--warden", "--password-stdin"],
                       input=name + " pw!!\n", text=True, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    one = Server(web, config)
    two = Server(web, config)
    try:
        before = one.peak_kib()
        times = []
        for _ in range(rounds):
            def run(name):
                start = time.monotonic()
                one.sign_in(name)
                times.append(time.monotonic() - start)
            threads = [threading.Thread(target=run, args=(PEOPLE[i % len(PEOPLE)],))
                       for i in range(concurrent)]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
        times.sort()
        print("sign-ins: %d in rounds of %d at once: median %.0f ms, slowest %.0f ms"
              % (len(times), concurrent, statistics.median(times) * 1000, times[-1] * 1000))
        print("peak memory (VmHWM): %d KiB before, %d KiB after" % (before, one.peak_kib()))

        grace = two.sign_in("Grace Lindqvist")
        status, body, _ = two.post("/api/muster/start", {}, grace)
        call = body["rollCall"]
        seen = {}
        conn = http.client.HTTPConnection("127.0.0.1", one.port, timeout=60)
        conn.request("GET", "/api/events?muster=1&csrf=" + urllib.parse.quote(grace[1]), headers={
            "Host": one.host, "Cookie": "velmir_session=" + grace[0]})
        stream = conn.getresponse()

        def read():
            for raw in stream:
                line = raw.decode()
                if line.startswith("data: {\"id\""):
                    data = json.loads(line[6:])
                    for p in data["people"]:
                        if p["accounted"] and p["index"] not in seen:
                            seen[p["index"]] = time.monotonic()
        threading.Thread(target=read, daemon=True).start()
        latencies = []
        for i in range(min(ticks, len(call["people"]))):
            time.sleep(random.uniform(0.3, 1.2))
            index = call["people"][i]["index"]
            status, _, _ = two.post("/api/muster/tick", {"id": call["id"], "index": str(index),
                                                         "accounted": "1"}, grace)
            done = time.monotonic()
            assert status == 200
            deadline = done + 10
            while index not in seen and time.monotonic() < deadline:
                time.sleep(0.005)
            latencies.append(seen[index] - done)
        latencies.sort()
        print("ticks on one server seen on the other's stream: %d, median %.0f ms, slowest %.0f ms"
              % (len(latencies), statistics.median(latencies) * 1000, latencies[-1] * 1000))
    finally:
        one.stop()
        two.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
