// The view of the job: the off-screen picture of the drawing surface and its painting.
#include "app/KestraneDraw.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "app/KestraneForm.h"
#include "model/FastGEO.h"
#include "model/KestraneTool.h"
#include "model/KestraneTool_Common.h"

namespace kestrane {

double drzoom = 1.0;
double xofs = 0.0, yofs = 0.0;
double drminx = 0.0, drminy = 0.0, drmaxx = 0.0, drmaxy = 0.0;
double xt = 0.0, yt = 0.0;
std::function<void(const platform::TStroke&)> onculledstroke;

namespace {

// The picture is owed: the start-up sized it and worked out the lead points, and the first
// look at it (the canvas asked for, the picture shown) paints it.
bool pictureowed = false;
// While set, the lead and line calls work out what they would draw and draw nothing.
bool leadsonly = false;

using namespace platform;

constexpr double emptyjobx = 3000.0;          // the area an empty job shows, times `imperial`
constexpr double emptyjoby = 2500.0;
constexpr double fitshare = 0.95;             // share of the picture a zoomed box fills
constexpr double arcboxlimit = 32768.0;       // larger pixel boxes draw an arc as its chord
constexpr double minarcsweep = 1.0;           // degrees; a smaller turn draws an arc as its chord
constexpr int starstroke = 2;                 // half the length of a point mark's strokes
constexpr int fillinset = 4;                  // pixels from a part's edge to its fill seed
constexpr int labelsize = 8;                  // point size of cut numbers and part names
constexpr TColor fillcolor = 12632256;        // parts on the plate (silver)
constexpr TColor offplatecolor = 15793151;    // parts off the plate
constexpr TColor selectedcolor = 16711935;    // magenta
constexpr TColor linescolor = 16711680;       // drawn lines (blue)
constexpr TColor remnantcolor = 8388608;      // navy
constexpr TColor leadcolor = 255;             // red
// Pixel positions beyond this many pixels off the picture are clipped before rounding.
constexpr double farpixels = 1.0e6;

double pixelx(double x) { return x * drzoom + xofs; }
double pixely(double y) { return yofs - y * drzoom; }

// What one repaint reads once instead of per contour or per stroke: the contours in list order
// (walked once; the passes then read records whose places are known up front, not one link
// after another), the picture's size and whether point marks are shown.
struct Repaint {
  bool on = false;
  bool marks = false;
  int w = 0, h = 0;
  std::vector<textptr> contours;
};
Repaint repaint;

// The picture's size; asking for it paints nothing owed.
int W() { return repaint.on ? repaint.w : form1->Image->Picture.Bitmap->Width(); }
int H() { return repaint.on ? repaint.h : form1->Image->Picture.Bitmap->Height(); }

// How many contours ahead of the one drawn a pass asks for the records it will read, and how
// many ahead for the first nodes of their rings: those are asked for by address, the bytes after
// a ring's head, where a ring laid out in order (as the node pool lays out a ring it builds or
// rebuilds) keeps its next nodes. No link is followed for it, so asking never waits for memory.
constexpr std::size_t prefetchdistance = 16;
constexpr std::size_t recorddistance = 32;
constexpr std::size_t ringdistance = 16;
constexpr std::size_t ringbytes = 4 * sizeof(chaintype);
constexpr std::uintptr_t listdistance = 16;

// Every cache line that holds a byte of the size bytes at p.
// Both helpers are inlined by force: the compiler counts a prefetch as no effect, so it finds a
// function that only prefetches to have none and drops every call to it that it does not inline.
[[gnu::always_inline]] inline void prefetchlines(const void* p, std::size_t size) {
  const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(p) & ~std::uintptr_t{63};
  const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(p) + size - 1;
  for (std::uintptr_t a = first; a <= last; a += 64) __builtin_prefetch(reinterpret_cast<const void*>(a));
}

// Asks the memory for what the pass over the repaint's contours reads a few contours after the
// k-th: the contour's record, and the nodes of its ring where a ring laid out in order has them.
// Only a hint: asking for bytes that turn out to be something else costs nothing but the asking.
[[gnu::always_inline]] inline void prefetchahead(std::size_t k) {
  const std::vector<textptr>& v = repaint.contours;
  if (k + recorddistance < v.size()) prefetchlines(v[k + recorddistance], sizeof(texttype));
  if (k + ringdistance < v.size()) {
    const chainptr head = v[k + ringdistance]->data.chain;
    if (head != nullptr) prefetchlines(head, ringbytes);
  }
}

// Asks for the link of the record listdistance records after t on a walk of the list, where
// records made one after another often lie, at one distance from each other as the allocator
// handed them out (last: the link's address at the previous record, 0 at the first; a guess
// that misses costs but the asking).
[[gnu::always_inline]] inline void asklistahead(textptr t, std::uintptr_t& last) {
  const std::uintptr_t here = reinterpret_cast<std::uintptr_t>(&t->next);
  if (last != 0) __builtin_prefetch(reinterpret_cast<const void*>(here + listdistance * (here - last)));
  last = here;
}

// The pixel of a pixel position within the range of an int, rounded as std::nearbyint rounds
// (in the current rounding mode, halves to even by default), without a call into the library.
int roundpixel(double v) {
#if defined(__SSE2__)
  return _mm_cvtsd_si32(_mm_set_sd(v));
#else
  return static_cast<int>(std::nearbyint(v));
#endif
}

// Whether two pixel positions round to one pixel coordinate, as std::nearbyint rounds them.
bool onepixel(double a, double b) {
  constexpr double intrange = 2147483647.0;
  if (std::fabs(a) < intrange && std::fabs(b) < intrange) return roundpixel(a) == roundpixel(b);
  return std::nearbyint(a) == std::nearbyint(b);
}

// A pixel position well inside the range of a pixel coordinate.
bool near(double px, double py) {
  return px > -farpixels && py > -farpixels && px < W() + farpixels && py < H() + farpixels;
}

// A straight line between two pixel positions, without its last pixel. Far-off ends are cut
// back to a box about the picture first, so no zoom makes a pixel coordinate overflow.
void pixelline(double x0, double y0, double x1, double y1) {
  if (leadsonly) return;
  if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1))) return;
  TCanvas& c = viewcanvas();
  if (!near(x0, y0) || !near(x1, y1)) {
    // Liang-Barsky against the box.
    const double lo = -farpixels, hix = W() + farpixels, hiy = H() + farpixels;
    const double dx = x1 - x0, dy = y1 - y0;
    double t0 = 0.0, t1 = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - lo, hix - x0, y0 - lo, hiy - y0};
    for (int i = 0; i < 4; ++i) {
      if (p[i] == 0.0) {
        if (q[i] < 0.0) return;
      } else {
        const double t = q[i] / p[i];
        if (p[i] < 0.0) {
          if (t > t1) return;
          t0 = std::max(t0, t);
        } else {
          if (t < t0) return;
          t1 = std::min(t1, t);
        }
      }
    }
    const double nx0 = x0 + t0 * dx, ny0 = y0 + t0 * dy;
    x1 = x0 + t1 * dx;
    y1 = y0 + t1 * dy;
    x0 = nx0;
    y0 = ny0;
  }
  const TPoint a{roundpixel(x0), roundpixel(y0)};
  const TPoint b{roundpixel(x1), roundpixel(y1)};
  // A thin line leaves out its last pixel, so one from a pixel to itself draws nothing.
  if (a == b && c.Pen.Width <= 1) {
    if (onculledstroke) onculledstroke({a, b, c.Pen});
    c.MoveTo(b.X, b.Y);
    return;
  }
  c.MoveTo(a.X, a.Y);
  c.LineTo(b.X, b.Y);
}

// An arc about (xc, yc) from (xs, ys) to (xe, ye) in direction dir. `chordless` leaves out an
// arc whose end pixels coincide (leads) instead of drawing its chord (elements).
void arcpixels(double xs, double ys, double xe, double ye, double xc, double yc, double r, dirtype dir,
               bool chordless) {
  if (leadsonly) return;
  const double bx1 = pixelx(xc - r), by1 = pixely(yc + r), bx2 = pixelx(xc + r), by2 = pixely(yc - r);
  const double sx = pixelx(xs), sy = pixely(ys), ex = pixelx(xe), ey = pixely(ye);
  const bool samepixel = near(sx, sy) && near(ex, ey) && std::nearbyint(sx) == std::nearbyint(ex) &&
                         std::nearbyint(sy) == std::nearbyint(ey);
  if (samepixel && chordless) {
    if (onculledstroke) {
      const TPoint p{static_cast<int>(std::nearbyint(sx)), static_cast<int>(std::nearbyint(sy))};
      onculledstroke({p, p, viewcanvas().Pen});
    }
    return;
  }
  if (samepixel || std::fabs(bx1) + std::fabs(by1) + std::fabs(bx2) + std::fabs(by2) > arcboxlimit) {
    pixelline(sx, sy, ex, ey);
    return;
  }
  auto i = [](double v) { return static_cast<int>(std::nearbyint(v)); };
  // The canvas turns counter-clockwise as seen on screen, as a counter-clockwise drawing arc does.
  if (dir == CW) {
    viewcanvas().Arc(i(bx1), i(by1), i(bx2), i(by2), i(ex), i(ey), i(sx), i(sy));
  } else {
    viewcanvas().Arc(i(bx1), i(by1), i(bx2), i(by2), i(sx), i(sy), i(ex), i(ey));
  }
}

// An arc element that is drawn as an arc, not as its chord: it turns by a degree or more, its
// end pixels differ and its circle's pixel box is small enough.
bool drawnasarc(const chaindata& e, double sx, double sy, double ex, double ey) {
  double turn = e.eang - e.bang;
  fixangle(turn);
  if (turn == 360.0) turn = 0.0;
  if (turn < minarcsweep) return false;
  if (std::nearbyint(sx) == std::nearbyint(ex) && std::nearbyint(sy) == std::nearbyint(ey)) return false;
  const double bx1 = pixelx(e.xc - e.radius), by1 = pixely(e.yc + e.radius);
  const double bx2 = pixelx(e.xc + e.radius), by2 = pixely(e.yc - e.radius);
  return std::fabs(bx1) + std::fabs(by1) + std::fabs(bx2) + std::fabs(by2) <= arcboxlimit;
}

// The pixel points of the rings the wide outline pass strokes, kept for the thin pass of the
// same repaint (same transform, same rings, in list order), which reads them back instead of
// working them out again, nor walking the rings' nodes. Per element: its node, its colour and its
// points (start, chord points, end), or none for an element drawn on its own.
struct RingPixels {
  enum Mode { off, record, replay } mode = off;
  std::vector<chainptr> heads;      // the rings, in the order recorded
  // Per ring: its first entry of `counts` and of `points`.
  std::vector<std::pair<std::size_t, std::size_t>> starts;
  std::vector<int> counts;          // per element: its number of points, -1 when drawn on its own
  std::vector<chainptr> nodes;      // per element
  std::vector<int> colors;          // per element
  std::vector<TPoint> points;
  std::size_t next = 0;             // the ring replay expects next

  void clear() {
    mode = off;
    heads.clear();
    starts.clear();
    counts.clear();
    nodes.clear();
    colors.clear();
    points.clear();
    next = 0;
  }
};
RingPixels ringpixels;

// A pixel position within `farpixels` of a picture w x h (false for one not finite).
bool inrange(double px, double py, double w, double h) {
  return px > -farpixels && py > -farpixels && px < w + farpixels && py < h + farpixels;
}

// Largest distance, in pixels, between an arc and the chords it is drawn with in a ring.
constexpr double arcflatness = 0.25;

// The pixel points of one element of a ring into `out` (start, chord points within
// `arcflatness` of an arc, end); false when the element is to be drawn on its own (ends off
// the picture's range, a circle too large for pixels).
bool elementpixels(const chaindata& d, double w, double h, std::vector<TPoint>& out) {
  auto inview = [&](double px, double py) { return inrange(px, py, w, h); };
  auto pix = roundpixel;
  const double sx = pixelx(d.xbeg), sy = pixely(d.ybeg), ex = pixelx(d.xend), ey = pixely(d.yend);
  const bool arc = d.radius != 0.0;
  const double rpx = std::fabs(d.radius) * drzoom;
  if (!(std::isfinite(sx) && std::isfinite(sy) && std::isfinite(ex) && std::isfinite(ey)) || !inview(sx, sy) ||
      !inview(ex, ey) || (arc && !(rpx < farpixels)))
    return false;
  out.push_back({pix(sx), pix(sy)});
  // A circle within `arcflatness` of its centre is drawn as one chord, whatever its turn.
  if (arc && rpx > arcflatness && drawnasarc(d, sx, sy, ex, ey)) {
    // Chords of equal turn, each within `arcflatness` of the arc.
    const double a1 = get_angle(d.xbeg - d.xc, d.ybeg - d.yc), a2 = get_angle(d.xend - d.xc, d.yend - d.yc);
    double sweep = d.dir == CW ? a1 - a2 : a2 - a1;
    fixangle(sweep);
    if (sweep <= 0.0) sweep += 360.0;
    // Circles of one size come in runs (every hole of a part): the step of the last size is kept.
    static double steprpx = -1.0, laststep = 0.0;
    if (rpx != steprpx) {
      steprpx = rpx;
      laststep = 2.0 * std::acos(1.0 - arcflatness / rpx) * 180.0 / std::numbers::pi;
    }
    const double step = laststep;
    const int n = std::max(1, static_cast<int>(std::ceil(sweep / step)));
    const double turn = (d.dir == CW ? -sweep : sweep) / n;
    for (int k = 1; k < n; ++k) {
      double sn, cs;
      sincosinus(a1 + turn * k, sn, cs);
      out.push_back({pix(pixelx(d.xc + d.radius * cs)), pix(pixely(d.yc + d.radius * sn))});
    }
  }
  out.push_back({pix(ex), pix(ey)});
  return true;
}

// The points of a polyline being gathered, in a buffer that only grows.
class PixelRun {
 public:
  void clear() { n_ = 0; }
  bool empty() const { return n_ == 0; }
  std::size_t size() const { return n_; }
  const TPoint* data() const { return buf_.data(); }
  TPoint back() const { return buf_[n_ - 1]; }
  void push_back(TPoint p) {
    room();
    buf_[n_++] = p;
  }
  // p, unless it repeats the last point (the run must not be empty).
  void append_new(TPoint p) {
    room();
    const bool repeat = p == buf_[n_ - 1];
    buf_[n_] = p;
    n_ += repeat ? 0 : 1;
  }

 private:
  void room() {
    if (n_ == buf_.size()) buf_.resize(std::max<std::size_t>(64, 2 * buf_.size()));
  }
  std::vector<TPoint> buf_;
  std::size_t n_ = 0;
};

// One ring in copy mode with a solid pen, its connected strokes of one colour gathered into one
// polyline; arcs become chords no farther than `arcflatness` from them. A stroke that starts and
// ends on one pixel adds nothing to a thin line and lies inside the round end of its neighbour
// with a wide pen, so it is dropped (a wide pen still marks a ring that shrinks to one pixel).
// Copy mode makes the order of strokes of one colour irrelevant, so the lines come out as the
// strokes drawn one by one give them.
void strokering(chainptr head, bool owncolors) {
  TCanvas& c = viewcanvas();
  const TColor pen = c.Pen.Color;
  const bool wide = c.Pen.Width > 1;
  const double w = W(), h = H();
  static PixelRun run;
  run.clear();
  TColor runcolor = pen;
  auto flush = [&] {
    if (!run.empty()) {
      c.Pen.Color = runcolor;
      if (run.size() >= 2) {
        c.Polyline(run.data(), run.size());
      } else if (wide) {
        c.MoveTo(run.back().X, run.back().Y);
        c.LineTo(run.back().X, run.back().Y);
      }
    }
    run.clear();
  };
  // The run is never empty here. Whether a point repeats the last one is as good as random for
  // elements about a pixel long, so it is taken without a branch.
  auto add = [&](TPoint p) {
    if (onculledstroke && p == run.back()) {
      TPen culled = c.Pen;
      culled.Color = runcolor;
      onculledstroke({p, p, culled});
    }
    run.append_new(p);
  };
  RingPixels& memo = ringpixels;
  const bool recording = memo.mode == RingPixels::record;
  const bool replaying =
      memo.mode == RingPixels::replay && memo.next < memo.heads.size() && memo.heads[memo.next] == head;
  // One element: drawn on its own (n < 0), or its points added to the run.
  auto element = [&](chainptr e, int color, const TPoint* pts, int n) {
    const TColor col = owncolors ? static_cast<TColor>(color) : pen;
    if (col != runcolor) {
      flush();
      runcolor = col;
    }
    if (n < 0) {
      flush();
      c.Pen.Color = col;
      if (e->data.radius != 0.0) {
        Drawarc(e);
      } else {
        DrawLine(e);
      }
      return;
    }
    if (run.empty() || !(run.back() == pts[0])) {
      flush();
      run.push_back(pts[0]);
    }
    for (int k = 1; k < n; ++k) add(pts[k]);
  };
  if (replaying) {
    // The ring's elements as recorded, without touching its nodes.
    auto [count, point] = memo.starts[memo.next];
    ++memo.next;
    const std::size_t end = memo.next < memo.starts.size() ? memo.starts[memo.next].first : memo.counts.size();
    for (; count < end; ++count) {
      const int n = memo.counts[count];
      element(memo.nodes[count], memo.colors[count], n > 0 ? memo.points.data() + point : nullptr, n);
      if (n > 0) point += std::size_t(n);
    }
    flush();
    c.Pen.Color = pen;
    return;
  }
  if (recording) {
    memo.heads.push_back(head);
    memo.starts.emplace_back(memo.counts.size(), memo.points.size());
  }
  static std::vector<TPoint> fresh;
  chainptr e = head;
  do {
    const chaindata& d = e->data;
    if (!recording) {
      // The usual element, a line or an arc whose circle is within `arcflatness` of its centre,
      // with both ends well inside the range: its end pixels go straight to the run, as
      // `elementpixels` gives them.
      const double sx = pixelx(d.xbeg), sy = pixely(d.ybeg), ex = pixelx(d.xend), ey = pixely(d.yend);
      if ((d.radius == 0.0 || std::fabs(d.radius) * drzoom <= arcflatness) && inrange(sx, sy, w, h) &&
          inrange(ex, ey, w, h)) {
        const TColor col = owncolors ? static_cast<TColor>(d.color) : pen;
        if (col != runcolor) {
          flush();
          runcolor = col;
        }
        const TPoint a{roundpixel(sx), roundpixel(sy)};
        if (run.empty() || !(run.back() == a)) {
          flush();
          run.push_back(a);
        }
        add({roundpixel(ex), roundpixel(ey)});
        e = e->next;
        continue;
      }
    }
    fresh.clear();
    const int n = elementpixels(d, w, h, fresh) ? static_cast<int>(fresh.size()) : -1;
    if (recording) {
      memo.counts.push_back(n);
      memo.nodes.push_back(e);
      memo.colors.push_back(d.color);
      if (n > 0) memo.points.insert(memo.points.end(), fresh.begin(), fresh.end());
    }
    element(e, d.color, fresh.data(), n);
    e = e->next;
  } while (e != head);
  flush();
  c.Pen.Color = pen;
}

// A counter-clockwise lead arc about (xc, yc) from (xs, ys) to (xe, ye).
void leadarcpixels(double xs, double ys, double xe, double ye, double xc, double yc, double r) {
  arcpixels(xs, ys, xe, ye, xc, yc, r, CCW, true);
}

// While the view paints, the picture's control is told once at the end, not after every stroke.
class QuietCanvas {
 public:
  QuietCanvas() : c_(viewcanvas()), saved_(std::move(c_.OnChange)) { c_.OnChange = nullptr; }
  ~QuietCanvas() {
    c_.OnChange = std::move(saved_);
    if (c_.OnChange) c_.OnChange();
  }
  QuietCanvas(const QuietCanvas&) = delete;
  QuietCanvas& operator=(const QuietCanvas&) = delete;

 private:
  TCanvas& c_;
  std::function<void()> saved_;
};

// (x + len * cosinus(a), y + len * sinus(a)) to the last bit. A lead of no length (every lead of
// a job not yet prepared) needs no sine or cosine: len * cosinus(a) is then a zero, and adding a
// zero leaves x as it is, also a +0 (+0 + -0 is +0 when rounding to nearest, the rounding the
// program runs in). Only a -0 takes the sign of the sum, which the sine or cosine decides: -0
// takes the full sum.
void pointalong(double x, double y, double len, double a, double& px, double& py) {
  const auto minuszero = [](double v) { return v == 0.0 && std::signbit(v); };
  if (len == 0.0 && std::isfinite(a) && !minuszero(x) && !minuszero(y)) {
    px = x;
    py = y;
    return;
  }
  double s, c;
  sincosinus(a, s, c);
  px = x + len * c;
  py = y + len * s;
}

bool closedcut(textptr t) { return t->ctype == ptoutside || t->ctype == ptinside; }

bool ringclosed(chainptr head) {
  return head != nullptr && head->prev->data.xend == head->data.xbeg && head->prev->data.yend == head->data.ybeg;
}

// Fits the box into the picture.
void setzoom(double minx, double miny, double maxx, double maxy) {
  drminx = minx;
  drminy = miny;
  drmaxx = maxx;
  drmaxy = maxy;
  const double dx = maxx - minx, dy = maxy - miny;
  const double w = W(), h = H();
  if (dx == 0.0 && dy == 0.0) {
    drzoom = 1.0;
  } else if (dx == 0.0) {
    drzoom = fitshare * h / dy;
  } else if (dy == 0.0) {
    drzoom = fitshare * w / dx;
  } else {
    drzoom = std::min(fitshare * w / dx, fitshare * h / dy);
  }
  // A box too small or too large for any pixel scale keeps the nearest scale that works.
  if (!(drzoom >= mindrzoom)) drzoom = drzoom > 0.0 ? mindrzoom : 1.0;
  drzoom = std::min(drzoom, maxdrzoom);
  xofs = w / 2.0 - (minx + maxx) / 2.0 * drzoom;
  yofs = (miny + maxy) / 2.0 * drzoom + h / 2.0;
}

// Fits the box into the picture and paints.
void fit(double minx, double miny, double maxx, double maxy) {
  setzoom(minx, miny, maxx, maxy);
  TCanvas& c = viewcanvas();
  c.Pen.Width = 1;
  c.Pen.Mode = pmCopy;
  c.Pen.Color = clBlack;
  c.Brush.Color = clBlack;
  Draw();
}

// The box of every contour (or only the plates); false when none was taken.
bool contourbox(bool platesonly, double& minx, double& miny, double& maxx, double& maxy) {
  minx = miny = kFarAway;
  maxx = maxy = -kFarAway;
  bool any = false;
  std::uintptr_t last = 0;
  for (textptr t = texthead; t != nullptr; t = t->next) {
    asklistahead(t, last);
    if (platesonly && t->process != plate) continue;
    minx = std::min(minx, t->minx);
    miny = std::min(miny, t->miny);
    maxx = std::max(maxx, t->maxx);
    maxy = std::max(maxy, t->maxy);
    any = true;
  }
  return any;
}

// The box ZoomAll fits: every contour's, or the area an empty job shows.
void jobbox(double& minx, double& miny, double& maxx, double& maxy) {
  if (!contourbox(false, minx, miny, maxx, maxy)) {
    minx = miny = 0.0;
    maxx = emptyjobx * imperial;
    maxy = emptyjoby * imperial;
  }
}

// The pen of a contour's process; noprocess and opencut keep the pen as it is.
void processpen(textptr t) {
  TPen& pen = viewcanvas().Pen;
  switch (t->process) {
    case cut: pen.Color = t->ctype == ptopen ? 128 : 0; break;
    case mark1: pen.Color = 65535; break;
    case mark2: pen.Color = 16776960; break;
    case scrapcut: pen.Color = 255; break;
    case plate: pen.Color = 32768; break;
    case scrapcutline: pen.Color = 8421504; break;
    case noprocess:
    case opencut: break;
  }
}

// The fill of a prepared job's parts: each part is filled from a point just inside its edge,
// silver on the plate and pale off it, up to the black outlines the repaint drew first. The
// points are found while the outlines are drawn (the part's record and ring are at hand then)
// and filled once every outline is there. A point is taken only where it lies inside its part's ring
// and outside the part's holes: from anywhere else the fill would run over the scrap, the holes
// or the whole view.
struct FillSeed {
  TPoint at;
  TColor brush;
};
struct FillSeeds {
  std::vector<FillSeed> seeds;
  bool any = false;  // a part that sets the brush, filled or not
  TColor brush = fillcolor;  // the brush the last such part set
  double vxmin = 0, vxmax = 0, vymin = 0, vymax = 0;  // the visible window in drawing units
  std::vector<std::pair<textptr, textptr>> holes;  // (part, hole) for every hole, by part

  void start(const std::vector<textptr>& contours) {
    seeds.clear();
    any = false;
    vxmin = -xofs / drzoom;
    vxmax = (W() - xofs) / drzoom;
    vymin = (yofs - H()) / drzoom;
    vymax = yofs / drzoom;
    holes.clear();
    for (const textptr t : contours)
      if (t->ctype == ptinside && t->parent != nullptr && t->data.chain != nullptr) holes.emplace_back(t->parent, t);
    std::sort(holes.begin(), holes.end());
  }

  // The pixel (px, py) rounded, when its centre lies inside t's ring and outside t's holes.
  bool take(textptr t, double px, double py) {
    if (!near(px, py)) return false;
    const TPoint at{static_cast<int>(std::nearbyint(px)), static_cast<int>(std::nearbyint(py))};
    const double x = (at.X - xofs) / drzoom, y = (yofs - at.Y) / drzoom;
    if (!point_in_ring(t->data.chain, x, y)) return false;
    const auto [first, last] = std::equal_range(holes.begin(), holes.end(), std::pair<textptr, textptr>(t, nullptr),
                                                [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto h = first; h != last; ++h)
      if (point_in_ring(h->second->data.chain, x, y)) return false;
    seeds.push_back({at, brush});
    return true;
  }
};
FillSeeds fillseeds;

// The pixel `fillinset` to the right of the direction of travel at element d's middle: inside a
// part outline, which runs clockwise.
void insetpoint(const chaindata& d, double& px, double& py) {
  double mx = 0.0, my = 0.0;
  element_midpoint(d, mx, my);
  const double a = sub_ang(travel_direction(d, mx, my), 90.0);
  px = pixelx(mx) + fillinset * cosinus(a);
  py = pixely(my) - fillinset * sinus(a);
}

// The fill points of one contour, when it is a closed cut outside contour. The first element
// wholly in view that is a line gives the point just inside its middle and ends the walk; every
// arc in view gives the contour's inside test point, or, where that misses the part (a disc too
// small for it), the point just inside its own middle.
void findfillseeds(textptr t) {
  FillSeeds& f = fillseeds;
  if (t->process != cut || t->ctype != ptoutside || !ringclosed(t->data.chain)) return;
  f.any = true;
  f.brush = t->active ? fillcolor : offplatecolor;
  bool insidepoint = false, insidetried = false;
  chainptr e = t->data.chain;
  do {
    const chaindata& d = e->data;
    if (d.xmin >= f.vxmin && d.xmax <= f.vxmax && d.ymin >= f.vymin && d.ymax <= f.vymax) {
      double px = 0.0, py = 0.0;
      if (d.dir == NODIR) {
        insetpoint(d, px, py);
        if (f.take(t, px, py)) break;
      } else {
        if (!insidetried) {
          insidetried = true;
          insidepoint = f.take(t, pixelx(t->data.xinside), pixely(t->data.yinside));
        }
        if (!insidepoint) {
          insetpoint(d, px, py);
          f.take(t, px, py);
        }
      }
    }
    e = e->next;
  } while (e != t->data.chain);
}

void fillparts() {
  TCanvas& c = viewcanvas();
  for (const FillSeed& s : fillseeds.seeds) {
    c.Brush.Color = s.brush;
    c.FloodFill(s.at.X, s.at.Y, clBlack, fsBorder);
  }
  if (fillseeds.any) c.Brush.Color = fillseeds.brush;
}

// The contours with a turn in the cut order, by cut number (list order among equals). The
// list is mostly in cut order already; the vector is kept, so a repaint allocates nothing.
const std::vector<std::pair<int, textptr>>& bycutnumber() {
  static std::vector<std::pair<int, textptr>> order;
  order.clear();
  for (const textptr t : repaint.contours) {
    if (t->cutnr > 0) order.emplace_back(t->cutnr, t);
  }
  const auto bynumber = [](const auto& a, const auto& b) { return a.first < b.first; };
  if (!std::is_sorted(order.begin(), order.end(), bynumber)) std::stable_sort(order.begin(), order.end(), bynumber);
  return order;
}

// The traverses, from the home point through the contours in cut order.
void drawtraverses() {
  TCanvas& c = viewcanvas();
  double hx = 0.0, hy = 0.0;
  switch (plateorigin) {
    case 3: hx = platedata.dx; break;
    case 5: hx = platedata.dx / 2.0; hy = platedata.dy / 2.0; break;
    case 7: hy = platedata.dy; break;
    case 9: hx = platedata.dx; hy = platedata.dy; break;
    default: break;
  }
  xt = hx;
  yt = hy;
  c.Pen.Color = clGreen;
  const std::vector<std::pair<int, textptr>>& order = bycutnumber();
  std::size_t k = 0;
  for (int n = 1; k < order.size() && order[k].first == n; ++n) {
    const textptr t = order[k].second;
    if (k + prefetchdistance < order.size()) {
      const textptr ahead = order[k + prefetchdistance].second;
      __builtin_prefetch(&ahead->nocuton);
      __builtin_prefetch(&ahead->leadinstartx);
      __builtin_prefetch(&ahead->leadoutchainto);
      __builtin_prefetch(&ahead->leadoutendx);
    }
    while (k < order.size() && order[k].first == n) ++k;
    if (!t->nocuton) DrawLine(xt, yt, t->leadinstartx, t->leadinstarty);
    // The end of a chain cut is the last contour it links to; a loop in the links ends the walk.
    textptr last = t;
    for (std::size_t steps = 0; last->leadoutchainto != nullptr && steps <= order.size(); ++steps)
      last = last->leadoutchainto;
    xt = last->leadoutendx;
    yt = last->leadoutendy;
  }
  if (form1->Returntoref->Checked()) DrawLine(xt, yt, hx, hy);
}

void borderlines(textptr t) {
  const TPolygon2D& b = t->border;
  for (std::size_t i = 1; i < b.size(); ++i) DrawLine(b[i - 1].x, b[i - 1].y, b[i].x, b[i].y);
}

void borders(int width) {
  TCanvas& c = viewcanvas();
  c.Pen.Color = clGray;
  c.Pen.Width = width;
  for (textptr t = texthead; t != nullptr; t = t->next) borderlines(t);
}

}  // namespace

TCanvas& viewcanvas() {
  if (pictureowed) Draw();
  return *form1->Image->Picture.Bitmap->Canvas;
}

TPoint topixel(double x, double y) {
  const double px = pixelx(x), py = pixely(y);
  if (!(std::fabs(px) < 2147483647.0 && std::fabs(py) < 2147483647.0)) throw ERangeError();
  return {static_cast<int>(std::nearbyint(px)), static_cast<int>(std::nearbyint(py))};
}

void initgraph() {
  pictureowed = false;  // painted below, at the new size
  TBitmap* b = form1->Image->Picture.Bitmap;
  b->SetSize(form1->Image->Width(), form1->Image->Height());
  ZoomAll();
}

void initgraphowed() {
  pictureowed = false;  // what an earlier start-up owed is made again below, at the new size
  TBitmap* b = form1->Image->Picture.Bitmap;
  b->SetSize(form1->Image->Width(), form1->Image->Height());
  double minx, miny, maxx, maxy;
  jobbox(minx, miny, maxx, maxy);
  setzoom(minx, miny, maxx, maxy);
  // The repaint's work on the job without its pixels.
  struct LeadsOnly {
    LeadsOnly() { leadsonly = true; }
    ~LeadsOnly() { leadsonly = false; }
  };
  {
    const LeadsOnly only;
    Draw();
  }
  pictureowed = true;
}

void paintowed() {
  if (pictureowed) Draw();
}

void forgetowed() { pictureowed = false; }

void ZoomAll() {
  double minx, miny, maxx, maxy;
  jobbox(minx, miny, maxx, maxy);
  fit(minx, miny, maxx, maxy);
}

void zoomplate() {
  double minx, miny, maxx, maxy;
  // Without a plate there is nothing to fit to: the whole job is shown instead.
  if (texthead != nullptr && !contourbox(true, minx, miny, maxx, maxy)) {
    ZoomAll();
    return;
  }
  if (texthead == nullptr) {
    minx = miny = 0.0;
    maxx = emptyjobx * imperial;
    maxy = emptyjoby * imperial;
  }
  fit(minx, miny, maxx, maxy);
}

void DrawLine(double xbeg, double ybeg, double xend, double yend) {
  pixelline(pixelx(xbeg), pixely(ybeg), pixelx(xend), pixely(yend));
}

void DrawLine(chainptr d) { DrawLine(d->data.xbeg, d->data.ybeg, d->data.xend, d->data.yend); }

void Drawarc(chainptr d) {
  const chaindata& e = d->data;
  double turn = e.eang - e.bang;
  fixangle(turn);
  if (turn == 360.0) turn = 0.0;
  if (turn < minarcsweep) {
    DrawLine(d);
    return;
  }
  arcpixels(e.xbeg, e.ybeg, e.xend, e.yend, e.xc, e.yc, e.radius, e.dir, false);
}

void DrawPnt(double x, double y) {
  const double px = pixelx(x), py = pixely(y);
  if (!near(px, py)) return;
  const int ix = roundpixel(px), iy = roundpixel(py);
  TCanvas& c = viewcanvas();
  const int s = starstroke;
  // Four strokes, each drawn as a line of its own: across, up, and the two diagonals.
  static const std::vector<int> strokes{2, 2, 2, 2};
  static std::vector<TPoint> star(8);
  star = {{ix - s, iy}, {ix + s, iy}, {ix, iy - s}, {ix, iy + s},
          {ix - s, iy - s}, {ix + s, iy + s}, {ix - s, iy + s}, {ix + s, iy - s}};
  c.PolyPolyline(star, strokes);
  c.MoveTo(ix + s, iy - s);
}

void DrawChain(chainptr head, bool useentitycolor) {
  if (head == nullptr) return;
  TCanvas& c = viewcanvas();
  if (!partready) c.Pen.Width = 1;
  const bool marks = repaint.on ? repaint.marks : form1->ReducePanel->Visible();
  if (!marks && c.Pen.Mode == pmCopy && c.Pen.Style == psSolid) {
    strokering(head, !partready || useentitycolor);
    return;
  }
  chainptr e = head;
  do {
    const TColor pen = c.Pen.Color;
    if (!partready || useentitycolor) c.Pen.Color = static_cast<TColor>(e->data.color);
    if (e->data.radius != 0.0) {
      Drawarc(e);
    } else {
      DrawLine(e);
    }
    if (marks) DrawPnt(e->data.xbeg, e->data.ybeg);
    c.Pen.Color = pen;
    e = e->next;
  } while (e != head);
}

void drawleadin(textptr t) {
  if (t == nullptr || t->data.chain == nullptr) return;
  textdata& p = t->data;
  const chainptr first = p.chain;
  const chainptr last = first->prev;
  if (t->process != cut || !closedcut(t)) {
    t->leadinstartx = p.xli = first->data.xbeg;
    t->leadinstarty = p.yli = first->data.ybeg;
    t->leadoutendx = p.xlo = last->data.xend;
    t->leadoutendy = p.ylo = last->data.yend;
    return;
  }
  TCanvas& c = viewcanvas();
  c.Pen.Color = leadcolor;
  const leadtype& ld = t->lead;
  const bool hole = t->ctype == ptinside;
  const bool outside = t->ctype == ptoutside;

  // Lead-in.
  if (ld.litype == leadnone) {
    t->leadinstartx = p.xli = first->data.xbeg;
    t->leadinstarty = p.yli = first->data.ybeg;
  }
  if (hole && ld.centrummark) {
    t->leadinstartx = t->leadoutendx = p.centroidx;
    t->leadinstarty = t->leadoutendy = p.centroidy;
    return;
  }
  const double li_x = p.xli, li_y = p.yli, A = p.leadang;
  const double boxcx = (t->minx + t->maxx) / 2.0, boxcy = (t->miny + t->maxy) / 2.0;
  const bool centresnap = ld.snapcenter && hole;
  if (ld.litype == leadline) {
    double L;
    if (equal_point(li_x, li_y, first->data.xbeg, first->data.ybeg) && outside) {
      double D = last->data.eang - first->data.bang;
      if (D < 0.0) D += 360.0;
      L = (D > 45.0 && D < 180.0) ? add_ang(first->data.bang, 180.0)
                                  : sub_ang(add_ang(last->data.eang, 180.0), ld.lilineang);
    } else {
      L = sub_ang(sub_ang(A, 90.0), ld.lilineang);
    }
    double sx, sy;
    pointalong(li_x, li_y, ld.lilinelen, L, sx, sy);
    if (centresnap) {
      sx = boxcx;
      sy = boxcy;
    }
    DrawLine(li_x, li_y, sx, sy);
    t->leadinstartx = sx;
    t->leadinstarty = sy;
    p.leadstartang = L;
  } else if (ld.litype == leadarc || ld.litype == leadarcline) {
    const double r = ld.liarcradius;
    const double cx = li_x - r * cosinus(A), cy = li_y - r * sinus(A);
    const double S = sub_ang(A, ld.liarcang);
    const double px = cx + r * cosinus(S), py = cy + r * sinus(S);
    leadarcpixels(px, py, li_x, li_y, cx, cy, r);
    if (ld.litype == leadarc) {
      t->leadinstartx = px;
      t->leadinstarty = py;
      p.leadstartang = add_ang(A, 180.0);
    } else {
      const double L = sub_ang(add_ang(S, 90.0), ld.lilineang);
      double sx = px - ld.lilinelen * cosinus(L), sy = py - ld.lilinelen * sinus(L);
      if (centresnap) {
        sx = boxcx;
        sy = boxcy;
      }
      DrawLine(px, py, sx, sy);
      t->leadinstartx = sx;
      t->leadinstarty = sy;
      p.leadstartang = add_ang(L, 180.0);
    }
  }

  // Lead-out: from the ring's point nearest to the lead-out point.
  closest_point_on_path(p.xlo, p.ylo, p.chain, t->loptr, p.xlo, p.ylo);
  t->leadoutendx = p.xlo;
  t->leadoutendy = p.ylo;
  const chainptr E = t->loptr;
  if (E == nullptr || ld.overcut < 0.0) return;
  const chaindata& e = E->data;
  const chaindata& before = E->prev->data;
  const double lo_x = p.xlo, lo_y = p.ylo;
  const bool turns = !equal_precision(e.bang, before.eang, 45.0);
  if (ld.lotype == leadline) {
    double L;
    if (equal_point(lo_x, lo_y, e.xend, e.yend) && e.dir != NODIR && outside && turns) {
      L = e.eang;
    } else if (equal_point(lo_x, lo_y, e.xbeg, e.ybeg) && turns) {
      L = before.eang;
    } else {
      double base;
      if (e.dir == NODIR) {
        base = add_ang(e.eang, 90.0);
      } else if (e.dir == CW) {
        base = get_angle(lo_x - e.xc, lo_y - e.yc);
      } else {
        base = get_angle(e.xc - lo_x, e.yc - lo_y);
      }
      L = sub_ang(base, ld.lolineang);
    }
    double ex, ey;
    pointalong(lo_x, lo_y, ld.lolinelen, L, ex, ey);
    DrawLine(lo_x, lo_y, ex, ey);
    t->leadoutendx = ex;
    t->leadoutendy = ey;
  } else if (ld.lotype == leadarc) {
    const double r = ld.loarcradius;
    double S;
    if (e.dir == NODIR) {
      S = sub_ang(e.bang, 90.0);
    } else if (e.dir == CW) {
      S = get_angle(e.xc - lo_x, e.yc - lo_y);
    } else {
      S = get_angle(lo_x - e.xc, lo_y - e.yc);
    }
    const double cx = lo_x - r * cosinus(S), cy = lo_y - r * sinus(S);
    const double a = add_ang(S, ld.loarcang);
    const double ex = cx + r * cosinus(a), ey = cy + r * sinus(a);
    leadarcpixels(lo_x, lo_y, ex, ey, cx, cy, r);
    t->leadoutendx = ex;
    t->leadoutendy = ey;
  }
}

void drawborders() { borders(1); }

void drawbordersremnent() { borders(3); }

void drawrubberband() {
  if (!rbon) return;
  TCanvas& c = viewcanvas();
  const TPenMode mode = c.Pen.Mode;
  c.Pen.Mode = pmNotXor;
  c.Pen.Color = clBlack;
  if (drawlineflag) {
    DrawLine(rbstartx, rbstarty, rbendx, rbendy);
  } else {
    DrawLine(rbstartx, rbstarty, rbendx, rbstarty);  // bottom
    DrawLine(rbendx, rbstarty, rbendx, rbendy);      // right
    DrawLine(rbendx, rbendy, rbstartx, rbendy);      // top
    DrawLine(rbstartx, rbendy, rbstartx, rbstarty);  // left
  }
  c.Pen.Mode = mode;
}

void Draw() {
  // A repaint pays what is owed; one that only works out the lead points leaves it owed.
  if (!leadsonly) pictureowed = false;
  if (drzoom == 0.0) drzoom = 1.0;
  TCanvas& c = viewcanvas();
  const QuietCanvas quiet;
  const int w = c.Width(), h = c.Height();
  // The ring points and the contours of this repaint are dropped when it ends, however it ends.
  struct Forget {
    Forget() { ringpixels.clear(); }
    ~Forget() {
      ringpixels.clear();
      repaint.on = false;
      repaint.contours.clear();
    }
  } const forget;
  repaint.contours.clear();
  {
    std::uintptr_t last = 0;
    for (textptr t = texthead; t != nullptr; t = t->next) {
      asklistahead(t, last);
      repaint.contours.push_back(t);
    }
  }
  repaint.marks = form1->ReducePanel->Visible();
  repaint.w = c.Width();
  repaint.h = c.Height();
  repaint.on = true;

  // A clean picture.
  c.Brush.Color = clWhite;
  c.Brush.Style = bsSolid;
  c.Pen.Color = clBlack;
  c.Pen.Width = 1;
  c.Pen.Mode = pmCopy;
  if (partready) c.Pen.Color = clWhite;  // the frame comes after the black outlines
  if (!leadsonly) c.Rectangle(0, 0, w, h);
  c.Pen.Color = clBlack;

  // The parts of a prepared job: black outlines, the fill up to them, then the outlines again,
  // silver over the black. Before the job is prepared these passes would draw every outline thin
  // in its elements' own colours, which the colour pass below draws once more over them, pixel
  // for pixel: they are left out then.
  // The silver pass draws over the cut outlines with the black pass's pen, so their pixels are
  // the black ones the black pass leaves (the fill stops at black): those are turned silver in
  // place. The picture's black frame is drawn after the black pass, so the frame pixels that pass
  // covered are known.
  if (partready && !leadsonly) {
    c.Brush.Color = fillcolor;
    c.Pen.Color = clBlack;
    c.Pen.Width = 3;
    ringpixels.mode = RingPixels::record;
    fillseeds.start(repaint.contours);
    static std::vector<textptr> silvered;  // the closed contours the silver pass draws
    silvered.clear();
    for (std::size_t k = 0; k < repaint.contours.size(); ++k) {
      prefetchahead(k);
      const textptr t = repaint.contours[k];
      if (!closedcut(t)) continue;
      if (t->process == cut) {
        DrawChain(t->data.chain, false);
        findfillseeds(t);
      } else {
        silvered.push_back(t);
      }
    }
    ringpixels.mode = RingPixels::off;
    static std::vector<TPoint> covered;  // frame pixels the black pass drew on
    covered.clear();
    auto frame = [&](auto visit) {
      for (int x = 0; x < w; ++x) {
        visit(x, 0);
        if (h > 1) visit(x, h - 1);
      }
      for (int y = 1; y + 1 < h; ++y) {
        visit(0, y);
        if (w > 1) visit(w - 1, y);
      }
    };
    frame([&](int x, int y) {
      if (c.GetPixel(x, y) == clBlack) covered.push_back({x, y});
    });
    const TColor fill = c.Brush.Color;
    c.Brush.Style = bsClear;
    c.Pen.Width = 1;
    c.Rectangle(0, 0, w, h);
    c.Brush.Style = bsSolid;
    c.Brush.Color = fill;
    fillparts();
    c.ReplaceColor({1, 1, w - 1, h - 1}, clBlack, clSilver);
    for (const TPoint& p : covered) c.SetPixel(p.X, p.Y, clSilver);
    c.Pen.Color = clSilver;
    c.Pen.Width = 3;
    for (const textptr t : silvered) DrawChain(t->data.chain, false);
  } else {
    c.Brush.Color = fillcolor;
    c.Pen.Color = clSilver;  // the pen the first contour of the colour pass may keep
  }

  // The colour pass: every contour in its process colour, with its leads. The selection is
  // looked up in a sorted copy, so selecting every copy of a part keeps the repaint linear.
  std::vector<textptr> chosenset(tselected.begin(), tselected.end());
  std::sort(chosenset.begin(), chosenset.end());
  // The contours the later passes draw something for are noted on the way, so those passes
  // need not walk the whole list again.
  static std::vector<textptr> linked, bordered, numbered, named;
  linked.clear();
  bordered.clear();
  numbered.clear();
  named.clear();
  c.Pen.Width = 1;
  ringpixels.mode = RingPixels::replay;
  for (std::size_t k = 0; k < repaint.contours.size(); ++k) {
    prefetchahead(k);
    const textptr t = repaint.contours[k];
    if (!t->leadoutchain.empty()) linked.push_back(t);
    if (t->border.size() > 1) bordered.push_back(t);
    if (t->cutnr != 0) numbered.push_back(t);
    if (t->ctype == ptoutside) named.push_back(t);
    processpen(t);
    if (t->process == cut && t->lead->prepierce) c.Pen.Color = leadcolor;
    c.Pen.Width = 1;
    // As `selected`: pre-pierce shapes never count as selected.
    const bool chosen = !t->lead->prepierce && std::binary_search(chosenset.begin(), chosenset.end(), t);
    if (chosen) {
      c.Pen.Color = selectedcolor;
      c.Pen.Width = 3;
    }
    if (!leadsonly) DrawChain(t->data.chain, closedcut(t));
    if (!chosen) drawleadin(t);
    if (!leadsonly && !partready && t->ctype == ptopen && t->process != plate && t->process != scrapcut &&
        t->data.chain != nullptr) {
      c.Pen.Color = leadcolor;
      c.Pen.Width = 1;
      const chaindata& first = t->data.chain->data;
      const chaindata& last = t->data.chain->prev->data;
      DrawPnt(first.xbeg, first.ybeg);
      // Ends on one pixel (a contour smaller than a pixel) take one star.
      if (!onepixel(pixelx(first.xbeg), pixelx(last.xend)) || !onepixel(pixely(first.ybeg), pixely(last.yend)))
        DrawPnt(last.xend, last.yend);
    }
    c.Pen.Color = leadcolor;
    c.Pen.Width = 1;
  }

  ringpixels.clear();

  // The remnant outline.
  c.Pen.Color = remnantcolor;
  c.Pen.Width = 1;
  if (remanent != nullptr && !leadsonly) DrawChain(remanent, false);

  // Traverses.
  if (form1->Showtraverse->Checked()) drawtraverses();

  // Chain-cut links: they move the lead points they join.
  c.Pen.Color = leadcolor;
  for (const textptr t : linked) {
    t->leadoutendx = t->leadoutchain.front().xbeg;
    t->leadoutendy = t->leadoutchain.front().ybeg;
    if (t->leadoutchainto != nullptr) {
      t->leadoutchainto->leadinstartx = t->leadoutchain.back().xend;
      t->leadoutchainto->leadinstarty = t->leadoutchain.back().yend;
    }
    for (const linetype& s : t->leadoutchain) DrawLine(s.xbeg, s.ybeg, s.xend, s.yend);
  }

  // Lines drawn with the draw-line tool.
  c.Pen.Color = linescolor;
  for (const linetype& s : lines) DrawLine(s.xbeg, s.ybeg, s.xend, s.yend);

  // Bump borders, when they are asked for.
  if (form1->ShowBumpBorderCB->Checked()) {
    c.Pen.Color = clGray;
    c.Pen.Width = 1;
    for (const textptr t : bordered) borderlines(t);
  }

  // Cut numbers and part names, in bold 8-point text on their cells, drawn in one run.
  static std::vector<TTextLabel> labels;
  labels.clear();
  auto labelfont = [&] {
    if (!labels.empty()) return;
    c.Font.Size = labelsize;
    c.Font.Style = fsBold;
  };
  if (!leadsonly && form1->ShowPartNumberCB->Checked() && partready) {
    for (std::size_t k = 0; k < numbered.size(); ++k) {
      const textptr t = numbered[k];
      if (k + prefetchdistance < numbered.size()) {
        __builtin_prefetch(&numbered[k + prefetchdistance]->leadinstartx);
        __builtin_prefetch(&numbered[k + prefetchdistance]->cutnr);
      }
      const double px = pixelx(t->leadinstartx), py = pixely(t->leadinstarty);
      if (!near(px, py)) continue;
      labelfont();
      labels.push_back({static_cast<int>(std::nearbyint(px)), static_cast<int>(std::nearbyint(py)),
                        std::to_string(t->cutnr), clBlack, clWhite});
    }
  }
  if (!leadsonly && form1->ShowPartNameCB->Checked()) {
    for (std::size_t k = 0; k < named.size(); ++k) {
      const textptr t = named[k];
      if (k + prefetchdistance < named.size()) {
        __builtin_prefetch(&named[k + prefetchdistance]->data.centroidx);
        __builtin_prefetch(&named[k + prefetchdistance]->id);
      }
      const double px = pixelx(t->data.centroidx), py = pixely(t->data.centroidy);
      if (!near(px, py)) continue;
      labelfont();
      const int tw = t->id.empty() ? 0 : c.TextWidth(t->id);
      labels.push_back({static_cast<int>(std::nearbyint(px)) - tw / 2, static_cast<int>(std::nearbyint(py)), t->id,
                        clNavy, clSilver});
    }
  }
  if (!leadsonly) c.TextOuts(labels);
}

}  // namespace kestrane
