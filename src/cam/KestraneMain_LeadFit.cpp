// The lead-in path as the writer cuts it, and lead-ins made clear of their own part and of every
// other contour.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "cam/KestraneMain.h"
#include "cam/KestraneMain_BoxIndex.h"
#include "cam/KestraneMain_internal.h"
#include "model/KestraneTool.h"

namespace kestrane {

leadinpath leadin_path(const texttype& t) {
  const textdata& d = t.data;
  const leadtype& l = t.lead;
  const double lix = d.xli, liy = d.yli, A = d.leadang;
  const chainptr head = d.chain;
  leadinpath g;
  g.kind = l.litype;
  g.sx = lix;
  g.sy = liy;
  switch (l.litype) {
    case leadline: {
      double L = sub_ang(sub_ang(A, 90.0), l.lilineang);
      if (head != nullptr && t.ctype == ptoutside && equal_point(lix, liy, head->data.xbeg, head->data.ybeg)) {
        double D = head->prev->data.eang - head->data.bang;
        if (D < 0) D += 360.0;
        L = D > 45.0 && D < 180.0 ? add_ang(head->data.bang, 180.0)
                                  : sub_ang(add_ang(head->prev->data.eang, 180.0), l.lilineang);
      }
      g.sx = lix + l.lilinelen * cosinus(L);
      g.sy = liy + l.lilinelen * sinus(L);
      break;
    }
    case leadarc:
    case leadarcline: {
      const double r = l.liarcradius;
      g.cx = lix - r * cosinus(A);
      g.cy = liy - r * sinus(A);
      const double S = sub_ang(A, l.liarcang);
      g.px = g.cx + r * cosinus(S);
      g.py = g.cy + r * sinus(S);
      g.sx = g.px;
      g.sy = g.py;
      if (l.litype == leadarcline) {
        const double L = sub_ang(add_ang(S, 90.0), l.lilineang);
        g.sx = g.px - l.lilinelen * cosinus(L);
        g.sy = g.py - l.lilinelen * sinus(L);
      }
      break;
    }
    case leadnone: break;
  }
  // A hole entered from its centre: the pierce is there, the moves stay.
  if ((l.litype == leadline || l.litype == leadarcline) && l.snapcenter && t.ctype == ptinside) {
    g.sx = (t.minx + t.maxx) / 2;
    g.sy = (t.miny + t.maxy) / 2;
  }
  return g;
}

namespace {

constexpr double kClearSlack = 1e-3;  // a lead this much nearer than half the kerf still counts as clear, times imperial
constexpr double kLeadSag = 1e-4;     // most a chord of a lead arc lies from the arc, times imperial
constexpr int kStations = 32;         // places along the path tried for a lead that meets something
constexpr double kShorter[] = {0.75, 0.5, 0.25};

struct point {
  double x, y;
};

double segment_point_distance(double ax, double ay, double bx, double by, double px, double py) {
  const double dx = bx - ax, dy = by - ay;
  const double l2 = dx * dx + dy * dy;
  double r = l2 > 0.0 ? ((px - ax) * dx + (py - ay) * dy) / l2 : 0.0;
  r = std::clamp(r, 0.0, 1.0);
  return dist(ax + r * dx, ay + r * dy, px, py);
}

// Segments a-b and c-d cross or touch.
bool segments_meet(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy) {
  auto side = [](double px, double py, double qx, double qy, double rx, double ry) {
    return (qx - px) * (ry - py) - (qy - py) * (rx - px);
  };
  const double d1 = side(cx, cy, dx, dy, ax, ay), d2 = side(cx, cy, dx, dy, bx, by);
  const double d3 = side(ax, ay, bx, by, cx, cy), d4 = side(ax, ay, bx, by, dx, dy);
  return ((d1 > 0.0 && d2 < 0.0) || (d1 < 0.0 && d2 > 0.0)) && ((d3 > 0.0 && d4 < 0.0) || (d3 < 0.0 && d4 > 0.0));
}

bool full_circle(const chaindata& d) { return equal_point(d.xbeg, d.ybeg, d.xend, d.yend); }

// The direction of (x, y) from the arc's centre lies on the arc's sweep.
bool on_sweep(const chaindata& d, double x, double y) { return full_circle(d) || onarc(x, y, d); }

double point_element_distance(const chaindata& d, double px, double py) {
  if (d.dir == NODIR) return segment_point_distance(d.xbeg, d.ybeg, d.xend, d.yend, px, py);
  const double rc = dist(d.xc, d.yc, px, py);
  if (rc == 0.0) return d.radius;
  if (on_sweep(d, px, py)) return std::fabs(rc - d.radius);
  return std::min(dist(px, py, d.xbeg, d.ybeg), dist(px, py, d.xend, d.yend));
}

// The least distance between the segment a-b and the element.
double segment_element_distance(double ax, double ay, double bx, double by, const chaindata& d) {
  if (d.dir == NODIR) {
    if (segments_meet(ax, ay, bx, by, d.xbeg, d.ybeg, d.xend, d.yend)) return 0.0;
    return std::min({segment_point_distance(ax, ay, bx, by, d.xbeg, d.ybeg),
                     segment_point_distance(ax, ay, bx, by, d.xend, d.yend),
                     segment_point_distance(d.xbeg, d.ybeg, d.xend, d.yend, ax, ay),
                     segment_point_distance(d.xbeg, d.ybeg, d.xend, d.yend, bx, by)});
  }
  double best = std::min(point_element_distance(d, ax, ay), point_element_distance(d, bx, by));
  if (!full_circle(d)) {
    best = std::min({best, segment_point_distance(ax, ay, bx, by, d.xbeg, d.ybeg),
                     segment_point_distance(ax, ay, bx, by, d.xend, d.yend)});
  }
  // The segment's point nearest the centre.
  const double dx = bx - ax, dy = by - ay;
  const double l2 = dx * dx + dy * dy;
  if (l2 > 0.0) {
    const double r = std::clamp(((d.xc - ax) * dx + (d.yc - ay) * dy) / l2, 0.0, 1.0);
    const double fx = ax + r * dx, fy = ay + r * dy;
    const double rc = dist(d.xc, d.yc, fx, fy);
    if (rc > 0.0 && on_sweep(d, fx, fy)) best = std::min(best, std::fabs(rc - d.radius));
    // Where the segment crosses the circle on the sweep, the two meet.
    double x1, y1, x2, y2;
    const int n = intersectArcLine(d.xc, d.yc, d.radius, ax, ay, bx, by, x1, y1, x2, y2);
    for (int k = 0; k < n && best > 0.0; ++k) {
      const double x = k == 0 ? x1 : x2, y = k == 0 ? y1 : y2;
      const double along = ((x - ax) * dx + (y - ay) * dy) / l2;
      if (along >= 0.0 && along <= 1.0 && on_sweep(d, x, y)) best = 0.0;
    }
  }
  return best;
}

// (x, y) lies inside the closed ring: a ray from it crosses the ring's elements an odd number of
// times. The ray leaves at an angle no drawing is likely to follow.
bool inside_ring(chainptr ring, double x, double y) {
  const double ux = 0.8191520442889918, uy = 0.573576436351046;  // 35 degrees
  int crossings = 0;
  chainptr c = ring;
  do {
    const chaindata& d = c->data;
    if (d.dir == NODIR) {
      // The ray x + s*u (s > 0) against the segment.
      const double ex = d.xend - d.xbeg, ey = d.yend - d.ybeg;
      const double den = ux * ey - uy * ex;
      if (den != 0.0) {
        const double wx = d.xbeg - x, wy = d.ybeg - y;
        const double s = (wx * ey - wy * ex) / den;
        const double q = (wx * uy - wy * ux) / den;
        if (s > 0.0 && q >= 0.0 && q < 1.0) ++crossings;
      }
    } else {
      const double fx = x - d.xc, fy = y - d.yc;
      const double b = fx * ux + fy * uy;
      const double cc = fx * fx + fy * fy - d.radius * d.radius;
      const double disc = b * b - cc;
      if (disc > 0.0) {
        const double root = std::sqrt(disc);
        for (double s : {-b - root, -b + root}) {
          if (s > 0.0 && on_sweep(d, x + s * ux, y + s * uy)) ++crossings;
        }
      }
    }
    c = c->next;
  } while (c != ring);
  return crossings % 2 == 1;
}

// The lead-in as points joined by straight segments, from the pierce point to the lead-in point.
void lead_points(const texttype& t, std::vector<point>& pts) {
  pts.clear();
  const leadinpath g = leadin_path(t);
  pts.push_back({g.sx, g.sy});
  if (g.kind == leadarc || g.kind == leadarcline) {
    if (g.kind == leadarcline || g.sx != g.px || g.sy != g.py) pts.push_back({g.px, g.py});
    const double r = t.lead->liarcradius;
    const double a0 = get_angle(g.px - g.cx, g.py - g.cy);
    double sweep = get_angle(t.data.xli - g.cx, t.data.yli - g.cy) - a0;
    if (sweep < 0.0) sweep += 360.0;
    if (r > 0.0 && sweep > 0.0) {
      const double sag = kLeadSag * imperial;
      const double step = sag < r ? 2.0 * std::acos(1.0 - sag / r) * 180.0 / std::numbers::pi : 90.0;
      const int n = std::clamp(static_cast<int>(std::ceil(sweep / step)), 1, 3600);
      for (int k = 1; k < n; ++k) {
        const double a = add_ang(a0, sweep * k / n);
        pts.push_back({g.cx + r * cosinus(a), g.cy + r * sinus(a)});
      }
    }
  }
  pts.push_back({t.data.xli, t.data.yli});
}

// The closed cut contours a lead must keep clear of, in a grid by their boxes.
class Obstacles {
 public:
  Obstacles() {
    std::vector<BoxIndex::Box> boxes;
    for (textptr p = texthead; p != nullptr; p = p->next) {
      if (!obstacle(*p)) continue;
      contours_.push_back(p);
      boxes.push_back(ring_box(p->data.orgchain));
    }
    index_ = std::make_unique<BoxIndex>(boxes);
  }

  static bool obstacle(const texttype& p) {
    return p.process == cut && (p.ctype == ptinside || p.ctype == ptoutside) && !p.lead->prepierce &&
           p.data.orgchain != nullptr;
  }

  // The least distance from the points' segments to the drawn rings of the contours other than
  // t about them, no more than `enough` when one is nearer.
  double nearest(textptr t, const std::vector<point>& pts, double enough) const {
    BoxIndex::Box b = box_of(pts);
    double best = std::numeric_limits<double>::infinity();
    index_->visit(b.minx - enough, b.miny - enough, b.maxx + enough, b.maxy + enough, [&](std::uint32_t id) {
      const textptr p = contours_[id];
      if (p == t || best < enough) return;
      best = std::min(best, ring_distance(p->data.orgchain, pts, enough));
    });
    return best;
  }

  static BoxIndex::Box box_of(const std::vector<point>& pts) {
    BoxIndex::Box b{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
    for (const point& q : pts) {
      b.minx = std::min(b.minx, q.x);
      b.miny = std::min(b.miny, q.y);
      b.maxx = std::max(b.maxx, q.x);
      b.maxy = std::max(b.maxy, q.y);
    }
    return b;
  }

  // The least distance from the points' segments to the ring's elements, looking only at
  // elements whose box comes within `enough` of the points' box; stops below `enough`.
  static double ring_distance(chainptr ring, const std::vector<point>& pts, double enough) {
    const BoxIndex::Box b = box_of(pts);
    double best = std::numeric_limits<double>::infinity();
    chainptr c = ring;
    do {
      const chaindata& d = c->data;
      if (d.xmin <= b.maxx + enough && d.xmax >= b.minx - enough && d.ymin <= b.maxy + enough &&
          d.ymax >= b.miny - enough) {
        if (pts.size() == 1) best = std::min(best, point_element_distance(d, pts[0].x, pts[0].y));
        for (std::size_t k = 1; k < pts.size() && best >= enough; ++k)
          best = std::min(best, segment_element_distance(pts[k - 1].x, pts[k - 1].y, pts[k].x, pts[k].y, d));
      }
      c = c->next;
    } while (c != ring && best >= enough);
    return best;
  }

 private:
  static BoxIndex::Box ring_box(chainptr ring) {
    BoxIndex::Box b{kFarAway, kFarAway, -kFarAway, -kFarAway};
    chainptr c = ring;
    do {
      b.minx = std::min(b.minx, c->data.xmin);
      b.miny = std::min(b.miny, c->data.ymin);
      b.maxx = std::max(b.maxx, c->data.xmax);
      b.maxy = std::max(b.maxy, c->data.ymax);
      c = c->next;
    } while (c != ring);
    return b;
  }

  std::vector<textptr> contours_;
  std::unique_ptr<BoxIndex> index_;
};

enum class fit { clear, own, other };

// How t's lead-in as it now stands fits: clear, or what it meets first. Roomy asks more of a
// place the lead is moved to: its pierce point a kerf and a half from every contour, so that the
// pierce hole, wider than the kerf, stays off the part, and a lead squeezed in beside its own
// contour (cutting along it a second time) is not taken while a better place is free.
fit lead_fit(textptr t, const Obstacles& obstacles, std::vector<point>& pts, bool roomy = false) {
  lead_points(*t, pts);
  const double half = t->lead->kerf / 2.0;
  const double slack = kClearSlack * imperial;
  const double need = half - slack;
  chainptr drawn = t->data.orgchain;
  // The pierce point on the scrap side: in a hole, outside an outline. A lead of no length
  // pierces on the path itself, which has no side to ask.
  const bool haslength = dist(pts[0].x, pts[0].y, t->data.xli, t->data.yli) > slack;
  if (haslength && inside_ring(drawn, pts[0].x, pts[0].y) != (t->ctype == ptinside)) return fit::own;
  // The lead ends on the path, half the kerf from the drawn contour; with no kerf it ends on the
  // contour itself, and only the side of its pierce point can be asked.
  if (need > 0.0 && Obstacles::ring_distance(drawn, pts, need) < need) return fit::own;
  if (obstacles.nearest(t, pts, std::max(need, slack)) < std::max(need, slack)) return fit::other;
  if (roomy && haslength) {
    const std::vector<point> pierce{pts[0]};
    const double room = 3.0 * half;
    if (Obstacles::ring_distance(drawn, pierce, room) < room) return fit::own;
    if (obstacles.nearest(t, pierce, room) < room) return fit::other;
  }
  return fit::clear;
}

// What fitting may change on a contour, to be put back.
struct leadstate {
  textdata data;
  chainptr loptr;
  leadtype lead;
  explicit leadstate(const texttype& t) : data(t.data), loptr(t.loptr), lead(t.lead) {}
  void restore(texttype& t) const {
    t.data = data;
    t.loptr = loptr;
    t.lead = lead;
  }
};

// The lead-in at the path point (x, y) of element e, with its path data.
void place_at(textptr t, chainptr e, double x, double y) {
  t->data.chain = e;
  t->data.xli = x;
  t->data.yli = y;
  get_point_at_length_along_path(t, t->lead->overcut, x, y, t->loptr, t->data.xlo, t->data.ylo);
  setpathdata(t, x, y);
}

void shorten(textptr t, const leadtype& full, double f) {
  leadtype& ld = t->lead.edit();
  ld.lilinelen = full.lilinelen * f;
  ld.liarcradius = full.liarcradius * f;
}

// The point at length s along the ring from the start of its head, and its element.
void point_along(chainptr head, double s, chainptr& e, double& x, double& y) {
  e = head;
  for (int guard = 0; guard < 1000000; ++guard) {
    const double l = entity_length(e);
    if (s <= l || e->next == head) break;
    s -= l;
    e = e->next;
  }
  point_at_length_from_point_on_entity(e, std::max(s, 0.0), e->data.xbeg, e->data.ybeg, x, y);
}

// Tries to make t's lead clear; false when nothing does (t is then as it came).
bool fit_lead(textptr t, const Obstacles& obstacles, std::vector<point>& pts) {
  if (lead_fit(t, obstacles, pts) == fit::clear) return true;
  const leadstate placed(*t);

  // As without snapping.
  findleadinpos(t);
  setpathdata(t, t->data.xli, t->data.yli);
  const leadstate unsnapped(*t);
  chainptr head = t->data.chain;
  const double total = path_length(head);
  const double at = std::max(0.0, entity_length(head) - dist_point_to_end(t->data.xli, t->data.yli, head));

  // First a place with room about the pierce point, then any that is clear.
  for (bool roomy : {true, false}) {
    unsnapped.restore(*t);
    const fit f = lead_fit(t, obstacles, pts, roomy);
    if (f == fit::clear) return true;
    // A lead too long for its own contour is shortened where it is.
    if (f == fit::own) {
      for (double k : kShorter) {
        shorten(t, unsnapped.lead, k);
        if (lead_fit(t, obstacles, pts, roomy) == fit::clear) return true;
      }
    }
    // Other places along the path, nearest first, at full length and then shorter.
    if (!(total > 0.0) || !std::isfinite(total)) continue;
    for (double k : {1.0, kShorter[0], kShorter[1], kShorter[2]}) {
      for (int i = 1; i < kStations; ++i) {
        // 1, -1, 2, -2, ... stations from the unsnapped place.
        const int step = (i + 1) / 2 * (i % 2 == 1 ? 1 : -1);
        double s = std::fmod(at + total * step / kStations, total);
        if (s < 0.0) s += total;
        chainptr e = nullptr;
        double x = 0.0, y = 0.0;
        point_along(head, s, e, x, y);
        unsnapped.restore(*t);
        place_at(t, e, x, y);
        if (k != 1.0) shorten(t, unsnapped.lead, k);
        if (lead_fit(t, obstacles, pts, roomy) == fit::clear) return true;
      }
    }
  }
  placed.restore(*t);
  return false;
}

}  // namespace

std::vector<textptr> fitleads() {
  std::vector<textptr> stuck;
  const Obstacles obstacles;
  std::vector<point> pts;
  for (textptr t = texthead; t != nullptr; t = t->next) {
    if (!Obstacles::obstacle(*t) || t->data.chain == nullptr || t->lead->litype == leadnone) continue;
    if (kerf_collapsed(t)) continue;  // not cut, and said so
    if (!fit_lead(t, obstacles, pts)) stuck.push_back(t);
  }
  return stuck;
}

std::string unfittedtext(const std::vector<textptr>& stuck) {
  std::vector<std::string> names;
  for (const textptr t : stuck) names.push_back(internal::contourname(*t));
  return internal::namedlist("Lead-in not clear of the part or a neighbour, no free place", names);
}

}  // namespace kestrane
