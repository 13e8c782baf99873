#!/usr/bin/python3
"""Kursofon's window keeps answering while a poll cycle waits on slow servers: the built program
under a real X server, the day's contracts file dripping in for about 20 seconds, then a mail
server on port 25 that holds back its greeting for 6 seconds (as Postfix's postscreen does) and
each reply for a second. All the while the window is pinged as a window manager pings it
(_NET_WM_PING); a window manager greys out a window that gives no answer within about 5 s.
Every answer must come within a second. A second press of "Start" while the cycle runs must not
start a second cycle before the first has ended.

Usage: window_answers.py PATH_TO_KURSOFON
Exit code 0 on success, 77 when this machine cannot make a private network namespace.
"""

import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from end_to_end import (DAY, DAY_FILES, PASSWORD, SETTINGS_LINES, USER, check,  # noqa: E402
                        click, close_window, find_window, in_private_network, start_kursofon)
from stand_ins import DayServer, MailServer  # noqa: E402
from xserver import start_x_server, wait_for  # noqa: E402

DRIP_PIECES = 34  # a piece every 0.6 s: about 20 s for the file
DRIP_PAUSE = 0.6
GREETING_DELAY = 6.0
REPLY_DELAY = 1.0
LONGEST_ANSWER = 1.0


class Pinger:
    """Pings a window as a window manager does and times each answer, which the client sends to
    the root window. The answer goes to the client that redirects the root's substructure: so
    this plays the window manager, mapping and configuring windows as they ask."""

    def __init__(self, x, window):
        from Xlib import X
        self.x, self.window = x, window
        self.ping = x.intern_atom("_NET_WM_PING")
        self.protocols = x.intern_atom("WM_PROTOCOLS")
        x.screen().root.change_attributes(
            event_mask=X.SubstructureNotifyMask | X.SubstructureRedirectMask)
        x.sync()
        self.stamp = 1000
        self.longest = 0.0
        self.count = 0

    def manage(self, event):
        """What a window manager does with a request it redirected: grants it."""
        from Xlib import X
        if event.type == X.MapRequest:
            event.window.map()
        elif event.type == X.ConfigureRequest:
            event.window.configure(x=event.x, y=event.y, width=event.width,
                                   height=event.height, border_width=event.border_width)

    def ping_once(self):
        """Seconds until the answer; None when none came within five seconds."""
        from Xlib import X, protocol
        self.stamp += 1
        event = protocol.event.ClientMessage(window=self.window, client_type=self.protocols,
                                             data=(32, [self.ping, self.stamp, self.window.id,
                                                        0, 0]))
        sent = time.monotonic()
        self.window.send_event(event, event_mask=X.NoEventMask)
        self.x.flush()
        while time.monotonic() - sent < 5:
            while self.x.pending_events():
                answer = self.x.next_event()
                if (answer.type == X.ClientMessage and answer.client_type == self.protocols
                        and answer.data[1][0] == self.ping and answer.data[1][1] == self.stamp):
                    took = time.monotonic() - sent
                    self.longest = max(self.longest, took)
                    self.count += 1
                    return took
                self.manage(answer)
            time.sleep(0.005)
        return None

    def keep_pinging(self, until, what):
        while not until():
            took = self.ping_once()
            check(took is not None and took <= LONGEST_ANSWER,
                  f"the window answered no ping within {LONGEST_ANSWER} s while {what}"
                  + ("" if took is None else f" (after {took:.2f} s)"))
            time.sleep(0.25)


def main():
    program = os.path.abspath(sys.argv[1])
    in_private_network()
    from Xlib import display as xdisplay

    folder = tempfile.mkdtemp(prefix="kursofon-ping-")
    with open(os.path.join(folder, "data.dat"), "wb") as settings:
        settings.write("\r\n".join(SETTINGS_LINES).encode() + b"\r\n")
    # The contracts file drips in; the mail server takes its time, as Postfix's postscreen does.
    data_server = DayServer(DAY_FILES, drip={f"KONTRAKTY_{DAY}.TXT": (DRIP_PIECES, DRIP_PAUSE)})
    smtp = MailServer(USER, PASSWORD, port=25, greeting_delay=GREETING_DELAY,
                      reply_delay=REPLY_DELAY)
    xvfb, display_name = start_x_server()
    kursofon = None
    try:
        kursofon = start_kursofon(program, folder, display_name, data_server.url)
        x = xdisplay.Display(display_name)
        window = wait_for("the window", lambda: find_window(x, "Kursofon"))
        pinger = Pinger(x, window)
        check(pinger.ping_once() is not None, "the window answers no ping even at rest")

        click(x, window, 8 + 24, 8 + 12)  # "Start"
        wait_for("the fetch", data_server.requests)
        click(x, window, 8 + 24, 8 + 12)  # again, while the cycle runs: held

        def both_fetched():
            requests = data_server.requests()
            return len(requests) >= 2 and "end" in requests[1]
        pinger.keep_pinging(lambda: smtp.messages() or both_fetched(),
                            "the contracts file dripped in")
        pinger.keep_pinging(smtp.messages, "the mail server answered slowly")

        # The held press ran one more cycle, only once the first had ended.
        wait_for("the held cycle", lambda: len(data_server.requests()) >= 3, seconds=60)
        third = data_server.requests()[2]["start"]
        check(third > smtp.messages()[0]["received"],
              "a second cycle began before the first had sent")
        pinger.keep_pinging(lambda: len(smtp.messages()) >= 2, "the held cycle ran")
        requests = data_server.requests()
        check(len(requests) == 4, f"{len(requests)} requests, not 4")

        close_window(x, window)
        code = kursofon.wait(timeout=30)
        check(code == 0, f"exit code {code}")
        print(f"window answers: {pinger.count} pings, the slowest answer {pinger.longest:.3f} s")
        print("window answers: 1 passed, 0 failed")
    finally:
        if kursofon and kursofon.poll() is None:
            kursofon.kill()
        xvfb.terminate()
        smtp.stop()
        data_server.stop()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
