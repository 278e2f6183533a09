// Metafile records drawn two ways, which must give the same picture: through the PDF renderer
// (rasterised by poppler's pdftoppm) and through the preview's player. Small pages at 96 dpi, one
// PDF page per record, so that poppler runs once for all of them.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "EmfBuilder.h"
#include "PdfTestSupport.h"
#include "platform/Graphics.h"
#include "platform/Metafile.h"
#include "report/KesPdf.h"

namespace kes {
namespace {

namespace emr = platform::emr;
using testing::Emf;

// The page of every case, metafile pixels; at 96 dpi one pixel is 0.75 points.
constexpr int kW = 160, kH = 120;

constexpr std::uint32_t kRed = 0x0000FF, kGreen = 0x008000, kBlue = 0xFF0000, kBlack = 0;
// RGN_COPY ([MS-EMF] 2.1.29), AD_CLOCKWISE ([MS-EMF] 2.1.2), the fill modes ([MS-EMF] 2.1.27).
constexpr std::uint32_t kRgnCopy = 5, kClockwise = 2, kAlternate = 1, kWinding = 2;
// Geometric pens with square and flat end caps ([MS-WMF] 2.1.1.23).
constexpr std::uint32_t kGeometric = 0x10000, kSquareCap = 0x100, kFlatCap = 0x200;

std::uint32_t F32(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// A BITMAPINFOHEADER of a 32-bit top-down picture, then its BGRA rows.
std::vector<std::uint32_t> Dib(int w, int h, const std::function<std::uint32_t(int, int)>& colorRef) {
  std::vector<std::uint32_t> v = {40, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(-h), 1u | 32u << 16,
                                  0, static_cast<std::uint32_t>(w * h * 4), 0, 0, 0, 0};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint32_t c = colorRef(x, y);
      v.push_back((c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF));
    }
  return v;
}

// STRETCHDIBITS of the picture into the box ([MS-EMF] 2.3.1.7: the bitmap header at 80).
Emf& Picture(Emf& e, platform::TRect dest, int w, int h, const std::function<std::uint32_t(int, int)>& colorRef) {
  std::vector<std::uint32_t> v = {0, 0, static_cast<std::uint32_t>(kW), static_cast<std::uint32_t>(kH),
                                  static_cast<std::uint32_t>(dest.Left), static_cast<std::uint32_t>(dest.Top), 0, 0,
                                  static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), 80, 40, 120,
                                  static_cast<std::uint32_t>(w * h * 4), 0, 0x00CC0020,
                                  static_cast<std::uint32_t>(dest.Width()), static_cast<std::uint32_t>(dest.Height())};
  const auto dib = Dib(w, h, colorRef);
  v.insert(v.end(), dib.begin(), dib.end());
  return e.Raw(emr::STRETCHDIBITS, v);
}

// TRANSPARENTBLT of the picture into the box, the pixels of `key` left out ([MS-EMF] 2.3.1.8:
// the bitmap header at 108).
Emf& TransparentPicture(Emf& e, platform::TRect dest, int w, int h, std::uint32_t key,
                        const std::function<std::uint32_t(int, int)>& colorRef) {
  std::vector<std::uint32_t> v = {0, 0, static_cast<std::uint32_t>(kW), static_cast<std::uint32_t>(kH),
                                  static_cast<std::uint32_t>(dest.Left), static_cast<std::uint32_t>(dest.Top),
                                  static_cast<std::uint32_t>(dest.Width()), static_cast<std::uint32_t>(dest.Height()), key,
                                  0, 0, F32(1), F32(0), F32(0), F32(1), F32(0), F32(0), 0, 0, 108, 40, 148,
                                  static_cast<std::uint32_t>(w * h * 4), static_cast<std::uint32_t>(w),
                                  static_cast<std::uint32_t>(h)};
  const auto dib = Dib(w, h, colorRef);
  v.insert(v.end(), dib.begin(), dib.end());
  return e.Raw(emr::TRANSPARENTBLT, v);
}

// EXTTEXTOUTA: the 8-bit text at (x, y) with one advance per byte.
Emf& AnsiText(Emf& e, int x, int y, const std::string& text, const std::vector<int>& dx) {
  int sum = 0;
  for (int d : dx) sum += d;
  const std::uint32_t strBytes = static_cast<std::uint32_t>((text.size() + 3) / 4 * 4);
  std::vector<std::uint32_t> v = {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                                  static_cast<std::uint32_t>(x + sum), static_cast<std::uint32_t>(y + 30), 1, 0, 0,
                                  static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                                  static_cast<std::uint32_t>(text.size()), 76, 0, 0, 0, 0, 0, 76 + strBytes};
  for (std::size_t i = 0; i < strBytes; i += 4) {
    std::uint32_t w = 0;
    for (std::size_t k = 0; k < 4; ++k)
      if (i + k < text.size()) w |= std::uint32_t(static_cast<std::uint8_t>(text[i + k])) << (8 * k);
    v.push_back(w);
  }
  for (int d : dx) v.push_back(static_cast<std::uint32_t>(d));
  return e.Raw(emr::EXTTEXTOUTA, v);
}

// EXTCREATEPEN ([MS-EMF] 2.3.7.9): the LogPenEx at 28, no style entries.
Emf& ExtPen(Emf& e, std::uint32_t index, std::uint32_t style, int width, std::uint32_t color) {
  return e.Rec(emr::EXTCREATEPEN, {index, 0, 0, 0, 0, style, width, platform::BS_SOLID, color, 0, 0});
}

// EXTSELECTCLIPRGN with no region data: back to the clip the page starts with.
Emf& ResetClip(Emf& e) { return e.Rec(emr::EXTSELECTCLIPRGN, {0, kRgnCopy}); }

// A picture in halves, blue left and black right, covering most of the page.
Emf& BigPicture(Emf& e) {
  return Picture(e, {20, 20, 140, 100}, 12, 8, [](int x, int) { return x < 6 ? kBlue : kBlack; });
}

// Two squares, one inside the other, drawn in the same direction.
Emf NestedSquares(Emf e) {
  return e.Rec(emr::POLYPOLYGON16,
               {20, 10, 140, 110, 2, 8, 4, 4, 20 | 10 << 16, 140 | 10 << 16, 140 | 110 << 16, 20 | 110 << 16,
                50 | 40 << 16, 110 | 40 << 16, 110 | 80 << 16, 50 | 80 << 16});
}

struct Case {
  const char* caption;
  Emf emf;
  bool antialiased = true;
  // Tolerances: the share of ink pixels by which the two pictures may differ, and how far the
  // edges of their ink may lie apart (text is drawn by two different rasterisers).
  double inkShare = 0.12;
  int edge = 2;
};

// Pixels that are not white.
struct Ink {
  long count = 0;
  int left = kW, top = kH, right = -1, bottom = -1;
};

Ink InkOf(const QImage& img) {
  Ink ink;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      if (c.red() > 200 && c.green() > 200 && c.blue() > 200) continue;
      ++ink.count;
      ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
      ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y);
    }
  return ink;
}

// Pixels whose 5 x 5 neighbourhood is of one colour in our picture, and how many of them have
// another colour in poppler's.
std::pair<long, long> FlatDifferences(const QImage& mine, const QImage& theirs) {
  long compared = 0, differing = 0;
  for (int y = 2; y < kH - 2; ++y)
    for (int x = 2; x < kW - 2; ++x) {
      bool flat = true;
      for (int dy = -2; dy <= 2 && flat; ++dy)
        for (int dx = -2; dx <= 2 && flat; ++dx) flat = mine.pixel(x + dx, y + dy) == mine.pixel(x, y);
      if (!flat) continue;
      ++compared;
      const QColor a = mine.pixelColor(x, y), b = theirs.pixelColor(x, y);
      if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 60) ++differing;
    }
  return {compared, differing};
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  auto add = [&](const char* caption, Emf e, bool aa = true, double inkShare = 0.12, int edge = 2) {
    cases.push_back({caption, std::move(e), aa, inkShare, edge});
  };
  auto redBrush = [] {
    Emf e(kW, kH);
    e.Brush(1, platform::BS_SOLID, kRed).Select(1);
    return e;
  };
  // The upper half of the disc: counter-clockwise from three o'clock to nine.
  add("CHORD", redBrush().Rec(emr::CHORD, {20, 0, 140, 120, 140, 60, 20, 60}));
  // From three o'clock to twelve: a quarter counter-clockwise, three quarters clockwise.
  add("CHORD after SETARCDIRECTION clockwise",
      redBrush().Rec(emr::SETARCDIRECTION, {kClockwise}).Rec(emr::CHORD, {20, 0, 140, 120, 140, 60, 80, 0}));
  add("PIE counter-clockwise", redBrush().Rec(emr::PIE, {20, 0, 140, 120, 140, 60, 80, 0}));
  // A line to the arc's start, the arc, and a line on from the arc's end.
  add("ARCTO", Emf(kW, kH)
                   .Pen(1, platform::PS_SOLID, 3, kBlue)
                   .Select(1)
                   .MoveTo(10, 110)
                   .Rec(emr::ARCTO, {30, 10, 130, 110, 130, 60, 80, 10})
                   .LineTo(150, 10));
  add("POLYLINETO and POLYBEZIERTO", Emf(kW, kH)
                                         .Pen(1, platform::PS_SOLID, 3, kBlue)
                                         .Select(1)
                                         .MoveTo(10, 100)
                                         .Rec(emr::POLYLINETO, {0, 0, 0, 0, 2, 50, 20, 90, 100})
                                         .Rec(emr::POLYBEZIERTO16, {0, 0, 0, 0, 3, 110 | 20 << 16, 130 | 20 << 16,
                                                                    150 | 100 << 16})
                                         .LineTo(150, 115));
  {
    Emf e(kW, kH);
    ExtPen(e, 1, kGeometric | kSquareCap, 15, kGreen).Select(1).MoveTo(40, 30).LineTo(120, 30);
    ExtPen(e, 2, kGeometric | kFlatCap, 15, kBlue).Select(2).MoveTo(40, 90).LineTo(120, 90);
    add("EXTCREATEPEN with square and flat caps", std::move(e));
  }
  {
    Emf e(kW, kH);
    e.Rec(emr::INTERSECTCLIPRECT, {0, 0, 80, 120});
    ResetClip(e);
    add("EXTSELECTCLIPRGN lifts the clip", std::move(BigPicture(e)));
  }
  {
    Emf e(kW, kH);
    e.Rec(emr::INTERSECTCLIPRECT, {0, 0, 80, 120}).Rec(emr::SETMETARGN, {});
    ResetClip(e);
    add("SETMETARGN keeps the clip EXTSELECTCLIPRGN lifts", std::move(BigPicture(e)));
  }
  add("FILLRGN", Emf(kW, kH)
                     .Brush(1, platform::BS_SOLID, kRed)
                     .Rec(emr::FILLRGN, {30, 20, 130, 100, 48, 1, 32, 1, 1, 16, 30, 20, 130, 100, 30, 20, 130, 100}));
  {
    Emf e(kW, kH);
    e.Brush(1, platform::BS_SOLID, kGreen).Select(1).Select(platform::NULL_PEN).Rect(0, 0, kW, kH);
    TransparentPicture(e, {20, 15, 140, 105}, 8, 6, kRed,
                       [](int x, int y) { return x >= 2 && x < 6 && y >= 2 && y < 4 ? kBlue : kRed; });
    add("TRANSPARENTBLT leaves its colour out", std::move(e));
  }
  {
    Emf e(kW, kH);
    e.Font(1, -28).Select(1);
    // "Text" and the euro sign of Windows-1252; the advances are the font's at 28 px.
    AnsiText(e, 10, 40, "Text \x80", {17, 16, 14, 8, 8, 16});
    add("EXTTEXTOUTA", std::move(e), true, 0.35, 4);
  }
  add("POLYPOLYGON in the alternate fill mode", NestedSquares(redBrush()));
  add("POLYPOLYGON after SETPOLYFILLMODE winding",
      NestedSquares(redBrush().Rec(emr::SETPOLYFILLMODE, {kWinding})));
  // A five-pointed star crosses itself: alternate leaves its middle empty.
  add("self-crossing POLYGON, alternate",
      redBrush().Rec(emr::SETPOLYFILLMODE, {kAlternate})
          .Select(platform::NULL_PEN)
          .Rec(emr::POLYGON16, {0, 0, 0, 0, 5, 80 | 5 << 16, 115 | 110 << 16, 25 | 45 << 16, 135 | 45 << 16,
                                45 | 110 << 16}));
  add("self-crossing POLYGON, winding",
      redBrush().Rec(emr::SETPOLYFILLMODE, {kWinding})
          .Select(platform::NULL_PEN)
          .Rec(emr::POLYGON16, {0, 0, 0, 0, 5, 80 | 5 << 16, 115 | 110 << 16, 25 | 45 << 16, 135 | 45 << 16,
                                45 | 110 << 16}));
  {
    Emf e(kW, kH);
    // Turned a quarter counter-clockwise about its reference point: it runs upwards from there.
    e.Font(1, -24, "Arial", false, 900).Select(1).Text(60, 115, u"Rotated", {17, 13, 7, 13, 7, 13, 13});
    add("rotated text", std::move(e), true, 0.35, 4);
  }
  add("shapes without antialiasing",
      redBrush()
          .Pen(2, platform::PS_SOLID, 1, kBlack)
          .Select(2)
          .Rec(emr::ELLIPSE, {10, 10, 90, 70})
          .MoveTo(100, 10)
          .LineTo(150, 110)
          .Rec(emr::CHORD, {60, 50, 150, 115, 150, 80, 60, 80}),
      false);
  return cases;
}

// The document of the cases, one page each.
std::string CasesDocument(const std::vector<Case>& cases) {
  TPdfDocument doc;
  doc.SetDefaultPageWidth(kW * 3 / 4);
  doc.SetDefaultPageHeight(kH * 3 / 4);
  for (const Case& c : cases) {
    doc.AddPage();
    doc.Canvas()->RenderMetaFile(c.emf.Finish(), 1, 1, 0, 0, tpSetTextJustification, 99, 101, tcAlwaysClip);
  }
  THeapMemoryStream out;
  doc.SaveToStream(&out);
  return testing::Bytes(out);
}

TEST(MetafileRecords, PdfAndPreviewDrawTheSamePicture) {
  if (!testing::HaveTool("pdftoppm")) GTEST_SKIP() << "pdftoppm is not installed (Debian package poppler-utils)";
  const std::vector<Case> cases = Cases();
  const std::string pdf = CasesDocument(cases);
  testing::CheckWithOutsideReaders(pdf, "records.pdf");
  const std::string path = testing::WriteTempFile(pdf, "records.pdf");
  // Poppler once with its antialiasing and once without, for the cases that ask so.
  for (const char* options : {"", "-aa no -aaVector no "}) {
    const testing::ToolResult r =
        testing::RunTool(std::string("pdftoppm -r 96 -png ") + options + "'" + path + "' '" + path + (*options ? ".plain" : ".aa") + "'");
    ASSERT_EQ(r.status, 0) << r.output;
  }
  const int digits = static_cast<int>(std::to_string(cases.size()).size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.caption);
    char number[16];
    std::snprintf(number, sizeof number, "-%0*zu.png", digits, i + 1);
    const std::string png = path + (c.antialiased ? ".aa" : ".plain") + number;
    const QImage theirs = QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(theirs.width(), kW) << png;
    ASSERT_EQ(theirs.height(), kH) << png;

    platform::TBitmap bmp(kW, kH);
    bmp.Image().fill(Qt::white);
    platform::PlayMetafile(c.emf.Finish(), bmp, {0, 0, kW, kH}, platform::TPlayOptions{c.antialiased});
    const QImage mine = bmp.Image().convertToFormat(QImage::Format_RGB32);

    const Ink a = InkOf(mine), b = InkOf(theirs);
    EXPECT_GT(a.count, 100) << "the preview draws next to nothing";
    EXPECT_GT(b.count, 100) << "the PDF draws next to nothing";
    EXPECT_LE(std::abs(a.count - b.count), c.inkShare * std::max(a.count, b.count))
        << "ink: preview " << a.count << ", PDF " << b.count;
    EXPECT_LE(std::abs(a.left - b.left), c.edge) << a.left << " / " << b.left;
    EXPECT_LE(std::abs(a.right - b.right), c.edge) << a.right << " / " << b.right;
    EXPECT_LE(std::abs(a.top - b.top), c.edge) << a.top << " / " << b.top;
    EXPECT_LE(std::abs(a.bottom - b.bottom), c.edge) << a.bottom << " / " << b.bottom;
    const auto [compared, differing] = FlatDifferences(mine, theirs);
    EXPECT_LE(differing, compared / 50 + 10) << differing << " of " << compared << " flat pixels differ";
    // Poppler's two pictures of the page go; a failing case keeps the one compared, beside ours.
    std::remove((path + (c.antialiased ? ".plain" : ".aa") + number).c_str());
    if (::testing::Test::HasFailure())
      mine.save(QString::fromStdString(png + ".preview.png"));
    else
      std::remove(png.c_str());
  }
}

}  // namespace
}  // namespace kes
