#!/usr/bin/env python3
"""A stand-in for the newspaper's data server, for trying an installed Kursofon by hand.

Serves, as an HTTP proxy on loopback, a day's contracts and shares files that quote each symbol of
the given data.dat (lines 22 to 27) once, whatever file is asked for. Prints the proxy's address
(for http_proxy) on its first line of output, then serves until stopped:
    http_proxy=$(scripts/day-server.py data.dat | head -n 1) kursofon --check
"""
import datetime
import http.server
import re
import sys


def symbols(settings_path):
    with open(settings_path, "rb") as settings:
        lines = re.split(rb"\r\n|\r|\n", settings.read())
    return [line for line in lines[21:27] if line]


def main():
    now = datetime.datetime.now()
    body = b"".join(
        symbol + b",1," + now.strftime("%Y%m%d,%H%M%S").encode() + b",100.5,10\r\n"
        for symbol in symbols(sys.argv[1]))

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    print(f"http://127.0.0.1:{server.server_port}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
