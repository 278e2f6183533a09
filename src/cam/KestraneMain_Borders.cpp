// Border polygons of contours, bump borders for part spacing and prime paths.
#include "cam/KestraneMain_Borders.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "model/FastGEO.h"
#include "model/KestraneTool.h"

namespace kestrane {

namespace {

// A crossing of two shifted border segments farther than this many times the offset from the
// first segment's end makes a spike: the corner is cut off with two points instead.
constexpr double kCornerReach = 1.2;


// The cosines and sines of the steps of the arcs stepped last. They depend only on the arc's
// start and end angles, radius and direction, and the arcs of a job are mostly copies of a few
// (the holes of one part placed many times): each such arc's steps are worked out once. Keys
// are compared bit for bit, so that a step is only taken from here where it would come out the
// same. Arcs of many steps are left out: they gain little and would hold much.
class arcstepcache {
 public:
  static constexpr int moststeps = 256;
  // The (cosine, sine) of each step of the arc, filled by fill(steps) when the arc is new here.
  template <class F>
  const std::vector<TPoint2D>& steps(double start, double end, double radius, dirtype dir, F fill) {
    const std::array<std::uint64_t, 3> key = {std::bit_cast<std::uint64_t>(start), std::bit_cast<std::uint64_t>(end),
                                              std::bit_cast<std::uint64_t>(radius)};
    for (entry& e : entries_)
      if (e.filled && e.key == key && e.dir == dir) return e.steps;
    entry& e = entries_[next_];
    next_ = (next_ + 1) % entries_.size();
    e.filled = false;
    e.key = key;
    e.dir = dir;
    fill(e.steps);
    e.filled = true;
    return e.steps;
  }

 private:
  struct entry {
    bool filled = false;
    std::array<std::uint64_t, 3> key{};
    dirtype dir = NODIR;
    std::vector<TPoint2D> steps;
  };
  std::array<entry, 8> entries_;
  std::size_t next_ = 0;
};

// Appends the points of one element: the end of a line, or the steps of an arc.
void append_element(TPolygon2D& b, const chaindata& d) {
  if (d.dir == NODIR) {
    b.push_back({d.xend, d.yend});
    return;
  }
  const double start = radial(d, d.xbeg, d.ybeg);
  const double end = radial(d, d.xend, d.yend);
  double a = 0.0;
  int p = 0;
  getangleinc(start, end, d.radius, d.dir, a, p);
  // The unit step k of p: (cosine, sine) of its angle.
  auto unit = [&](int k) {
    double ang = d.dir == CW ? start - k * a / p : start + k * a / p;
    if (ang > 360.0) ang -= 360.0;
    double sine = 0.0, cosine = 0.0;
    sincosinus(ang, sine, cosine);
    return TPoint2D{cosine, sine};
  };
  if (p > arcstepcache::moststeps) {
    for (int k = 1; k <= p; ++k) {
      const TPoint2D u = unit(k);
      b.push_back({d.xc + d.radius * u.x, d.yc + d.radius * u.y});
    }
    return;
  }
  static arcstepcache cache;
  const std::vector<TPoint2D>& steps = cache.steps(start, end, d.radius, d.dir, [&](std::vector<TPoint2D>& out) {
    out.clear();
    for (int k = 1; k <= p; ++k) out.push_back(unit(k));
  });
  for (const TPoint2D& u : steps) b.push_back({d.xc + d.radius * u.x, d.yc + d.radius * u.y});
}

// Unit vector along a segment.
void direction(const cline& s, double& ux, double& uy) {
  const double l = std::hypot(s.xe - s.xb, s.ye - s.yb);
  ux = (s.xe - s.xb) / l;
  uy = (s.ye - s.yb) / l;
}

// The corner between shifted segment s1 and its successor s2: their crossing when it lies near
// s1's end, else s1's end lengthened by d and s2's start lengthened backwards by d.
void append_corner(TPolygon2D& b, const cline& s1, const cline& s2, double d) {
  double x = 0.0, y = 0.0;
  IntersectionPoint(s1.xb, s1.yb, s1.xe, s1.ye, s2.xb, s2.yb, s2.xe, s2.ye, x, y);
  if (Distance(x, y, s1.xe, s1.ye) <= kCornerReach * d) {
    b.push_back({x, y});
    return;
  }
  double u1x = 0.0, u1y = 0.0, u2x = 0.0, u2y = 0.0;
  direction(s1, u1x, u1y);
  direction(s2, u2x, u2y);
  b.push_back({s1.xe + d * u1x, s1.ye + d * u1y});
  b.push_back({s2.xb - d * u2x, s2.yb - d * u2y});
}

}  // namespace

void getangleinc(double bang, double eang, double radius, dirtype dir, double& a, int& p) {
  a = 0.0;
  p = 4;
  if (dir == CW) {
    if (eang > bang) bang += 360.0;
    a = bang - eang;
  } else if (dir == CCW) {
    if (eang < bang) eang += 360.0;
    a = eang - bang;
  }
  const double steps = a * 2.0 * radius * std::numbers::pi / 360.0 / arcstep;
  if (std::isnan(steps) || steps <= minarcsteps) {
    p = minarcsteps;
  } else if (steps >= maxarcsteps) {
    p = maxarcsteps;
  } else {
    p = static_cast<int>(std::nearbyint(steps));  // halves to even
    if (p <= minarcsteps) p = minarcsteps;
  }
}

namespace {

// Fills b (emptied first) with the polygon of a ring, as makeborder answers it.
void fillborder(TPolygon2D& b, chainptr chead) {
  b.clear();
  if (chead == nullptr) return;
  const chaindata& h = chead->data;
  // Rings of one or two elements start at the head's end.
  if (chead->next->next == chead) {
    b.push_back({h.xend, h.yend});
  } else {
    b.push_back({h.xbeg, h.ybeg});
  }
  chainptr c = chead;
  do {
    append_element(b, c->data);
    c = c->next;
  } while (c != chead);
  // The walk looks for the head only after an element, so a lone element comes round twice.
  if (chead->next == chead) append_element(b, h);
  b.back() = b.front();
}

}  // namespace

TPolygon2D makeborder(chainptr chead) {
  TPolygon2D b;
  fillborder(b, chead);
  return b;
}

void makeborder(textptr t) {
  // Built in storage kept from call to call, then copied at its size: one allocation a border.
  static TPolygon2D points;
  fillborder(points, t->data.chain);
  t->border.assign(points.begin(), points.end());
}

void makeborders() {
  for (textptr t = texthead; t != nullptr; t = t->next) makeborder(t);
}

void disposeborder(TPolygon2D& b) {
  b.clear();
  b.shrink_to_fit();
}

void compborder(textptr t) {
  TPolygon2D& b = t->border;
  if (b.empty()) return;
  const double d = partdist / 2.0;

  // Segments between consecutive points, the last one ending at the first point. A segment of
  // no length (its ends within kNoLengthPart of `precision` on both axes) has no direction to
  // shift along and is left out: the direction of a segment a rounding error long is noise, and
  // shifted along it the border would turn off across the contour.
  complinepolygon cl;
  cl.reserve(b.size());
  const std::size_t n = b.size();
  const double tiny = precision * kNoLengthPart;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const TPoint2D& e = i + 2 == n ? b[0] : b[i + 1];
    if (std::fabs(e.x - b[i].x) < tiny && std::fabs(e.y - b[i].y) < tiny) continue;
    cl.push_back({b[i].x, b[i].y, e.x, e.y});
  }
  disposeborder(b);
  if (cl.empty()) return;

  // Each segment moves d to the left of its direction.
  for (cline& s : cl) {
    double ux = 0.0, uy = 0.0;
    direction(s, ux, uy);
    s.xb -= d * uy;
    s.yb += d * ux;
    s.xe -= d * uy;
    s.ye += d * ux;
  }

  const cline& last = cl.back();
  append_corner(b, last, cl.front(), d);
  for (std::size_t i = 0; i + 1 < cl.size(); ++i) append_corner(b, cl[i], cl[i + 1], d);
  append_corner(b, last, cl.front(), d);
  b.push_back(b.front());
}

void compborders() {
  textptr largest = nullptr;
  double best = 0.0;
  for (textptr t = texthead; t != nullptr; t = t->next) {
    if (t->process != plate) {
      compborder(t);
    } else if (t->area > best) {
      best = t->area;
      largest = t;
    }
  }
  if (largest != nullptr) compborder(largest);
}

void makeprimepaths() {
  for (textptr t = texthead; t != nullptr; t = t->next) {
    chainptr c = t->data.chain;
    if (c == nullptr) continue;  // nothing to copy: an earlier prime path stays
    // A second run replaces the prime path instead of appending to it.
    dispose_chain(t->data.orgchain);
    do {
      add_element(t->data.orgchain, c->data);
      c = c->next;
    } while (c != t->data.chain);
  }
}

void restoreprimepath(textptr t) {
  // Without a prime path of its own there is nothing to rebuild from: keep the working ring.
  chainptr org = t->data.orgchain;
  if (org == nullptr) return;
  copy_ring(t->data.chain, org);
}

}  // namespace kestrane
