#!/usr/bin/env python3
"""TLS front for test servers: takes TLS connections on 127.0.0.1 and relays the
plain bytes to a backend port, so that a plain test server (which records the exact
request bytes) can be reached over HTTPS.

Usage: tls_front.py --cert server.pem --key server.key --backend PORT [--host HOST]

Prints the port it listens on as one line on stdout, then serves until its standard
input reaches end of file (the test closes the pipe or ends) or it is terminated.
Only the Python standard library is used.
"""

import argparse
import select
import socket
import ssl
import sys
import threading


def relay(tls_sock, backend):
    """Moves bytes both ways until the backend closes or the client is gone."""
    client_open = True
    try:
        while True:
            watched = [backend] + ([tls_sock] if client_open else [])
            readable, _, _ = select.select(watched, [], [], 1.0)
            if tls_sock in readable:
                try:
                    data = tls_sock.recv(65536)
                    while data and tls_sock.pending():
                        data += tls_sock.recv(tls_sock.pending())
                except (ssl.SSLError, OSError):
                    data = b""
                if data:
                    backend.sendall(data)
                else:
                    # The client is done sending; let the backend see end of file.
                    client_open = False
                    try:
                        backend.shutdown(socket.SHUT_WR)
                    except OSError:
                        pass
            if backend in readable:
                data = backend.recv(65536)
                if not data:
                    return
                try:
                    tls_sock.sendall(data)
                except (ssl.SSLError, OSError):
                    return
    except OSError:
        return


def serve_one(conn, context, backend_port):
    try:
        conn.settimeout(30)
        tls_sock = context.wrap_socket(conn, server_side=True)
        tls_sock.settimeout(None)
    except (ssl.SSLError, OSError):
        # A client that refuses the certificate ends here; the backend never hears of it.
        conn.close()
        return
    try:
        backend = socket.create_connection(("127.0.0.1", backend_port))
    except OSError:
        tls_sock.close()
        return
    try:
        relay(tls_sock, backend)
    finally:
        backend.close()
        try:
            tls_sock.close()
        except OSError:
            pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--backend", type=int, required=True)
    parser.add_argument("--host", default="127.0.0.1")
    args = parser.parse_args()

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)

    listener = socket.socket(socket.AF_INET6 if ":" in args.host else socket.AF_INET)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((args.host, 0))
    listener.listen(16)
    print(listener.getsockname()[1], flush=True)

    def accept_loop():
        while True:
            try:
                conn, _ = listener.accept()
            except OSError:
                return
            threading.Thread(target=serve_one, args=(conn, context, args.backend), daemon=True).start()

    threading.Thread(target=accept_loop, daemon=True).start()
    sys.stdin.read()


if __name__ == "__main__":
    main()
