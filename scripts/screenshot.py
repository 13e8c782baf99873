#!/usr/bin/python3
"""Takes a picture of the Kursofon window: starts the program in a folder holding the given
settings file, under a private Xvfb, waits until the window is mapped and its picture has stopped
changing, and writes it as a PNG. There is no window manager, so the picture is the window's
inside, without a title bar.

Usage: screenshot.py KURSOFON SETTINGS_FILE OUTPUT_PNG [ARGUMENT...]
The arguments go to the program: --settings takes the settings dialog's picture.
"""

import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

from Xlib import X, display as xdisplay

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
from xserver import start_x_server, wait_for  # noqa: E402


def png(width, height, rgb_rows):
    """The bytes of an 8-bit RGB PNG of the given rows (each width * 3 bytes)."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    raw = b"".join(b"\0" + row for row in rgb_rows)  # filter type 0 on every row
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def capture(window):
    """The window's pixels as RGB rows (a 24-bit TrueColor screen: 4 bytes a pixel, B G R x)."""
    geometry = window.get_geometry()
    image = window.get_image(0, 0, geometry.width, geometry.height, X.ZPixmap, 0xFFFFFFFF)
    data = image.data if isinstance(image.data, bytes) else image.data.encode("latin-1")
    stride = len(data) // geometry.height
    rows = []
    for y in range(geometry.height):
        line = data[y * stride:y * stride + geometry.width * 4]
        rgb = bytearray(geometry.width * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = line[2::4], line[1::4], line[0::4]
        rows.append(bytes(rgb))
    return geometry.width, geometry.height, rows


def screen_size():
    """A screen that holds the window at its place however Qt scales it: X only gives the
    picture of a window that lies wholly on its screen. QT_SCALE_FACTOR and QT_FONT_DPI (over
    96) both scale the whole window."""
    scale = float(os.environ.get("QT_SCALE_FACTOR") or 1)
    scale *= max(1.0, float(os.environ.get("QT_FONT_DPI") or 96) / 96)
    return math.ceil(1024 * scale), math.ceil(768 * scale)


def main():
    program, settings, output = sys.argv[1:4]
    arguments = sys.argv[4:]
    folder = tempfile.mkdtemp(prefix="kursofon-screenshot-")
    shutil.copy(settings, os.path.join(folder, "data.dat"))
    xvfb, display_name = start_x_server(*screen_size())
    process = None
    try:
        x = xdisplay.Display(display_name)
        root = x.screen().root
        root.change_attributes(event_mask=X.SubstructureNotifyMask)
        x.sync()
        env = dict(os.environ, DISPLAY=display_name, QT_QPA_PLATFORM="xcb")
        process = subprocess.Popen([os.path.abspath(program), *arguments], cwd=folder, env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def mapped():
            while x.pending_events():
                event = x.next_event()
                if event.type == X.MapNotify:
                    return event.window
            return None
        window = wait_for("the window to be mapped", mapped)
        place = window.get_geometry()
        screen = x.screen()
        if (place.x + place.width > screen.width_in_pixels or
                place.y + place.height > screen.height_in_pixels):
            raise SystemExit(f"the window ({place.width} x {place.height} at {place.x}, {place.y}) "
                             f"does not fit the {screen.width_in_pixels} x "
                             f"{screen.height_in_pixels} screen")

        # Painted once two pictures a moment apart agree and show more than one colour.
        last = [None]

        def settled():
            picture = capture(window)
            same = picture == last[0] and len(set(picture[2])) > 1
            last[0] = picture
            return picture if same else None
        width, height, rows = wait_for("the window to be painted", settled)
        os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
        with open(output, "wb") as file:
            file.write(png(width, height, rows))
        print(f"{output}: {width} x {height}")
    finally:
        if process:
            process.terminate()
            process.wait(timeout=30)
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
