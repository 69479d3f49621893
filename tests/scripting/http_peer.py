#!/usr/bin/env python3
"""A web server on loopback for the HTTP tests.

Prints "PORT n" once listening and serves until its input ends:
  /missing  404
  /moved    302 to /crlf
  /secure   302 to https:// on this server's own port
  /local    302 to file:///etc/passwd
  /crlf     "one\\r\\ntwo\\n"
  any other "path=<the request path as it arrived>\\nend" (no line end after "end")
"""
import http.server
import sys
import threading


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path == "/missing":
            self.send_error(404)
            return
        targets = {
            "/moved": "/crlf",
            "/secure": "https://127.0.0.1:%d/crlf" % self.server.server_address[1],
            "/local": "file:///etc/passwd",
        }
        if self.path in targets:
            self.send_response(302)
            self.send_header("Location", targets[self.path])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        body = b"one\r\ntwo\n" if self.path == "/crlf" else ("path=" + self.path + "\nend").encode()
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
threading.Thread(target=server.serve_forever, daemon=True).start()
print("PORT %d" % server.server_address[1], flush=True)
sys.stdin.read()
server.shutdown()
