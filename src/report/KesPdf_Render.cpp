// The metafile-to-PDF renderer: RenderMetaFile, the enumeration state (stack, object table,
// mapping and world transform, clip boxes, pen and brush), the GDI comment writers and readers,
// and the printer resolution.
#include "report/KesPdf_Render.h"
#include "report/KesPdf_internal.h"

#include <algorithm>
#include <cmath>

#include "platform/Printers.h"
#include "textlib/KesCommons_Hash.h"
#include "textlib/KesCommons_Numbers.h"
#include "textlib/KesCommons_Strings.h"

namespace kes {

namespace {

// Largest font height (logical units) the renderer measures.
constexpr int kMaxFontHeight = 1 << 16;
// Pen style bits ([MS-WMF] 2.1.1.23): the dash pattern in the low four bits, the end cap in
// bits 8 to 11.
constexpr std::uint32_t PS_STYLE_MASK = 0x0F, PS_ENDCAP_MASK = 0xF00, PS_ENDCAP_SQUARE = 0x100,
                        PS_ENDCAP_FLAT = 0x200;

}  // namespace

// ---------------------------------------------------------------- comments

namespace {

// Appends v as four bytes, lowest first, whatever the host's byte order: 258 becomes 02 01 00 00
// and -2 becomes FE FF FF FF. The shifts work on the unsigned copy so that a negative value keeps
// its bit pattern. GetI32 is the reader of this layout and must change with it.
void PutI32(std::string& s, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(u >> (8 * i)));
}

// Inverse of PutI32. The bytes are joined as unsigned values and turned signed only at the end, so
// a top byte of 0x80 or more isn't shifted into a sign bit. The caller must have checked that four
// bytes are there; HandleComment does so through its Len tests.
std::int32_t GetI32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                   std::uint32_t(p[3]) << 24);
}

}  // namespace

// Only the low byte of aLevel is stored, so levels outside 0 to 255 wrap around. No position is
// recorded: on replay HandleComment places the entry at the current position of that moment, which
// makes the comment's place among the other records matter.
void GDICommentOutline(platform::TMetafileCanvas& MetaHandle, const RawUTF8& aTitle, int aLevel) {
  std::string d;
  d.push_back(static_cast<char>(pgcOutline));
  d.push_back(static_cast<char>(static_cast<std::uint8_t>(aLevel)));
  d += aTitle;
  MetaHandle.Comment(d);
}

// The name has no length field or terminator; it runs to the end of the comment. As with an
// outline, the target is the current position when the comment is replayed.
void GDICommentBookmark(platform::TMetafileCanvas& MetaHandle, const RawUTF8& aBookmarkName) {
  std::string d;
  d.push_back(static_cast<char>(pgcBookmark));
  d += aBookmarkName;
  MetaHandle.Comment(d);
}

// The payload is the kind byte, 16 bytes of rectangle, then the name. The rectangle stays in
// logical units as given; HandleComment converts it through RectOf, with the mapping in force at
// replay, and a swapped left/right or top/bottom is put in order there.
void GDICommentLink(platform::TMetafileCanvas& MetaHandle, const RawUTF8& aBookmarkName, const platform::TRect& aRect,
                    bool NoBorder) {
  std::string d;
  d.push_back(static_cast<char>(NoBorder ? pgcLinkNoBorder : pgcLink));
  PutI32(d, aRect.Left);
  PutI32(d, aRect.Top);
  PutI32(d, aRect.Right);
  PutI32(d, aRect.Bottom);
  d += aBookmarkName;
  MetaHandle.Comment(d);
}

platform::TPoint CurrentPrinterRes() {
  return platform::DefaultPrinterResolution().value_or(platform::TPoint{kDefaultPrinterPxPerInch, kDefaultPrinterPxPerInch});
}

// ---------------------------------------------------------------- matrices and boxes

platform::TXForm CombineTransform(const platform::TXForm& A, const platform::TXForm& B) {
  // Points are row vectors, so the order of the operands counts. With A scaling by 2 and B moving
  // by Dx = 10, the result has M11 = 2 and Dx = 10; with the operands swapped the offset is scaled
  // too and Dx becomes 20.
  platform::TXForm r;
  r.M11 = A.M11 * B.M11 + A.M12 * B.M21;
  r.M12 = A.M11 * B.M12 + A.M12 * B.M22;
  r.M21 = A.M21 * B.M11 + A.M22 * B.M21;
  r.M22 = A.M21 * B.M12 + A.M22 * B.M22;
  r.Dx = A.Dx * B.M11 + A.Dy * B.M21 + B.Dx;
  r.Dy = A.Dx * B.M12 + A.Dy * B.M22 + B.Dy;
  return r;
}

TPdfBox IntersectClipRect(const TPdfBox& ClpRect, const TPdfBox& CurrRect) {
  // A box of zero width and height stands for "no clip set", not for an empty clip.
  if (ClpRect.Width == 0 && ClpRect.Height == 0) return CurrRect;
  TPdfBox r = CurrRect;
  // Right and bottom are taken as absolute edges before the new left and top are known, then
  // turned back into sizes. For CurrRect from 0 to 100 and ClpRect from 80 to 130, the right edge
  // is 100, Left is 80 and Width is 20.
  const float right = std::min(CurrRect.Left + CurrRect.Width, ClpRect.Left + ClpRect.Width);
  const float bottom = std::min(CurrRect.Top + CurrRect.Height, ClpRect.Top + ClpRect.Height);
  r.Left = std::max(CurrRect.Left, ClpRect.Left);
  r.Top = std::max(CurrRect.Top, ClpRect.Top);
  // Boxes that don't overlap give a negative difference here, which is cut to 0.
  r.Width = std::max(0.0f, right - r.Left);
  r.Height = std::max(0.0f, bottom - r.Top);
  return r;
}

// ---------------------------------------------------------------- the state

TPdfEnum::TPdfEnum(TPdfCanvas& ACanvas) : Canvas(ACanvas) {
  // Entry 0 is a placeholder: object indexes start at 1, and both SelectObjectFromIndex and
  // CreateFont refuse 0. Until the table is enlarged, every index is out of range.
  obj.resize(1);
  TPdfEnumState& s = DC[0];
  s.brush.null = true;
  s.pen = TPdfEnumStatePen{false, 0, 0, 0};
}

// Puts the edges in order and clamps them to kMaxLogicalCoord. The limit of 2^30 leaves room in an
// int for small additions, such as the + 1 that InitMetaRgn applies to the result.
platform::TRect NormalizeRect(const platform::TRect& R) {
  auto c = [](int v) { return std::clamp(v, -kMaxLogicalCoord, kMaxLogicalCoord); };
  return {c(std::min(R.Left, R.Right)), c(std::min(R.Top, R.Bottom)), c(std::max(R.Left, R.Right)),
          c(std::max(R.Top, R.Bottom))};
}

TPdfRect TPdfEnum::RectOf(const platform::TRect& R) const { return Canvas.RectI(NormalizeRect(R), true); }

// Same conversion as RectOf, expressed as origin and size, the form the clip boxes and DrawXObject
// use.
TPdfBox TPdfEnum::BoxOf(const platform::TRect& R) const {
  const TPdfRect r = RectOf(R);
  return TPdfBox{r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top};
}

void TPdfEnum::InitMetaRgn(const platform::TRect& Bounds) {
  // The header's bounds are inclusive; RectI takes the right and bottom edges as exclusive.
  const platform::TRect b = NormalizeRect(Bounds);
  // Bounds of 0 to 99 cover 100 units, hence the right edge of 100. The conversion uses the canvas
  // mapping as it is now, so a later mapping change doesn't move this box.
  DCur().MetaRgn = BoxOf({b.Left, b.Top, b.Right + 1, b.Bottom + 1});
  fInitMetaRgn = DCur().MetaRgn;
  // Drops any clip region, so that GetClipRect falls back to the meta region just set.
  DCur().ClipRgnNull = true;
}

TPdfBox TPdfEnum::GetClipRect() const { return DCur().ClipRgnNull ? DCur().MetaRgn : DCur().ClipRgn; }

// Works in three steps: copy the state's mapping to the canvas and adjust it for the mapping mode,
// derive the scale factors, then combine and publish the world transform. The mode adjustments
// touch only the canvas copy; the recorded extents in the state survive, so a later switch to
// another mode starts from them again.
void TPdfEnum::ScaleMatrix(const platform::TXForm* NewMatrix, std::uint32_t Mode) {
  FlushLine();
  TPdfEnumState& s = DCur();
  TPdfCanvas& c = Canvas;
  c.FWinSize = s.WinSize;
  c.FViewSize = s.ViewSize;
  c.FWinOrg = s.WinOrg;
  c.FViewOrg = s.ViewOrg;
  c.FMappingMode = s.MappingMode;
  const platform::TPoint ppi = c.FPrinterPxPerInch;
  switch (s.MappingMode) {
    case 1:  // MM_TEXT
      c.FWinSize = {1, 1};
      c.FViewSize = {1, 1};
      break;
    case 2:  // MM_LOMETRIC: 0.1 mm
    case 3:  // MM_HIMETRIC: 0.01 mm
    case 4:  // MM_LOENGLISH: 0.01 inch
    case 5:  // MM_HIENGLISH: 0.001 inch
    case 6:  // MM_TWIPS: 1/1440 inch
    {
      // Logical units per inch against the printer's pixels per inch; y grows upwards.
      static constexpr int kUnitsPerInch[5] = {254, 2540, 100, 1000, 1440};
      // The table starts at mode 2. Mode 4 gives 100 units per inch, so a 300 pixel printer yields
      // a factor of 300 / 100 = 3 pixels per unit.
      const int units = kUnitsPerInch[s.MappingMode - 2];
      c.FWinSize = {units, units};
      c.FViewSize = {ppi.X, -ppi.Y};
      break;
    }
    case 7:  // MM_ISOTROPIC: the recorded extents, the larger viewport scale shrunk to the smaller
      // A zero window extent would divide by zero, so such extents are left as recorded.
      if (c.FWinSize.cx != 0 && c.FWinSize.cy != 0) {
        const double sx = static_cast<double>(c.FViewSize.cx) / c.FWinSize.cx;
        const double sy = static_cast<double>(c.FViewSize.cy) / c.FWinSize.cy;
        // Gives the viewport extent that matches the other axis's scale. The value is limited
        // before rounding so that it fits an int, is at least 1 so the axis doesn't collapse, and
        // takes the sign of the old extent to keep the axis direction. For a window of 100 x 100
        // and a viewport of 200 x 100, the scales are 2 and 1, and cx shrinks from 200 to 100.
        auto shrunk = [](double scale, int win, int old) {
          const double v = std::min(std::fabs(scale * win), double(kMaxLogicalCoord));
          const int size = std::max(1, static_cast<int>(std::lround(v)));
          return old < 0 ? -size : size;
        };
        if (std::fabs(sx) > std::fabs(sy))
          c.FViewSize.cx = shrunk(sy, c.FWinSize.cx, c.FViewSize.cx);
        else if (std::fabs(sy) > std::fabs(sx))
          c.FViewSize.cy = shrunk(sx, c.FWinSize.cy, c.FViewSize.cy);
      }
      break;
    default:  // MM_ANISOTROPIC and others: the recorded extents
      break;
  }
  // The factors are magnitudes only; the direction of an axis stays in the sign of the extents. A
  // zero window extent gives 1 instead of a division by zero.
  c.FFactorX = c.FWinSize.cx == 0 ? 1.0f : std::fabs(static_cast<float>(c.FViewSize.cx) / c.FWinSize.cx);
  c.FFactorY = c.FWinSize.cy == 0 ? 1.0f : std::fabs(static_cast<float>(c.FViewSize.cy) / c.FWinSize.cy);
  if (NewMatrix) {
    platform::TXForm next = s.WorldTransform;
    switch (Mode) {
      case platform::MWT_IDENTITY: next = platform::TXForm{}; break;
      // Left multiply applies the new matrix before the existing transform, right multiply applies
      // it after. An unknown mode leaves the transform unchanged.
      case platform::MWT_LEFTMULTIPLY: next = CombineTransform(*NewMatrix, s.WorldTransform); break;
      case platform::MWT_RIGHTMULTIPLY: next = CombineTransform(s.WorldTransform, *NewMatrix); break;
      case platform::MWT_SET: next = *NewMatrix; break;
      default: break;
    }
    // A transform with a value that is no number is refused, as a device context refuses it.
    bool finite = true;
    for (float v : {next.M11, next.M12, next.M21, next.M22, next.Dx, next.Dy}) finite = finite && std::isfinite(v);
    if (finite) s.WorldTransform = next;
  }
  const platform::TXForm& w = s.WorldTransform;
  // Pure scaling with an offset. This test comes first because the identity matrix also meets the
  // rotation test below.
  if (w.M11 > 0 && w.M22 > 0 && w.M12 == 0 && w.M21 == 0) {
    c.FWorldFactorX = w.M11;
    c.FWorldFactorY = w.M22;
    c.FWorldOffsetX = w.Dx;
    c.FWorldOffsetY = w.Dy;
  } else if (w.M11 == w.M22 && w.M21 == -w.M12) {
    // The clamp keeps the argument inside the domain of asin, since a sine rounded slightly above
    // 1 would otherwise give NaN.
    c.FAngle = static_cast<float>(std::asin(std::clamp(w.M12, -1.0f, 1.0f)) * 180.0 / M_PI);
    c.FWorldCos = w.M11;
    c.FWorldSin = w.M12;
  }
}

// ---------------------------------------------------------------- pen and brush

void TPdfEnum::SetFillColor(std::uint32_t Color) {
  // Skips the operator when the colour is already the current one in the content stream. The
  // initial -1 can't equal a 0x00BBGGRR colour, so the first call writes.
  if (fFillColor == static_cast<std::int32_t>(Color)) return;
  fFillColor = static_cast<std::int32_t>(Color);
  Canvas.SetRGBFillColor(static_cast<std::int32_t>(Color));
}

void TPdfEnum::SetStrokeColor(std::uint32_t Color) {
  if (fStrokeColor == static_cast<std::int32_t>(Color)) return;
  fStrokeColor = static_cast<std::int32_t>(Color);
  Canvas.SetRGBStrokeColor(static_cast<std::int32_t>(Color));
}

// Brings the stroke colour, dash, cap and width in the content stream in line with the selected
// pen, writing only what differs from the last values written. Call it before the stroke it is
// meant for.
void TPdfEnum::NeedPen() {
  const TPdfEnumStatePen& pen = DCur().pen;
  if (pen.null) {
    // Nothing is written for a null pen. Marking the cached values unknown makes the next real pen
    // write all of its settings again.
    fStrokeColor = -1;
    fPenStyle = -1;
    fPenWidth = -1;
    return;
  }
  SetStrokeColor(pen.color);
  if (pen.style != fPenStyle) {
    fPenStyle = pen.style;
    const auto style = static_cast<std::uint32_t>(pen.style);
    switch (style & PS_STYLE_MASK) {
      case platform::PS_DASH: Canvas.SetDash({4, 4}, 0); break;
      case platform::PS_DOT: Canvas.SetDash({1, 1}, 0); break;
      case platform::PS_DASHDOT: Canvas.SetDash({4, 1, 1, 1}, 0); break;
      case platform::PS_DASHDOTDOT: Canvas.SetDash({4, 1, 1, 1, 1, 1}, 0); break;
      // An empty dash array means a solid line in PDF, so a solid pen also cancels the dashes of
      // the pen before it.
      default: Canvas.SetDash({}, 0); break;
    }
    switch (style & PS_ENDCAP_MASK) {
      case PS_ENDCAP_SQUARE: Canvas.SetLineCap(lcProjectingSquareEnd); break;
      case PS_ENDCAP_FLAT: Canvas.SetLineCap(lcButt_End); break;
      default: Canvas.SetLineCap(lcRound_End); break;
    }
  }
  // A pen of width 0 is drawn one logical unit wide. Both axes share the horizontal scale: a width
  // of 2 with a world factor of 1, a device scale of 0.5 and a mapping factor of 3 gives 2 x 0.5 x
  // 3 = 3.
  const float width = Canvas.FWorldFactorX * (pen.width == 0 ? 1.0f : pen.width) * Canvas.FDevScaleX * Canvas.FFactorX;
  if (width != fPenWidth) {
    fPenWidth = width;
    Canvas.SetLineWidth(width);
  }
}

void TPdfEnum::FlushLine() {
  // LINETO and ARCTO paint their segment at once outside a path bracket; inside one the path's
  // own painting record does it. Nothing is left to stroke here.
  fInLined = false;
}

void TPdfEnum::NeedBrushAndPen() {
  FlushLine();
  NeedPen();
  // With a null brush FlushPenBrush chooses an operator that doesn't fill, so no fill colour is
  // needed.
  if (!DCur().brush.null) SetFillColor(DCur().brush.color);
}

// The painting operator follows from which of pen and brush are null. With both null the path
// still has to be ended, or it would join the next shape. Colours and line settings must already
// be written, which NeedBrushAndPen does.
void TPdfEnum::FlushPenBrush(bool EvenOdd) {
  // Inside a path bracket a shape only adds to the path; the bracket's record paints it.
  if (Canvas.FNewPath) return;
  const TPdfEnumState& s = DCur();
  if (s.brush.null) {
    if (s.pen.null)
      Canvas.NewPath();
    else
      Canvas.Stroke();
  } else if (s.pen.null) {
    EvenOdd ? Canvas.EoFill() : Canvas.Fill();
  } else {
    EvenOdd ? Canvas.EofillStroke() : Canvas.FillStroke();
  }
  Canvas.FNewPath = false;
}

void TPdfEnum::SelectObjectFromIndex(std::uint32_t Index) {
  TPdfEnumState& s = DCur();
  // Stock objects are marked by a flag bit and have no entry in the table. The flag with 7 selects
  // the black pen, entry 7 - 6 = 1 of STOCKPENCOLOR. Stock numbers above 8 change nothing here.
  if (Index & platform::kStockObject) {
    const std::uint32_t stock = Index & ~platform::kStockObject;
    if (stock <= 4) {
      s.brush.null = false;
      s.brush.color = STOCKBRUSHCOLOR[stock];
      s.brush.style = static_cast<std::int32_t>(platform::BS_SOLID);
    } else if (stock == 5) {
      s.brush.null = true;
    } else if (stock == 6 || stock == 7) {
      const std::uint32_t color = STOCKPENCOLOR[stock - 6];
      if (s.pen.null || s.pen.color != color) FlushLine();
      s.pen.null = false;
      s.pen.color = color;
      s.pen.style = static_cast<std::int32_t>(platform::PS_SOLID);
      s.pen.width = 0;
    } else if (stock == 8) {
      s.pen.null = true;
      s.pen.style = static_cast<std::int32_t>(platform::PS_NULL);
    }
    return;
  }
  if (Index == 0 || Index >= obj.size())
    throw platform::EMetafileError("Metafile selects object " + std::to_string(Index) + " outside its table of " +
                                   std::to_string(obj.size()));
  // The values are copied into the state, so replacing this table entry later doesn't alter what
  // is already selected, nor what SaveDC has stored.
  const TPdfEnumObject& o = obj[Index];
  switch (o.kind) {
    case TPdfEnumObjectKind::Pen:
      if (o.PenColor != s.pen.color || o.PenWidth != s.pen.width || o.PenStyle != s.pen.style) FlushLine();
      s.pen.color = o.PenColor;
      s.pen.width = o.PenWidth;
      s.pen.style = o.PenStyle;
      // A negative width also counts as no pen, besides the null style.
      s.pen.null = o.PenWidth < 0 || (static_cast<std::uint32_t>(o.PenStyle) & PS_STYLE_MASK) == platform::PS_NULL;
      break;
    case TPdfEnumObjectKind::Brush:
      s.brush.null = o.BrushNull;
      s.brush.color = o.BrushColor;
      s.brush.style = o.BrushStyle;
      break;
    case TPdfEnumObjectKind::Font:
      s.font.spec = o.FontSpec;
      s.font.LogFont = o.LogFont;
      s.font.PitchAndFamily = o.PitchAndFamily;
      break;
    case TPdfEnumObjectKind::Free: break;
  }
}

// Reads the object index at byte 8 and the logical font at byte 12 of the record, measures the
// font, and stores what text output needs. Nothing is written to the PDF, and the font takes
// effect only once SelectObjectFromIndex picks it.
void TPdfEnum::CreateFont(const platform::TEmfRecord& R) {
  const std::uint32_t index = R.U32(8);
  if (index == 0 || index >= obj.size())
    throw platform::EMetafileError("Metafile creates object " + std::to_string(index) + " outside its table of " +
                                   std::to_string(obj.size()));
  TPdfEnumObject o;
  o.kind = TPdfEnumObjectKind::Font;
  o.LogFont = R.LogFont(12);
  // Heights beyond any page are kept at a size the measuring takes.
  o.LogFont.Height = std::clamp(o.LogFont.Height, -kMaxFontHeight, kMaxFontHeight);
  // The font realized at its height: GDI's text metrics, in logical units.
  const platform::TTextMetrics tm = platform::MeasureFont(o.LogFont);
  int em;
  if (o.LogFont.Height < 0) {
    em = -o.LogFont.Height;
  } else {
    // A positive height is the cell height: the em is the part of it without internal leading.
    platform::TLogFont byEm = o.LogFont;
    // Measures the font again with the wanted height as em size, then scales by the cell height
    // that results. For a height of 20 whose 20 unit em has a cell of 25, the em is 20 x 20 / 25 =
    // 16. A height of 0 starts from an em of 16. The product is taken in double because two
    // heights of 65536 would overflow an int.
    byEm.Height = o.LogFont.Height == 0 ? -16 : -o.LogFont.Height;
    const platform::TTextMetrics at = platform::MeasureFont(byEm);
    em = at.Height > 0 ? static_cast<int>(std::lround(static_cast<double>(-byEm.Height) * -byEm.Height / at.Height))
                       : -byEm.Height;
  }
  // Variable pitch (bit 0) unless every character advances alike.
  const std::vector<std::int32_t> probe = platform::MeasureAdvances(o.LogFont, u"iW");
  // Fixed pitch needs two measured advances that agree; if the measuring returns anything else,
  // the font counts as variable pitch.
  o.PitchAndFamily = probe.size() == 2 && probe[0] == probe[1] ? 0 : 1;
  // The logical font gives angles in tenths of a degree and the division drops the fraction: 455
  // becomes 45. Escapement counts only when Orientation is 0.
  const std::int32_t angle = o.LogFont.Orientation != 0 ? o.LogFont.Orientation : o.LogFont.Escapement;
  auto clamp16 = [](long v) { return static_cast<std::int16_t>(std::clamp<long>(v, -32768, 32767)); };
  o.FontSpec.angle = clamp16(angle / 10);
  o.FontSpec.ascent = clamp16(tm.Ascent);
  o.FontSpec.descent = clamp16(tm.Descent);
  o.FontSpec.cell = clamp16(em);
  // Replaces the whole entry, whatever kind it held, so a metafile can reuse an index.
  obj[index] = o;
}

// ---------------------------------------------------------------- comments read back

void TPdfEnum::HandleComment(std::uint8_t Kind, const std::uint8_t* P, std::size_t Len) {
  TPdfDocument* doc = Canvas.Doc();
  if (doc == nullptr || Canvas.Page() == nullptr) return;
  const TPdfEnumState& s = DCur();
  try {
    switch (Kind) {
      case pgcOutline: {
        if (Len <= 1) break;
        const RawUTF8 title = Trim(RawUTF8(reinterpret_cast<const char*>(P) + 1, Len - 1));
        // P[0] is the level byte; the title starts one byte later. I2Y uses the current mapping,
        // so the entry lands where drawing at this position would.
        doc->CreateOutline(title, P[0], Canvas.I2Y(static_cast<float>(s.Position.Y)));
        break;
      }
      case pgcBookmark:
        if (Len == 0) break;
        doc->CreateBookMark(static_cast<std::int32_t>(Canvas.I2Y(static_cast<float>(s.Position.Y))),
                            RawUTF8(reinterpret_cast<const char*>(P), Len));
        break;
      case pgcLink:
      case pgcLinkNoBorder: {
        if (Len <= 16) break;
        const platform::TRect r{GetI32(P), GetI32(P + 4), GetI32(P + 8), GetI32(P + 12)};
        const TPdfRect box = RectOf(r);
        doc->CreateLink(box, RawUTF8(reinterpret_cast<const char*>(P) + 16, Len - 16), abSolid,
                        Kind == pgcLink ? 1.0f : 0.0f);
        break;
      }
      case pgcJpegDirect: {
        if (Len <= 16) break;
        const platform::TRect r{GetI32(P), GetI32(P + 4), GetI32(P + 8), GetI32(P + 12)};
        const RawUTF8 file(reinterpret_cast<const char*>(P) + 16, Len - 16);
        DrawJpegDirect(r, file);
        break;
      }
      default: break;  // comments of other producers
    }
  } catch (const std::exception&) {
    // A duplicated bookmark or an unreadable JPEG file leaves the page as it is.
  }
}

void TPdfEnum::DrawJpegDirect(const platform::TRect& R, const RawUTF8& FileName) {
  TPdfDocument* doc = Canvas.Doc();
  // The object name is derived from the file name, not from the file's content. A JPEG drawn again
  // in the same document finds the registered object and is neither loaded nor embedded a second
  // time.
  const RawUTF8 name = "KesImgJpg" + CardinalToHex(crc32c(0, FileName.data(), FileName.size()));
  if (doc->GetXObject(name) == nullptr) {
    TPdfImage* image = TPdfImage::CreateJpegDirect(doc, FileName, false);
    doc->RegisterXObject(image, name);
  }
  const TPdfBox box = BoxOf(R);
  Canvas.DrawXObject(box.Left, box.Top, box.Width, box.Height, name);
}

// ---------------------------------------------------------------- stack

void TPdfEnum::SaveDC(const platform::TEmfRecord& R) {
  // Level 0 is the base state, so the array holds one save fewer than its size. The check comes
  // before the copy, which would otherwise write past the end of DC.
  if (nDC + 1 >= platform::kMetafileStateDepth)
    throw platform::EMetafileError("Metafile saves more than " + std::to_string(platform::kMetafileStateDepth - 1) +
                                   " drawing states (record at byte " + std::to_string(R.Offset()) + ")");
  DC[static_cast<std::size_t>(nDC + 1)] = DC[static_cast<std::size_t>(nDC)];
  ++nDC;
}

void TPdfEnum::RestoreDC(const platform::TEmfRecord& R) {
  if (nDC == 0)
    throw platform::EMetafileError("Metafile restores a drawing state it never saved (record at byte " +
                                   std::to_string(R.Offset()) + ")");
  // Only the index moves back; the level below was left untouched since SaveDC copied it. The
  // canvas fields filled by ScaleMatrix still hold the inner level's mapping until it runs again.
  --nDC;
}

// ---------------------------------------------------------------- rendering a page

void TPdfCanvas::RenderMetaFile(const platform::TMetafile& MF, float ScaleX, float ScaleY, float XOff, float YOff,
                                TPdfCanvasRenderMetaFileTextPositioning TextPositioning, float KerningHScaleBottom,
                                float KerningHScaleTop, TPdfCanvasRenderMetaFileTextClipping TextClipping) {
  platform::TEmfReader reader(MF.Bytes);
  const int width = MF.Width(), height = MF.Height();
  FOffsetXDef = XOff;
  FOffsetYDef = YOff;
  FDevScaleX = ScaleX * FFactor;
  // A ScaleY of 0 means the same scale as ScaleX.
  FDevScaleY = FFactor * (ScaleY != 0 ? ScaleY : ScaleX);
  FEmfBounds = platform::TRect{0, 0, width, height};
  fUseMetaFileTextPositioning = TextPositioning;
  fUseMetaFileTextClipping = TextClipping;
  fKerningHScaleBottom = KerningHScaleBottom;
  fKerningHScaleTop = KerningHScaleTop;
  // The printer is asked once per document and the result kept there, so all its pages share one
  // resolution.
  if (FDoc->FPrinterPxPerInch.X == 0) FDoc->FPrinterPxPerInch = CurrentPrinterRes();
  FPrinterPxPerInch = FDoc->FPrinterPxPerInch;
  TPdfEnum e(*this);
  // Window and viewport start equal, so the recorded extents scale by 1 until the metafile sets
  // its own.
  e.DC[0].WinSize = {width, height};
  e.DC[0].ViewSize = {width, height};
  GSave();
  try {
    while (const auto r = reader.Next()) e.EnumEMFFunc(*r);
  } catch (...) {
    // The saved graphics state must be closed on failure too, or the page would keep an unmatched
    // "q". Clearing FNewPath ends a path bracket the metafile left open, so that later shapes on
    // this canvas are painted again.
    GRestore();
    FNewPath = false;
    if (FPage) FPage->FFont = nullptr;
    throw;
  }
  GRestore();
  FNewPath = false;
  // "Q" undid the text state set inside: the next text writes its font again.
  if (FPage) FPage->FFont = nullptr;
}

}  // namespace kes
