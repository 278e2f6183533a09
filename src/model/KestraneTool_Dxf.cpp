// DXF import: reads the ENTITIES section of an ASCII drawing into the loose-element ring.
//
// A DXF file is a sequence of groups, each a code line and a value line. An entity starts with
// group 0 holding its type name and runs to the next group 0; only a group 0 ever starts one.
// Group codes used here: 0 entity type, 2 section name, 8 layer name, 10/20 first point or
// centre, 11/21 second point, 40 radius, 42 bulge, 50/51 start and end angle (degrees), 62 colour
// index, 67 paper space, 70 flags, 210/220/230 extrusion direction. Lines are 255 characters at
// most in this reader.
//
// ARC, CIRCLE and the 2D polylines are written in their object coordinate system, whose Z axis is
// the extrusion direction: with the extrusion (0, 0, -1) that many programs write for mirrored
// geometry, the object's x axis is the drawing's -x and its counter-clockwise is the drawing's
// clockwise (the arbitrary axis rule of the DXF reference).
#include "model/KestraneTool_Dxf.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "model/KestraneWindow.h"
#include "model/KestraneTool.h"
#include "model/KestraneTool_Dxf_internal.h"
#include "model/KestraneTool_Duplicates.h"
#include "model/KestraneTool_Pool.h"
#include "model/KestraneVar.h"

namespace kestrane {

std::vector<linepointtype> pl;
std::vector<linepointtype> polyline;

namespace {

// POLYLINE and LWPOLYLINE flags (group 70).
constexpr int kPolylineClosed = 1;
constexpr int kPolyline3D = 8;      // vertices in drawing coordinates
constexpr int kPolygonMesh = 16;    // a 3D mesh, not an outline
constexpr int kPolyfaceMesh = 64;   // a 3D face list, not an outline
// VERTEX flags (group 70): a spline frame control point is not on the drawn curve.
constexpr int kVertexSplineFrame = 16;
// An arc sweeping less than this (degrees) is a straight segment: the rest of the program
// takes sweeps below kFullCircleSweep for full circles, and this keeps a margin of ten.
constexpr double kStraightSweep = 0.01;
// Polyline bulges below this are straight segments: tan(kStraightSweep / 4) in radians.
const double kStraightBulge = std::tan(kStraightSweep * PIDiv180 / 4.0);
// The longest layer name the layer table keeps.
constexpr std::size_t kMaxLayerName = 100;
// Bytes of a drawing per element, at the least in most drawings (a LINE with short numbers takes
// about 40): a reading makes room beforehand for the file's size over this many elements, and
// more when the drawing needs it.
constexpr std::uintmax_t kLeastBytesPerElement = 48;
// Extrusion directions whose x and y both stay below this are taken as the Z axis (arbitrary axis
// rule of the DXF reference).
constexpr double kArbitraryAxisLimit = 1.0 / 64.0;

// The extrusion direction of an entity (groups 210, 220, 230). An entity drawn upside down in the
// drawing's plane is mirrored in x; a tilted one is not in the drawing's plane at all and is read
// as written.
struct Extrusion {
  double x = 0.0, y = 0.0, z = 1.0;
  void take(int code, std::string_view v, bool& bad) {
    if (code == 210) read_extrusion(v, x, bad);
    if (code == 220) read_extrusion(v, y, bad);
    if (code == 230) read_extrusion(v, z, bad);
  }
  bool mirrored() const {
    return std::fabs(x) < kArbitraryAxisLimit && std::fabs(y) < kArbitraryAxisLimit && z < 0.0;
  }
  static void read_extrusion(std::string_view s, double& v, bool& bad) {
    if (!dxf::parse_double(s, v)) bad = true;
  }
};

// Group 67 with the value 1: the entity lies in paper space (title blocks, frames), not on the part.
bool paper_space(std::string_view v) {
  int i = 0;
  return dxf::parse_int(v, i) && i == 1;
}

// The colour a LINE, ARC, CIRCLE or POINT starts with: the cut slot's, or 0 when it is empty.
int cut_color() { return processcolor[1] == mpbgcolor ? 0 : processcolor[1]; }

bool read_number(std::string_view s, double& v, bool& bad) {
  if (!dxf::parse_double(s, v)) bad = true;
  return !bad;
}

// One reading of a drawing. p holds the group last read; `have` is false once the file has ended.
class Reader {
 public:
  explicit Reader(bool collect_runs) : collect_runs_(collect_runs) {}

  bool open(const std::string& name) { return in_.open(name); }
  void run();
  const DxfSkipped& skipped() const { return skipped_; }

 private:
  bool next() { return have_ = in_.next(p_); }
  // Reads groups until the next group 0; false when the file ended first (the entity is cut off).
  template <class F>
  bool groups(F&& take) {
    while (next()) {
      if (p_.code == 0) return true;
      take(p_.code, p_.value);
    }
    return false;
  }
  int layer(std::string_view name);
  int cut_layer();
  // Whether an entity read is kept: complete, in model space and with usable numbers; one that
  // is not is counted under its reason.
  bool usable(bool complete, bool bad, bool paper);
  // Counts one entity of a kind that is not read, under its name ("" for the other entities).
  void count_unread(std::string_view kind);

  // What every simple entity carries besides its geometry.
  struct Attributes {
    int color;
    int layernr;
    bool paper = false;  // the entity lies in paper space
    bool bad = false;    // one of its numbers is unusable
  };
  // Takes a layer (8), colour (62) or space (67) group into a; false for every other group.
  bool take_common(int code, std::string_view v, Attributes& a);
  void process_line();
  void process_arc();
  void process_circle();
  void process_point();
  void load_polyline();
  void load_lwpolyline();
  void process_polyline();
  void mirror_polyline();
  void run_segment(double x1, double y1, double x2, double y2, int color, int layernr);
  void add_quarters(double xc, double yc, double r, int color, int layernr);

  dxf::PairReader in_;
  dxf::Pair p_;
  bool have_ = false;
  bool collect_runs_;
  int cut_layer_ = -1;
  DxfSkipped skipped_;
  struct RecentLayer {
    std::string name;
    int slot = -1;  // -1: not used yet
  };
  std::array<RecentLayer, 4> recent_layers_;
};

// Slots only ever fill during a read, so a name looked up keeps its slot: the last few names
// are remembered (drawings switch between a handful of layers entity by entity), the newest
// first.
int Reader::layer(std::string_view name) {
  for (std::size_t i = 0; i < recent_layers_.size(); ++i) {
    if (recent_layers_[i].slot >= 0 && recent_layers_[i].name == name) {
      if (i > 0) std::rotate(recent_layers_.begin(), recent_layers_.begin() + static_cast<std::ptrdiff_t>(i),
                             recent_layers_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      return recent_layers_[0].slot;
    }
  }
  std::rotate(recent_layers_.rbegin(), recent_layers_.rbegin() + 1, recent_layers_.rend());
  recent_layers_[0].slot = getlayernr(name);
  recent_layers_[0].name.assign(name);
  return recent_layers_[0].slot;
}

bool Reader::usable(bool complete, bool bad, bool paper) {
  if (!complete) {
    ++skipped_.cut_off;
  } else if (paper) {
    ++skipped_.paper_space;
  } else if (bad) {
    ++skipped_.malformed;
  } else {
    return true;
  }
  return false;
}

void Reader::count_unread(std::string_view kind) {
  auto& unread = skipped_.unread;
  auto at = std::find_if(unread.begin(), unread.end(), [kind](const auto& k) { return k.first == kind; });
  if (at == unread.end()) {
    if (unread.size() >= DxfSkipped::kMaxKinds && !kind.empty()) return count_unread("");
    at = unread.emplace(unread.end(), std::string(kind), 0);
  }
  ++at->second;
}

// The kind of an entity that is not read, as told to the user: its name in upper case; "" (the
// other entities) for a name that is no DXF name (letters, digits and "_", at most
// kMaxKindName characters). Nothing for the names that belong to the entity before them or to
// the file's structure rather than to the drawing, nor for a layout's VIEWPORT, which is a view
// and no shape.
constexpr std::size_t kMaxKindName = 32;
bool unread_kind(std::string_view name, std::string& kind) {
  static constexpr std::string_view kNotEntities[] = {"SEQEND", "VERTEX", "ATTRIB", "SECTION", "TABLE",
                                                      "ENDTAB", "BLOCK",  "ENDBLK", "VIEWPORT"};
  for (std::string_view n : kNotEntities)
    if (dxf::same_name(name, n)) return false;
  kind.clear();
  if (name.empty() || name.size() > kMaxKindName) return true;
  for (const char ch : name) {
    const bool letter = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
    if (!letter && !(ch >= '0' && ch <= '9') && ch != '_') {
      kind.clear();
      return true;
    }
    kind += letter && ch >= 'a' ? static_cast<char>(ch - 'a' + 'A') : ch;
  }
  return true;
}

// The cut slot's layer enters the layer table when the first entity needs it.
int Reader::cut_layer() {
  if (cut_layer_ < 0) cut_layer_ = getlayernr(processlayer[1]);
  return cut_layer_;
}

// What a group 0 of the entities section names; the cheap length test goes first, since most
// names are passed over or are one of a few.
enum class Entity { Other, Eof, EndSec, Line, Arc, Circle, Point, Polyline, LwPolyline };

Entity entity_of(std::string_view name) {
  if (name.size() < 3) return Entity::Other;
  if (dxf::same_name(name.substr(0, 3), "EOF")) return Entity::Eof;
  switch (name.size()) {
    case 3: return dxf::same_name(name, "ARC") ? Entity::Arc : Entity::Other;
    case 4: return dxf::same_name(name, "LINE") ? Entity::Line : Entity::Other;
    case 5: return dxf::same_name(name, "POINT") ? Entity::Point : Entity::Other;
    case 6:
      if (dxf::same_name(name, "CIRCLE")) return Entity::Circle;
      return dxf::same_name(name, "ENDSEC") ? Entity::EndSec : Entity::Other;
    case 8: return dxf::same_name(name, "POLYLINE") ? Entity::Polyline : Entity::Other;
    case 10: return dxf::same_name(name, "LWPOLYLINE") ? Entity::LwPolyline : Entity::Other;
    default: return Entity::Other;
  }
}

void Reader::run() {
  for (;;) {
    // Find the next ENTITIES section.
    bool found = false;
    while (next()) {
      if (p_.code == 0 && p_.value.size() >= 3 && dxf::same_name(p_.value.substr(0, 3), "EOF")) return;
      if (p_.code == 2 && dxf::same_name(p_.value, "ENTITIES")) {
        found = true;
        break;
      }
    }
    if (!found) return;
    next();
    while (have_) {
      if (p_.code != 0) {
        next();
        continue;
      }
      const Entity kind = entity_of(p_.value);
      if (kind == Entity::Eof) return;
      if (kind == Entity::EndSec) break;
      switch (kind) {
        case Entity::Line: process_line(); break;
        case Entity::Arc: process_arc(); break;
        case Entity::Circle: process_circle(); break;
        case Entity::Point: process_point(); break;
        case Entity::Polyline: load_polyline(); break;
        case Entity::LwPolyline: load_lwpolyline(); break;
        default: {
          // TEXT and every other entity: counted by kind, its groups passed over.
          std::string kind;
          if (unread_kind(p_.value, kind)) count_unread(kind);
          next();
          break;
        }
      }
    }
  }
}

// A straight segment joins the point run when it starts where the run ends in the same colour
// and layer; otherwise the run is completed and a new one starts.
void Reader::run_segment(double x1, double y1, double x2, double y2, int color, int layernr) {
  if (!collect_runs_ && pl.empty()) {
    // A run of this one segment, completed at once: a line.
    add_line_element(x1, y1, x2, y2, color, layernr);
    return;
  }
  if (!pl.empty() && equal(x1, pl.back().x) && equal(y1, pl.back().y) &&
      pl.back().color == color && pl.back().layernr == layernr) {
    pl.push_back({x2, y2, 0.0, color, layernr, false});
  } else {
    if (pl.size() > 1) reduce_point_run();
    pl.clear();
    pl.push_back({x1, y1, 0.0, color, layernr, false});
    pl.push_back({x2, y2, 0.0, color, layernr, false});
  }
  if (!collect_runs_ && pl.size() == 2) reduce_point_run();
}

bool Reader::take_common(int code, std::string_view v, Attributes& a) {
  switch (code) {
    case 8: a.layernr = layer(v); return true;
    case 62: get_color(v, a.color); return true;
    case 67: a.paper = paper_space(v); return true;
    default: return false;
  }
}

void Reader::process_line() {
  Attributes a{cut_color(), cut_layer()};
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool complete = groups([&](int code, std::string_view v) {
    if (take_common(code, v, a)) return;
    switch (code) {
      case 10: read_number(v, x1, a.bad); break;
      case 20: read_number(v, y1, a.bad); break;
      case 11: read_number(v, x2, a.bad); break;
      case 21: read_number(v, y2, a.bad); break;
      default: break;
    }
  });
  if (usable(complete, a.bad, a.paper)) run_segment(x1, y1, x2, y2, a.color, a.layernr);
}

void Reader::add_quarters(double xc, double yc, double r, int color, int layernr) {
  // Four counter-clockwise quarters starting at 0 degrees.
  static constexpr double kStart[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
  for (int q = 0; q < 4; ++q) {
    const int e = (q + 1) % 4;
    chainptr node = internal::new_node();
    chaindata& d = node->data;
    d.xbeg = xc + r * kStart[q][0];
    d.ybeg = yc + r * kStart[q][1];
    d.xend = xc + r * kStart[e][0];
    d.yend = yc + r * kStart[e][1];
    d.xc = xc;
    d.yc = yc;
    d.radius = r;
    d.dir = CCW;
    d.bang = 90.0 * ((q + 1) % 4);
    d.eang = 90.0 * ((q + 2) % 4);
    d.color = color;
    d.layernr = layernr;
    add_element_node(chainhead, node);
  }
}

void Reader::process_arc() {
  if (!pl.empty()) reduce_point_run();
  Attributes a{cut_color(), cut_layer()};
  double xc = 0, yc = 0, r = 0, a1 = 0, a2 = 0;
  Extrusion ext;
  bool complete = groups([&](int code, std::string_view v) {
    if (take_common(code, v, a)) return;
    switch (code) {
      case 10: read_number(v, xc, a.bad); break;
      case 20: read_number(v, yc, a.bad); break;
      case 40: read_number(v, r, a.bad); break;
      case 50: read_number(v, a1, a.bad); break;
      case 51: read_number(v, a2, a.bad); break;
      default: ext.take(code, v, a.bad); break;
    }
  });
  // An arc without a radius has no shape.
  if (!usable(complete, a.bad, a.paper) || r < precision) return;
  if (ext.mirrored()) {
    // Counter-clockwise from a1 to a2 about -Z is counter-clockwise from 180 - a2 to 180 - a1.
    xc = -xc;
    const double b1 = 180.0 - a2;
    a2 = 180.0 - a1;
    a1 = b1;
  }
  double s1 = 0, c1 = 0, s2 = 0, c2 = 0;
  sincosinus(a1, s1, c1);
  sincosinus(a2, s2, c2);
  const double xs = xc + r * c1;
  const double ys = yc + r * s1;
  const double xe = xc + r * c2;
  const double ye = yc + r * s2;
  const double tol = precision / 100.0;
  if (std::fabs(xs - xe) < tol && std::fabs(ys - ye) < tol) {
    add_quarters(xc, yc, r, a.color, a.layernr);
    return;
  }
  const double bs = get_angle(xs - xc, ys - yc);
  const double be = get_angle(xe - xc, ye - yc);
  if (dist(xs, ys, xe, ye) < 1.0 * imperial || sub_ang(be, bs) < kStraightSweep) {
    run_segment(xs, ys, xe, ye, a.color, a.layernr);
    return;
  }
  chainptr node = internal::new_node();
  chaindata& d = node->data;
  d.xbeg = xs;
  d.ybeg = ys;
  d.xend = xe;
  d.yend = ye;
  d.xc = xc;
  d.yc = yc;
  d.color = a.color;
  d.layernr = a.layernr;
  // bs and be are the radial directions of the arc's ends: its length and box come from them.
  if (arc_length_of_radials(bs, be, r, CCW) < precision) {
    d.radius = 0;
    d.dir = NODIR;
    d.bang = d.eang = get_angle(xe - xs, ye - ys);
    add_element_node(chainhead, node);
    return;
  }
  d.radius = r;
  d.dir = CCW;
  d.bang = add_ang(bs, 90);
  d.eang = add_ang(be, 90);
  add_element_node(chainhead, node, bs, be);
}

void Reader::process_circle() {
  if (!pl.empty()) reduce_point_run();
  Attributes a{cut_color(), cut_layer()};
  double xc = 0, yc = 0, r = 0;
  Extrusion ext;
  bool complete = groups([&](int code, std::string_view v) {
    if (take_common(code, v, a)) return;
    switch (code) {
      case 10: read_number(v, xc, a.bad); break;
      case 20: read_number(v, yc, a.bad); break;
      case 40: read_number(v, r, a.bad); break;
      default: ext.take(code, v, a.bad); break;
    }
  });
  if (!usable(complete, a.bad, a.paper) || r < precision) return;
  add_quarters(ext.mirrored() ? -xc : xc, yc, r, a.color, a.layernr);
}

void Reader::process_point() {
  if (!pl.empty()) reduce_point_run();
  Attributes a{cut_color(), 0};
  double x = 0, y = 0;
  bool complete = groups([&](int code, std::string_view v) {
    if (take_common(code, v, a)) return;
    switch (code) {
      case 10: read_number(v, x, a.bad); break;
      case 20: read_number(v, y, a.bad); break;
      default: break;
    }
  });
  if (!usable(complete, a.bad, a.paper)) return;
  chainptr node = internal::new_node();
  chaindata& d = node->data;
  d.xbeg = d.xend = x;
  d.ybeg = d.yend = y;
  d.color = a.color;
  d.layernr = a.layernr;
  add_element_node(chainhead, node);
}

// POLYLINE: a header, VERTEX entities and a closing SEQEND. The header's own layer and colour are
// not used; every vertex brings its own (colour 0 and slot 0 when it names none).
void Reader::load_polyline() {
  if (!pl.empty()) reduce_point_run();
  polyline.clear();
  int flags = 0;
  bool bad = false;
  bool paper = false;
  Extrusion ext;
  bool complete = groups([&](int code, std::string_view v) {
    if (code == 70 && !dxf::parse_int(v, flags)) flags = 0;
    if (code == 67) paper = paper_space(v);
    ext.take(code, v, bad);
  });
  while (complete && dxf::same_name(p_.value, "VERTEX")) {
    linepointtype vx;
    int vflags = 0;
    complete = groups([&](int code, std::string_view v) {
      switch (code) {
        case 8: vx.layernr = layer(v); break;
        case 62: vx.color = get_color(v); break;
        case 10: read_number(v, vx.x, bad); break;
        case 20: read_number(v, vx.y, bad); break;
        case 42: read_number(v, vx.b, bad); break;
        case 70:
          if (!dxf::parse_int(v, vflags)) vflags = 0;
          break;
        default: break;
      }
    });
    if (!(vflags & kVertexSplineFrame)) polyline.push_back(vx);
  }
  // The group 0 that ended the vertices (SEQEND or, without one, the next entity) is left to the
  // reader's loop, so a polyline never swallows the entities after it.
  if (!usable(complete, bad, paper)) {
    polyline.clear();
    return;
  }
  if (flags & (kPolygonMesh | kPolyfaceMesh)) {
    count_unread("POLYLINE mesh");
    polyline.clear();
    return;
  }
  // A 3D polyline is written in drawing coordinates, a 2D one in its own.
  if (!(flags & kPolyline3D) && ext.mirrored()) mirror_polyline();
  if ((flags & kPolylineClosed) && !polyline.empty()) polyline.push_back(polyline.front());
  process_polyline();
}

// LWPOLYLINE: one entity whose every group 10 starts a vertex; colour and layer are the entity's.
void Reader::load_lwpolyline() {
  if (!pl.empty()) reduce_point_run();
  polyline.clear();
  int color = cut_color();
  int layernr = -1;
  int flags = 0;
  bool bad = false;
  bool paper = false;
  Extrusion ext;
  bool complete = groups([&](int code, std::string_view v) {
    switch (code) {
      case 8: layernr = layer(v); break;
      case 62: color = get_color(v); break;
      case 67: paper = paper_space(v); break;
      case 70:
        if (!dxf::parse_int(v, flags)) flags = 0;
        break;
      case 10:
        polyline.push_back({});
        read_number(v, polyline.back().x, bad);
        break;
      case 20:
        if (!polyline.empty()) read_number(v, polyline.back().y, bad);
        break;
      case 42:
        if (!polyline.empty()) read_number(v, polyline.back().b, bad);
        break;
      default: ext.take(code, v, bad); break;
    }
  });
  if (!usable(complete, bad, paper)) {
    polyline.clear();
    return;
  }
  if (ext.mirrored()) mirror_polyline();
  if (layernr < 0) layernr = cut_layer();
  for (linepointtype& v : polyline) {
    v.color = color;
    v.layernr = layernr;
  }
  if ((flags & kPolylineClosed) && !polyline.empty()) polyline.push_back(polyline.front());
  process_polyline();
  // The group 0 read last names the next entity; the reader's loop handles it.
}

// The vertices of a polyline drawn about -Z: x mirrored, every bulge turning the other way.
void Reader::mirror_polyline() {
  for (linepointtype& v : polyline) {
    v.x = -v.x;
    v.b = -v.b;
  }
}

// Whether the segment from vertex i to vertex i + 1 is straight: its bulge is float noise, or its
// arc would be smaller than the drawing precision. ARC and CIRCLE entities that small are no
// shape; a bulge arc that small is taken as its chord instead, so that the outline still passes
// through every vertex and stays closed.
bool straight_segment(const std::vector<linepointtype>& vertices, std::size_t i) {
  const linepointtype& a = vertices[i];
  const double b = std::fabs(a.b);
  if (b < kStraightBulge) return true;
  const linepointtype& e = vertices[i + 1];
  const double c = std::hypot(e.x - a.x, e.y - a.y);
  // Radius of the arc of bulge b over a chord c: c (1 + b^2) / (4 b).
  return c * (1.0 + b * b) / (4.0 * b) < precision;
}

// Straight stretches of one colour and layer become point runs and are completed at once; a
// bulged segment becomes an arc.
void Reader::process_polyline() {
  if (!pl.empty()) reduce_point_run();
  const std::size_t n = polyline.size();
  std::size_t i = 0;
  while (i + 1 < n) {
    const linepointtype& a = polyline[i];
    if (straight_segment(polyline, i)) {
      std::size_t j = i + 1;
      while (j + 1 < n && straight_segment(polyline, j) && polyline[j].color == a.color &&
             polyline[j].layernr == a.layernr) {
        ++j;
      }
      if (j == i + 1) {
        // A run of two points is one line.
        add_line_element(a.x, a.y, polyline[j].x, polyline[j].y, a.color, a.layernr);
      } else {
        pl.clear();
        for (std::size_t k = i; k <= j; ++k) pl.push_back({polyline[k].x, polyline[k].y, 0.0, a.color, a.layernr, false});
        reduce_point_run();
      }
      i = j;
      continue;
    }
    const linepointtype& e = polyline[i + 1];
    ++i;
    const double dx = e.x - a.x;
    const double dy = e.y - a.y;
    const double tiny = precision * kNoLengthPart;
    if (std::fabs(dx) < tiny && std::fabs(dy) < tiny) continue;  // no chord, no arc
    const double c = std::sqrt(dx * dx + dy * dy);
    const double h = std::fabs(a.b * c / 2.0);
    const double r = c * c / (8.0 * h) + h / 2.0;
    const double chord = get_angle(dx, dy);
    const double towards = a.b > 0 ? add_ang(chord, 90) : sub_ang(chord, 90);
    double st = 0, ct = 0;
    sincosinus(towards, st, ct);
    chainptr node = internal::new_node();
    chaindata& d = node->data;
    d.xbeg = a.x;
    d.ybeg = a.y;
    d.xend = e.x;
    d.yend = e.y;
    d.xc = (a.x + e.x) / 2.0 + (r - h) * ct;
    d.yc = (a.y + e.y) / 2.0 + (r - h) * st;
    d.radius = r;
    d.dir = a.b > 0 ? CCW : CW;
    const double rb = radial(d, d.xbeg, d.ybeg);
    const double re = radial(d, d.xend, d.yend);
    d.bang = a.b > 0 ? add_ang(rb, 90) : sub_ang(rb, 90);
    d.eang = a.b > 0 ? add_ang(re, 90) : sub_ang(re, 90);
    d.color = a.color;
    d.layernr = a.layernr;
    add_element_node(chainhead, node, rb, re);
  }
}

// A binary DXF starts with its sentinel "AutoCAD Binary DXF" CR LF SUB NUL (DXF reference,
// binary DXF files); it holds no text lines to read.
bool binary_dxf(const std::string& name) {
  static constexpr std::string_view kSentinel = "AutoCAD Binary DXF\r\n\x1a";
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (f == nullptr) return false;
  char head[kSentinel.size()];
  const std::size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  return n == sizeof head && std::string_view(head, n) == kSentinel;
}

}  // namespace

bool read_drawing(const std::string& name, bool collect_runs, DxfSkipped* skipped) {
  endoffile = false;
  pl.clear();
  entiticnt = 0;
  Reader reader(collect_runs);
  if (!reader.open(name)) {
    if (skipped != nullptr) {
      *skipped = DxfSkipped{};
      skipped->not_opened = true;
    }
    return false;
  }
  if (binary_dxf(name)) {
    endoffile = true;
    if (skipped != nullptr) {
      *skipped = DxfSkipped{};
      skipped->binary = true;
    }
    return true;
  }
  std::size_t drawn_twice = 0;
  {
    // Nothing the reader does lets the user reach the window, so the filters' check boxes are
    // asked once for the whole file, not at every element.
    const ScopedFilterBoxes boxes;
    // With "Remove duplicates" checked, the duplicates among the elements read go in one pass at
    // the end (also when the reading ends in an exception); unchecked, the same pass counts them.
    std::error_code ec;
    const std::uintmax_t bytes = std::filesystem::file_size(name, ec);
    internal::DuplicateBatch duplicates(ec ? 0 : static_cast<std::size_t>(bytes / kLeastBytesPerElement));
    reader.run();
    endoffile = true;
    if (!pl.empty()) reduce_point_run();
    duplicates.finish();
    drawn_twice = duplicates.drawn_twice();
  }
  pl.clear();
  if (skipped != nullptr) {
    *skipped = reader.skipped();
    skipped->drawn_twice = static_cast<int>(drawn_twice);
  }
  return true;
}

DxfSkipped read_file(const std::string& name) {
  // Runs are collected only while the reduce panel is shown; without a main window every
  // segment is a line of its own.
  const bool collect = window_installed() && window().visible(WinPanel::Reduce);
  read_reduce_settings();
  DxfSkipped skipped;
  if (!read_drawing(name, collect, &skipped) || skipped.binary) return skipped;
  window().set_caption(WinLabel::Status, "Entities loaded: " + std::to_string(entiticnt));
  return skipped;
}

std::string skipped_summary(const DxfSkipped& s) {
  if (s.not_opened) return "The drawing could not be read";
  if (s.binary) return "binary DXF is not read";
  std::string text;
  auto add = [&text](int n, const char* what) {
    if (n == 0) return;
    text += text.empty() ? "Skipped: " : ", ";
    text += std::to_string(n) + (n == 1 ? " entity " : " entities ") + what;
  };
  add(s.malformed, "with unusable numbers");
  add(s.paper_space, "in paper space");
  add(s.cut_off, "cut off by the end of the file");
  // "2 ELLIPSE, 1 HATCH and 4 SPLINE not read"; the other entities last.
  std::vector<std::string> kinds;
  std::string others;
  for (const auto& [kind, n] : s.unread) {
    if (kind.empty())
      others = std::to_string(n) + (n == 1 ? " other entity" : " other entities");
    else
      kinds.push_back(std::to_string(n) + " " + kind);
  }
  if (!others.empty()) kinds.push_back(others);
  if (!kinds.empty()) {
    if (!text.empty()) text += "; ";
    for (std::size_t i = 0; i < kinds.size(); ++i) {
      if (i > 0) text += i + 1 == kinds.size() ? " and " : ", ";
      text += kinds[i];
    }
    text += " not read";
  }
  return text;
}

int getlayernr(std::string_view s) {
  if (s.empty()) return 0;
  s = s.substr(0, kMaxLayerName);
  for (int i = 1; i <= maxlayers; ++i) {
    if (layername[i].empty()) {
      layername[i].assign(s);
      return i;
    }
    if (layername[i] == s) return i;
  }
  return maxlayers;
}

void get_color(std::string_view s, int& color) {
  int i = 0;
  if (dxf::parse_int(dxf::trim(s), i) && i >= 0 && i <= 255) color = rgbvalue_color(i);
}

int get_color(std::string_view s) {
  int color = 0;
  get_color(s, color);
  return color;
}

void get_value(std::string_view s, double& v) { dxf::parse_double(dxf::trim(s), v); }

int get_intvalue(std::string_view s) {
  int v = 0;
  return dxf::parse_int(dxf::trim(s), v) ? v : 0;
}

double get_floatvalue(std::string_view s) {
  double v = 0;
  return dxf::parse_double(dxf::trim(s), v) ? v : 0.0;
}

}  // namespace kestrane
