"""Judges collision answers with Shapely: do the bump borders of two parts (outline minus holes) overlap?

Reads the cases written by the collision test: per case a line "case <answer 0/1>", then rings
"A|AH|B|BH x1 y1 x2 y2 ...", ended by "end". Cases within `tol` of touching are left out. Prints
"checked N skipped M mismatched K" and one line per mismatch; exit code 2 when Shapely is missing.
"""
import sys

try:
    from shapely.geometry import Polygon
    from shapely.validation import make_valid
except ImportError:
    print("python3-shapely is not installed")
    sys.exit(2)

tol = float(sys.argv[2]) if len(sys.argv) > 2 else 0.01


def ring(values):
    v = [float(x) for x in values]
    return list(zip(v[0::2], v[1::2]))


def region(outline, holes):
    shape = make_valid(Polygon(outline))
    for h in holes:
        shape = shape.difference(make_valid(Polygon(h)))
    return shape


checked = skipped = mismatched = 0
case = None
with open(sys.argv[1]) as f:
    for line in f:
        words = line.split()
        if not words:
            continue
        if words[0] == "case":
            case = {"answer": words[1] == "1", "A": None, "AH": [], "B": None, "BH": [], "n": words[2]}
        elif words[0] in ("A", "B"):
            case[words[0]] = ring(words[1:])
        elif words[0] in ("AH", "BH"):
            case[words[0]].append(ring(words[1:]))
        elif words[0] == "end":
            a = region(case["A"], case["AH"])
            b = region(case["B"], case["BH"])
            loose = a.buffer(tol).intersects(b)
            strict = a.buffer(-tol).intersects(b.buffer(-tol))
            if loose != strict:
                skipped += 1
                continue
            checked += 1
            if strict != case["answer"]:
                mismatched += 1
                print("mismatch in case %s: ours %s, shapely %s" % (case["n"], case["answer"], strict))

print("checked %d skipped %d mismatched %d" % (checked, skipped, mismatched))
