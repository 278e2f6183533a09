// Lead positions on a contour and the tracing step that finds the next loose element.
#include <cmath>
#include <numbers>
#include <vector>

#include "model/FastGEO.h"
#include "model/KestraneTool.h"
#include "model/KestraneTool_internal.h"

namespace kestrane {

namespace {

constexpr double kLabelStep = 5.0;         // label search step, times imperial
constexpr int kLabelSteps = 1000000;       // the label search gives up after this many steps
constexpr double kInsideOffset = 8.0;      // inside test point from the path, times imperial
constexpr double kLeadStart = 10.0;        // lead start from the lead-in point, times imperial

// The element tests of get_next_element on one node: a start at (x, y) nearer than best makes
// it the candidate, then an end nearer still reverses it and makes it the candidate.
void try_element(chainptr e, double x, double y, double& best, chainptr& c) {
  const chaindata& d = e->data;
  if (equal(d.xbeg, x) && equal(d.ybeg, y)) {
    const double r = dist(x, y, d.xbeg, d.ybeg);
    if (r < best) {
      best = r;
      c = e;
    }
  }
  if (equal(d.xend, x) && equal(d.yend, y)) {
    const double r = dist(x, y, d.xend, d.yend);
    if (r < best) {
      best = r;
      swap_element(e);
      c = e;
    }
  }
}

}  // namespace

void findleadinpos(textptr& t) {
  if (t == nullptr || t->data.chain == nullptr) return;
  const double leaddir = t->ctype == ptinside ? ileadpos : oleadpos;
  const double mx = (t->minx + t->maxx) / 2.0;
  const double my = (t->miny + t->maxy) / 2.0;
  const double diag = dist(t->minx, t->miny, t->maxx, t->maxy);
  const double rx = mx + diag * cosinus(leaddir);
  const double ry = my + diag * sinus(leaddir);

  double best = kFarAway;
  chainptr ring = t->data.chain;
  double px = ring->data.xbeg;
  double py = ring->data.ybeg;
  chainptr found = ring;
  auto take = [&](double x, double y, chainptr e) {
    best = dist(rx, ry, x, y);
    px = x;
    py = y;
    found = e;
  };

  chainptr e = ring;
  do {
    const chaindata& d = e->data;
    double x1, y1, x2, y2;
    if (d.dir != NODIR) {
      const int n = intersectArcLine(d.xc, d.yc, d.radius, rx, ry, mx, my, x1, y1, x2, y2);
      if (n == 1) {
        if (dist(rx, ry, x1, y1) < best) take(x1, y1, e);
      } else if (n == 2) {
        const double b = radial(d, d.xbeg, d.ybeg);
        const double a = radial(d, d.xend, d.yend);
        const double amin = d.dir == CW ? a : b;
        const double amax = d.dir == CW ? b : a;
        if (dist(rx, ry, x1, y1) < best && onarc(radial(d, x1, y1), amin, amax, d.dir)) take(x1, y1, e);
        if (dist(rx, ry, x2, y2) < best && onarc(radial(d, x2, y2), amin, amax, d.dir)) take(x2, y2, e);
      }
    } else if (intersectlineline(d.xbeg, d.ybeg, d.xend, d.yend, mx, my, rx, ry, x1, y1) &&
               dist(rx, ry, x1, y1) < best) {
      take(x1, y1, e);
    }
    e = e->next;
  } while (e != ring);

  t->data.chain = found;
  chainptr on = nullptr;
  closest_point_on_path(px, py, t->data.chain, on, t->data.xli, t->data.yli);

  // A corner of a part outline nearer to the ray's start than the crossing takes the lead-in.
  if (t->ctype == ptoutside) {
    chainptr first = t->data.chain;
    e = first;
    do {
      const chaindata& d = e->data;
      for (int end = 0; end < 2; ++end) {
        const double x = end == 0 ? d.xbeg : d.xend;
        const double y = end == 0 ? d.ybeg : d.yend;
        const double r = dist(rx, ry, x, y);
        if (r < best) {
          best = r;
          t->data.xli = x;
          t->data.yli = y;
          t->data.chain = e;
        }
      }
      e = e->next;
    } while (e != first);
  }

  t->data.leadang = add_ang(t->data.chain->data.bang, 180.0);
  get_point_at_length_along_path(t, t->lead->overcut, t->data.xli, t->data.yli, t->loptr, t->data.xlo, t->data.ylo);
}

void setpathdata(textptr& t, double xp, double yp) {
  (void)xp;
  (void)yp;
  if (t == nullptr || t->data.chain == nullptr) return;
  textdata& p = t->data;

  // Label point: the border's centroid, lowered from the top of the box into the outline.
  double cx = 0.0, cy = 0.0;
  Centroid(t->border, cx, cy);
  const double step = kLabelStep * imperial;
  double y = t->maxy;
  if (step > 0.0) {
    for (int i = 0; i < kLabelSteps && !PointInPolygon(cx, y, t->border) && y > t->miny; ++i) y -= step;
  }
  p.centroidx = cx;
  p.centroidy = t->ctype == ptoutside ? y - step : cy;

  const chaindata& head = p.chain->data;
  p.leadang = sub_ang(travel_direction(head, p.xli, p.yli), 90.0);

  // Provisional inside point: beside the lead-in point, in the material.
  const double off = kInsideOffset * imperial;
  if (t->ctype == ptinside || t->ctype == ptoutside) {
    const double qx = p.xli + off * cosinus(p.leadang);
    const double qy = p.yli + off * sinus(p.leadang);
    const bool in = PointInPolygon(qx, qy, t->border);
    if (t->ctype == ptinside ? !in : in) {
      p.xinside = qx;
      p.yinside = qy;
    } else {
      p.xinside = p.xli + off * cosinus(add_ang(p.leadang, 180.0));
      p.yinside = p.yli + off * sinus(add_ang(p.leadang, 180.0));
    }
  }

  p.xleadstart = p.xli - kLeadStart * imperial * cosinus(p.leadang);
  p.yleadstart = p.yli - kLeadStart * imperial * sinus(p.leadang);

  // Final inside point: beside the middle of the longest element. An arc is measured between its
  // radial directions as they stand, so one whose sweep passes direction 0 counts as negative.
  chainptr longest = nullptr;
  double longestlen = 0.0;
  chainptr e = p.chain;
  do {
    const chaindata& d = e->data;
    double len;
    if (d.dir == NODIR) {
      len = dist(d.xbeg, d.ybeg, d.xend, d.yend);
    } else {
      const double b = radial(d, d.xbeg, d.ybeg);
      const double a = radial(d, d.xend, d.yend);
      len = (d.dir == CW ? b - a : a - b) * d.radius * 2.0 * std::numbers::pi / 360.0;
    }
    if (len >= longestlen) {
      longestlen = len;
      longest = e;
    }
    e = e->next;
  } while (e != p.chain);
  if (longest != nullptr) {
    const chaindata& d = longest->data;
    double x, y, dir;
    if (d.dir == NODIR) {
      x = (d.xbeg + d.xend) / 2.0;
      y = (d.ybeg + d.yend) / 2.0;
      dir = sub_ang(d.bang, 90.0);
    } else {
      const double v = (radial(d, d.xbeg, d.ybeg) + radial(d, d.xend, d.yend)) / 2.0;
      x = d.xc + d.radius * cosinus(v);
      y = d.yc + d.radius * sinus(v);
      dir = d.dir == CCW ? v : add_ang(v, 180.0);
    }
    p.xinside = x + off * cosinus(dir);
    p.yinside = y + off * sinus(dir);
  }

  get_leadout_position(t);
}

void get_leadout_position(textptr& t) {
  if (t == nullptr || t->data.chain == nullptr) return;
  textdata& p = t->data;
  chainptr head = closest_entity(p.xli, p.yli, p.chain);
  if (head == nullptr) return;  // a lead-in point that is no point
  if (equal_point(p.xli, p.yli, head->data.xend, head->data.yend)) head = head->next;
  p.chain = head;

  const double total = path_length(head);
  double d = total + t->lead->overcut;
  // A ring without length would be walked for ever; its lead-out end is the lead-in point.
  if (!(total > 0.0) || !std::isfinite(d)) {
    p.xlo = p.xli;
    p.ylo = p.yli;
    return;
  }
  const double r = dist_point_to_end(p.xli, p.yli, head);
  if (!(r < d)) {
    // The lead-out point lies on the head element itself: measured from the lead-in point.
    point_at_length_from_point_on_entity(head, d, p.xli, p.yli, p.xlo, p.ylo);
    return;
  }
  d = fold_laps(d - r, total);
  chainptr c = head->next;
  for (double l = entity_length(c); l <= d; l = entity_length(c)) {
    d -= l;
    c = c->next;
  }
  point_at_length_from_point_on_entity(c, d, c->data.xbeg, c->data.ybeg, p.xlo, p.ylo);
}

bool get_next_element(double x, double y, int layernr, int color, chainptr& c) {
  return get_next_element(nullptr, x, y, layernr, color, c);
}

bool get_next_element(chainptr from, double x, double y, int layernr, int color, chainptr& c) {
  c = nullptr;
  if (chainhead == nullptr) return false;
  double best = maxfloat;

  // The elements a pass looks at, in ring order: near ones from the end-point index, or the
  // whole ring.
  static std::vector<chainptr> near;  // kept for its capacity; the tracing step calls often
  near.clear();
  if (internal::use_start_index) {
    if (from != nullptr) {
      internal::chainhead_near_end(from, x, y, near);
    } else {
      internal::chainhead_near(x, y, near);
    }
  } else {
    chainptr e = chainhead;
    do {
      near.push_back(e);
      e = e->next;
    } while (e != chainhead);
  }

  if (ignore_layer_checked()) {
    for (chainptr e : near) {
      if (e->data.color == color) try_element(e, x, y, best, c);
    }
    if (c == nullptr) {
      for (chainptr e : near) try_element(e, x, y, best, c);
    }
  } else {
    for (chainptr e : near) {
      if (e->data.layernr == layernr) try_element(e, x, y, best, c);
    }
  }
  return c != nullptr;
}

}  // namespace kestrane
