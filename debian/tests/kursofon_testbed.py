"""What the package's tests share: the installed program run as a user runs it, a local web
server standing (through http_proxy) for the newspaper's server, aiosmtpd with AUTH LOGIN as the
user's mail server, and settings pointing at both. Everything stays on loopback, and the program's
home is the test's own folder ($AUTOPKGTEST_TMP), so no test writes to the tester's home."""

import os
import re
import subprocess
import sys
import tempfile

# The project's stand-ins for the two servers: autopkgtest runs in the source tree.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests",
                                "support"))
from stand_ins import DayServer, MailServer  # noqa: E402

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


# Whatever day's files are asked for: one line for FW20Z26 and one for KGHM.
DAY_FILES = {"KONTRAKTY_{day}.TXT": "FW20Z26,1,{day},100000,2455,130\r\n",
             "AKCJE_{day}.TXT": "KGHM,1,{day},095900,150.5,1000\r\n"}


def start_data_server():
    """The newspaper's server; its url is the http_proxy value that leads to it."""
    return DayServer(DAY_FILES)


def start_mail_server(**tls):
    """The user's mail server, with AUTH LOGIN as USER; tls as MailServer takes it."""
    return MailServer(USER, PASSWORD, **tls)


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
