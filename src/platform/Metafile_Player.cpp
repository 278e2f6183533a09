// Measuring logical fonts, and replaying metafile records onto a QPainter (preview picture,
// printer): state stack, object table, window/viewport mapping, world transforms, clipping with
// the meta region, path brackets, arcs in either direction, fill modes, extended pens, regions,
// transparent pictures and text (8-bit and UTF-16) at the recorded advances.
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "platform/Metafile.h"
#include "platform/QtBridge_internal.h"

namespace platform {

namespace {

// Widest pen drawn (wider ones are drawn this wide).
constexpr int kMaxPenWidth = 1 << 15;
// Polygon fill modes ([MS-EMF] 2.1.27) and arc directions ([MS-EMF] 2.1.2).
constexpr std::uint32_t ALTERNATE = 1, WINDING = 2;
constexpr std::int32_t AD_COUNTERCLOCKWISE = 1, AD_CLOCKWISE = 2;
// Pen end caps and joins of a pen style ([MS-WMF] 2.1.1.23).
constexpr std::uint32_t PS_ENDCAP_MASK = 0x0F00, PS_ENDCAP_SQUARE = 0x0100, PS_ENDCAP_FLAT = 0x0200,
                        PS_JOIN_MASK = 0xF000, PS_JOIN_BEVEL = 0x1000, PS_JOIN_MITER = 0x2000;
// Largest rectangle count a region may declare.
constexpr std::uint32_t kMaxRegionRects = 1u << 20;
// The characters 0x80 to 0x9F of Windows-1252 (the code page of 8-bit metafile text); the others
// are those of ISO 8859-1. Unassigned bytes stand for themselves.
constexpr char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
// Largest picture side a bitmap record may declare.
constexpr int kMaxBitmapSide = 1 << 15;

// The Qt font of a logical font at 96 pixels per inch, unhinted so that advances scale.
QFont FontOf(const TLogFont& lf) {
  bridge::RegisterFontSubstitutes();
  QFont q(bridge::Q(lf.FaceName.empty() ? std::string("Arial") : lf.FaceName));
  q.setStyleHint(QFont::SansSerif);
  q.setHintingPreference(QFont::PreferNoHinting);
  // Only two weights exist here: 600 and above is bold, the rest regular. The cache key in RawOf
  // repeats this threshold, so the two must change together.
  q.setBold(lf.Weight >= 600);
  q.setItalic(lf.Italic);
  // A negative height gives the em size directly, so -12 becomes 12 pixels. The sign is looked at
  // again below, where a positive height is corrected.
  int px = std::abs(lf.Height);
  if (px == 0) px = 16;  // GDI's default height
  px = std::min(px, 4096);
  q.setPixelSize(px);
  if (lf.Height > 0) {
    // A positive height is the cell height (ascent + descent): the em is that much smaller.
    const QRawFont raw = QRawFont::fromFont(q);
    const double cell = raw.ascent() + raw.descent();
    // The first size only serves to measure the cell, and the em is then scaled by px / cell. With
    // px = 20 and a measured cell of 23 this gives 400 / 23 = 17.4, so 17 pixels.
    if (cell > 0) q.setPixelSize(std::max(1, static_cast<int>(std::lround(px * px / cell))));
  }
  return q;
}

// Raw fonts are costly to make: one per logical font for the process's life (the report uses a
// handful of fonts).
const QRawFont& RawOf(const TLogFont& lf) {
  // The key holds just the fields FontOf reads. Underline, strike-out and escapement are left out
  // because Text draws them itself, so fonts differing in those alone share an entry. A field
  // newly used by FontOf must be added here, or two different fonts would get the same raw font.
  static std::map<std::tuple<std::string, int, int, bool>, QRawFont> cache;
  const auto key = std::make_tuple(lf.FaceName, lf.Height, lf.Weight >= 600 ? 700 : 400, lf.Italic);
  auto it = cache.find(key);
  if (it == cache.end()) it = cache.emplace(key, QRawFont::fromFont(FontOf(lf))).first;
  // Inserting into a std::map does not move its entries, so callers may keep this reference while
  // other fonts are added.
  return it->second;
}

// Code points of UTF-16 text with the index of their first unit.
template <class F>
void ForEachCodePoint(const std::u16string& text, F f) {
  for (std::size_t i = 0; i < text.size();) {
    // A high surrogate counts as a pair only when a low surrogate follows it. A lone one, or one
    // at the end of the text, is passed on as a single unit, so the loop advances on malformed
    // text too.
    const bool pair = text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                      text[i + 1] < 0xE000;
    f(i, pair ? 2 : 1);
    i += pair ? 2 : 1;
  }
}

// Returns 0, the index fonts reserve for the missing glyph, when the lookup fails or yields
// nothing; callers therefore get an index in every case.
quint32 GlyphOf(const QRawFont& raw, const std::u16string& text, std::size_t at, int units) {
  QChar chars[2] = {QChar(text[at]), units == 2 ? QChar(text[at + 1]) : QChar()};
  quint32 glyph = 0;
  int n = 1;
  if (!raw.glyphIndexesForChars(chars, units, &glyph, &n) || n < 1) return 0;
  return glyph;
}

}  // namespace

TTextMetrics MeasureFont(const TLogFont& font) {
  const QRawFont& raw = RawOf(font);
  TTextMetrics tm;
  tm.Ascent = static_cast<int>(std::lround(raw.ascent()));
  tm.Descent = static_cast<int>(std::lround(raw.descent()));
  // The sum of the rounded parts, not the rounded sum: 14.4 and 3.4 give 14 + 3 = 17, although
  // 17.8 would round to 18. Text rounds the same way, so its background box is exactly this high.
  tm.Height = tm.Ascent + tm.Descent;
  tm.ExternalLeading = static_cast<int>(std::lround(raw.leading()));
  tm.AveCharWidth = static_cast<int>(std::lround(raw.averageCharWidth()));
  tm.MaxCharWidth = static_cast<int>(std::lround(raw.maxCharWidth()));
  return tm;
}

// The result has one entry per UTF-16 unit. A surrogate pair has its whole advance on the first
// unit and 0 on the second, so adding up the units of a range gives its width. Text relies on this
// when it has no recorded advances.
std::vector<std::int32_t> MeasureAdvances(const TLogFont& font, const std::u16string& text) {
  const QRawFont& raw = RawOf(font);
  std::vector<std::int32_t> dx(text.size(), 0);
  ForEachCodePoint(text, [&](std::size_t at, int units) {
    const QList<quint32> glyph{GlyphOf(raw, text, at, units)};
    // Design metrics match the unhinted font made by FontOf, so advances grow in proportion to the
    // size before they are rounded to whole units.
    const QList<QPointF> adv = raw.advancesForGlyphIndexes(glyph, QRawFont::UseDesignMetrics);
    dx[at] = adv.isEmpty() ? 0 : static_cast<std::int32_t>(std::lround(adv[0].x()));
  });
  return dx;
}

namespace {

// None marks an empty slot of the object table. Selecting such a slot changes nothing, and filling
// a region with it paints nothing.
enum class Kind { None, Pen, Brush, Font };

// One slot of the object table. Just the member that matches the kind has meaning; the others keep
// their defaults.
struct Object {
  Kind kind = Kind::None;
  bool null = false;  // null pen or null brush
  QPen pen;
  QColor brush;
  TLogFont font;
};

// Everything SAVEDC copies and RESTOREDC brings back. The path bracket is not part of it: it
// belongs to Player and survives both records.
struct State {
  bool hasPen = true;
  QPen pen{QColor(0, 0, 0)};
  bool hasBrush = true;
  QColor brush{255, 255, 255};
  TLogFont font;
  // The current position in logical units. The -TO records start from it and move it on.
  QPointF move;
  // The ratio of viewport to window extents is the scale, and the origins are the points laid on
  // each other. See Mapping.
  QSizeF winSize{1, 1}, viewSize{1, 1};
  QPointF winOrg, viewOrg;
  QColor fontColor{0, 0, 0};
  std::uint32_t fontAlign = 0;
  std::uint32_t bkMode = OPAQUE;
  QColor bkColor{255, 255, 255};
  QTransform world;
  // When false, the clip path below is stale and must not be read; the meta region, if there is
  // one, then limits drawing.
  bool clipped = false;
  QPainterPath clip;  // in page pixels (after world transform and mapping)
  // The meta region (SETMETARGN), a clip no later clip record lifts; in page pixels.
  bool hasMeta = false;
  QPainterPath meta;
  std::uint32_t polyFillMode = ALTERNATE;
  std::int32_t arcDirection = AD_COUNTERCLOCKWISE;
};

// A mode other than WINDING is taken as even-odd.
Qt::FillRule FillRuleOf(std::uint32_t mode) { return mode == WINDING ? Qt::WindingFill : Qt::OddEvenFill; }

// The elliptic arc of `box` from the radial through `from` to the radial through `to` ([MS-EMF]
// 2.3.5.2: counter-clockwise as seen on the page unless `clockwise`; the same radial twice is
// the whole ellipse), as cubic curves of at most a quarter turn. Starts with a move to the arc's
// start unless `join`, which draws a line there from the path's current point instead.
void AddArc(QPainterPath& path, const QRectF& box, QPointF from, QPointF to, bool clockwise, bool join) {
  // The centre and half axes may come from an empty box; the angle computation below allows for a
  // zero axis.
  const double cx = box.center().x(), cy = box.center().y(), a = box.width() / 2, b = box.height() / 2;
  // Parametric angles with y upwards: the point of t is (cx + a cos t, cy - b sin t).
  auto param = [&](QPointF p) {
    // Dividing by the half axes turns a direction into the ellipse's own parameter. For a box of
    // 200 by 100 centred at (100, 50), the point (200, 0) gives (1, 1), so 45 degrees and the arc
    // point (170.7, 14.6), which lies on the line from the centre through (200, 0). A zero axis is
    // not divided by.
    const double ux = a > 0 ? (p.x() - cx) / a : p.x() - cx, uy = b > 0 ? (cy - p.y()) / b : cy - p.y();
    // A radial point on the centre itself has no direction and counts as angle 0.
    return ux == 0 && uy == 0 ? 0.0 : std::atan2(uy, ux);
  };
  auto at = [&](double t) { return QPointF(cx + a * std::cos(t), cy - b * std::sin(t)); };
  const double t0 = param(from);
  // The difference of two atan2 results can have either sign, so whole turns are added or taken
  // off until it runs the wanted way. From 0 to 90 degrees this gives +90 counter-clockwise and
  // -270 clockwise. The small tolerance makes two equal radials a full turn instead of an empty
  // arc.
  double sweep = param(to) - t0;
  const double turn = 2 * std::numbers::pi;
  if (clockwise) {
    while (sweep >= -1e-9) sweep -= turn;
  } else {
    while (sweep <= 1e-9) sweep += turn;
  }
  if (join)
    path.lineTo(at(t0));
  else
    path.moveTo(at(t0));
  // A sweep of 270 degrees takes 3 pieces, one of 100 degrees takes 2. The subtracted 1e-9 keeps
  // rounding noise on an exact multiple of a quarter turn from adding another piece.
  const int pieces = std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / (std::numbers::pi / 2) - 1e-9)));
  const double step = sweep / pieces;
  // The control point distance for a cubic that follows the ellipse, about 0.5523 for a quarter
  // turn. It is negative when the step is, which turns the tangents round for clockwise arcs
  // without a separate case.
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  for (int i = 0; i < pieces; ++i) {
    const double t1 = t0 + step * i, t2 = t1 + step;
    const QPointF p1 = at(t1), p2 = at(t2);
    // The derivative of the point of t: (-a sin t, -b cos t).
    path.cubicTo(p1 + k * QPointF(-a * std::sin(t1), -b * std::cos(t1)),
                 p2 - k * QPointF(-a * std::sin(t2), -b * std::cos(t2)), p2);
  }
}

// Red is in the low byte: 0x000080FF becomes red 255, green 128, blue 0. The top byte is ignored.
QColor ColorOf(std::uint32_t ref) { return QColor(int(ref & 0xFF), int(ref >> 8 & 0xFF), int(ref >> 16 & 0xFF)); }

// Both types multiply points as row vectors, so the six values carry over in order and a product A
// * B applies A first. The transform products in Player depend on this reading.
QTransform XFormOf(const TXForm& x) { return QTransform(x.M11, x.M12, x.M21, x.M22, x.Dx, x.Dy); }

// A transform a device context accepts: finite and invertible (GDI refuses the others).
bool Usable(const TXForm& x) {
  for (float v : {x.M11, x.M12, x.M21, x.M22, x.Dx, x.Dy})
    if (!std::isfinite(v)) return false;
  // A determinant of zero would flatten the drawing onto a line or a point. Callers skip the
  // record then, and the previous world transform stays in force.
  return XFormOf(x).isInvertible();
}

// A bitmap of a BITMAPINFOHEADER at offBmi and bits at offBits, 24 or 32 bits, BI_RGB; a null
// image for any other form.
QImage DibImage(const TEmfRecord& r, std::uint32_t offBmi, std::uint32_t cbBmi, std::uint32_t offBits,
                std::uint32_t cbBits) {
  // A header shorter than 40 bytes lacks the fields read below, so it is turned down before a read
  // is tried.
  if (cbBmi < 40) return {};
  r.Need(offBmi, 1, 40);
  r.Need(offBits, cbBits, 1);
  const std::int32_t w = r.I32(offBmi + 4), h = r.I32(offBmi + 8);
  const std::uint16_t bits = r.U16(offBmi + 14);
  const std::uint32_t compression = r.U32(offBmi + 16);
  // Checking the height before std::abs also keeps out the most negative integer, whose absolute
  // value does not fit. A negative height is allowed and means that rows are stored from the top.
  if (w <= 0 || w > kMaxBitmapSide || h == 0 || h < -kMaxBitmapSide || h > kMaxBitmapSide || compression != 0 ||
      (bits != 24 && bits != 32))
    return {};
  const int rows = std::abs(h);
  // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes, and (15 + 3) / 4
  // * 4 = 16.
  const std::size_t stride = (static_cast<std::size_t>(w) * bits / 8 + 3) / 4 * 4;
  // The row loop reads through a raw pointer, so the rows must fit into the declared bits first.
  if (stride * static_cast<std::size_t>(rows) > cbBits) return {};
  QImage img(w, rows, QImage::Format_RGB32);
  for (int y = 0; y < rows; ++y) {
    // With a positive height the bottom row is stored first, so picture row 0 is read from stored
    // row rows - 1.
    const std::uint8_t* src = r.Data() + offBits + stride * static_cast<std::size_t>(h > 0 ? rows - 1 - y : y);
    auto* dst = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* px = src + static_cast<std::size_t>(x) * bits / 8;
      // Bytes are stored blue, green, red. The fourth byte of a 32-bit pixel is ignored and the
      // result is opaque.
      dst[x] = qRgb(px[2], px[1], px[0]);
    }
  }
  return img;
}

// The picture with the pixels of one colour (a COLORREF) left out.
QImage WithoutColour(const QImage& img, std::uint32_t colorRef) {
  // The image needs an alpha channel before pixels can be left out; the format DibImage makes has
  // none.
  QImage out = img.convertToFormat(QImage::Format_ARGB32);
  // Alpha is masked off here and in the comparison, so the match is on colour alone. A matching
  // pixel becomes 0, fully transparent.
  const QRgb key = qRgb(int(colorRef & 0xFF), int(colorRef >> 8 & 0xFF), int(colorRef >> 16 & 0xFF)) & 0x00FFFFFFu;
  for (int y = 0; y < out.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x)
      if ((row[x] & 0x00FFFFFFu) == key) row[x] = 0;
  }
  return out;
}

// Plays one metafile once. The painter is borrowed and left with changed hints, transform and
// clip, so PlayMetafile wraps the playback in a save and restore.
class Player {
 public:
  Player(const TMetafile& mf, QPainter& p, const QRectF& dest, const TPlayOptions& options)
      : reader_(mf.Bytes), p_(p) {
    const TRect b = reader_.Bounds();
    // The bounds include their last pixel, so 0 to 99 is 100 wide. Going to double first avoids
    // integer overflow, and the minimum of 1 keeps reversed bounds from giving a zero or negative
    // divisor.
    const double w = std::max<double>(1, double(b.Right) - b.Left + 1), h = std::max<double>(1, double(b.Bottom) - b.Top + 1);
    // Moves the page corner to the origin, scales, then moves to the destination. With bounds 10
    // to 109 and a destination at 50 that is 200 wide, the scale is 2 and page x = 60 lands on (60
    // - 10) * 2 + 50 = 150.
    destMap_ = QTransform::fromTranslate(-double(b.Left), -double(b.Top)) *
               QTransform::fromScale(dest.width() / w, dest.height() / h) *
               QTransform::fromTranslate(dest.left(), dest.top());
    page_ = QRectF(b.Left, b.Top, w, h);
    // The header's handle count is bounded both ways: there is at least the unused slot 0, and a
    // huge count cannot ask for a huge table.
    const std::uint32_t handles = std::clamp<std::uint32_t>(reader_.Handles(), 1, kMaxMetafileHandles);
    table_.resize(handles);
    // Room for the deepest stack is taken at once. Together with the depth check in SAVEDC, this
    // means pushing does not reallocate, so State references held during a record stay valid
    // across a save.
    stack_.reserve(kMetafileStateDepth);
    stack_.emplace_back();
    p_.setRenderHint(QPainter::Antialiasing, options.Antialiased);
    p_.setRenderHint(QPainter::TextAntialiasing, options.Antialiased);
    p_.setRenderHint(QPainter::SmoothPixmapTransform, options.Antialiased);
    // Needs the bottom state and destMap_, so it comes last. Records that draw before setting a
    // mapping then land in the right place.
    ApplyTransform();
  }

  void Run() {
    while (const auto r = reader_.Next()) Play(*r);
  }

 private:
  // The stack has at least one entry at all times. A reference taken here dies when RESTOREDC pops
  // that entry, so fetch it anew afterwards.
  State& S() { return stack_.back(); }

  // A picture stretched into `dst`. Shrunk to less than two thirds with smoothing on (the
  // preview), it is first averaged down to the pixels it covers: the painter's smoothing
  // samples only the nearest source pixels, so lines one pixel wide (a plate's edges) would
  // fall between the samples and vanish.
  void DrawImage(const QRectF& dst, const QImage& img, const QRectF& src) {
    // A negative source extent also skips the averaging, and the picture is handed straight to the
    // painter.
    if (p_.testRenderHint(QPainter::SmoothPixmapTransform) && src.width() > 0 && src.height() > 0) {
      // Measured on the device, after all transforms, because that decides how many source pixels
      // fall on one drawn pixel.
      const QRectF device = p_.transform().mapRect(dst.normalized());
      // In doubles: a record may stretch a picture far past what an int holds.
      const double w = std::max(1.0, std::round(device.width())), h = std::max(1.0, std::round(device.height()));
      // Shrinking along one axis is enough. A source 300 wide drawn 190 wide is averaged (570 <
      // 600); drawn 200 wide it is not (600 < 600 fails).
      if (w * 3 < src.width() * 2 || h * 3 < src.height() * 2) {
        const QImage part = img.copy(src.toAlignedRect());
        // The smaller of the two sizes is taken per axis, so an axis that grows keeps its source
        // pixels: 300 by 10 drawn as 100 by 40 is averaged to 100 by 10. Taking the minimum before
        // the conversion keeps the value within an int.
        const QImage small = part.scaled(int(std::min(w, double(part.width()))), int(std::min(h, double(part.height()))),
                                         Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        p_.drawImage(dst, small, QRectF(0, 0, small.width(), small.height()));
        return;
      }
    }
    p_.drawImage(dst, img, src);
  }

  QTransform Mapping() {
    const State& s = S();
    // With a window extent of 1000 at origin 100 and a viewport extent of 500 at origin 20, x =
    // 300 becomes (300 - 100) * 0.5 + 20 = 120. A zero extent on either side gives scale 1, and
    // opposite signs flip the axis.
    const double sx = s.winSize.width() != 0 && s.viewSize.width() != 0 ? s.viewSize.width() / s.winSize.width() : 1;
    const double sy = s.winSize.height() != 0 && s.viewSize.height() != 0 ? s.viewSize.height() / s.winSize.height() : 1;
    return QTransform(sx, 0, 0, sy, s.viewOrg.x() - sx * s.winOrg.x(), s.viewOrg.y() - sy * s.winOrg.y());
  }

  // Logical units to page pixels.
  QTransform PageTransform() { return S().world * Mapping(); }

  // Must run after each change to the world transform, the mapping, the clip, the meta region or
  // the top of the stack, because the painter keeps its own copy of them.
  void ApplyTransform() {
    // QPainter reads a clip path in the transform in force when it is set. Clips are kept in page
    // pixels, so the page-to-destination map alone has to be active while the clip is handed over;
    // the full transform follows.
    p_.setTransform(destMap_);
    if (S().clipped)
      p_.setClipPath(S().clip);
    else if (S().hasMeta)
      p_.setClipPath(S().meta);
    else
      p_.setClipping(false);
    p_.setTransform(PageTransform() * destMap_);
  }

  // Slot 0 is not a usable object, so index 0 is refused like one past the end. The returned slot
  // is writable: a create record overwrites what is there.
  Object& Slot(const TEmfRecord& r, std::uint32_t index) {
    if (index == 0 || index >= table_.size())
      throw EMetafileError("Metafile record at byte " + std::to_string(r.Offset()) + " names object " +
                           std::to_string(index) + " outside its table of " + std::to_string(table_.size()));
    return table_[index];
  }

  QPen PenOf(std::uint32_t style, int width, std::uint32_t color) {
    QPen pen(ColorOf(color));
    // A width of 0 or less is cosmetic, one device pixel at any zoom, while a width of 1 is one
    // logical unit and scales with the drawing.
    if (width <= 1) {
      pen.setWidth(1);
      pen.setCosmetic(width <= 0);
    } else {
      pen.setWidthF(std::min(width, kMaxPenWidth));
      pen.setCapStyle(Qt::RoundCap);
      pen.setJoinStyle(Qt::RoundJoin);
    }
    // Runs after the width defaults, so explicit cap and join bits win over them. Bits naming
    // neither square nor flat leave a wide pen round.
    switch (style & PS_ENDCAP_MASK) {
      case PS_ENDCAP_SQUARE: pen.setCapStyle(Qt::SquareCap); break;
      case PS_ENDCAP_FLAT: pen.setCapStyle(Qt::FlatCap); break;
      default: break;
    }
    switch (style & PS_JOIN_MASK) {
      case PS_JOIN_BEVEL: pen.setJoinStyle(Qt::BevelJoin); break;
      case PS_JOIN_MITER: pen.setJoinStyle(Qt::MiterJoin); break;
      default: break;
    }
    // A null style falls through to a solid pen here; the create records note the null pen
    // separately in the object.
    switch (style & 0x0F) {
      case PS_DASH: pen.setStyle(Qt::DashLine); break;
      case PS_DOT: pen.setStyle(Qt::DotLine); break;
      case PS_DASHDOT: pen.setStyle(Qt::DashDotLine); break;
      case PS_DASHDOTDOT: pen.setStyle(Qt::DashDotDotLine); break;
      default: break;
    }
    return pen;
  }

  // Strokes lie on pixel centres as GDI lights them: half a pixel right and down.
  void Stroke(const QPainterPath& path) {
    // Inside a bracket the outline is collected unshifted and even with a null pen. The shift and
    // the pen are applied when the finished path is stroked.
    if (inPath_) {
      path_.addPath(path);
      return;
    }
    if (!S().hasPen) return;
    p_.strokePath(path.translated(0.5, 0.5), S().pen);
  }

  void Fill(const QPainterPath& path) {
    if (S().hasBrush) p_.fillPath(path, S().brush);
  }

  // In a bracket just the fill geometry is collected: the outline is the same figure, possibly
  // inset for its pen, and adding both would double the edges. Outside, the fill goes first so
  // that the outline stays on top.
  void Shape(const QPainterPath& fill, const QPainterPath& outline) {
    if (inPath_) {
      path_.addPath(fill);
      return;
    }
    Fill(fill);
    Stroke(outline);
  }

  // Records may give the corners in either order, whereas Qt needs left below right and top below
  // bottom to build a proper path.
  static QRectF Normal(const TRect& r) {
    return QRectF(QPointF(std::min(r.Left, r.Right), std::min(r.Top, r.Bottom)),
                  QPointF(std::max(r.Left, r.Right), std::max(r.Top, r.Bottom)));
  }

  // For the records with the point count at 24 and the points at 28: pairs of 16-bit values when
  // small, otherwise of 32-bit values. The count is put to Need before it sizes the vector.
  std::vector<QPointF> Points(const TEmfRecord& r, bool small) {
    const std::uint32_t count = r.U32(24);
    r.Need(28, count, small ? 4 : 8);
    std::vector<QPointF> pts(count);
    for (std::uint32_t i = 0; i < count; ++i)
      pts[i] = small ? QPointF(r.I16(28 + 4 * i), r.I16(30 + 4 * i)) : QPointF(r.I32(28 + 8 * i), r.I32(32 + 8 * i));
    return pts;
  }

  void Clip(const QPainterPath& area, bool exclude) {
    State& s = S();
    QPainterPath page;
    page.addRect(page_);
    // With no clip set, the area starts from the meta region, or from the page so that an
    // exclusion has something finite to cut from. Since it can only shrink from there, the clip
    // stays within the meta region, and ApplyTransform needs to set just one of the two.
    const QPainterPath current = s.clipped ? s.clip : s.hasMeta ? s.meta : page;
    // Mapped with the transform of this moment, so a later change of mapping does not move the
    // clip.
    const QPainterPath mapped = PageTransform().map(area);
    s.clip = exclude ? current.subtracted(mapped) : current.intersected(mapped);
    s.clipped = true;
    ApplyTransform();
  }

  void Text(const TEmfRecord& r) {
    // Layout shared by both text records: reference point 36, character count 44, string offset
    // 48, options 52, rectangle 56, offset of the advances 72.
    const QPointF ref(r.I32(36), r.I32(40));
    const std::uint32_t chars = r.U32(44), offString = r.U32(48), options = r.U32(52);
    const TRect rect = r.Rect(56);
    const std::uint32_t offDx = r.U32(72);
    std::u16string text;
    if (r.Type() == emr::EXTTEXTOUTA) {
      r.Need(offString, chars, 1);
      text.resize(chars);
      for (std::uint32_t i = 0; i < chars; ++i) {
        const std::uint8_t c = r.Data()[offString + i];
        text[i] = c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : char16_t(c);
      }
    } else {
      text = r.Utf16(offString, chars);
    }
    std::vector<std::int32_t> dx;
    // Recorded advances win over measured ones, so the text keeps its recorded width even when the
    // font found here is wider or narrower.
    if (offDx != 0 && chars != 0) {
      r.Need(offDx, chars, 4);
      dx.resize(chars);
      for (std::uint32_t i = 0; i < chars; ++i) dx[i] = r.I32(offDx + 4 * i);
    } else {
      dx = MeasureAdvances(S().font, text);
    }
    const State& s = S();
    const QRawFont& raw = RawOf(s.font);
    const double ascent = std::round(raw.ascent()), descent = std::round(raw.descent());
    double width = 0;
    for (std::int32_t d : dx) width += d;
    double x = ref.x(), y = ref.y();
    // TA_CENTER contains the bit of TA_RIGHT, so it has to be tested first and as a whole;
    // TA_BASELINE and TA_BOTTOM below are related the same way. With the reference at 100 and a
    // width of 40, centred text starts at 80 and right-aligned text at 60.
    if ((s.fontAlign & TA_CENTER) == TA_CENTER)
      x -= width / 2;
    else if (s.fontAlign & TA_RIGHT)
      x -= width;
    // From here y is the top of the cell. With the reference at 100, ascent 15 and descent 3,
    // baseline alignment gives 85, bottom alignment 82, and top alignment stays at 100.
    if ((s.fontAlign & TA_BASELINE) == TA_BASELINE)
      y -= ascent;
    else if (s.fontAlign & TA_BOTTOM)
      y -= ascent + descent;

    p_.save();
    // Must come before the rotation: Clip ends in ApplyTransform, which would replace the rotated
    // transform. The clip and the opaque rectangle thus stay upright while the text turns.
    if (options & ETO_CLIPPED) {
      QPainterPath area;
      area.addRect(Normal(rect));
      Clip(area, false);
    }
    if (options & ETO_OPAQUE) p_.fillRect(Normal(rect), s.bkColor);
    if (s.font.Escapement != 0) {
      QTransform t = p_.transform();
      // Escapement counts tenths of a degree counter-clockwise and Qt turns clockwise on a page
      // with y downwards, hence the sign: 900 becomes -90, text running upwards. The pivot is the
      // reference point, not the aligned start of the text.
      p_.setTransform(QTransform().translate(ref.x(), ref.y()).rotate(-s.font.Escapement / 10).translate(-ref.x(), -ref.y()) * t);
    }
    if (s.bkMode == OPAQUE) p_.fillRect(QRectF(x, y, std::ceil(width), ascent + descent), s.bkColor);

    QList<quint32> glyphs;
    QList<QPointF> positions;
    double gx = x;
    const bool glyphIndexes = (options & ETO_GLYPH_INDEX) != 0;
    ForEachCodePoint(text, [&](std::size_t at, int units) {
      // With ETO_GLYPH_INDEX the string already holds glyph numbers, so no lookup is made.
      glyphs.push_back(glyphIndexes ? text[at] : GlyphOf(raw, text, at, units));
      positions.push_back(QPointF(gx, y + ascent));
      // A surrogate pair draws one glyph but owns two advances, so both are added before the next
      // glyph is placed.
      for (int k = 0; k < units; ++k) gx += dx[at + k];
    });
    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    p_.setPen(s.fontColor);
    if (!glyphs.isEmpty()) p_.drawGlyphRun(QPointF(0, 0), run);

    if (s.font.Underline || s.font.StrikeOut) {
      // Line thickness and offset follow from the ascent. For ascent 80, t is 5, so the line is 2
      // thick and lies 5 below the baseline, or 480 >> 4 = 30 above it for strike-out. For ascent
      // 15, t is raised from 0 to 1.
      const int t = std::max(static_cast<int>(ascent) >> 4, 1);
      const double lw = t > 3 ? t / 2 : 1;
      const double base = y + ascent;
      const double ly = s.font.StrikeOut ? base - ((static_cast<int>(ascent) * 6) >> 4) : base + t;
      p_.fillRect(QRectF(x, ly, std::max(0.0, width - 1), lw), s.fontColor);
    }
    p_.restore();
    // Restoring the painter does not touch State, so the clip path is put back by hand. Play then
    // restores the matching flag and hands the clip to the painter again.
    if (options & ETO_CLIPPED) {
      // The clip narrowed for this text only.
      S().clip = savedClip_;
    }
  }

  // A piece of outline drawn from the current position (the -TO records): added to the open
  // path in a bracket, else stroked; the position moves to its end.
  void StrokeFromPosition(QPainterPath& piece) {
    State& s = S();
    if (inPath_) {
      // An empty path has no start of its own, so it is given the current position before the
      // piece is joined on.
      if (path_.elementCount() == 0) path_.moveTo(s.move);
      path_.connectPath(piece);
    } else {
      Stroke(piece);
    }
    s.move = piece.currentPosition();
  }

  // ARC, CHORD, PIE and ARCTO: Box 8, Start 24, End 32.
  void Arc(const TEmfRecord& r) {
    State& s = S();
    const QRectF box = Normal(r.Rect(8));
    const QPointF from(r.I32(24), r.I32(28)), to(r.I32(32), r.I32(36));
    // A direction other than AD_CLOCKWISE is taken as counter-clockwise.
    const bool clockwise = s.arcDirection == AD_CLOCKWISE;
    QPainterPath path;
    switch (r.Type()) {
      case emr::ARCTO:
        // The path begins at the current position, and joining adds the line from there to the
        // start of the arc. The position then moves to the arc's end, which ARC below does not do.
        path.moveTo(s.move);
        AddArc(path, box, from, to, clockwise, true);
        StrokeFromPosition(path);
        break;
      case emr::ARC:
        AddArc(path, box, from, to, clockwise, false);
        Stroke(path);
        break;
      case emr::PIE:
        // Starting at the centre makes the joining line one radius, and closing the figure draws
        // the other. A chord starts on the arc instead, so its closing line is the straight cut.
        path.moveTo(box.center());
        AddArc(path, box, from, to, clockwise, true);
        path.closeSubpath();
        Shape(path, path);
        break;
      default:  // CHORD
        AddArc(path, box, from, to, clockwise, false);
        path.closeSubpath();
        Shape(path, path);
        break;
    }
  }

  // POLYPOLYLINE / POLYPOLYGON: Bounds 8, NumberOfPolys 24, Count 28, the point counts at 32,
  // then the points.
  void PolyPoly(const TEmfRecord& r, bool small, bool polygons) {
    const std::uint32_t polys = r.U32(24), total = r.U32(28);
    r.Need(32, polys, 4);
    // The points follow the counts directly: with 2 polygons they start at 32 + 2 * 4 = 40.
    const std::size_t at = 32 + std::size_t(polys) * 4;
    r.Need(at, total, small ? 4 : 8);
    QPainterPath path;
    // The figures become subpaths of one path, so a polygon inside another can cut a hole
    // according to the fill mode.
    path.setFillRule(FillRuleOf(S().polyFillMode));
    std::size_t next = 0;
    for (std::uint32_t k = 0; k < polys; ++k) {
      const std::uint32_t n = r.U32(32 + 4 * std::size_t(k));
      // The running index does not pass the total, so the subtraction cannot wrap. This keeps the
      // counts together within the points already put to Need.
      if (n > total - next)
        throw EMetafileError("Metafile record at byte " + std::to_string(r.Offset()) + " counts more points than it holds");
      for (std::uint32_t i = 0; i < n; ++i) {
        const std::size_t j = next + i;
        const QPointF p = small ? QPointF(r.I16(at + 4 * j), r.I16(at + 4 * j + 2))
                                : QPointF(r.I32(at + 8 * j), r.I32(at + 8 * j + 4));
        if (i == 0)
          path.moveTo(p);
        else
          path.lineTo(p);
      }
      if (polygons && n > 0) path.closeSubpath();
      next += n;
    }
    if (polygons)
      Shape(path, path);
    else
      Stroke(path);
  }

  // FILLRGN: Bounds 8, RgnDataSize 24, ihBrush 28, then the region: its header (Size 32, Type 36,
  // CountRects 40, RgnSize 44, Bounds 48) and the rectangles from 64.
  void FillRegion(const TEmfRecord& r) {
    const std::uint32_t index = r.U32(28);
    QColor brush;
    bool has = true;
    // Of the stock brushes, white and black paint; another stock index paints nothing.
    if (index & kStockObject) {
      if (index == WHITE_BRUSH)
        brush = Qt::white;
      else if (index == BLACK_BRUSH)
        brush = Qt::black;
      else
        has = false;
    } else {
      const Object& o = Slot(r, index);
      // A slot holding something other than a brush paints nothing, while an index outside the
      // table has already thrown.
      has = o.kind == Kind::Brush && !o.null;
      brush = o.brush;
    }
    const std::uint32_t count = r.U32(40);
    if (count > kMaxRegionRects)
      throw EMetafileError("Metafile region at byte " + std::to_string(r.Offset()) + " holds too many rectangles");
    r.Need(64, count, 16);
    // Comes after the checks, so a malformed region is reported even when there is nothing to
    // paint.
    if (!has) return;
    QPainterPath area;
    for (std::uint32_t i = 0; i < count; ++i) area.addRect(Normal(r.Rect(64 + 16 * std::size_t(i))));
    // Uses the brush named by the record, not the selected one, and paints at once even while a
    // path bracket is open.
    p_.fillPath(area, brush);
  }

  void Play(const TEmfRecord& r) {
    // The top state as the record begins. Setters write to it directly; those that affect mapping
    // or clipping also call ApplyTransform.
    State& s = S();
    switch (r.Type()) {
      case emr::HEADER:
        break;
      case emr::POLYBEZIER:
      case emr::POLYBEZIER16: {
        const auto pts = Points(r, r.Type() == emr::POLYBEZIER16);
        if (pts.empty()) break;
        QPainterPath path(pts[0]);
        // The first point is the start, then each three points make a curve: 7 points give 2
        // curves. Leftover points short of a group are ignored, so the position moves to the end
        // of the last whole curve.
        for (std::size_t i = 1; i + 2 < pts.size(); i += 3) path.cubicTo(pts[i], pts[i + 1], pts[i + 2]);
        Stroke(path);
        s.move = path.currentPosition();
        break;
      }
      case emr::POLYGON:
      case emr::POLYGON16: {
        const auto pts = Points(r, r.Type() == emr::POLYGON16);
        if (pts.empty()) break;
        QPainterPath path;
        path.setFillRule(FillRuleOf(s.polyFillMode));
        path.addPolygon(QPolygonF(QList<QPointF>(pts.begin(), pts.end())));
        path.closeSubpath();
        Shape(path, path);
        break;
      }
      case emr::POLYBEZIERTO:
      case emr::POLYBEZIERTO16:
      case emr::POLYLINETO:
      case emr::POLYLINETO16: {
        const bool small = r.Type() == emr::POLYBEZIERTO16 || r.Type() == emr::POLYLINETO16;
        const auto pts = Points(r, small);
        if (pts.empty()) break;
        QPainterPath path(s.move);
        if (r.Type() == emr::POLYLINETO || r.Type() == emr::POLYLINETO16) {
          for (const QPointF& p : pts) path.lineTo(p);
        } else {
          // The start is the current position, so groups of three begin at index 0, unlike in
          // POLYBEZIER: 6 points give 2 curves.
          for (std::size_t i = 0; i + 2 < pts.size(); i += 3) path.cubicTo(pts[i], pts[i + 1], pts[i + 2]);
        }
        StrokeFromPosition(path);
        break;
      }
      case emr::POLYPOLYLINE:
      case emr::POLYPOLYLINE16:
        PolyPoly(r, r.Type() == emr::POLYPOLYLINE16, false);
        break;
      case emr::POLYPOLYGON:
      case emr::POLYPOLYGON16:
        PolyPoly(r, r.Type() == emr::POLYPOLYGON16, true);
        break;
      case emr::SETPOLYFILLMODE: s.polyFillMode = r.U32(8); break;
      case emr::SETARCDIRECTION: s.arcDirection = r.I32(8); break;
      case emr::ARC:
      case emr::CHORD:
      case emr::PIE:
      case emr::ARCTO:
        Arc(r);
        break;
      case emr::FILLRGN: FillRegion(r); break;
      case emr::SETMETARGN:
        // The clip joins the meta region, and no clip is set any more.
        if (s.clipped) {
          s.meta = s.hasMeta ? s.meta.intersected(s.clip) : s.clip;
          s.hasMeta = true;
          s.clipped = false;
          ApplyTransform();
        }
        break;
      case emr::POLYLINE:
      case emr::POLYLINE16: {
        const auto pts = Points(r, r.Type() == emr::POLYLINE16);
        if (pts.empty()) break;
        QPainterPath path;
        path.addPolygon(QPolygonF(QList<QPointF>(pts.begin(), pts.end())));
        Stroke(path);
        s.move = pts.back();
        break;
      }
      // Extents and origins arrive one record at a time, so the mapping may be half updated
      // between two of them; it counts only for what is drawn afterwards.
      case emr::SETWINDOWEXTEX: s.winSize = QSizeF(r.I32(8), r.I32(12)), ApplyTransform(); break;
      case emr::SETWINDOWORGEX: s.winOrg = QPointF(r.I32(8), r.I32(12)), ApplyTransform(); break;
      case emr::SETVIEWPORTEXTEX: s.viewSize = QSizeF(r.I32(8), r.I32(12)), ApplyTransform(); break;
      case emr::SETVIEWPORTORGEX: s.viewOrg = QPointF(r.I32(8), r.I32(12)), ApplyTransform(); break;
      case emr::SETBKMODE: s.bkMode = r.U32(8); break;
      case emr::SETTEXTALIGN: s.fontAlign = r.U32(8); break;
      case emr::SETTEXTCOLOR: s.fontColor = ColorOf(r.U32(8)); break;
      case emr::SETBKCOLOR: s.bkColor = ColorOf(r.U32(8)); break;
      case emr::OFFSETCLIPRGN:
      case emr::SELECTCLIPPATH:
      case emr::EXTSELECTCLIPRGN:
        s.clipped = false;
        ApplyTransform();
        break;
      case emr::MOVETOEX:
        s.move = QPointF(r.I32(8), r.I32(12));
        // Starts a new figure in the bracket, so the next line is not joined to the previous one.
        if (inPath_) path_.moveTo(s.move);
        break;
      case emr::EXCLUDECLIPRECT:
      case emr::INTERSECTCLIPRECT: {
        QPainterPath area;
        area.addRect(Normal(r.Rect(8)));
        Clip(area, r.Type() == emr::EXCLUDECLIPRECT);
        break;
      }
      case emr::SAVEDC:
        // The bottom state takes one place, which is why the message counts one save fewer than
        // the depth. The check also keeps the stack within its reserved room.
        if (static_cast<int>(stack_.size()) >= kMetafileStateDepth)
          throw EMetafileError("Metafile saves more than " + std::to_string(kMetafileStateDepth - 1) +
                               " drawing states (record at byte " + std::to_string(r.Offset()) + ")");
        stack_.push_back(s);
        break;
      case emr::RESTOREDC:
        // The bottom state is kept, so a restore without a matching save is harmless. After the
        // pop, s refers to a removed entry; ApplyTransform fetches the new top itself.
        if (stack_.size() > 1) stack_.pop_back();
        ApplyTransform();
        break;
      case emr::SETWORLDTRANSFORM:
        if (!Usable(r.XForm(8))) break;
        s.world = XFormOf(r.XForm(8));
        ApplyTransform();
        break;
      case emr::MODIFYWORLDTRANSFORM: {
        if (!Usable(r.XForm(8))) break;
        const QTransform x = XFormOf(r.XForm(8));
        switch (r.U32(32)) {
          case MWT_IDENTITY: s.world = QTransform(); break;
          // The left factor acts on points first. With a world transform that adds 10 and a record
          // that doubles, x = 3 becomes 3 * 2 + 10 = 16 here, but (3 + 10) * 2 = 26 when
          // multiplied on the right.
          case MWT_LEFTMULTIPLY: s.world = x * s.world; break;
          case MWT_RIGHTMULTIPLY: s.world = s.world * x; break;
          case MWT_SET: s.world = x; break;
          default: break;
        }
        ApplyTransform();
        break;
      }
      case emr::SELECTOBJECT: {
        const std::uint32_t index = r.U32(8);
        if (index & kStockObject) {
          switch (index) {
            case WHITE_BRUSH: s.hasBrush = true, s.brush = Qt::white; break;
            case BLACK_BRUSH: s.hasBrush = true, s.brush = Qt::black; break;
            case NULL_BRUSH: s.hasBrush = false; break;
            case WHITE_PEN: s.hasPen = true, s.pen = QPen(Qt::white); break;
            case BLACK_PEN: s.hasPen = true, s.pen = QPen(Qt::black); break;
            case NULL_PEN: s.hasPen = false; break;
            default: break;
          }
          break;
        }
        // The object's values are copied into the state, so deleting or replacing the slot later
        // leaves the selected pen, brush or font as it was.
        const Object& o = Slot(r, index);
        if (o.kind == Kind::Pen) s.hasPen = !o.null, s.pen = o.pen;
        if (o.kind == Kind::Brush) s.hasBrush = !o.null, s.brush = o.brush;
        if (o.kind == Kind::Font) s.font = o.font;
        break;
      }
      case emr::CREATEPEN: {
        Object& o = Slot(r, r.U32(8));
        const std::uint32_t style = r.U32(12);
        o = Object{Kind::Pen, (style & 0x0F) == PS_NULL, PenOf(style, r.I32(16), r.U32(24)), {}, {}};
        break;
      }
      case emr::EXTCREATEPEN: {
        // ihPen 8, then LogPenEx at 28: PenStyle 28, Width 32, BrushStyle 36, Color 40.
        Object& o = Slot(r, r.U32(8));
        const std::uint32_t style = r.U32(28);
        const bool null = (style & 0x0F) == PS_NULL || r.U32(36) == BS_NULL;
        o = Object{Kind::Pen, null, PenOf(style, r.I32(32), r.U32(40)), {}, {}};
        break;
      }
      case emr::CREATEBRUSHINDIRECT: {
        Object& o = Slot(r, r.U32(8));
        o = Object{Kind::Brush, r.U32(12) == BS_NULL, {}, ColorOf(r.U32(16)), {}};
        break;
      }
      case emr::EXTCREATEFONTINDIRECTW: {
        Object& o = Slot(r, r.U32(8));
        o = Object{Kind::Font, false, {}, {}, r.LogFont(12)};
        break;
      }
      case emr::DELETEOBJECT:
        // Stock objects have no slot, so deleting one is ignored. An emptied slot can be filled
        // again by a create record.
        if (!(r.U32(8) & kStockObject)) Slot(r, r.U32(8)) = Object{};
        break;
      case emr::ELLIPSE:
      case emr::RECTANGLE: {
        const QRectF box = Normal(r.Rect(8));
        const double pw = s.hasPen ? std::max(1.0, s.pen.widthF()) : 0;
        QPainterPath fill, outline;
        // The outline is inset by half the pen so that the stroke stays inside the box, and
        // shifted back by the half pixel Stroke will add. For a box from 0 to 100 and a pen 4
        // wide, the line runs at 2 and 98 and covers 0 to 4 and 96 to 100.
        const QRectF inner = box.adjusted(pw / 2, pw / 2, -pw / 2, -pw / 2).translated(-0.5, -0.5);
        if (r.Type() == emr::RECTANGLE) {
          fill.addRect(box);
          outline.addRect(inner);
        } else {
          fill.addEllipse(box);
          outline.addEllipse(inner);
        }
        Shape(fill, outline);
        break;
      }
      case emr::ROUNDRECT: {
        const QRectF box = Normal(r.Rect(8));
        QPainterPath path;
        // The record holds the full width and height of the corner ellipse, while Qt takes radii,
        // hence the halves.
        path.addRoundedRect(box, r.I32(24) / 2.0, r.I32(28) / 2.0);
        Shape(path, path.translated(-0.5, -0.5));
        break;
      }
      case emr::LINETO: {
        const QPointF to(r.I32(8), r.I32(12));
        if (inPath_) {
          if (path_.elementCount() == 0) path_.moveTo(s.move);
          path_.lineTo(to);
        } else {
          QPainterPath path(s.move);
          path.lineTo(to);
          Stroke(path);
        }
        s.move = to;
        break;
      }
      case emr::BITBLT:
      case emr::STRETCHBLT:
      case emr::TRANSPARENTBLT: {
        // Destination 24 to 39, raster operation or transparent colour 40, source origin 44,
        // header offset and size 84 and 88, bits offset and size 92 and 96, source extents 100
        // (not in BITBLT).
        const QRectF dst(r.I32(24), r.I32(28), r.I32(32), r.I32(36));
        const std::uint32_t cbBmi = r.U32(88);
        if (cbBmi == 0) {
          // Without a bitmap the record can still be a pattern fill. The field at 40 is a colour
          // in TRANSPARENTBLT, so it is not compared with PATCOPY there.
          if (r.Type() != emr::TRANSPARENTBLT && r.U32(40) == PATCOPY && s.hasBrush)
            p_.fillRect(dst.normalized(), s.brush);
          break;
        }
        QImage img = DibImage(r, r.U32(84), cbBmi, r.U32(92), r.U32(96));
        if (img.isNull()) break;
        // TRANSPARENTBLT leaves out the pixels of the colour in place of the raster operation.
        if (r.Type() == emr::TRANSPARENTBLT) img = WithoutColour(img, r.U32(40));
        // BITBLT does not scale, so its source takes the destination's size.
        const QRectF src = r.Type() != emr::BITBLT
                               ? QRectF(r.I32(44), r.I32(48), r.I32(100), r.I32(104))
                               : QRectF(r.I32(44), r.I32(48), dst.width(), dst.height());
        DrawImage(dst, img, src);
        break;
      }
      case emr::STRETCHDIBITS: {
        const QImage img = DibImage(r, r.U32(48), r.U32(52), r.U32(56), r.U32(60));
        if (img.isNull()) break;
        // The destination size sits at 72, apart from its origin at 24, with the source rectangle
        // and the bitmap offsets in between.
        const QRectF dst(r.I32(24), r.I32(28), r.I32(72), r.I32(76));
        const QRectF src(r.I32(32), r.I32(36), r.I32(40), r.I32(44));
        DrawImage(dst, img, src);
        break;
      }
      case emr::BEGINPATH:
        inPath_ = true;
        path_ = QPainterPath();
        // The figure starts at the current position, so a bracket may open with a line or curve
        // without a preceding move.
        path_.moveTo(s.move);
        break;
      case emr::ENDPATH:
        // The collected path is kept for the fill or stroke record that follows; ABORTPATH is what
        // throws it away.
        inPath_ = false;
        break;
      case emr::CLOSEFIGURE:
        if (inPath_) path_.closeSubpath();
        break;
      case emr::ABORTPATH:
        inPath_ = false;
        path_ = QPainterPath();
        break;
      case emr::FILLPATH:
      case emr::STROKEANDFILLPATH:
      case emr::STROKEPATH:
        // The fill mode in force now counts, not the one set while the path was collected. Filling
        // comes before stroking so that the outline stays visible, and the path is used up
        // afterwards.
        path_.setFillRule(FillRuleOf(s.polyFillMode));
        if (r.Type() != emr::STROKEPATH) Fill(path_);
        if (r.Type() != emr::FILLPATH) Stroke(path_);
        path_ = QPainterPath();
        break;
      case emr::EXTTEXTOUTA:
      case emr::EXTTEXTOUTW:
        // Taken before Text, which may narrow the clip and set the flag. Both halves must go back
        // before ApplyTransform, or the painter would keep the text's rectangle as clip for later
        // records.
        savedClip_ = s.clip;
        savedClipped_ = s.clipped;
        Text(r);
        if (r.U32(52) & ETO_CLIPPED) {
          S().clipped = savedClipped_;
          ApplyTransform();
        }
        break;
      default:
        break;  // records the report never writes are skipped
    }
  }

  TEmfReader reader_;
  QPainter& p_;
  // Page pixels to the destination. It is set as the painter's world transform, not combined with
  // one set earlier.
  QTransform destMap_;
  // The page frame in page pixels, the starting area for the first clip.
  QRectF page_;
  // Sized once in the constructor, so references handed out by Slot stay valid.
  std::vector<Object> table_;
  std::vector<State> stack_;
  bool inPath_ = false;
  QPainterPath path_;
  QPainterPath savedClip_;
  bool savedClipped_ = false;
};

}  // namespace

bool DibToBitmap(const TEmfRecord& r, std::uint32_t offBmi, std::uint32_t cbBmi, std::uint32_t offBits,
                 std::uint32_t cbBits, const TRect& src, bool flip, TBitmap& out) {
  QImage img = DibImage(r, offBmi, cbBmi, offBits, cbBits);
  if (img.isNull()) return false;
  // The source corners may come in either order and their far edge is exclusive, while QRect
  // includes its second corner, hence the -1: 0 to 10 becomes 0 to 9, ten pixels. The part is then
  // cut to the picture.
  const QRect part = QRect(QPoint(std::min(src.Left, src.Right), std::min(src.Top, src.Bottom)),
                           QPoint(std::max(src.Left, src.Right) - 1, std::max(src.Top, src.Bottom) - 1))
                         .intersected(img.rect());
  // On this and the earlier false return the output bitmap is left untouched.
  if (part.isEmpty()) return false;
  img = img.copy(part);
  if (flip) img = img.mirrored(false, true);
  out.SetSize(img.width(), img.height());
  // Converted to the format the bitmap has after SetSize, so its pixel format does not depend on
  // the source.
  out.Image() = img.convertToFormat(out.Image().format());
  return true;
}

void PlayMetafile(const TMetafile& mf, QPainter& painter, const QRectF& dest, const TPlayOptions& options) {
  painter.save();
  try {
    // Building the player already changes the painter, so it belongs inside the try. A malformed
    // record thus reaches the caller as an exception with this function's save undone.
    Player(mf, painter, dest, options).Run();
  } catch (...) {
    painter.restore();
    throw;
  }
  painter.restore();
}

void PlayMetafile(const TMetafile& mf, TBitmap& bitmap, const TRect& dest, const TPlayOptions& options) {
  // A null image cannot be painted on, so nothing is played and no error is raised.
  if (bitmap.Image().isNull()) return;
  QPainter p(&bitmap.Image());
  PlayMetafile(mf, p, QRectF(dest.Left, dest.Top, dest.Width(), dest.Height()), options);
}

}  // namespace platform
