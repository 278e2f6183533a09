#!/usr/bin/env python3
"""Reads saved TSaved records with struct, from the binary layout alone, and prints one line each.

Layout of a saved record (x86-64, libstdc++: std::string and std::u16string 32 bytes,
std::vector 24, the variant 96; the C++ test asserts these offsets with offsetof):
  Id     i32  @0      then 4 zero bytes (padding before Name at 8)
  Name   8-bit string: varint(byte length), bytes                 (memory 8..40)
  Value  f64  @40
  Flag   u8   @48     then 1 zero byte
  Mark   3 x u16 @50
  Title  wide string: varint(2 x units), UTF-16LE                 (memory 56..88)
  Items  dynamic array of i32: varint(elem size 4), u8 kind 0, varint(count), [u32 hash, items]
  Tags   dynamic array of 8-bit strings: varint(32), u8 kind 10, varint(count), [u32 hash, strings]
  Extra  variant: u16 type code, value
  Tail   i16  @232    then 6 zero bytes up to the size 240
Output line: id name flag mark title items tags extra tail valuebits, "-" for empty parts.
"""
import struct
import sys


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, n):
        if self.pos + n > len(self.data):
            raise ValueError("past the end")
        b = self.data[self.pos:self.pos + n]
        self.pos += n
        return b

    def unpack(self, fmt):
        return struct.unpack("<" + fmt, self.take(struct.calcsize("<" + fmt)))[0]

    def varint(self):
        value, shift = 0, 0
        while True:
            b = self.take(1)[0]
            value |= (b & 0x7F) << shift
            shift += 7
            if b < 0x80:
                return value
            if shift > 28:
                raise ValueError("varint longer than 5 bytes")

    def zeros(self, n):
        if any(self.take(n)):
            raise ValueError("padding not zero")

    def text(self):
        return self.take(self.varint())

    def dynarray(self, elem_size, kind, item):
        if self.varint() != elem_size or self.unpack("B") != kind:
            raise ValueError("dynamic array header")
        count = self.varint()
        if count == 0:
            return []
        self.unpack("I")  # Hash32 of the items
        return [item() for _ in range(count)]

    def variant(self):
        code = self.unpack("H")
        simple = {2: "h", 3: "i", 4: "f", 5: "Q", 6: "q", 7: "Q", 11: "H", 16: "b", 17: "B", 18: "H",
                  19: "I", 20: "q", 21: "Q"}
        if code in (0, 1):
            return f"{code}:-"
        if code in simple:
            return f"{code}:{self.unpack(simple[code])}"
        if code in (8, 0x100):
            return f"{code}:{self.text().hex() or '-'}"
        raise ValueError(f"variant type {code}")


def record(r):
    rid = r.unpack("i")
    r.zeros(4)
    name = r.text()
    value = r.unpack("Q")
    flag = r.unpack("B")
    r.zeros(1)
    mark = r.take(6)
    title = r.text()
    items = r.dynarray(4, 0, lambda: r.unpack("i"))
    tags = r.dynarray(32, 10, r.text)
    extra = r.variant()
    tail = r.unpack("h")
    r.zeros(6)
    return " ".join([str(rid), name.hex() or "-", str(flag), mark.hex(), title.hex() or "-",
                     ",".join(map(str, items)) or "-", ",".join(t.hex() or "=" for t in tags) or "-",
                     extra, str(tail), str(value)])


def main():
    with open(sys.argv[1], "rb") as f:
        r = Reader(f.read())
    lines = []
    try:
        while r.pos < len(r.data):
            lines.append(record(r))
    except ValueError as e:
        lines.append(f"ERROR {e} at {r.pos}")
    print("\n".join(lines))


main()
