#!/usr/bin/python3
"""Start-up to a mapped window, under Xvfb: for each program, the median over RUNS starts of the
time from starting the process to the X server mapping its first window. Kursofon runs in a
folder with the sample data.dat, so no box comes first. Prints each median and its ratio to the
first program's (the bare Qt window).

Usage: startup_bench.py BARE_WINDOW KURSOFON [OTHER_KURSOFON ...] [--runs N]
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from Xlib import X, display as xdisplay

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
from xserver import start_x_server, wait_for  # noqa: E402

SAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples", "data.dat")


def time_to_map(x, program, folder, env):
    """Seconds from starting program to the MapNotify of its first top-level window."""
    while x.pending_events():
        x.next_event()
    started = time.monotonic()
    process = subprocess.Popen([program], cwd=folder, env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        while True:
            event = x.next_event()  # blocks; the root reports every map of its children
            if event.type == X.MapNotify:
                return time.monotonic() - started
    finally:
        process.terminate()
        process.wait(timeout=30)


def main():
    args = sys.argv[1:]
    runs = 15
    if "--runs" in args:
        at = args.index("--runs")
        runs = int(args[at + 1])
        del args[at:at + 2]
    programs = [os.path.abspath(p) for p in args]
    folder = tempfile.mkdtemp(prefix="kursofon-startup-")
    shutil.copy(SAMPLE, os.path.join(folder, "data.dat"))
    xvfb, display_name = start_x_server()
    try:
        env = dict(os.environ, DISPLAY=display_name, QT_QPA_PLATFORM="xcb")
        x = xdisplay.Display(display_name)
        x.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
        x.sync()
        times = {p: [] for p in programs}
        for _ in range(runs):  # interleaved, so drift of the machine hits all alike
            for program in programs:
                times[program].append(time_to_map(x, program, folder, env))
        base = statistics.median(times[programs[0]])
        for program in programs:
            median = statistics.median(times[program])
            print(f"{os.path.basename(program):28} median {median * 1000:7.1f} ms over {runs} runs"
                  f"  ({median / base:.2f} x the bare window)")
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
