#!/usr/bin/env python3
"""The newspaper's data server as the tests, the benchmarks and a person trying the program stand
it in: an HTTP/1.1 server on 127.0.0.1 that the program reaches as its proxy (http_proxy).

Prints its address (http://127.0.0.1:PORT, for http_proxy) on the first line of its output, then
serves until SIGTERM or, when its standard input is a pipe, until that pipe closes.

A request whose URL path ends in /NAME of a --file NAME=PATH gets PATH's bytes, read once at the
start. A {day} in NAME stands for any eight-digit day, and then each {day} in the file's text is
replaced by the day asked for. --quote-settings DATA_DAT serves, for any file of a day
(..._YYYYMMDD.TXT), one line per symbol of that data.dat (lines 22 to 27), at the time the server
started. Any other request gets 404. --drip NAME=PIECES:PAUSE sends that file in PIECES pieces,
each followed by a pause of PAUSE seconds. --requests FILE appends one JSON line when a request
comes ({"number", "url", "user_agent", "start"}) and one when its answer has been sent
({"number", "end"}); the times are the system's monotonic clock (Python's time.monotonic()).

By hand, beside a data.dat:
    tests/support/day_server.py --quote-settings data.dat > address &
    sleep 1; http_proxy=$(head -n 1 address) kursofon --check; kill %1
"""

import argparse
import http.server
import json
import os
import re
import stat
import sys
import threading
import time
import urllib.parse

DAY = re.escape("{day}")


def name_pattern(name):
    """The URL paths that ask for the file NAME: ending in /NAME, {day} an eight-digit day."""
    return re.compile("/" + re.escape(name).replace(DAY, r"(?P<day>\d{8})") + "$")


class Served:
    """One file the server answers with: where its name matches, its bytes, how it is sent."""

    def __init__(self, name, data, pattern=None):
        self.name = name
        self.pattern = pattern or name_pattern(name)
        self.data = data
        self.dated = b"{day}" in data
        self.pieces, self.pause = 1, 0.0

    def body(self, match):
        day = match.groupdict().get("day")
        return self.data.replace(b"{day}", day.encode()) if self.dated and day else self.data


def quote_lines(settings_path):
    """A day's file that quotes each symbol of data.dat (lines 22 to 27) once, at this time."""
    with open(settings_path, "rb") as settings:
        lines = re.split(rb"\r\n|\r|\n", settings.read())
    clock = time.strftime("%H%M%S").encode()
    return b"".join(symbol + b",1,{day}," + clock + b",100.5,10\r\n"
                    for symbol in lines[21:27] if symbol)


def parse_options():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--port", type=int, default=0, help="0: a free one")
    parser.add_argument("--file", action="append", default=[], metavar="NAME=PATH")
    parser.add_argument("--quote-settings", metavar="DATA_DAT")
    parser.add_argument("--drip", action="append", default=[], metavar="NAME=PIECES:PAUSE")
    parser.add_argument("--requests", metavar="FILE")
    args = parser.parse_args()

    files = []
    for option in args.file:
        name, _, path = option.partition("=")
        with open(path, "rb") as source:
            files.append(Served(name, source.read()))
    if args.quote_settings:
        files.append(Served("quote-settings", quote_lines(args.quote_settings),
                            re.compile(r"_(?P<day>\d{8})\.TXT$")))
    for option in args.drip:
        name, _, how = option.partition("=")
        pieces, _, pause = how.partition(":")
        dripping = [served for served in files if served.name == name]
        if not dripping:
            parser.error(f"--drip {option}: no --file {name}")
        dripping[0].pieces, dripping[0].pause = int(pieces), float(pause)
    return args, files


def find(files, url):
    """The file a request for url asks for and how its name matched; None, None for none."""
    path = urllib.parse.urlsplit(url).path
    for served in files:
        match = served.pattern.search(path)
        if match:
            return served, match
    return None, None


class RequestLog:
    """The --requests file: whole lines, one writer at a time."""

    def __init__(self, path):
        self.out = open(path, "a") if path else None
        self.lock = threading.Lock()
        self.count = 0

    def write(self, **entry):
        if self.out:
            with self.lock:
                self.out.write(json.dumps(entry) + "\n")
                self.out.flush()

    def started(self, url, user_agent):
        with self.lock:
            self.count += 1
            number = self.count
        self.write(number=number, url=url, user_agent=user_agent, start=time.monotonic())
        return number


def handler_class(files, log):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def do_GET(self):
            number = log.started(self.path, self.headers.get("User-Agent", ""))
            served, match = find(files, self.path)
            body = served.body(match) if served else b"Not found\r\n"
            self.send_response(200 if served else 404)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if served and served.pieces > 1:
                size = max(1, -(-len(body) // served.pieces))
                for at in range(0, len(body), size):
                    self.wfile.write(body[at:at + size])
                    self.wfile.flush()
                    time.sleep(served.pause)
            else:
                self.wfile.write(body)
            log.write(number=number, end=time.monotonic())

        def log_message(self, *args):
            pass

    return Handler


def end_when_input_closes(server):
    """Stops the server once the pipe on standard input closes: its starter has gone."""
    try:
        if not stat.S_ISFIFO(os.fstat(sys.stdin.fileno()).st_mode):
            return
    except OSError:
        return

    def watch():
        while os.read(sys.stdin.fileno(), 4096):
            pass
        server.shutdown()

    threading.Thread(target=watch, daemon=True).start()


def main():
    args, files = parse_options()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port),
                                             handler_class(files, RequestLog(args.requests)))
    server.daemon_threads = True
    print(f"http://127.0.0.1:{server.server_address[1]}", flush=True)
    end_when_input_closes(server)
    server.serve_forever()


if __name__ == "__main__":
    main()
