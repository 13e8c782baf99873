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
import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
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


def in_private_network():
    """Re-runs this script in a new user, network and mount namespace unless it already is in
    one, with a /tmp of its own: an X server's lock file and socket there are then the script's
    alone. (An X server in a user namespace cannot tell a live lock of another's from a stale one,
    and takes its display; the X clients of two such tests then meet on one server.)"""
    if os.environ.get("KURSOFON_E2E_NETNS") == "1":
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
        subprocess.run(["mount", "-t", "tmpfs", "tmpfs", "/tmp"], check=True)
        return True
    unshare = shutil.which("unshare")
    if not unshare or subprocess.run([unshare, "-rnm", "true"]).returncode != 0:
        print("skipped: no private network namespace on this machine")
        sys.exit(SKIP)
    env = dict(os.environ, KURSOFON_E2E_NETNS="1")
    sys.exit(subprocess.run([unshare, "-rnm", sys.executable, *sys.argv], env=env).returncode)


class DataServer(http.server.ThreadingHTTPServer):
    """Answers proxied requests for the newspaper's files and records each request."""

    def __init__(self):
        self.requests = []
        super().__init__(("127.0.0.1", 0), DataHandler)


class DataHandler(http.server.BaseHTTPRequestHandler):
    FILES = {
        f"http://www.parkiet.com/dane/intra/txt/KONTRAKTY_{DAY}.TXT": CONTRACTS,
        f"http://www.parkiet.com/dane/intra/txt/AKCJE_{DAY}.TXT": SHARES,
    }

    def do_GET(self):
        self.server.requests.append((self.path, self.headers.get("User-Agent", "")))
        body = self.FILES.get(self.path)
        status = 200 if body is not None else 404
        data = (body if body is not None else "Not found\r\n").encode()
        self.send_response(status)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


class MailStore:
    """aiosmtpd handler that keeps every message exactly as received."""

    def __init__(self):
        self.messages = []

    async def handle_DATA(self, server, session, envelope):
        self.messages.append((session.authenticated, envelope.mail_from, envelope.rcpt_tos,
                              envelope.original_content))
        return "250 OK"


def authenticate(server, session, envelope, mechanism, auth_data):
    from aiosmtpd.smtp import AuthResult
    ok = (mechanism == "LOGIN" and auth_data.login == b"investor"
          and auth_data.password == b"s3cret-Pa55")
    return AuthResult(success=ok)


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


def start_kursofon(program, folder, display_name, proxy_port, arguments=(), **more_env):
    """The program under X in folder, on the trading day's morning (faketime), its data server
    the proxy at proxy_port; more_env adds to its environment."""
    env = {k: v for k, v in os.environ.items() if not k.lower().endswith("_proxy")}
    env.update(DISPLAY=display_name, QT_QPA_PLATFORM="xcb", TZ="Europe/Warsaw", LANG="C.UTF-8",
               http_proxy=f"http://127.0.0.1:{proxy_port}", FAKETIME_DONT_FAKE_MONOTONIC="1",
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

    from aiosmtpd.controller import Controller
    from Xlib import display as xdisplay

    folder = tempfile.mkdtemp(prefix="kursofon-e2e-")
    with open(os.path.join(folder, "data.dat"), "wb") as settings:
        settings.write("\r\n".join(SETTINGS_LINES).encode() + b"\r\n")

    data_server = DataServer()
    threading.Thread(target=data_server.serve_forever, daemon=True).start()
    store = MailStore()
    smtp = Controller(store, hostname="127.0.0.1", port=25, authenticator=authenticate,
                      auth_require_tls=False)
    smtp.start()
    xvfb, display_name = start_x_server()
    kursofon = None
    try:
        kursofon = start_kursofon(program, folder, display_name, data_server.server_address[1])
        x = xdisplay.Display(display_name)
        window = wait_for("the window", lambda: find_window(x, "Kursofon"))
        click(x, window, 8 + 24, 8 + 12)  # "Start"

        wait_for("the message", lambda: store.messages)
        authenticated, mail_from, rcpt_tos, content = store.messages[0]
        check(authenticated, "the message was sent without AUTH LOGIN")
        check(mail_from == "kursofon@example.org", f"envelope sender {mail_from}")
        check(rcpt_tos == ["+48601234567@text.plusgsm.pl"], f"recipients {rcpt_tos}")
        head, _, body = content.partition(b"\r\n\r\n")
        message = email.message_from_bytes(content)
        names = [line.split(b":", 1)[0].decode() for line in head.split(b"\r\n")]
        check(names == ["From", "Subject", "To", "Sender", "Date"], f"headers {names}")
        check(message["Subject"] == "DIV20IR", "subject")
        check(message["To"] == "+48601234567@text.plusgsm.pl", "To header")
        check(message["Date"].startswith("Tue, 15 Dec 2026 10:00:")
              and message["Date"].endswith(" +0100"), f"Date {message['Date']}")
        check(body.decode().split("\r\n") == EXPECTED_REPORT + [""], f"body {body!r}")

        requests = [path for path, _ in data_server.requests]
        check(requests == list(DataHandler.FILES), f"requests {requests}")
        check(all(agent.startswith("Kursofon/") for _, agent in data_server.requests), "agent")

        wait_for("the caption", lambda: find_window(x, "Last SMS at 10:00:"))
        # What a task bar goes by stays put while the caption changes.
        check(window.get_wm_class() == ("kursofon", "Kursofon"), f"WM_CLASS {window.get_wm_class()}")
        close_window(x, window)
        code = kursofon.wait(timeout=30)
        check(code == 0, f"exit code {code}")
        check(len(store.messages) == 1, "more than one message")
        print("end to end: 1 passed, 0 failed")
    finally:
        if kursofon and kursofon.poll() is None:
            kursofon.kill()
        xvfb.terminate()
        smtp.stop()
        data_server.shutdown()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
