#!/usr/bin/python3
"""The board page in a real browser (headless Chromium through Selenium).

velmir-web serves a copy of the demo office; the test reads the page as a
person would: every person of the board in order, a change made by another
copy (velmir-board set) shown without a reload, a hostile note shown as its
characters, no sideways scrolling on a phone, a broken stream said and mended
by itself, a board file that cannot be read said, and --public-read names
showing no note.

Usage: board_browser_test.py VELMIR_WEB VELMIR_BOARD SOURCE_DIR [--screenshots DIR]
Exits 77 (skipped) when Chromium, its driver or Selenium is missing.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

# First: it ends the test as skipped where Chromium or Selenium is missing.
from web_browser import Server, browser, wait_until
from selenium.common.exceptions import NoAlertPresentException
from selenium.webdriver.common.by import By

DEMO = [
    ("Alice Moreton", "IN"), ("Brian Castell", "OUT"), ("Carla Jennings", "OUT"),
    ("David Ashworth", "IN"), ("Elena Varga", "OUT"), ("Frank Holloway", "IN"),
    ("Grace Lindqvist", "IN"), ("Hugo Marchetti", "OUT"), ("Zo\u00eb Hartley", "IN"),
]
HOSTILE = "<img src=x onerror=alert(1)>"


def rows(driver):
    return driver.execute_script(
        "return Array.from(document.querySelectorAll('#board .person')).map(li => ({"
        " name: li.querySelector('.name').textContent,"
        " status: li.querySelector('.status').textContent,"
        " cls: li.className,"
        " note: (li.querySelector('.note') || {}).textContent,"
        " phone: (li.querySelector('.phone') || {}).textContent,"
        " since: (li.querySelector('.since') || {}).textContent,"
        " backby: li.querySelector('.backby').textContent}))")


def banner(driver):
    return driver.execute_script(
        "const b = document.getElementById('banner'); return b.hidden ? '' : b.textContent")


def phone_view(driver, width=390, height=844):
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": width, "height": height, "deviceScaleFactor": 2, "mobile": True})


def desktop_view(driver):
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": 1280, "height": 800, "deviceScaleFactor": 1, "mobile": False})


def sideways(driver):
    return driver.execute_script(
        "return document.documentElement.scrollWidth - document.documentElement.clientWidth")


def set_person(board_tool, folder, who, *args):
    subprocess.run([board_tool, "set", folder, who, *args], check=True,
                   stdout=subprocess.DEVNULL)


def main():
    args = sys.argv[1:]
    shots = None
    if "--screenshots" in args:
        at = args.index("--screenshots")
        shots = os.path.abspath(args[at + 1])
        del args[at:at + 2]
    web, board_tool, source = args
    work = tempfile.mkdtemp(prefix="velmir-browser-")
    folder = os.path.join(work, "board")
    shutil.copytree(os.path.join(source, "data", "demo", "board"), folder)
    servers = []
    failed = False
    driver = browser(os.path.join(work, "chromium"))
    try:
        server = Server(web, folder, "--public-read", "notes")
        servers.append(server)

        # The demo office, in board order, coloured by status.
        driver.get(server.url + "/")
        wait_until("the demo office", lambda: len(rows(driver)) == len(DEMO))
        got = rows(driver)
        assert [(r["name"], r["status"]) for r in got] == DEMO, got
        for r in got:
            assert ("in" if r["status"] == "IN" else "out") in r["cls"].split(), r
        assert got[2]["note"] == "Dentist", got[2]
        # Since when each status has stood, where the office's change journal
        # knows it, and its back-by times of 11 December, long passed.
        assert got[2]["backby"] == "Back by 2:30 \u00b7 overdue", got[2]
        assert re.fullmatch(r" since (\d+ Dec( 2026)? )?\d\d:\d\d", got[1]["since"] or ""), got[1]
        assert got[6]["since"] is None and got[8]["since"] is None, (got[6], got[8])
        assert got[0]["phone"] == "201", got[0]
        assert "locked" in got[7]["cls"], got[7]
        counts = driver.find_element(By.ID, "counts").text
        assert counts == "In 5 \u00b7 Out 4", counts
        colour = driver.execute_script(
            "return getComputedStyle(document.querySelector('.person.in')).backgroundColor")
        assert colour == "rgb(0, 255, 0)", colour

        # Another copy's change appears without a reload.
        driver.execute_script("window.sameDocument = true")
        set_person(board_tool, folder, "Alice Moreton", "--out", "--note", "Post office")
        wait_until("Alice shown Out", lambda: rows(driver)[0]["status"] == "OUT")
        assert rows(driver)[0]["note"] == "Post office"
        assert driver.execute_script("return window.sameDocument === true"), "the page reloaded"
        assert driver.find_element(By.ID, "counts").text == "In 4 \u00b7 Out 5"

        # A note is text, never markup.
        set_person(board_tool, folder, "2", "--note", HOSTILE)
        wait_until("the hostile note", lambda: rows(driver)[1]["note"] == HOSTILE)
        assert driver.execute_script("return document.querySelectorAll('#board img').length") == 0
        try:
            driver.switch_to.alert
            raise AssertionError("the note ran as script")
        except NoAlertPresentException:
            pass

        # The filter and the In/Out switch.
        driver.find_element(By.ID, "filter").send_keys("dentist")
        assert [r["name"] for r in rows(driver)] == ["Carla Jennings"]
        driver.find_element(By.ID, "filter").clear()
        driver.execute_script("document.getElementById('filter').dispatchEvent(new Event('input'))")
        driver.find_element(By.CSS_SELECTOR, "button[data-show='IN']").click()
        assert all(r["status"] == "IN" for r in rows(driver)) and len(rows(driver)) == 4
        driver.find_element(By.CSS_SELECTOR, "button[data-show='all']").click()

        # A phone: no sideways scrolling, even with a long note of one word.
        set_person(board_tool, folder, "3", "--note", "x" * 70)
        wait_until("the long note", lambda: rows(driver)[2]["note"] == "x" * 70)
        phone_view(driver)
        driver.refresh()
        wait_until("the board on a phone", lambda: len(rows(driver)) == len(DEMO))
        assert sideways(driver) <= 0, "the phone page scrolls sideways by %d px" % sideways(driver)
        set_person(board_tool, folder, "3", "--note", "Dentist Back by 2:30")
        set_person(board_tool, folder, "2", "--note", "Out to lunch")
        wait_until("the demo notes", lambda: rows(driver)[2]["note"] == "Dentist")
        if shots:
            driver.save_screenshot(os.path.join(shots, "web_board_phone.png"))
            driver.get(server.url + "/reception")
            wait_until("the reception board", lambda: len(rows(driver)) == len(DEMO))
            driver.save_screenshot(os.path.join(shots, "web_reception_phone.png"))
        desktop_view(driver)
        if shots:
            driver.get(server.url + "/")
            wait_until("the board", lambda: len(rows(driver)) == len(DEMO))
            driver.save_screenshot(os.path.join(shots, "web_board_desktop.png"))

        # The reception screen: the board alone, no controls, large type.
        driver.get(server.url + "/reception")
        wait_until("the reception board", lambda: len(rows(driver)) == len(DEMO))
        assert not driver.find_element(By.ID, "filter").is_displayed()
        assert not driver.find_element(By.CSS_SELECTOR, ".show").is_displayed()
        assert sideways(driver) <= 0
        if shots:
            driver.save_screenshot(os.path.join(shots, "web_reception_desktop.png"))

        # The stream breaks: within 5 s the page says so over a greyed
        # board, and it connects again by itself.
        driver.get(server.url + "/")
        wait_until("the board", lambda: len(rows(driver)) == len(DEMO))
        port = server.port
        server.stop()
        stale = wait_until("the broken stream said", lambda: banner(driver), timeout=5.0)
        assert re.fullmatch(r"Not up to date \u2014 as of \d\d:\d\d", stale), stale
        assert "stale" in driver.find_element(By.ID, "board").get_attribute("class").split()
        if shots:
            driver.save_screenshot(os.path.join(shots, "web_board_stale.png"))
        set_person(board_tool, folder, "David Ashworth", "--out")
        server = Server(web, folder, "--public-read", "notes", port=port)
        servers.append(server)
        wait_until("the stream back", lambda: banner(driver) == "")
        wait_until("the change made meanwhile", lambda: rows(driver)[3]["status"] == "OUT")
        assert "stale" not in driver.find_element(By.ID, "board").get_attribute("class").split()

        # A board file that cannot be read is said.
        os.rename(os.path.join(folder, "staffx.dat"), os.path.join(folder, "away.dat"))
        said = wait_until("the missing board said", lambda: banner(driver))
        assert said == "The board file cannot be read: No such file or directory.", said
        os.rename(os.path.join(folder, "away.dat"), os.path.join(folder, "staffx.dat"))
        wait_until("the board back", lambda: banner(driver) == "")

        # --public-read names: no note and no phone number reach the page.
        names = Server(web, folder, "--public-read", "names")
        servers.append(names)
        driver.get(names.url + "/")
        wait_until("the names board", lambda: len(rows(driver)) == len(DEMO))
        got = rows(driver)
        assert all(r["note"] is None and r["phone"] is None for r in got), got
        assert got[2]["backby"] == "Back by 2:30", got[2]
        text = driver.find_element(By.TAG_NAME, "body").text
        assert "Out to lunch" not in text and "202" not in text, text
        assert "Out to lunch" not in driver.page_source

        # Without --public-read, nothing of the board.
        closed = Server(web, folder)
        servers.append(closed)
        driver.get(closed.url + "/api/board")
        assert "Alice" not in driver.page_source
        print("board_browser_test: all checks passed")
    finally:
        driver.quit()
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
