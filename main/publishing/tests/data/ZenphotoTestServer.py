#!/usr/bin/env python3
"""A gallery administration page for the upload tests, over HTTPS on loopback.

It answers as the gallery does: a login with the right user and password is redirected to the
administration page with an authentication cookie, a wrong one gets the login form again;
deleting an album removes its folder below --albums; saving an album needs its folder there.
Administration requests without the cookie are refused. A GET serves the file of that path
below --albums, as the gallery's web space does (a missing one, or one outside it, is 404).
Every request is appended to --log as
one JSON line (method, path, query, body, whether the cookie came). The port is printed first.
"""
import argparse
import http.server
import json
import shutil
import ssl
import sys
import time
import urllib.parse
from pathlib import Path

COOKIE = "zp_user_auth=a1b2c3"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--albums", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--password", default="secret")
    parser.add_argument("--fail-save", action="store_true", help="answer 500 to saving an album")
    parser.add_argument("--stall", action="store_true",
                        help="take each request after TLS and never answer it")
    args = parser.parse_args()
    albums = Path(args.albums)

    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *unused):
            pass

        def answer(self, code, headers=(), body=b""):
            self.send_response(code)
            for name, value in headers:
                self.send_header(name, value)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def do_GET(self):
            url = urllib.parse.urlsplit(self.path)
            with open(args.log, "a", encoding="utf-8") as log:
                log.write(json.dumps({"path": url.path, "query": url.query, "body": "",
                                      "cookie": False}) + "\n")
            file = (albums / urllib.parse.unquote(url.path).lstrip("/")).resolve()
            if albums.resolve() not in file.parents or not file.is_file():
                return self.answer(404)
            return self.answer(200, [("Content-Type", "text/html")], file.read_bytes())

        def do_POST(self):
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length).decode("latin-1")
            url = urllib.parse.urlsplit(self.path)
            if args.stall:
                with open(args.log, "a", encoding="utf-8") as log:
                    log.write(json.dumps({"path": url.path, "query": url.query, "body": body,
                                          "cookie": False}) + "\n")
                time.sleep(3600)
                return
            query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
            form = urllib.parse.parse_qs(body, keep_blank_values=True)
            cookie = COOKIE in (self.headers.get("Cookie") or "")
            with open(args.log, "a", encoding="utf-8") as log:
                log.write(json.dumps({"path": url.path, "query": url.query, "body": body,
                                      "cookie": cookie}) + "\n")
            if not url.path.endswith("/zen/admin.php"):
                return self.answer(404)
            if not url.query:
                if form.get("user") == ["admin"] and form.get("pass") == [args.password]:
                    return self.answer(302, [("Location", "/zen/admin.php"),
                                             ("Set-Cookie", COOKIE + "; Path=/")])
                return self.answer(200, [("Content-Type", "text/html")], b"<form>login</form>")
            if not cookie:
                return self.answer(403)
            action = query.get("action", [""])[0]
            if action == "deletealbum":
                folder = albums / query.get("album", [""])[0]
                if not folder.is_dir():
                    return self.answer(404)
                shutil.rmtree(folder)
                return self.answer(302, [("Location", "/zen/admin.php")])
            if action == "save":
                if args.fail_save:
                    return self.answer(500)
                name = form.get("album", [""])[0]
                if not name or not (albums / name).is_dir():
                    return self.answer(404)
                return self.answer(200)
            return self.answer(400)

    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
