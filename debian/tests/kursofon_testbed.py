"""What the package's tests share: the installed program run as a user runs it, a local web
server standing (through http_proxy) for the newspaper's server, aiosmtpd with AUTH LOGIN as the
user's mail server, and settings pointing at both. Everything stays on loopback, and the program's
home is the test's own folder ($AUTOPKGTEST_TMP), so no test writes to the tester's home."""

import http.server
import os
import re
import socket
import subprocess
import sys
import tempfile
import threading

PROGRAM = "/usr/bin/kursofon"
USER, PASSWORD = "investor", "s3cret-Pa55"
RECIPIENT = "+48601234567@text.plusgsm.pl"
FILE = re.compile(r"^http://www\.parkiet\.com/dane/intra/txt/(KONTRAKTY|AKCJE)_(\d{8})\.TXT$")


def check(condition, message):
    if not condition:
        print(f"FAIL: {message}")
        sys.exit(1)


def work_folder():
    """A folder of the test's own under $AUTOPKGTEST_TMP (a temporary one outside autopkgtest)."""
    top = os.environ.get("AUTOPKGTEST_TMP") or tempfile.mkdtemp(prefix="kursofon-test-")
    return tempfile.mkdtemp(prefix="kursofon-", dir=top)


def program_environment(home, **more):
    """The environment the program runs in: this one without proxies or displays, HOME in the
    test's folder, a UTF-8 locale, and more."""
    env = {k: v for k, v in os.environ.items()
           if not k.lower().endswith("_proxy") and k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update(HOME=home, LANG="C.UTF-8")
    env.update(more)
    return env


class DataHandler(http.server.BaseHTTPRequestHandler):
    """Answers the proxied requests for whatever day's files are asked for: one line for FW20Z26
    and one for KGHM."""

    requests = []

    def do_GET(self):
        DataHandler.requests.append(self.path)
        match = FILE.match(self.path)
        if not match:
            body, status = b"Not found\r\n", 404
        elif match.group(1) == "KONTRAKTY":
            body, status = f"FW20Z26,1,{match.group(2)},100000,2455,130\r\n".encode(), 200
        else:
            body, status = f"KGHM,1,{match.group(2)},095900,150.5,1000\r\n".encode(), 200
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def start_data_server():
    """The newspaper's server; returns it and the http_proxy value that leads to it."""
    data = http.server.ThreadingHTTPServer(("127.0.0.1", 0), DataHandler)
    threading.Thread(target=data.serve_forever, daemon=True).start()
    return data, f"http://127.0.0.1:{data.server_address[1]}"


class MailStore:
    """aiosmtpd's handler: each message with whether it came after AUTH and over TLS."""

    def __init__(self):
        self.messages = []

    async def handle_DATA(self, server, session, envelope):
        self.messages.append({"authenticated": session.authenticated,
                              "tls": session.ssl is not None,
                              "from": envelope.mail_from, "to": envelope.rcpt_tos,
                              "content": envelope.original_content})
        return "250 OK"


def authenticate(server, session, envelope, mechanism, auth_data):
    from aiosmtpd.smtp import AuthResult
    accepted = (mechanism == "LOGIN" and auth_data.login == USER.encode()
                and auth_data.password == PASSWORD.encode())
    return AuthResult(success=accepted, handled=False)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def write_settings(folder, smtp_port):
    lines = ["Kursofon settings", "", "telephone number:", "+48601234567", "", "interval (ms):",
             "600000", "", "e-mail address:", "kursofon@example.org", "", "SMTP server:",
             f"127.0.0.1:{smtp_port}", "", "user name:", USER, "", "password:", PASSWORD, "",
             "symbols:", "FW20Z26", "KGHM", "ABSENT", "", "", ""]
    path = os.path.join(folder, "data.dat")
    with open(path, "wb") as out:
        out.write(("\r\n".join(lines) + "\r\n").encode())
    os.chmod(path, 0o600)


def run(args, folder, env, timeout=120):
    """The program to its end; its output shown, and never the password in it."""
    done = subprocess.run([PROGRAM, *args], cwd=folder, env=env, capture_output=True, text=True,
                          timeout=timeout)
    print(f"$ kursofon {' '.join(args)}  (exit code {done.returncode})")
    print(done.stdout, end="")
    print(done.stderr, end="")
    for output in (done.stdout, done.stderr):
        check(PASSWORD not in output, f"kursofon {' '.join(args)} showed the password")
    return done


def report_lines(content):
    """The lines of a message's body."""
    return content.partition(b"\r\n\r\n")[2].decode().split("\r\n")
