#!/usr/bin/env python3
"""Listens with TLS on the given loopback ports and logs, one line each, every connection, every
handshake the client refused, and every request line that arrived over an accepted handshake.

usage: tls_listener.py CERT KEY LOG PORT...
"""
import socket
import ssl
import sys
import threading

cert, key, log_path, *ports = sys.argv[1:]
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
log = open(log_path, "a", buffering=1)
lock = threading.Lock()


def record(line):
    with lock:
        log.write(line + "\n")


def serve(connection, port):
    record(f"connect {port}")
    connection.settimeout(10)
    try:
        with context.wrap_socket(connection, server_side=True) as tls:
            request = tls.recv(4096).split(b"\r\n", 1)[0].decode(errors="replace")
            record(f"request {port} {request}")
            tls.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
    except (ssl.SSLError, OSError) as error:
        record(f"refused {port} {error}")


def accept(server, port):
    while True:
        connection, _ = server.accept()
        threading.Thread(target=serve, args=(connection, port), daemon=True).start()


servers = [(socket.create_server(("127.0.0.1", int(port))), port) for port in ports]
for server, port in servers[1:]:
    threading.Thread(target=accept, args=(server, port), daemon=True).start()
record("listening")
accept(*servers[0])
