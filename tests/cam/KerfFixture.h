// Shared set-up of the kerf and lead-placement tests: a window of plain values, the tolerance,
// contours from elements, and distances from points to elements.
#pragma once
#include <algorithm>
#include <cmath>
#include <vector>

#include "../model/ModelFixture.h"
#include "ChainsFixture.h"
#include "cam/KestraneMain.h"

namespace kestrane::testing_kerf {

// A window that counts the message pumps (with the job list each one could see), the repaints and
// the leads drawn.
class PumpWindow : public LooseWindow {
 public:
  void process_messages() override {
    ++pumps;
    seen.push_back(texthead);
  }
  void draw() override { ++draws; }
  void draw_lead(texttype* t) override { leads_drawn.push_back(t); }
  int pumps = 0;
  int draws = 0;
  std::vector<textptr> seen;
  std::vector<textptr> leads_drawn;
};

class KerfTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    saved_partdist_ = partdist;
    saved_ppptr_ = ppptr;
    ppptr = nullptr;
    precision = 0.001;
    imperial = 1.0;
    // No colour is ignored, so copies made with add_element keep every element.
    for (int k = 1; k <= processslots; ++k) processcolor[k] = mpbgcolor;
  }
  void TearDown() override {
    disposeprepierce();
    ppptr = saved_ppptr_;
    partdist = saved_partdist_;
    functionkey = platform::ssNone;
    ModelTest::TearDown();
  }

  // A cut contour of the given kind with its working ring, box and border, and a kerf.
  static textptr contour(const std::vector<chaindata>& elements, int ctype, double kerf) {
    textptr t = testing_chains::contour_of(elements, ctype, cut);
    t->lead.edit().kerf = kerf;
    t->cw = ctype == ptoutside;
    return t;
  }

  PumpWindow win;
  ScopedWindow on{win};

 private:
  double saved_partdist_ = 0;
  textptr saved_ppptr_ = nullptr;
};

// The w x h rectangle with its lower left corner at (x, y), clockwise (a part outline) or
// counter-clockwise (a hole).
inline std::vector<chaindata> rectangle(double w, double h, bool clockwise, double x = 0, double y = 0) {
  if (clockwise) {
    return {line(x, y, x, y + h), line(x, y + h, x + w, y + h), line(x + w, y + h, x + w, y),
            line(x + w, y, x, y)};
  }
  return {line(x, y, x + w, y), line(x + w, y, x + w, y + h), line(x + w, y + h, x, y + h), line(x, y + h, x, y)};
}

// A closed polygon through the points, one line per side.
inline std::vector<chaindata> polygon(const std::vector<TPoint2D>& pts) {
  std::vector<chaindata> out;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const TPoint2D& a = pts[i];
    const TPoint2D& b = pts[(i + 1) % pts.size()];
    out.push_back(line(a.x, a.y, b.x, b.y));
  }
  return out;
}

// The sweep of an arc in degrees, in its sense; a closed arc is a full turn.
inline double sweep_of(const chaindata& d) {
  const double b = get_angle(d.xbeg - d.xc, d.ybeg - d.yc);
  const double e = get_angle(d.xend - d.xc, d.yend - d.yc);
  double s = d.dir == CCW ? sub_ang(e, b) : sub_ang(b, e);
  if (s < 0.001) s = 360.0;
  return s;
}

// The point at fraction f (0 .. 1) along element d.
inline TPoint2D point_along(const chaindata& d, double f) {
  if (d.dir == NODIR) return {d.xbeg + f * (d.xend - d.xbeg), d.ybeg + f * (d.yend - d.ybeg)};
  const double b = get_angle(d.xbeg - d.xc, d.ybeg - d.yc);
  const double s = sweep_of(d) * f;
  const double a = d.dir == CCW ? b + s : b - s;
  return {d.xc + d.radius * cosinus(a), d.yc + d.radius * sinus(a)};
}

inline double element_length(const chaindata& d) {
  if (d.dir == NODIR) return dist(d.xbeg, d.ybeg, d.xend, d.yend);
  return d.radius * sweep_of(d) * PIDiv180;
}

// Distance from a point to element d.
inline double distance_to(const chaindata& d, double x, double y) {
  if (d.dir == NODIR) {
    double nx = 0, ny = 0;
    const double l2 = (d.xend - d.xbeg) * (d.xend - d.xbeg) + (d.yend - d.ybeg) * (d.yend - d.ybeg);
    if (l2 == 0.0) return dist(x, y, d.xbeg, d.ybeg);
    const double r = std::clamp(((x - d.xbeg) * (d.xend - d.xbeg) + (y - d.ybeg) * (d.yend - d.ybeg)) / l2, 0.0, 1.0);
    nx = d.xbeg + r * (d.xend - d.xbeg);
    ny = d.ybeg + r * (d.yend - d.ybeg);
    return dist(x, y, nx, ny);
  }
  // Within the sweep: the distance to the circle; else to the nearer end.
  const double b = get_angle(d.xbeg - d.xc, d.ybeg - d.yc);
  const double p = get_angle(x - d.xc, y - d.yc);
  const double off = d.dir == CCW ? sub_ang(p, b) : sub_ang(b, p);
  if (off <= sweep_of(d)) return std::fabs(dist(x, y, d.xc, d.yc) - d.radius);
  return std::min(dist(x, y, d.xbeg, d.ybeg), dist(x, y, d.xend, d.yend));
}

inline double distance_to(const std::vector<chaindata>& path, double x, double y) {
  double best = 1e300;
  for (const chaindata& d : path) best = std::min(best, distance_to(d, x, y));
  return best;
}

// The ring as a fine polygon: arcs in steps whose sagitta stays below sag, the first point
// repeated at the end.
inline TPolygon2D fine_polygon(chainptr ring, double sag = 0.005) {
  TPolygon2D poly;
  if (ring == nullptr) return poly;
  chainptr c = ring;
  do {
    const chaindata& d = c->data;
    poly.push_back({d.xbeg, d.ybeg});
    if (d.dir != NODIR && d.radius > sag) {
      const double step = 2.0 * std::acos(1.0 - sag / d.radius) / PIDiv180;
      const int n = std::min(100000, static_cast<int>(sweep_of(d) / std::max(step, 1e-3)) + 1);
      for (int i = 1; i < n; ++i) {
        const TPoint2D p = point_along(d, static_cast<double>(i) / n);
        poly.push_back(p);
      }
    }
    c = c->next;
  } while (c != ring);
  poly.push_back(poly.front());
  return poly;
}

}  // namespace kestrane::testing_kerf
