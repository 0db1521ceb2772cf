#!/usr/bin/python3
"""A loopback HTTPS theme store for the download tests.

Usage: store_server.py CERT KEY ROOT NAME...
Listens on 127.0.0.1 once per NAME, on ports chosen by the system, and prints
"PORTS <port>..." on one line. Each listener serves from ROOT/NAME:
  <id>.body     the answer's body (a request for an id without .body or .head gets 404)
  <id>.head     the head to send instead of the default one (status line and headers, no
                blank line at the end); the default is 200 with the right Content-Length
  <id>.stall    send only this many bytes of the body, then hold the connection open
                until the file is removed (two minutes at most)
  <id>.linger   after the whole body, hold the connection open for this many seconds
Every request's path is appended to ROOT/NAME/requests.log.
"""
import os
import socket
import ssl
import sys
import threading
import time


def serve_connection(conn, folder):
    try:
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = conn.recv(4096)
            if not chunk:
                return
            head += chunk
        request_line = head.split(b"\r\n", 1)[0].decode("latin-1")
        path = request_line.split(" ")[1] if " " in request_line else ""
        with open(os.path.join(folder, "requests.log"), "a") as log:
            log.write(path + "\n")
        headers_log = os.path.join(folder, "headers.log")
        with open(headers_log, "ab") as log:
            log.write(head)

        name = path.rsplit("/", 1)[-1]
        if name.endswith(".sdpack"):
            name = name[: -len(".sdpack")]
        base = os.path.join(folder, name)
        body = b""
        if os.path.exists(base + ".body"):
            with open(base + ".body", "rb") as f:
                body = f.read()
        if os.path.exists(base + ".head"):
            with open(base + ".head", "rb") as f:
                answer_head = f.read()
        elif os.path.exists(base + ".body"):
            answer_head = b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\nConnection: close" % len(body)
        else:
            answer_head = b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close"
        conn.sendall(answer_head + b"\r\n\r\n")
        if os.path.exists(base + ".stall"):
            with open(base + ".stall") as f:
                count = int(f.read().strip() or "0")
            conn.sendall(body[:count])
            deadline = time.monotonic() + 120
            while os.path.exists(base + ".stall") and time.monotonic() < deadline:
                time.sleep(0.05)
            return
        conn.sendall(body)
        if os.path.exists(base + ".linger"):
            with open(base + ".linger") as f:
                time.sleep(float(f.read().strip()))
    except (OSError, ssl.SSLError):
        pass
    finally:
        try:
            conn.close()
        except OSError:
            pass


def listen(context, sock, folder):
    while True:
        raw, _ = sock.accept()

        def handle(raw=raw):
            try:
                conn = context.wrap_socket(raw, server_side=True)
            except (OSError, ssl.SSLError):
                raw.close()
                return
            serve_connection(conn, folder)

        threading.Thread(target=handle, daemon=True).start()


def main():
    cert, key, root = sys.argv[1:4]
    names = sys.argv[4:]
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    ports = []
    for name in names:
        folder = os.path.join(root, name)
        os.makedirs(folder, exist_ok=True)
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        sock.bind(("127.0.0.1", 0))
        sock.listen(64)
        ports.append(sock.getsockname()[1])
        threading.Thread(target=listen, args=(context, sock, folder), daemon=True).start()
    print("PORTS " + " ".join(str(p) for p in ports), flush=True)
    while True:
        time.sleep(3600)


if __name__ == "__main__":
    main()
