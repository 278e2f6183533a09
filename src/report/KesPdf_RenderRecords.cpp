// The renderer's record dispatch: each metafile record becomes PDF operators on the canvas
// (record layouts of [MS-EMF] section 2.3; offsets count from the record's start).
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "report/KesPdf_Render.h"
#include "report/KesPdf_internal.h"

namespace kes {

namespace {

// Arc direction clockwise ([MS-EMF] 2.1.2).
constexpr std::int32_t AD_CLOCKWISE = 2;
// Region mode copy ([MS-EMF] 2.1.29).
constexpr std::uint32_t RGN_COPY = 5;
// A text or background colour that is no colour; taken as black.
constexpr std::uint32_t kInvalidColor = 0x1FFFFFFF;
// Point types of POLYDRAW ([MS-EMF] 2.1.26): close-figure bit, line, curve, move.
constexpr std::uint8_t PT_CLOSEFIGURE = 1, PT_LINETO = 2, PT_BEZIERTO = 4, PT_MOVETO = 6;
// Miter limits at or below this are not written.
constexpr float kMinMiterLimit = 0.1f;
// The pen style bits EXTCREATEPEN keeps: dash pattern and end cap.
constexpr std::uint32_t kExtPenStyleMask = 0xF0F;
// TRANSPARENTBLT's colour that leaves every pixel drawn.
constexpr std::uint32_t kNoTransparentColor = 0xFFFFFFFF;
// Gradient modes ([MS-EMF] 2.1.15): rectangles horizontal 0 and vertical 1, triangles 2.
constexpr std::uint32_t GRADIENT_FILL_TRIANGLE = 2;


// Only the one invalid value becomes 0; every other colour passes through with all its bits, high
// byte included.
std::uint32_t ColorOrBlack(std::uint32_t c) { return c == kInvalidColor ? 0 : c; }

}  // namespace

// Writes the pending move at most once. Moved means that the path being built already starts at
// Position, so code that changes Position without writing a move must clear the flag, or the next
// line would start from the old point.
void TPdfEnum::MoveToCurrent() {
  TPdfEnumState& s = DCur();
  if (s.Moved) return;
  Canvas.MoveToI(s.Position.X, s.Position.Y);
  s.Moved = true;
}

// A null pen still has to end the path: segments left open would be painted by the next operator.
// NewPath leaves FNewPath set, the sign of an open path bracket, so the flag is cleared afterwards
// in both cases.
void TPdfEnum::StrokeOrEndPath() {
  if (DCur().pen.null)
    Canvas.NewPath();
  else
    Canvas.Stroke();
  Canvas.FNewPath = false;
}

// Last step of the curve and line records that end at a new Position. Moved is cleared in either
// case, so that the next segment writes its own start. Inside BEGINPATH..ENDPATH nothing is
// painted here: the segments stay in the path until a fill or stroke record uses them.
void TPdfEnum::CloseOff() {
  TPdfEnumState& s = DCur();
  s.Moved = false;
  if (Canvas.FNewPath) return;
  StrokeOrEndPath();
}

// POLY* records: Bounds 8, Count 24, points at 28 (POINTL, or POINTS in the 16-bit forms).
void TPdfEnum::PolyPoints(const platform::TEmfRecord& R, bool Small, std::vector<platform::TPoint>& Pts) const {
  const std::uint32_t count = R.U32(24);
  // The count is checked against the record before the vector is sized, so a damaged count is
  // caught before it can ask for a huge allocation. Three points in the 16-bit form take bytes 28
  // to 39, in the 32-bit form 28 to 51.
  R.Need(28, count, Small ? 4 : 8);
  Pts.resize(count);
  for (std::uint32_t i = 0; i < count; ++i)
    Pts[i] = Small ? platform::TPoint{R.I16(28 + 4 * i), R.I16(30 + 4 * i)}
                   : platform::TPoint{R.I32(28 + 8 * i), R.I32(32 + 8 * i)};
}

// POLYPOLYLINE / POLYPOLYGON: Bounds 8, NumberOfPolys 24, Count 28, the point counts at 32, then
// the points.
void TPdfEnum::PolyPoly(const platform::TEmfRecord& R, bool Small, bool Polygons) {
  const std::uint32_t polys = R.U32(24), total = R.U32(28);
  R.Need(32, polys, 4);
  // The points start after the count table: with two polys at = 32 + 2 * 4 = 40, and in the 16-bit
  // form the point with index 3 is read at 40 + 12 = 52.
  const std::size_t at = 32 + std::size_t(polys) * 4;
  R.Need(at, total, Small ? 4 : 8);
  // Takes a flat index over the points of all polys together, not one within the current poly. The
  // range was checked as a whole above, so callers only have to keep the index below total.
  auto point = [&](std::size_t i) {
    return Small ? platform::TPoint{R.I16(at + 4 * i), R.I16(at + 4 * i + 2)}
                 : platform::TPoint{R.I32(at + 8 * i), R.I32(at + 8 * i + 4)};
  };
  TPdfEnumState& s = DCur();
  NeedBrushAndPen();
  // Kept because NewPath sets the flag. Within an open path bracket NewPath must not be called at
  // all, as it would end the path collected so far; the figures are added to it instead.
  const bool inPath = Canvas.FNewPath;
  if (!inPath) Canvas.NewPath();
  std::size_t next = 0;
  for (std::uint32_t p = 0; p < polys; ++p) {
    const std::uint32_t n = R.U32(32 + 4 * std::size_t(p));
    // Compared by subtraction so that the sum cannot overflow; next never exceeds total, so the
    // difference cannot wrap either. With total 5 and next 3, a count of 3 is more than the 2
    // points left and throws.
    if (n > total - next) throw platform::EMetafileError("Metafile record at byte " + std::to_string(R.Offset()) +
                                                         " counts more points than it holds");
    // An empty poly draws nothing and leaves Position alone. Without this test a trailing one
    // would read a point past the end, and n - 1 would wrap.
    if (n == 0) continue;
    const platform::TPoint first = point(next);
    Canvas.MoveToI(first.X, first.Y);
    for (std::uint32_t k = 1; k < n; ++k) {
      const platform::TPoint q = point(next + k);
      Canvas.LineToI(q.X, q.Y);
    }
    // The current position is the last recorded point, also for a polygon, whose closing line back
    // to the first point does not count.
    s.Position = point(next + n - 1);
    if (Polygons) Canvas.LineToI(first.X, first.Y);
    next += n;
  }
  s.Moved = false;
  // Puts the flag back as it was on entry, undoing what NewPath set. In a path bracket the method
  // ends here and leaves painting to the later path record; otherwise all the figures are painted
  // in one go, so overlapping polygons follow the fill mode together.
  Canvas.FNewPath = inPath;
  if (inPath) return;
  if (Polygons)
    FlushPenBrush(s.PolyFillMode == 1);
  else
    StrokeOrEndPath();
}

// POLYDRAW: Bounds 8, Count 24, the points at 28, then one type byte per point.
void TPdfEnum::PolyDraw(const platform::TEmfRecord& R, bool Small) {
  std::vector<platform::TPoint> pts;
  PolyPoints(R, Small, pts);
  // The type bytes follow the points directly: three 16-bit points end at 28 + 12 = 40, so their
  // types are bytes 40 to 42.
  const std::size_t types = 28 + pts.size() * (Small ? 4 : 8);
  R.Need(types, pts.size(), 1);
  TPdfEnumState& s = DCur();
  NeedPen();
  if (!Canvas.FNewPath) MoveToCurrent();
  // Where a close bit draws back to. It begins as the current position and is replaced by each
  // move, so every figure closes on its own first point.
  platform::TPoint start = s.Position;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const std::uint8_t t = R.U8(types + i);
    // The close bit is split off before the type is compared: 3 is a line that closes its figure,
    // 5 a curve point with the same bit.
    bool close = (t & PT_CLOSEFIGURE) != 0;
    switch (t & ~PT_CLOSEFIGURE) {
      case PT_LINETO: Canvas.LineToI(pts[i].X, pts[i].Y); break;
      case PT_BEZIERTO:
        // A curve needs three points. With five points and i at 3 only two are left, so drawing
        // stops: i is set to the size, the continue goes through ++i, and the loop condition
        // fails.
        if (i + 2 >= pts.size()) {
          i = pts.size();
          continue;
        }
        Canvas.CurveToCI(pts[i].X, pts[i].Y, pts[i + 1].X, pts[i + 1].Y, pts[i + 2].X, pts[i + 2].Y);
        // For a curve the bit that counts is on its end point, the third of the group, so the
        // value read from the first point is replaced.
        close = (R.U8(types + i + 2) & PT_CLOSEFIGURE) != 0;
        // Two steps here and one from the loop header pass over the whole group of three.
        i += 2;
        break;
      case PT_MOVETO:
        Canvas.MoveToI(pts[i].X, pts[i].Y);
        start = pts[i];
        close = false;
        break;
      // An unknown type ends the drawing of this record the same way; what was written before it
      // is kept and still painted by CloseOff.
      default: i = pts.size(); continue;
    }
    if (close) Canvas.LineToI(start.X, start.Y);
  }
  if (!pts.empty()) s.Position = pts.back();
  CloseOff();
}

// GRADIENTFILL: Bounds 8, nVer 24, nTri 28, ulMode 32, then TRIVERTEX entries (x, y, then 16-bit
// red, green, blue, alpha: 16 bytes) and the GRADIENT_RECT (2 x u32) or GRADIENT_TRIANGLE
// (3 x u32) entries.
void TPdfEnum::Gradient(const platform::TEmfRecord& R) {
  const std::uint32_t nVer = R.U32(24), nTri = R.U32(28), mode = R.U32(32);
  if (nTri == 0) return;
  R.Need(36, nVer, 16);
  const std::size_t at = 36 + std::size_t(nVer) * 16;
  // Entry size in bytes: three 32-bit vertex indices for a triangle, two for a rectangle.
  const std::size_t width = mode == GRADIENT_FILL_TRIANGLE ? 12 : 8;
  R.Need(at, nTri, width);
  // Turns a vertex index into the byte offset of its TRIVERTEX, so index 2 gives 36 + 32 = 68. The
  // indices are record data and are checked one by one, since the Need calls only cover the tables
  // themselves.
  auto vertex = [&](std::uint32_t v) -> std::size_t {
    if (v >= nVer)
      throw platform::EMetafileError("Metafile gradient at byte " + std::to_string(R.Offset()) +
                                     " names a vertex it does not hold");
    return 36 + std::size_t(v) * 16;
  };
  FlushLine();
  Canvas.NewPath();
  Canvas.FNewPath = false;
  for (std::uint32_t i = 0; i < nTri; ++i) {
    const std::size_t e = at + i * width;
    if (mode == GRADIENT_FILL_TRIANGLE) {
      const std::size_t a = vertex(R.U32(e)), b = vertex(R.U32(e + 4)), c = vertex(R.U32(e + 8));
      // The triangle gets one flat colour, that of its first vertex. Each 16-bit channel keeps its
      // high byte, with red lowest: red 0xFF00, green 0x8000 and blue 0 give 0x0080FF. Alpha is
      // not read. As the colour can change per entry, each entry is filled separately.
      SetFillColor(std::uint32_t(R.U16(a + 8) >> 8) | std::uint32_t(R.U16(a + 10) >> 8) << 8 |
                   std::uint32_t(R.U16(a + 12) >> 8) << 16);
      Canvas.MoveToI(R.I32(a), R.I32(a + 4));
      Canvas.LineToI(R.I32(b), R.I32(b + 4));
      Canvas.LineToI(R.I32(c), R.I32(c + 4));
      Canvas.LineToI(R.I32(a), R.I32(a + 4));
    } else {
      const std::size_t a = vertex(R.U32(e)), b = vertex(R.U32(e + 4));
      const int x1 = R.I32(a), y1 = R.I32(a + 4), x2 = R.I32(b), y2 = R.I32(b + 4);
      Canvas.MoveToI(x1, y1);
      Canvas.LineToI(x2, y1);
      Canvas.LineToI(x2, y2);
      Canvas.LineToI(x1, y2);
    }
    Canvas.Closepath();
    Canvas.Fill();
  }
}

namespace {

// A box of pixels from a corner and a size as 64-bit sums, kept inside the 32-bit range.
platform::TRect BoxAt(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
  // Half the range is the limit so that the width or height of the result still fits an int: the
  // extremes are 1073741823 and -1073741824, which differ by exactly INT32_MAX. A negative size
  // puts the second corner before the first, hence NormalizeRect.
  auto c = [](std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); };
  return NormalizeRect({c(x), c(y), c(x + w), c(y + h)});
}

}  // namespace

// BITBLT / STRETCHBLT / TRANSPARENTBLT: Bounds 8, xDest 24, yDest 28, cxDest 32, cyDest 36, ROP
// (TRANSPARENTBLT: the transparent colour) 40, xSrc 44, ySrc 48, XformSrc 52, BkColorSrc 76,
// UsageSrc 80, offBmiSrc 84, cbBmiSrc 88, offBitsSrc 92, cbBitsSrc 96, then (not BITBLT) cxSrc
// 100, cySrc 104. STRETCHDIBITS: Bounds 8, xDest 24, yDest 28, xSrc 32, ySrc 36, cxSrc 40,
// cySrc 44, offBmiSrc 48, cbBmiSrc 52, offBitsSrc 56, cbBitsSrc 60, UsageSrc 64, ROP 68, cxDest
// 72, cyDest 76.
void TPdfEnum::DrawBitmap(const platform::TEmfRecord& R, std::uint32_t Type) {
  namespace emr = platform::emr;
  const TPdfEnumState& s = DCur();
  platform::TRect dest, src;
  std::uint32_t offBmi, cbBmi, offBits, cbBits;
  bool flip = false;
  if (Type == emr::STRETCHDIBITS) {
    dest = BoxAt(R.I32(24), R.I32(28), R.I32(72), R.I32(76));
    src = BoxAt(R.I32(32), R.I32(36), R.I32(40), R.I32(44));
    offBmi = R.U32(48), cbBmi = R.U32(52), offBits = R.U32(56), cbBits = R.U32(60);
    // A negative vertical scale in the world transform turns the picture over. Only STRETCHDIBITS
    // passes this on; the other blits leave flip false.
    flip = s.WorldTransform.M22 < 0;
  } else {
    const std::int32_t cx = R.I32(32), cy = R.I32(36);
    dest = BoxAt(R.I32(24), R.I32(28), cx, cy);
    offBmi = R.U32(84), cbBmi = R.U32(88), offBits = R.U32(92), cbBits = R.U32(96);
    // Offset 40 is compared with PATCOPY only for the types that keep a raster operation there; in
    // TRANSPARENTBLT it is a colour. Any other blit without a source draws nothing.
    if (cbBmi == 0) {
      // No source: a pattern blit paints the box with the brush.
      if (Type != emr::TRANSPARENTBLT && R.U32(40) == platform::PATCOPY && !s.brush.null) {
        FlushLine();
        SetFillColor(s.brush.color);
        const TPdfRect r = RectOf(dest);
        Canvas.Rectangle(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
        Canvas.Fill();
        Canvas.FNewPath = false;
      }
      return;
    }
    const platform::TXForm x = R.XForm(52);
    // BITBLT has no source size fields, as it never scales, so the destination size stands in for
    // them and offsets 100 and 104 are not read.
    const double ws = Type == emr::BITBLT ? cx : R.I32(100), hs = Type == emr::BITBLT ? cy : R.I32(104);
    // Makes a double fit for integer use: infinities and NaN become 0, the rest is limited to a
    // thousand million either way and cut towards zero. Converting an out-of-range double directly
    // would be undefined behaviour.
    auto whole = [](double v) { return std::isfinite(v) ? static_cast<std::int64_t>(std::clamp(v, -1e9, 1e9)) : 0; };
    // Only the scale and offset of the source transform are used: a source width of 100 with M11 =
    // 2 covers 200 bitmap pixels.
    src = BoxAt(whole(R.I32(44) + x.Dx), whole(R.I32(48) + x.Dy), whole(ws * x.M11), whole(hs * x.M22));
  }
  platform::TBitmap bmp;
  // Decoding comes before FlushLine and any other canvas call, so a bitmap that yields nothing
  // leaves the canvas as it was.
  if (!platform::DibToBitmap(R, offBmi, cbBmi, offBits, cbBits, src, flip, bmp)) return;
  // TRANSPARENTBLT's colour (in place of the raster operation) becomes the image's mask.
  if (Type == emr::TRANSPARENTBLT) {
    const std::uint32_t key = R.U32(40);
    if (key != kNoTransparentColor) {
      bmp.Transparent = true;
      bmp.SetTransparentColor(platform::ColorToRGB(key));
    }
  }
  FlushLine();
  const TPdfBox box = BoxOf(dest);
  const TPdfBox clip = GetClipRect();
  if (clip.Width > 0 && clip.Height > 0)
    Canvas.Doc()->CreateOrGetImage(&bmp, &box, &clip);
  else
    Canvas.Doc()->CreateOrGetImage(&bmp, &box, nullptr);
  Canvas.FNewPath = false;
}

void TPdfEnum::EnumEMFFunc(const platform::TEmfRecord& R) {
  namespace emr = platform::emr;
  TPdfEnumState& s = DCur();
  const std::uint32_t type = R.Type();
  switch (type) {
    case emr::HEADER: {
      // The table has at least one entry because index 0 is reserved: the create records refuse
      // it. With a handle count of 4 the usable indices are 1 to 3. Assigning also drops the
      // objects of an earlier metafile.
      obj.assign(std::max<std::uint32_t>(1, R.U16(56)), TPdfEnumObject{});
      s.WinOrg = {};
      s.ViewOrg = {};
      s.ArcDirection = 1;
      s.WorldTransform = platform::TXForm{};
      fInitTransformMatrix = platform::TXForm{};
      // Called with no transform after the stored origins and transforms are reset, so that the
      // mapping is worked out from the fresh values. The window, viewport and map mode records use
      // the same call after storing theirs.
      ScaleMatrix(nullptr, 0);
      InitMetaRgn(R.Rect(8));
      break;
    }
    case emr::POLYBEZIER:
    case emr::POLYBEZIER16: {
      std::vector<platform::TPoint> pts;
      PolyPoints(R, type == emr::POLYBEZIER16, pts);
      if (pts.empty()) break;
      NeedPen();
      Canvas.MoveToI(pts[0].X, pts[0].Y);
      // The first point is the start, then each three points make a curve: 7 points give two
      // curves, at i = 1 and i = 4. An incomplete group at the end is not drawn.
      for (std::size_t i = 1; i + 2 < pts.size(); i += 3)
        Canvas.CurveToCI(pts[i].X, pts[i].Y, pts[i + 1].X, pts[i + 1].Y, pts[i + 2].X, pts[i + 2].Y);
      s.Position = pts.back();
      CloseOff();
      break;
    }
    case emr::POLYGON:
    case emr::POLYGON16:
    case emr::POLYLINE:
    case emr::POLYLINE16: {
      if (s.pen.null && s.brush.null) break;
      std::vector<platform::TPoint> pts;
      PolyPoints(R, type == emr::POLYGON16 || type == emr::POLYLINE16, pts);
      if (pts.empty()) break;
      const bool polygon = type == emr::POLYGON || type == emr::POLYGON16;
      if (polygon)
        NeedBrushAndPen();
      else
        NeedPen();
      // The figure starts at its own first point, so unlike the ...TO records it needs no move to
      // the current position.
      Canvas.MoveToI(pts[0].X, pts[0].Y);
      for (std::size_t i = 1; i < pts.size(); ++i) Canvas.LineToI(pts[i].X, pts[i].Y);
      s.Position = pts.back();
      s.Moved = false;
      if (polygon) {
        Canvas.Closepath();
        // A polygon that crosses itself is filled as the fill mode says: even-odd in the
        // alternate mode (the default), as the page shows on screen.
        FlushPenBrush(s.PolyFillMode == 1);
      } else if (!Canvas.FNewPath) {
        StrokeOrEndPath();
      }
      break;
    }
    case emr::POLYBEZIERTO:
    case emr::POLYBEZIERTO16:
    case emr::POLYLINETO:
    case emr::POLYLINETO16: {
      std::vector<platform::TPoint> pts;
      PolyPoints(R, type == emr::POLYBEZIERTO16 || type == emr::POLYLINETO16, pts);
      if (pts.empty()) break;
      NeedPen();
      if (!Canvas.FNewPath) MoveToCurrent();
      if (type == emr::POLYLINETO || type == emr::POLYLINETO16) {
        for (const platform::TPoint& p : pts) Canvas.LineToI(p.X, p.Y);
      } else {
        // Counts from 0, not from 1 as in POLYBEZIER, because the current position is the start of
        // the first curve: 6 points are two full curves.
        for (std::size_t i = 0; i + 2 < pts.size(); i += 3)
          Canvas.CurveToCI(pts[i].X, pts[i].Y, pts[i + 1].X, pts[i + 1].Y, pts[i + 2].X, pts[i + 2].Y);
      }
      s.Position = pts.back();
      CloseOff();
      break;
    }
    case emr::POLYPOLYLINE:
    case emr::POLYPOLYLINE16:
      PolyPoly(R, type == emr::POLYPOLYLINE16, false);
      break;
    case emr::POLYPOLYGON:
    case emr::POLYPOLYGON16:
      PolyPoly(R, type == emr::POLYPOLYGON16, true);
      break;
    case emr::SETWINDOWEXTEX:
      s.WinSize = {R.I32(8), R.I32(12)};
      ScaleMatrix(nullptr, 0);
      break;
    case emr::SETWINDOWORGEX:
      s.WinOrg = R.Point(8);
      ScaleMatrix(nullptr, 0);
      break;
    case emr::SETVIEWPORTEXTEX:
      s.ViewSize = {R.I32(8), R.I32(12)};
      ScaleMatrix(nullptr, 0);
      break;
    case emr::SETVIEWPORTORGEX:
      s.ViewOrg = R.Point(8);
      ScaleMatrix(nullptr, 0);
      break;
    case emr::SETPIXELV: {
      // EMR_SETPIXELV: Pixel 8, Color 16.
      const platform::TPoint p = R.Point(8);
      const std::uint32_t color = R.U32(16);
      FlushLine();
      // The pixel is drawn with its own colour and width, so the remembered pen values are saved
      // here and put back below; later records compare with them to decide what to write.
      const std::int32_t oldColor = fStrokeColor;
      const float oldWidth = fPenWidth;
      SetStrokeColor(color);
      Canvas.SetLineWidth(Canvas.FWorldFactorX * Canvas.FDevScaleX * Canvas.FFactorX);
      // A pixel is a tiny square of 0.01 stroked with a line as wide as one logical unit, so the
      // line width, not the square, gives the dot its size.
      Canvas.Rectangle(Canvas.I2X(p.X), Canvas.I2Y(p.Y), 0.01, 0.01);
      Canvas.Stroke();
      // A negative value means that the colour in force is not known. There is nothing to restore
      // then, and the field goes back to -1 so that the next user writes its colour.
      if (oldColor >= 0)
        SetStrokeColor(static_cast<std::uint32_t>(oldColor));
      else
        fStrokeColor = -1;
      if (oldWidth >= 0)
        Canvas.SetLineWidth(oldWidth);
      // SetLineWidth on the canvas goes past fPenWidth, so the field is set to match what was
      // restored, or to the unknown value it had.
      fPenWidth = oldWidth;
      s.Position = p;
      s.Moved = false;
      break;
    }
    case emr::SETMAPMODE:
      s.MappingMode = R.I32(8);
      ScaleMatrix(nullptr, 0);
      break;
    case emr::SETBKMODE: s.font.BkMode = R.U32(8); break;
    case emr::SETPOLYFILLMODE: s.PolyFillMode = R.I32(8); break;
    case emr::SETSTRETCHBLTMODE: s.StretchBltMode = R.I32(8); break;
    case emr::SETTEXTALIGN: s.font.align = R.U32(8); break;
    case emr::SETARCDIRECTION: s.ArcDirection = R.I32(8); break;
    case emr::SETTEXTCOLOR: s.font.color = ColorOrBlack(R.U32(8)); break;
    case emr::SETBKCOLOR: s.font.BkColor = ColorOrBlack(R.U32(8)); break;
    case emr::MOVETOEX:
      s.Position = R.Point(8);
      // In an open path the move has to be written now, since it begins a new figure there.
      // Outside one it waits for the first line, so that a run of moves writes nothing.
      if (Canvas.FNewPath) {
        Canvas.MoveToI(s.Position.X, s.Position.Y);
        s.Moved = true;
      } else {
        s.Moved = false;
      }
      break;
    case emr::SETMETARGN:
      // The clip is merged into the meta region first and dropped only then; cleared earlier, it
      // would no longer narrow anything. Without a clip the meta region stays as it is.
      if (!s.ClipRgnNull) {
        s.MetaRgn = IntersectClipRect(s.ClipRgn, s.MetaRgn);
        s.ClipRgn = TPdfBox{};
        s.ClipRgnNull = true;
      }
      break;
    case emr::INTERSECTCLIPRECT:
      // The box narrows the clip in force (the meta region when none is set) and is a clip from
      // then on.
      s.ClipRgn = IntersectClipRect(BoxOf(NormalizeRect(R.Rect(8))), GetClipRect());
      s.ClipRgnNull = false;
      break;
    case emr::SAVEDC: SaveDC(R); break;
    case emr::RESTOREDC:
      RestoreDC(R);
      // The restored state brings back its own origins, extents and transform, so the mapping has
      // to be worked out again from them.
      ScaleMatrix(nullptr, 0);
      break;
    case emr::SETWORLDTRANSFORM: {
      const platform::TXForm x = R.XForm(8);
      ScaleMatrix(&x, platform::MWT_SET);
      break;
    }
    case emr::MODIFYWORLDTRANSFORM: {
      const platform::TXForm x = R.XForm(8);
      // The mode follows the transform: six 4-byte floats from offset 8 end at 32.
      ScaleMatrix(&x, R.U32(32));
      break;
    }
    case emr::SELECTOBJECT: SelectObjectFromIndex(R.U32(8)); break;
    case emr::CREATEPEN:
    case emr::EXTCREATEPEN: {
      const std::uint32_t index = R.U32(8);
      if (index == 0 || index >= obj.size())
        throw platform::EMetafileError("Metafile creates object " + std::to_string(index) +
                                       " outside its table of " + std::to_string(obj.size()));
      TPdfEnumObject o;
      o.kind = TPdfEnumObjectKind::Pen;
      // The two records differ in layout after the index. For EXTCREATEPEN the mask removes the
      // pen type and join bits: a style of 0x11201 becomes 0x201.
      if (type == emr::CREATEPEN) {
        // LogPen: PenStyle 12, Width.x 16, Width.y 20, Color 24.
        o.PenStyle = R.I32(12);
        o.PenWidth = static_cast<float>(R.I32(16));
        o.PenColor = R.U32(24);
      } else {
        // LogPenEx at 28: PenStyle 28, Width 32, BrushStyle 36, Color 40.
        o.PenStyle = static_cast<std::int32_t>(R.U32(28) & kExtPenStyleMask);
        o.PenWidth = static_cast<float>(R.I32(32));
        o.PenColor = R.U32(40);
      }
      // The object is built complete in a local and then stored, so reusing an index replaces the
      // old entry whole, with no brush or font values left in it.
      obj[index] = o;
      break;
    }
    case emr::CREATEBRUSHINDIRECT: {
      const std::uint32_t index = R.U32(8);
      if (index == 0 || index >= obj.size())
        throw platform::EMetafileError("Metafile creates object " + std::to_string(index) +
                                       " outside its table of " + std::to_string(obj.size()));
      TPdfEnumObject o;
      o.kind = TPdfEnumObjectKind::Brush;
      o.BrushStyle = R.I32(12);
      o.BrushColor = R.U32(16);
      o.BrushNull = static_cast<std::uint32_t>(o.BrushStyle) == platform::BS_NULL;
      obj[index] = o;
      break;
    }
    case emr::DELETEOBJECT: {
      const std::uint32_t index = R.U32(8);
      // Stock objects carry a flag bit and are not in the table. This test must come before the
      // range check, which would otherwise throw for them.
      if (index & platform::kStockObject) break;
      if (index == 0 || index >= obj.size())
        throw platform::EMetafileError("Metafile deletes object " + std::to_string(index) +
                                       " outside its table of " + std::to_string(obj.size()));
      obj[index] = TPdfEnumObject{};
      break;
    }
    case emr::ELLIPSE:
    case emr::RECTANGLE: {
      const platform::TRect box = NormalizeRect(R.Rect(8));
      NeedBrushAndPen();
      const TPdfRect r = RectOf(box);
      if (type == emr::ELLIPSE)
        Canvas.Ellipse(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
      else
        Canvas.Rectangle(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
      FlushPenBrush();
      break;
    }
    case emr::ROUNDRECT: {
      // Box 8, Corner SIZEL 24.
      const platform::TRect box = NormalizeRect(R.Rect(8));
      NeedBrushAndPen();
      // RoundRectI takes the box in logical units, so it is passed as recorded and not through
      // RectOf as for the plain rectangle.
      Canvas.RoundRectI(box.Left, box.Top, box.Right, box.Bottom, R.I32(24), R.I32(28));
      FlushPenBrush();
      break;
    }
    case emr::ARC:
    case emr::CHORD:
    case emr::PIE:
    case emr::ARCTO: {
      // Box 8, Start 24, End 32.
      const platform::TRect box = NormalizeRect(R.Rect(8));
      const platform::TPoint a = R.Point(24), b = R.Point(32);
      const bool clockwise = s.ArcDirection == AD_CLOCKWISE;
      // The centre is found by whole-number division: edges 0 and 5 give 2, while the width stays
      // 5.
      const double cx = (box.Left + box.Right) / 2, cy = (box.Top + box.Bottom) / 2;
      const double w = box.Right - box.Left, h = box.Bottom - box.Top;
      if (type == emr::ARC || type == emr::ARCTO) {
        NeedPen();
        // ARCTO joins the arc to the current position and so needs the path to begin there. ARC
        // begins at its own start point.
        if (type == emr::ARCTO && !Canvas.FNewPath) MoveToCurrent();
        Canvas.ARCI(cx, cy, w, h, a.X, a.Y, b.X, b.Y, clockwise, type == emr::ARC ? acArc : acArcTo, s.Position);
        if (type == emr::ARCTO) fInLined = true;
        if (!Canvas.FNewPath) {
          StrokeOrEndPath();
          s.Moved = false;
          fInLined = false;
        }
      } else {
        NeedBrushAndPen();
        Canvas.ARCI(cx, cy, w, h, a.X, a.Y, b.X, b.Y, clockwise, type == emr::PIE ? acPie : acChoord, s.Position);
        if (!Canvas.FNewPath) {
          // Each outline is one closed figure, painted once according to which of brush and pen
          // are present. With neither, NewPath ends the path so that it does not stay open.
          if (s.brush.null)
            s.pen.null ? Canvas.NewPath() : Canvas.Stroke();
          else
            s.pen.null ? Canvas.Fill() : Canvas.FillStroke();
          Canvas.FNewPath = false;
        }
      }
      break;
    }
    case emr::LINETO: {
      const platform::TPoint p = R.Point(8);
      NeedPen();
      // Inside a path the segment simply goes on from the last point written, so the move is made
      // only outside one.
      if (!Canvas.FNewPath) MoveToCurrent();
      Canvas.LineToI(p.X, p.Y);
      s.Position = p;
      fInLined = true;
      if (!Canvas.FNewPath) {
        // The segment is painted now; the next one starts with its own move.
        StrokeOrEndPath();
        s.Moved = false;
        fInLined = false;
      }
      break;
    }
    case emr::POLYDRAW:
    case emr::POLYDRAW16:
      PolyDraw(R, type == emr::POLYDRAW16);
      break;
    case emr::SETMITERLIMIT: {
      const float limit = R.F32(8);
      // A limit at or below the minimum is ignored and the one in force stays. NaN fails the
      // comparison too and is never written.
      if (limit > kMinMiterLimit) Canvas.SetMiterLimit(limit);
      break;
    }
    case emr::BEGINPATH:
      // NewPath sets FNewPath, and until ENDPATH clears it the line and curve records add segments
      // without painting them.
      Canvas.NewPath();
      MoveToCurrent();
      break;
    // Only the flag changes. The collected path stays open for the fill, stroke or abort record
    // that follows.
    case emr::ENDPATH: Canvas.FNewPath = false; break;
    case emr::CLOSEFIGURE: Canvas.Closepath(); break;
    case emr::FILLPATH:
      if (!s.brush.null) {
        SetFillColor(s.brush.color);
        Canvas.Fill();
      }
      // Runs after the fill as well as without one: a null brush paints nothing, and the path must
      // still be ended. As NewPath sets the flag, it is cleared again right after. The other path
      // records end the same way.
      Canvas.NewPath();
      Canvas.FNewPath = false;
      fInLined = false;
      break;
    case emr::STROKEANDFILLPATH:
      if (!s.brush.null) {
        NeedPen();
        SetFillColor(s.brush.color);
        // Mode 1 selects even-odd filling, any other value the nonzero rule. With a null brush the
        // fill is left out and only the stroke remains.
        const bool evenOdd = s.PolyFillMode == 1;
        if (s.pen.null)
          evenOdd ? Canvas.EoFill() : Canvas.Fill();
        else
          evenOdd ? Canvas.EofillStroke() : Canvas.FillStroke();
      } else if (!s.pen.null) {
        NeedPen();
        Canvas.Stroke();
      }
      Canvas.NewPath();
      Canvas.FNewPath = false;
      fInLined = false;
      break;
    case emr::STROKEPATH:
      if (!s.pen.null) {
        NeedPen();
        Canvas.Stroke();
      }
      Canvas.NewPath();
      Canvas.FNewPath = false;
      fInLined = false;
      break;
    case emr::ABORTPATH:
      Canvas.NewPath();
      Canvas.FNewPath = false;
      fInLined = false;
      break;
    case emr::GDICOMMENT: {
      // DataSize 8, the data at 12.
      const std::uint32_t size = R.U32(8);
      R.Need(12, size, 1);
      // The first data byte is the kind of comment, the rest its content: a size of 5 means the
      // kind at 12 and four bytes from 13. A comment of one byte has no content and is skipped;
      // the test also keeps size - 1 from wrapping at 0.
      if (size > 1) HandleComment(R.Data()[12], R.Data() + 13, size - 1);
      break;
    }
    case emr::FILLRGN: {
      // Bounds 8, RgnDataSize 24, ihBrush 28, RgnData 32 (RegionDataHeader: its Bounds at 16).
      SelectObjectFromIndex(R.U32(28));
      NeedBrushAndPen();
      // The region header starts at 32 and its bounds 16 bytes into it, hence 48. The region is
      // painted as this one box; its single rectangles are not read.
      const platform::TRect rb = NormalizeRect(R.Rect(48));
      if (!DCur().brush.null) {
        const TPdfRect r = RectOf(rb);
        Canvas.Rectangle(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
        Canvas.Fill();
      }
      break;
    }
    case emr::EXTSELECTCLIPRGN:
      // RgnDataSize 8, RegionMode 12.
      if (R.U32(12) == RGN_COPY) {
        s.ClipRgn = s.MetaRgn;
        s.ClipRgnNull = false;
      }
      break;
    case emr::BITBLT:
    case emr::STRETCHBLT:
    case emr::STRETCHDIBITS:
    case emr::TRANSPARENTBLT:
      DrawBitmap(R, type);
      break;
    case emr::EXTCREATEFONTINDIRECTW: CreateFont(R); break;
    case emr::EXTTEXTOUTA:
    case emr::EXTTEXTOUTW:
      TextOut(R);
      break;
    case emr::GRADIENTFILL: Gradient(R); break;
    default:
      // Records a report page never needs: palettes, ROP2, ICM, layout, brush origin, small text,
      // angle arcs and everything above the last record read here.
      break;
  }
}

}  // namespace kes
