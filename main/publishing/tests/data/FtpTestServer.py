#!/usr/bin/python3
"""A loopback FTP server for the upload tests: serves one folder to one user, on a free port
that it prints as its first line. Options make it speak TLS, refuse every STOR as a full disk
(552), take uploads slowly so that a test can cancel one in the middle, or leave the goodbye
(QUIT) unanswered with the connection open, as a server that hangs at the end of a session."""
import argparse
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", default="ann")
    parser.add_argument("--password", default="secret")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--full", action="store_true")
    parser.add_argument("--slow", type=int, default=0, help="bytes a second taken in uploads")
    parser.add_argument("--silent-quit", action="store_true")
    args = parser.parse_args()

    base = FTPHandler
    if args.cert:
        from pyftpdlib.handlers import TLS_FTPHandler
        base = TLS_FTPHandler

    class Handler(base):
        # File names are bytes: keep what is not UTF-8 as it came.
        unicode_errors = "surrogateescape"

        def ftp_STOR(self, file, mode="w"):
            if args.full:
                self.respond("552 Requested file action aborted: exceeded storage allocation.")
                return
            return super().ftp_STOR(file, mode)

        def ftp_QUIT(self, line):
            if args.silent_quit:
                self.log("QUIT left unanswered")
                return
            return super().ftp_QUIT(line)

    dtp = ThrottledDTPHandler if args.slow else DTPHandler
    if args.cert:
        from pyftpdlib.handlers import TLS_DTPHandler
        Handler.certfile = args.cert
        Handler.keyfile = args.key
        bases = (TLS_DTPHandler, dtp) if args.slow else (TLS_DTPHandler,)

        class TlsDtp(*bases):
            # libcurl starts the data connection's TLS handshake before it sends STOR; the
            # stock handler would drop a data connection that speaks before a transfer began.
            def readable(self):
                if self._ssl_requested and self._ssl_accepting:
                    return True
                return super().readable()
        dtp = TlsDtp
    if args.slow:
        dtp.read_limit = args.slow
    Handler.dtp_handler = dtp

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")
    Handler.authorizer = authorizer
    server = FTPServer(("127.0.0.1", 0), Handler)
    print(server.socket.getsockname()[1], flush=True)
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    sys.exit(main())
