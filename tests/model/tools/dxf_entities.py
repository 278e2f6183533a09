"""Reads DXF files with ezdxf, audits them and prints each entity of model space on a line.

Usage: dxf_entities.py FILE...   Prints "FILE: errors N" after each file's entities; exits 0.
A missing ezdxf exits 77 so that the calling test can skip.
"""
import sys

try:
    import ezdxf
except ImportError:
    sys.exit(77)

for path in sys.argv[1:]:
    doc = ezdxf.readfile(path)
    auditor = doc.audit()
    for e in doc.modelspace():
        t = e.dxftype()
        layer = e.dxf.layer
        color = e.dxf.color
        if t == "LINE":
            s, f = e.dxf.start, e.dxf.end
            print(f"LINE {layer} {color} {s.x:.6f} {s.y:.6f} {f.x:.6f} {f.y:.6f}")
        elif t == "CIRCLE":
            c = e.dxf.center
            print(f"CIRCLE {layer} {color} {c.x:.6f} {c.y:.6f} {e.dxf.radius:.6f}")
        elif t == "ARC":
            c = e.dxf.center
            print(f"ARC {layer} {color} {c.x:.6f} {c.y:.6f} {e.dxf.radius:.6f} "
                  f"{e.dxf.start_angle:.6f} {e.dxf.end_angle:.6f}")
        else:
            print(t)
    print(f"{path}: errors {len(auditor.errors)}")
