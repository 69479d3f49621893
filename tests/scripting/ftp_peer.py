#!/usr/bin/env python3
"""A file-transfer server on loopback for the FTP tests.

Serves the folder given as its argument: the account "op" with the password "secret" may
read and write, the anonymous login only read. A second argument "tls" makes it offer
AUTH TLS with a self-signed certificate. Prints "PORT n" once listening and serves until
its input ends.
"""
import logging
import os
import subprocess
import sys
import tempfile
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer

logging.disable(logging.CRITICAL)
authorizer = DummyAuthorizer()
authorizer.add_user("op", "secret", sys.argv[1], perm="elradfmwMT")
authorizer.add_anonymous(sys.argv[1])
handler = FTPHandler
if sys.argv[2:] == ["tls"]:
    folder = tempfile.TemporaryDirectory()
    key, cert = os.path.join(folder.name, "key.pem"), os.path.join(folder.name, "cert.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-subj", "/CN=127.0.0.1", "-days", "1", "-keyout", key, "-out", cert],
                   check=True, capture_output=True)
    handler = TLS_FTPHandler
    handler.certfile, handler.keyfile = cert, key
handler.authorizer = authorizer
server = FTPServer(("127.0.0.1", 0), handler)
threading.Thread(target=server.serve_forever, daemon=True).start()
print("PORT %d" % server.socket.getsockname()[1], flush=True)
sys.stdin.read()
server.close_all()
