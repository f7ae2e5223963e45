#!/usr/bin/python3
"""Reads one Internet message (a file, or standard input) with Python's email package and prints
what a mail program would see, as JSON: the decoded headers, the tree of parts as one line
("multipart/mixed(text/plain,image/jpeg)"), and every part with its decoded content, file
name and Content-ID. Leaves that are not text carry their bytes in Base64."""

import base64
import email
import email.policy
import json
import sys


def structure(part):
    if part.is_multipart():
        return "%s(%s)" % (part.get_content_type(),
                           ",".join(structure(p) for p in part.iter_parts()))
    return part.get_content_type()


def main():
    data = open(sys.argv[1], "rb").read() if len(sys.argv) > 1 else sys.stdin.buffer.read()
    message = email.message_from_bytes(data, policy=email.policy.default)
    headers = {}
    for name in ("Subject", "From", "Reply-To", "To", "Cc", "Date", "Message-ID",
                 "MIME-Version"):
        value = message.get(name)
        if value is not None:
            headers[name] = str(value)
    parts = []
    for part in message.walk():
        entry = {
            "type": part.get_content_type(),
            "headers": [name for name in part.keys()],
            "defects": [type(d).__name__ for d in part.defects],
        }
        if not part.is_multipart():
            entry["disposition"] = part.get_content_disposition()
            filename = part.get_filename()
            if filename is not None:
                entry["filename"] = filename
            cid = part.get("Content-ID")
            if cid is not None:
                entry["cid"] = str(cid)
            if part.get_content_maintype() == "text":
                # Mail programs take CRLF and LF alike as line ends.
                entry["text"] = part.get_content().replace("\r\n", "\n")
            else:
                entry["bytes"] = base64.b64encode(part.get_payload(decode=True)).decode()
        parts.append(entry)
    lines = data.split(b"\r\n")
    result = {
        "headers": headers,
        "header_names": list(message.keys()),
        "structure": structure(message),
        "parts": parts,
        "longest_line": max(len(line) for line in lines),
        "long_lines": [line.decode("ascii", "replace") for line in lines if len(line) > 78],
        "bare_lf": data.replace(b"\r\n", b"").count(b"\n"),
    }
    json.dump(result, sys.stdout)


if __name__ == "__main__":
    main()
