"""Compares kerf-compensated contours with Shapely's buffer of the drawn contours.

Input (argv[1]): per contour a line "C <drawing> <index> <side> <kerf>" (side +1 grows, -1
shrinks), a line "O x y x y ..." (the drawn contour) and a line "K x y x y ..." (the compensated
one). Output: one line per contour, "<drawing> <index> <ratio>" with the symmetric difference of
the compensated area and the buffer divided by the drawn perimeter, or "<drawing> <index> skip
<why>" when the drawn contour is no simple polygon.
"""
import math
import sys

from shapely.geometry import Polygon

# The sharp-corner rule takes a crossing within 1.5 kerfs of the shifted end: tan(turn / 2) < 3,
# a mitre of at most sqrt(1 + 3^2) times the offset.
MITRE_LIMIT = math.sqrt(10.0)


def points(line):
    v = [float(s) for s in line.split()[1:]]
    return list(zip(v[0::2], v[1::2]))


def main():
    with open(sys.argv[1], encoding="ascii") as f:
        rows = f.read().splitlines()
    out = []
    for i in range(0, len(rows) - 2, 3):
        _, drawing, index, side, kerf = rows[i].split()
        drawn = Polygon(points(rows[i + 1]))
        comp = Polygon(points(rows[i + 2]))
        if not drawn.is_valid or drawn.area == 0:
            out.append(f"{drawing} {index} skip drawn")
            continue
        if not comp.is_valid:
            comp = comp.buffer(0)
        expected = drawn.buffer(int(side) * float(kerf) / 2.0, join_style=2, mitre_limit=MITRE_LIMIT)
        ratio = expected.symmetric_difference(comp).area / drawn.length
        out.append(f"{drawing} {index} {ratio:.9f}")
    print("\n".join(out))


if __name__ == "__main__":
    main()
