#!/usr/bin/python3
"""Drives the real program as a screen reader does.

Under a private X server (Xvfb) and a private D-Bus session, the program runs
on a copy of the demo office with its accessibility always on. Through AT-SPI
the test finds every glass button by its name, every person's row read as its
sentence, and then writes a note through the note dialog (the Note button, the
note box, OK), and checks the board file with velmir-board. Then the live
board: another copy (velmir-board) changes a person, and the program shows it
by itself without writing the file or moving the selection; a note typed
while another copy holds the board folder's lock waits and is written by the
next look with the other copy's change; and a new list version is shown.

Usage: board_atspi_test.py VELMIR VELMIR_BOARD SOURCE_DIR
Exits 77 (skipped) when Xvfb, dbus-daemon or pyatspi is missing.
"""
import fcntl
import importlib.util
import json
import os
import re
import shutil
import socket
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
TIMEOUT = 20.0  # seconds for any one condition

BUTTONS = {
    "Tips and Help": "Tips and Help",
    "Minimize": "Minimize",
    "Exit": "Exit",
    "Back by 15 minutes later": "Inserts/increases the 'Back by' time by 15 minutes",
    "Remove the Back by time": "Removes the 'Back by' text",
    "Back by 15 minutes earlier": "Inserts/decreases the 'Back by' time by 15 minutes",
    "Note": "Inserts a note for the current person",
    "Lock": "Locks or unlocks the current record",
    "Refresh": "Reads and writes changes to the list",
    "Messages": "Read or send a message for the current person",
    "Setup": "Change the colors codes, preset notes etc.",
}

ROWS = [
    "Alice Moreton, 201, in",
    "Brian Castell, 202, out, Out to lunch",
    "Carla Jennings, 203, out, Dentist, back by 2:30",
    "David Ashworth, 204, in",
    "Elena Varga, 205, out, In a meeting, back by 11:15",
    "Frank Holloway, 206, in",
    "Grace Lindqvist, 207, in, Working from home",
    "Hugo Marchetti, 208, out, On holiday until the 14th, locked",
    "Zo\u00eb Hartley, 209, in",
]

# Since when a status has stood, from the demo office's change journal (its
# times of 11 December, read in this computer's time), and a back-by time
# passed.
SINCE = re.compile(r" since (\d+ [A-Z][a-z]{2}( \d{4})? )?\d\d:\d\d")


def without_times(row):
    return SINCE.sub("", row).replace(", overdue", "")


NOTE = "Fire drill at 3"


def skip(why):
    print("SKIPPED: " + why)
    sys.exit(SKIP)


def wait_for(what, condition, timeout=TIMEOUT):
    """Polls condition until it returns something true; fails after timeout."""
    deadline = time.monotonic() + timeout
    delay = 0.02
    while True:
        try:
            value = condition()
        except Exception:  # the tree changes under us while windows open
            value = None
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(delay)
        delay = min(delay * 2, 0.2)


class Processes:
    """Every process the test starts, ended in reverse order at the end."""

    def __init__(self):
        self.started = []

    def start(self, args, **kw):
        p = subprocess.Popen(args, start_new_session=True, **kw)
        self.started.append(p)
        return p

    def end_all(self):
        for p in reversed(self.started):
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
            try:
                p.wait(timeout=5)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait()
            # what the bus started for it (the accessibility bus and registry)
            try:
                os.killpg(p.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


def make_office(source, folder):
    board = os.path.join(folder, "board")
    shutil.copytree(os.path.join(source, "data", "demo", "board"), board)
    with open(os.path.join(source, "data", "demo", "VELMIR.INI.in"), encoding="latin-1") as f:
        ini = f.read().replace("@BOARD@", board)
    with open(os.path.join(folder, "VELMIR.INI"), "w", encoding="latin-1") as f:
        f.write(ini)
    return board


def start_x(procs):
    """A private X server; its display, as ":N".

    -noreset: a server that resets when its last client leaves (the check of
    its socket below is one) refuses the clients that come during the reset.
    """
    read_fd, write_fd = os.pipe()
    procs.start(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1024x768x24",
                 "-nolisten", "tcp", "-noreset"], pass_fds=(write_fd,),
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    with os.fdopen(read_fd) as r:
        number = r.readline().strip()
    if not number:
        raise AssertionError("Xvfb did not start")
    # The server has said its number; wait until its socket takes clients.
    wait_for("the X server's socket", lambda: x_accepts(number))
    return ":" + number


def x_accepts(number):
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        try:
            s.connect("/tmp/.X11-unix/X" + number)
            return True
        except OSError:
            return False


def start_bus(procs, env):
    bus = procs.start(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                      stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, text=True)
    address = bus.stdout.readline().strip()
    if not address:
        raise AssertionError("dbus-daemon did not start")
    return address


def children(node):
    return [node.getChildAtIndex(i) for i in range(node.childCount)]


def walk(node):
    yield node
    for c in children(node):
        if c is not None:
            yield from walk(c)


def find(root, role, name=None):
    for n in walk(root):
        if n.getRoleName() == role and (name is None or n.name == name):
            return n
    return None


def press(node):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("press", "Press", "click"):
            action.doAction(i)
            return
    raise AssertionError("no press action on " + node.name)


def board_note(velmir_board, folder, name):
    person = board_person(velmir_board, folder, name)
    return person["note"] if person else None


def board_person(velmir_board, folder, name):
    out = subprocess.run([velmir_board, "show", folder, "--format", "json"], check=True,
                         capture_output=True, text=True).stdout
    return next((p for p in json.loads(out) if p["name"] == name), None)


def file_state(path):
    """What tells whether a file was written: its inode, time and bytes."""
    st = os.stat(path)
    with open(path, "rb") as f:
        return st.st_ino, st.st_mtime_ns, f.read()


def with_new_list(text, line):
    """The board file's text as a new list version with one more person."""
    lines = text.split(b"\r\n")
    fields = lines[0].split(b"|")  # "", "1tag", "2date", "3version", "4count", ...
    version, count = int(fields[3][1:]), int(fields[4][1:])
    fields[3] = b"3" + str(version + 1).encode()
    fields[4] = b"4" + str(count + 1).encode()
    lines[0] = b"|".join(fields)
    lines[count + 1] = line
    return b"\r\n".join(lines)


def skip_without_tools():
    """Ends the test as skipped where the X server, the bus or pyatspi is missing."""
    if not shutil.which("Xvfb"):
        skip("Xvfb is not installed (Debian xvfb)")
    if not shutil.which("dbus-daemon"):
        skip("dbus-daemon is not installed (Debian dbus-daemon)")
    if importlib.util.find_spec("pyatspi") is None:
        skip("pyatspi is not installed for " + sys.executable + " (Debian python3-pyatspi)")


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    velmir, velmir_board, source = sys.argv[1:]
    skip_without_tools()

    procs = Processes()
    work = tempfile.mkdtemp(prefix="velmir-atspi-")
    try:
        board = make_office(source, work)
        env = dict(os.environ)
        for k in ("WAYLAND_DISPLAY", "AT_SPI_BUS_ADDRESS", "QT_QPA_PLATFORM"):
            env.pop(k, None)
        env["DISPLAY"] = start_x(procs)
        env["XDG_CONFIG_HOME"] = os.path.join(work, "config")
        env["XDG_RUNTIME_DIR"] = os.path.join(work, "runtime")
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
        env["DBUS_SESSION_BUS_ADDRESS"] = start_bus(procs, env)
        env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        env["QT_ACCESSIBILITY"] = "1"
        env["QT_QPA_PLATFORM"] = "xcb"
        # pyatspi talks to the bus of this process's environment.
        os.environ.update({k: env[k] for k in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                                               "XDG_RUNTIME_DIR")})
        import pyatspi

        program = procs.start([velmir, work], env=env)
        desktop = pyatspi.Registry.getDesktop(0)

        def the_window():
            for app in children(desktop):
                if app is not None and app.name == os.path.basename(velmir):
                    # a top-level window, whatever role the toolkit gives it
                    return next((w for w in children(app) if w is not None
                                 and w.name == " VELMIR ?"), None)
            return None

        try:
            window = wait_for("the board window in the accessibility tree", the_window)
        except AssertionError:
            print("applications on the bus:",
                  [(a.name, [(c.getRoleName(), c.name) for c in children(a)])
                   for a in children(desktop) if a is not None])
            print("program exit code:", program.poll())
            raise

        # Every glass button by its name, its hint as its description.
        def all_buttons():
            found = {n.name: n for n in walk(window) if n.getRoleName() == "push button"}
            return found if set(BUTTONS) <= set(found) else None

        buttons = wait_for("every glass button by its name", all_buttons)
        for name, hint in BUTTONS.items():
            assert buttons[name].description == hint, (name, buttons[name].description)

        # Every person's row read as its sentence, then the free slots.
        staff = wait_for("the staff list", lambda: find(window, "list", "Staff list"))
        rows = wait_for("the rows", lambda: [c.name for c in children(staff)][: len(ROWS) + 1]
                        if staff.childCount > len(ROWS) else None)
        assert [without_times(r) for r in rows] == ROWS + ["free"], rows
        assert SINCE.search(rows[1]) and rows[4].endswith(", overdue"), rows
        assert " since " not in rows[6] and " since " not in rows[8], rows

        # The selected person, and a note for them through the note dialog.
        selected = wait_for("a selected row", lambda: next(
            (c for c in children(staff)[: len(ROWS)]
             if c.getState().contains(pyatspi.STATE_SELECTED)), None))
        person = selected.name.split(",")[0]
        app = window.getApplication()

        def row_of(name):
            return next((c for c in children(staff) if c.name.startswith(name + ",")), None)

        def write_note(text):
            press(buttons["Note"])
            dialog = wait_for("the note dialog",
                              lambda: find(app, "dialog", "Enter or select a note"))
            box = wait_for("the note box", lambda: find(dialog, "text", "Note"))
            box.queryEditableText().setTextContents(text)
            wait_for("the typed note", lambda: box.queryText().getText(0, -1) == text)
            press(find(dialog, "push button", "OK"))

        write_note(NOTE)
        wait_for("the note on the board file",
                 lambda: board_note(velmir_board, board, person) == NOTE)
        wait_for("the row read with its new note",
                 lambda: any(c.name.startswith(person + ",") and NOTE in c.name
                             for c in children(staff)[: len(ROWS)]))

        # The tip of the day, shown at this start, is closed as a user would:
        # the live board waits while a box is open.
        tip = find(app, "dialog", "Did You Know...")
        if tip is not None:
            press(find(tip, "push button", "OK"))
            wait_for("the tip box closed",
                     lambda: find(app, "dialog", "Did You Know...") is None)

        # The live board: another copy changes David, and the row is read
        # with the change without Refresh.
        board_file = os.path.join(board, "staffx.dat")
        subprocess.run([velmir_board, "set", board, "David Ashworth", "--out", "--note",
                        "Gone to the bank"], check=True, stdout=subprocess.DEVNULL)
        written = file_state(board_file)
        start = time.monotonic()
        # The other copy's line in the change journal says since when.
        wait_for("David's row with the other copy's change", lambda: SINCE.search(row_of(
            "David Ashworth").name) and without_times(row_of("David Ashworth").name)
            == "David Ashworth, 204, out, Gone to the bank")
        latency = time.monotonic() - start
        assert row_of(person).getState().contains(pyatspi.STATE_SELECTED), "the selection moved"
        # The program wrote nothing, then or at its next looks (one a second).
        time.sleep(1.5)
        assert file_state(board_file) == written, "the program wrote the board file"

        # A note typed while another copy holds the folder's lock: the program
        # waits for the folder (two seconds), then says it is busy and keeps
        # the note; once the folder is free, its next look writes the note
        # without a word and shows the other copy's later change with it.
        lock_file = os.open(os.path.join(board, "staffx.lck"), os.O_RDWR)
        fcntl.lockf(lock_file, fcntl.LOCK_EX | fcntl.LOCK_NB, 1, 0x40000000)
        write_note("Back after lunch")
        busy = wait_for("the busy warning", lambda: next(
            (n for n in walk(app) if n.getRoleName() in ("alert", "dialog")
             and find(n, "push button", "OK") is not None
             and n.name != "Enter or select a note"), None))
        assert board_note(velmir_board, board, person) == NOTE, "written while locked"
        press(find(busy, "push button", "OK"))
        os.close(lock_file)
        subprocess.run([velmir_board, "set", board, "Brian Castell", "--in"],
                       check=True, stdout=subprocess.DEVNULL)
        wait_for("the pending note on the board file, written by a look",
                 lambda: board_note(velmir_board, board, person) == "Back after lunch")
        assert board_person(velmir_board, board, "Brian Castell")["status"] == "IN"
        wait_for("Brian's row read IN", lambda: row_of("Brian Castell").name.startswith(
            "Brian Castell, 202, in"))
        assert not any(n.getRoleName() in ("alert", "dialog") for n in walk(app)), \
            "a look showed a box"

        # The board folder goes away (a lost share) and comes back. A note
        # typed meanwhile cannot be written (a box says so); the list tells
        # since when it shows the board and that the change waits; another
        # copy changes someone where the folder is now; once the folder is
        # back, a look writes the note and shows the other change, without
        # a box.
        away = board + ".away"
        os.rename(board, away)
        write_note("Back tomorrow")
        unreadable = wait_for("the box about the board folder", lambda: next(
            (n for n in walk(app) if n.getRoleName() in ("alert", "dialog")
             and find(n, "push button", "OK") is not None
             and n.name != "Enter or select a note"), None))
        press(find(unreadable, "push button", "OK"))
        wait_for("the list saying the change waits", lambda: "Your change waits" in (
            staff.name or ""))
        assert "the board is shown as of" in staff.name, staff.name
        subprocess.run([velmir_board, "set", away, "Brian Castell", "--out", "--note",
                        "Gone to lunch"], check=True, stdout=subprocess.DEVNULL)
        os.rename(away, board)
        wait_for("the waiting note on the board file, written by a look",
                 lambda: board_note(velmir_board, board, person) == "Back tomorrow")
        wait_for("Brian's row read with the other copy's change", lambda: without_times(row_of(
            "Brian Castell").name).startswith("Brian Castell, 202, out, Gone to lunch"))
        wait_for("the list's own name again", lambda: staff.name == "Staff list")
        assert not any(n.getRoleName() in ("alert", "dialog") for n in walk(app)), \
            "a look showed a box"

        # A new list version with one more person is shown whole.
        with open(board_file, "rb") as f:
            text = f.read()
        with open(board_file + ".new", "wb") as f:
            f.write(with_new_list(text, b"|1 Ian Newcomer|2 210|3 |4IN|532|6 |7 |8 |9"))
        os.replace(board_file + ".new", board_file)
        wait_for("the new person's row", lambda: children(staff)[len(ROWS)].name
                 == "Ian Newcomer, 210, in")

        assert program.poll() is None, "the program ended"
        print("ok: %d buttons, %d rows, a note for %s through the note dialog; the live"
              " board showed another copy's change after %.2f s, kept a pending note and"
              " took a new list" % (len(BUTTONS), len(ROWS), person, latency))
        return 0
    finally:
        procs.end_all()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
