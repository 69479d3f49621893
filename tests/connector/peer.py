#!/usr/bin/env python3
"""A TLS peer on loopback for the connector tests.

Usage: peer.py CERT KEY [DELAY]. Prints "PORT n" once listening. Each request received is
written to stdout as one JSON line {"raw": hex of the bytes as they arrived}. The
replies are taken, in order, from JSON lines on stdin, each acknowledged with a line
"QUEUED" once it is waiting (so that a test knows its reply is there before it sends):
  {"status": 200, "reason": "OK", "body": "...", "gzip": false, "delay": 0}
and, when none is waiting, {"status":0} with status 200 is sent after DELAY seconds. "nobody": true sends
no Content-Length and no body. "hold": true keeps the reply back until a line {"release": true}
arrives, acknowledged with "QUEUED" as well. End of stdin ends the peer.
"""
import gzip
import json
import os
import queue
import socket
import ssl
import sys
import threading
import time

replies = queue.Queue()
released = threading.Semaphore(0)
DEFAULT_DELAY = float(sys.argv[3]) if len(sys.argv) > 3 else 0
out_lock = threading.Lock()


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(65536)
        if not chunk:
            return data
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip())
    while len(body) < length:
        chunk = conn.recv(65536)
        if not chunk:
            break
        body += chunk
    return head + b"\r\n\r\n" + body


def serve(conn):
    try:
        raw = read_request(conn)
        with out_lock:
            sys.stdout.write(json.dumps({"raw": raw.hex()}) + "\n")
            sys.stdout.flush()
        try:
            reply = replies.get_nowait()
        except queue.Empty:
            reply = {"delay": DEFAULT_DELAY}
        if reply.get("delay"):
            time.sleep(reply["delay"])
        if reply.get("hold"):
            released.acquire()
        status = reply.get("status", 200)
        reason = reply.get("reason", "OK")
        body = reply.get("body", '{"status":0}').encode("latin-1")
        headers = ["Connection: close"]
        if reply.get("gzip"):
            body = gzip.compress(body)
            headers.append("Content-Encoding: gzip")
        if not reply.get("nobody"):
            headers.append("Content-Length: %d" % len(body))
        else:
            body = b""
            headers.append("Content-Length: 0")
        response = ("HTTP/1.1 %d %s\r\n" % (status, reason)).encode() + \
            "".join(h + "\r\n" for h in headers).encode() + b"\r\n" + body
        conn.sendall(response)
    except (OSError, ssl.SSLError):
        pass
    finally:
        try:
            conn.close()
        except OSError:
            pass


def read_replies():
    for line in sys.stdin:
        line = line.strip()
        if line:
            value = json.loads(line)
            if value.get("release"):
                released.release()
            else:
                replies.put(value)
            with out_lock:
                sys.stdout.write("QUEUED\n")
                sys.stdout.flush()
    os._exit(0)


def main():
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[1], sys.argv[2])
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    threading.Thread(target=read_replies, daemon=True).start()
    sys.stdout.write("PORT %d\n" % listener.getsockname()[1])
    sys.stdout.flush()
    while True:
        conn, _ = listener.accept()
        try:
            tls = context.wrap_socket(conn, server_side=True)
        except (OSError, ssl.SSLError):
            conn.close()
            continue
        threading.Thread(target=serve, args=(tls,), daemon=True).start()


if __name__ == "__main__":
    main()
