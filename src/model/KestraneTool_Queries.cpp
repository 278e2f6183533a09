// Geometric questions about elements and rings: lengths, points along a path, nearest points,
// snapping, point-on-element tests and crossings.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

#include "model/FastGEO.h"
#include "model/KestraneTool.h"

namespace kestrane {

namespace {

double circle_length(double r, double sweep) { return r * 2.0 * std::numbers::pi * sweep / 360.0; }

// get_angle(dx, dy) of the last n pairs asked for, and of others worked out anew. A walk along
// a ring asks for many angles twice: an element starts where the one before it ends, and the
// arcs of one circle share their centre. get_angle depends on dx and dy alone and gives the same
// angle for equal values (a +0 and a -0 too), so a remembered angle is the one it gives again;
// a NaN equals nothing, so it is never taken from memory, and the empty places hold NaN.
template <int n>
class RecentAngles {
 public:
  double operator()(double dx, double dy) {
    for (const Entry& e : entries_)
      if (e.dx == dx && e.dy == dy) return e.angle;
    Entry& e = entries_[next_];
    next_ = (next_ + 1) % n;
    e = {dx, dy, get_angle(dx, dy)};
    return e.angle;
  }

 private:
  struct Entry {
    double dx = std::numeric_limits<double>::quiet_NaN();
    double dy = std::numeric_limits<double>::quiet_NaN();
    double angle = 0.0;
  };
  std::array<Entry, n> entries_{};
  int next_ = 0;
};

// Sweep and offset of direction p inside an arc, measured from the arc's counter-clockwise
// start: from its start for CCW, from its end for CW. The radial directions of the arc's ends
// come from `ends` (radial(d, x, y) is ends(x - d.xc, y - d.yc)).
template <class Angles>
void sweep_and_offset(const chaindata& d, double p, double& sweep, double& offset, Angles& ends) {
  const double b = ends(d.xbeg - d.xc, d.ybeg - d.yc);
  const double e = ends(d.xend - d.xc, d.yend - d.yc);
  if (d.dir == CCW) {
    sweep = sub_ang(e, b);
    offset = sub_ang(p, b);
  } else {
    sweep = sub_ang(b, e);
    offset = sub_ang(p, e);
  }
}

// The same, every direction worked out anew.
void sweep_and_offset(const chaindata& d, double p, double& sweep, double& offset) {
  sweep_and_offset(d, p, sweep, offset, get_angle);
}

// Point of arc d's circle in direction a (sine and cosine from one call, the same bits as
// sinus and cosinus give).
void circle_point(const chaindata& d, double a, double& x, double& y) {
  double s, c;
  sincosinus(a, s, c);
  x = d.xc + d.radius * c;
  y = d.yc + d.radius * s;
}

// Sweep from direction p to the end of arc d, in its sense; 0 counts as a whole turn.
double sweep_to_end(const chaindata& d, double p) {
  const double e = radial(d, d.xend, d.yend);
  double s = d.dir == CW ? sub_ang(p, e) : sub_ang(e, p);
  if (equal(s, 0.0)) s = 360.0;
  return s;
}

}  // namespace

double radial(const chaindata& d, double x, double y) { return get_angle(x - d.xc, y - d.yc); }

double travel_direction(const chaindata& d, double x, double y) {
  if (d.dir == NODIR) return d.bang;
  const double a = radial(d, x, y);
  return d.dir == CCW ? add_ang(a, 90.0) : sub_ang(a, 90.0);
}

void element_midpoint(const chaindata& d, double& x, double& y) {
  if (d.dir == NODIR) {
    x = (d.xbeg + d.xend) / 2.0;
    y = (d.ybeg + d.yend) / 2.0;
    return;
  }
  const double b = radial(d, d.xbeg, d.ybeg);
  const double e = radial(d, d.xend, d.yend);
  double sweep = d.dir == CCW ? sub_ang(e, b) : sub_ang(b, e);
  if (sweep < kFullCircleSweep) sweep = 360.0;
  circle_point(d, d.dir == CCW ? add_ang(b, sweep / 2.0) : sub_ang(b, sweep / 2.0), x, y);
}

bool no_length(const chaindata& d) {
  const double tiny = precision * kNoLengthPart;
  if (std::fabs(d.xend - d.xbeg) >= tiny || std::fabs(d.yend - d.ybeg) >= tiny) return false;
  return d.dir == NODIR || std::fabs(d.radius) < tiny;
}

chaindata line_element(double x1, double y1, double x2, double y2, int color) {
  chaindata d;
  d.xbeg = x1;
  d.ybeg = y1;
  d.xend = x2;
  d.yend = y2;
  d.bang = d.eang = get_angle(x2 - x1, y2 - y1);
  d.color = color;
  return d;
}

double arc_length(double xbeg, double ybeg, double xend, double yend, double xc, double yc,
                  double radius, dirtype dir) {
  return arc_length_of_radials(get_angle(xbeg - xc, ybeg - yc), get_angle(xend - xc, yend - yc), radius, dir);
}

double arc_length_of_radials(double b, double e, double radius, dirtype dir) {
  double sweep = 0.0;
  if (dir == CW) {
    sweep = 360.0 - sub_ang(e, b);
  } else if (dir == CCW) {
    sweep = sub_ang(e, b);
  }
  if (sweep < kFullCircleSweep) return 2.0 * std::numbers::pi * radius;
  return circle_length(radius, sweep);
}

double entity_length(chainptr c) {
  const chaindata& d = c->data;
  if (d.dir == NODIR) return dist(d.xbeg, d.ybeg, d.xend, d.yend);
  return arc_length(d.xbeg, d.ybeg, d.xend, d.yend, d.xc, d.yc, d.radius, d.dir);
}

double path_length(chainptr chead) {
  double l = 0.0;
  if (chead == nullptr) return l;
  chainptr c = chead;
  do {
    l += entity_length(c);
    c = c->next;
  } while (c != chead);
  return l;
}

double dist_point_to_end(double x, double y, chainptr c) {
  const chaindata& d = c->data;
  if (equal_point(x, y, d.xend, d.yend)) return 0.0;
  if (d.dir == NODIR) return dist(x, y, d.xend, d.yend);
  return circle_length(d.radius, sweep_to_end(d, radial(d, x, y)));
}

void point_at_length_from_point_on_entity(chainptr c, double l, double xp, double yp, double& x, double& y) {
  const chaindata& d = c->data;
  if (d.dir == NODIR) {
    const double dd = dist(xp, yp, d.xend, d.yend);
    if (dd == 0.0) {
      x = xp;
      y = yp;
    } else {
      x = xp + l / dd * (d.xend - xp);
      y = yp + l / dd * (d.yend - yp);
    }
    return;
  }
  const double p = radial(d, xp, yp);
  const double s = sweep_to_end(d, p);
  const double t = circle_length(d.radius, s);
  const double turn = equal(t, 0.0) ? s : l * s / t;
  circle_point(d, d.dir == CW ? sub_ang(p, turn) : add_ang(p, turn), x, y);
}

double fold_laps(double distance, double total) {
  if (!std::isfinite(distance)) return -1.0;
  // fmod is exact at any magnitude; subtracting a product of laps is not, and a remainder
  // left in the rounding of a huge distance would be walked element by element.
  if (distance >= 2.0 * total) distance = total + std::fmod(distance, total);
  return distance;
}

void get_point_at_length_along_path(textptr t, double length, double xstart, double ystart, chainptr& c,
                                    double& xp, double& yp) {
  c = t->data.chain;
  xp = xstart;
  yp = ystart;
  if (c == nullptr) return;
  const double total = path_length(c);
  // A ring of points has nowhere to go: the start is the answer for any length.
  if (!(total > 0.0)) return;
  double rest = length + total;
  const double first = dist_point_to_end(xstart, ystart, c);
  if (rest <= first) {
    point_at_length_from_point_on_entity(c, rest, xstart, ystart, xp, yp);
    return;
  }
  rest = fold_laps(rest - first, total);
  if (rest < 0.0) return;
  c = c->next;
  for (double l = entity_length(c); l < rest; l = entity_length(c)) {
    rest -= l;
    c = c->next;
  }
  point_at_length_from_point_on_entity(c, rest, c->data.xbeg, c->data.ybeg, xp, yp);
}

void ClosestPointOnLine(double x1, double y1, double x2, double y2, double Px, double Py, double& Nx, double& Ny) {
  const double dx = x2 - x1;
  const double dy = y2 - y1;
  const double l2 = dx * dx + dy * dy;
  if (l2 == 0.0) {
    Nx = x2;
    Ny = y2;
    return;
  }
  const double r = ((Px - x1) * dx + (Py - y1) * dy) / l2;
  Nx = x1 + r * dx;
  Ny = y1 + r * dy;
}

namespace {

// The ray from (x, y) towards +x crosses one piece of a circle that rises or falls all along it:
// the piece from height y0 to height y1 on the circle's right half (right) or left half. The
// test of the heights is the one a line takes, so a ray through a shared end counts once.
bool crossespiece(const chaindata& d, bool right, double y0, double y1, double x, double y) {
  if ((y0 > y) == (y1 > y)) return false;
  const double dy = y - d.yc;
  const double half = std::sqrt(std::max(0.0, d.radius * d.radius - dy * dy));
  return (right ? d.xc + half : d.xc - half) > x;
}

}  // namespace

bool point_in_ring(chainptr ring, double x, double y) {
  if (ring == nullptr) return false;
  bool inside = false;
  chainptr c = ring;
  do {
    const chaindata& d = c->data;
    if (d.dir == NODIR) {
      if ((d.ybeg > y) != (d.yend > y) &&
          d.xbeg + (y - d.ybeg) * (d.xend - d.xbeg) / (d.yend - d.ybeg) > x)
        inside = !inside;
    } else {
      // The arc counter-clockwise from direction lo, its end heights the ring's own points, cut
      // at the top (90 degrees) and the bottom (270) of its circle into pieces that rise or fall.
      const double b = radial(d, d.xbeg, d.ybeg);
      const double e = radial(d, d.xend, d.yend);
      const bool ccw = d.dir == CCW;
      const double lo = ccw ? b : e;
      double sweep = ccw ? sub_ang(e, b) : sub_ang(b, e);
      if (sweep < kFullCircleSweep) sweep = 360.0;
      const double end = lo + sweep;
      double from = lo;
      double yfrom = ccw ? d.ybeg : d.yend;
      for (double cut = 90.0 + 180.0 * (std::floor((lo - 90.0) / 180.0) + 1.0); cut < end; cut += 180.0) {
        const double ycut = std::fmod(cut, 360.0) == 90.0 ? d.yc + d.radius : d.yc - d.radius;
        if (crossespiece(d, cosinus((from + cut) / 2.0) > 0.0, yfrom, ycut, x, y)) inside = !inside;
        from = cut;
        yfrom = ycut;
      }
      if (crossespiece(d, cosinus((from + end) / 2.0) > 0.0, yfrom, ccw ? d.yend : d.ybeg, x, y)) inside = !inside;
    }
    c = c->next;
  } while (c != ring);
  return inside;
}

bool insidelimit(chainptr c, double x, double y) {
  const chaindata& d = c->data;
  return d.xmin - precision <= x && x <= d.xmax + precision && d.ymin - precision <= y && y <= d.ymax + precision;
}

// Relative rounding allowed for between a point worked out on an element and the bound of its
// distance (the true rounding is some ten units in the last place).
constexpr double farther_rounding = 1.0e-9;

void closest_point_on_path(double x, double y, chainptr cstart, chainptr& cfound, double& xfound, double& yfound) {
  cfound = nullptr;
  xfound = kFarAway;
  yfound = kFarAway;
  double best = kFarAway;
  if (cstart == nullptr) return;
  auto consider = [&](chainptr c, double cx, double cy) {
    const double l = dist(x, y, cx, cy);
    if (l < best) {
      best = l;
      cfound = c;
      xfound = cx;
      yfound = cy;
      return true;
    }
    return false;
  };
  // A point an element offers from its inside is only worked out when it might come nearer than
  // the best so far: a lower bound of its distance, with room for the rounding of the point
  // itself, tells when it cannot (the answer is the same as taking every point).
  auto beyond = [&](double bound, double scale) { return bound - farther_rounding * scale > best; };
  // The arcs of one circle (a hole in halves or quarters) share the query's direction from
  // their centre, and each starts where the one before it ended.
  RecentAngles<1> queries;
  RecentAngles<2> ends;
  chainptr c = cstart;
  do {
    const chaindata& d = c->data;
    if (d.dir != NODIR) {
      // The point lies on the circle: no nearer than the distance between (x, y) and the circle.
      const double scale = 1.0 + std::fabs(x) + std::fabs(y) + std::fabs(d.xc) + std::fabs(d.yc) + std::fabs(d.radius);
      if (beyond(std::fabs(dist(x, y, d.xc, d.yc) - std::fabs(d.radius)), scale)) {
        if (!consider(c, d.xbeg, d.ybeg)) consider(c, d.xend, d.yend);
        c = c->next;
        continue;
      }
      const double p = queries(x - d.xc, y - d.yc);  // radial(d, x, y)
      double sweep = 0.0, offset = 0.0;
      sweep_and_offset(d, p, sweep, offset, ends);
      if ((offset > 0.0 && offset < sweep) || equal(sweep, 0.0)) {
        double cx = 0.0, cy = 0.0;
        circle_point(d, p, cx, cy);
        consider(c, cx, cy);
      }
    } else {
      // The point is only taken inside the element's widened box: no nearer than that box.
      const double gx = std::max({d.xmin - precision - x, x - d.xmax - precision, 0.0});
      const double gy = std::max({d.ymin - precision - y, y - d.ymax - precision, 0.0});
      const double scale = 1.0 + std::fabs(x) + std::fabs(y) + std::fabs(d.xmin) + std::fabs(d.xmax) +
                           std::fabs(d.ymin) + std::fabs(d.ymax);
      if (!beyond(std::sqrt(gx * gx + gy * gy), scale)) {
        double cx = 0.0, cy = 0.0;
        ClosestPointOnLine(d.xbeg, d.ybeg, d.xend, d.yend, x, y, cx, cy);
        if (insidelimit(c, cx, cy)) consider(c, cx, cy);
      }
    }
    if (!consider(c, d.xbeg, d.ybeg)) consider(c, d.xend, d.yend);
    c = c->next;
    // A distance is never below zero and only a strictly nearer point replaces the best: once the
    // point itself is found, the elements left cannot change the answer (the usual case where the
    // point lies on the ring, as the lead-out point does on every repaint).
  } while (c != cstart && best != 0.0);
}

chainptr closest_entity(double x, double y, chainptr c) {
  chainptr found = nullptr;
  double xf = 0.0, yf = 0.0;
  closest_point_on_path(x, y, c, found, xf, yf);
  return found;
}

void getept(double x, double y, const chaindata& d, double& xept, double& yept) {
  if (dist(x, y, d.xend, d.yend) < dist(x, y, d.xbeg, d.ybeg)) {
    xept = d.xend;
    yept = d.yend;
  } else {
    xept = d.xbeg;
    yept = d.ybeg;
  }
}

void snap(double& x, double& y, chainptr& c, bool snapept, bool snapmid) {
  if (!(snapept || snapmid) || c == nullptr) return;
  const chaindata& d = c->data;
  double xm = 0.0, ym = 0.0;
  element_midpoint(d, xm, ym);
  const double x0 = x;
  const double y0 = y;
  double reach = 10.0 * imperial;
  if (snapmid) {
    const double l = dist(x0, y0, xm, ym);
    if (l < reach) {
      x = xm;
      y = ym;
      reach = l;
    }
  }
  if (snapept) {
    const double ls = dist(x0, y0, d.xbeg, d.ybeg);
    if (ls < reach) {
      x = d.xbeg;
      y = d.ybeg;
      reach = ls;
    }
    const double le = dist(x0, y0, d.xend, d.yend);
    if (le < reach) {
      x = d.xend;
      y = d.yend;
      c = c->next;
    }
  }
}

bool onarc(double a, double amin, double amax, dirtype /*dir*/) {
  if (equal(amin, amax)) return true;
  if (amin > amax) {
    const double turn = 360.0 - amin;
    a = add_ang(a, turn);
    amax = add_ang(amax, turn);
    amin = add_ang(amin, turn);
  }
  double ra = a - amin;
  double rmax = amax - amin;
  fixangle(ra);
  fixangle(rmax);
  return ra <= rmax + precision && ra >= -precision;
}

bool onarc(double x, double y, const chaindata& d) {
  if (d.dir == NODIR) return false;
  double sweep = 0.0, offset = 0.0;
  sweep_and_offset(d, radial(d, x, y), sweep, offset);
  // A one-element full circle (start on its end) holds every direction, as its length says.
  if (sweep < kFullCircleSweep) return true;
  return offset > 0.0 && offset < sweep;
}

bool online(double x, double y, const chaindata& d) {
  if (equal(d.xbeg, d.xend)) return d.ymin <= y && y <= d.ymax;
  if (equal(d.ybeg, d.yend)) return d.xmin <= x && x <= d.xmax;
  const double ly = d.ybeg + (x - d.xbeg) * (d.yend - d.ybeg) / (d.xend - d.xbeg);
  return equal(ly, y) && d.xmin <= x && x <= d.xmax && d.ymin <= y && y <= d.ymax;
}

bool intersectcirclecircle(double xa, double ya, double ra, double xb, double yb, double rb, double& x1,
                           double& y1, double& x2, double& y2) {
  const double D = dist(xa, ya, xb, yb);
  // Circles about one centre are nested or the same circle: no crossing points either way.
  if (D == 0.0) return false;
  if (D + ra < rb || D + rb < ra) return false;  // one circle inside the other
  const double A = (D * D - rb * rb + ra * ra) / (2.0 * D);
  const double H2 = ra * ra - A * A;
  const double H = H2 > 0.0 ? std::sqrt(H2) : 0.0;
  const double dx = xb - xa;
  const double dy = yb - ya;
  const double qx = xa + A / D * dx;
  const double qy = ya + A / D * dy;
  x1 = qx + dy * H / D;
  y1 = qy - dx * H / D;
  x2 = qx - dy * H / D;
  y2 = qy + dx * H / D;
  return H2 > 0.0;
}

int intersectArcLine(double xc, double yc, double r, double xbeg, double ybeg, double xend, double yend,
                     double& x1, double& y1, double& x2, double& y2) {
  // The line is taken by its unit direction, so that two points however close define it; only
  // points that coincide define none.
  const double dx = xend - xbeg;
  const double dy = yend - ybeg;
  const double len = std::hypot(dx, dy);
  if (!(len > 0.0) || !std::isfinite(len)) return 0;
  const double ux = dx / len;
  const double uy = dy / len;
  // Foot of the perpendicular from the centre along the line, and the centre's distance from it.
  const double along = ux * (xc - xbeg) + uy * (yc - ybeg);
  const double off = ux * (yc - ybeg) - uy * (xc - xbeg);
  const double h2 = r * r - off * off;
  if (h2 < 0.0) return 0;
  if (h2 == 0.0) {
    x1 = xbeg + along * ux;
    y1 = ybeg + along * uy;
    return 1;
  }
  // The first crossing lies farther along the direction from the first point to the second.
  const double h = std::sqrt(h2);
  x1 = xbeg + (along + h) * ux;
  y1 = ybeg + (along + h) * uy;
  x2 = xbeg + (along - h) * ux;
  y2 = ybeg + (along - h) * uy;
  return 2;
}

int intersectArcLine(const chaindata& da, const chaindata& db, double& x1, double& y1, double& x2, double& y2) {
  return intersectArcLine(da.xc, da.yc, da.radius, db.xbeg, db.ybeg, db.xend, db.yend, x1, y1, x2, y2);
}

void rotateline(double& xbeg, double& ybeg, double& xend, double& yend, double x, double y, double a) {
  Rotate(a, xbeg, ybeg, x, y, xbeg, ybeg);
  Rotate(a, xend, yend, x, y, xend, yend);
}

bool intersectlineline(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                       double& x, double& y) {
  // Turn both segments about point 1 so that segment 1-2 lies level, point 2 to the left.
  const double m = get_angle(x1 - x2, y1 - y2);
  const double px = x1;
  const double py = y1;
  rotateline(x1, y1, x2, y2, px, py, -m);
  rotateline(x3, y3, x4, y4, px, py, -m);
  const double lo12 = std::fmin(x1, x2) - precision;
  const double hi12 = std::fmax(x1, x2) + precision;
  bool found = false;
  if (equal(x3, x4)) {
    x = x3;
    y = y1;
    found = lo12 <= x && x <= hi12 && std::fmin(y3, y4) - precision <= y && y <= std::fmax(y3, y4) + precision;
  } else if (equal(y3, y4)) {
    found = false;
  } else {
    y = y1;
    x = x3 + (y - y3) * (x4 - x3) / (y4 - y3);
    found = std::fmin(x3, x4) - precision <= x && x <= std::fmax(x3, x4) + precision && lo12 <= x && x <= hi12;
  }
  if (found) Rotate(m, x, y, px, py, x, y);
  return found;
}

bool intersectlineline(const chaindata& da, const chaindata& db, double& x, double& y) {
  return intersectlineline(da.xbeg, da.ybeg, da.xend, da.yend, db.xbeg, db.ybeg, db.xend, db.yend, x, y);
}

bool intersectentities(const chaindata& da, const chaindata& db, double& x, double& y) {
  if (da.chaincnt == db.chaincnt) return false;
  auto not_da_end = [&da](double px, double py) {
    return !equal_point(px, py, da.xbeg, da.ybeg) && !equal_point(px, py, da.xend, da.yend);
  };
  const bool la = da.dir == NODIR;
  const bool lb = db.dir == NODIR;
  if (la && lb) {
    const double half = dist(da.xbeg, da.ybeg, da.xend, da.yend) / 2.0 + dist(db.xbeg, db.ybeg, db.xend, db.yend) / 2.0;
    const double mid = dist((da.xbeg + da.xend) / 2.0, (da.ybeg + da.yend) / 2.0, (db.xbeg + db.xend) / 2.0,
                            (db.ybeg + db.yend) / 2.0);
    if (half < mid) return false;
    return intersectlineline(da, db, x, y) && online(x, y, da) && online(x, y, db) && not_da_end(x, y);
  }
  if (la != lb) {
    const chaindata& line = la ? da : db;
    const chaindata& arc = la ? db : da;
    auto fits = [&](double px, double py) { return online(px, py, line) && onarc(px, py, arc) && not_da_end(px, py); };
    double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
    const int n = intersectArcLine(arc, line, x1, y1, x2, y2);
    if (n == 0) return false;
    x = x1;
    y = y1;
    if (fits(x1, y1)) return true;
    if (n == 1) return false;
    x = x2;
    y = y2;
    return fits(x2, y2);
  }
  double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
  if (!intersectcirclecircle(da.xc, da.yc, da.radius, db.xc, db.yc, db.radius, x1, y1, x2, y2)) return false;
  auto fits = [&](double px, double py) { return onarc(px, py, da) && onarc(px, py, db) && not_da_end(px, py); };
  x = x1;
  y = y1;
  if (fits(x1, y1)) return true;
  x = x2;
  y = y2;
  return fits(x2, y2);
}

}  // namespace kestrane
