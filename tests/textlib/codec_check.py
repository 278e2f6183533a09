#!/usr/bin/env python3
"""Second opinion on Base64 and GUID text from Python's base64 and uuid and coreutils base64.

Reads lines from the file named by the first argument and prints one answer line for each:
  b64 <hex of text>    -> "<std> <url> <coreutils>", each "-" (refused) or the decoded hex
                          ("=" for an empty result): std is base64.b64decode(validate=True),
                          url the same with the "-_" alphabet after padding the text, coreutils
                          `base64 -d`.
  guid <hex of 16 bytes> -> the upper-case text of uuid.UUID(bytes_le=...)
  text <text>          -> the hex of uuid.UUID(text).bytes_le
"""
import base64
import binascii
import subprocess
import sys
import uuid


def show(data):
    return data.hex() if data else "="


def std(text):
    try:
        return show(base64.b64decode(text, validate=True))
    except (binascii.Error, ValueError):
        return "-"


def url(text):
    try:
        padded = text + b"=" * (-len(text) % 4)
        return show(base64.b64decode(padded, altchars=b"-_", validate=True))
    except (binascii.Error, ValueError):
        return "-"


def coreutils(text):
    r = subprocess.run(["base64", "-d"], input=text, capture_output=True)
    return show(r.stdout) if r.returncode == 0 else "-"


def main():
    out = []
    with open(sys.argv[1], encoding="ascii") as f:
        for line in f:
            kind, _, arg = line.rstrip("\n").partition(" ")
            if kind == "b64":
                text = bytes.fromhex(arg)
                out.append(f"{std(text)} {url(text)} {coreutils(text)}")
            elif kind == "guid":
                out.append(str(uuid.UUID(bytes_le=bytes.fromhex(arg))).upper())
            elif kind == "text":
                out.append(uuid.UUID(arg).bytes_le.hex())
    print("\n".join(out))


main()
