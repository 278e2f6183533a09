// Metafile text output: one EXTTEXTOUT record becomes PDF text placed as the recorded layout
// has it (word spacing or horizontal scaling when the PDF font's widths differ from the recorded
// advances), with alignment, rotation, clipping, an opaque background, underline and strike-out.
#include <algorithm>
#include <cmath>

#include "report/KesPdf_Render.h"
#include "report/KesPdf_internal.h"
#include "textlib/KesCommons_Encoding.h"

namespace kes {

namespace {

// EMR_EXTTEXTOUT: Bounds 8, iGraphicsMode 24, exScale 28, eyScale 32, then EmrText: Reference 36,
// Chars 44, offString 48, Options 52, Rectangle 56, offDx 72 ([MS-EMF] 2.2.5).
constexpr std::size_t kTextReference = 36, kTextChars = 44, kTextOffString = 48, kTextOptions = 52,
                      kTextRectangle = 56, kTextOffDx = 72;
// ExtTextOut option: right-to-left reading ([MS-EMF] 2.1.11).
constexpr std::uint32_t ETO_RTLREADING = 0x80;
// Text alignment masks ([MS-WMF] 2.1.2.3): horizontal bits 1-2, vertical bits 3-4.
constexpr std::uint32_t TA_HMASK = 6, TA_VMASK = 24;
// A colour no brush fills the text's background with.
constexpr std::uint32_t kWhite = 0xFFFFFF;
// Angles closer than this (radians) count as equal.
constexpr double kAngleEpsilon = 0.0001;
// Underline and strike-out: line width, distance below and above the baseline, as fractions of
// the font size.
constexpr double kLineWidthPart = 1.0 / 15, kUnderlinePart = 1.0 / 8, kStrikeOutPart = 1.0 / 3;

int Clamped(long long v) { return static_cast<int>(std::clamp<long long>(v, -kMaxLogicalCoord, kMaxLogicalCoord)); }

bool EmptyRect(const platform::TRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }


}  // namespace

void TPdfEnum::DrawLine(float x1, float y1, float x2, float y2, float Width, std::uint32_t Color) {
  SetStrokeColor(Color);
  if (fPenStyle != static_cast<std::int32_t>(platform::PS_SOLID)) {
    Canvas.SetDash({}, 0);
    fPenStyle = static_cast<std::int32_t>(platform::PS_SOLID);
  }
  if (fPenWidth != Width) {
    Canvas.SetLineWidth(Width);
    fPenWidth = Width;
  }
  Canvas.MoveTo(x1, y1);
  Canvas.LineTo(x2, y2);
  Canvas.Stroke();
}

void TPdfEnum::TextOut(const platform::TEmfRecord& R) {
  const std::uint32_t chars = R.U32(kTextChars);
  if (chars == 0) return;
  TPdfEnumState& s = DCur();
  TPdfPage* page = Canvas.Page();
  if (page == nullptr) return;
  const std::uint32_t offString = R.U32(kTextOffString), options = R.U32(kTextOptions);
  const platform::TRect clipRect = R.Rect(kTextRectangle);
  const platform::TRect bounds = R.Rect(8);
  const std::uint32_t offDx = R.U32(kTextOffDx);

  // The characters, zero-terminated, up to the first NUL. An 8-bit string is read in the
  // document's code page.
  std::u16string& text = fText;
  if (R.Type() == platform::emr::EXTTEXTOUTA) {
    R.Need(offString, chars, 1);
    text.resize(chars);
    char16_t* end = TKesAnsiConvert::Engine(Canvas.Doc()->CodePage())
                        ->AnsiBufferToUnicode(text.data(), reinterpret_cast<const char*>(R.Data() + offString), chars,
                                              true);
    text.resize(static_cast<std::size_t>(end - text.data()));
    const std::size_t nul = text.find(u'\0');
    if (nul != std::u16string::npos) text.resize(nul);
  } else {
    R.Need(offString, chars, 2);
    const std::uint8_t* p = R.Data() + offString;
    text.resize(chars);
    std::size_t n = 0;
    for (; n < chars; ++n, p += 2) {
      const auto c = static_cast<char16_t>(p[0] | p[1] << 8);
      if (c == 0) break;
      text[n] = c;
    }
    text.resize(n);
  }
  const bool glyphs = (options & platform::ETO_GLYPH_INDEX) != 0;
  if (text.empty()) return;

  // Scales and the font.
  const platform::TXForm& world = s.WorldTransform;
  const double scaleV = std::fabs(Canvas.FWorldFactorY * Canvas.FFactorY * Canvas.FDevScaleY);
  const double scaleH = std::fabs(Canvas.FWorldFactorX * Canvas.FFactorX * Canvas.FDevScaleX);
  const platform::TLogFont& lf = s.font.LogFont;
  const int lfHeight = static_cast<int>(std::min<long long>(std::llabs(static_cast<long long>(lf.Height)), kMaxLogicalCoord));
  const int height = lf.Height < 0 ? lfHeight : std::abs(s.font.spec.cell);
  const double fontSize = height * scaleV;
  // A face that cannot be found leaves the page's font; with none at all the text writer takes a
  // standard face.
  Canvas.SetFont(lf, fontSize, s.font.PitchAndFamily);

  // The width the PDF font gives the text, in logical units.
  int measured = 0;
  if (!glyphs && scaleH != 0) measured = static_cast<int>(std::lround(Canvas.UnicodeTextWidth(text.c_str()) / scaleH));

  // The wanted width: the recorded advances when they cover the record's bounds.
  std::vector<std::int32_t>& dx = fDx;
  dx.clear();
  long long dxWidth = 0;
  if (offDx != 0) {
    R.Need(offDx, chars, 4);
    dx.resize(chars);
    const std::uint8_t* p = R.Data() + offDx;
    for (std::uint32_t i = 0; i < chars; ++i, p += 4) {
      dx[i] = static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                        std::uint32_t(p[3]) << 24);
      dxWidth += dx[i];
    }
  }
  TPdfCanvasRenderMetaFileTextPositioning mode = Canvas.fUseMetaFileTextPositioning;
  long long wanted;
  if (!dx.empty() && dxWidth >= static_cast<long long>(bounds.Right) - bounds.Left) {
    wanted = dxWidth;
  } else {
    wanted = measured;
    dx.clear();
    if (mode == tpExactTextCharacterPositining) mode = tpSetTextJustification;
  }

  // Fitting by word spacing or horizontal scaling.
  const int angle = s.font.spec.angle;
  bool wordSpaced = false, hScaled = false;
  if (measured != 0) {
    const auto spaces = static_cast<long long>(std::count(text.begin(), text.end(), u' '));
    if (mode == tpSetTextJustification && (spaces == 0 || wanted - measured < spaces))
      mode = tpKerningFromAveragePosition;
    if (mode == tpExactTextCharacterPositining && angle != 0) mode = tpKerningFromAveragePosition;
    if (mode == tpSetTextJustification) {
      Canvas.SetWordSpace(static_cast<double>(wanted - measured) * scaleH / static_cast<double>(spaces));
      wordSpaced = true;
    } else if (mode == tpKerningFromAveragePosition && angle == 0) {
      const double h = 100.0 * static_cast<double>(wanted) / measured;
      if (h < Canvas.fKerningHScaleBottom || h > Canvas.fKerningHScaleTop) {
        Canvas.SetHorizontalScaling(h);
        hScaled = true;
      }
    }
  } else {
    mode = tpSetTextJustification;
  }

  // Alignment offsets and the reference point.
  double hOff = 0, vOff = 0;
  switch (s.font.align & TA_HMASK) {
    case platform::TA_CENTER: hOff = static_cast<double>(wanted) / 2; break;
    case platform::TA_RIGHT: hOff = static_cast<double>(wanted); break;
    default: break;
  }
  switch (s.font.align & TA_VMASK) {
    case platform::TA_BASELINE: vOff = lfHeight - std::abs(s.font.spec.cell); break;
    case platform::TA_BOTTOM: vOff = std::abs(s.font.spec.descent); break;
    default: vOff = -std::abs(s.font.spec.ascent); break;
  }
  if (world.M22 < 0) vOff += lfHeight;
  if (world.M11 < 0) hOff += static_cast<double>(wanted);
  const platform::TPoint ref = (s.font.align & platform::TA_UPDATECP) ? s.Position : R.Point(kTextReference);

  // The rectangle the text is clipped to, if any.
  bool clipped = false;
  TPdfBox clip;
  if (Canvas.fUseMetaFileTextClipping != tcNeverClip) {
    if (!EmptyRect(NormalizeRect(clipRect))) {
      clip = BoxOf(NormalizeRect(clipRect));
      clipped = true;
    } else if (Canvas.fUseMetaFileTextClipping == tcClipExplicit && !EmptyRect(NormalizeRect(bounds))) {
      clip = BoxOf(NormalizeRect(bounds));
      clipped = true;
    } else if (Canvas.fUseMetaFileTextClipping == tcAlwaysClip && !s.ClipRgnNull) {
      clip = GetClipRect();
      clipped = true;
    }
  }

  // The opaque background, and the clip set on the graphics state.
  const bool opaque = !s.brush.null && s.brush.color != kWhite &&
                      ((options & platform::ETO_OPAQUE) != 0 ||
                       (s.font.BkMode == platform::OPAQUE && s.font.BkColor == s.brush.color));
  if (opaque) SetFillColor(s.brush.color);
  if (clipped) {
    Canvas.GSave();
    Canvas.NewPath();
    Canvas.Rectangle(clip.Left, clip.Top, clip.Width, clip.Height);
    Canvas.Closepath();
    Canvas.Clip();
    if (opaque)
      Canvas.Fill();
    else
      Canvas.NewPath();
  } else if (opaque) {
    const TPdfBox box = BoxOf({ref.X, ref.Y, Clamped(ref.X + wanted), Clamped(static_cast<long long>(ref.Y) + lfHeight)});
    Canvas.Rectangle(box.Left, box.Top, box.Width, box.Height);
    Canvas.Fill();
  }
  Canvas.FNewPath = false;

  // Colour and direction.
  SetFillColor(s.font.color);
  Canvas.fRightToLeftText = (options & ETO_RTLREADING) != 0;
  TPdfWrite& W = Canvas.Contents()->Writer();
  W.Add("BT\n");

  // Placement. (x, y) is the baseline start in logical units; (px, py) in points.
  double x = ref.X, y = ref.Y, px, py;
  double lineCos = 1, lineSin = 0;  // direction of the baseline on the page, y upwards
  const bool worldRotation = world.M11 == world.M22 && world.M21 == -world.M12 && !(world.M12 == 0 && world.M11 > 0);
  if (angle != 0) {
    const double a = angle * M_PI / 180.0, c = std::cos(a), sn = std::sin(a);
    x = ref.X - std::lround(hOff * c + vOff * sn);
    y = ref.Y - std::lround(vOff * c - hOff * sn);
    px = Canvas.I2X(x);
    py = Canvas.I2Y(y);
    Canvas.SetTextMatrix(c, sn, -sn, c, px, py);
    lineCos = c, lineSin = sn;
  } else if (!worldRotation || std::fabs(std::acos(std::clamp<double>(world.M11, -1, 1))) < kAngleEpsilon) {
    x = Canvas.FViewSize.cx > 0 ? ref.X - hOff : ref.X + hOff;
    y = Canvas.FViewSize.cy > 0 ? ref.Y - vOff : ref.Y + vOff;
    px = Canvas.I2X(x);
    py = Canvas.I2Y(y);
    W.AddWithSpace(px).AddWithSpace(py).Add("Td\n");
  } else {
    // A rotating world transform: the reference point transformed gives the origin; y turned
    // upwards, the rotation on the page runs the other way.
    const double ox = world.M11 * ref.X + world.M21 * ref.Y + world.Dx;
    const double oy = world.M12 * ref.X + world.M22 * ref.Y + world.Dy;
    px = Canvas.I2X(ox);
    py = Canvas.I2Y(oy);
    lineCos = world.M11, lineSin = -world.M12;
    Canvas.SetTextMatrix(world.M11, -world.M12, -world.M21, world.M22, px, py);
  }

  // The text itself: glyph indices, one character per placed advance, or the whole string.
  if (glyphs) {
    std::vector<std::uint16_t> g(text.begin(), text.end());
    W.AddGlyphs(g.data(), static_cast<ptrdiff_t>(g.size()), Canvas, nullptr);
  } else if (mode == tpExactTextCharacterPositining && !dx.empty()) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char16_t one[2] = {text[i], 0};
      W.AddUnicodeHexText(one, false, Canvas);
      if (i + 1 == text.size()) break;
      x += dx[i];
      W.Add("ET\nBT\n");
      W.AddWithSpace(Canvas.I2X(x)).AddWithSpace(py).Add("Td\n");
    }
  } else {
    W.AddUnicodeHexText(text.c_str(), false, Canvas);
  }
  W.Add("ET\n");

  // Underline and strike-out, along the baseline.
  if (lf.Underline || lf.StrikeOut) {
    const double len = static_cast<double>(wanted) * scaleH;
    const float width = static_cast<float>(fontSize * kLineWidthPart);
    auto line = [&](double offset) {
      // offset: distance above the baseline, perpendicular to it.
      const double x1 = px - offset * lineSin, y1 = py + offset * lineCos;
      DrawLine(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x1 + len * lineCos),
               static_cast<float>(y1 + len * lineSin), width, s.font.color);
    };
    if (lf.Underline) line(-fontSize * kUnderlinePart);
    if (lf.StrikeOut) line(fontSize * kStrikeOutPart);
  }

  // The clip ends. Everything set inside it is undone by "Q": colours, line state and the
  // text state (font, word spacing, scaling) are written again when next needed.
  if (clipped) {
    Canvas.GRestore();
    fFillColor = -1;
    fStrokeColor = -1;
    fPenWidth = -1;
    fPenStyle = -1;
    page->FFont = nullptr;
  }
  // Word spacing and scaling back to normal, outside the clip so that this holds after it.
  if (wordSpaced) Canvas.SetWordSpace(0);
  if (hScaled) Canvas.SetHorizontalScaling(100);
  Canvas.FNewPath = false;

  // The current position moves past the text.
  if (s.font.align & platform::TA_UPDATECP) s.Position.X = Clamped(s.Position.X + wanted);
}

}  // namespace kes
