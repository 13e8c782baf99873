#!/usr/bin/python3
"""Kursofon as a user runs it: the built program under a real X server, a click on "Start",
the day's files from a local web server standing as the proxy for the newspaper's server, and
the message received by a real SMTP server on port 25 of loopback. It all runs in a private
network namespace, so port 25 is ours and nothing leaves the machine. The clock is set with
faketime to a trading day's morning in Warsaw.

Usage: end_to_end.py PATH_TO_KURSOFON
Exit code 0 on success, 77 when this machine cannot make a private network namespace.
"""

import email
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from stand_ins import DayServer, MailServer  # noqa: E402
from xserver import start_x_server, wait_for  # noqa: E402

SKIP = 77
DAY = "20261215"
FAKE_NOW = "2026-12-15 10:00:00"

SETTINGS_LINES = [
    "Kursofon settings", "", "telephone number:", "+48601234567", "", "interval (ms):",
    "600000", "", "e-mail address:", "kursofon@example.org", "", "SMTP server:", "127.0.0.1",
    "", "user name:", "investor", "", "password:", "s3cret-Pa55", "", "symbols:",
    "FW20Z26", "KGHM", "PKOBP", "ABSENT", "", "",
]
CONTRACTS = (f"FW20Z26,1,{DAY},095500,2450,120\r\n"
             f"FW20Z26,1,{DAY},100000,2455,130\r\n")
SHARES = (f"KGHM,1,{DAY},095900,150.5,1000\r\n"
          f"PKOBP,1,{DAY},100000,60.1,5000\r\n"
          f"KGHM,1,20261214,170000,149.0,900\r\n")
EXPECTED_REPORT = ["FW20Z26,100000,2455", "KGHM,1,20261214,170000,149.0", "PKOBP,100000,60.1"]
USER, PASSWORD = "investor", "s3cret-Pa55"  # as in SETTINGS_LINES
DAY_FILES = {f"KONTRAKTY_{DAY}.TXT": CONTRACTS, f"AKCJE_{DAY}.TXT": SHARES}
DAY_URLS = ["http://www.parkiet.com/dane/intra/txt/" + name for name in DAY_FILES]


def private_tmp(keeping):
    """Mounts an empty /tmp; the folders in keeping that lay in the old one are bound to the same
    place in the new one. Each is held open across the mount, and bound from that descriptor, as
    its path then leads into the new /tmp."""
    held = {}
    for real in sorted({os.path.realpath(folder) for folder in keeping}, key=len):
        if real.startswith("/tmp/") and not any(real.startswith(k + "/") for k in held):
            held[real] = os.open(real, os.O_PATH | os.O_DIRECTORY)
    subprocess.run(["mount", "-t", "tmpfs", "tmpfs", "/tmp"], check=True)
    for real, fd in held.items():
        os.makedirs(real)
        subprocess.run(["mount", "--no-canonicalize", "--bind", f"/proc/self/fd/{fd}", real],
                       check=True, pass_fds=(fd,))
        os.close(fd)


def in_private_network():
    """Re-runs this script in a new user, network and mount namespace unless it already is in
    one, with a /tmp of its own: an X server's lock file and socket there are then the script's
    alone. (An X server in a user namespace cannot tell a live lock of another's from a stale one,
    and takes its display; the X clients of two such tests then meet on one server.)"""
    if os.environ.get("KURSOFON_E2E_NETNS") == "1":
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
        # The project's tree and the program stay where they are should they lie in /tmp.
        private_tmp(keeping=[os.path.join(HERE, "..", ".."), os.path.dirname(sys.argv[1])])
        return True
    unshare = shutil.which("unshare")
    if not unshare or subprocess.run([unshare, "-rnm", "true"]).returncode != 0:
        print("skipped: no private network namespace on this machine")
        sys.exit(SKIP)
    env = dict(os.environ, KURSOFON_E2E_NETNS="1")
    sys.exit(subprocess.run([unshare, "-rnm", sys.executable, *sys.argv], env=env).returncode)


def find_window(display, title_start):
    def search(window):
        name = window.get_wm_name()
        if isinstance(name, bytes):
            name = name.decode(errors="replace")
        if name and name.startswith(title_start) and window.get_attributes().map_state:
            return window
        for child in window.query_tree().children:
            found = search(child)
            if found:
                return found
        return None
    return search(display.screen().root)


def click(display, window, x, y):
    from Xlib import X
    from Xlib.ext import xtest
    origin = window.translate_coords(display.screen().root, 0, 0)
    xtest.fake_input(display, X.MotionNotify, x=-origin.x + x, y=-origin.y + y)
    xtest.fake_input(display, X.ButtonPress, 1)
    xtest.fake_input(display, X.ButtonRelease, 1)
    display.sync()


def close_window(display, window):
    from Xlib import X, protocol
    delete = display.intern_atom("WM_DELETE_WINDOW")
    event = protocol.event.ClientMessage(window=window, client_type=display.intern_atom(
        "WM_PROTOCOLS"), data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    window.send_event(event)
    display.sync()


def start_kursofon(program, folder, display_name, proxy, arguments=(), **more_env):
    """The program under X in folder, on the trading day's morning (faketime), its data server
    the proxy at the address proxy; more_env adds to its environment."""
    env = {k: v for k, v in os.environ.items() if not k.lower().endswith("_proxy")}
    env.update(DISPLAY=display_name, QT_QPA_PLATFORM="xcb", TZ="Europe/Warsaw", LANG="C.UTF-8",
               http_proxy=proxy, FAKETIME_DONT_FAKE_MONOTONIC="1",
               **more_env)
    # faketime preloads its library ahead of AddressSanitizer's runtime, which a sanitized
    # build would refuse at start; the option means nothing to a plain build.
    env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"),
                                                 "verify_asan_link_order=0"]))
    return subprocess.Popen(["faketime", "-f", "@" + FAKE_NOW, program, *arguments], cwd=folder,
                            env=env)


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def main():
    program = os.path.abspath(sys.argv[1])
    in_private_network()

    from Xlib import display as xdisplay

    folder = tempfile.mkdtemp(prefix="kursofon-e2e-")
    with open(os.path.join(folder, "data.dat"), "wb") as settings:
        settings.write("\r\n".join(SETTINGS_LINES).encode() + b"\r\n")

    data_server = DayServer(DAY_FILES)
    smtp = MailServer(USER, PASSWORD, port=25)
    xvfb, display_name = start_x_server()
    kursofon = None
    try:
        kursofon = start_kursofon(program, folder, display_name, data_server.url)
        x = xdisplay.Display(display_name)
        window = wait_for("the window", lambda: find_window(x, "Kursofon"))
        click(x, window, 8 + 24, 8 + 12)  # "Start"

        message = wait_for("the message", smtp.messages)[0]
        check(message["authenticated"], "the message was sent without AUTH LOGIN")
        check(message["from"] == "kursofon@example.org", f"envelope sender {message['from']}")
        check(message["to"] == ["+48601234567@text.plusgsm.pl"], f"recipients {message['to']}")
        content = message["content"]
        head, _, body = content.partition(b"\r\n\r\n")
        message = email.message_from_bytes(content)
        names = [line.split(b":", 1)[0].decode() for line in head.split(b"\r\n")]
        check(names == ["From", "Subject", "To", "Sender", "Date"], f"headers {names}")
        check(message["Subject"] == "DIV20IR", "subject")
        check(message["To"] == "+48601234567@text.plusgsm.pl", "To header")
        check(message["Date"].startswith("Tue, 15 Dec 2026 10:00:")
              and message["Date"].endswith(" +0100"), f"Date {message['Date']}")
        check(body.decode().split("\r\n") == EXPECTED_REPORT + [""], f"body {body!r}")

        requests = data_server.requests()
        check([r["url"] for r in requests] == DAY_URLS, f"requests {requests}")
        check(all(r["user_agent"].startswith("Kursofon/") for r in requests), "agent")

        wait_for("the caption", lambda: find_window(x, "Last SMS at 10:00:"))
        # What a task bar goes by stays put while the caption changes.
        wm_class = window.get_wm_class()
        check(wm_class == ("kursofon", "Kursofon"), f"WM_CLASS {wm_class}")
        close_window(x, window)
        code = kursofon.wait(timeout=30)
        check(code == 0, f"exit code {code}")
        check(len(smtp.messages()) == 1, "more than one message")
        print("end to end: 1 passed, 0 failed")
    finally:
        if kursofon and kursofon.poll() is None:
            kursofon.kill()
        xvfb.terminate()
        smtp.stop()
        data_server.stop()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
