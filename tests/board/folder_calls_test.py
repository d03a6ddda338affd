#!/usr/bin/env python3
"""Counts the calls on the board folder, as strace -f -y shows them (a call
whose path or file descriptor lies in the folder), on a full board of 100
people with three schedule files and its lock file:

  - the program's start-up to its first painted board (VELMIR_EXIT_AFTER_PAINT),
    with every thread of the program and none of the processes it starts;
  - one save, a read-merge-write cycle of a copy that has run one before.

Fails when they exceed what a network folder can afford (40 at start-up, 16
per save for the board's own rules, and 8 more per save for the change
journal's line: the office options' stat, the journal's open, look and
append; 15 in a copy's first save, which reads the options and looks at the
old journal). Exit 77 (skipped) where strace is missing or may not trace.

    folder_calls_test.py BOARD_PROBE [VELMIR]     (without VELMIR: saves only)

With --show, prints each call counted.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

START_BUDGET = 40
SAVE_BUDGET = 16
JOURNAL_BUDGET = 8
# A copy's first save also reads the office options and looks at the old
# journal (once a day), and here makes the journal.
FIRST_JOURNAL_BUDGET = 15
# The journal's calls in a save: its files, and the office options that say
# whether it is kept.
JOURNAL_CALL = re.compile(r"staffx\.jnl|adminx\.cfg")
PEOPLE = 100
SCHEDULES = (3, 17, 42)
SKIP = 77


def make_office(root):
    board = os.path.join(root, "board")
    os.makedirs(board)
    lines = ["|1|220240101|31|4%d|5 |6 |7 |8 |9" % PEOPLE]
    for n in range(1, PEOPLE + 1):
        lines.append("|1 Staff Member %d|2 %d|3 |4IN|532|6 |7 |8 |9" % (n, 200 + n))
    with open(os.path.join(board, "staffx.dat"), "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode())
    with open(os.path.join(board, "adminx.cfg"), "wb") as f:
        f.write(b"[Options]\r\nDailyReset=NoReset\r\nMessagesEnabled=1\r\nConfirmChanges=0\r\n")
    for n in SCHEDULES:  # items for a later year: nothing falls due
        with open(os.path.join(board, "%d.SCH" % n), "wb") as f:
            f.write(b"20990101   Later\r\n")
    settings = os.path.join(root, "settings")
    os.makedirs(settings)
    with open(os.path.join(settings, "VELMIR.INI"), "wb") as f:
        f.write(("[Locations]\r\nStaffPath=%s\r\n[Personal]\r\nBackgroundStyle=0\r\n"
                 "DefaultStaffName= Staff Member 1\r\nStartNum=50\r\n" % board).encode())
    return board, settings


def strace_works():
    if not shutil.which("strace"):
        return "strace is not installed"
    try:
        r = subprocess.run(["strace", "-f", "-o", os.devnull, "true"], capture_output=True,
                           timeout=30)
    except (OSError, subprocess.TimeoutExpired) as e:
        return "strace cannot run: %s" % e
    if r.returncode != 0:
        return "strace may not trace here (ptrace not allowed): %s" % r.stderr.decode(
            errors="replace").strip()
    return None


LINE = re.compile(r"^(\d+)\s+(.*)$")
CALL = re.compile(r"^([a-z_0-9]+)\(")
RESULT = re.compile(r"=\s+(-?\d+)")


def folder_calls(trace, folder, root_pid=None):
    """The calls on the folder, in order, as (pid, text); each call once (at
    its start, not at its resumption), and none of child processes."""
    inside = re.compile(re.escape(folder) + r"(?=[/>\"]|$)")
    children = set()
    unfinished_clones = {}
    calls = []
    markers = []
    with open(trace, errors="replace") as f:
        for raw in f:
            m = LINE.match(raw.rstrip("\n"))
            if not m:
                continue
            pid, text = int(m.group(1)), m.group(2)
            resumed = text.startswith("<... ")
            if resumed:
                name = text[5:].split(" ", 1)[0]
                if name in ("clone", "clone3") and pid in unfinished_clones:
                    r = RESULT.search(text)
                    if r and not unfinished_clones.pop(pid):
                        children.add(int(r.group(1)))
                continue
            c = CALL.match(text)
            if not c:
                continue
            name = c.group(1)
            if name in ("clone", "clone3", "fork", "vfork"):
                thread = "CLONE_THREAD" in text
                if "<unfinished" in text:
                    unfinished_clones[pid] = thread
                elif not thread:
                    r = RESULT.search(text)
                    if r:
                        children.add(int(r.group(1)))
                continue
            if pid in children or name == "execve":
                continue
            if name == "write" and '"cycle ' in text:
                markers.append(len(calls))
                continue
            if inside.search(text):
                calls.append((pid, text))
    return calls, markers


def run_traced(command, trace, env):
    r = subprocess.run(["strace", "-f", "-y", "-s", "64", "-o", trace,
                        "-e", "trace=%file,%desc,%process"] + command,
                       env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=120)
    return r.returncode, r.stderr.decode(errors="replace")


def show(title, calls):
    print("%s:" % title)
    for pid, text in calls:
        print("    %d %s" % (pid, text[:150]))


def main():
    args = [a for a in sys.argv[1:] if a != "--show"]
    verbose = "--show" in sys.argv
    if not args:
        sys.exit(__doc__)
    probe = args[0]
    velmir = args[1] if len(args) > 1 else None
    why = strace_works()
    if why:
        print("skipped: " + why)
        return SKIP
    failures = []
    with tempfile.TemporaryDirectory(prefix="velmir-calls-") as root:
        board, settings = make_office(root)
        env = dict(os.environ)
        # A sanitizer build's leak check cannot run under ptrace.
        env["ASAN_OPTIONS"] = ":".join(
            o for o in (env.get("ASAN_OPTIONS", ""), "detect_leaks=0") if o)
        # The folder's lock file, as every folder in use has it.
        subprocess.run([probe, "cycles", board, "0"], check=True, env=env,
                       stdout=subprocess.DEVNULL)
        trace = os.path.join(root, "trace")

        if velmir:
            env_start = dict(env, QT_QPA_PLATFORM="offscreen", VELMIR_EXIT_AFTER_PAINT="1",
                             HOME=root, XDG_CONFIG_HOME=os.path.join(root, "config"),
                             XDG_RUNTIME_DIR=root, DISPLAY="folder-calls-%d" % os.getpid(),
                             DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(root, "nobus"))
            rc, err = run_traced([velmir, settings], trace, env_start)
            if rc != 0:
                print("velmir ended with %d: %s" % (rc, err))
                return 1
            calls, _ = folder_calls(trace, board)
            if verbose:
                show("start-up", calls)
            print("calls on the board folder at start-up: %d (at most %d)"
                  % (len(calls), START_BUDGET))
            if len(calls) > START_BUDGET or len(calls) == 0:
                show("start-up", calls)
                failures.append("start-up: %d calls" % len(calls))

        cycles = 5
        rc, err = run_traced([probe, "cycles", board, str(cycles)], trace, env)
        if rc != 0:
            print("board_probe ended with %d: %s" % (rc, err))
            return 1
        calls, markers = folder_calls(trace, board)
        if len(markers) != cycles:
            print("expected %d cycles in the trace, found %d" % (cycles, len(markers)))
            return 1
        bounds = markers + [len(calls)]
        first = calls[:markers[0]]
        per_save = [calls[bounds[i]:bounds[i + 1]] for i in range(cycles)]
        if verbose:
            show("a copy's first cycle (the start's read)", first)
            show("a save", per_save[-1])
        print("calls on the board folder in a copy's first cycle: %d" % len(first))
        # The journal's calls: from its first to its last (a new journal
        # looks at the board file's owner and mode on the way).
        journal, board_only = [], []
        for save in per_save:
            marked = [i for i, c in enumerate(save) if JOURNAL_CALL.search(c[1])]
            first, last = (marked[0], marked[-1] + 1) if marked else (len(save), len(save))
            journal.append(save[first:last])
            board_only.append(save[:first] + save[last:])
        print("calls on the board folder per save: %s (at most %d), and for the journal: %s "
              "(at most %d)" % (", ".join(str(len(c)) for c in board_only), SAVE_BUDGET,
                                ", ".join(str(len(c)) for c in journal), JOURNAL_BUDGET))
        for i in range(cycles):
            budget = FIRST_JOURNAL_BUDGET if i == 0 else JOURNAL_BUDGET
            if len(board_only[i]) > SAVE_BUDGET or len(journal[i]) > budget:
                show("save %d" % (i + 1), per_save[i])
                failures.append("save %d: %d calls and %d for the journal"
                                % (i + 1, len(board_only[i]), len(journal[i])))
    if failures:
        print("too many calls: " + "; ".join(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
