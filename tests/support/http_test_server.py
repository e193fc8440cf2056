#!/usr/bin/env python3
"""A small HTTP server for the tests: it plays the matchmaking service, the update service and a
download mirror on 127.0.0.1 (on ::1 with --ipv6). It prints "PORT <n>" once it listens and
serves until stopped.

Paths:
  /hello                 "hello world" (text/plain, with a length)
  /chunked               the same text in chunked transfer encoding
  /bytes/<n>             n bytes of a fixed pattern (byte i is i % 251); honours "Range: bytes=k-"
  /files/<name>          the file <name> of --files (a folder), with ranges; 404 when missing
  /status/<code>         an empty answer with that status
  /stall/<seconds>       headers and a few bytes, then silence for that long
  /drip/<n>/<ms>         n bytes announced, one sent every ms milliseconds (a service that
                         keeps a connection alive without ever finishing)
  /redirect/<n>          n redirects, then the text of /hello
  /moved/<path>          a redirect to /<path> whose own answer has a body (and its length)
  /loop                  a redirect to itself, for ever
  /echo                  JSON of the request: method, path, query, headers, form fields and
                         the document of a "data" field
  /say?t=<text>          the text as text/plain
  /log                   JSON list of every earlier request (method, path, fields, document);
                         /log?clear=1 empties the list (and the login polls) after answering
  /mm<mode>/<query>      the matchmaking service; <mode> "" answers well, "-garbage" answers
                         broken JSON, "-empty" an empty object, "-text" text/plain,
                         "-charset" JSON with a charset parameter,
                         "-error" status 500, "-stall" never answers within the client's time,
                         "-loop" redirects every query to itself; "-huge" answers the polls of
                         the login of "player" (and "ccc") with 9 MB of JSON, "-slowticket" answers "ccc" a
                         byte every 5 seconds; the client's "clogin" and "ccc" are played as
                         client_login says
"""

import argparse
import base64
import json
import os
import socket
import sys
import threading
import time
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

LOG = []
LOG_LOCK = threading.Lock()

GOOD_AUTHKEY = "test-auth-key"
SERVER_SESSION = 4242
CLIENT_PASSWORD = "secret"
CLIENT_HANDLES = {"player": 77, "patient": 78, "slowpoke": 79, "many": 80}
CLIENT_SESSION = 5150
CLIENT_TICKET = 31337
POLLS = {}
PATTERN_MOD = 251


def parse_multipart(body, content_type):
    """Returns the form fields of a multipart/form-data body as a dict of text."""
    boundary = None
    for param in content_type.split(";")[1:]:
        key, _, value = param.strip().partition("=")
        if key == "boundary":
            boundary = value.strip('"')
    if not boundary:
        return {}
    fields = {}
    delimiter = b"--" + boundary.encode()
    for part in body.split(delimiter)[1:]:
        if part.startswith(b"--"):
            break
        head, _, data = part.partition(b"\r\n\r\n")
        if data.endswith(b"\r\n"):
            data = data[:-2]
        name = None
        for line in head.decode("latin-1").split("\r\n"):
            if line.lower().startswith("content-disposition:"):
                for item in line.split(";"):
                    k, _, v = item.strip().partition("=")
                    if k == "name":
                        name = v.strip('"')
        if name is not None:
            fields[name] = data.decode("latin-1")
    return fields


def decode_document(data):
    """The JSON document carried by a "data" field: Base64 (URL-safe), zlib, JSON."""
    try:
        return json.loads(zlib.decompress(base64.urlsafe_b64decode(data)).decode("utf-8"))
    except Exception as exc:  # the test sees what went wrong
        return {"undecodable": str(exc)}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    files_dir = None

    def log_message(self, fmt, *args):
        pass

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def send(self, code, body=b"", ctype="text/plain", extra=None):
        self.send_response(code)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        for k, v in (extra or {}).items():
            self.send_header(k, v)
        self.end_headers()
        if body and self.command != "HEAD":
            self.wfile.write(body)

    def send_json(self, obj):
        self.send(200, json.dumps(obj).encode(), "application/json")

    def send_ranged(self, data):
        start = 0
        rng = self.headers.get("Range")
        if rng and rng.startswith("bytes="):
            start = int(rng[6:].split("-")[0] or 0)
        if start > len(data):
            self.send(416)
            return
        if start:
            extra = {"Content-Range": "bytes %d-%d/%d" % (start, len(data) - 1, len(data))}
            self.send(206, data[start:], "application/octet-stream", extra)
        else:
            self.send(200, data, "application/octet-stream")

    def record(self, fields):
        entry = {"method": self.command, "path": self.path, "fields": fields}
        if "data" in fields:
            entry["document"] = decode_document(fields["data"])
        with LOG_LOCK:
            LOG.append(entry)

    def handle_any(self):
        url = urlsplit(self.path)
        path = url.path
        body = self.read_body() if self.command == "POST" else b""
        fields = {}
        ctype = self.headers.get("Content-Type") or ""
        if ctype.startswith("multipart/form-data"):
            fields = parse_multipart(body, ctype)
        elif body:
            fields = {k: v[0] for k, v in parse_qs(body.decode("latin-1")).items()}
        if path != "/log":
            self.record(fields)

        parts = path.strip("/").split("/")
        head = parts[0]
        if path == "/hello":
            self.send(200, b"hello world")
        elif path == "/chunked":
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for piece in (b"hello ", b"world"):
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.write(b"0\r\n\r\n")
        elif head == "bytes" and len(parts) == 2:
            n = int(parts[1])
            self.send_ranged(bytes(i % PATTERN_MOD for i in range(n)))
        elif head == "files" and len(parts) >= 2 and Handler.files_dir:
            name = os.path.normpath("/".join(parts[1:]))
            full = os.path.join(Handler.files_dir, name)
            if name.startswith("..") or not os.path.isfile(full):
                self.send(404)
            else:
                with open(full, "rb") as f:
                    self.send_ranged(f.read())
        elif head == "status" and len(parts) == 2:
            self.send(int(parts[1]))
        elif head == "stall" and len(parts) == 2:
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"stall")
            self.wfile.flush()
            time.sleep(float(parts[1]))
            self.close_connection = True
        elif head == "drip" and len(parts) == 3:
            self.drip(int(parts[1]), float(parts[2]) / 1000.0)
        elif path == "/loop":
            self.send(302, b"", "text/plain", {"Location": "/loop"})
        elif head == "redirect" and len(parts) == 2:
            n = int(parts[1])
            if n <= 0:
                self.send(200, b"hello world")
            else:
                self.send(302, b"", "text/plain", {"Location": "/redirect/%d" % (n - 1)})
        elif head == "moved" and len(parts) >= 2:
            target = "/" + "/".join(parts[1:])
            self.send(302, ("moved to %s" % target).encode(), "text/plain", {"Location": target})
        elif path == "/echo":
            answer = {"method": self.command, "path": url.path, "query": url.query,
                      "headers": dict(self.headers.items()), "fields": fields}
            if "data" in fields:
                answer["document"] = decode_document(fields["data"])
            self.send_json(answer)
        elif path == "/say":
            text = parse_qs(url.query, keep_blank_values=True, encoding="latin-1").get("t", [""])[0]
            self.send(200, text.encode("latin-1"))
        elif path == "/log":
            with LOG_LOCK:
                self.send_json(LOG)
                if "clear" in url.query:
                    LOG.clear()
                    POLLS.clear()
        elif head.startswith("mm") and len(parts) == 2:
            self.matchmaking(head[2:], parts[1], fields)
        else:
            self.send(404)

    def drip(self, count, interval, ctype="text/plain"):
        self.send_response(200)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(count))
        self.end_headers()
        try:
            for _ in range(count):
                self.wfile.write(b" ")
                self.wfile.flush()
                time.sleep(interval)
        except OSError:
            pass  # the client gave up, as it should
        self.close_connection = True

    def huge(self):
        """9 MB of JSON; the writes stop when the client ends the transfer."""
        size = 9 * 1024 * 1024
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(size))
        self.end_headers()
        piece = b" " * 65536
        try:
            for _ in range(size // len(piece)):
                self.wfile.write(piece)
        except OSError:
            pass
        self.close_connection = True

    def matchmaking(self, mode, query, fields):
        if mode == "-loop":
            self.send(302, b"", "text/plain", {"Location": self.path})
        elif mode == "-huge" and (query == "ccc" or (query == "clogin" and fields.get("handle") == "77")):
            self.huge()
        elif mode == "-slowticket" and query == "ccc":
            self.drip(1000, 5.0, "application/json")
        elif mode in ("-huge", "-slowticket"):
            self.send_json(self.answer(query, fields))
        elif mode == "-garbage":
            self.send(200, b'{"id": 12, "login": ', "application/json")
        elif mode == "-empty":
            self.send_json({})
        elif mode == "-text":
            self.send(200, b'{"id": 12}', "text/plain")
        elif mode == "-charset":
            self.send(200, b'{"id": 12}', "application/json; charset=utf-8")
        elif mode == "-error":
            self.send(500, b"internal error")
        elif mode == "-stall":
            time.sleep(5)
            self.send_json({})
        elif mode == "":
            self.send_json(self.answer(query, fields))
        else:
            self.send(404)

    @staticmethod
    def answer(query, fields):
        if query == "slogin":
            return {"id": SERVER_SESSION if fields.get("authkey") == GOOD_AUTHKEY else 0}
        if query == "scc":
            session = int(fields.get("csession") or 0)
            ticket = int(fields.get("cticket") or 0)
            if int(fields.get("ssession") or 0) != SERVER_SESSION or ticket == 0:
                return {"id": 0}
            # Ticket 2 claims another session, as a service that disagrees would.
            return {"id": session + 1 if ticket == 2 else session, "login": "player%d" % session,
                    "ratings": [{"gametype": "dm", "rating": 12.5, "deviation": 2.25},
                                {"gametype": "ctf", "rating": 30, "deviation": 1}]}
        if query == "smuuid":
            return {"uuid": "0123456789abcdef0123456789abcdef0123"}
        if query == "clogin":
            return Handler.client_login(fields)
        if query == "ccc":
            if int(fields.get("csession") or 0) != CLIENT_SESSION:
                return {"ticket": 0}
            return {"ticket": CLIENT_TICKET, "saddr": fields.get("saddr", "")}
        return {"ok": 1}

    @staticmethod
    def client_login(fields):
        """The client's two-step login: step 1 ("login", "passwd") gives a handle to poll with;
        step 2 ("handle") gives the session. User "player" (password "secret") is logged in at
        the first poll, "patient" at the second; "slowpoke" is never ready; "many" gets 100
        ratings; a wrong password is refused at step 1."""
        if "handle" not in fields:
            user = fields.get("login", "")
            if fields.get("passwd") != CLIENT_PASSWORD or user not in CLIENT_HANDLES:
                return {"ready": 0, "id": 0}
            return {"ready": -1, "id": 0, "handle": CLIENT_HANDLES[user]}
        handle = int(fields.get("handle") or 0)
        with LOG_LOCK:
            POLLS[handle] = POLLS.get(handle, 0) + 1
            polls = POLLS[handle]
        user = {v: k for k, v in CLIENT_HANDLES.items()}.get(handle)
        if user == "slowpoke" or (user == "patient" and polls < 2) or user is None:
            return {"ready": 1, "id": 0}
        ratings = [{"gametype": "dm", "rating": 12.5, "deviation": 2.25},
                   {"gametype": "ctf", "rating": 30, "deviation": 1},
                   {"gametype": "dm", "rating": 14, "deviation": 2}]
        if user == "many":
            ratings = [{"gametype": "gt%d" % i, "rating": i, "deviation": 1} for i in range(100)]
        return {"ready": 2, "id": CLIENT_SESSION, "ratings": ratings,
                "profile_url": "http://profiles.test/player",
                "profile_url_rml": "http://profiles.test/player.rml"}

    def do_GET(self):
        self.handle_any()

    def do_POST(self):
        self.handle_any()

    def do_HEAD(self):
        self.handle_any()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--files", default=None)
    parser.add_argument("--ipv6", action="store_true")
    args = parser.parse_args()
    Handler.files_dir = args.files
    if args.ipv6:
        ThreadingHTTPServer.address_family = socket.AF_INET6
    server = ThreadingHTTPServer(("::1" if args.ipv6 else "127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    print("PORT %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
