#!/usr/bin/env python3
"""Reads one JSON text a line with Python's json module and prints the values it holds, one
canonical line each, for the document tests to compare with what they wrote:
  null n, true t, false f, integer i<decimal>, float d<float.hex>, string s<hex of its UTF-8>,
  array [item,...], object {s<hex of the name>:value,...} in the order written.
A text Python refuses prints "error".
"""
import json
import sys


def canonical(v):
    if v is None:
        return "n"
    if v is True:
        return "t"
    if v is False:
        return "f"
    if isinstance(v, int):
        return "i%d" % v
    if isinstance(v, float):
        return "d" + v.hex()
    if isinstance(v, str):
        return "s" + v.encode("utf-8", "surrogatepass").hex()
    if isinstance(v, list):
        return "[" + ",".join(canonical(x) for x in v) + "]"
    return "{" + ",".join("s" + k.encode("utf-8", "surrogatepass").hex() + ":" + canonical(x)
                          for k, x in v.items()) + "}"


def main():
    with open(sys.argv[1], "rb") as f:
        for raw in f.read().split(b"\n"):
            if not raw:
                continue
            try:
                print(canonical(json.loads(raw.decode("utf-8"))))
            except ValueError:
                print("error")


if __name__ == "__main__":
    main()
