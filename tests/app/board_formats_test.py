#!/usr/bin/env python3
"""velmir-board show's three formats, read back by Python's own json and csv
modules (and the tab-separated form by its documented escapes), field by field
against what the board file holds, over a table of hostile fields and boards of
random bytes; and history's three formats of the change journal that set
wrote, against what set left on the board.

Usage: board_formats_test.py VELMIR_BOARD MAX_STAFF
Exits 0 only when every record of every board comes back right.
"""
import csv
import io
import json
import os
import random
import re
import subprocess
import sys
import tempfile

TOOL = sys.argv[1]
MAX_STAFF = int(sys.argv[2])
LIMITS = {"name": 30, "phone": 20, "note": 70, "status": 5}
FREE_SLOT = b"|1 |2 |3 |4 |532|6 |7 |8 |9"
# The five Windows-1252 bytes that hold no character stand for the control
# codes of the same number.
UNDEFINED = {0x81, 0x8D, 0x8F, 0x90, 0x9D}

failures = []


def fail(what):
    failures.append(what)


def text_of(stored: bytes) -> str:
    """A stored Windows-1252 field as the text it holds."""
    return "".join(chr(b) if b in UNDEFINED else bytes([b]).decode("cp1252") for b in stored)


def is_control(c: str) -> bool:
    o = ord(c)
    return o < 0x20 or o == 0x7F or 0x80 <= o < 0xA0


def escaped(text: str, double_backslash: bool) -> str:
    """The escapes of the terminal and CSV forms."""
    out = []
    for c in text:
        if c == "\\":
            out.append("\\\\" if double_backslash else "\\")
        elif c in "\t\r\n":
            out.append({"\t": "\\t", "\r": "\\r", "\n": "\\n"}[c])
        elif is_control(c):
            out.append("\\x%02x" % ord(c))
        else:
            out.append(c)
    return "".join(out)


def unescape_terminal(field: str) -> str:
    def one(m):
        e = m.group(1)
        if e.startswith("x"):
            return chr(int(e[1:], 16))
        return {"\\": "\\", "t": "\t", "r": "\r", "n": "\n"}[e]

    rest = re.sub(r"\\(\\|t|r|n|x[0-9a-f]{2})", "", field)
    if "\\" in rest:
        fail("stray backslash in tab-separated field %r" % field)
    return re.sub(r"\\(\\|t|r|n|x[0-9a-f]{2})", one, field)


def without_leading_blank(b: bytes) -> bytes:
    return b[1:] if b.startswith(b" ") else b


def without_blank_field(b: bytes) -> bytes:
    return b"" if b == b" " else b


def back_by(note: bytes) -> str:
    at = note.find(b"Back by")
    return "" if at < 0 else text_of(note[at + 7 :].strip(b" "))


def held(folder):
    """What the board file holds: the people in use, each field as text."""
    with open(os.path.join(folder, "staffx.dat"), "rb") as f:
        lines = f.read().split(b"\r\n")

    def field(line, k):
        return line[line.index(b"|%d" % k) + 2 : line.index(b"|%d" % (k + 1))]

    people = []
    for n in range(1, int(field(lines[0], 4)) + 1):
        line = lines[n]
        note = field(line, 3)
        people.append(
            {
                "slot": n,
                "name": text_of(without_leading_blank(field(line, 1))),
                "phone": text_of(without_leading_blank(field(line, 2))),
                "status": text_of(without_blank_field(field(line, 4))),
                "note": text_of(without_blank_field(note)),
                "backBy": back_by(note),
                "locked": field(line, 5) == b"187",
            }
        )
    return people


def write_board(folder, records):
    """records: (name, phone, note, status, locked) as stored bytes."""
    lines = [b"|1|220240102|31|4%d|5 |6 |7 |8 |9" % len(records)]
    for name, phone, note, status, locked in records:
        for value in (name, phone, note, status):
            assert b"\r" not in value and b"\n" not in value
            assert not re.search(rb"\|[1-9]", value)
        lines.append(
            b"|1%s|2%s|3%s|4%s|5%s|6 |7 |8 |9"
            % (name, phone, note, status, b"187" if locked else b"32")
        )
    lines += [FREE_SLOT] * (MAX_STAFF - len(records))
    with open(os.path.join(folder, "staffx.dat"), "wb") as f:
        f.write(b"\r\n".join(lines) + b"\r\n")


def show(folder, fmt):
    r = subprocess.run([TOOL, "show", folder, "--format", fmt], capture_output=True)
    if r.returncode != 0 or r.stderr:
        fail("%s: exit %d, %r" % (fmt, r.returncode, r.stderr[:200]))
    try:
        return r.stdout.decode("utf-8")
    except UnicodeDecodeError as e:
        fail("%s: not UTF-8: %s" % (fmt, e))
        return r.stdout.decode("utf-8", "replace")


def compare(board, fmt, slot, field, got, want):
    if got != want:
        fail("%s %s slot %d %s: got %r, want %r" % (board, fmt, slot, field, got, want))


def check_board(board, folder):
    people = held(folder)
    fields = ("name", "phone", "status", "note")

    out = show(folder, "json")
    if any(is_control(c) and c != "\n" for c in out):
        fail("%s json: a control character outside the escapes" % board)
    try:
        records = json.loads(out)
    except ValueError as e:
        fail("%s json: %s" % (board, e))
        records = []
    compare(board, "json", 0, "count", len(records), len(people))
    for want, got in zip(people, records):
        expected = {k: v for k, v in want.items() if k != "backBy" or v}
        for key in sorted(set(expected) | set(got)):
            compare(board, "json", want["slot"], key, got.get(key), expected.get(key))

    out = show(folder, "csv")
    if any(is_control(c) for c in out.replace("\r\n", "")):
        fail("%s csv: a control character outside the escapes" % board)
    rows = list(csv.reader(io.StringIO(out, newline="")))
    header = ["slot", "name", "phone", "status", "locked", "note", "backBy"]
    compare(board, "csv", 0, "header", rows[:1], [header])
    compare(board, "csv", 0, "count", len(rows) - 1, len(people))
    for want, row in zip(people, rows[1:]):
        expected = [str(want["slot"])] + [escaped(want[k], False) for k in fields[:3]]
        expected += ["true" if want["locked"] else "false", escaped(want["note"], False)]
        expected += [escaped(want["backBy"], False)]
        compare(board, "csv", want["slot"], "row", row, expected)

    out = show(folder, "tsv")
    if any(is_control(c) and c not in "\t\n" for c in out):
        fail("%s tsv: a control character outside the escapes" % board)
    lines = out.split("\n")
    compare(board, "tsv", 0, "end", lines[-1], "")
    compare(board, "tsv", 0, "count", len(lines) - 1, len(people))
    for want, line in zip(people, lines):
        columns = line.split("\t")
        if len(columns) != 6:
            fail("%s tsv slot %d: %d columns" % (board, want["slot"], len(columns)))
            continue
        compare(board, "tsv", want["slot"], "slot", columns[0], str(want["slot"]))
        for k, column in zip(("name", "phone", "status"), columns[1:4]):
            compare(board, "tsv", want["slot"], k, unescape_terminal(column), want[k])
        locked = "locked" if want["locked"] else "-"
        compare(board, "tsv", want["slot"], "locked", columns[4], locked)
        compare(board, "tsv", want["slot"], "note", unescape_terminal(columns[5]), want["note"])


HISTORY_KEYS = ["time", "computer", "login", "program", "cause", "slot", "name", "field", "old", "new"]


def history(folder, fmt):
    r = subprocess.run([TOOL, "history", folder, "--format", fmt], capture_output=True)
    if r.returncode != 0 or r.stderr:
        fail("history %s: exit %d, %r" % (fmt, r.returncode, r.stderr[:200]))
    return r.stdout.decode("utf-8", "replace")


def check_history(folder, count):
    """Each of the count people got a note from set: one journal line each,
    whose new value is the note the board holds, in every format."""
    people = {p["slot"]: p for p in held(folder)}
    want = [{"slot": n, "name": people[n]["name"], "field": "note", "old": "",
             "new": people[n]["note"], "program": "velmir-board", "cause": "edit"}
            for n in range(1, count + 1)]

    out = history(folder, "json")
    if any(is_control(c) and c != "\n" for c in out):
        fail("history json: a control character outside the escapes")
    try:
        records = json.loads(out)
    except ValueError as e:
        fail("history json: %s" % e)
        records = []
    compare("history", "json", 0, "count", len(records), count)
    for w, got in zip(want, records):
        compare("history", "json", w["slot"], "keys", sorted(got), sorted(HISTORY_KEYS))
        for key, value in w.items():
            compare("history", "json", w["slot"], key, got.get(key), value)

    out = history(folder, "csv")
    rows = list(csv.reader(io.StringIO(out, newline="")))
    compare("history", "csv", 0, "header", rows[:1], [HISTORY_KEYS])
    compare("history", "csv", 0, "count", len(rows) - 1, count)
    for w, row in zip(want, rows[1:]):
        got = dict(zip(HISTORY_KEYS, row))
        compare("history", "csv", w["slot"], "slot", got.get("slot"), str(w["slot"]))
        for key in ("name", "field", "old", "new", "program", "cause"):
            compare("history", "csv", w["slot"], key, got.get(key), escaped(w[key], False))

    out = history(folder, "tsv")
    if any(is_control(c) and c not in "\t\n" for c in out):
        fail("history tsv: a control character outside the escapes")
    lines = out.split("\n")
    compare("history", "tsv", 0, "count", len(lines) - 1, count)
    for w, text in zip(want, lines):
        columns = text.split("\t")
        if len(columns) != len(HISTORY_KEYS):
            fail("history tsv slot %d: %d columns" % (w["slot"], len(columns)))
            continue
        got = dict(zip(HISTORY_KEYS, columns))
        compare("history", "tsv", w["slot"], "slot", got["slot"], str(w["slot"]))
        for key in ("name", "field", "old", "new"):
            compare("history", "tsv", w["slot"], key, unescape_terminal(got[key]), w[key])


def hostile_records():
    """Every byte a field can hold, in each field, and the texts that break
    formats: quotes, commas, backslashes, escapes, C1, the characters whose
    UTF-8 bytes include 0x80..0x9F, blanks at the ends, a full note."""
    records = []
    for b in range(256):
        if b in (0x0A, 0x0D):
            continue  # a line break cannot be stored: set turns it into a blank
        c = bytes([b])
        records.append((b" N" + c, b"7" + c, b"<" + c + b">", c, b % 2 == 0))
        records.append((c, c, c, b"IN", False))
    texts = [
        b'"', b",", b"\\", b"|", b"|0", b"||", b'"quoted, with comma"', b' "', b'" ',
        b"\\x1b[2J", b"\\u0000", b"\\\\n", b"\x1b[2J\x07", b"\x00\x00", b"\x81\x8d\x8f\x90\x9d",
        "ÄÖÜß€–“”".encode("cp1252"), "Zoë Müller".encode("cp1252"), b" leading", b"trailing ",
        b"  ", b" ", b"", b"Dentist Back by 2:30", b"Back by", b"x" * 70, b"\t\x0b\x0c\x7f",
    ]
    for t in texts:
        name = (b" " + t)[: LIMITS["name"]]
        records.append((name, t[: LIMITS["phone"]], t or b" ", t[: LIMITS["status"]] or b" ", True))
    return records


def random_field(rng, limit):
    allowed = [b for b in range(256) if b not in (0x0A, 0x0D)]
    out = bytearray(rng.choice(allowed) for _ in range(rng.randint(0, limit)))
    for i in range(len(out) - 1):
        while out[i] == ord("|") and ord("1") <= out[i + 1] <= ord("9"):
            out[i + 1] = rng.choice(allowed)
    return bytes(out) or b" "


def main():
    rng = random.Random(20)
    with tempfile.TemporaryDirectory() as top:
        boards = []
        hostile = hostile_records()
        for i in range(0, len(hostile), MAX_STAFF):
            boards.append(("hostile %d" % (i // MAX_STAFF + 1), hostile[i : i + MAX_STAFF]))
        for k in range(12):
            people = [
                (
                    random_field(rng, LIMITS["name"]),
                    random_field(rng, LIMITS["phone"]),
                    random_field(rng, LIMITS["note"]),
                    random_field(rng, LIMITS["status"]),
                    rng.random() < 0.5,
                )
                for _ in range(MAX_STAFF)
            ]
            boards.append(("random %d" % (k + 1), people))
        for board, records in boards:
            folder = os.path.join(top, board.replace(" ", "-"))
            os.mkdir(folder)
            write_board(folder, records)
            check_board(board, folder)

        # What only set can bring onto a board: line breaks, markers, text
        # that Windows-1252 cannot hold, a note too long; what the board then
        # holds must come back the same way.
        folder = os.path.join(top, "set")
        os.mkdir(folder)
        notes = ["a|1b|9c", "CR\rLF\nCRLF\r\nend", "ÄÖÜß€–“” ☃", "y" * 90, "tab\there", "|4IN|5187"]
        write_board(folder, [(b" P%d" % i, b" 1", b" ", b"IN", False) for i in range(len(notes))])
        for slot, note in enumerate(notes, 1):
            r = subprocess.run([TOOL, "set", folder, str(slot), "--note", note], capture_output=True)
            if r.returncode != 0:
                fail("set %r: exit %d %r" % (note, r.returncode, r.stderr))
        check_board("set", folder)
        check_history(folder, len(notes))
        total = sum(len(r) for _, r in boards) + len(notes)

    for f in failures[:20]:
        print(f)
    if failures:
        for fmt in ("json", "csv", "tsv"):
            print("%s: %d mismatches" % (fmt, sum(1 for f in failures if " %s" % fmt in f)))
        print("%d mismatches over %d records" % (len(failures), total))
        return 1
    print("%d records on %d boards came back right in json, csv and tsv" % (total, len(boards) + 1))
    return 0


if __name__ == "__main__":
    sys.exit(main())
