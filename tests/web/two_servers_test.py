#!/usr/bin/python3
"""Two velmir-web servers on one board folder and one set of accounts, as two
servers behind a load balancer: a session made on one is taken by the other,
a roll-call tick made on one shows on the other (its stream included), and a
new password or a sign-out on either ends the session on both (an open
stream too).

Usage: two_servers_test.py VELMIR_WEB SOURCE_DIR
"""
import http.client
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

TIMEOUT = 10.0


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
    def __init__(self, program, config):
        self.proc = subprocess.Popen(
            [program, "serve", "--config", config, "--listen", "127.0.0.1:0"],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline()
        found = re.search(r"listening on http://127\.0\.0\.1:(\d+)/", line)
        if not found:
            self.proc.kill()
            raise AssertionError("velmir-web did not start: " + line + self.proc.stderr.read())
        self.port = int(found.group(1))
        self.host = "127.0.0.1:%d" % self.port
        self.log = []
        threading.Thread(target=self._read_log, daemon=True).start()

    def _read_log(self):
        for line in self.proc.stderr:
            self.log.append(line)

    def request(self, method, path, fields=None, session=None):
        """(status, JSON or text, Set-Cookie headers) of one request, as this
        server's own page would send it."""
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=TIMEOUT)
        headers = {"Host": self.host}
        body = None
        if method == "POST":
            headers["Origin"] = "http://" + self.host
            headers["Content-Type"] = "application/x-www-form-urlencoded"
            body = urllib.parse.urlencode(fields or {})
        if session:
            headers["Cookie"] = "velmir_session=" + session["cookie"]
            headers["X-CSRF-Token"] = session["csrf"]
        conn.request(method, path, body=body, headers=headers)
        r = conn.getresponse()
        text = r.read().decode()
        cookies = r.headers.get_all("Set-Cookie") or []
        conn.close()
        try:
            return r.status, json.loads(text), cookies
        except ValueError:
            return r.status, text, cookies

    def sign_in(self, name, password):
        status, body, cookies = self.request(
            "POST", "/api/signin", {"name": name, "password": password})
        assert status == 200, (status, body)
        cookie = re.match(r"velmir_session=([^;]*);", cookies[0]).group(1)
        return {"cookie": cookie, "csrf": body["csrf"]}

    def stream(self, session, muster=False):
        """An open event stream; its events gather in .events."""
        return Stream(self, session, muster)

    def stop(self):
        if self.proc.returncode is not None:
            return
        self.proc.terminate()
        self.proc.communicate(timeout=30)
        assert self.proc.returncode == 0, "velmir-web ended with %d: %s" % (
            self.proc.returncode, "".join(self.log))


class Stream:
    def __init__(self, server, session, muster):
        query = {"csrf": session["csrf"]}
        if muster:
            query["muster"] = "1"
        self.conn = http.client.HTTPConnection("127.0.0.1", server.port, timeout=30)
        self.conn.request("GET", "/api/events?" + urllib.parse.urlencode(query), headers={
            "Host": server.host, "Cookie": "velmir_session=" + session["cookie"]})
        self.response = self.conn.getresponse()
        assert self.response.status == 200, self.response.status
        self.events = []
        self.ended = False
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        kind = None
        try:
            for raw in self.response:
                line = raw.decode().rstrip("\n")
                if line.startswith("event: "):
                    kind = line[7:]
                elif line.startswith("data: ") and kind:
                    self.events.append((kind, line[6:]))
        except Exception:  # the connection closed under us
            pass
        self.ended = True

    def has(self, kind, text):
        return any(k == kind and text in d for k, d in self.events)


def user(web, config, *args, password=None):
    subprocess.run([web, "user", config, *args, *(["--password-stdin"] if password else [])],
                   input=(password + "\n") if password else None, text=True, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    web, source = sys.argv[1:3]
    work = tempfile.mkdtemp(prefix="velmir-two-servers-")
    servers = []
    try:
        folder = os.path.join(work, "board")
        shutil.copytree(os.path.join(source, "data", "demo", "board"), folder)
        config = os.path.join(work, "web-office.conf")
        with open(config, "w") as f:
            f.write("folder = %s\n" % folder)
        user(web, config, "add", "Alice Moreton", password="alice's password")
        user(web, config, "add", "Grace Lindqvist", "--warden", password="grace's password")
        one, two = Server(web, config), Server(web, config)
        servers += [one, two]

        # A session made on one server is taken by the other.
        alice = one.sign_in("Alice Moreton", "alice's password")
        status, body, _ = two.request("GET", "/api/me", session=alice)
        assert status == 200 and body["account"] == "Alice Moreton", (status, body)
        status, body, _ = two.request("POST", "/api/record", {"status": "out", "note": "Post"},
                                      session=alice)
        assert status == 200 and body["record"]["status"] == "OUT", (status, body)

        # A tick made on one shows on the other, in its stream within a second.
        grace = two.sign_in("Grace Lindqvist", "grace's password")
        status, body, _ = two.request("POST", "/api/muster/start", session=grace)
        assert status == 200, (status, body)
        call = body["rollCall"]
        watching = one.stream(grace, muster=True)
        wait_until("the roll-call on the other server",
                   lambda: watching.has("muster", '"id": "%s"' % call["id"]))
        index = next(p["index"] for p in call["people"] if p["name"] == "Hugo Marchetti")
        ticked = time.monotonic()
        status, body, _ = two.request("POST", "/api/muster/tick", {
            "id": call["id"], "index": str(index), "accounted": "1"}, session=grace)
        assert status == 200, (status, body)
        wait_until("the tick on the other server's stream", lambda: watching.has(
            "muster", '"name": "Hugo Marchetti", "status": "OUT", "accounted": true'))
        print("tick seen on the other server after %.0f ms" % ((time.monotonic() - ticked) * 1000))
        status, body, _ = one.request("GET", "/api/muster", session=grace)
        assert any(p["accounted"] for p in body["rollCall"]["people"]), body

        # A new password, made by the administrator, ends the session on both
        # servers, and its open stream.
        alice_stream = two.stream(alice)
        wait_until("alice's stream", lambda: alice_stream.has("board", "Alice Moreton"))
        user(web, config, "passwd", "Alice Moreton", password="a new password")
        for server in (one, two):
            wait_until("the session ended on %d" % server.port,
                       lambda s=server: s.request("GET", "/api/me", session=alice)[0] == 401)
        wait_until("alice's stream ended", lambda: alice_stream.ended)

        # A sign-out on one server ends the session on the other.
        alice = two.sign_in("Alice Moreton", "a new password")
        assert one.request("GET", "/api/me", session=alice)[0] == 200
        status, _, cookies = one.request("POST", "/api/signout", session=alice)
        assert status == 200 and cookies and "Max-Age=0" in cookies[0], (status, cookies)
        wait_until("the sign-out seen by the other server",
                   lambda: two.request("GET", "/api/me", session=alice)[0] == 401)

        for server in servers:
            log = "".join(server.log)
            assert "alice's password" not in log and alice["cookie"] not in log, log
        print("two_servers_test: all checks passed")
    finally:
        failed = False
        for s in servers:
            try:
                s.stop()
            except AssertionError as e:
                print(e)
                failed = True
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
