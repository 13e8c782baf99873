#!/usr/bin/python3
"""The user's mail server as the tests and the benchmarks stand it in: Debian's python3-aiosmtpd on
127.0.0.1, which requires AUTH LOGIN with the given user and password before it takes mail.

Prints its port on the first line of its output (--port 0, the default, takes a free one), then
serves until SIGTERM or until its standard input closes. Each message it accepts leaves, in the
store folder, N.json ({"from", "to", "authenticated", "tls", "received"}, the last the system's
monotonic clock as Python's time.monotonic() reads it) and then N.eml (the text as received,
dot-stuffing undone), numbered from 1; each file appears whole or not at all.

--tls starttls offers STARTTLS and takes AUTH only after it; --tls implicit speaks TLS from the
first byte. --greeting-delay holds back the greeting and --reply-delay every later reply, as a
busy or cautious server does.
"""

import argparse
import asyncio
import json
import logging
import os
import ssl
import sys
import time
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Store:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    def _write(self, name, data):
        path = os.path.join(self.folder, name)
        with open(path + ".part", "wb") as out:
            out.write(data)
        os.replace(path + ".part", path)

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        facts = {"from": envelope.mail_from, "to": list(envelope.rcpt_tos),
                 "authenticated": bool(session.authenticated),
                 "tls": server.transport.get_extra_info("ssl_object") is not None,
                 "received": time.monotonic()}
        self._write(f"{self.count}.json", json.dumps(facts).encode())
        self._write(f"{self.count}.eml", envelope.original_content)
        return "250 Message accepted for delivery"


class PacedSMTP(SMTP):
    """Waits greeting_delay before its greeting and reply_delay before each later reply (once for
    a reply of several lines)."""

    def __init__(self, *args, greeting_delay, reply_delay, **kwargs):
        super().__init__(*args, **kwargs)
        self.delays = [greeting_delay]
        self.reply_delay = reply_delay
        self.continuing = False

    async def push(self, status):
        delay = self.delays.pop() if self.delays else self.reply_delay
        if delay and not self.continuing:
            await asyncio.sleep(delay)
        line = status.decode() if isinstance(status, bytes) else status
        self.continuing = line[3:4] == "-"
        await super().push(status)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--store", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--tls", choices=["none", "starttls", "implicit"], default="none")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--greeting-delay", type=float, default=0.0, metavar="SECONDS")
    parser.add_argument("--reply-delay", type=float, default=0.0, metavar="SECONDS")
    args = parser.parse_args()
    warnings.filterwarnings("ignore")  # about AUTH without TLS: wanted here
    logging.getLogger("mail.log").setLevel(logging.ERROR)

    def authenticate(server, session, envelope, mechanism, auth_data):
        accepted = (
            mechanism == "LOGIN"
            and isinstance(auth_data, LoginPassword)
            and auth_data.login == args.user.encode()
            and auth_data.password == args.password.encode()
        )
        return AuthResult(success=accepted, handled=False)  # the server answers 535 itself

    context = None
    if args.tls != "none":
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    store = Store(args.store)

    def session():
        return PacedSMTP(
            store,
            hostname="aiosmtpd.test",
            authenticator=authenticate,
            auth_required=True,
            # aiosmtpd counts only STARTTLS as TLS; with implicit TLS every byte is protected
            auth_require_tls=args.tls == "starttls",
            tls_context=context if args.tls == "starttls" else None,
            require_starttls=args.tls == "starttls",
            loop=loop,
            greeting_delay=args.greeting_delay,
            reply_delay=args.reply_delay,
        )

    server = loop.run_until_complete(
        loop.create_server(
            session, "127.0.0.1", args.port, ssl=context if args.tls == "implicit" else None
        )
    )
    print(server.sockets[0].getsockname()[1], flush=True)

    def on_input():
        if not os.read(sys.stdin.fileno(), 4096):
            loop.stop()

    loop.add_reader(sys.stdin.fileno(), on_input)
    loop.run_forever()
    server.close()


if __name__ == "__main__":
    main()
