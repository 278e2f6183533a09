#!/usr/bin/python3
"""Judges the CNC programs of one job against the drawing they cut, with readers nobody here wrote.

Usage:
  program_judge.py --dialect NAME --kerf MM [--overcut MM] [--drawing FILE.dxf] [--label TEXT]
                   [--no-drawing-checks REASON] FOLDER
  program_judge.py --batch FILE      each line of FILE holds the options and FOLDER of one job

FOLDER holds what the CNC command wrote for one job: NAME.cnc, or NAME-1.cnc (the pre-pierce
program) and NAME-2.cnc, and the backup "NAME bak.dxf". --drawing is the drawing in the program's
coordinates; by default the backup of the folder (it holds the drawn contours where the job put
them, the plate on layer "sheet"). --dialect is the post's machinetype (burnywadrinc, koikeinc,
Komatsu, mvc, steeltailor, steeltailorII, techserv, wadrabs, wadrmark, zinser920 are G-code and are
replayed by LinuxCNC's rs274; burnyessiinc and nc500inc are ESSI and are read by the ISO 6582 word
table below). --kerf is the kerf of the lead row the job was made with, --overcut the largest
overcut of its rows (default 0.5). --no-drawing-checks names why the program cannot be judged
against the drawing (no single right cut of it exists: contours that cross, touch or lie on each
other; or the job is pre-pierced, and the backup holds the pre-pierce shapes as contours): the
checks against the drawing (cover, onerun, once, material, order) are then skipped with that
reason, the others still judged.
rs274 is looked for in $KES_RS274_ROOT, $KES_TOOLS_DIR/linuxcnc, ~/.cache/kestrane/linuxcnc and
the installed package (scripts/install-deps.sh unpacks one).

Output: one line per check and job, tab-separated: LABEL CHECK pass|fail|skip DETAIL. The checks:
  reads      the controller's reader takes the whole program without a complaint
  feed       no feed rate of 0
  rapid      no rapid move while the torch is on
  torchend   the torch is off when the program ends
  nomove     no cutting move goes nowhere: no line or arc with the torch on ends where it starts
             (a full circle apart), no arc of no radius
  cover      the torch-on path covers each closed contour offset by half the kerf to its scrap side
             (at least 99 %, no uncut stretch over 1 mm)
  onerun     each contour is cut by one run of the torch
  once       no contour is cut more than once round beyond its overcut
  material   no torch-on point lies inside a part's material by more than the tolerance
  order      the contours inside a contour are finished before it is started
  prepierce  (two programs) every pierce of the "-2" program lies in a shape cut by the "-1" program
The exit code is 0 when every check passed or was skipped, 1 otherwise, 2 on a usage error.
"""
import argparse
import glob
import math
import os
import re
import shlex
import subprocess
import sys
import tempfile

import ezdxf
from ezdxf import path as dxfpath
from shapely.geometry import LineString, MultiLineString, Point, Polygon
from shapely.ops import unary_union

# Distances in millimetres. A position written in whole tenths may be 0.05 off on each axis.
TOLERANCE = 0.2           # how far the torch path may lie from where it should be
COVERED = 0.99            # share of a contour's kerf path that must be cut
LONGEST_UNCUT = 1.0       # longest stretch of a kerf path left uncut
LEAD_SLACK = 3.0          # path near a contour that leads add as they join and leave it
OTHER_RUN = 2.0           # a second run cutting more than this along a contour cuts it again
CHORD = 0.02              # deviation of arcs and circles drawn as points
SAMPLE = 0.25             # spacing of the points of a path that are tested one by one
MITRE_LIMIT = math.sqrt(10.0)  # the kerf's sharp-corner rule: a mitre up to sqrt(1 + 3^2) times the offset

GCODE = {"burnywadrinc", "koikeinc", "Komatsu", "mvc", "steeltailor", "steeltailorII", "techserv",
         "wadrabs", "wadrmark", "zinser920"}
ESSI = {"burnyessiinc", "nc500inc"}
TENTHS = {"burnyessiinc", "nc500inc", "koikeinc", "Komatsu"}
# The checks against the drawing, which need one right cut of it.
GEOMETRIC = ("cover", "onerun", "once", "material", "order")

# Torch words of the G-code controllers (their post's cut-on and cut-off words), which LinuxCNC
# lacks: LinuxCNC's own torch is the spindle (M3 on, M5 off); its M7 and M8 switch coolant on, so
# read as they stand the Burny torch-off word M08 would be a second "on".
TORCH_WORDS = {
    "koikeinc": ("M15", "M16"),
    "Komatsu": ("M03", "M05"),
}
DEFAULT_TORCH_WORDS = ("M07", "M08")


def for_linuxcnc(lines, dialect):
    """The program in words LinuxCNC knows, each mapping with its reason:
    - the torch words become M3 / M5 (see TORCH_WORDS);
    - G70 / G71 are the Burny controllers' inch and metric words; LinuxCNC says G20 / G21;
    - "G04 X<s>" is the Burny dwell in seconds; LinuxCNC takes the seconds after P;
    - every other M word but the program ends M2 / M30 (height control, retract, marking tools,
      "M36 Tn" tool changes) and the marking-tool offsets G45-G48 are machine functions without
      motion: they become comments, so LinuxCNC's own meanings of those numbers (M62-M73 are
      digital outputs and modal state there) do not apply;
    - "O0001" is a Komatsu program number; in LinuxCNC an O word opens a subroutine: a comment;
    - mvc gives arc centres absolute: LinuxCNC reads them so after G90.1;
    - the tenths dialects count tenths of a millimetre, LinuxCNC millimetres: their X, Y, I, J and
      F values are divided by 10, so that LinuxCNC's test of an arc's end against its radius works
      at the scale the controller cuts (read as millimetres it would be ten times too strict);
    - a tenths controller cannot write an arc's end and centre both exactly, and takes the centre
      on the bisector of the arc's ends; LinuxCNC refuses a radius that differs by more than its
      tolerance, so the centre of each arc of a tenths dialect is moved onto that bisector (by at
      most about a tenth) before LinuxCNC reads it."""
    on, off = TORCH_WORDS.get(dialect, DEFAULT_TORCH_WORDS)
    out = []
    for line in lines:
        word = line.strip()
        if dialect in TENTHS and not word.startswith("("):
            word = re.sub(r"([XYIJF])([+-]?\d+(?:\.\d*)?)",
                          lambda m: m.group(1) + repr(float(m.group(2)) / 10.0), word)
            if re.match(r"G0?[23]\b", word):
                word = centre_on_bisector(word)
        if word == on:
            word = "M3"
        elif word == off:
            word = "M5"
        elif word == "G70":
            word = "G20"
        elif word == "G71":
            word = "G21"
        elif word.startswith("G04 X"):
            word = "G04 P" + word[5:]
        elif (word.startswith("M") and not re.fullmatch(r"M0?2|M30", word)) or \
                re.fullmatch(r"G4[5-8]", word) or word.startswith("O0"):
            word = "(" + word + ")"
        out.append(word)
        if dialect == "mvc" and word == "G90":
            out.append("G90.1")
    return out


def centre_on_bisector(word):
    """An incremental arc line with its I, J moved onto the bisector of its start and end."""
    v = {k: float(x) for k, x in re.findall(r"([XYIJ])([+-]?[\d.]+(?:e[+-]?\d+)?)", word)}
    if not all(k in v for k in "XYIJ"):
        return word
    ex, ey, i, j = v["X"], v["Y"], v["I"], v["J"]
    px, py = -ey, ex
    if px * px + py * py < 1e-12:
        return word  # a full circle: its end is its start
    t = ((i - ex / 2) * px + (j - ey / 2) * py) / (px * px + py * py)
    ci, cj = ex / 2 + t * px, ey / 2 + t * py
    word = re.sub(r"I[+-]?[\d.]+(?:e[+-]?\d+)?", "I" + repr(ci), word)
    return re.sub(r"J[+-]?[\d.]+(?:e[+-]?\d+)?", "J" + repr(cj), word)


def rs274_root():
    roots = []
    if os.environ.get("KES_RS274_ROOT"):
        roots.append(os.environ["KES_RS274_ROOT"])
    if os.environ.get("KES_TOOLS_DIR"):
        roots.append(os.path.join(os.environ["KES_TOOLS_DIR"], "linuxcnc"))
    roots.append(os.path.expanduser("~/.cache/kestrane/linuxcnc"))
    roots.append("/")
    for r in roots:
        if os.path.exists(os.path.join(r, "usr/bin/rs274")):
            return r
    return None


class Program:
    """What a reader found: moves (kind 'T' rapid, 'F' line, 'A' arc), torch switches, feeds."""

    def __init__(self):
        self.moves = []      # (kind, start, end, centre, ccw, torch, feed)
        self.errors = []
        self.feed = None     # the feed rate in force, None before the first
        self.torch = False
        self.position = (0.0, 0.0)

    def move(self, kind, end, centre=None, ccw=False):
        self.moves.append((kind, self.position, end, centre, ccw, self.torch, self.feed))
        self.position = end


CALL = re.compile(r"^\s*\d+ N[.0-9]+\s+([A-Z_0-9]+)\((.*)\)\s*$")


def read_gcode(lines, dialect, unit, root):
    """LinuxCNC's rs274 replays the mapped program; its canonical calls are the program."""
    p = Program()
    with tempfile.TemporaryDirectory(prefix="kes-judge-") as folder:
        with open(os.path.join(folder, "job.ngc"), "w", encoding="latin-1", newline="\r\n") as f:
            f.write("\n".join(for_linuxcnc(lines, dialect)) + "\n")
        open(os.path.join(folder, "tool.tbl"), "w").close()
        env = dict(os.environ, HOME=folder,
                   LD_LIBRARY_PATH=os.path.join(root, "usr/lib") + ":" +
                   os.path.join(root, "usr/lib/x86_64-linux-gnu"))
        run = subprocess.run([os.path.join(root, "usr/bin/rs274"), "-t", "tool.tbl", "-g", "job.ngc"],
                             cwd=folder, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, timeout=120)
    for line in run.stdout.decode("latin-1").splitlines():
        if not line.strip() or line.strip() == "executing":
            continue
        m = CALL.match(line)
        if not m:
            p.errors.append(line.strip())
            continue
        name, args = m.group(1), [a.strip() for a in m.group(2).split(",")]
        if name == "START_SPINDLE_CLOCKWISE" or name == "START_SPINDLE_COUNTERCLOCKWISE":
            p.torch = True
        elif name == "STOP_SPINDLE_TURNING":
            p.torch = False
        elif name == "SET_FEED_RATE":
            p.feed = float(args[0])
        elif name == "STRAIGHT_TRAVERSE":
            p.move("T", (float(args[0]) * unit, float(args[1]) * unit))
        elif name == "STRAIGHT_FEED":
            p.move("F", (float(args[0]) * unit, float(args[1]) * unit))
        elif name == "ARC_FEED":
            p.move("A", (float(args[0]) * unit, float(args[1]) * unit),
                   (float(args[2]) * unit, float(args[3]) * unit), int(args[4]) > 0)
    return p


def read_essi(lines, unit):
    """An ESSI program read by the ISO 6582 word table alone:
      %        start of the program          0, 64    end of the program
      3        start of a comment            4        end of a comment
      5 / 6    rapid traverse on / off       7 / 8    cutting device on / off
      9 / 10   marker on / off               39<v>    feed rate v
      81 / 82  absolute / incremental        83 / 84  inch / metric units
    A line that opens with a sign is a move: +dx+dy a line, +dx+dy+i+j followed by a bare "+"
    (counter-clockwise) or "-" (clockwise) an arc whose centre i, j is given from its start (an
    arc whose centre is its start has no circle to follow); a sign with no digits is 0. Any other
    word is no word of the table."""
    p = Program()
    started = ended = comment = rapid = incremental = False
    for number, raw in enumerate(lines, 1):
        line = raw.strip()
        where = f"line {number} '{line}'"
        if comment:
            if line == "4":
                comment = False
            continue
        if not line:
            continue
        if ended:
            p.errors.append(f"{where}: after the end of the program")
            continue
        if line == "%":
            if started:
                p.errors.append(f"{where}: a second start of the program")
            started = True
            continue
        if not started:
            p.errors.append(f"{where}: before the start of the program")
            continue
        if line[0] in "+-":
            groups = re.findall(r"([+-])(\d*)", line)
            if "".join(s + d for s, d in groups) != line:
                p.errors.append(f"{where}: no move")
                continue
            values = [int(d or "0") * (1 if s == "+" else -1) * unit for s, d in groups]
            if not incremental:
                p.errors.append(f"{where}: a move before the incremental word")
            x, y = p.position
            if len(groups) == 2:
                p.move("T" if rapid else "F", (x + values[0], y + values[1]))
            elif len(groups) == 5 and groups[4][1] == "":
                dx, dy, i, j = values[:4]
                # Start, end and centre each rounded to whole tenths: the radii to start and end
                # may differ by up to 2 * sqrt(2) tenths.
                if i == 0 and j == 0:
                    p.errors.append(f"{where}: an arc of no radius")
                elif abs(math.hypot(i, j) - math.hypot(i - dx, j - dy)) > 2 * math.sqrt(2) * unit + 1e-9:
                    p.errors.append(f"{where}: the end of the arc is off its circle")
                p.move("T" if rapid else "A", (x + dx, y + dy), (x + i, y + j), groups[4][0] == "+")
            else:
                p.errors.append(f"{where}: no move")
            continue
        m = re.fullmatch(r"(\d+)([+-]\d+)?", line)
        if not m:
            p.errors.append(f"{where}: no word of the table")
            continue
        word, value = int(m.group(1)), m.group(2)
        if (value is not None) != (word == 39):
            p.errors.append(f"{where}: only the feed rate takes a value")
            continue
        if word in (0, 64):
            ended = True
        elif word == 3:
            comment = True
        elif word == 4:
            p.errors.append(f"{where}: the end of a comment that was not opened")
        elif word in (5, 6):
            rapid = word == 5
        elif word in (7, 8):
            p.torch = word == 7
        elif word in (9, 10):
            pass
        elif word == 39:
            p.feed = int(value) * unit
        elif word in (81, 82):
            incremental = word == 82
        elif word in (83, 84):
            pass
        else:
            p.errors.append(f"{where}: no word of the table")
    if comment:
        p.errors.append("a comment is never closed: the rest of the program is no program")
    if not started:
        p.errors.append("no start of the program")
    if not ended:
        p.errors.append("no end of the program")
    return p


# ---------------------------------------------------------------------------------------------
# The drawing


def drawing_rings(filename):
    """The closed contours of the drawing as rings of points, the plate left out, and the places
    where more than two contour ends meet."""
    doc = ezdxf.readfile(filename)
    pieces = []
    for e in doc.modelspace():
        if e.dxf.layer.lower() in ("sheet", "plate"):
            continue
        if e.dxftype() not in ("LINE", "ARC", "CIRCLE", "LWPOLYLINE", "POLYLINE", "ELLIPSE"):
            continue
        try:
            pts = [(v.x, v.y) for v in dxfpath.make_path(e).flattening(CHORD)]
        except (TypeError, ValueError):
            continue
        if len(pts) > 2 or (len(pts) == 2 and math.dist(pts[0], pts[-1]) > 0):
            pieces.append(pts)
    # Ends within 1e-3 of each other are one node.
    grid = {}
    nodes = []

    def node(p):
        kx, ky = round(p[0] * 1000), round(p[1] * 1000)
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                for n in grid.get((kx + dx, ky + dy), ()):
                    if math.dist(nodes[n], p) <= 1e-3:
                        return n
        nodes.append(p)
        grid.setdefault((kx, ky), []).append(len(nodes) - 1)
        return len(nodes) - 1

    rings, ends = [], {}
    for i, pts in enumerate(pieces):
        a, b = node(pts[0]), node(pts[-1])
        if a == b:
            rings.append(pts[:-1] + [pts[0]])  # closed on its first point itself, as below
            continue
        ends.setdefault(a, []).append((i, False))
        ends.setdefault(b, []).append((i, True))
    meetings = [nodes[n] for n, at in ends.items() if len(at) > 2]
    used = set()
    for i, pts in enumerate(pieces):
        if i in used or node(pts[0]) == node(pts[-1]):
            continue
        used.add(i)
        chain = list(pts)
        start, at = node(pts[0]), node(pts[-1])
        while at != start:
            nxt = [(j, rev) for j, rev in ends.get(at, []) if j not in used]
            if len(nxt) != 1:
                break
            j, rev = nxt[0]
            used.add(j)
            seg = pieces[j][::-1] if rev else pieces[j]
            chain.extend(seg[1:])
            at = node(seg[-1])
        if at == start and len(chain) > 3:
            # The ring closes on its first point itself, not on the last end that met it within
            # the node distance: a closing stretch of 1e-4 mm would be a side of its own, and the
            # mitred offset of a side that short turning against its neighbours is a spike a
            # millimetre long that no torch should follow (FLH-001, where an arc ends 1e-4 from
            # the line it meets).
            chain[-1] = chain[0]
            rings.append(chain)
    return rings, meetings


class Contour:
    def __init__(self, ring):
        self.polygon = Polygon(ring)
        if not self.polygon.is_valid:
            self.polygon = self.polygon.buffer(0)
        self.depth = 0
        self.parent = None
        self.name = "({:.1f}, {:.1f})".format(*self.polygon.representative_point().coords[0])


def contours_of(rings):
    cs = [Contour(r) for r in rings]
    cs = [c for c in cs if c.polygon.area > 1e-6]
    cs.sort(key=lambda c: -c.polygon.area)
    crossings = []
    for i, c in enumerate(cs):
        for outer in cs[:i][::-1]:
            if outer.polygon.contains(c.polygon):
                if c.parent is None or outer.polygon.area < c.parent.polygon.area:
                    c.parent = outer
        c.depth = 0 if c.parent is None else c.parent.depth + 1
        for other in cs[:i]:
            if c.polygon.exterior.intersects(other.polygon.exterior):
                crossings.append((other.name, c.name))
    return cs, crossings


# ---------------------------------------------------------------------------------------------
# The torch's path


def arc_points(start, end, centre, ccw):
    r0 = math.dist(start, centre)
    a0 = math.atan2(start[1] - centre[1], start[0] - centre[0])
    a1 = math.atan2(end[1] - centre[1], end[0] - centre[0])
    sweep = a1 - a0
    if ccw:
        while sweep <= 1e-9:
            sweep += 2 * math.pi
    else:
        while sweep >= -1e-9:
            sweep -= 2 * math.pi
    step = 2 * math.acos(max(-1.0, 1 - CHORD / r0)) if r0 > CHORD else math.pi / 4
    n = max(2, int(abs(sweep) / max(step, 1e-3)) + 1)
    r1 = math.dist(end, centre)
    pts = []
    for k in range(n + 1):
        f = k / n
        r = r0 + (r1 - r0) * f
        a = a0 + sweep * f
        pts.append((centre[0] + r * math.cos(a), centre[1] + r * math.sin(a)))
    pts[-1] = end
    return pts


def runs_of(program):
    """Torch-on stretches of the path, each a list of points, in the order they are cut."""
    runs, current, was_on = [], None, False
    for kind, start, end, centre, ccw, torch, _ in program.moves:
        if torch and kind != "T":
            if current is None or not was_on:
                current = [start]
                runs.append(current)
            current.extend(arc_points(start, end, centre, ccw)[1:] if kind == "A" else [end])
        was_on = torch and kind != "T"
        if not torch:
            current = None
    return [r for r in runs if len(r) >= 2]


def pieces(points, longest):
    """The path cut into pieces of about `longest`, each sharing its first point with the last."""
    out, piece, length = [], [points[0]], 0.0
    for a, b in zip(points, points[1:]):
        piece.append(b)
        length += math.dist(a, b)
        if length >= longest:
            out.append(piece)
            piece, length = [b], 0.0
    if len(piece) > 1:
        out.append(piece)
    return out


def sample(line, spacing):
    n = max(1, int(line.length / spacing))
    return [line.interpolate(k * line.length / n) for k in range(n + 1)]


# ---------------------------------------------------------------------------------------------
# The checks


def judge(args):
    label = args.label or os.path.basename(os.path.normpath(args.folder))
    results = []

    def report(check, ok, detail=""):
        results.append((check, "pass" if ok is True else ("skip" if ok is None else "fail"), detail))

    dialect = args.dialect
    unit = 0.1 if dialect in ESSI else 1.0  # the G-code tenths are scaled in for_linuxcnc
    programs = sorted(glob.glob(os.path.join(args.folder, "*.cnc")))
    drawing = args.drawing or next(iter(sorted(glob.glob(os.path.join(args.folder, "* bak.dxf")))), None)
    if not programs or drawing is None:
        report("reads", False, "no program or no drawing in " + args.folder)
        return label, results
    # The pre-pierce program "-1" runs before "-2".
    programs.sort(key=lambda f: (0 if f.endswith("-1.cnc") else 1, f))

    read = []
    root = rs274_root() if dialect in GCODE else None
    for f in programs:
        with open(f, encoding="latin-1", newline="") as fh:
            lines = fh.read().replace("\r\n", "\n").split("\n")
        if lines and lines[-1] == "":
            lines.pop()
        if dialect in ESSI:
            read.append(read_essi(lines, unit))
        elif dialect in GCODE:
            if root is None:
                report("reads", None, "LinuxCNC's rs274 is not here: run scripts/install-deps.sh")
                return label, results
            read.append(read_gcode(lines, dialect, unit, root))
        else:
            report("reads", False, "unknown dialect " + dialect)
            return label, results
    names = [os.path.basename(f) for f in programs]

    errors = [f"{n}: {e}" for n, p in zip(names, read) for e in p.errors]
    report("reads", not errors, "; ".join(errors[:3]))
    # A feed move at a feed rate of 0; LinuxCNC refuses it and stops reading.
    zero = [n for n, p in zip(names, read) if any(m[0] != "T" and m[6] is not None and abs(m[6]) < 1e-9
                                                  for m in p.moves) or
            any("zero feed rate" in e for e in p.errors)]
    report("feed", not zero, "a feed of 0 in " + ", ".join(zero) if zero else "")
    rapid = [f"{n} to ({m[2][0]:.1f}, {m[2][1]:.1f})" for n, p in zip(names, read) for m in p.moves
             if m[0] == "T" and m[5]]
    report("rapid", not rapid, "; ".join(rapid[:3]))
    on = [n for n, p in zip(names, read) if p.torch]
    report("torchend", not on, "the torch is on at the end of " + ", ".join(on) if on else "")
    # A move read from the program's own numbers: a torch-on line whose end is its start, an arc
    # whose centre is its start (a full circle ends where it starts, about a centre away from it).
    nowhere = [f"{n} {'line' if m[0] == 'F' else 'arc'} at ({m[1][0]:.1f}, {m[1][1]:.1f})"
               for n, p in zip(names, read) for m in p.moves
               if m[5] and ((m[0] == "F" and math.dist(m[1], m[2]) < 1e-9) or
                            (m[0] == "A" and math.dist(m[1], m[3]) < 1e-9))]
    report("nomove", not nowhere, "; ".join(nowhere[:3]) + (f" (+{len(nowhere) - 3})" if len(nowhere) > 3 else ""))

    if len(read) == 2:
        prepierce_check(read, report)
    else:
        report("prepierce", None, "one program")
    if args.no_drawing_checks:
        for check in GEOMETRIC:
            report(check, None, args.no_drawing_checks)
        return label, results

    runs = [r for p in read for r in runs_of(p)]
    lines_of = [LineString(r) for r in runs]

    rings, _ = drawing_rings(drawing)
    contours, _ = contours_of(rings)
    half = args.kerf / 2.0
    material = Polygon()
    for c in contours:
        material = material.symmetric_difference(c.polygon)
    inside = material.buffer(-TOLERANCE)

    # Each contour: its kerf path, the runs along it, how much they cut.
    uncovered, split, twice, cutby = [], [], [], {}
    for c in contours:
        side = half if c.depth % 2 == 0 else -half
        grown = c.polygon.buffer(side, join_style=2, mitre_limit=MITRE_LIMIT)
        if grown.is_empty:
            continue  # a hole smaller than the kerf: nothing of it can be cut on its line
        parts = list(grown.geoms) if grown.geom_type == "MultiPolygon" else [grown]
        kerfpath = MultiLineString([list(g.exterior.coords) for g in parts])
        band = kerfpath.buffer(TOLERANCE)
        along, near = [], []
        for i, l in enumerate(lines_of):
            if not l.envelope.buffer(TOLERANCE).intersects(kerfpath.envelope):
                continue
            cut = kerfpath.intersection(l.buffer(TOLERANCE))
            if cut.length > 0:
                along.append((cut.length, i))
                near.append(l.buffer(TOLERANCE))
        left = kerfpath.difference(unary_union(near)) if near else kerfpath
        gaps = [g.length for g in getattr(left, "geoms", [left]) if not g.is_empty]
        share = 1.0 - left.length / kerfpath.length
        if share < COVERED or (gaps and max(gaps) > LONGEST_UNCUT):
            uncovered.append(f"{c.name} {share * 100:.1f} % cut, longest uncut {max(gaps or [0]):.1f} mm")
        if not along:
            continue
        along.sort(reverse=True)
        main = along[0][1]
        cutby[c] = [i for length, i in along if length > OTHER_RUN] or [main]
        others = [i for length, i in along[1:] if length > OTHER_RUN]
        if others:
            split.append(f"{c.name} by {len(others) + 1} runs")
        # Measured in pieces of half the kerf path's length: an overlay of the whole run would
        # merge a path cut twice round into one.
        length = sum(LineString(piece).intersection(band).length
                     for piece in pieces(runs[main], kerfpath.length / 2))
        if length > kerfpath.length + args.overcut + LEAD_SLACK:
            twice.append(f"{c.name} {length:.1f} mm along a path of {kerfpath.length:.1f} mm")
    if not contours:
        report("cover", None, "the drawing holds no contour to cut (all of it is the plate)")
    else:
        report("cover", not uncovered, "; ".join(uncovered[:3]) + (f" (+{len(uncovered) - 3})" if len(uncovered) > 3 else ""))
    report("onerun", not split, "; ".join(split[:3]))
    report("once", not twice, "; ".join(twice[:3]))

    deep = []
    for i, l in enumerate(lines_of):
        if not inside.is_empty and l.intersects(inside):
            length = l.intersection(inside).length
            where = next((pt for pt in sample(l, SAMPLE) if inside.contains(pt)), Point(l.coords[0]))
            deep.append(f"run {i + 1} {length:.1f} mm in material near ({where.x:.1f}, {where.y:.1f})")
    report("material", not deep, "; ".join(deep[:3]))

    late = []
    for c in contours:
        if c.parent is None or c not in cutby or c.parent not in cutby:
            continue
        if max(cutby[c]) > min(cutby[c.parent]):
            late.append(f"{c.name} after {c.parent.name}")
    report("order", not late, "; ".join(late[:3]))
    return label, results


def prepierce_check(read, report):
    """Every pierce of the "-2" program lies in a shape the "-1" program cut."""
    shapes = [Polygon(r).convex_hull.buffer(0.5) for r in runs_of(read[0]) if len(r) >= 3]
    missing = []
    for r in runs_of(read[1]):
        pierce = Point(r[0])
        if not any(s.contains(pierce) for s in shapes):
            missing.append(f"({pierce.x:.1f}, {pierce.y:.1f})")
    report("prepierce", not missing, "no pre-pierce shape at " + ", ".join(missing[:5]) if missing else "")


def parser():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--dialect", required=True)
    p.add_argument("--kerf", type=float, required=True)
    p.add_argument("--overcut", type=float, default=0.5)
    p.add_argument("--drawing")
    p.add_argument("--label")
    p.add_argument("--no-drawing-checks", dest="no_drawing_checks")
    p.add_argument("folder")
    return p


def drawing_report(filename):
    """--contours FILE: how the judge sees a drawing (its contours, crossings and meetings)."""
    rings, meetings = drawing_rings(filename)
    contours, crossings = contours_of(rings)
    print(f"{filename}\tcontours {len(contours)}\tholes {sum(c.depth % 2 for c in contours)}"
          f"\tcrossing {len(crossings)}\tmeetings {len(meetings)}")


def main(argv):
    if len(argv) == 2 and argv[0] == "--contours":
        drawing_report(argv[1])
        return 0
    jobs = []
    if len(argv) == 2 and argv[0] == "--batch":
        with open(argv[1], encoding="utf-8") as f:
            jobs = [parser().parse_args(shlex.split(l)) for l in f if l.strip()]
    else:
        jobs = [parser().parse_args(argv)]
    failed = False
    for job in jobs:
        label, results = judge(job)
        for check, verdict, detail in results:
            failed = failed or verdict == "fail"
            print(f"{label}\t{check}\t{verdict}\t{detail}")
    sys.stdout.flush()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
