#!/usr/bin/python3
"""Signing in, one's own status and the roll-call in a real browser (headless
Chromium through Selenium), against velmir-web on a copy of the demo office
with accounts made by velmir-web user.

Signing in and setting OUT with a note puts it in staffx.dat; a second
account cannot change the first's record; a note from another copy is shown
as text; two browsers tick one roll-call and each sees the other's ticks;
the roll-call's list can be downloaded; no page scrolls sideways on a phone.

Usage: signin_browser_test.py VELMIR_WEB VELMIR_BOARD SOURCE_DIR [--screenshots DIR]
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

HOSTILE = "<img src=x onerror=alert(1)>"


def phone_view(driver, width=390, height=844):
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": width, "height": height, "deviceScaleFactor": 2, "mobile": True})


def desktop_view(driver):
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": 1280, "height": 800, "deviceScaleFactor": 1, "mobile": False})


def sideways(driver):
    return driver.execute_script(
        "return document.documentElement.scrollWidth - document.documentElement.clientWidth")


def text_of(driver, element_id):
    return driver.execute_script(
        "const e = document.getElementById(arguments[0]); return e ? e.textContent : null",
        element_id)


def board_line(folder, name):
    with open(os.path.join(folder, "staffx.dat"), encoding="cp1252") as f:
        for line in f:
            if line.startswith("|1 " + name + "|"):
                return line
    return ""


def sign_in(driver, url, name, password, page="/me"):
    driver.get(url + page)
    wait_until("the sign-in page", lambda: driver.current_url.startswith(url + "/signin"))
    driver.find_element(By.ID, "name").send_keys(name)
    driver.find_element(By.ID, "password").send_keys(password)
    driver.find_element(By.ID, "go").click()
    wait_until("the page after signing in", lambda: driver.current_url == url + page)


def post(driver, path, fields):
    """A request from the page's own script, with its session."""
    return driver.execute_async_script(
        "const done = arguments[arguments.length - 1];"
        "window.velmir.post(arguments[0], arguments[1]).then(done);", path, fields)


def roll(driver):
    return driver.execute_script(
        "return Array.from(document.querySelectorAll('#roll .entry')).map(li => ({"
        " name: li.querySelector('.name').textContent,"
        " ticked: li.classList.contains('accounted'),"
        " by: li.querySelector('.by').textContent}))")


def click_entry(driver, name):
    for li in driver.find_elements(By.CSS_SELECTOR, "#roll .entry"):
        if li.find_element(By.CSS_SELECTOR, ".name").text == name:
            li.find_element(By.CSS_SELECTOR, "button").click()
            return
    raise AssertionError("nobody called %s on the roll-call" % name)


def ticked(driver, name):
    return any(r["name"] == name and r["ticked"] for r in roll(driver))


def no_alert(driver):
    try:
        driver.switch_to.alert
        raise AssertionError("a text ran as script")
    except NoAlertPresentException:
        pass


def main():
    args = sys.argv[1:]
    shots = None
    if "--screenshots" in args:
        at = args.index("--screenshots")
        shots = os.path.abspath(args[at + 1])
        del args[at:at + 2]
    web, board_tool, source = args
    work = tempfile.mkdtemp(prefix="velmir-signin-")
    folder = os.path.join(work, "board")
    shutil.copytree(os.path.join(source, "data", "demo", "board"), folder)
    config = os.path.join(work, "web-office.conf")
    with open(config, "w") as f:
        f.write("folder = %s\nnote = [\"Out to lunch\", \"At a meeting\", \"Working from home\"]\n"
                % folder)
    for who, password, *roles in (("Alice Moreton", "alice's password"),
                                  ("Brian Castell", "brian's password"),
                                  ("Grace Lindqvist", "grace's password", "--warden"),
                                  ("Frank Holloway", "frank's password", "--reception")):
        subprocess.run([web, "user", config, "add", who, *roles, "--password-stdin"],
                       input=password + "\n", text=True, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    server = Server(web, "--config", config)
    drivers = []
    failed = False
    try:
        one = browser(os.path.join(work, "chromium-1"))
        drivers.append(one)
        two = browser(os.path.join(work, "chromium-2"))
        drivers.append(two)

        # Signing in and setting OUT with a note: in the board file.
        sign_in(one, server.url, "alice moreton", "alice's password")
        wait_until("Alice's record", lambda: text_of(one, "name") == "Alice Moreton")
        one.find_element(By.ID, "out").click()
        wait_until("OUT in the board file", lambda: "|4OUT|" in board_line(folder, "Alice Moreton"))
        note = one.find_element(By.ID, "note")
        note.clear()
        note.send_keys("Dentist")
        one.find_element(By.CSS_SELECTOR, "#noteform button[type=submit]").click()
        wait_until("the note in the board file",
                   lambda: "|3Dentist|4OUT|" in board_line(folder, "Alice Moreton"))
        wait_until("the record shown", lambda: text_of(one, "shown") == "Out \u00b7 Dentist")
        one.find_element(By.ID, "later60").click()
        wait_until("a back-by time", lambda: "Back by" in board_line(folder, "Alice Moreton"))
        # Another copy's change shows at once, and as text.
        subprocess.run([board_tool, "set", folder, "Alice Moreton", "--note", HOSTILE], check=True,
                       stdout=subprocess.DEVNULL)
        wait_until("the other copy's note", lambda: HOSTILE in text_of(one, "shown"))
        assert one.execute_script("return document.querySelectorAll('img').length") == 0
        no_alert(one)
        subprocess.run([board_tool, "set", folder, "Alice Moreton", "--note", "Dentist"],
                       check=True, stdout=subprocess.DEVNULL)
        wait_until("the note back", lambda: text_of(one, "shown").startswith("Out \u00b7 Dentist"))

        # A second account cannot change the first's record.
        sign_in(two, server.url, "Brian Castell", "brian's password")
        assert not two.find_element(By.ID, "whose").is_displayed()
        r = post(two, "/api/record", {"who": "Alice Moreton", "status": "in"})
        assert r["status"] == 403, r
        assert "|4OUT|" in board_line(folder, "Alice Moreton")
        # Nor without the page's token, from its own page.
        r = two.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "fetch('/api/record', {method: 'POST', body: new URLSearchParams({status: 'out'})})"
            ".then(r => done(r.status));")
        assert r == 403, r
        assert "|4OUT|" in board_line(folder, "Brian Castell")  # as the demo has him

        # A message for a colleague, read on the colleague's page.
        two.find_element(By.ID, "text").send_keys("Back at three")
        two.find_element(By.CSS_SELECTOR, "#to option[value='Alice Moreton']").click()
        two.find_element(By.CSS_SELECTOR, "#send button[type=submit]").click()
        wait_until("the message sent", lambda: text_of(two, "msgsaid").startswith("The message"))
        one.find_element(By.ID, "read").click()
        wait_until("the message read", lambda: "Brian Castell: Back at three" in text_of(one, "lines"))
        assert not os.path.exists(os.path.join(folder, "1.flg"))

        for driver, size in ((one, "desktop"), (one, "phone")):
            if size == "phone":
                phone_view(driver)
            else:
                desktop_view(driver)
            driver.get(server.url + "/me")
            wait_until("my record", lambda: text_of(driver, "shown").startswith("Out"))
            assert sideways(driver) <= 0, "/me scrolls sideways by %d px" % sideways(driver)
            if shots:
                driver.save_screenshot(os.path.join(shots, "web_me_%s.png" % size))
        desktop_view(one)

        # The roll-call, from two wardens' phones: each sees the other's ticks.
        one.get(server.url + "/")
        one.find_element(By.CSS_SELECTOR, "#nav .signout").click()
        wait_until("signed out", lambda: one.current_url.startswith(server.url + "/signin"))
        two.get(server.url + "/")
        two.find_element(By.CSS_SELECTOR, "#nav .signout").click()
        wait_until("signed out", lambda: two.current_url.startswith(server.url + "/signin"))
        sign_in(one, server.url, "Grace Lindqvist", "grace's password", "/muster")
        sign_in(two, server.url, "Frank Holloway", "frank's password", "/muster")
        wait_until("no roll-call yet", lambda: text_of(one, "summary") == "No roll-call has been held.")
        one.find_element(By.ID, "start").click()
        wait_until("the roll-call", lambda: len(roll(one)) == 9)
        # Everyone, those In first (Alice is Out now), each group in board order.
        assert [r["name"] for r in roll(one)] == [
            "David Ashworth", "Frank Holloway", "Grace Lindqvist", "Zo\u00eb Hartley",
            "Alice Moreton", "Brian Castell", "Carla Jennings", "Elena Varga",
            "Hugo Marchetti"], roll(one)
        wait_until("the roll-call on the second phone", lambda: len(roll(two)) == 9)
        click_entry(one, "Alice Moreton")
        wait_until("Grace's tick on Frank's phone", lambda: ticked(two, "Alice Moreton"))
        click_entry(two, "Hugo Marchetti")
        wait_until("Frank's tick on Grace's phone", lambda: ticked(one, "Hugo Marchetti"))
        got = {r["name"]: r for r in roll(one)}
        assert got["Alice Moreton"]["by"].startswith("Grace Lindqvist at "), got
        assert got["Hugo Marchetti"]["by"].startswith("Frank Holloway at "), got
        assert "2 of 9 accounted for" in text_of(two, "summary"), text_of(two, "summary")
        for driver, size in ((one, "desktop"), (two, "phone")):
            if size == "phone":
                phone_view(driver)
                driver.refresh()
                wait_until("the roll-call", lambda: len(roll(driver)) == 9)
            assert sideways(driver) <= 0, "/muster scrolls sideways by %d px" % sideways(driver)
            if shots:
                driver.save_screenshot(os.path.join(shots, "web_muster_%s.png" % size))
        desktop_view(two)

        # Finished: the list to keep, with who ticked whom and when.
        one.execute_script("window.confirm = () => true")
        one.find_element(By.ID, "finish").click()
        wait_until("finished on the other phone", lambda: "Finished at" in text_of(two, "summary"))
        assert two.find_element(By.CSS_SELECTOR, "#roll .tick").get_attribute("disabled")
        csv = one.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "fetch(document.getElementById('csv').href).then(r => r.text()).then(done);")
        lines = csv.split("\r\n")
        assert lines[0] == "name,status,accounted,by,at", csv
        assert any(re.match(r"Alice Moreton,OUT,yes,Grace Lindqvist,\d{4}-\d\d-\d\dT", l)
                   for l in lines), csv
        assert "Brian Castell,OUT,no,," in lines, csv
        one.get(one.find_element(By.ID, "print").get_attribute("href"))
        wait_until("the printable list", lambda: "accounted for" in one.find_element(
            By.TAG_NAME, "body").text)
        if shots:
            phone_view(two)
            two.get(server.url + "/signin")
            two.find_element(By.CSS_SELECTOR, "#nav .signout").click()
            wait_until("signed out", lambda: two.find_elements(By.ID, "go"))
            two.get(server.url + "/signin")
            wait_until("the sign-in page", lambda: two.find_elements(By.ID, "go"))
            two.save_screenshot(os.path.join(shots, "web_signin_phone.png"))
        print("signin_browser_test: all checks passed")
    finally:
        for d in drivers:
            d.quit()
        try:
            log = server.stop()
            for secret in ("alice's password", "brian's password", "Back at three"):
                assert secret not in log, log
        except AssertionError as e:
            print(e)
            failed = True
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
