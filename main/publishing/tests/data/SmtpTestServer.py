#!/usr/bin/python3
"""An SMTP server on loopback for the mail tests (aiosmtpd).

Prints its port on the first line of standard output, then serves until terminated. Every
message it accepts is written to the folder as message-N.eml (the DATA as received), with
message-N.json beside it holding the envelope. Each login attempt is appended to logins.txt
(mechanism, user, accepted or not).

Options:
  --folder F         where the messages go
  --cert C --key K   offer STARTTLS with this certificate (and require it before AUTH/MAIL)
  --implicit-tls     TLS from the first byte instead (smtps)
  --user U --password P   require this login (others are refused with 535)
  --mechanisms M,... only these AUTH mechanisms are offered (default PLAIN,LOGIN)
  --refuse-rcpt A    answer 550 to RCPT TO this address
  --drop-in-data N   close the connection after N bytes of DATA
  --slow N           take DATA at N bytes a second
  --delay-end-answer S   answer the end of the mail only S seconds after it came (writing
                     data-received in the folder as it comes), as a server that examines the
                     mail before it takes it
"""

import argparse
import asyncio
import json
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def parse():
    p = argparse.ArgumentParser()
    p.add_argument("--folder", required=True)
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--implicit-tls", action="store_true")
    p.add_argument("--user")
    p.add_argument("--password")
    p.add_argument("--mechanisms", default="PLAIN,LOGIN")
    p.add_argument("--refuse-rcpt", action="append", default=[])
    p.add_argument("--drop-in-data", type=int, default=0)
    p.add_argument("--slow", type=int, default=0)
    p.add_argument("--delay-end-answer", type=float, default=0)
    return p.parse_args()


ARGS = parse()
COUNTER = [0]


def store(envelope_from, recipients, content):
    COUNTER[0] += 1
    base = os.path.join(ARGS.folder, "message-%d" % COUNTER[0])
    with open(base + ".eml.part", "wb") as f:
        f.write(content)
    with open(base + ".json", "w") as f:
        json.dump({"from": envelope_from, "to": recipients}, f)
    os.rename(base + ".eml.part", base + ".eml")


class Handler:
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address in ARGS.refuse_rcpt:
            return "550 5.1.1 No such user here"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if ARGS.delay_end_answer:
            with open(os.path.join(ARGS.folder, "data-received"), "a") as f:
                f.write("mail\n")
            await asyncio.sleep(ARGS.delay_end_answer)
        store(envelope.mail_from, envelope.rcpt_tos, envelope.original_content)
        return "250 2.0.0 Message accepted"


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = False
    user = ""
    if isinstance(auth_data, LoginPassword):
        user = auth_data.login.decode("utf-8", "replace")
        ok = (ARGS.user is not None and auth_data.login == ARGS.user.encode()
              and auth_data.password == ARGS.password.encode())
    with open(os.path.join(ARGS.folder, "logins.txt"), "a") as f:
        f.write("%s %s %s\n" % (mechanism, user, "accepted" if ok else "refused"))
    # handled=False: aiosmtpd answers the refusal (535) itself.
    return AuthResult(success=ok, handled=False)


class TestSMTP(SMTP):
    async def smtp_DATA(self, arg):
        if not (ARGS.drop_in_data or ARGS.slow):
            return await super().smtp_DATA(arg)
        if await self.check_helo_needed() or await self.check_auth_needed("DATA"):
            return
        if not self.envelope.rcpt_tos:
            await self.push("503 Error: need RCPT command")
            return
        await self.push("354 End data with <CR><LF>.<CR><LF>")
        received = bytearray()
        while not received.endswith(b"\r\n.\r\n"):
            chunk = await self._reader.read(4096 if ARGS.slow else 65536)
            if not chunk:
                return
            received += chunk
            if ARGS.drop_in_data and len(received) >= ARGS.drop_in_data:
                self.transport.abort()
                return
            if ARGS.slow:
                await asyncio.sleep(len(chunk) / ARGS.slow)
        store(self.envelope.mail_from, self.envelope.rcpt_tos, bytes(received[:-3]))
        self._set_post_data_state()
        await self.push("250 2.0.0 Message accepted")


def main():
    os.makedirs(ARGS.folder, exist_ok=True)
    context = None
    if ARGS.cert:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(ARGS.cert, ARGS.key)
    offered = {m.strip().upper() for m in ARGS.mechanisms.split(",") if m.strip()}
    excluded = [m for m in ("PLAIN", "LOGIN") if m not in offered]
    starttls = context is not None and not ARGS.implicit_tls

    def factory():
        return TestSMTP(
            Handler(),
            hostname="mail.test",
            tls_context=context if starttls else None,
            require_starttls=starttls,
            auth_required=ARGS.user is not None,
            # Plain servers (no certificate) still take a login: the client decides whether
            # it may be sent in the clear. With TLS from the first byte the connection is
            # encrypted already.
            auth_require_tls=starttls,
            auth_exclude_mechanism=excluded,
            authenticator=authenticator,
        )

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    server = loop.run_until_complete(
        loop.create_server(factory, "127.0.0.1", 0,
                           ssl=context if ARGS.implicit_tls else None))
    print(server.sockets[0].getsockname()[1], flush=True)
    try:
        loop.run_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
