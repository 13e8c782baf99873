"""A real SMTP server for the tests, from Debian's python3-aiosmtpd.

Listens on 127.0.0.1 at a free port and prints the port on its first line of output. Requires
AUTH LOGIN with the given user and password before it takes mail. Stores every message it accepts
as N.eml (the text as received, dot-stuffing undone) and N.envelope (the MAIL FROM address, then
one line per RCPT TO address) in the store folder. With --tls starttls it offers STARTTLS and
takes AUTH only after it; with --tls implicit it speaks TLS from the first byte. Ends when its
standard input closes.
"""

import argparse
import asyncio
import logging
import os
import ssl
import sys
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
        lines = [envelope.mail_from] + list(envelope.rcpt_tos)
        self._write(f"{self.count}.envelope", "".join(line + "\n" for line in lines).encode())
        self._write(f"{self.count}.eml", envelope.original_content)
        return "250 Message accepted for delivery"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--store", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--tls", choices=["none", "starttls", "implicit"], default="none")
    parser.add_argument("--cert")
    parser.add_argument("--key")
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
        return SMTP(
            store,
            hostname="aiosmtpd.test",
            authenticator=authenticate,
            auth_required=True,
            # aiosmtpd counts only STARTTLS as TLS; with implicit TLS every byte is protected
            auth_require_tls=args.tls == "starttls",
            tls_context=context if args.tls == "starttls" else None,
            require_starttls=args.tls == "starttls",
            loop=loop,
        )

    server = loop.run_until_complete(
        loop.create_server(
            session, "127.0.0.1", 0, ssl=context if args.tls == "implicit" else None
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
