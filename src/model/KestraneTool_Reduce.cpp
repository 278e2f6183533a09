// Point-run reduction: connected short segments become fitted arcs where they lie on a circle,
// and the rest as few lines as the fit tolerance allows.
#include <cmath>
#include <new>

#include "model/KestraneWindow.h"
#include "model/KestraneTool.h"
#include "model/KestraneTool_Common.h"
#include "model/KestraneTool_Dxf.h"
#include "model/KestraneTool_Dxf_internal.h"
#include "model/KestraneTool_Pool.h"
#include "model/KestraneVar.h"

namespace kestrane {

double FitPrecision = 0.1;
double MaxLineLen = 1.0;
double MinArcDist = 1.0;
double MinBulge = 0.5;

namespace {

// The fewest segments a fitted arc spans.
constexpr int kMinArcSegments = 6;
// The most points one fitted arc or line spans. Every candidate is tested against all of its
// points, so without a bound a long finely divided run costs the square of its length or more
// (a scanned outline of 100,000 points would not finish); past the bound a curve simply goes on
// in a further arc or line.
constexpr int kMaxFitSpan = 1000;

double d(int i, int j) { return dist(pl[i].x, pl[i].y, pl[j].x, pl[j].y); }

// Distance from the circle of the midpoint of the segment from point i - 1 to point i.
double mid_off(int i, double xc, double yc, double r) {
  return DistancePointToCircle((pl[i - 1].x + pl[i].x) / 2.0, (pl[i - 1].y + pl[i].y) / 2.0, xc, yc, r);
}

void circle_of(int a, int b, int c, double& xc, double& yc, double& r) {
  circumcircle(pl[a].x, pl[a].y, pl[b].x, pl[b].y, pl[c].x, pl[c].y, xc, yc, r);
}

// Every point from bp + 1 to ep - 1 and the midpoints of the segments up to ep lie within
// FitPrecision of the circle through bp, mp and ep, and every segment is shorter than MaxLineLen.
bool fits_circle(int bp, int mp, int ep) {
  double xc = 0, yc = 0, r = 0;
  circle_of(bp, mp, ep, xc, yc, r);
  for (int c = bp + 1; c < ep; ++c) {
    if (DistancePointToCircle(pl[c].x, pl[c].y, xc, yc, r) > FitPrecision) return false;
    if (mid_off(c, xc, yc, r) > FitPrecision) return false;
    if (d(c, c + 1) >= MaxLineLen) return false;
  }
  return mid_off(ep, xc, yc, r) <= FitPrecision;
}

// Adds the arc from point bp to point ep when it bulges more than MinBulge; true if it did.
bool make_arc(int bp, int ep) {
  const int mp = (bp + ep) / 2;
  double cx = 0, cy = 0, r = 0;
  circle_of(bp, mp, ep, cx, cy, r);
  // The centre is moved to where both ends lie exactly at r.
  double x1 = cx, y1 = cy, x2 = cx, y2 = cy;
  intersectcirclecircle(pl[bp].x, pl[bp].y, r, pl[ep].x, pl[ep].y, r, x1, y1, x2, y2);
  double xc = x2, yc = y2;
  if (dist(x1, y1, cx, cy) < dist(x2, y2, cx, cy)) {
    xc = x1;
    yc = y1;
  }
  const double half = d(bp, ep) / 2.0;
  double q = r * r - half * half;
  if (q <= 0) q = precision / 1000.0;
  if (r - std::sqrt(q) <= MinBulge) return false;
  const linepointtype& b = pl[bp];
  const linepointtype& m = pl[mp];
  const linepointtype& e = pl[ep];
  const bool cw = (b.x - m.x) * (e.y - m.y) - (e.x - m.x) * (b.y - m.y) > 0;
  chainptr node = internal::new_node();
  chaindata& a = node->data;
  a.xbeg = b.x;
  a.ybeg = b.y;
  a.xend = e.x;
  a.yend = e.y;
  a.xc = xc;
  a.yc = yc;
  a.radius = r;
  a.dir = cw ? CW : CCW;
  const double rb = get_angle(b.x - xc, b.y - yc);
  const double re = get_angle(e.x - xc, e.y - yc);
  a.bang = cw ? sub_ang(rb, 90) : add_ang(rb, 90);
  a.eang = cw ? sub_ang(re, 90) : add_ang(re, 90);
  a.color = e.color;
  a.layernr = e.layernr;
  add_element_node(chainhead, node, rb, re);
  return true;
}

}  // namespace

double DistancePointToCircle(double px, double py, double xc, double yc, double r) {
  return std::fabs(dist(px, py, xc, yc) - r);
}

void circumcircle(double x1, double y1, double x2, double y2, double x3, double y3, double& xc,
                  double& yc, double& r) {
  const double t = 2.0 * ((x1 - x2) * (y2 - y3) - (y1 - y2) * (x2 - x3));
  if (t != 0.0) {
    const double u = (x1 * x1 - x2 * x2) + (y1 * y1 - y2 * y2);
    const double w = (x2 * x2 - x3 * x3) + (y2 * y2 - y3 * y3);
    xc = ((y2 - y3) * u - (y1 - y2) * w) / t;
    yc = ((x1 - x2) * w - (x2 - x3) * u) / t;
    r = dist(x1, y1, xc, yc);
    return;
  }
  // Collinear points have no circle: radius 0 about the middle of the two points farthest apart.
  const double d12 = dist(x1, y1, x2, y2);
  const double d13 = dist(x1, y1, x3, y3);
  const double d23 = dist(x2, y2, x3, y3);
  if (d12 >= d13 && d12 >= d23) {
    xc = (x1 + x2) / 2.0;
    yc = (y1 + y2) / 2.0;
  } else if (d13 >= d23) {
    xc = (x1 + x3) / 2.0;
    yc = (y1 + y3) / 2.0;
  } else {
    xc = (x2 + x3) / 2.0;
    yc = (y2 + y3) / 2.0;
  }
  r = 0.0;
}

bool midpoint_fits(int pbeg, int pmid, int pend) {
  const linepointtype& b = pl[pbeg];
  const linepointtype& e = pl[pend];
  if (equal_point(b.x, b.y, e.x, e.y)) return false;
  double nx = 0, ny = 0;
  ClosestPointOnLine(b.x, b.y, e.x, e.y, pl[pmid].x, pl[pmid].y, nx, ny);
  return dist(pl[pmid].x, pl[pmid].y, nx, ny) <= FitPrecision;
}

void add_line_element(double x1, double y1, double x2, double y2, int color, int layernr) {
  chainptr node = internal::new_node();
  // The line is made right in the node (a record built aside and copied in costs more than the
  // rest of adding it).
  ::new (static_cast<void*>(&node->data)) chaindata(line_element(x1, y1, x2, y2, color));
  node->data.layernr = layernr;
  add_element_node(chainhead, node);
}

void make_line(int a, int b) {
  const linepointtype& s = pl[a];
  const linepointtype& e = pl[b];
  add_line_element(s.x, s.y, e.x, e.y, s.color, s.layernr);
  for (int i = a; i <= b; ++i) pl[i].used = true;
}

void make_lines(int startp, int endp) {
  int bp = startp;
  while (bp < endp) {
    int ep = endp;
    if (pl[ep].used) return;
    // The next line starts at the last used point.
    const int from = bp;
    while (bp < endp && pl[bp].used) ++bp;
    if (bp > from && bp > startp) --bp;
    const int mp = (bp + ep) / 2;
    if (ep - bp == 2) {
      if (midpoint_fits(bp, mp, ep)) {
        make_line(bp, ep);
      } else {
        make_line(bp, mp);
        make_line(mp, ep);
      }
    } else if (ep - bp == 1) {
      make_line(bp, ep);
    } else {
      ep = bp + 2;
      while (ep < endp && ep - bp < kMaxFitSpan && !pl[ep].used) ++ep;
      for (; ep > bp + 1; --ep) {
        if (pl[ep].used) continue;
        bool fits = true;
        for (int c = bp + 1; c < ep && fits; ++c) fits = midpoint_fits(bp, c, ep);
        if (fits) break;
      }
      make_line(bp, ep);
    }
    bp = ep;
  }
}

void read_reduce_settings() {
  // Without a window the settings in force stay.
  if (!window_installed()) return;
  JobWindow& w = window();
  FitPrecision = strtodouble(w.text(WinEdit::FitPrecision));
  MaxLineLen = strtodouble(w.text(WinEdit::MaxLineLen));
  MinArcDist = strtodouble(w.text(WinEdit::MinArcDist));
  MinBulge = strtodouble(w.text(WinEdit::MinBulge));
}

void processP_line() {
  if (pl.empty()) return;
  read_reduce_settings();
  reduce_point_run();
}

void reduce_point_run() {
  const int n = static_cast<int>(pl.size());
  if (n == 0) return;
  int bp = 0;
  int ep = 2;
  while (ep < n) {
    // Grow an arc from bp as long as the points keep to one circle and its chord keeps growing
    // (so no fitted arc passes a half circle).
    int mp = (bp + ep) / 2;
    bool ok = d(bp, mp) < MaxLineLen && d(mp, ep) < MaxLineLen;
    while (ok) {
      ok = fits_circle(bp, mp, ep);
      if (ok) {
        ++ep;
        ok = ep < n && ep - bp <= kMaxFitSpan && !pl[ep].used && ep - bp >= 2 && d(bp, ep - 1) < d(bp, ep);
        mp = (bp + ep) / 2;
      }
    }
    --ep;
    if (ep - bp >= kMinArcSegments && d(bp, ep) >= MinArcDist) {
      if (make_arc(bp, ep)) {
        int s = bp;
        while (s > 0 && !pl[s].used) --s;
        make_lines(s, bp);
        for (int i = bp; i <= ep; ++i) pl[i].used = true;
      } else if (bp > 1 && !pl[bp].used && pl[bp - 1].used) {
        make_lines(bp - 1, bp);
      }
    }
    bp = ep;
    ep += 2;
  }
  ep = n - 1;
  if (bp > 0) {
    bp = n - 2;
    while (bp > 0 && !pl[bp].used) --bp;
  }
  if (ep >= 0 && !pl[ep].used) make_lines(bp, ep);
  pl.clear();
}

}  // namespace kestrane
