#!/usr/bin/env python3
"""A POP3 server on loopback for the POP3 tests.

Argument "empty" serves an empty mailbox, else three messages; argument "tls" also offers
STLS with a self-signed certificate. The account is "op" with the password "secret".
Prints "PORT n" once listening, then "CMD <command line>" for each command it receives
(before it answers) and "END TLS refused" when a TLS handshake fails, and serves until its
input ends.
"""
import socket
import ssl
import sys
import threading

from self_signed import self_signed_files

MESSAGES = [] if sys.argv[1:] == ["empty"] else [
    b"From: Ann <ann@example.com>\r\nTo: op@example.com\r\nCC: cat@example.com\r\n"
    b"Subject: one\r\n  folded\r\nDate: Mon, 14 Dec 2026 05:00:00 +0000\r\n\r\nbody one\r\n",
    b"Sender: sender@example.com\r\nSubject: two\r\n\r\n.dotted line\r\nlast\r\n",
    b"Subject: three\r\nX-Note: no empty line",
]

TLS = None
if sys.argv[1:] == ["tls"]:
    TLS = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    TLS.load_cert_chain(*self_signed_files())


def serve(connection):
    stream = connection.makefile("rb")

    def send(text):
        connection.sendall(text if isinstance(text, bytes) else text.encode())

    def multi(data):
        lines = data.split(b"\r\n")
        body = b"".join((b"." + l if l.startswith(b".") else l) + b"\r\n" for l in lines)
        send(b"+OK\r\n" + body + b".\r\n")

    def message(argument):
        try:
            n = int(argument)
            return MESSAGES[n - 1] if n >= 1 else None
        except (ValueError, IndexError):
            return None

    send("+OK ready\r\n")
    while True:
        raw = stream.readline()
        if not raw:
            break
        line = raw.decode().rstrip("\r\n")
        print("CMD " + line, flush=True)
        word, _, rest = line.partition(" ")
        word = word.upper()
        if word == "CAPA":
            send("+OK\r\nUSER\r\n" + ("STLS\r\n" if TLS else "") + ".\r\n")
        elif word == "STLS" and TLS:
            send("+OK begin TLS\r\n")
            try:
                connection = TLS.wrap_socket(connection, server_side=True)
            except (ssl.SSLError, OSError):
                print("END TLS refused", flush=True)
                break
            stream = connection.makefile("rb")
        elif word == "USER":
            send("+OK\r\n")
        elif word == "PASS":
            send("+OK logged in\r\n" if rest == "secret" else "-ERR wrong password\r\n")
        elif word == "NOOP":
            send("+OK\r\n")
        elif word == "STAT":
            send("+OK %d %d\r\n" % (len(MESSAGES), sum(len(m) for m in MESSAGES)))
        elif word == "LIST":
            send("+OK\r\n" + "".join("%d %d\r\n" % (i + 1, len(m)) for i, m in enumerate(MESSAGES)) + ".\r\n")
        elif word in ("RETR", "TOP"):
            text = message(rest.split(" ")[0])
            if text is None:
                send("-ERR no such message\r\n")
            else:
                if word == "TOP":
                    text = text.split(b"\r\n\r\n")[0] + b"\r\n"
                multi(text.rstrip(b"\r\n"))
        elif word == "DELE":
            send("+OK deleted\r\n" if message(rest) is not None else "-ERR no such message\r\n")
        elif word == "QUIT":
            send("+OK bye\r\n")
            break
        else:
            send("-ERR unknown command\r\n")
    connection.close()


listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(4)
print("PORT %d" % listener.getsockname()[1], flush=True)


def accept():
    while True:
        try:
            connection, _ = listener.accept()
        except OSError:
            return
        threading.Thread(target=serve, args=(connection,), daemon=True).start()


threading.Thread(target=accept, daemon=True).start()
sys.stdin.read()
listener.close()
