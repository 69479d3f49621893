#!/usr/bin/env python3
"""A file-transfer server on loopback for the FTP tests.

Serves the folder given as its argument: the account "op" with the password "secret" may
read and write, the anonymous login only read. A second argument "tls" makes it offer
AUTH TLS with a self-signed certificate. Prints "PORT n" once listening and serves until
its input ends.
"""
import logging
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer
from self_signed import self_signed_files

logging.disable(logging.CRITICAL)
authorizer = DummyAuthorizer()
authorizer.add_user("op", "secret", sys.argv[1], perm="elradfmwMT")
authorizer.add_anonymous(sys.argv[1])
handler = FTPHandler
if sys.argv[2:] == ["tls"]:
    handler = TLS_FTPHandler
    handler.certfile, handler.keyfile = self_signed_files()
handler.authorizer = authorizer
server = FTPServer(("127.0.0.1", 0), handler)
threading.Thread(target=server.serve_forever, daemon=True).start()
print("PORT %d" % server.socket.getsockname()[1], flush=True)
sys.stdin.read()
server.close_all()
