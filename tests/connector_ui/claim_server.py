#!/usr/bin/env python3
"""The cloud service's claim pages over TLS on loopback, for the connect window tests.

Usage: claim_server.py CERT KEY MODE. Prints "PORT n" once listening, then one line
"GET <host header> <path>" per request. MODE "claim": the claim page tries "about:blank",
then goes to "finish.do" on another host name of this server ("localhost"), which leads on
to "finish.do?uuid=GOOD-ID&x=1" on the claim page's host; the finish page goes on to
"done.do". MODE "stay": the claim page stays. End of stdin ends the server.
"""
import http.server
import ssl
import sys
import threading

CERT, KEY, MODE = sys.argv[1], sys.argv[2], sys.argv[3]
PORT = 0


def page(title, script=""):
    return ("<html><head><title>%s</title></head><body>%s<script>%s</script></body></html>"
            % (title, title, script)).encode()


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        host = self.headers.get("Host", "")
        sys.stdout.write("GET %s %s\n" % (host, self.path))
        sys.stdout.flush()
        path = self.path.split("?")[0]
        if path == "/qkv/embed/intro.do" and MODE == "claim":
            body = page("claim", "location.href='about:blank';"
                        "location.href='https://localhost:%d/qkv/finish.do?uuid=THEIRS';" % PORT)
        elif path == "/qkv/embed/intro.do":
            body = page("claim")
        elif path == "/qkv/finish.do":
            body = page("elsewhere", "location.href='https://127.0.0.1:%d/qkv/finish.do?uuid=GOOD-ID&x=1';" % PORT)
        elif path == "/qkv/embed/kelvara.html":
            body = page("finished", "location.href='/qkv/embed/done.do';")
        else:
            body = page("other")
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(CERT, KEY)
server.socket = context.wrap_socket(server.socket, server_side=True)
PORT = server.server_address[1]
sys.stdout.write("PORT %d\n" % PORT)
sys.stdout.flush()
threading.Thread(target=server.serve_forever, daemon=True).start()
sys.stdin.read()
server.shutdown()
