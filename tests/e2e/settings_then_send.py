#!/usr/bin/python3
"""A new user's way, by keyboard alone: in an empty folder, kursofon --settings under a real X
server; the fields filled as a person types them, Enter saves (no secret store answers here, so
the dialog offers line 19, taken with its key); then the window started in that folder, a click
on "Start", and the message must reach the mail server on port 25 with those settings. All in a
private network namespace, the clock set to a trading day's morning with faketime.

Usage: settings_then_send.py PATH_TO_KURSOFON
Exit code 0 on success, 77 when this machine cannot make a private network namespace.
"""

import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from end_to_end import (DAY_FILES, EXPECTED_REPORT, PASSWORD, USER, check,  # noqa: E402
                        click, close_window, find_window, in_private_network, start_kursofon)
from stand_ins import DayServer, MailServer  # noqa: E402
from xserver import start_x_server, wait_for  # noqa: E402

FIELDS = [  # typed in the dialog's Tab order; None leaves a field as it is
    "+48601234567", None, "kursofon@example.org", "127.0.0.1", "investor", "s3cret-Pa55",
    "FW20Z26", "KGHM", "PKOBP", "ABSENT",
]


class Keyboard:
    """Types as a person does, through the XTest extension, on the server's own keyboard map."""

    def __init__(self, x):
        self.x = x

    def key(self, keysym, shift=False, alt=False):
        from Xlib import X, XK
        from Xlib.ext import xtest
        code = self.x.keysym_to_keycode(keysym)
        held = ([self.x.keysym_to_keycode(XK.XK_Shift_L)] if shift else []) + \
            ([self.x.keysym_to_keycode(XK.XK_Alt_L)] if alt else [])
        for modifier in held:
            xtest.fake_input(self.x, X.KeyPress, modifier)
        xtest.fake_input(self.x, X.KeyPress, code)
        xtest.fake_input(self.x, X.KeyRelease, code)
        for modifier in reversed(held):
            xtest.fake_input(self.x, X.KeyRelease, modifier)
        self.x.sync()
        time.sleep(0.02)

    def type(self, text):
        for character in text:
            keysym = ord(character)  # Latin-1 characters are their own keysyms
            code = self.x.keysym_to_keycode(keysym)
            self.key(keysym, shift=self.x.keycode_to_keysym(code, 0) != keysym)

    def named(self, name, **modifiers):
        from Xlib import XK
        self.key(XK.string_to_keysym(name), **modifiers)


def main():
    program = os.path.abspath(sys.argv[1])
    in_private_network()
    from Xlib import display as xdisplay

    folder = tempfile.mkdtemp(prefix="kursofon-settings-")
    data_server = DayServer(DAY_FILES)
    smtp = MailServer(USER, PASSWORD, port=25)
    xvfb, display_name = start_x_server(1280, 1024)
    kursofon = None
    try:
        proxy = data_server.url
        # No session bus: no secret store answers.
        no_bus = {"DBUS_SESSION_BUS_ADDRESS": "unix:path=/none"}
        x = xdisplay.Display(display_name)
        keyboard = Keyboard(x)

        settings = start_kursofon(program, folder, display_name, proxy, ["--settings"],
                                  **no_bus)
        dialog = wait_for("the settings dialog", lambda: find_window(x, "Kursofon: ustawienia"))
        dialog.set_input_focus(0, 0)
        time.sleep(0.5)
        for value in FIELDS:
            if value is not None:
                keyboard.type(value)
            keyboard.named("Tab")
        size = dialog.get_geometry().height
        keyboard.named("Return")  # "Zapisz": the store does not answer, line 19 is offered
        wait_for("the dialog to say why", lambda: dialog.get_geometry().height > size)
        time.sleep(0.5)
        keyboard.named("l", alt=True)  # "Hasło w pliku data.dat (linia 19, ...)"
        time.sleep(0.5)
        keyboard.named("Return")
        check(settings.wait(timeout=30) == 0, "the dialog did not end with 0")
        check(os.path.exists(os.path.join(folder, "data.dat")), "no data.dat written")

        kursofon = start_kursofon(program, folder, display_name, proxy, **no_bus)
        window = wait_for("the window", lambda: find_window(x, "Kursofon"))
        click(x, window, 8 + 24, 8 + 12)  # "Start"
        message = wait_for("the message", smtp.messages)[0]
        check(message["authenticated"], "the message was sent without AUTH LOGIN")
        check(message["from"] == "kursofon@example.org", f"envelope sender {message['from']}")
        check(message["to"] == ["+48601234567@text.plusgsm.pl"], f"recipients {message['to']}")
        body = message["content"].partition(b"\r\n\r\n")[2]
        check(body.decode().split("\r\n") == EXPECTED_REPORT + [""], f"body {body!r}")
        close_window(x, window)
        check(kursofon.wait(timeout=30) == 0, "the window did not end with 0")
        print("settings then send: 1 passed, 0 failed")
    finally:
        for process in (kursofon, locals().get("settings")):
            if process and process.poll() is None:
                process.kill()
        xvfb.terminate()
        smtp.stop()
        data_server.stop()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
