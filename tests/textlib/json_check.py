#!/usr/bin/env python3
"""Second opinion on JSON texts from Python's json module and from jq.

Reads lines from the file named by the first argument, each "<kind> <hex of JSON text> <hex of
what it must hold>":
  str   the JSON text is a string equal to the raw bytes decoded as UTF-8 with U+FFFD
        replacements (Python's own decoder judges which bytes are invalid)
  wstr  the same for raw UTF-16LE code units (unpaired surrogates replaced)
  num   the JSON text is a number whose double has exactly these 8 little-endian bytes
  tree  the JSON text reads to the value of this Python expression (floats compared bit for bit)
  same  the JSON text reads to the same value as the second JSON text
Every JSON text must also be accepted by `jq` (all are fed to one run) and read by it to the same
value (numbers compared as doubles, as jq keeps them). Prints "ok <count>" or one line per fault.
"""
import json
import math
import struct
import subprocess
import sys


def same(a, b, exact_floats):
    if isinstance(a, bool) or isinstance(b, bool):
        return a is b
    if isinstance(a, (int, float)) and isinstance(b, (int, float)):
        if exact_floats and (isinstance(a, float) or isinstance(b, float)):
            return float(a).hex() == float(b).hex()
        if exact_floats:
            return a == b
        return float(a) == float(b) or (math.isnan(float(a)) and math.isnan(float(b)))
    if isinstance(a, list) and isinstance(b, list):
        return len(a) == len(b) and all(same(x, y, exact_floats) for x, y in zip(a, b))
    if isinstance(a, dict) and isinstance(b, dict):
        return a.keys() == b.keys() and all(same(a[k], b[k], exact_floats) for k in a)
    return type(a) is type(b) and a == b


def expected(kind, arg):
    if kind == "str":
        return arg.decode("utf-8", "replace")
    if kind == "wstr":
        return arg.decode("utf-16-le", "replace")
    if kind == "num":
        return struct.unpack("<d", arg)[0]
    if kind == "tree":
        return eval(arg.decode("ascii"), {"struct": struct, "b": bytes.fromhex})
    if kind == "same":
        return json.loads(arg.decode("utf-8"))
    raise ValueError(kind)


def main():
    cases = []
    with open(sys.argv[1], encoding="ascii") as f:
        for line in f:
            kind, text, arg = line.split()
            cases.append((kind, bytes.fromhex(text), bytes.fromhex(arg)))
    faults = []
    values = []
    for i, (kind, text, arg) in enumerate(cases):
        try:
            value = json.loads(text.decode("utf-8"))
        except (UnicodeDecodeError, json.JSONDecodeError) as e:
            faults.append(f"{i} {kind}: python refuses {text!r}: {e}")
            values.append(None)
            continue
        values.append(value)
        want = expected(kind, arg)
        if not same(value, want, True):
            faults.append(f"{i} {kind}: {text!r} reads as {value!r}, wanted {want!r}")
    stream = b"\n".join(text for _, text, _ in cases) + b"\n"
    try:
        r = subprocess.run(["jq", "-c", "."], input=stream, capture_output=True)
    except FileNotFoundError:
        faults.append("jq is missing")
        r = None
    if r is not None:
        if r.returncode != 0:
            faults.append(f"jq refuses the texts: {r.stderr.decode(errors='replace').strip()}")
        else:
            lines = r.stdout.decode("utf-8").splitlines()
            if len(lines) != len(cases):
                faults.append(f"jq read {len(lines)} texts of {len(cases)}")
            else:
                for i, (line, value) in enumerate(zip(lines, values)):
                    if value is not None and not same(json.loads(line), value, False):
                        faults.append(f"{i} jq reads {line} for {value!r}")
    print("\n".join(faults[:50]) if faults else f"ok {len(cases)}")


main()
