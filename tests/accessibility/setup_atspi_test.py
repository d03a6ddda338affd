#!/usr/bin/python3
"""Drives the setup of the real program as a screen reader does.

A new account: a fresh HOME with no settings folder. The program asks about
the missing settings file and office options (Yes), says that there is no
board (OK), and then Setup, Personal Setup, the board folder typed on File
Locations, the user's own name chosen on Options from that folder's board in
the same trip, and Accept write the settings file into a new private
~/.config/velmir/ and show the board.

A folder without a board is refused at Accept with the reason, the dialog
stays open, and the board shown, the own name and the settings file stay as
they were.

Then Enter on a focused button presses that button: Tab from "Accept all
changes" to Cancel and Enter close the setup dialog without writing
anything, and Enter on "Administration Setup" in the chooser opens the
administration, not the personal setup.

Usage: setup_atspi_test.py VELMIR VELMIR_BOARD SOURCE_DIR
Exits 77 (skipped) when Xvfb, dbus-daemon or pyatspi is missing.
"""
import importlib.util
import os
import shutil
import stat
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from board_atspi_test import (Processes, children, find, press, skip,  # noqa: E402
                              skip_without_tools, start_bus, start_x, wait_for, walk)

KEY_TAB = 0xFF09
KEY_RETURN = 0xFF0D
KEY_DOWN = 0xFF54
SHIFT_MASK = 1


def box_with(app, words):
    """The open message box whose text holds words, or None."""
    for n in walk(app):
        if n.getRoleName() in ("alert", "dialog") and any(
                words in (c.name or "") for c in walk(n) if c.getRoleName() == "label"):
            return n
    return None


def answer(app, words, button):
    box = wait_for("the box saying " + repr(words), lambda: box_with(app, words))
    press(find(box, "push button", button))
    wait_for("the box closed", lambda: box_with(app, words) is None)


def has_focus(node):
    import pyatspi
    return node.getState().contains(pyatspi.STATE_FOCUSED)


def show_open_windows(app):
    """Prints the program's windows and their texts, to tell why a step failed."""
    try:
        for w in children(app):
            texts = [c.name for c in walk(w) if c.getRoleName() == "label" and c.name]
            print("window %r (%s): %s" % (w.name, w.getRoleName(), texts[:6]))
    except Exception as e:  # the tree may be gone with the program
        print("no windows to show:", e)


def key(pyatspi, keysym):
    pyatspi.Registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)


def show_page(dialog, name):
    """Shows the setup dialog's page of that name, as a click on its tab."""
    tab = wait_for("the page " + name, lambda: find(dialog, "page tab", name))
    press(tab)
    wait_for("the page " + name + " shown", lambda: has_focus(tab))


def items_of(combo):
    return [c.name for c in walk(combo) if c.getRoleName() in ("list item", "menu item")]


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    velmir, velmir_board, source = sys.argv[1:]
    skip_without_tools()

    procs = Processes()
    work = tempfile.mkdtemp(prefix="velmir-atspi-setup-")
    try:
        home = os.path.join(work, "home")
        os.mkdir(home)
        board = os.path.join(work, "office")
        shutil.copytree(os.path.join(source, "data", "demo", "board"), board)
        env = dict(os.environ)
        for k in ("WAYLAND_DISPLAY", "AT_SPI_BUS_ADDRESS", "QT_QPA_PLATFORM", "XDG_CONFIG_HOME"):
            env.pop(k, None)
        env["HOME"] = home
        env["DISPLAY"] = start_x(procs)
        env["XDG_RUNTIME_DIR"] = os.path.join(work, "runtime")
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
        env["DBUS_SESSION_BUS_ADDRESS"] = start_bus(procs, env)
        env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        env["QT_ACCESSIBILITY"] = "1"
        env["QT_QPA_PLATFORM"] = "xcb"
        os.environ.update({k: env[k] for k in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                                               "XDG_RUNTIME_DIR")})
        import pyatspi

        program = procs.start([velmir], env=env, cwd=work)
        desktop = pyatspi.Registry.getDesktop(0)

        def the_app():
            return next((a for a in children(desktop)
                         if a is not None and a.name == os.path.basename(velmir)), None)

        app = wait_for("the program on the bus", the_app)
        try:
            return run(pyatspi, app, program, home, board, work)
        except AssertionError:
            show_open_windows(app)
            raise
    finally:
        procs.end_all()
        shutil.rmtree(work, ignore_errors=True)


def run(pyatspi, app, program, home, board, work):
    """The steps, on the running program app."""
    # The first start on a new account.
    answer(app, "main setup file", "Yes")
    answer(app, "adminx.cfg", "Yes")
    answer(app, "unreadable", "OK")
    window = wait_for("the board window", lambda: find(app, "frame", " VELMIR ?")
                      or next((w for w in children(app) if w.name == " VELMIR ?"), None))
    config = os.path.join(home, ".config", "velmir")
    assert not os.path.exists(config), "the settings folder was made before a save"

    def open_setup():
        press(wait_for("the Setup button", lambda: find(window, "push button", "Setup")))
        return wait_for("the chooser",
                        lambda: find(app, "dialog", "What setup do you want to edit?"))

    def personal_setup():
        press(find(open_setup(), "push button", "Personal Setup"))
        return wait_for("the setup dialog", lambda: find(app, "dialog", "VELMIR?   Setup"))

    dialog = personal_setup()
    show_page(dialog, "File Locations")
    box = wait_for("the board folder's box", lambda: find(
        dialog, "text", "Location of the central staff file"))
    box.queryEditableText().setTextContents(board)
    wait_for("the typed folder", lambda: box.queryText().getText(0, -1) == board)
    # The own name from the typed folder's board, in the same trip.
    show_page(dialog, "Options")
    names = wait_for("the name list", lambda: find(dialog, "combo box", "Default User Name"))
    wait_for("the names of the typed folder's board",
             lambda: items_of(names)[:2] == [" Alice Moreton", " Brian Castell"])
    # The list takes the focus from the button after it, by Shift+Tab.
    button = find(dialog, "push button", "Clear the name")
    button.queryComponent().grabFocus()
    wait_for("the focus on Clear the name", lambda: has_focus(button))
    pyatspi.Registry.generateKeyboardEvent(SHIFT_MASK, None, pyatspi.KEY_LOCKMODIFIERS)
    key(pyatspi, KEY_TAB)
    pyatspi.Registry.generateKeyboardEvent(SHIFT_MASK, None, pyatspi.KEY_UNLOCKMODIFIERS)
    wait_for("the focus on the name list", lambda: has_focus(names))
    key(pyatspi, KEY_DOWN)  # from no name to the first
    wait_for("Alice Moreton chosen", lambda: names.name == " Alice Moreton" or any(
        c.name == " Alice Moreton" and c.getState().contains(pyatspi.STATE_SELECTED)
        for c in walk(names)))
    press(find(dialog, "push button", "Accept all changes"))

    ini = os.path.join(config, "VELMIR.INI")
    wait_for("the settings file", lambda: os.path.isfile(ini))
    with open(ini, "rb") as f:
        written = f.read()
    assert b"StaffPath=" + board.encode() + b"\r\n" in written, written
    assert b"DefaultStaffName= Alice Moreton\r\n" in written, written
    for folder in (config, os.path.dirname(config)):
        mode = stat.S_IMODE(os.stat(folder).st_mode)
        assert mode & 0o077 == 0, "%s has mode %o" % (folder, mode)
    staff = wait_for("the staff list", lambda: find(window, "list", "Staff list"))
    wait_for("the board of the new folder", lambda: staff.childCount > 0 and children(
        staff)[0].name.startswith("Alice Moreton, 201, in"))

    # A folder without a board: refused with the reason, the dialog open;
    # Cancel then leaves everything as it was.
    empty = os.path.join(work, "empty")
    os.mkdir(empty)
    dialog = personal_setup()
    show_page(dialog, "File Locations")
    box = wait_for("the board folder's box", lambda: find(
        dialog, "text", "Location of the central staff file"))
    box.queryEditableText().setTextContents(empty)
    wait_for("the typed folder", lambda: box.queryText().getText(0, -1) == empty)
    press(find(dialog, "push button", "Accept all changes"))
    answer(app, "There is no board in " + empty, "OK")
    assert find(app, "dialog", "VELMIR?   Setup") is not None, "the refused dialog closed"
    show_page(dialog, "Options")
    assert items_of(find(dialog, "combo box", "Default User Name")) == [], "names of no board"
    press(find(dialog, "push button", "Cancel"))
    wait_for("the setup dialog closed", lambda: find(app, "dialog", "VELMIR?   Setup") is None)
    with open(ini, "rb") as f:
        assert f.read() == written, "the refused folder reached the settings file"
    assert children(staff)[0].name.startswith("Alice Moreton, 201, in"), "the board shown changed"

    # Tab from Accept to Cancel, then Enter: nothing is written.
    dialog = personal_setup()
    box = wait_for("the board folder's box", lambda: find(
        dialog, "text", "Location of the central staff file"))
    box.queryEditableText().setTextContents(os.path.join(work, "elsewhere"))
    accept = find(dialog, "push button", "Accept all changes")
    accept.queryComponent().grabFocus()
    wait_for("the focus on Accept", lambda: has_focus(accept))
    key(pyatspi, KEY_TAB)
    wait_for("the focus on Cancel", lambda: has_focus(find(dialog, "push button", "Cancel")))
    key(pyatspi, KEY_RETURN)
    wait_for("the setup dialog closed",
             lambda: find(app, "dialog", "VELMIR?   Setup") is None)
    with open(ini, "rb") as f:
        assert f.read() == written, "Enter on Cancel wrote the settings file"

    # Enter on "Administration Setup" opens the administration.
    chooser = open_setup()
    admin = find(chooser, "push button", "Administration Setup")
    admin.queryComponent().grabFocus()
    wait_for("the focus on Administration Setup", lambda: has_focus(admin))
    key(pyatspi, KEY_RETURN)
    answer(app, "overwrite changes made by users", "No")
    assert find(app, "dialog", "VELMIR?   Setup") is None, "the personal setup opened"

    assert program.poll() is None, "the program ended"
    print("ok: a new account's first Accept made %s (private) and wrote VELMIR.INI with the"
          " name chosen from the typed folder's board; a folder without a board was refused;"
          " Enter pressed the focused Cancel and Administration Setup" % config)
    return 0


if __name__ == "__main__":
    sys.exit(main())
