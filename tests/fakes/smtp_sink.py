#!/usr/bin/python3
"""An SMTP sink for tests, on Debian's python3-aiosmtpd.

Records every accepted transaction as one JSON file in the spool folder:
  {"mail_from": ..., "rcpt_tos": [...], "refused": [...], "peer": "<client host>:<client port>",
   "tls": <true after STARTTLS>,
   "auth_user": ..., "data": <message text>}
named <time>-<counter>.json (written to a temporary name first, then renamed, so a reader never
sees half a file).

It asks for AUTH (PLAIN or LOGIN, over plain SMTP too) with the user and password given; a wrong
pair is refused with 535. RCPT TO an address of the domain given by --refuse-domain is refused with
550; a transaction with the address given by --refuse-data among its recipients is refused at DATA
with 554 (nothing is recorded). With --cert and --key the server offers STARTTLS.

Started with --port 0 it takes a free port on 127.0.0.1 and prints "PORT <n>" on its first line.
"""
import argparse
import asyncio
import json
import logging
import os
import signal
import socket
import ssl
import sys
import threading
import time
import warnings

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


class Sink:
    def __init__(self, spool, refuse_domain, refuse_data):
        self.spool = spool
        self.refuse_domain = refuse_domain.lower()
        self.refuse_data = refuse_data.lower()
        self.counter = 0
        self.lock = threading.Lock()

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower().endswith("@" + self.refuse_domain):
            refused = getattr(envelope, "refused", [])
            refused.append(address)
            envelope.refused = refused
            return "550 5.1.1 Recipient refused"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if any(a.lower() == self.refuse_data for a in envelope.rcpt_tos):
            return "554 5.7.1 Message refused"
        with self.lock:
            self.counter += 1
            name = "%d-%06d.json" % (time.time_ns(), self.counter)
        record = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": list(envelope.rcpt_tos),
            "refused": list(getattr(envelope, "refused", [])),
            "peer": "%s:%s" % tuple(session.peer[:2]),
            "tls": session.ssl is not None,
            "auth_user": session.auth_data if session.authenticated else None,
            "data": envelope.content.decode("utf-8", "surrogateescape")
            if isinstance(envelope.content, bytes) else envelope.content,
        }
        temporary = os.path.join(self.spool, "." + name + ".tmp")
        with open(temporary, "w", encoding="utf-8", errors="surrogateescape") as f:
            json.dump(record, f)
        os.replace(temporary, os.path.join(self.spool, name))
        return "250 Message accepted"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--spool", required=True)
    parser.add_argument("--user", default="sink")
    parser.add_argument("--password", default="sinkpass")
    parser.add_argument("--refuse-domain", default="refused.test")
    parser.add_argument("--refuse-data", default="reject-data@example.com")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    os.makedirs(args.spool, exist_ok=True)

    def authenticator(server, session, envelope, mechanism, auth_data):
        if isinstance(auth_data, LoginPassword) and auth_data.login.decode() == args.user \
                and auth_data.password.decode() == args.password:
            return AuthResult(success=True, auth_data=args.user)
        return AuthResult(success=False, handled=False)

    tls = None
    if args.cert and args.key:
        tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        tls.load_cert_chain(args.cert, args.key)

    # Plain AUTH and refused handshakes are what the tests want to see; aiosmtpd warns and logs
    # a trace for them.
    warnings.simplefilter("ignore")
    logging.getLogger("mail.log").setLevel(logging.CRITICAL + 1)
    port = args.port or free_port()
    controller = Controller(Sink(args.spool, args.refuse_domain, args.refuse_data), hostname="127.0.0.1",
                            port=port, authenticator=authenticator, auth_required=True,
                            auth_require_tls=False, tls_context=tls, decode_data=False)
    controller.start()
    print("PORT %d" % port, flush=True)

    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    while not stop.wait(1):
        pass
    controller.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
