#!/usr/bin/python3
"""A small HTTP(S) server for tests, Python 3 standard library only.

Serves the files of a fixture folder by their path, and a few special paths:
  /status/<code>[/...]    answers with that status and a short body
  /redirect               302 to /index.xml (a client must not follow it)
  /slow?seconds=<n>       waits n seconds, then answers 200
  /cp1250                 a Polish text in Windows-1250, charset in Content-Type
  /iso8859-2              the same text in ISO-8859-2
  /echo/...               answers with the raw request path (as sent, still percent-encoded)
  /headers                answers with the request's headers, one "Name: value" a line
  /slow/...               waits 3 seconds, then answers 200 (a silent server behind any path)
  /talv.php               the central member check: answers from the fixture folder's talv/answers.txt
                          by mode and decoded value (an empty list when nothing matches); the raw
                          query of every call is kept
  /talv.log               the raw queries /talv.php received, one a line
  /requests.log           every request received before it (path and query as sent), one a line
A path <p> with a file <p>.answers in the fixture folder is answered by query: each line of that
file is "<part of the query>\t<file>[\t<status>]" ("*" stands for any query), the first line whose
part is in the raw query wins; the file "@slow" waits 3 seconds first, and the body is sent as
"text/xml; charset=utf-8" whatever its bytes are.
A missing file <name> with a file <name>.truncated beside it is answered with that file's bytes
under a Content-Length twice as long, then the connection closes (a cut download).

Started with --port 0 it takes a free port on 127.0.0.1 and prints "PORT <n>" on its first line.
With --cert and --key it speaks HTTPS.
"""
import argparse
import mimetypes
import os
import ssl
import sys
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

POLISH = "Zażółć gęślą jaźń - ŻÓŁW\n"


EMPTY_LIST = b'<?xml version="1.0" encoding="windows-1250"?>\n<lista></lista>\n'


class Handler(BaseHTTPRequestHandler):
    root = "."
    talv_queries = []
    requests = []
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def answer(self, status, body, content_type="text/plain; charset=utf-8", extra=None):
        try:
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            for name, value in (extra or {}).items():
                self.send_header(name, value)
            self.end_headers()
            self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def do_GET(self):
        parsed = urllib.parse.urlsplit(self.path)
        path = parsed.path
        query = urllib.parse.parse_qs(parsed.query)
        if path == "/requests.log":
            self.answer(200, "".join(r + "\n" for r in Handler.requests).encode("ascii"))
            return
        Handler.requests.append(self.path)
        if self.answer_by_query(path, parsed.query):
            return
        if path.startswith("/status/"):
            code = int(path.split("/")[2])
            self.answer(code, ("status %d\n" % code).encode())
        elif path == "/redirect":
            self.answer(302, b"moved\n", extra={"Location": "/index.xml"})
        elif path.startswith("/slow/"):
            time.sleep(3)
            self.answer(200, b"late\n")
        elif path == "/talv.php":
            self.talv(parsed.query)
        elif path == "/talv.log":
            self.answer(200, "".join(q + "\n" for q in Handler.talv_queries).encode("ascii"))
        elif path == "/slow":
            time.sleep(float(query.get("seconds", ["3"])[0]))
            self.answer(200, b"late\n")
        elif path == "/cp1250":
            self.answer(200, POLISH.encode("cp1250"), "text/plain; charset=windows-1250")
        elif path == "/iso8859-2":
            self.answer(200, POLISH.encode("iso8859-2"), 'text/plain; charset="ISO-8859-2"')
        elif path == "/headers":
            self.answer(200, "".join("%s: %s\n" % kv for kv in self.headers.items()).encode("latin-1"))
        elif path.startswith("/echo/"):
            self.answer(200, self.path.encode("ascii"))
        else:
            self.serve_file(path)

    def talv(self, raw_query):
        """The values arrive percent-encoded from Windows-1250 bytes, as the central script reads them."""
        Handler.talv_queries.append(raw_query)
        values = urllib.parse.parse_qs(raw_query, keep_blank_values=True, encoding="cp1250")
        first = lambda name: values.get(name, [""])[0]
        if "sOptions[Pesel]" in values:
            key = "pesel:" + first("sOptions[Pesel]")
        else:
            key = "name:" + first("sOptions[Nazwisko]") + "|" + first("sOptions[Imie]")
        key = first("mode") + ":" + key
        answers = os.path.join(self.root, "talv", "answers.txt")
        chosen = None
        if os.path.isfile(answers):
            with open(answers, encoding="utf-8") as f:
                for line in f:
                    parts = line.rstrip("\n").split("\t")
                    if len(parts) == 2 and parts[0] == key:
                        chosen = parts[1]
                        break
        if chosen is None:
            self.answer(200, EMPTY_LIST, "text/xml")
            return
        with open(os.path.join(self.root, "talv", chosen), "rb") as f:
            body = f.read()
        # A ".utf8.xml" answer declares its charset in the header; the others only in their prolog, if at all.
        self.answer(200, body, "text/xml; charset=utf-8" if chosen.endswith(".utf8.xml") else "text/xml")

    def answer_by_query(self, path, raw_query):
        relative = urllib.parse.unquote(path).lstrip("/")
        answers = os.path.realpath(os.path.join(self.root, relative + ".answers"))
        if not answers.startswith(os.path.realpath(self.root) + os.sep) or not os.path.isfile(answers):
            return False
        with open(answers, encoding="utf-8") as f:
            for line in f:
                parts = line.rstrip("\n").split("\t")
                if len(parts) < 2 or not (parts[0] == "*" or parts[0] in raw_query):
                    continue
                status = int(parts[2]) if len(parts) > 2 else 200
                if parts[1] == "@slow":
                    time.sleep(3)
                    self.answer(status, b"late\n")
                    return True
                with open(os.path.join(os.path.dirname(answers), parts[1]), "rb") as body:
                    self.answer(status, body.read(), "text/xml; charset=utf-8")
                return True
        self.answer(404, b"no answer\n")
        return True

    def serve_file(self, path):
        relative = urllib.parse.unquote(path).lstrip("/")
        full = os.path.realpath(os.path.join(self.root, relative))
        inside = full.startswith(os.path.realpath(self.root) + os.sep)
        if inside and not os.path.isfile(full) and os.path.isfile(full + ".truncated"):
            self.serve_truncated(full + ".truncated")
            return
        if not inside or not os.path.isfile(full):
            self.answer(404, b"not found\n")
            return
        with open(full, "rb") as f:
            body = f.read()
        content_type = mimetypes.guess_type(full)[0] or "application/octet-stream"
        if content_type.startswith("text/") or content_type.endswith("xml"):
            content_type += "; charset=utf-8"
        self.answer(200, body, content_type)


    def serve_truncated(self, full):
        with open(full, "rb") as f:
            body = f.read()
        try:
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(2 * len(body)))
            self.end_headers()
            self.wfile.write(body)
            self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError):
            pass
        self.close_connection = True


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # Clients that give up (time-outs, refused certificates) are expected; anything else is
        # a fault of this server and shows in the test's output.
        if not isinstance(sys.exc_info()[1], (ConnectionError, ssl.SSLError, TimeoutError)):
            super().handle_error(request, client_address)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--root", default=".")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    Handler.root = args.root
    server = Server(("127.0.0.1", args.port), Handler)
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("PORT %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
