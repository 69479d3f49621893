#!/usr/bin/env python3
"""A web site over HTTPS on loopback for the feedback dialog's tests.

Makes its own certificate for 127.0.0.1, prints "PORT n" once listening, then "CERT path"
(the certificate to trust), then "GET path" for each request. Serves until its input ends:
  /tellUs.php  a page with links to /next.php, to another site and to /Done.php
  /next.php    a second page
  any other    404
"""
import http.server
import os
import ssl
import subprocess
import sys
import tempfile
import threading

PAGES = {
    "/tellUs.php": b'<html><body><p>Tell us what you think</p><a href="/next.php">next</a> '
                   b'<a href="https://elsewhere.example/x">away</a> <a href="/Done.php">send</a>'
                   b'<script>document.write("ran")</script></body></html>',
    "/next.php": b"<html><body><p>The second page</p></body></html>",
}


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        print("GET " + self.path, flush=True)
        body = PAGES.get(self.path)
        if body is None:
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def main():
    folder = tempfile.TemporaryDirectory()
    key, cert = os.path.join(folder.name, "key.pem"), os.path.join(folder.name, "cert.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-days", "1",
                    "-keyout", key, "-out", cert], check=True, capture_output=True)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("PORT %d" % server.server_address[1], flush=True)
    print("CERT " + cert, flush=True)
    sys.stdin.read()
    server.shutdown()


main()
