"""day_server.py and mail_server.py as the Python tests and benchmarks run them: each started as a
child process listening on loopback, read back through its request log or message store, and
ended (SIGTERM, then its input closed) by stop() or at the end of a with block."""

import json
import os
import shutil
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
# aiosmtpd comes from Debian's archive, so the servers run on the system's Python.
SYSTEM_PYTHON = "/usr/bin/python3"


class StandIn:
    def __init__(self, program, options):
        self.folder = tempfile.mkdtemp(prefix="kursofon-stand-in-")
        self.process = subprocess.Popen(
            [SYSTEM_PYTHON, os.path.join(HERE, program), *options(self.folder)],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.first_line = self.process.stdout.readline().strip()
        if not self.first_line:
            self.stop()
            raise RuntimeError(f"{program} did not start")

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.stdin.close()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *error):
        self.stop()


class DayServer(StandIn):
    """The newspaper's server: url is the http_proxy value that leads to it; files maps a name
    (as day_server.py's --file takes it) to its bytes; drip maps a name to (pieces, pause)."""

    def __init__(self, files=None, drip=None, quote_settings=None):
        def options(folder):
            arguments = ["--requests", os.path.join(folder, "requests")]
            for number, (name, data) in enumerate((files or {}).items()):
                path = os.path.join(folder, f"file{number}")
                with open(path, "wb") as out:
                    out.write(data.encode() if isinstance(data, str) else data)
                arguments += ["--file", f"{name}={path}"]
            for name, (pieces, pause) in (drip or {}).items():
                arguments += ["--drip", f"{name}={pieces}:{pause}"]
            if quote_settings:
                arguments += ["--quote-settings", quote_settings]
            return arguments

        super().__init__("day_server.py", options)
        self.url = self.first_line

    def requests(self):
        """The requests so far, in the order they came: dicts of number, url, user_agent, start
        and, once the answer has been sent, end."""
        entries = {}
        with open(os.path.join(self.folder, "requests")) as log:
            for line in log:
                if line.endswith("\n"):
                    entry = json.loads(line)
                    entries.setdefault(entry["number"], {}).update(entry)
        return [entries[number] for number in sorted(entries)]


class MailServer(StandIn):
    """The user's mail server with AUTH LOGIN as user and password; port is where it listens."""

    def __init__(self, user, password, port=0, tls="none", cert=None, key=None,
                 greeting_delay=0.0, reply_delay=0.0):
        def options(folder):
            os.mkdir(os.path.join(folder, "store"))
            arguments = ["--store", os.path.join(folder, "store"), "--user", user,
                         "--password", password, "--port", str(port), "--tls", tls,
                         "--greeting-delay", str(greeting_delay),
                         "--reply-delay", str(reply_delay)]
            if cert:
                arguments += ["--cert", cert, "--key", key]
            return arguments

        super().__init__("mail_server.py", options)
        self.port = int(self.first_line)
        self.store = os.path.join(self.folder, "store")

    def messages(self):
        """The messages accepted so far, in order: dicts of from, to, authenticated, tls,
        received (time.monotonic()) and content (the bytes as received)."""
        numbers = sorted(int(name[:-4]) for name in os.listdir(self.store)
                         if name.endswith(".eml"))
        found = []
        for number in numbers:
            with open(os.path.join(self.store, f"{number}.json")) as facts:
                message = json.load(facts)
            with open(os.path.join(self.store, f"{number}.eml"), "rb") as content:
                message["content"] = content.read()
            found.append(message)
        return found
