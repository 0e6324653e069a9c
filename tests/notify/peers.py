#!/usr/bin/python3
"""The peers the notification tests send to: an SMTP server (Debian's python3-aiosmtpd) and an
HTTP(S) receiver. Each listens on 127.0.0.1, prints "ready PORT" once it takes connections, and
writes every message it accepts into DIR as a file of its own (NNNN.eml with NNNN.json beside
it for mail, NNNN.json for the hook), numbered on from what DIR already holds, so that a peer
stopped and started again on the same port goes on counting. It ends on SIGTERM or when its
standard input closes.

  peers.py smtp DIR [--port N] [--cert FILE --key FILE] [--implicit-tls]
                    [--user NAME --password WORD] [--auth LOGIN|PLAIN]
  peers.py http DIR [--port N] [--cert FILE --key FILE] [--status N] [--token WORD]
"""

import argparse
import asyncio
import base64
import email
import email.header
import email.policy
import json
import os
import signal
import ssl
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

counter_lock = threading.Lock()


def next_number(folder):
    with counter_lock:
        numbers = [int(name.split(".")[0]) for name in os.listdir(folder)
                   if name.split(".")[0].isdigit()]
        number = max(numbers, default=0) + 1
        # Claimed at once, so two messages never share a number.
        open(os.path.join(folder, "%04d.claim" % number), "w").close()
        return number


def write_atomic(path, data):
    with open(path + ".tmp", "wb") as f:
        f.write(data)
        f.flush()
        os.fsync(f.fileno())
    os.rename(path + ".tmp", path)


def tls_context(args):
    if not args.cert:
        return None
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(args.cert, args.key)
    return context


def serve_smtp(args):
    from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

    class Handler:
        async def handle_DATA(self, server, session, envelope):
            number = next_number(args.dir)
            # Read back by Python's own e-mail parser: the subject's encoded words and the
            # body's transfer encoding are undone by code that is not the station's.
            message = email.message_from_bytes(envelope.original_content,
                                               policy=email.policy.default)
            meta = {
                "subject": str(message["Subject"]),
                "body": message.get_content(),
                "headers": {k: str(v) for k, v in message.items()},
                "charset": message.get_content_charset(),
                "from": envelope.mail_from,
                "to": envelope.rcpt_tos,
                # After STARTTLS, or from the first byte: the transport itself tells.
                "tls": server.transport.get_extra_info("ssl_object") is not None,
                "auth": getattr(session, "mechanism", None),
                "login": getattr(session, "login", None),
            }
            write_atomic(os.path.join(args.dir, "%04d.eml" % number), envelope.original_content)
            write_atomic(os.path.join(args.dir, "%04d.json" % number), json.dumps(meta).encode())
            return "250 2.0.0 OK queued as %04d" % number

    def authenticator(server, session, envelope, mechanism, auth_data):
        if not isinstance(auth_data, LoginPassword):
            return AuthResult(success=False, handled=False)
        ok = (auth_data.login.decode() == args.user and
              auth_data.password.decode() == args.password)
        if ok:
            session.mechanism = mechanism
            session.login = auth_data.login.decode()
        return AuthResult(success=ok, handled=False)

    context = tls_context(args)
    excluded = []
    if args.auth == "LOGIN":
        excluded = ["PLAIN"]
    elif args.auth == "PLAIN":
        excluded = ["LOGIN"]

    def factory():
        return SMTP(Handler(), hostname="peers.test",
                    tls_context=None if args.implicit_tls else context,
                    require_starttls=bool(context) and not args.implicit_tls,
                    authenticator=authenticator if args.user else None,
                    auth_required=bool(args.user),
                    auth_require_tls=bool(context) and not args.implicit_tls,
                    auth_exclude_mechanism=excluded,
                    decode_data=False)

    async def main():
        loop = asyncio.get_running_loop()
        server = await loop.create_server(
            factory, "127.0.0.1", args.port,
            ssl=context if args.implicit_tls else None, reuse_address=True)
        print("ready %d" % server.sockets[0].getsockname()[1], flush=True)
        stop = asyncio.Event()
        loop.add_signal_handler(signal.SIGTERM, stop.set)
        loop.add_reader(sys.stdin.fileno(),
                        lambda: stop.set() if not os.read(sys.stdin.fileno(), 4096) else None)
        await stop.wait()
        server.close()

    asyncio.run(main())


def serve_http(args):
    class Receiver(BaseHTTPRequestHandler):
        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(length)
            if args.token and self.headers.get("Authorization") != "Bearer " + args.token:
                self.send_response(401)
                self.end_headers()
                self.wfile.write(b'{"error":"unauthorized"}')
                return
            if args.status < 300:
                number = next_number(args.dir)
                headers = {k: v for k, v in self.headers.items()}
                if "Title" in headers:
                    # ntfy's way: RFC 2047 encoded words, undone by Python's own code.
                    headers["Title-Decoded"] = str(email.header.make_header(
                        email.header.decode_header(headers["Title"])))
                record = {
                    "path": self.path,
                    "headers": headers,
                    "body": base64.b64encode(body).decode(),
                }
                write_atomic(os.path.join(args.dir, "%04d.json" % number),
                             json.dumps(record).encode())
            self.send_response(args.status)
            self.send_header("Content-Type", "application/json")
            self.end_headers()
            self.wfile.write(b'{"ok":true}' if args.status < 300 else b'{"error":"busy"}')

        def log_message(self, *_):
            pass

    ThreadingHTTPServer.allow_reuse_address = True
    server = ThreadingHTTPServer(("127.0.0.1", args.port), Receiver)
    context = tls_context(args)
    if context:
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("ready %d" % server.server_address[1], flush=True)
    signal.signal(signal.SIGTERM, lambda *_: threading.Thread(target=server.shutdown).start())
    threading.Thread(target=lambda: (sys.stdin.read(), server.shutdown()), daemon=True).start()
    server.serve_forever()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kind", choices=["smtp", "http"])
    parser.add_argument("dir")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--implicit-tls", action="store_true")
    parser.add_argument("--user")
    parser.add_argument("--password")
    parser.add_argument("--auth", choices=["LOGIN", "PLAIN"])
    parser.add_argument("--status", type=int, default=200)
    parser.add_argument("--token")
    args = parser.parse_args()
    os.makedirs(args.dir, exist_ok=True)
    if args.kind == "smtp":
        serve_smtp(args)
    else:
        serve_http(args)


if __name__ == "__main__":
    main()
