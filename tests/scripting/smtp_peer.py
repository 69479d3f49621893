#!/usr/bin/env python3
"""A mail server on loopback for the e-mail tests.

Prints "PORT n" once listening, then one JSON line per message it takes:
  {"from": envelope sender, "to": [recipients], "auth": "MECHANISM user" or "", "data": text}
The account "op" with the password "secret" logs in with LOGIN or PLAIN; any other is refused.
With the argument "tls" it offers STARTTLS with a self-signed certificate. Lines on its
input: "hold" makes the next message wait until "release" (it prints {"hold": true} at
once and {"holding": true} when the message has arrived); the server ends when its input
ends.
"""
import asyncio
import json
import logging
import ssl
import sys
import threading
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword
from self_signed import self_signed_files

warnings.simplefilter("ignore", DeprecationWarning)
# A client that refuses the certificate ends the handshake; that is no fault here.
logging.disable(logging.CRITICAL)


class State:
    hold = False
    released = None


def authenticate(server, session, envelope, mechanism, data):
    ok = isinstance(data, LoginPassword) and data.login == b"op" and data.password == b"secret"
    if ok:
        session.mechanism_used = "%s %s" % (mechanism, data.login.decode())
    # Not handled: the server answers 535 itself.
    return AuthResult(success=ok, handled=ok)


class Handler:
    async def handle_DATA(self, server, session, envelope):
        if State.hold:
            State.hold = False
            print(json.dumps({"holding": True}), flush=True)
            await State.released.wait()
        print(json.dumps({
            "from": envelope.mail_from,
            "to": envelope.rcpt_tos,
            "auth": getattr(session, "mechanism_used", ""),
            "data": envelope.content.decode("latin-1"),
        }), flush=True)
        return "250 OK"


def self_signed_context():
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(*self_signed_files())
    return context


async def main():
    loop = asyncio.get_running_loop()
    context = self_signed_context() if sys.argv[1:] == ["tls"] else None
    State.released = asyncio.Event()
    server = await loop.create_server(
        lambda: SMTP(Handler(), authenticator=authenticate, auth_require_tls=False, hostname="peer",
                     tls_context=context),
        "127.0.0.1", 0)
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
    ended = asyncio.Event()

    def read_input():
        for line in sys.stdin:
            word = line.strip()
            if word == "hold":
                State.hold = True
                loop.call_soon_threadsafe(State.released.clear)
                # Said once the next message will wait, so a test sends only after it.
                print(json.dumps({"hold": True}), flush=True)
            elif word == "release":
                loop.call_soon_threadsafe(State.released.set)
        loop.call_soon_threadsafe(ended.set)

    threading.Thread(target=read_input, daemon=True).start()
    await ended.wait()
    server.close()


asyncio.run(main())
