// Remnant tracing: the outline of the sky-blue region of the view, in drawing units, and its area.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "cam/KestraneRemanent.h"
#include "model/FastGEO.h"
#include "model/KestraneTool.h"
#include "model/KestraneTool_Common.h"
#include "model/KestraneWindow.h"

namespace kestrane {

namespace {

constexpr int kCoarseStep = 43;   // pixels between the coarse probes, and the first widening
constexpr int kMargin = 23;       // pixels of further margin around the coarse box
constexpr int kFineStep = 3;      // pixels between the fine scan's columns (rows)
constexpr double kSnapMargin = 25.0;  // drawing units: a contour's box widened by this snaps a point
constexpr double kJoinLimit = 50.0;   // drawing units: points farther apart are not joined
constexpr double kSquareMetre = 1.0e6;  // square drawing units (millimetres) in a square metre
constexpr int kAreaWidth = 10;    // characters of the area text, right-aligned

// The view's picture, read only within its bounds.
class Picture {
 public:
  Picture() : w_(window()), width_(std::max(0, w_.view_width())), height_(std::max(0, w_.view_height())) {}
  int width() const { return width_; }
  int height() const { return height_; }
  bool sky(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return false;
    return w_.view_pixel(x, y) == remanentcolor;
  }

 private:
  JobWindow& w_;
  int width_, height_;
};

// A traced point: an element whose start is the point and whose other fields are zero.
void addpoint(const ViewTransform& v, int px, int py) {
  chaindata d;
  d.xbeg = (px - v.xofs) / v.zoom;
  d.ybeg = (v.yofs - py) / v.zoom;
  add_element(chainhead, d);
}

// A line element from (x1, y1) to (x2, y2) at the end of the ring.
void addline(chainptr& ring, double x1, double y1, double x2, double y2) {
  add_element2(ring, line_element(x1, y1, x2, y2));
}

// Moves (x, y) onto the nearest contour whose box, widened by the snap margin, holds it.
void snaptopart(double& x, double& y) {
  double best = kFarAway, bx = x, by = y;
  for (textptr t = texthead; t != nullptr; t = t->next) {
    if (!PointInRectangle(x, y, t->minx - kSnapMargin, t->miny - kSnapMargin, t->maxx + kSnapMargin,
                          t->maxy + kSnapMargin)) {
      continue;
    }
    chainptr c = nullptr;
    double xf = 0.0, yf = 0.0;
    closest_point_on_path(x, y, t->data.chain, c, xf, yf);
    if (c == nullptr) continue;
    const double d = dist(x, y, xf, yf);
    if (d < best) {
      best = d;
      bx = xf;
      by = yf;
    }
  }
  x = bx;
  y = by;
}

std::string areatext(double squaremetres) {
  if (!std::isfinite(squaremetres)) squaremetres = 0.0;
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, squaremetres, std::chars_format::fixed, 2);
  std::string s = r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0.00");
  if (s.size() < static_cast<std::size_t>(kAreaWidth)) s.insert(0, static_cast<std::size_t>(kAreaWidth) - s.size(), ' ');
  return s;
}

}  // namespace

void makeremanent(int x, int y) {
  dispose_chain(chainhead);
  const Picture pic;
  const int W = pic.width(), H = pic.height();
  int xmin = x, xmax = x, ymin = y, ymax = y;

  // Coarse probes on a grid: the farthest columns (rows) on each side that hold sky blue.
  auto columnsky = [&](int c) {
    for (int r = 0; r < H; r += kCoarseStep) {
      if (pic.sky(c, r)) return true;
    }
    return false;
  };
  auto rowsky = [&](int r) {
    for (int c = 0; c < W; c += kCoarseStep) {
      if (pic.sky(c, r)) return true;
    }
    return false;
  };
  // Probes start on the picture even when the click lies off it.
  for (int c = std::min(x, W) - kCoarseStep; c > 0; c -= kCoarseStep) {
    if (columnsky(c)) xmin = c;
  }
  for (int c = std::max(x, 0) + kCoarseStep; c < W; c += kCoarseStep) {
    if (columnsky(c)) xmax = c;
  }
  for (int r = std::min(y, H) - kCoarseStep; r > 0; r -= kCoarseStep) {
    if (rowsky(r)) ymin = r;
  }
  for (int r = std::max(y, 0) + kCoarseStep; r < H; r += kCoarseStep) {
    if (rowsky(r)) ymax = r;
  }

  // Widen, then a further margin; the fine scan stays on the picture.
  xmin = std::max(0, std::max(0, xmin - kCoarseStep) - kMargin);
  ymin = std::max(0, std::max(0, ymin - kCoarseStep) - kMargin);
  xmax = std::min(W, std::min(W, xmax + kCoarseStep) + kMargin);
  ymax = std::min(H, std::min(H, ymax + kCoarseStep) + kMargin);

  // Fine scan: every change between sky blue and any other colour, down the columns, then along
  // the rows.
  const ViewTransform v = window().view_transform();
  if (v.zoom != 0.0) {
    for (int c = xmin; c < xmax; c += kFineStep) {
      bool inside = false;
      for (int r = ymin; r < ymax; r += kFineStep) {
        if (pic.sky(c, r) != inside) {
          inside = !inside;
          addpoint(v, c, r);
        }
      }
    }
    for (int r = ymin; r < ymax; r += kFineStep) {
      bool inside = false;
      for (int c = xmin; c < xmax; c += kFineStep) {
        if (pic.sky(c, r) != inside) {
          inside = !inside;
          addpoint(v, c, r);
        }
      }
    }
  }
  makelines();
  calcarea(remanent);
}

void makelines() {
  // Snap every point onto the nearest contour.
  if (chainhead != nullptr) {
    chainptr p = chainhead;
    do {
      snaptopart(p->data.xbeg, p->data.ybeg);
      p = p->next;
    } while (p != chainhead);
  }

  // Chain them, nearest first.
  dispose_chain(remanent);
  if (chainhead == nullptr) return;
  chaindata current = chainhead->data;
  chainptr c = chainhead;
  dispose_chain_element(chainhead, c);
  while (chainhead != nullptr) {
    chainptr nearest = chainhead;
    double best = dist(nearest->data.xbeg, nearest->data.ybeg, current.xbeg, current.ybeg);
    for (chainptr p = chainhead->next; p != chainhead; p = p->next) {
      const double d = dist(p->data.xbeg, p->data.ybeg, current.xbeg, current.ybeg);
      if (d < best) {
        best = d;
        nearest = p;
      }
    }
    const chaindata n = nearest->data;
    dispose_chain_element(chainhead, nearest);
    if (best > 0.0 && best < kJoinLimit) {
      addline(remanent, n.xbeg, n.ybeg, current.xbeg, current.ybeg);
      current = n;
    }
  }
  // Close the outline: from the start of the last line to the end of the first one.
  if (remanent != nullptr) {
    addline(remanent, remanent->prev->data.xbeg, remanent->prev->data.ybeg, remanent->data.xend, remanent->data.yend);
  }
  dispose_chain(chainhead);
}

void calcarea(chainptr ring) {
  TPolygon2D poly;
  if (ring != nullptr) {
    if (ring->next == ring) {
      poly.push_back({ring->data.xend, ring->data.yend});
    } else {
      poly.push_back({ring->data.xbeg, ring->data.ybeg});
    }
    chainptr e = ring;
    do {
      poly.push_back({e->data.xend, e->data.yend});
      e = e->next;
    } while (e != ring);
  }
  remanentarea = areatext(Area(poly) / kSquareMetre);
}

}  // namespace kestrane
