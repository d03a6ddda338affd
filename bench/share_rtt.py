#!/usr/bin/env python3
"""The board on a network share: every call on the board folder held up for a
set time, as a file server answers one round trip later (bench/slow_folder.c,
loaded with LD_PRELOAD into every program run here), on a full board of 100
people with three schedule files. For each delay:

  start   the program's start to its first painted board (VELMIR_EXIT_AFTER_PAINT),
          runs at this delay and at 0 ms alternated; medians and their ratio
  save    one read-merge-write cycle (board_probe cycles, median of 30)
  looks   COPIES copies looking at the board file once a second (board_probe
          watch) while one writer (velmir-board set) saves once a second:
          saves refused as busy, the slowest save, and how long each change
          took to show in each copy (median and slowest)
  calls   calls held up per unchanged look, per save and per start (the
          library's own count, which strace confirms: tests/board/folder_calls_test.py)

    bench/share_rtt.py BUILD [--delays-us 0,500,2000] [--runs 21] [--copies 20]
                             [--seconds 20] [--journal-lines 0]

BUILD is a build folder with velmir, velmir-board, tests/board_probe and
bench/libslow_folder.so. The window runs on DISPLAY when it is set (Xvfb),
else offscreen.
"""
import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

PEOPLE = 100
SCHEDULES = (3, 17, 42)


def make_office(root, journal_lines=0):
    board = os.path.join(root, "board")
    os.makedirs(board)
    lines = ["|1|220240101|31|4%d|5 |6 |7 |8 |9" % PEOPLE]
    for n in range(1, PEOPLE + 1):
        lines.append("|1 Staff Member %d|2 %d|3 |4IN|532|6 |7 |8 |9" % (n, 200 + n))
    with open(os.path.join(board, "staffx.dat"), "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode())
    with open(os.path.join(board, "adminx.cfg"), "wb") as f:
        f.write(b"[Options]\r\nDailyReset=NoReset\r\nMessagesEnabled=1\r\nConfirmChanges=0\r\n")
    for n in SCHEDULES:
        with open(os.path.join(board, "%d.SCH" % n), "wb") as f:
            f.write(b"20990101   Later\r\n")
    if journal_lines:  # a change journal of the last days, as an office that keeps one has
        with open(os.path.join(board, "staffx.jnl"), "w") as f:
            for k in range(journal_lines):
                n = 1 + k % PEOPLE
                f.write("2026-12-%02dT%02d:%02d:00Z\tpc%d\tuser%d\tvelmir\tedit\t%d\t"
                        "Staff Member %d\tstatus\tIN\tOUT\n"
                        % (10 + k * 3 // journal_lines, 8 + k % 10, k % 60, n, n, n, n))
    settings = os.path.join(root, "settings")
    os.makedirs(settings)
    with open(os.path.join(settings, "VELMIR.INI"), "wb") as f:
        f.write(("[Locations]\r\nStaffPath=%s\r\n[Personal]\r\nBackgroundStyle=0\r\n"
                 "DefaultStaffName= Staff Member 1\r\nStartNum=50\r\n" % board).encode())
    return board, settings


class Slow:
    def __init__(self, build, board, report):
        self.library = os.path.join(build, "bench", "libslow_folder.so")
        self.board = board
        self.report = report

    def env(self, delay_us, **extra):
        env = dict(os.environ, LD_PRELOAD=self.library, VELMIR_SLOW_FOLDER=self.board,
                   VELMIR_SLOW_US=str(delay_us), VELMIR_SLOW_REPORT=self.report)
        env.update(extra)
        return env

    def counts(self):
        """The calls held up, by process id, since the last call; then forgets them."""
        if not os.path.exists(self.report):
            return {}
        with open(self.report) as f:
            counts = {int(line.split()[0]): int(line.split()[1]) for line in f if line.strip()}
        os.remove(self.report)
        return counts


def start_times(velmir, settings, slow, delay, runs, root):
    # No session bus is started for the program (as a desktop session has
    # one already): the helper Qt would start is a child process that closes
    # the folder's descriptors it inherited, each call held up by the library
    # while the program waits for it, which no network client does.
    extra = dict(VELMIR_EXIT_AFTER_PAINT="1", HOME=root,
                 XDG_CONFIG_HOME=os.path.join(root, "config"), XDG_RUNTIME_DIR=root,
                 DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(root, "nobus"))
    if not os.environ.get("DISPLAY"):
        extra["QT_QPA_PLATFORM"] = "offscreen"

    def once(d):
        t = time.perf_counter()
        subprocess.run([velmir, settings], env=slow.env(d, **extra), check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return (time.perf_counter() - t) * 1000

    once(0)  # warm the caches
    slow.counts()
    at_zero, at_delay = [], []
    for i in range(runs):
        at_zero.append(once(0)) if i % 2 == 0 else at_delay.append(once(delay))
        at_delay.append(once(delay)) if i % 2 == 0 else at_zero.append(once(0))
    calls = slow.counts()
    return (statistics.median(at_zero), statistics.median(at_delay),
            max(calls.values()) if calls else 0)


def save_time(probe, board, slow, delay, saves=30):
    """The median time of one save, and the calls of one save."""
    subprocess.run([probe, "cycles", board, "0"], env=slow.env(delay), check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    first = sum(slow.counts().values())  # the copy's first cycle alone
    r = subprocess.run([probe, "cycles", board, str(saves)], env=slow.env(delay), check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    median_us = int(r.stderr.decode().split("median cycle ")[1].split()[0])
    return median_us / 1000.0, (sum(slow.counts().values()) - first) / saves


def looks(probe, tool, board, slow, delay, copies, seconds):
    watchers = []
    for _ in range(copies):
        watchers.append(subprocess.Popen(
            [probe, "watch", board, str(seconds + 4), "1000"], env=slow.env(delay),
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True))
        time.sleep(random.uniform(0, 1.0 / copies))  # copies look at their own moments
    time.sleep(1.5)
    writes = []  # (note, end unix ms, exit code, duration ms)
    next_write = time.monotonic()
    for k in range(seconds):
        next_write += 1.0
        time.sleep(max(0.0, next_write - time.monotonic()))
        note = "Change %d" % k
        t = time.perf_counter()
        rc = subprocess.run([tool, "set", board, "1", "--note", note], env=slow.env(delay),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
        writes.append((note, int(time.time() * 1000), rc, (time.perf_counter() - t) * 1000))
    shown = []
    for w in watchers:
        out, _ = w.communicate()
        seen = {}
        for line in out.splitlines():
            at, _, note = line.partition(" ")
            seen.setdefault(note, int(at))
        shown.append(seen)
    latencies, missed = [], 0
    for note, end, rc, _ in writes:
        for seen in shown:
            if note in seen:
                latencies.append(max(0, seen[note] - end))
            else:
                missed += 1  # written over by the next change before it was seen
    busy = sum(1 for w in writes if w[2] == 5)
    failed = sum(1 for w in writes if w[2] not in (0, 5))
    calls = slow.counts()
    watched = [calls[w.pid] for w in watchers if w.pid in calls]
    return {
        "busy": busy, "failed": failed, "slowest_save_ms": max(w[3] for w in writes),
        "median_ms": statistics.median(latencies) if latencies else float("nan"),
        "slowest_ms": max(latencies) if latencies else float("nan"),
        "missed": missed, "changes": len(writes) * len(watchers),
        "watcher_calls": watched,
    }


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("build")
    p.add_argument("--delays-us", default="0,500,2000")
    p.add_argument("--runs", type=int, default=21)
    p.add_argument("--copies", type=int, default=20)
    p.add_argument("--seconds", type=int, default=20)
    p.add_argument("--journal-lines", type=int, default=0,
                   help="lines of a change journal in the folder at the start")
    a = p.parse_args()
    velmir = os.path.join(a.build, "velmir")
    tool = os.path.join(a.build, "velmir-board")
    probe = os.path.join(a.build, "tests", "board_probe")
    for f in (velmir, tool, probe, os.path.join(a.build, "bench", "libslow_folder.so")):
        if not os.path.exists(f):
            sys.exit("missing: " + f)
    root = tempfile.mkdtemp(prefix="velmir-rtt-")
    try:
        board, settings = make_office(root, a.journal_lines)
        slow = Slow(a.build, board, os.path.join(root, "calls"))
        subprocess.run([probe, "cycles", board, "0"], check=True, stdout=subprocess.DEVNULL)
        for delay in [int(d) for d in a.delays_us.split(",")]:
            print("== %.1f ms a call" % (delay / 1000.0))
            zero, at, start_calls = start_times(velmir, settings, slow, delay, a.runs, root)
            print("start to the first painted board: %.1f ms (at 0 ms: %.1f ms, ratio %.2f); "
                  "calls held up: %d" % (at, zero, at / zero, start_calls))
            save_ms, per_save = save_time(probe, board, slow, delay)
            print("one save (cycle): %.2f ms median; calls held up per save: %.1f"
                  % (save_ms, per_save))
            r = looks(probe, tool, board, slow, delay, a.copies, a.seconds)
            look_calls = statistics.median(r["watcher_calls"]) if r["watcher_calls"] else 0
            print("%d copies looking, one save a second: %d saves refused as busy, %d failed, "
                  "slowest save %.0f ms; a change shown after %.0f ms (median), %.0f ms "
                  "(slowest), %d of %d not seen; calls held up per copy: %d in %d s"
                  % (a.copies, r["busy"], r["failed"], r["slowest_save_ms"], r["median_ms"],
                     r["slowest_ms"], r["missed"], r["changes"], look_calls, a.seconds + 4))
            sys.stdout.flush()
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
