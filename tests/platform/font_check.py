#!/usr/bin/python3
"""Reads a TrueType file with fontTools, which checks every table's checksum, and prints what a
test compares: the whole file's checksum, the tables, the glyph count, the glyph each given
character maps to and whether each given glyph has an outline.

usage: font_check.py FONT [U+XXXX ...] [gGLYPH ...]
"""
import struct
import sys

from fontTools.ttLib import TTFont


def main():
    path = sys.argv[1]
    data = open(path, "rb").read()
    padded = data + b"\0" * (-len(data) % 4)
    total = sum(struct.unpack(">%dI" % (len(padded) // 4), padded)) & 0xFFFFFFFF
    print("file-sum %08X" % total)
    font = TTFont(path, checkChecksums=2)
    print("tables " + " ".join(sorted(t.strip() for t in font.keys() if t != "GlyphOrder")))
    order = font.getGlyphOrder()
    print("glyphs %d" % len(order))
    cmap = font.getBestCmap() or {}
    glyf = font["glyf"] if "glyf" in font else None
    for arg in sys.argv[2:]:
        if arg.startswith("U+"):
            name = cmap.get(int(arg[2:], 16))
            print("%s %s" % (arg, order.index(name) if name else 0))
        elif arg.startswith("g"):
            gid = int(arg[1:])
            outline = glyf is not None and gid < len(order) and glyf[order[gid]].numberOfContours != 0
            print("%s %s" % (arg, "outline" if outline else "empty"))


if __name__ == "__main__":
    main()
