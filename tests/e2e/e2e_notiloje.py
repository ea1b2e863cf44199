#!/usr/bin/env python3
"""End-to-end run of the real program in an X server of its own.

Starts Xvfb, a stand-in school web service with the sample school on a free
loopback port, and the program `notiloje` with a temporary configuration
folder, and plays the teacher with xdotool: the first-start question, the
logon, a new gradebook synchronised from the sample school, a subject, a test
and a point typed in the points window, closing. Then it checks that the
stand-in holds the point and what notilo.ini holds, and starts the program a
second time to open the same gradebook without the first-start question.

A second part runs the program in local mode (a configuration that says so,
no stand-in): a new gradebook, a group and a pupil typed in, a subject, a test
and a point; it checks the gradebook's file and starts the program again,
which reopens the same gradebook with everything in it; and once more with
"-o 1" alone over a profile that says online mode, which reopens it too;
and last from a folder of its own with "-f" and a copy's relative name, which
opens that copy under an entry of its own.

Every wait polls (window titles, the stand-in's store, files) until a
deadline; nothing sleeps for a fixed long time.
"""
import argparse
import base64
import configparser
import ctypes
import ctypes.util
import glob
import json
import os
import re
import select
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time
import urllib.request
import zipfile

TIMEOUT = 30.0
USER = "docent"
PASSWORD = "geheim"
GRADEBOOK = "E2E werkboek"
SUBJECT_CODE = "WIS"
SUBJECT = "Wiskunde"
TEST_CODE = "T1"
TEST = "Eerste toets"
POINT = "7"
GROUP = "1A"
PUPIL = "Maes"
PUPIL_FIRST_NAME = "Lotte"
# The main window's caption once a gradebook was opened in local mode.
MAIN_LOCAL = "Ovix Notiloje (lokaal)"


class Failure(Exception):
    pass


def school_year():
    now = time.localtime()
    return now.tm_year if now.tm_mon >= 9 else now.tm_year - 1


def wait_for(what, test, timeout=TIMEOUT, interval=0.05):
    deadline = time.monotonic() + timeout
    while True:
        result = test()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(interval)


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


def close_window(display, window):
    """Asks the window to close, as a window manager's close button does
    (WM_DELETE_WINDOW); xdotool only destroys or kills windows."""
    x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = x.XOpenDisplay(display.encode())
    if not connection:
        raise Failure("cannot open display " + display)
    event = XEvent()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = int(window)
    event.xclient.message_type = x.XInternAtom(connection, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x.XInternAtom(connection, b"WM_DELETE_WINDOW", 0)
    x.XSendEvent(connection, int(window), 0, 0, ctypes.byref(event))
    x.XFlush(connection)
    x.XCloseDisplay(connection)


class Display:
    """An Xvfb server of its own. It takes the first display number no other
    server holds and names it once it accepts clients (-displayfd), so runs
    side by side never share one and nobody connects too early. It never
    resets (-noreset): by default it resets whenever its last client leaves,
    as each program run and each xdotool call does, and a program connecting
    during that reset is refused ("could not connect to display")."""

    def __init__(self, log_file=os.devnull):
        self.name = None
        self.log_file = log_file
        self.log = open(log_file, "w")
        read_fd, write_fd = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-noreset", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            pass_fds=(write_fd,), stdout=self.log, stderr=subprocess.STDOUT)
        os.close(write_fd)
        try:
            number = b""
            deadline = time.monotonic() + TIMEOUT
            while not number.endswith(b"\n"):
                if not select.select([read_fd], [], [], max(0.0, deadline - time.monotonic()))[0]:
                    raise Failure("Xvfb named no display in %d s: %s" % (TIMEOUT, self.said()))
                chunk = os.read(read_fd, 16)
                if not chunk:
                    raise Failure("Xvfb did not start: " + self.said())
                number += chunk
        except Failure:
            self.stop()
            raise
        finally:
            os.close(read_fd)
        self.name = ":" + number.decode().strip()

    def said(self):
        """The end of what the server wrote."""
        with open(self.log_file, errors="replace") as log:
            return log.read().strip()[-2000:]

    def ended(self):
        """Why the server is gone, or None while it runs."""
        if self.process.poll() is None:
            return None
        return "the X server %s ended (exit code %d): %s" % (self.name, self.process.returncode, self.said())

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()


class StandIn:
    def __init__(self, binary, seed, folder):
        self.process = subprocess.Popen(
            [binary, "--port", "0", "--db", os.path.join(folder, "school.db"), "--seed", seed],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.process.stdout.readline().strip()
        if not line.isdigit():
            raise Failure("the stand-in printed no port: " + line)
        self.port = int(line)
        self.website = "http://127.0.0.1:%d/" % self.port
        auth = base64.b64encode(("%s:%s" % (USER, PASSWORD)).encode()).decode()
        self.headers = {"Authorization": "Basic " + auth, "Content-type": "application/json"}

    def rows(self, resource, query=""):
        url = "%sbin/server.fcgi/REST/%s/?%s" % (self.website, resource, query)
        with urllib.request.urlopen(urllib.request.Request(url, headers=self.headers), timeout=10) as reply:
            return json.load(reply)["data"]

    def requests(self):
        with urllib.request.urlopen(self.website + "_control/requests", timeout=10) as reply:
            return json.load(reply)

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()


class Program:
    """One run of notiloje, driven through xdotool."""

    def __init__(self, binary, display, config_home, log_file, args=(), cwd=None, extra_env=None):
        env = dict(os.environ)
        env.update({"DISPLAY": display, "XDG_CONFIG_HOME": config_home, "QT_QPA_PLATFORM": "xcb"})
        env.update(extra_env or {})
        env.pop("WAYLAND_DISPLAY", None)
        # The X keyboard library reads a fixed-length name with strndup, which
        # strict string checking takes for an overflow; our own code is checked
        # strictly by the other tests.
        if "ASAN_OPTIONS" in env:
            env["ASAN_OPTIONS"] += ":strict_string_checks=0"
        # The leak checker's list of what system libraries keep, as the test command uses it.
        suppressions = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "lsan.supp")
        if "suppressions=" not in env.get("LSAN_OPTIONS", ""):
            env["LSAN_OPTIONS"] = (env.get("LSAN_OPTIONS", "") + ":suppressions=" + os.path.normpath(suppressions)).lstrip(":")
        self.display = display
        self.log = open(log_file, "w")
        self.process = subprocess.Popen([binary] + list(args), env=env, stdout=self.log, stderr=subprocess.STDOUT,
                                        cwd=cwd)

    def xdotool(self, *args, check=True):
        result = subprocess.run(["xdotool"] + list(args), env=dict(os.environ, DISPLAY=self.display),
                                capture_output=True, text=True)
        if check and result.returncode != 0:
            raise Failure("xdotool %s failed: %s" % (" ".join(args), result.stderr.strip()))
        return result.stdout

    def alive(self):
        return self.process.poll() is None

    def windows(self, title):
        if not self.alive():
            raise Failure("the program ended (exit code %s)" % self.process.returncode)
        found = self.xdotool("search", "--onlyvisible", "--name", "^" + re.escape(title) + "$", check=False)
        return found.split()

    def window(self, title):
        """Waits for the window, gives it the keyboard and returns its id."""
        window = wait_for("window \"%s\"" % title, lambda: self.windows(title))[-1]
        wait_for("focus on \"%s\"" % title, lambda: self.focus(window, title))
        return window

    def focus(self, window, title):
        self.xdotool("windowfocus", "--sync", window, check=False)
        return self.xdotool("getwindowfocus", check=False).strip() == window or self.focused_title() == title

    def focused_title(self):
        return self.xdotool("getwindowfocus", "getwindowname", check=False).strip()

    def topmost(self):
        """The program's visible window mapped last: without a window manager
        a new window goes on top of the others and keeps the keyboard."""
        if not self.alive():
            raise Failure("the program ended (exit code %s)" % self.process.returncode)
        found = self.xdotool("search", "--onlyvisible", "--pid", str(self.process.pid), check=False).split()
        return found[-1] if found else None

    def title(self, window):
        return self.xdotool("getwindowname", window, check=False).strip()

    def close(self, title):
        close_window(self.display, self.window(title))

    def gone(self, title):
        wait_for("window \"%s\" to close" % title, lambda: not self.windows(title))

    def key(self, *keys):
        self.xdotool("key", "--clearmodifiers", *keys)

    def type(self, text):
        self.xdotool("type", "--clearmodifiers", "--delay", "10", text)

    def field(self, accelerator, text):
        """Selects the field of the label's accelerator and types over it."""
        self.key("alt+" + accelerator)
        self.key("ctrl+a")
        self.type(text)

    def command(self, keys, title, window="Ovix Notiloje"):
        """The window's command key, again until the window it opens appears: a
        command stays disabled while the window is still busy (opening a
        gradebook shows status messages, and keys are handled in between)."""
        deadline = time.monotonic() + TIMEOUT
        while not self.windows(title):
            if time.monotonic() > deadline:
                raise Failure("%s in \"%s\" did not open \"%s\"" % (keys, window, title))
            self.window(window)
            self.key(keys)
            try:
                wait_for("window \"%s\"" % title, lambda: self.windows(title), timeout=2.0)
            except Failure:
                pass

    def confirm(self, title):
        """Enter on the window's default button, again while the window stays:
        a dialog enables its button when its command list is next updated,
        shortly after typing, and ignores Enter until then."""
        deadline = time.monotonic() + TIMEOUT
        while self.windows(title):
            if time.monotonic() > deadline:
                raise Failure("window \"%s\" did not take Enter" % title)
            self.window(title)
            self.key("Return")
            try:
                wait_for("window \"%s\" to close" % title, lambda: not self.windows(title), timeout=1.0)
            except Failure:
                pass

    def wait_exit(self):
        try:
            return self.process.wait(TIMEOUT)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end")
        finally:
            self.log.close()

    def kill(self):
        if self.alive():
            self.process.kill()
            self.process.wait()
        if not self.log.closed:
            self.log.close()


def read_ini(path):
    ini = configparser.ConfigParser(interpolation=None, strict=False)
    ini.optionxform = str
    with open(path, encoding="utf-8") as f:
        ini.read_file(f)
    return ini


def first_run(program, stand_in, ini_path):
    program.window("Eerste start notiloje")
    program.key("Return")  # "Download servergegevens van website"
    program.window("Aanmelden op de website")
    program.field("e", stand_in.website)
    program.field("g", USER)
    program.field("w", PASSWORD)
    program.confirm("Aanmelden op de website")
    wait_for("the logon to be saved", lambda: os.path.exists(ini_path) and
             read_ini(ini_path).get("Synchronization", "Username", fallback="") == USER)

    program.command("alt+n", "Nieuw notilo")
    program.window("Nieuw notilo")
    program.type(GRADEBOOK)
    program.confirm("Nieuw notilo")
    rows = wait_for("the gradebook on the stand-in",
                    lambda: [r for r in stand_in.rows("notilo") if r.get("Naam") == GRADEBOOK])
    gradebook_id = rows[0]["ID"]
    program.window("Geen leerlingen in notilo")
    program.key("Return")  # "Ja, leerlingen ophalen."
    synchronise(program)
    wait_for("the pupils' memberships on the stand-in",
             lambda: stand_in.rows("NotiloLid", "Notilo=%d" % gradebook_id))

    enter_point(program, stand_in, gradebook_id)
    program.window("Ovix Notiloje")
    program.key("alt+a")
    code = program.wait_exit()
    if code != 0:
        raise Failure("the first run ended with exit code %d" % code)
    return gradebook_id


def synchronise(program):
    """The synchronisation dialog: its groups made, then its pupils placed.
    Every step is Enter on the window on top: the dialog's button (once its
    page is loaded), the question whether to go on with the pupils, the
    message that they were placed."""
    title = "[%s] : Synchronisatie met administratie" % GRADEBOOK
    program.window(title)
    deadline = time.monotonic() + 4 * TIMEOUT
    while program.windows(title):
        if time.monotonic() > deadline:
            raise Failure("the synchronisation did not end")
        top = program.topmost()
        if top is not None:
            program.focus(top, program.title(top))
            program.key("Return")
        before = top
        try:
            wait_for("the synchronisation to go on",
                     lambda: not program.windows(title) or program.topmost() != before, timeout=0.5)
        except Failure:
            pass


def points_title():
    return "[%s] : Ingave beoordelingen en resultaten" % GRADEBOOK


def enter_point(program, stand_in, gradebook_id, make_subject=("Tab", "space"), point=POINT, close=True):
    """The points window on the first group: a subject, an entered test on it
    and a point for the first pupil, saved with the points-entry dialog.
    `make_subject` reaches "Maak een puntenblad aan" in the first question;
    `close` closes the points window afterwards."""
    title = points_title()
    # The first group has no subject yet: the window offers to make one before it shows.
    program.command("alt+t", "Geen puntenblad beschikbaar")
    program.window("Geen puntenblad beschikbaar")
    program.key(*make_subject)
    program.window("Eigenschappen puntenblad")
    program.type(SUBJECT_CODE)
    program.field("m", SUBJECT)
    program.confirm("Eigenschappen puntenblad")
    wait_for("the subject on the stand-in",
             lambda: [r for r in stand_in.rows("notilovak", "Notilo=%d" % gradebook_id) if r.get("Code") == SUBJECT_CODE])

    # A new entered test: date, then code, description, evaluation type (the first).
    program.command("Insert", "Nieuwe beoordeling", window=title)
    program.window("Nieuwe beoordeling")
    program.key("Tab")
    program.type(TEST_CODE)
    program.key("Tab")
    program.type(TEST)
    program.key("Tab", "Down")
    program.confirm("Nieuwe beoordeling")

    # The new column is the current one: its points-entry dialog, the first pupil's point.
    program.command("F2", "Ingave beoordeling", window=title)
    program.window("Ingave beoordeling")
    program.type(point)
    program.key("Return")
    program.key("alt+o")
    program.gone("Ingave beoordeling")
    if close:
        program.close(title)
        program.gone(title)


def points_window(program):
    """The points window of the second run: the first group has its subject now."""
    title = points_title()
    program.command("alt+t", title)
    program.window(title)
    if program.windows("Geen puntenblad beschikbaar"):
        raise Failure("the subject of the first run is missing")
    program.close(title)
    program.gone(title)


def check_store_and_ini(stand_in, ini_path, gradebook_id):
    notilos = [r for r in stand_in.rows("notilo", "ShowDeleted=1") if r.get("Naam") == GRADEBOOK]
    if len(notilos) != 1:
        raise Failure("the stand-in holds %d gradebooks named %s" % (len(notilos), GRADEBOOK))
    tests = [r for r in stand_in.rows("notilotoets", "Notilo=%d" % gradebook_id) if r.get("Code") == TEST_CODE]
    if len(tests) != 1:
        raise Failure("the stand-in holds %d tests %s" % (len(tests), TEST_CODE))
    points = [r for r in stand_in.rows("NotiloPunt", "Notilo=%d" % gradebook_id) if r.get("ToetsID") == tests[0]["ID"]]
    if [p.get("Numeriek") for p in points] != [float(POINT)]:
        raise Failure("the stand-in holds the points %r for test %s" % (points, TEST_CODE))
    ini = read_ini(ini_path)
    year = school_year()
    section = "%d%s" % (year, GRADEBOOK)
    expected = {
        ("Configuration", "Persistence"): "pmRemote",
        ("Synchronization", "WebSite"): stand_in.website,
        ("Synchronization", "Username"): USER,
        ("Synchronization", "SavePassword"): "1",
        ("Synchronization", "LoginType"): "user",
        ("Databanken", "Count"): "1",
        ("Databanken", "Databank1"): section,
        ("Databank_" + section, "Filename"): "",
        ("Databank_" + section, "Last"): "1",
        ("Databank_" + section, "Schooljaar"): str(year),
    }
    for (sect, key), value in expected.items():
        actual = ini.get(sect, key, fallback=None)
        if actual != value:
            raise Failure("notilo.ini [%s] %s is %r, expected %r" % (sect, key, actual, value))
    if not ini.get("Synchronization", "UserID", fallback="").isdigit():
        raise Failure("notilo.ini [Synchronization] UserID is no number")
    # The website password is stored scrambled, never in clear.
    stored = ini.get("Synchronization", "WebsitePassword", fallback="")
    if len(stored) != 2 * len(PASSWORD) or PASSWORD in open(ini_path, encoding="utf-8").read():
        raise Failure("the website password is not stored scrambled: %r" % stored)


def second_run(program, stand_in, gradebook_id):
    main = program.window("Ovix Notiloje")
    if program.windows("Eerste start notiloje"):
        raise Failure("the first-start question came again")
    # Reading the gradebook asks the service for records of its ID.
    asks_for_it = re.compile(r"(^|&)(ID|Notilo)=%d(&|$)" % gradebook_id)

    def reads():
        return len([r for r in stand_in.requests() if r["method"] == "GET" and asks_for_it.search(r["query"])])

    before = reads()
    program.key("alt+o")
    wait_for("the gradebook to be read", lambda: reads() > before)
    # Its pupils came with it: no offer to fetch them; the points window names it.
    points_window(program)
    if program.windows("Geen leerlingen in notilo"):
        raise Failure("the gradebook opened without its pupils")
    program.focus(main, "Ovix Notiloje")
    program.key("alt+a")
    code = program.wait_exit()
    if code != 0:
        raise Failure("the second run ended with exit code %d" % code)


class LocalFile:
    """The gradebook file of the local-mode run in its folder, read as the
    program leaves it; rows() answers as the stand-in's does (one gradebook
    per file, so the query is not needed)."""

    def __init__(self, folder):
        self.folder = folder

    def path(self):
        files = glob.glob(os.path.join(self.folder, "*.ovn"))
        return files[0] if len(files) == 1 else None

    def rows(self, table, query=""):
        path = self.path()
        if path is None:
            return []
        db = sqlite3.connect(path, timeout=5)
        db.row_factory = sqlite3.Row
        try:
            return [dict(r) for r in db.execute('SELECT * FROM "%s"' % table)]
        except sqlite3.OperationalError:
            return []  # the program is still making the tables
        finally:
            db.close()


def local_groups_title():
    return "[%s] : Beheer groepen en leerlingen" % GRADEBOOK


def from_groups_window(program, tabs, opens):
    """A button of a fresh groups-and-pupils window, reached with Tab (the
    window has no keys of its own for them), until the dialog it opens
    appears. Disabled buttons are passed by, so whatever else the keys hit
    is dismissed and a fresh window tries again."""
    title = local_groups_title()
    deadline = time.monotonic() + TIMEOUT
    while True:
        program.command("alt+l", title, window=MAIN_LOCAL)
        program.window(title)
        time.sleep(0.5)  # its buttons are enabled at the window's next idle moment
        program.key(*(["Tab"] * tabs + ["space"]))
        try:
            wait_for("window \"%s\"" % opens, lambda: program.windows(opens), timeout=3.0)
            return
        except Failure:
            if time.monotonic() > deadline:
                raise Failure("no button of \"%s\" opened \"%s\"" % (title, opens))
        for _ in range(5):
            top = program.topmost()
            if top is None or program.title(top) in (title, MAIN_LOCAL):
                break
            program.focus(top, program.title(top))
            program.key("Escape")
            time.sleep(0.2)
        program.close(title)
        program.gone(title)


def local_group_and_pupil(program, store):
    """The groups-and-pupils window: a new group, then a new pupil in it."""
    title = local_groups_title()
    # Tab goes through the group list and the member list to "Nieuwe groep toevoegen".
    from_groups_window(program, 3, "Nieuwe groep")
    program.window("Nieuwe groep")
    program.type(GROUP)
    program.confirm("Nieuwe groep")
    wait_for("the group in the file", lambda: [r for r in store.rows("notilogroep") if r.get("Omschrijving") == GROUP])
    program.close(title)
    program.gone(title)
    # With the group selected: on past renaming and deleting it (synchronising is off in
    # local mode) to "Toevoegen van een nieuwe leerling".
    from_groups_window(program, 6, "Leerling fiche")
    program.window("Leerling fiche")
    program.type(PUPIL)
    program.key("Tab")
    program.type(PUPIL_FIRST_NAME)
    program.confirm("Leerling fiche")
    wait_for("the pupil's membership in the file", lambda: store.rows("NotiloLid"))
    program.close(title)
    program.gone(title)


def check_local_file(store):
    """Everything the first local run made, in the file and pointing at each other."""
    def one(table, member, value):
        found = [r for r in store.rows(table) if r.get(member) == value]
        if len(found) != 1:
            raise Failure("the file holds %d rows in %s with %s %r" % (len(found), table, member, value))
        return found[0]

    notilo = one("notilo", "Naam", GRADEBOOK)
    groep = one("notilogroep", "Omschrijving", GROUP)
    pupil = one("notilopersoon", "Naam", PUPIL)
    if pupil.get("Voornaam") != PUPIL_FIRST_NAME:
        raise Failure("the pupil's first name is %r" % pupil.get("Voornaam"))
    if not [r for r in store.rows("NotiloLid") if r["GroepID"] == groep["ID"] and r["PersoonID"] == pupil["ID"]]:
        raise Failure("the pupil is no member of the group in the file")
    vak = one("notilovak", "Code", SUBJECT_CODE)
    toets = one("notilotoets", "Code", TEST_CODE)
    if vak["GroepID"] != groep["ID"] or toets["VakID"] != vak["ID"]:
        raise Failure("the subject or the test belongs elsewhere")
    points = [(p["PersoonID"], p["Numeriek"]) for p in store.rows("NotiloPunt") if p["ToetsID"] == toets["ID"]]
    if points != [(pupil["ID"], float(POINT))]:
        raise Failure("the file holds the points %r for test %s" % (points, TEST_CODE))
    return notilo["ID"]


def local_profile(folder, name):
    """A profile in local mode with a folder of gradebooks: its configuration
    folder and the store of its gradebook files."""
    config_home = os.path.join(folder, "config-" + name)
    books = os.path.join(folder, "boeken-" + name)
    os.makedirs(os.path.join(config_home, "OVIX Notiloje"))
    os.makedirs(books)
    with open(os.path.join(config_home, "OVIX Notiloje", "notilo.ini"), "w", encoding="utf-8") as ini:
        ini.write("[Configuration]\nPersistence=pmLocal\nBoekenmap=%s\n" % books)
    return config_home, LocalFile(books)


def new_local_gradebook(program, store):
    """"Nieuw notiloje" in local mode, a group with a pupil, then the points
    window's first question, asked from the caption local mode gives."""
    program.window("Ovix Notiloje")
    program.command("alt+n", "Nieuw notilo")
    program.window("Nieuw notilo")
    program.type(GRADEBOOK)
    program.confirm("Nieuw notilo")
    wait_for("the gradebook's file", lambda: store.rows("notilo"))
    local_group_and_pupil(program, store)
    program.command("alt+t", "Geen puntenblad beschikbaar", window=MAIN_LOCAL)


def local_run(binary, display, folder):
    """Local mode: the first run makes everything, the second finds it again."""
    config_home, store = local_profile(folder, "local")
    books = store.folder

    def start(run, extra=(), cwd=None):
        return Program(binary, display, config_home, os.path.join(folder, "local%d.log" % run),
                       ["-l", os.path.join(folder, "notilo-local%d.log" % run), "-v"] + list(extra), cwd=cwd)

    def finds_the_gradebook_and_quits(program, run):
        """The reopened gradebook shows its points window; then the program quits cleanly."""
        main = program.window(MAIN_LOCAL)
        program.command("alt+t", points_title(), window=MAIN_LOCAL)
        points_window(program)
        program.focus(main, MAIN_LOCAL)
        program.key("alt+a")
        code = program.wait_exit()
        if code != 0:
            raise Failure("%s ended with exit code %d" % (run, code))

    program = start(1)
    try:
        new_local_gradebook(program, store)
        # Without the school's website there is nothing to import: making one comes first.
        enter_point(program, store, 0, make_subject=("space",))
        program.window(MAIN_LOCAL)
        program.key("alt+a")
        code = program.wait_exit()
        if code != 0:
            raise Failure("the first local run ended with exit code %d" % code)
        check_local_file(store)

        # The configuration lists the gradebook as the last one: it is opened again.
        program = start(2)
        finds_the_gradebook_and_quits(program, "the second local run")
        check_local_file(store)

        # A profile that says online mode, started with "-o 1" alone (as
        # scripts/run -o 1 does): the list is read all the same and the
        # gradebook is opened again.
        ini_path = os.path.join(config_home, "OVIX Notiloje", "notilo.ini")
        ini = configparser.ConfigParser(interpolation=None, strict=False)
        ini.optionxform = str
        with open(ini_path, encoding="utf-8") as f:
            ini.read_file(f)
        ini.set("Configuration", "Persistence", "pmRemote")
        with open(ini_path, "w", encoding="utf-8") as f:
            ini.write(f, space_around_delimiters=False)
        program = start(3, ["-o", "1"])
        finds_the_gradebook_and_quits(program, "the local run with -o 1")
        if len(glob.glob(os.path.join(books, "*.ovn"))) != 1:
            raise Failure("the run with -o 1 made a second gradebook file")
        check_local_file(store)

        # A copy on a stick, started from the stick's folder with its relative
        # name: that file is opened, under an entry of its own, and the
        # original keeps its entry.
        original = store.path()
        stick = os.path.join(folder, "stick")
        os.makedirs(stick)
        copy = os.path.join(stick, "kopie.ovn")
        shutil.copyfile(original, copy)
        program = start(4, ["-o", "1", "-f", "kopie.ovn"], cwd=stick)
        finds_the_gradebook_and_quits(program, "the local run with a relative -f")
        if glob.glob(os.path.join(books, "*.ovn")) != [original]:
            raise Failure("the run with -f made or took another file in the books folder")
        ini = read_ini(ini_path)
        entries = {}
        last = None
        for key, section in ini.items("Databanken"):
            if key.startswith("Databank"):
                entries[section] = ini.get("Databank_" + section, "Filename")
                if ini.get("Databank_" + section, "Last") == "1":
                    last = section
        files = sorted(os.path.realpath(f if os.path.isabs(f) else os.path.join(books, f)) for f in entries.values())
        if files != sorted([os.path.realpath(original), os.path.realpath(copy)]):
            raise Failure("the list does not hold one entry per file: %s" % entries)
        if os.path.realpath(entries[last]) != os.path.realpath(copy):
            raise Failure("the run with -f did not open the copy: %s" % entries)
        check_local_file(store)
    finally:
        program.kill()


def click_export(program, title):
    """The points window's export button: the last of the command column at its
    right edge, which no key reaches. Clicks climb the column from above its
    close button at the bottom until the export dialog opens."""
    window = program.window(title)
    geometry = dict(line.split("=") for line in program.xdotool("getwindowgeometry", "--shell", window).split())
    width, height = int(geometry["WIDTH"]), int(geometry["HEIGHT"])
    for y in range(height - 70, 40, -6):
        program.xdotool("mousemove", "--window", window, str(width - 20), str(y), "click", "1")
        try:
            wait_for("window \"Exporteren naar rekenblad\"", lambda: program.windows("Exporteren naar rekenblad"),
                     timeout=0.3)
            return
        except Failure:
            top = program.topmost()
            if top is not None and program.title(top) != title:
                raise Failure("the click at %d opened \"%s\", not the export" % (y, program.title(top)))
    raise Failure("no click on the command column of \"%s\" opened the export" % title)


def xlsx_numbers(path):
    """The values of the number cells of the first sheet of an .xlsx file, as written."""
    with zipfile.ZipFile(path) as book:
        sheet = book.read("xl/worksheets/sheet1.xml").decode("utf-8")
    numbers = []
    for cell in re.finditer(r"<c ([^>]*)>(.*?)</c>", sheet, re.S):
        kind = re.search(r'\bt="([^"]*)"', cell.group(1))
        value = re.search(r"<v>(.*?)</v>", cell.group(2), re.S)
        if value and (kind is None or kind.group(1) == "n"):
            numbers.append(value.group(1))
    return numbers


def dutch_export_run(binary, display, folder):
    """The program on a Dutch desktop: a point of 7,5 typed the Dutch way and the
    visible points exported to .xlsx, whose number cells must read 7.5 the way
    every spreadsheet reads them. Qt's application object sets the C library
    to the desktop's locale; without the program's own start-up step the
    spreadsheet writer would write 7,5, which no reader takes for a number."""
    config_home, store = local_profile(folder, "dutch")
    dutch = {"LC_ALL": "nl_BE.UTF-8", "LANG": "nl_BE.UTF-8", "LANGUAGE": "nl_BE:nl"}
    program = Program(binary, display, config_home, os.path.join(folder, "dutch.log"),
                      ["-l", os.path.join(folder, "notilo-dutch.log"), "-v"], extra_env=dutch)
    exported = os.path.join(folder, "punten.xlsx")
    try:
        new_local_gradebook(program, store)
        title = points_title()
        enter_point(program, store, 0, make_subject=("space",), point="7,5", close=False)
        wait_for("the point in the file", lambda: [p for p in store.rows("NotiloPunt") if p.get("Numeriek") == 7.5])

        click_export(program, title)
        program.window("Exporteren naar rekenblad")
        program.field("b", exported)
        program.key("alt+f", "End")
        program.confirm("Exporteren naar rekenblad")
        wait_for("the exported file", lambda: os.path.exists(exported) and os.path.getsize(exported) > 0)
        numbers = wait_for("the file's numbers", lambda: _readable_numbers(exported))
        if "7.5" not in numbers or any("," in n for n in numbers):
            raise Failure("the exported .xlsx holds the numbers %r, not 7.5" % numbers)
        program.close(title)
        program.gone(title)
        program.window(MAIN_LOCAL)
        program.key("alt+a")
        code = program.wait_exit()
        if code != 0:
            raise Failure("the Dutch run ended with exit code %d" % code)
    finally:
        program.kill()


def _readable_numbers(path):
    try:
        return xlsx_numbers(path)
    except (zipfile.BadZipFile, KeyError, OSError):
        return None  # still being written


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True, help="folder of notiloje and schoolserver")
    parser.add_argument("--seed", required=True, help="the sample school")
    parser.add_argument("--keep", action="store_true", help="keep the temporary folder")
    parser.add_argument("--dutch-export", action="store_true",
                        help="only the export on a Dutch desktop (nl_BE.UTF-8), in local mode")
    options = parser.parse_args()
    for tool in ("Xvfb", "xdotool"):
        if shutil.which(tool) is None:
            print("missing " + tool + " (scripts/install-deps installs it)", file=sys.stderr)
            return 1

    folder = tempfile.mkdtemp(prefix="notiloje-e2e-")
    config_home = os.path.join(folder, "config")
    ini_path = os.path.join(config_home, "OVIX Notiloje", "notilo.ini")
    os.makedirs(config_home)
    display = stand_in = program = None
    try:
        display = Display(os.path.join(folder, "xvfb.log"))
        if options.dutch_export:
            dutch_export_run(os.path.join(os.path.abspath(options.bin), "notiloje"), display.name, folder)
            print("export on a Dutch desktop passed")
            return 0
        stand_in = StandIn(os.path.join(options.bin, "schoolserver"), options.seed, folder)
        binary = os.path.join(os.path.abspath(options.bin), "notiloje")
        # Each run keeps a full log of its own, shown when a step fails.
        program = Program(binary, display.name, config_home, os.path.join(folder, "run1.log"),
                          ["-l", os.path.join(folder, "notilo1.log"), "-v"])
        gradebook_id = first_run(program, stand_in, ini_path)
        check_store_and_ini(stand_in, ini_path, gradebook_id)
        program = Program(binary, display.name, config_home, os.path.join(folder, "run2.log"),
                          ["-l", os.path.join(folder, "notilo2.log"), "-v"])
        second_run(program, stand_in, gradebook_id)
        local_run(binary, display.name, folder)
        print("end-to-end run passed")
        return 0
    except Failure as failure:
        print("FAILED: %s" % failure, file=sys.stderr)
        if display is not None and display.ended():
            print(display.ended(), file=sys.stderr)
        for name in ("run1.log", "notilo1.log", "run2.log", "notilo2.log",
                     "local1.log", "notilo-local1.log", "local2.log", "notilo-local2.log",
                     "local3.log", "notilo-local3.log", "local4.log", "notilo-local4.log",
                     "dutch.log", "notilo-dutch.log"):
            path = os.path.join(folder, name)
            if os.path.exists(path):
                print("---- %s" % name, file=sys.stderr)
                print(open(path, errors="replace").read()[-4000:], file=sys.stderr)
        return 1
    finally:
        if program is not None:
            program.kill()
        if stand_in is not None:
            stand_in.stop()
        if display is not None:
            display.stop()
        if not options.keep:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(main())
