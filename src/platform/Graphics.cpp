// The canvas: GDI-style rasterizing of lines, boxes, ellipses, arcs, fills and text on a QImage.
#include "platform/Graphics.h"

#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <climits>
#include <cmath>
#include <deque>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "platform/Files.h"
#include "platform/Memory.h"
#include "platform/QtBridge_internal.h"

namespace platform {

namespace {

constexpr double kPi = 3.14159265358979323846;
// A coordinate this far from the origin is off every picture; larger ones are clamped to it.
constexpr int kFarOff = 1 << 28;

// Pixels are kept as QImage::Format_RGB32, 0xFFRRGGBB; TColor is 0x00BBGGRR.
std::uint32_t ToPixel(TColor color) {
  const TColor c = ColorToRGB(color);
  return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

TColor FromPixel(std::uint32_t p) { return ((p >> 16) & 0xFFu) | (p & 0xFF00u) | ((p & 0xFFu) << 16); }

using bridge::ToQColor;

// Direct pixel access to a canvas's picture for the length of one drawing call.
class Raster {
 public:
  explicit Raster(QImage& image)
      : bits_(reinterpret_cast<std::uint32_t*>(image.bits())),
        stride_(image.bytesPerLine() / 4),
        w_(image.width()),
        h_(image.height()) {}

  int Width() const { return w_; }
  int Height() const { return h_; }
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < w_ && y < h_; }
  std::ptrdiff_t Stride() const { return stride_; }
  std::uint32_t& At(int x, int y) { return bits_[std::ptrdiff_t(y) * stride_ + x]; }

  static void Apply(std::uint32_t& px, std::uint32_t pixel, TPenMode mode) {
    switch (mode) {
      case pmCopy:
        px = pixel;
        break;
      case pmXor:
        px = (px ^ pixel) | 0xFF000000u;
        break;
      case pmNotXor:
        px = (~(px ^ pixel) & 0x00FFFFFFu) | 0xFF000000u;
        break;
    }
  }

  void Plot(int x, int y, std::uint32_t pixel, TPenMode mode) {
    if (Inside(x, y)) Apply(At(x, y), pixel, mode);
  }

  // Pixels x0..x1-1 of row y.
  void Span(int x0, int x1, int y, std::uint32_t pixel, TPenMode mode) {
    if (y < 0 || y >= h_) return;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, w_);
    std::uint32_t* row = bits_ + std::ptrdiff_t(y) * stride_;
    if (mode == pmCopy) {
      if (x0 < x1) std::fill(row + x0, row + x1, pixel);
      return;
    }
    for (int x = x0; x < x1; ++x) Apply(row[x], pixel, mode);
  }

 private:
  std::uint32_t* bits_;
  std::ptrdiff_t stride_;
  int w_, h_;
};

// Calls out(x, y) for the pixels of the line from (x0, y0) towards (x1, y1), the last one left out.
template <class Out>
void BresenhamLine(int x0, int y0, int x1, int y1, Out out) {
  const long long dx = std::llabs(static_cast<long long>(x1) - x0);
  const long long dy = std::llabs(static_cast<long long>(y1) - y0);
  const int sx = x0 < x1 ? 1 : -1;
  const int sy = y0 < y1 ? 1 : -1;
  long long x = x0, y = y0;
  if (dx >= dy) {
    long long err = dx / 2;
    for (long long i = 0; i < dx; ++i) {
      out(int(x), int(y));
      x += sx;
      err -= dy;
      if (err < 0) {
        y += sy;
        err += dx;
      }
    }
  } else {
    long long err = dy / 2;
    for (long long i = 0; i < dy; ++i) {
      out(int(x), int(y));
      y += sy;
      err -= dx;
      if (err < 0) {
        x += sx;
        err += dy;
      }
    }
  }
}

// Clips a line to a box around the picture so that far-off coordinates cost nothing.
// Returns false when the line misses the box. The clipped ends are rounded, which moves the
// line by less than a pixel only outside the visible area (the box has a margin).
bool ClipLine(double& x0, double& y0, double& x1, double& y1, double xmin, double ymin, double xmax,
              double ymax) {
  // Liang-Barsky.
  const double dx = x1 - x0, dy = y1 - y0;
  double t0 = 0, t1 = 1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x0 - xmin, xmax - x0, y0 - ymin, ymax - y0};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
    } else {
      const double t = q[i] / p[i];
      if (p[i] < 0) {
        if (t > t1) return false;
        t0 = std::max(t0, t);
      } else {
        if (t < t0) return false;
        t1 = std::min(t1, t);
      }
    }
  }
  const double nx0 = x0 + t0 * dx, ny0 = y0 + t0 * dy;
  const double nx1 = x0 + t1 * dx, ny1 = y0 + t1 * dy;
  x0 = nx0;
  y0 = ny0;
  x1 = nx1;
  y1 = ny1;
  return true;
}

// A solid thin line in copy mode with both ends inside the picture: the pixels BresenhamLine
// gives, written straight into the rows (every pixel between two inside ends is inside too).
void SolidLineInside(Raster& r, int x0, int y0, int x1, int y1, std::uint32_t pixel) {
  const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
  const std::ptrdiff_t stepx = x0 < x1 ? 1 : -1;
  const std::ptrdiff_t stepy = y0 < y1 ? r.Stride() : -r.Stride();
  std::uint32_t* p = &r.At(x0, y0);
  if (dx >= dy) {
    int err = dx / 2;
    for (int i = 0; i < dx; ++i) {
      *p = pixel;
      p += stepx;
      err -= dy;
      if (err < 0) {
        p += stepy;
        err += dx;
      }
    }
  } else {
    int err = dy / 2;
    for (int i = 0; i < dy; ++i) {
      *p = pixel;
      p += stepy;
      err -= dx;
      if (err < 0) {
        p += stepx;
        err += dy;
      }
    }
  }
}

// The thin line's pixels, with far-off parts clipped away first. A clipped end lies outside
// the picture, so leaving out its pixel changes nothing visible.
template <class Out>
void ThinLine(const Raster& r, int x0, int y0, int x1, int y1, Out out) {
  const int margin = 4;
  auto near = [&](int x, int y) {
    return x >= -margin && y >= -margin && x < r.Width() + margin && y < r.Height() + margin;
  };
  if (near(x0, y0) && near(x1, y1)) {
    BresenhamLine(x0, y0, x1, y1, out);
    return;
  }
  double fx0 = x0, fy0 = y0, fx1 = x1, fy1 = y1;
  if (!ClipLine(fx0, fy0, fx1, fy1, -margin, -margin, r.Width() + margin, r.Height() + margin)) return;
  BresenhamLine(int(std::lround(fx0)), int(std::lround(fy0)), int(std::lround(fx1)), int(std::lround(fy1)), out);
}

// Thin-pen pixel output: applies the pen's dash pattern along the pixels in drawing order.
class ThinStroke {
 public:
  ThinStroke(Raster& raster, const TPen& pen) : raster_(raster), pixel_(ToPixel(pen.Color)), mode_(pen.Mode) {
    switch (pen.Style) {
      case psDash:
        pattern_ = {18, 6, 0, 0};
        break;
      case psDot:
        pattern_ = {3, 3, 0, 0};
        break;
      case psDashDot:
        pattern_ = {9, 6, 3, 6};
        break;
      default:
        pattern_ = {0, 0, 0, 0};
        break;
    }
    for (int n : pattern_) period_ += n;
  }

  // The pattern starts again, as for a new line.
  void Restart() { phase_ = 0; }

  bool On() {
    if (period_ == 0) return true;
    int pos = phase_++ % period_;
    for (int i = 0; i < 4; ++i) {
      if (pos < pattern_[i]) return i % 2 == 0;
      pos -= pattern_[i];
    }
    return false;
  }

  void Emit(int x, int y) {
    if (On()) raster_.Plot(x, y, pixel_, mode_);
  }

  // The line from (x0, y0) towards (x1, y1) without its last pixel, as ThinLine gives it.
  void Line(int x0, int y0, int x1, int y1) {
    if (period_ == 0 && mode_ == pmCopy && raster_.Inside(x0, y0) && raster_.Inside(x1, y1)) {
      SolidLineInside(raster_, x0, y0, x1, y1, pixel_);
      return;
    }
    ThinLine(raster_, x0, y0, x1, y1, [&](int px, int py) { Emit(px, py); });
  }

 private:
  Raster& raster_;
  std::uint32_t pixel_;
  TPenMode mode_;
  std::array<int, 4> pattern_{};
  int period_ = 0;
  int phase_ = 0;
};

// The ellipse inscribed in a GDI box: pixel centres of its corner pixels lie on the box's edges.
struct EllipseBox {
  double cx, cy, rx, ry;
  bool empty;
};

EllipseBox MakeEllipseBox(int x1, int y1, int x2, int y2) {
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  EllipseBox e;
  e.cx = (double(x1) + double(x2) - 1) / 2;
  e.cy = (double(y1) + double(y2) - 1) / 2;
  e.rx = (double(x2) - x1 - 1) / 2;
  e.ry = (double(y2) - y1 - 1) / 2;
  e.empty = static_cast<long long>(x2) - x1 < 1 || static_cast<long long>(y2) - y1 < 1;
  return e;
}

// Rounds a non-negative offset d from a centre c (a whole or a half pixel) to the offset of the
// nearest pixel centre, ties going outwards; mirrored, it gives the same pixels on the other side.
double RoundOffset(double d, double c) { return c == std::floor(c) ? std::floor(d + 0.5) : std::floor(d) + 0.5; }

struct ArcPixel {
  TPoint p;
  double t;  // ellipse parameter the pixel was found at
};

// Adds a pixel to an 8-connected thin path: a gap is joined by a straight run, and a corner pixel
// between two diagonal neighbours is dropped.
void Extend(std::vector<ArcPixel>& path, TPoint p, double t) {
  if (!path.empty()) {
    const TPoint last = path.back().p;
    if (last == p) return;
    if (std::abs(last.X - p.X) > 1 || std::abs(last.Y - p.Y) > 1) {
      BresenhamLine(last.X, last.Y, p.X, p.Y, [&](int x, int y) {
        if (x != last.X || y != last.Y) path.push_back({{x, y}, t});
      });
    }
    if (path.size() >= 2) {
      const TPoint prev = path[path.size() - 2].p;
      if (std::abs(prev.X - p.X) <= 1 && std::abs(prev.Y - p.Y) <= 1) path.pop_back();
    }
  }
  path.push_back({p, t});
}

// The whole ellipse counter-clockwise from its rightmost point: one quarter is traced and
// mirrored into the other three, so the outline is symmetric about both axes.
std::vector<ArcPixel> EllipsePixels(const EllipseBox& e) {
  const double rmax = std::max({e.rx, e.ry, 0.5});
  const double dt = 0.4 / rmax;
  const int steps = int(std::ceil((kPi / 2) / dt));
  std::vector<ArcPixel> q;
  for (int i = 0; i <= steps; ++i) {
    const double t = std::min(kPi / 2, i * dt);
    const TPoint p{int(std::lround(e.cx + RoundOffset(e.rx * std::cos(t), e.cx))),
                   int(std::lround(e.cy - RoundOffset(e.ry * std::sin(t), e.cy)))};
    Extend(q, p, t);
  }
  auto mx = [&](TPoint p) { return TPoint{int(std::lround(2 * e.cx - p.X)), p.Y}; };
  auto my = [&](TPoint p) { return TPoint{p.X, int(std::lround(2 * e.cy - p.Y))}; };
  std::vector<ArcPixel> all;
  all.reserve(q.size() * 4);
  auto push = [&](TPoint p, double t) {
    if (all.empty() || !(all.back().p == p)) all.push_back({p, t});
  };
  for (const ArcPixel& a : q) push(a.p, a.t);
  for (auto it = q.rbegin(); it != q.rend(); ++it) push(mx(it->p), kPi - it->t);
  for (const ArcPixel& a : q) push(mx(my(a.p)), kPi + a.t);
  for (auto it = q.rbegin(); it != q.rend(); ++it) push(my(it->p), 2 * kPi - it->t);
  while (all.size() > 1 && all.back().p == all.front().p) all.pop_back();
  return all;
}

// The pixel nearest to the curve point c + d, rounded outwards alike on both sides of the
// centre, as the whole outline is.
int RoundOut(double c, double d) { return int(std::lround(c + (d >= 0 ? RoundOffset(d, c) : -RoundOffset(-d, c)))); }

// The pixel path of an elliptic arc from parameter t0 over `sweep` (radians, counter-clockwise
// as seen on screen), sampled along the arc itself: 8-connected, one pixel thick, in drawing
// order. Stretches well outside the picture are skipped, not walked pixel by pixel, so the cost
// follows the visible length.
std::vector<TPoint> DirectArcPixels(const EllipseBox& e, double t0, double sweep, int width, int height) {
  std::vector<TPoint> out;
  std::vector<ArcPixel> run;
  auto flush = [&] {
    for (const ArcPixel& a : run) out.push_back(a.p);
    run.clear();
  };
  const double rmax = std::max({e.rx, e.ry, 0.5});
  const double dt = 0.4 / rmax;  // at most 0.4 pixels along the curve per step
  const long long steps = static_cast<long long>(std::ceil(sweep / dt));
  // cos and sin of the parameter advance by rotation; they are taken afresh after every skip
  // and every 256 steps so rounding cannot drift.
  const double cdt = std::cos(dt), sdt = std::sin(dt);
  double c = 0, sn = 0;
  long long fresh = -1;
  long long i = 0;
  while (i <= steps) {
    const double t = i == steps ? t0 + sweep : t0 + double(i) * dt;
    if (i == steps || fresh < 0 || i - fresh >= 256) {
      c = std::cos(t);
      sn = std::sin(t);
      fresh = i;
    }
    const double dx = e.rx * c, dy = e.ry * sn;
    const double x = e.cx + dx, y = e.cy - dy;
    // How far outside the picture the point lies; the curve cannot come back sooner than that.
    const double off = std::max({-x, -y, x - (width - 1), y - (height - 1), 0.0});
    if (off > 3) {
      flush();
      if (i == steps) break;
      i = std::min(steps, i + std::max(1LL, static_cast<long long>((off - 2) / 0.4)));
      fresh = -1;
      continue;
    }
    Extend(run, {RoundOut(e.cx, dx), RoundOut(e.cy, -dy)}, t);
    if (i == steps) break;
    ++i;
    const double nc = c * cdt - sn * sdt;
    sn = sn * cdt + c * sdt;
    c = nc;
  }
  flush();
  return out;
}

// Radii beyond which a whole ellipse is sampled along itself like an arc instead of being
// traced symmetrically (its outline then reaches far beyond any picture).
constexpr double kHugeRadius = 4096;

// The pixel path of the arc from parameter t0 over `sweep` radians, in drawing order.
std::vector<TPoint> ArcPixels(const EllipseBox& e, double t0, double sweep, int width, int height) {
  if (sweep < 2 * kPi - 1e-12 || std::max(e.rx, e.ry) > kHugeRadius)
    return DirectArcPixels(e, t0, sweep, width, height);
  const std::vector<ArcPixel> all = EllipsePixels(e);
  std::vector<TPoint> out;
  out.reserve(all.size());
  for (const ArcPixel& a : all) out.push_back(a.p);
  return out;
}

// Sweep parameters of the arc between two radials (geometric angles on screen).
double ParamOfAngle(const EllipseBox& e, double angle) {
  if (e.rx <= 0 || e.ry <= 0) return angle;
  return std::atan2(std::sin(angle) / e.ry, std::cos(angle) / e.rx);
}

// A canvas draws its text aliased, as it draws everything else.
QFont CanvasFont(const TFont& f) { return bridge::ToQFont(f, bridge::FontRendering::Canvas); }

// Qt's aliased rendering puts a pixel where its centre is covered; GDI's integer coordinates name
// pixels, so shapes are drawn through the pixel centres.
QPointF Centre(int x, int y) { return QPointF(x + 0.5, y + 0.5); }

}  // namespace

TColor ColorToRGB(TColor color) {
  if ((color & 0xFF000000u) != clSystemColor) return color & 0x00FFFFFFu;
  switch (color & 0xFFu) {
    case 5:  // window background
      return clWhite;
    case 8:  // window text
      return clBlack;
    case 15:  // button face
      return RGB(240, 240, 240);
    case 24:  // tool-tip background
      return RGB(255, 255, 225);
    default:
      return clBlack;
  }
}

int TFont::PixelHeight() const { return static_cast<int>(std::lround(Size * 96.0 / 72.0)); }

// ---------------------------------------------------------------- TCanvas

namespace {

// The canvas's picture, made 32-bit RGB, or null when there is nothing to draw on.
QImage* Prepare(QImage* image) {
  if (!image || image->isNull()) return nullptr;
  if (image->format() != QImage::Format_RGB32) *image = image->convertToFormat(QImage::Format_RGB32);
  return image;
}

// Paints a shape through QPainter with the pen mode: copy draws straight onto the picture, the
// xor modes paint a mask of the shape's box and combine the covered pixels one by one, so each
// pixel is touched exactly once per call. Pixels listed in `exclude` (an outline drawn
// separately) are left out in the xor modes, where touching them twice would cancel out.
template <class PaintFn>
void PaintShape(QImage& image, QRect bound, TColor color, TPenMode mode, PaintFn paint,
                const std::vector<TPoint>* exclude = nullptr) {
  bound = bound.intersected(image.rect());
  if (bound.isEmpty()) return;
  if (mode == pmCopy) {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setClipRect(bound);
    paint(p, ToQColor(color));
    return;
  }
  QImage mask(bound.size(), QImage::Format_Grayscale8);
  mask.fill(0);
  {
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.translate(-bound.left(), -bound.top());
    paint(p, QColor(255, 255, 255));
  }
  if (exclude)
    for (const TPoint& pt : *exclude)
      if (bound.contains(pt.X, pt.Y)) mask.scanLine(pt.Y - bound.top())[pt.X - bound.left()] = 0;
  Raster r(image);
  const std::uint32_t pixel = ToPixel(color);
  for (int y = 0; y < mask.height(); ++y) {
    const uchar* m = mask.constScanLine(y);
    for (int x = 0; x < mask.width(); ++x)
      if (m[x]) Raster::Apply(r.At(bound.left() + x, bound.top() + y), pixel, mode);
  }
}

QRect BoundOf(const std::vector<TPoint>& pts, int grow) {
  long long x0 = pts[0].X, y0 = pts[0].Y, x1 = x0, y1 = y0;
  for (const TPoint& p : pts) {
    x0 = std::min<long long>(x0, p.X);
    y0 = std::min<long long>(y0, p.Y);
    x1 = std::max<long long>(x1, p.X);
    y1 = std::max<long long>(y1, p.Y);
  }
  auto clampi = [](long long v) { return int(std::clamp<long long>(v, -(1 << 28), 1 << 28)); };
  return QRect(QPoint(clampi(x0 - grow), clampi(y0 - grow)), QPoint(clampi(x1 + grow), clampi(y1 + grow)));
}

QPen WidePen(const QColor& c, int width) {
  QPen pen(c);
  pen.setWidth(width);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

// Widths up to this have their round ends kept as pixel offsets (WideEnds).
constexpr int kTabledWidth = 64;
// Pixel coordinates up to this size are exact enough for the offsets to hold (see WideEnds).
constexpr double kTabledCoordinate = 1 << 20;

// The round end of a wide pen as whole-pixel offsets from the pixel it is centred on: for the
// row k pixels below, the span [lo[k], hi[k]] (nothing when lo > hi), and the span the pen's
// body gives a row it crosses. They are worked out with the same arithmetic WideLine uses about
// a pixel at the origin; moved to any whole pixel they give WideLine's spans exactly, because an
// end's half-width sqrt(Width^2/4 - dy^2) is either a whole or half number, or at least
// 1 / (4 Width) away from one, far beyond the rounding of coordinates up to kTabledCoordinate
// and the 1e-9 allowance.
struct WideEnds {
  int first = 0;            // offset of the first row the end reaches
  std::vector<int> lo, hi;  // per row from `first`
  int bodylo = 0, bodyhi = 0;
  int bodyfrom = 0;         // the body covers rows from the upper end's row plus this
};

const WideEnds& EndsOf(int width) {
  static std::array<WideEnds, kTabledWidth + 1> table;
  static std::array<bool, kTabledWidth + 1> made{};
  WideEnds& e = table[std::size_t(width)];
  if (made[std::size_t(width)]) return e;
  const double rad = width / 2.0, shift = width % 2 == 0 ? 0.5 : 0.0;
  e.first = int(std::ceil(shift - rad - 1e-9));
  const int last = int(std::floor(shift + rad + 1e-9));
  for (int k = e.first; k <= last; ++k) {
    const double dy = k - shift;
    int lo = 1, hi = 0;
    if (std::abs(dy) <= rad) {
      const double h = std::sqrt(rad * rad - dy * dy);
      lo = int(std::ceil(shift - h - 1e-9));
      hi = int(std::floor(shift + h + 1e-9));
    }
    e.lo.push_back(lo);
    e.hi.push_back(hi);
  }
  e.bodylo = int(std::ceil(shift - rad - 1e-9));
  e.bodyhi = int(std::floor(shift + rad + 1e-9));
  e.bodyfrom = width % 2 == 0 ? 1 : 0;
  made[std::size_t(width)] = true;
  return e;
}

// WideLine for a level, upright or one-pixel segment between whole pixels: the spans from the
// round ends' offsets. False when the segment is none of these, or the width or the coordinates
// lie beyond the table.
bool WideLineOnGrid(Raster& r, double ax, double ay, double bx, double by, int width, std::uint32_t pixel,
                    TPenMode mode) {
  if (width > kTabledWidth || (ax != bx && ay != by)) return false;
  for (const double v : {ax, ay, bx, by})
    if (!(std::abs(v) <= kTabledCoordinate) || v != std::floor(v)) return false;
  const WideEnds& e = EndsOf(width);
  const int x0 = int(std::min(ax, bx)), x1 = int(std::max(ax, bx));
  const int y0 = int(std::min(ay, by)), y1 = int(std::max(ay, by));
  const int rows = int(e.lo.size());
  const int top = std::max(0, y0 + e.first), bottom = std::min(r.Height() - 1, y1 + e.first + rows - 1);
  for (int y = top; y <= bottom; ++y) {
    int lo = INT_MAX, hi = INT_MIN;
    // The end circles: the upper one (y0) and the lower one (y1), on x0 and x1.
    for (const int ey : {y0, y1}) {
      const int k = y - ey - e.first;
      if (k < 0 || k >= rows || e.lo[std::size_t(k)] > e.hi[std::size_t(k)]) continue;
      lo = std::min(lo, x0 + e.lo[std::size_t(k)]);
      hi = std::max(hi, x1 + e.hi[std::size_t(k)]);
    }
    // An upright segment's body between its ends.
    if (y0 != y1 && y >= y0 + e.bodyfrom && y <= y1) {
      lo = std::min(lo, x0 + e.bodylo);
      hi = std::max(hi, x0 + e.bodyhi);
    }
    if (lo <= hi) r.Span(lo, hi + 1, y, pixel, mode);
  }
  return true;
}

// A wide line: every pixel whose centre lies within Width/2 of the segment (round ends), each
// touched once. Even widths centre the line on the pixel corner below and right of the given
// pixels, so a width of 2 covers 2 rows, not 3.
void WideLine(Raster& r, double ax, double ay, double bx, double by, int width, std::uint32_t pixel, TPenMode mode) {
  if (WideLineOnGrid(r, ax, ay, bx, by, width, pixel, mode)) return;
  const double rad = width / 2.0;
  if (width % 2 == 0) {
    ax += 0.5, ay += 0.5, bx += 0.5, by += 0.5;
  }
  const double len = std::hypot(bx - ax, by - ay);
  std::array<std::pair<double, double>, 4> quad{};
  if (len > 0) {
    const double nx = -(by - ay) / len * rad, ny = (bx - ax) / len * rad;
    quad = {{{ax + nx, ay + ny}, {bx + nx, by + ny}, {bx - nx, by - ny}, {ax - nx, ay - ny}}};
  }
  const int y0 = std::max(0, int(std::ceil(std::min(ay, by) - rad - 1e-9)));
  const int y1 = std::min(r.Height() - 1, int(std::floor(std::max(ay, by) + rad + 1e-9)));
  for (int y = y0; y <= y1; ++y) {
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (const auto& [px, py] : {std::pair{ax, ay}, std::pair{bx, by}}) {
      const double dy = y - py;
      if (std::abs(dy) <= rad) {
        const double h = std::sqrt(rad * rad - dy * dy);
        lo = std::min(lo, px - h);
        hi = std::max(hi, px + h);
      }
    }
    if (len > 0) {
      for (int k = 0; k < 4; ++k) {
        const auto [px, py] = quad[k];
        const auto [qx, qy] = quad[(k + 1) % 4];
        if ((py - y) * (qy - y) > 0) continue;
        if (py == qy) {
          lo = std::min({lo, px, qx});
          hi = std::max({hi, px, qx});
        } else {
          const double x = px + (y - py) * (qx - px) / (qy - py);
          lo = std::min(lo, x);
          hi = std::max(hi, x);
        }
      }
    }
    if (lo <= hi) r.Span(int(std::ceil(lo - 1e-9)), int(std::floor(hi + 1e-9)) + 1, y, pixel, mode);
  }
}

// Draws a pixel path with the thin pen; in the xor modes a pixel met twice is drawn once.
void DrawThinPath(QImage& image, const TPen& pen, const std::vector<TPoint>& path) {
  Raster r(image);
  ThinStroke stroke(r, pen);
  if (pen.Mode == pmCopy) {
    for (const TPoint& p : path) stroke.Emit(p.X, p.Y);
    return;
  }
  struct Hash {
    std::size_t operator()(long long v) const { return std::hash<long long>()(v); }
  };
  std::unordered_set<long long, Hash> seen;
  for (const TPoint& p : path) {
    const bool on = stroke.On();
    if (!on || !r.Inside(p.X, p.Y)) continue;
    if (seen.insert((static_cast<long long>(p.Y) << 32) ^ static_cast<std::uint32_t>(p.X)).second)
      Raster::Apply(r.At(p.X, p.Y), ToPixel(pen.Color), pen.Mode);
  }
}

// Fills the ellipse's inside row by row with the brush (pixel centres within the ellipse).
void FillEllipse(QImage& image, const EllipseBox& e, const TBrush& brush, TPenMode mode) {
  if (brush.Style == bsClear || e.empty) return;
  Raster r(image);
  const std::uint32_t pixel = ToPixel(brush.Color);
  const int ytop = int(std::ceil(e.cy - e.ry)), ybot = int(std::floor(e.cy + e.ry));
  for (int y = std::max(ytop, 0); y <= std::min(ybot, r.Height() - 1); ++y) {
    const double dy = e.ry > 0 ? (y - e.cy) / e.ry : 0;
    const double hw = e.rx * std::sqrt(std::max(0.0, 1 - dy * dy));
    const int xa = int(std::ceil(e.cx - hw - 1e-9)), xb = int(std::floor(e.cx + hw + 1e-9));
    r.Span(xa, xb + 1, y, pixel, mode);
  }
}

// Fills the inside of a thin closed outline row by row: on each row, the pixels between the
// outline's runs. The outline's own pixels are never touched, so the xor modes stay exact.
void FillInsideOutline(QImage& image, const std::vector<TPoint>& outline, const TBrush& brush, TPenMode mode) {
  if (brush.Style == bsClear || outline.empty()) return;
  std::vector<TPoint> sorted = outline;
  std::sort(sorted.begin(), sorted.end(), [](const TPoint& a, const TPoint& b) { return a.Y != b.Y ? a.Y < b.Y : a.X < b.X; });
  Raster r(image);
  const std::uint32_t pixel = ToPixel(brush.Color);
  for (std::size_t i = 0; i + 1 < sorted.size(); ++i) {
    const TPoint a = sorted[i], b = sorted[i + 1];
    if (a.Y == b.Y && b.X > a.X + 1) r.Span(a.X + 1, b.X, a.Y, pixel, mode);
  }
}

}  // namespace

TCanvas::TCanvas(QImage* image) : image_(image) {}

QImage* TCanvas::Image() const {
  if (owner_ != nullptr) owner_->PayPixels();
  return image_;
}

QImage* TCanvas::Target() {
  if (owner_ != nullptr) owner_->PayPixels();
  return Prepare(image_);
}

void TCanvas::Covering(int x1, int y1, int x2, int y2) {
  if (owner_ != nullptr && owner_->owed_ && image_ == owner_->image_.get() && x1 <= 0 && y1 <= 0 &&
      x2 >= image_->width() && y2 >= image_->height())
    owner_->owed_ = false;
}

void TCanvas::Changed() {
  if (OnChange) OnChange();
}

int TCanvas::Width() const {
  if (owner_ != nullptr && image_ == owner_->image_.get()) return owner_->Width();
  return image_ ? image_->width() : 0;
}
int TCanvas::Height() const {
  if (owner_ != nullptr && image_ == owner_->image_.get()) return owner_->Height();
  return image_ ? image_->height() : 0;
}

void TCanvas::MoveTo(int x, int y) { penPos_ = {x, y}; }

void TCanvas::LineTo(int x, int y) {
  const TPoint from = penPos_;
  penPos_ = {x, y};
  QImage* img = Target();
  if (!img || Pen.Style == psClear) return;
  if (OnStroke) OnStroke({from, penPos_, Pen});
  if (Pen.Width <= 1) {
    Raster r(*img);
    ThinStroke(r, Pen).Line(from.X, from.Y, x, y);
  } else {
    const int w = Pen.Width;
    double x0 = from.X, y0 = from.Y, x1 = x, y1 = y;
    if (!ClipLine(x0, y0, x1, y1, -w - 2, -w - 2, img->width() + w + 2, img->height() + w + 2)) return;
    Raster r(*img);
    WideLine(r, x0, y0, x1, y1, w, ToPixel(Pen.Color), Pen.Mode);
  }
  Changed();
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  // Far-off edges are pulled in to where they are still far off but cannot overflow.
  for (int* v : {&x1, &y1, &x2, &y2}) *v = std::clamp(*v, -kFarOff, kFarOff);
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  // A solid outline one pixel wide and a solid fill, both copied, write every pixel of the box.
  if (Brush.Style == bsSolid && Pen.Style == psSolid && Pen.Width <= 1 && Pen.Mode == pmCopy)
    Covering(x1, y1, x2, y2);
  QImage* img = Target();
  if (!img) return;
  Raster r(*img);
  const bool outline = Pen.Style != psClear;
  // Without a pen the filled box is one pixel smaller on the right and at the bottom.
  if (Brush.Style != bsClear) {
    const std::uint32_t pixel = ToPixel(Brush.Color);
    const int fx0 = outline ? x1 + 1 : x1, fx1 = x2 - 1;
    const int fy0 = outline ? y1 + 1 : y1, fy1 = y2 - 1;
    for (int y = std::max(fy0, 0); y < std::min(fy1, r.Height()); ++y) r.Span(fx0, fx1, y, pixel, Pen.Mode);
  }
  if (outline && x2 > x1 && y2 > y1) {
    if (OnStroke) {
      const TPoint a{x1, y1}, b{x2 - 1, y1}, d{x2 - 1, y2 - 1}, e{x1, y2 - 1};
      for (const auto& [from, to] : {std::pair{a, b}, std::pair{b, d}, std::pair{d, e}, std::pair{e, a}})
        OnStroke({from, to, Pen});
    }
    if (Pen.Width <= 1) {
      const int xr = x2 - 1, yb = y2 - 1;
      if (xr == x1 || yb == y1) {
        // A box one pixel wide or high is a single run.
        ThinStroke stroke(r, Pen);
        for (int y = y1; y <= yb; ++y)
          for (int x = x1; x <= xr; ++x) stroke.Emit(x, y);
      } else {
        ThinStroke stroke(r, Pen);
        auto out = [&](int px, int py) { stroke.Emit(px, py); };
        ThinLine(r, x1, y1, xr, y1, out);
        ThinLine(r, xr, y1, xr, yb, out);
        ThinLine(r, xr, yb, x1, yb, out);
        ThinLine(r, x1, yb, x1, y1, out);
      }
    } else {
      const int w = Pen.Width;
      PaintShape(*img, QRect(QPoint(x1 - w, y1 - w), QPoint(x2 + w, y2 + w)), Pen.Color, Pen.Mode,
                 [&](QPainter& p, const QColor& c) {
                   QPen pen = WidePen(c, w);
                   pen.setJoinStyle(Qt::MiterJoin);
                   p.setPen(pen);
                   p.setBrush(Qt::NoBrush);
                   p.drawRect(QRectF(Centre(x1, y1), Centre(x2 - 1, y2 - 1)));
                 });
    }
  }
  Changed();
}

void TCanvas::FillRect(const TRect& rc) {
  const int y0 = std::clamp(std::min(rc.Top, rc.Bottom), -kFarOff, kFarOff);
  const int y1 = std::clamp(std::max(rc.Top, rc.Bottom), -kFarOff, kFarOff);
  const int x0 = std::clamp(std::min(rc.Left, rc.Right), -kFarOff, kFarOff);
  const int x1 = std::clamp(std::max(rc.Left, rc.Right), -kFarOff, kFarOff);
  if (Brush.Style != bsClear) Covering(x0, y0, x1, y1);
  QImage* img = Target();
  if (!img || Brush.Style == bsClear) return;
  Raster r(*img);
  const std::uint32_t pixel = ToPixel(Brush.Color);
  for (int y = std::max(y0, 0); y < std::min(y1, r.Height()); ++y) r.Span(x0, x1, y, pixel, pmCopy);
  Changed();
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
  QImage* img = Target();
  if (!img) return;
  const EllipseBox e = MakeEllipseBox(x1, y1, x2, y2);
  if (e.empty) return;
  if (Pen.Style == psClear) {
    FillEllipse(*img, e, Brush, Pen.Mode);
  } else {
    std::vector<TPoint> path = ArcPixels(e, 0, 2 * kPi, img->width(), img->height());
    if (path.size() > 1 && path.front() == path.back()) path.pop_back();
    if (Pen.Width <= 1 && std::max(e.rx, e.ry) <= kHugeRadius) {
      FillInsideOutline(*img, path, Brush, Pen.Mode);
      DrawThinPath(*img, Pen, path);
    } else {
      FillEllipse(*img, e, Brush, Pen.Mode);
      if (Pen.Width <= 1) {
        DrawThinPath(*img, Pen, path);
      } else if (!path.empty()) {
        const int w = Pen.Width;
        PaintShape(*img, BoundOf(path, w), Pen.Color, Pen.Mode, [&](QPainter& p, const QColor& c) {
          p.setPen(WidePen(c, w));
          p.setBrush(Qt::NoBrush);
          p.drawEllipse(QPointF(e.cx + 0.5, e.cy + 0.5), e.rx, e.ry);
        });
      }
    }
  }
  Changed();
}

void TCanvas::Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
  QImage* img = Target();
  if (!img || Pen.Style == psClear) return;
  const EllipseBox e = MakeEllipseBox(x1, y1, x2, y2);
  if (e.empty) return;
  // Radials are taken from the box centre; screen y grows downwards, so it is negated to have
  // angles grow counter-clockwise as seen.
  const double a3 = std::atan2(-(y3 - e.cy), x3 - e.cx);
  const double a4 = std::atan2(-(y4 - e.cy), x4 - e.cx);
  const double t3 = ParamOfAngle(e, a3);
  double sweep = ParamOfAngle(e, a4) - t3;
  while (sweep <= 1e-12) sweep += 2 * kPi;
  if (sweep > 2 * kPi) sweep = 2 * kPi;
  std::vector<TPoint> path = ArcPixels(e, t3, sweep, img->width(), img->height());
  if (OnStroke)
    for (std::size_t i = 1; i < path.size(); ++i) OnStroke({path[i - 1], path[i], Pen});
  if (Pen.Width <= 1) {
    DrawThinPath(*img, Pen, path);
  } else if (Pen.Mode == pmCopy && !path.empty()) {
    // The wide pen's round ends along the pixel path: the pixels within half the width of it.
    Raster r(*img);
    const std::uint32_t pixel = ToPixel(Pen.Color);
    if (path.size() == 1) WideLine(r, path[0].X, path[0].Y, path[0].X, path[0].Y, Pen.Width, pixel, pmCopy);
    for (std::size_t i = 1; i < path.size(); ++i)
      WideLine(r, path[i - 1].X, path[i - 1].Y, path[i].X, path[i].Y, Pen.Width, pixel, pmCopy);
  } else if (!path.empty()) {
    const int w = Pen.Width;
    PaintShape(*img, BoundOf(path, w), Pen.Color, Pen.Mode, [&](QPainter& p, const QColor& c) {
      p.setPen(WidePen(c, w));
      QPainterPath pp;
      pp.moveTo(Centre(path[0].X, path[0].Y));
      for (std::size_t i = 1; i < path.size(); ++i) pp.lineTo(Centre(path[i].X, path[i].Y));
      p.drawPath(pp);
    });
  }
  Changed();
}

void TCanvas::Polygon(const std::vector<TPoint>& points) {
  QImage* img = Target();
  if (!img || points.empty()) return;
  const bool outline = Pen.Style != psClear;
  std::vector<TPoint> path;  // the thin outline's pixels
  if (outline && Pen.Width <= 1) {
    Raster r(*img);
    for (std::size_t i = 0; i < points.size(); ++i) {
      const TPoint& a = points[i];
      const TPoint& b = points[(i + 1) % points.size()];
      ThinLine(r, a.X, a.Y, b.X, b.Y, [&](int px, int py) { path.push_back({px, py}); });
    }
    if (points.size() == 1) path.push_back(points[0]);
  }
  if (Brush.Style != bsClear && points.size() >= 3) {
    PaintShape(
        *img, BoundOf(points, 1), Brush.Color, Pen.Mode,
        [&](QPainter& p, const QColor& c) {
          p.setPen(Qt::NoPen);
          p.setBrush(c);
          QPolygonF poly;
          for (const TPoint& pt : points) poly << Centre(pt.X, pt.Y);
          p.drawPolygon(poly, Qt::OddEvenFill);
        },
        &path);
  }
  if (outline) {
    if (Pen.Width <= 1) {
      DrawThinPath(*img, Pen, path);
    } else {
      const int w = Pen.Width;
      PaintShape(*img, BoundOf(points, w), Pen.Color, Pen.Mode, [&](QPainter& p, const QColor& c) {
        p.setPen(WidePen(c, w));
        p.setBrush(Qt::NoBrush);
        QPolygonF poly;
        for (const TPoint& pt : points) poly << Centre(pt.X, pt.Y);
        p.drawPolygon(poly);
      });
    }
  }
  Changed();
}

void TCanvas::Polyline(const TPoint* points, std::size_t count) {
  if (count < 2) return;
  const TPoint saved = penPos_;
  const auto savedChange = std::move(OnChange);
  OnChange = nullptr;
  QImage* img = Target();
  if (img && Pen.Style != psClear && OnStroke)
    for (std::size_t i = 0; i + 1 < count; ++i) OnStroke({points[i], points[i + 1], Pen});
  if (img && Pen.Style != psClear && Pen.Width <= 1 && Pen.Mode == pmCopy) {
    // Copy mode: the pixels go straight onto the picture, one pattern for the whole line.
    Raster r(*img);
    ThinStroke stroke(r, Pen);
    for (std::size_t i = 0; i + 1 < count; ++i)
      stroke.Line(points[i].X, points[i].Y, points[i + 1].X, points[i + 1].Y);
  } else if (img && Pen.Style != psClear && Pen.Width <= 1) {
    // One pattern and one pixel set for the whole line.
    Raster r(*img);
    std::vector<TPoint> path;
    for (std::size_t i = 0; i + 1 < count; ++i)
      ThinLine(r, points[i].X, points[i].Y, points[i + 1].X, points[i + 1].Y,
               [&](int px, int py) { path.push_back({px, py}); });
    DrawThinPath(*img, Pen, path);
  } else if (img && Pen.Style != psClear && Pen.Mode == pmCopy) {
    // A wide pen in copy mode: each segment as LineTo draws it, onto one raster.
    Raster r(*img);
    const int w = Pen.Width;
    const std::uint32_t pixel = ToPixel(Pen.Color);
    for (std::size_t i = 0; i + 1 < count; ++i) {
      double x0 = points[i].X, y0 = points[i].Y, x1 = points[i + 1].X, y1 = points[i + 1].Y;
      if (ClipLine(x0, y0, x1, y1, -w - 2, -w - 2, r.Width() + w + 2, r.Height() + w + 2))
        WideLine(r, x0, y0, x1, y1, w, pixel, pmCopy);
    }
  } else {
    const auto savedStroke = std::move(OnStroke);  // told above already
    OnStroke = nullptr;
    MoveTo(points[0].X, points[0].Y);
    for (std::size_t i = 1; i < count; ++i) LineTo(points[i].X, points[i].Y);
    OnStroke = savedStroke;
  }
  OnChange = savedChange;
  penPos_ = saved;
  Changed();
}

void TCanvas::PolyPolyline(const std::vector<TPoint>& points, const std::vector<int>& counts) {
  // The change is told once, at the end (a view draws its point marks by the thousand this way:
  // nothing is moved or copied for a canvas nobody listens to).
  const bool listened = static_cast<bool>(OnChange);
  std::function<void()> savedChange;
  if (listened) {
    savedChange = std::move(OnChange);
    OnChange = nullptr;
  }
  QImage* img = Target();
  std::size_t first = 0;
  if (img && Pen.Style != psClear && Pen.Width <= 1 && Pen.Mode == pmCopy) {
    // Thin copy mode: every run onto one raster, each with the pattern from its start.
    Raster r(*img);
    ThinStroke stroke(r, Pen);
    for (const int n : counts) {
      if (n < 0 || std::size_t(n) > points.size() - first) break;
      stroke.Restart();
      for (std::size_t i = first; i + 1 < first + std::size_t(n); ++i) {
        if (OnStroke) OnStroke({points[i], points[i + 1], Pen});
        stroke.Line(points[i].X, points[i].Y, points[i + 1].X, points[i + 1].Y);
      }
      first += std::size_t(n);
    }
  } else if (img) {
    std::vector<TPoint> run;
    for (const int n : counts) {
      if (n < 0 || std::size_t(n) > points.size() - first) break;
      run.assign(points.begin() + std::ptrdiff_t(first), points.begin() + std::ptrdiff_t(first + std::size_t(n)));
      Polyline(run);
      first += std::size_t(n);
    }
  }
  if (listened || OnChange) OnChange = std::move(savedChange);
  Changed();
}

void TCanvas::FloodFill(int x, int y, TColor color, TFillStyle style) {
  QImage* img = Target();
  if (!img || Brush.Style == bsClear) return;
  Raster r(*img);
  if (!r.Inside(x, y)) return;
  const std::uint32_t key = ToPixel(color) & 0x00FFFFFFu;
  const std::uint32_t fill = ToPixel(Brush.Color);
  auto fillable = [&](std::uint32_t px) {
    const bool same = (px & 0x00FFFFFFu) == key;
    return style == fsBorder ? !same : same;
  };
  if (!fillable(r.At(x, y))) return;
  if (style == fsSurface && (fill & 0x00FFFFFFu) == key) return;  // nothing would change
  // Scanline fill with an explicit stack; `done` marks pixels already filled so a fill colour
  // that is itself fillable (border mode) cannot loop.
  const int w = r.Width(), h = r.Height();
  std::vector<std::uint64_t> done((std::size_t(w) * std::size_t(h) + 63) / 64, 0);
  auto isDone = [&](int px, int py) {
    const std::size_t bit = std::size_t(py) * std::size_t(w) + std::size_t(px);
    return (done[bit >> 6] >> (bit & 63)) & 1u;
  };
  auto open = [&](int px, int py) { return !isDone(px, py) && fillable(r.At(px, py)); };
  std::vector<TPoint> stack;
  stack.push_back({x, y});
  while (!stack.empty()) {
    const TPoint seed = stack.back();
    stack.pop_back();
    if (!open(seed.X, seed.Y)) continue;
    int left = seed.X, right = seed.X;
    while (left > 0 && open(left - 1, seed.Y)) --left;
    while (right < w - 1 && open(right + 1, seed.Y)) ++right;
    for (int px = left; px <= right; ++px) {
      r.At(px, seed.Y) = fill;
      const std::size_t bit = std::size_t(seed.Y) * std::size_t(w) + std::size_t(px);
      done[bit >> 6] |= std::uint64_t(1) << (bit & 63);
    }
    for (int ny : {seed.Y - 1, seed.Y + 1}) {
      if (ny < 0 || ny >= h) continue;
      bool inRun = false;
      for (int px = left; px <= right; ++px) {
        const bool o = open(px, ny);
        if (o && !inRun) stack.push_back({px, ny});
        inRun = o;
      }
    }
  }
  Changed();
}

void TCanvas::ReplaceColor(const TRect& rc, TColor from, TColor to) {
  QImage* img = Target();
  if (!img) return;
  Raster r(*img);
  const std::uint32_t key = ToPixel(from) & 0x00FFFFFFu, pixel = ToPixel(to);
  const int x0 = std::max(rc.Left, 0), x1 = std::min(rc.Right, r.Width());
  for (int y = std::max(rc.Top, 0); y < std::min(rc.Bottom, r.Height()); ++y) {
    for (int x = x0; x < x1; ++x) {
      std::uint32_t& px = r.At(x, y);
      if ((px & 0x00FFFFFFu) == key) px = pixel;
    }
  }
  Changed();
}

TColor TCanvas::GetPixel(int x, int y) const {
  if (owner_ != nullptr) owner_->PayPixels();
  if (!image_ || x < 0 || y < 0 || x >= image_->width() || y >= image_->height()) return CLR_INVALID;
  if (image_->format() == QImage::Format_RGB32)
    return FromPixel(reinterpret_cast<const std::uint32_t*>(image_->constScanLine(y))[x]);
  return FromPixel(image_->pixel(x, y));
}

void TCanvas::SetPixel(int x, int y, TColor color) {
  QImage* img = Target();
  if (!img || x < 0 || y < 0 || x >= img->width() || y >= img->height()) return;
  reinterpret_cast<std::uint32_t*>(img->scanLine(y))[x] = ToPixel(color);
  Changed();
}

namespace {

// A text drawn once, kept as the pixels its glyphs set (the canvas draws text aliased, so each
// pixel is either set in the font colour or left alone). Drawing it again is filling its cell and
// setting those pixels, the same as drawing the text afresh at the new place.
struct TextStamp {
  int width = 0;           // the text's advance width
  int height = 0;          // its cell's height
  int left = 0, top = 0;   // of the glyph pixels' box, relative to the cell's top-left corner
  int cols = 0, rows = 0;  // size of that box
  std::vector<std::uint64_t> ink;  // one bit per pixel of the box, row by row
  bool exact = false;      // no pixel partly covered; otherwise the text is drawn afresh
  // A box of at most kRowBitsRows rows of at most 64 pixels also keeps its bits here, one word
  // per row (bit x for column x), next to the rest of the stamp.
  bool rowwise = false;
  std::array<std::uint64_t, 16> rowbits{};
};
constexpr int kRowBitsRows = 16;

// Stamps of the texts drawn lately (labels come back on every repaint), a few hundred bytes
// each, by font and then by text; emptied when they grow past their bound.
constexpr std::size_t kMaxTextStamps = 65536;
// Counts the times the stamps were emptied: a stamp found before is still there while it stands.
std::size_t stampGeneration = 0;

// The key of a font, written into `key` (kept by the caller, so no allocation).
void FontKey(const TFont& font, std::string& key) {
  key.clear();
  key += font.Name;
  key += '\0';
  for (unsigned v : {unsigned(font.Size), unsigned(font.Style)})
    key.append(reinterpret_cast<const char*>(&v), sizeof v);
}

TextStamp MakeStamp(const TFont& f, const std::string& text) {
  TextStamp st;
  const QFont font = CanvasFont(f);
  const QFontMetrics fm(font);
  const QString s = QString::fromUtf8(text.data(), qsizetype(text.size()));
  st.width = fm.horizontalAdvance(s);
  st.height = fm.height();
  // Glyphs may reach out of their cell; a margin of a whole cell height holds them.
  const int m = fm.height() + 2;
  QImage img(st.width + 2 * m, fm.height() + 2 * m, QImage::Format_ARGB32_Premultiplied);
  img.fill(0);
  {
    QPainter p(&img);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.setFont(font);
    p.setPen(QColor(0, 0, 0));
    p.drawText(QPoint(m, m + fm.ascent()), s);
  }
  int x0 = img.width(), y0 = img.height(), x1 = -1, y1 = -1;
  st.exact = true;
  for (int y = 0; y < img.height(); ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(img.constScanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      const std::uint32_t a = row[x] >> 24;
      if (a == 0) continue;
      if (a != 255) st.exact = false;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
      y0 = std::min(y0, y);
      y1 = std::max(y1, y);
    }
  }
  if (x1 < 0) return st;
  st.left = x0 - m;
  st.top = y0 - m;
  st.cols = x1 - x0 + 1;
  st.rows = y1 - y0 + 1;
  st.ink.assign((std::size_t(st.cols) * std::size_t(st.rows) + 63) / 64, 0);
  for (int y = 0; y < st.rows; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(img.constScanLine(y0 + y));
    for (int x = 0; x < st.cols; ++x)
      if (row[x0 + x] >> 24) {
        const std::size_t bit = std::size_t(y) * std::size_t(st.cols) + std::size_t(x);
        st.ink[bit >> 6] |= std::uint64_t(1) << (bit & 63);
        if (st.cols <= 64 && st.rows <= kRowBitsRows) st.rowbits[std::size_t(y)] |= std::uint64_t(1) << x;
      }
  }
  st.rowwise = st.cols <= 64 && st.rows <= kRowBitsRows;
  return st;
}

// The stamps of one font in the order they were made, found by text; labels come back in the
// order of the last repaint, so the stamp after the last one found is tried before the index.
struct FontStamps {
  struct Entry {
    std::string text;
    TextStamp stamp;
  };
  std::deque<Entry> entries;
  std::unordered_map<std::string, std::size_t> index;  // text -> its entry
  std::size_t last = 0;                                 // the entry found last

  // Labels are a few characters long: compared in place, without a library call.
  static bool Same(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (a[i] != b[i]) return false;
    return true;
  }

  const TextStamp* Find(const std::string& text) {
    if (entries.empty()) return nullptr;
    if (Same(entries[last].text, text)) return &entries[last].stamp;
    if (last + 1 < entries.size() && Same(entries[last + 1].text, text)) return &entries[++last].stamp;
    const auto it = index.find(text);
    if (it == index.end()) return nullptr;
    last = it->second;
    return &entries[last].stamp;
  }
  const TextStamp& Add(const std::string& text, TextStamp stamp) {
    last = entries.size();
    index.emplace(text, last);
    entries.push_back({text, std::move(stamp)});
    return entries.back().stamp;
  }
  void Clear() {
    entries.clear();
    index.clear();
    last = 0;
  }
};

const TextStamp& Stamp(const TFont& font, const std::string& text) {
  static std::unordered_map<std::string, FontStamps> fonts;
  static std::size_t count = 0;
  // The font of the last call: labels of one repaint come in one font, so its texts are found
  // without building the font's key again.
  static FontStamps* current = nullptr;
  static TFont lastFont;
  static std::string key;
  if (current == nullptr || font.Size != lastFont.Size || font.Style != lastFont.Style ||
      !FontStamps::Same(font.Name, lastFont.Name)) {
    FontKey(font, key);
    current = &fonts[key];
    lastFont = font;
  }
  if (const TextStamp* st = current->Find(text)) return *st;
  if (count >= kMaxTextStamps) {
    ++stampGeneration;
    for (auto& [k, texts] : fonts) texts.Clear();
    count = 0;
  }
  ++count;
  return current->Add(text, MakeStamp(font, text));
}

}  // namespace

void TCanvas::TextOut(int x, int y, const std::string& text) {
  const TextStamp& st = Stamp(Font, text);
  QImage* img = Target();
  if (img && st.exact) {
    Raster r(*img);
    if (Brush.Style != bsClear) {
      const std::uint32_t cell = ToPixel(Brush.Color);
      for (int row = std::max(y, 0); row < std::min(y + st.height, r.Height()); ++row)
        r.Span(x, x + st.width, row, cell, pmCopy);
    }
    const std::uint32_t ink = ToPixel(Font.Color);
    const int ox = x + st.left, oy = y + st.top;
    const int sx0 = std::max(0, -ox), sx1 = std::min(st.cols, r.Width() - ox);
    if (st.rowwise && sx0 < sx1) {
      // Columns [sx0, sx1) of each row's word.
      const std::uint64_t clip = (sx1 >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << sx1) - 1) &
                                 ~((std::uint64_t(1) << sx0) - 1);
      for (int sy = std::max(0, -oy); sy < std::min(st.rows, r.Height() - oy); ++sy) {
        std::uint32_t* row = &r.At(0, oy + sy) + ox;
        for (std::uint64_t bits = st.rowbits[std::size_t(sy)] & clip; bits != 0; bits &= bits - 1)
          row[std::countr_zero(bits)] = ink;
      }
    }
    for (int sy = std::max(0, -oy); !st.rowwise && sx0 < sx1 && sy < std::min(st.rows, r.Height() - oy); ++sy) {
      std::uint32_t* row = &r.At(0, oy + sy);
      // The row's bits [b0, b1), word by word, set ones only.
      const std::size_t base = std::size_t(sy) * std::size_t(st.cols);
      const std::size_t b0 = base + std::size_t(sx0), b1 = base + std::size_t(sx1);
      for (std::size_t wd = b0 >> 6; wd <= (b1 - 1) >> 6; ++wd) {
        std::uint64_t bits = st.ink[wd];
        if (wd == b0 >> 6) bits &= ~std::uint64_t(0) << (b0 & 63);
        if (wd == (b1 - 1) >> 6 && (b1 & 63) != 0) bits &= ~std::uint64_t(0) >> (64 - (b1 & 63));
        while (bits != 0) {
          const std::size_t bit = wd * 64 + std::size_t(std::countr_zero(bits));
          row[ox + int(bit - base)] = ink;
          bits &= bits - 1;
        }
      }
    }
  } else if (img) {
    const QFont font = CanvasFont(Font);
    const QFontMetrics fm(font);
    QPainter p(img);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    if (Brush.Style != bsClear) p.fillRect(QRect(x, y, st.width, fm.height()), ToQColor(Brush.Color));
    p.setFont(font);
    p.setPen(ToQColor(Font.Color));
    p.drawText(QPoint(x, y + fm.ascent()), QString::fromUtf8(text.data(), qsizetype(text.size())));
  }
  penPos_ = {x + st.width, y};
  Changed();
}

void TCanvas::TextOuts(const std::vector<TTextLabel>& labels) {
  if (labels.empty()) return;
  QImage* img = Target();
  // Every stamp is found before any is drawn (an empty text has none: it sets no pixel).
  static std::vector<const TextStamp*> stamps;
  stamps.clear();
  const std::size_t generation = stampGeneration;
  bool stamped = img != nullptr;
  const std::string* before = nullptr;  // the text of the label before, and its stamp
  const TextStamp* beforestamp = nullptr;
  for (const TTextLabel& l : labels) {
    const TextStamp* st = l.Text.empty()                                      ? nullptr
                          : before != nullptr && FontStamps::Same(*before, l.Text) ? beforestamp
                                                                             : &Stamp(Font, l.Text);
    before = &l.Text;
    beforestamp = st;
    stamps.push_back(st);
    if (st && !(st->exact && st->rowwise)) stamped = false;
  }
  if (!stamped || generation != stampGeneration) {
    for (const TTextLabel& l : labels) {
      Font.Color = l.Color;
      Brush.Color = l.Background;
      Brush.Style = bsSolid;
      TextOut(l.X, l.Y, l.Text);
    }
    return;
  }
  // Each pixel takes the colour of the last label that sets it, so the labels are laid down from
  // the last to the first and a pixel, once set, is not set again: `covered` marks the pixels set,
  // one bit each, row by row.
  Raster r(*img);
  const int w = r.Width(), h = r.Height();
  const std::size_t words = (std::size_t(w) + 63) / 64;
  static std::vector<std::uint64_t> covered;
  covered.assign(words * std::size_t(h), 0);
  // The pixel values of the last colours met (labels come in runs of one colour).
  TColor inkcolor = labels.back().Color, cellcolor = labels.back().Background;
  std::uint32_t ink = ToPixel(inkcolor), cell = ToPixel(cellcolor);
  constexpr std::size_t ahead = 8;  // labels whose stamps are asked for before they are drawn
  for (std::size_t i = labels.size(); i-- > 0;) {
    if (i >= ahead && stamps[i - ahead] != nullptr) {
      const char* p = reinterpret_cast<const char*>(stamps[i - ahead]);
      for (std::size_t b = 0; b < sizeof(TextStamp); b += 64) __builtin_prefetch(p + b);
    }
    const TextStamp* st = stamps[i];
    if (st == nullptr) continue;
    const TTextLabel& l = labels[i];
    if (l.Color != inkcolor) ink = ToPixel(inkcolor = l.Color);
    if (l.Background != cellcolor) cell = ToPixel(cellcolor = l.Background);
    const int ox = l.X + st->left, oy = l.Y + st->top;
    // Columns of the cell, clipped to the picture.
    const int cx0 = std::max(l.X, 0), cx1 = std::min(l.X + st->width, w);
    // The ink bits of the cell's columns (bit k is column ox + k).
    const int k0 = std::clamp(l.X - ox, 0, 64), k1 = std::clamp(l.X + st->width - ox, 0, 64);
    auto below = [](int k) { return k >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << k) - 1; };
    const std::uint64_t incell = below(k1) & ~below(k0);
    const int y0 = std::max(std::min(l.Y, oy), 0);
    const int y1 = std::min(std::max(l.Y + st->height, oy + st->rows), h);
    for (int y = y0; y < y1; ++y) {
      std::uint32_t* row = &r.At(0, y);
      std::uint64_t* done = covered.data() + std::size_t(y) * words;
      const std::uint64_t inkbits = y >= oy && y < oy + st->rows ? st->rowbits[std::size_t(y - oy)] : 0;
      auto inkat = [&](int x) {
        const int k = x - ox;
        return k >= 0 && k < 64 && ((inkbits >> k) & 1u) != 0;
      };
      const bool cellrow = y >= l.Y && y < l.Y + st->height;
      if (cellrow) {
        // The cell's pixels not set yet, word by word of `covered`.
        for (int x = cx0; x < cx1;) {
          const int wd = x >> 6, end = std::min(cx1, (wd + 1) * 64);
          const int lo = x & 63, n = end - x;
          const std::uint64_t span = (n == 64 ? ~std::uint64_t(0) : ((std::uint64_t(1) << n) - 1)) << lo;
          for (std::uint64_t open = span & ~done[wd]; open != 0; open &= open - 1) {
            const int px = wd * 64 + std::countr_zero(open);
            row[px] = inkat(px) ? ink : cell;
          }
          done[wd] |= span;
          x = end;
        }
      }
      // Ink outside the cell (a glyph reaching out of it), or in rows the cell does not cover.
      for (std::uint64_t bits = cellrow ? inkbits & ~incell : inkbits; bits != 0; bits &= bits - 1) {
        const int px = ox + std::countr_zero(bits);
        if (px < 0 || px >= w) continue;
        std::uint64_t& word = done[px >> 6];
        const std::uint64_t bit = std::uint64_t(1) << (px & 63);
        if ((word & bit) == 0) {
          row[px] = ink;
          word |= bit;
        }
      }
    }
  }
  const TTextLabel& last = labels.back();
  Font.Color = last.Color;
  Brush.Color = last.Background;
  Brush.Style = bsSolid;
  penPos_ = {last.X + (stamps.back() ? stamps.back()->width : 0), last.Y};
  Changed();
}

void TCanvas::TextRect(const TRect& rc, int x, int y, const std::string& text) {
  QImage* img = Target();
  if (!img) return;
  const QFont font = CanvasFont(Font);
  const QFontMetrics fm(font);
  const QRect box(QPoint(rc.Left, rc.Top), QPoint(rc.Right - 1, rc.Bottom - 1));
  QPainter p(img);
  p.setRenderHint(QPainter::TextAntialiasing, false);
  p.setClipRect(box);
  if (Brush.Style != bsClear) p.fillRect(box, ToQColor(Brush.Color));
  p.setFont(font);
  p.setPen(ToQColor(Font.Color));
  p.drawText(QPoint(x, y + fm.ascent()), QString::fromUtf8(text.data(), qsizetype(text.size())));
  p.end();
  Changed();
}

int TCanvas::TextWidth(const std::string& text) const {
  return Stamp(Font, text).width;
}

int TCanvas::TextHeight(const std::string& text) const {
  (void)text;  // every line of one font is as high as the font's cell
  return QFontMetrics(CanvasFont(Font)).height();
}

namespace {

// The bitmap's picture, with its transparent colour made see-through when it is Transparent.
QImage SourceImage(const TBitmap& bitmap) {
  if (!bitmap.Transparent || bitmap.Width() == 0 || bitmap.Height() == 0) return bitmap.Image();
  QImage img = bitmap.Image().convertToFormat(QImage::Format_ARGB32);
  const std::uint32_t key = ToPixel(bitmap.TransparentColor()) & 0x00FFFFFFu;
  for (int y = 0; y < img.height(); ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x)
      if ((row[x] & 0x00FFFFFFu) == key) row[x] = 0;
  }
  return img;
}

void Blit(QImage& target, const QRect& dest, const QImage& source, const QRect& from) {
  if (source.isNull() || dest.isEmpty() || from.isEmpty()) return;
  QPainter p(&target);
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  p.drawImage(dest, source, from);
}

}  // namespace

void TCanvas::Draw(int x, int y, const TBitmap& bitmap) {
  QImage* img = Target();
  if (!img) return;
  const QImage src = SourceImage(bitmap);
  Blit(*img, QRect(x, y, src.width(), src.height()), src, src.rect());
  Changed();
}

void TCanvas::StretchDraw(const TRect& rc, const TBitmap& bitmap) {
  QImage* img = Target();
  if (!img) return;
  const QImage src = SourceImage(bitmap);
  Blit(*img, QRect(rc.Left, rc.Top, rc.Width(), rc.Height()), src, src.rect());
  Changed();
}

void TCanvas::CopyRect(const TRect& dest, const TCanvas& canvas, const TRect& source) {
  QImage* img = Target();
  const QImage* origin = canvas.Image();
  if (!img || !origin || origin->isNull()) return;
  const QRect from(source.Left, source.Top, source.Width(), source.Height());
  // A copy first: the source may be this very picture.
  const QImage src = origin->copy(from);
  Blit(*img, QRect(dest.Left, dest.Top, dest.Width(), dest.Height()), src, src.rect());
  Changed();
}

// ---------------------------------------------------------------- TBitmap

// The memory of a large picture's pixels: mapped on its own, aligned to whole 2 MB pages and
// marked for the kernel's transparent huge pages, so a fresh picture is filled with one page
// fault per 2 MB instead of one per 4 KB (on a virtual machine a fault costs microseconds, and
// a window-sized picture has hundreds of 4 KB pages). Given back to the process's kept huge pages
// (KeptPages) when the last owner lets go, where a window made again, or a drawing's tables, find
// it faulted in.
struct PixelBlock {
  std::uint8_t* base = nullptr;
  std::size_t bytes = 0;
  PixelBlock() = default;
  PixelBlock(const PixelBlock&) = delete;
  PixelBlock& operator=(const PixelBlock&) = delete;
  ~PixelBlock();
};

namespace {

// Pictures of at least this many bytes get memory of their own (a window's picture does; a
// button's face does not). A whole huge page for a picture at least half its size wastes at
// most as much as the picture holds.
constexpr std::size_t kOwnPixelsFrom = kHugePageBytes / 2;
constexpr std::uint32_t kWhitePixel = 0xFFFFFFFFu;

// Memory for `bytes` of pixels rounded up to whole huge pages, from the kept pages or newly
// mapped; null where none can be had (the caller then lets QImage allocate).
std::shared_ptr<PixelBlock> MapPixels(std::size_t bytes) {
  const std::size_t size = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
  void* p = KeptPages().Map(size);
  if (p == nullptr) return nullptr;
  auto block = std::make_shared<PixelBlock>();
  block->base = static_cast<std::uint8_t*>(p);
  block->bytes = size;
  return block;
}

// The picture's hold on its block: one per QImage data block built on it.
void ReleasePixels(void* hold) { delete static_cast<std::shared_ptr<PixelBlock>*>(hold); }

// A picture on the block's memory, rows of `bytesPerLine` bytes, pixels as they are.
QImage PictureOn(const std::shared_ptr<PixelBlock>& block, int width, int height, qsizetype bytesPerLine,
                 QImage::Format format) {
  return QImage(block->base, width, height, bytesPerLine, format, ReleasePixels,
                new std::shared_ptr<PixelBlock>(block));
}

// A 32-bit picture on the block's memory, rows packed (4 bytes a pixel).
QImage PictureOn(const std::shared_ptr<PixelBlock>& block, int width, int height) {
  return PictureOn(block, width, height, qsizetype(width) * 4, QImage::Format_RGB32);
}

// Moves the w0 x h0 picture at `base` (rows of w0 pixels) to rows of w1 pixels in the same
// memory, as a w1 x h1 picture with the old pixels at its top-left and the rest white. Rows are
// moved in the order that never overwrites a row still to be moved.
void Repack(std::uint32_t* base, int w0, int h0, int w1, int h1) {
  const int rows = std::min(h0, h1), cols = std::min(w0, w1);
  auto move = [&](int y) {
    std::uint32_t* to = base + std::ptrdiff_t(y) * w1;
    std::memmove(to, base + std::ptrdiff_t(y) * w0, std::size_t(cols) * 4);
    std::fill(to + cols, to + w1, kWhitePixel);
  };
  if (w1 <= w0) {
    for (int y = 0; y < rows; ++y) move(y);
  } else {
    for (int y = rows - 1; y >= 0; --y) move(y);
  }
  std::fill(base + std::ptrdiff_t(rows) * w1, base + std::ptrdiff_t(h1) * w1, kWhitePixel);
}

}  // namespace

// A painting owed by one or more bitmaps (TBitmap::PaintLater): the size it promises, and once
// it has run for the first bitmap that needed it, the picture it gave, for the others.
struct LatePainting {
  int width = 0;
  int height = 0;
  std::function<void(TBitmap&)> paint;
  bool done = false;
  QImage painted;
};

PixelBlock::~PixelBlock() {
  if (base != nullptr) KeptPages().Unmap(base, bytes);
}

TBitmap::TBitmap()
    : image_(std::make_unique<QImage>()), canvas_(std::make_unique<TCanvas>(image_.get())), Canvas(canvas_.get()) {
  canvas_->owner_ = this;
}

TBitmap::TBitmap(int width, int height) : TBitmap() { SetSize(width, height); }

TBitmap::~TBitmap() = default;

int TBitmap::Width() const { return late_ ? late_->width : image_->width(); }
int TBitmap::Height() const { return late_ ? late_->height : image_->height(); }

void TBitmap::SetSize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == Width() && height == Height()) return;
  if (width == 0 || height == 0) late_.reset();
  // Growing keeps the old pixels: a painting owed is made first.
  PayPainting();
  if (width == 0 || height == 0) {
    *image_ = QImage();
    block_.reset();
    owed_ = false;
    return;
  }
  const std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
  // An empty or all-white picture stays all white at the new size: its pixels are owed.
  const bool white = owed_ || image_->isNull();
  // The picture's own memory, when nothing else shares it and the new size fits in it.
  if (block_ && bytes <= block_->bytes && image_->isDetached() && image_->format() == QImage::Format_RGB32 &&
      image_->constBits() == block_->base && image_->bytesPerLine() == qsizetype(Width()) * 4) {
    if (!white) Repack(reinterpret_cast<std::uint32_t*>(block_->base), Width(), Height(), width, height);
    *image_ = PictureOn(block_, width, height);
    return;
  }
  std::shared_ptr<PixelBlock> block = bytes >= kOwnPixelsFrom ? MapPixels(bytes) : nullptr;
  QImage next = block ? PictureOn(block, width, height) : QImage(width, height, QImage::Format_RGB32);
  if (white) {
    *image_ = std::move(next);
    block_ = std::move(block);
    owed_ = !image_->isNull();
    return;
  }
  next.fill(QColor(255, 255, 255));
  {
    QPainter p(&next);
    p.drawImage(0, 0, *image_);
  }
  *image_ = std::move(next);
  block_ = std::move(block);
}

TColor TBitmap::TransparentColor() const {
  if (fixedTransparent_) return *fixedTransparent_;
  if (Width() == 0 || Height() == 0) return clWhite;
  return Canvas->GetPixel(0, Height() - 1);
}

void TBitmap::PayPixels() const {
  PayPainting();
  if (!owed_) return;
  owed_ = false;
  image_->fill(QColor(255, 255, 255));
}

void TBitmap::PayPainting() const {
  if (!late_) return;
  const std::shared_ptr<LatePainting> late = late_;
  if (!late->done) {
    // On a bitmap of its own; a painting that fails leaves every bitmap owing it as it was.
    TBitmap fresh;
    late->paint(fresh);
    assert(fresh.Width() == late->width && fresh.Height() == late->height && "a painting gives the size it promised");
    late->painted = fresh.Image();
    late->done = true;
    late->paint = nullptr;
  }
  // Shared, as Assign shares: the bitmaps that owed the same painting hold the same pixels.
  *image_ = late->painted;
  owed_ = false;
  late_.reset();
}

void TBitmap::Assign(const TBitmap& other) {
  if (&other == this) return;
  Transparent = other.Transparent;
  fixedTransparent_ = other.fixedTransparent_;
  block_.reset();
  owed_ = false;
  if (other.late_) {
    // The painting still owed is shared, not run.
    *image_ = QImage();
    late_ = other.late_;
    return;
  }
  late_.reset();
  // Shared, not copied: every drawing call detaches the picture it draws on first.
  *image_ = other.Image();
}

void TBitmap::PaintLater(int width, int height, std::function<void(TBitmap&)> paint) {
  *image_ = QImage();
  block_.reset();
  owed_ = false;
  late_.reset();
  if (width <= 0 || height <= 0 || !paint) return;
  late_ = std::make_shared<LatePainting>();
  late_->width = width;
  late_->height = height;
  late_->paint = std::move(paint);
}

void TBitmap::LoadFromFile(const std::string& path) {
  const QString name = QString::fromUtf8(path.data(), qsizetype(path.size()));
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly)) throw EFOpenError("Cannot open file \"" + path + "\"");
  QImageReader reader(&file);
  QImage img = reader.read();
  if (img.isNull()) throw EInvalidGraphic("Bitmap image is not valid: " + path);
  if (img.hasAlphaChannel()) {
    // See-through pixels of a PNG show white, as on a fresh bitmap.
    QImage flat(img.size(), QImage::Format_RGB32);
    flat.fill(QColor(255, 255, 255));
    QPainter p(&flat);
    p.drawImage(0, 0, img);
    p.end();
    img = std::move(flat);
  } else {
    img = img.convertToFormat(QImage::Format_RGB32);
  }
  *image_ = std::move(img);
  owed_ = false;
  late_.reset();
}

void TBitmap::SaveToFile(const std::string& path) const {
  PayPixels();
  const QString name = QString::fromUtf8(path.data(), qsizetype(path.size()));
  const bool png = name.endsWith(".png", Qt::CaseInsensitive);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (image_->isNull() || !image_->save(&buffer, png ? "PNG" : "BMP"))
    throw EFCreateError("Cannot create file \"" + path + "\". The picture is empty");
  WriteAllBytes(path, std::string(bytes.constData(), std::size_t(bytes.size())));
}

}  // namespace platform
