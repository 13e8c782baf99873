#!/usr/bin/python3
"""What a task bar sees of Kursofon on X11: the built program under Xvfb, started in a folder
without data.dat, so that the error box opens before the main window. Both windows must carry
the program's icon (_NET_WM_ICON, the four built-in sizes) and the window class that the
desktop entry's StartupWMClass names, so a task bar shows "Kursofon" and the icon whatever the
caption says.

Usage: window_identity.py PATH_TO_KURSOFON
"""

import os
import shutil
import subprocess
import sys
import tempfile

from Xlib import X, display as xdisplay, error, protocol

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xserver import start_x_server, wait_for  # noqa: E402

WM_CLASS = ("kursofon", "Kursofon")
ICON_SIZES = [16, 32, 48, 64]


def mapped_windows(x):
    """The mapped top-level windows (there is no window manager to reparent them)."""
    found = []
    for window in x.screen().root.query_tree().children:
        try:
            if window.get_attributes().map_state == X.IsViewable:
                found.append(window)
        except error.BadWindow:
            pass  # destroyed since the query
    return found


def icons(x, window):
    """_NET_WM_ICON as {size: [ARGB pixels]}."""
    prop = window.get_full_property(x.intern_atom("_NET_WM_ICON"), X.AnyPropertyType)
    data = list(prop.value) if prop else []
    found = {}
    while len(data) >= 2:
        width, height = data[0], data[1]
        check(width == height, f"icon of {width} x {height}")
        found[width] = data[2:2 + width * height]
        data = data[2 + width * height:]
    return found


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def check_identity(x, window, which):
    check(window.get_wm_name() == "Kursofon", f"{which}: title {window.get_wm_name()!r}")
    check(window.get_wm_class() == WM_CLASS, f"{which}: WM_CLASS {window.get_wm_class()}")
    found = icons(x, window)
    check(sorted(found) == ICON_SIZES, f"{which}: icon sizes {sorted(found)}")
    icon = found[48]
    red, blue, cyan = 0xFFFF0000, 0xFF0000FF, 0xFF00FFFF
    for (col, row), colour in [((12, 8), red), ((36, 40), blue), ((24, 30), cyan)]:
        check(icon[row * 48 + col] == colour, f"{which}: icon pixel {col},{row}")


def close(x, window):
    event = protocol.event.ClientMessage(
        window=window, client_type=x.intern_atom("WM_PROTOCOLS"),
        data=(32, [x.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
    window.send_event(event)
    x.sync()


def main():
    program = os.path.abspath(sys.argv[1])
    folder = tempfile.mkdtemp(prefix="kursofon-window-")  # no data.dat: the box comes first
    xvfb, display_name = start_x_server()
    kursofon = None
    try:
        env = dict(os.environ, DISPLAY=display_name, QT_QPA_PLATFORM="xcb")
        kursofon = subprocess.Popen([program], cwd=folder, env=env)
        x = xdisplay.Display(display_name)

        box = wait_for("the error box", lambda: mapped_windows(x))[0]
        check_identity(x, box, "error box")
        close(x, box)

        form = wait_for("the main window",
                        lambda: [w for w in mapped_windows(x) if w.id != box.id])[0]
        check_identity(x, form, "main window")
        close(x, form)
        code = kursofon.wait(timeout=30)
        check(code == 0, f"exit code {code}")
        print("window identity: error box and main window carry the class and the icon")
    finally:
        if kursofon and kursofon.poll() is None:
            kursofon.kill()
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
