// Canvas drawing: pixel rules of lines, boxes, arcs, fills, pen modes and bitmap files.
#include "platform/Graphics.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/Memory.h"

using namespace platform;

namespace {

// The set of pixels of a given colour.
std::set<std::pair<int, int>> PixelsOf(const TBitmap& bmp, TColor color) {
  std::set<std::pair<int, int>> out;
  for (int y = 0; y < bmp.Height(); ++y)
    for (int x = 0; x < bmp.Width(); ++x)
      if (bmp.Canvas->Pixels(x, y) == color) out.insert({x, y});
  return out;
}

// A picture with some variety, so xor mistakes cannot hide behind a plain background.
void PaintNoise(TBitmap& bmp) {
  std::uint32_t seed = 12345;
  for (int y = 0; y < bmp.Height(); ++y)
    for (int x = 0; x < bmp.Width(); ++x) {
      seed = seed * 1103515245u + 12345u;
      bmp.Canvas->Pixels(x, y) = (seed >> 8) & 0xFFFFFF;
    }
}

bool SamePixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return false;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if ((a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF)) return false;
  return true;
}

}  // namespace

TEST(ColorValues, RedInTheLowByte) {
  EXPECT_EQ(RGB(255, 0, 0), 0x0000FFu);
  EXPECT_EQ(clBlue, 16711680u);
  EXPECT_EQ(clAqua, 16776960u);
  EXPECT_EQ(clSilver, 12632256u);
  EXPECT_EQ(clSkyBlue, 15780518u);
  EXPECT_EQ(ColorToRGB(clNavy), clNavy);
  EXPECT_EQ(ColorToRGB(clWindow), clWhite);
}

TEST(CanvasPixels, ReadBackWhatWasWrittenAndIgnoreOutside) {
  TBitmap bmp(10, 8);
  bmp.Canvas->Pixels(3, 4) = RGB(1, 2, 3);
  EXPECT_EQ(bmp.Canvas->Pixels(3, 4), RGB(1, 2, 3));
  EXPECT_EQ(bmp.Canvas->Pixels(0, 0), clWhite);  // a new bitmap is white
  const std::pair<int, int> outside[] = {{-1, 0}, {0, -1}, {10, 0}, {0, 8}, {100000, -100000}};
  for (auto [x, y] : outside) {
    SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
    EXPECT_EQ(bmp.Canvas->Pixels(x, y), CLR_INVALID);
    bmp.Canvas->Pixels(x, y) = clRed;  // ignored, no crash
  }
  EXPECT_EQ(static_cast<std::int32_t>(CLR_INVALID), -1);
  EXPECT_TRUE(PixelsOf(bmp, clRed).empty());
  TBitmap empty;
  EXPECT_EQ(empty.Canvas->Pixels(0, 0), CLR_INVALID);
}

TEST(CanvasLineTo, LeavesOutTheLastPixelAndMovesThePen) {
  struct Case {
    const char* caption;
    int x0, y0, x1, y1;
    std::size_t count;
  } cases[] = {
      {"horizontal", 2, 5, 12, 5, 10},
      {"vertical up", 5, 12, 5, 2, 10},
      {"diagonal", 1, 1, 9, 9, 8},
      {"steep", 3, 1, 5, 15, 14},
      {"single point", 4, 4, 4, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    TBitmap bmp(20, 20);
    bmp.Canvas->Pen.Color = clBlack;
    bmp.Canvas->MoveTo(c.x0, c.y0);
    bmp.Canvas->LineTo(c.x1, c.y1);
    const auto px = PixelsOf(bmp, clBlack);
    EXPECT_EQ(px.size(), c.count);
    EXPECT_EQ(px.count({c.x1, c.y1}), 0u) << "end pixel drawn";
    if (c.count) {
      EXPECT_EQ(px.count({c.x0, c.y0}), 1u) << "start pixel missing";
    }
    EXPECT_EQ(bmp.Canvas->PenPos(), (TPoint{c.x1, c.y1}));
  }
}

TEST(CanvasLineTo, WidePenCoversItsWidthWithRoundEnds) {
  struct Case {
    const char* caption;
    int width, firstRow, lastRow;
  } cases[] = {{"width 2", 2, 10, 11}, {"width 3", 3, 9, 11}, {"width 5", 5, 8, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    TBitmap bmp(40, 30);
    bmp.Canvas->Pen.Width = c.width;
    bmp.Canvas->MoveTo(10, 10);
    bmp.Canvas->LineTo(25, 10);
    int top = 99, bottom = -1;
    for (auto [x, y] : PixelsOf(bmp, clBlack)) top = std::min(top, y), bottom = std::max(bottom, y);
    EXPECT_EQ(top, c.firstRow);
    EXPECT_EQ(bottom, c.lastRow);
    EXPECT_EQ(bmp.Canvas->Pixels(17, 10), clBlack);
    EXPECT_EQ(bmp.Canvas->Pixels(10 - c.width, 10), clWhite);  // the round end stays near its point
  }
}

// Every pixel whose centre lies within Width/2 of the segment, in whole numbers: coordinates
// are doubled, so the pixel corner an even width is centred on is whole too.
std::set<std::pair<int, int>> CapsulePixels(int w, int h, TPoint a, TPoint b, int width) {
  const long long s = width % 2 == 0 ? 1 : 0;  // doubled half-pixel shift
  const long long ax = 2LL * a.X + s, ay = 2LL * a.Y + s, bx = 2LL * b.X + s, by = 2LL * b.Y + s;
  const long long dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
  const long long rad2 = 1LL * width * width;  // (2 * Width/2)^2
  std::set<std::pair<int, int>> out;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const long long px = 2LL * x - ax, py = 2LL * y - ay;
      const long long t = px * dx + py * dy;
      bool in;
      if (len2 == 0 || t <= 0) {
        in = px * px + py * py <= rad2;
      } else if (t >= len2) {
        in = (2LL * x - bx) * (2LL * x - bx) + (2LL * y - by) * (2LL * y - by) <= rad2;
      } else {
        const long long cross = px * dy - py * dx;
        in = cross * cross <= rad2 * len2;
      }
      if (in) out.insert({x, y});
    }
  return out;
}

TEST(CanvasLineTo, WidePenCoversThePixelsWithinHalfItsWidth) {
  // Level, upright and one-pixel strokes go by the pen's tabled round ends, the others by the
  // general span arithmetic; both must give the pixels of the definition, edges included.
  const std::pair<TPoint, TPoint> segments[] = {
      {{10, 10}, {25, 10}}, {{25, 12}, {11, 12}}, {{14, 4}, {14, 20}}, {{16, 21}, {16, 5}}, {{9, 9}, {9, 9}},
      {{0, 0}, {0, 0}},     {{39, 29}, {39, 5}},  {{1, 28}, {38, 28}}, {{10, 10}, {11, 11}}, {{3, 3}, {30, 20}},
      {{20, 5}, {23, 25}},  {{5, 25}, {35, 22}},  {{12, 14}, {13, 16}}, {{-3, 14}, {42, 14}}, {{20, -4}, {20, 33}}};
  for (const int width : {2, 3, 4, 5, 6, 9}) {
    for (const auto& [a, b] : segments) {
      SCOPED_TRACE("width " + std::to_string(width) + " from " + std::to_string(a.X) + "," + std::to_string(a.Y) +
                   " to " + std::to_string(b.X) + "," + std::to_string(b.Y));
      TBitmap bmp(40, 30);
      bmp.Canvas->Pen.Width = width;
      bmp.Canvas->MoveTo(a.X, a.Y);
      bmp.Canvas->LineTo(b.X, b.Y);
      EXPECT_EQ(PixelsOf(bmp, clBlack), CapsulePixels(40, 30, a, b, width));
    }
  }
}

TEST(CanvasLineTo, ConsecutiveSegmentsMeetWithoutGapOrOverlap) {
  // In xor mode an overlap would cancel the shared corner pixel.
  TBitmap bmp(20, 20);
  bmp.Canvas->Pen.Mode = pmXor;
  bmp.Canvas->Pen.Color = clWhite;  // white xor white = black
  bmp.Canvas->MoveTo(2, 2);
  bmp.Canvas->LineTo(10, 2);
  bmp.Canvas->LineTo(10, 10);
  bmp.Canvas->LineTo(2, 10);
  bmp.Canvas->LineTo(2, 2);
  EXPECT_EQ(PixelsOf(bmp, clBlack).size(), 32u);
}

TEST(CanvasLineTo, SolidCopyLinesMatchTheGeneralPixelPath) {
  // A solid copy-mode line between two pixels of the picture is written straight into its rows;
  // not-xor on white goes the general way and must set the very same pixels, in every octant and
  // with an end on each edge of the picture.
  const TPoint centre{20, 15};
  const TPoint ends[] = {{39, 15}, {39, 20}, {39, 29}, {25, 29}, {20, 29}, {14, 29}, {0, 29}, {0, 17},
                         {0, 15},  {0, 9},   {0, 0},   {17, 0},  {20, 0},  {31, 0},  {39, 0}, {39, 11},
                         {21, 16}, {20, 15}, {23, 15}};
  for (const TPoint& e : ends) {
    for (const bool outwards : {true, false}) {
      const TPoint a = outwards ? centre : e, b = outwards ? e : centre;
      SCOPED_TRACE(std::to_string(a.X) + "," + std::to_string(a.Y) + " to " + std::to_string(b.X) + "," +
                   std::to_string(b.Y));
      TBitmap copy(40, 30), notxor(40, 30);
      notxor.Canvas->Pen.Mode = pmNotXor;
      for (TBitmap* bmp : {&copy, &notxor}) {
        bmp->Canvas->Pen.Color = clRed;
        bmp->Canvas->MoveTo(a.X, a.Y);
        bmp->Canvas->LineTo(b.X, b.Y);
      }
      EXPECT_EQ(PixelsOf(copy, clRed), PixelsOf(notxor, clRed));
      EXPECT_EQ(PixelsOf(copy, clRed).size(), std::size_t(std::max(std::abs(b.X - a.X), std::abs(b.Y - a.Y))));
    }
  }
}

TEST(CanvasPolyPolyline, DrawsEachRunAsPolylineDoes) {
  // The view's point marks are four strokes in one call; each must come out as the stroke
  // drawn on its own, whatever the pen.
  const std::vector<TPoint> points{{10, 12}, {14, 12}, {12, 10}, {12, 14}, {10, 10}, {14, 14}, {3, 20}, {30, 4}, {28, 22}};
  const std::vector<int> counts{2, 2, 2, 3};
  struct Case {
    const char* caption;
    int width;
    TPenStyle style;
    TPenMode mode;
  } cases[] = {{"thin", 1, psSolid, pmCopy},
               {"thin dashed", 1, psDash, pmCopy},
               {"thin xor", 1, psSolid, pmXor},
               {"wide", 3, psSolid, pmCopy},
               {"wide not-xor", 3, psSolid, pmNotXor}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    TBitmap one(40, 30), many(40, 30);
    PaintNoise(one);
    PaintNoise(many);
    for (TBitmap* bmp : {&one, &many}) {
      bmp->Canvas->Pen.Width = c.width;
      bmp->Canvas->Pen.Style = c.style;
      bmp->Canvas->Pen.Mode = c.mode;
      bmp->Canvas->Pen.Color = RGB(200, 30, 90);
      bmp->Canvas->MoveTo(1, 2);
    }
    many.Canvas->PolyPolyline(points, counts);
    std::size_t first = 0;
    for (const int n : counts) {
      one.Canvas->Polyline({points.begin() + std::ptrdiff_t(first), points.begin() + std::ptrdiff_t(first) + n});
      first += std::size_t(n);
    }
    EXPECT_TRUE(SamePixels(one.Image(), many.Image()));
    EXPECT_EQ(many.Canvas->PenPos(), (TPoint{1, 2}));
  }
}

TEST(CanvasPolyPolyline, CountsBeyondThePointsEndTheDrawing) {
  TBitmap bmp(20, 20);
  TCanvas& cv = *bmp.Canvas;
  cv.PolyPolyline({{1, 1}, {9, 1}, {1, 5}, {9, 5}}, {2, 3, 2});
  cv.PolyPolyline({{1, 9}, {9, 9}}, {-1, 2});
  EXPECT_EQ(PixelsOf(bmp, clBlack).size(), 8u);  // the first run only
}

TEST(CanvasShapes, FarOffCoordinatesAreClipped) {
  // An extreme zoom hands the canvas coordinates near the integer limits.
  const int big = 2147483647, small = -2147483647 - 1;
  TBitmap bmp(50, 40);
  TCanvas& cv = *bmp.Canvas;
  cv.MoveTo(small, 20);
  cv.LineTo(big, 20);
  auto px = PixelsOf(bmp, clBlack);
  EXPECT_EQ(px.size(), 50u);
  EXPECT_EQ(px.count({0, 20}), 1u);
  EXPECT_EQ(px.count({49, 20}), 1u);

  cv.Brush.Color = clRed;
  cv.Rectangle(small, small, big, big);
  cv.FillRect({small, small, 10, 10});
  cv.Pen.Width = 3;
  cv.MoveTo(small, small);
  cv.LineTo(big, big);
  cv.Arc(-1000000, -1000000, 1000000, 1000000, 1000000, 0, 0, -1000000);
  cv.Ellipse(small / 2, small / 2, big / 2, big / 2);
  cv.Ellipse(small, small, big, big);
  cv.Arc(small, small, big, big, big, 0, 0, small);
  cv.Polygon({{small, 0}, {big, 0}, {0, big}});
  EXPECT_EQ(cv.Pixels(25, 5), clRed);
}

TEST(CanvasNotXor, DrawingTwiceRestoresThePicture) {
  struct Case {
    const char* caption;
    int width;
    TPenStyle style;
  } cases[] = {{"thin", 1, psSolid}, {"thin dashed", 1, psDash}, {"wide", 3, psSolid}};
  for (const Case& c : cases) {
    for (TPenMode mode : {pmNotXor, pmXor}) {
      SCOPED_TRACE(std::string(c.caption) + (mode == pmXor ? " xor" : " not-xor"));
      TBitmap bmp(64, 48);
      PaintNoise(bmp);
      const QImage before = bmp.Image().copy();
      TCanvas& cv = *bmp.Canvas;
      cv.Pen.Width = c.width;
      cv.Pen.Style = c.style;
      cv.Pen.Mode = mode;
      cv.Pen.Color = RGB(200, 30, 90);
      cv.Brush.Color = RGB(10, 220, 40);
      auto drawAll = [&] {
        cv.MoveTo(3, 3);
        cv.LineTo(60, 41);
        cv.LineTo(10, 45);
        cv.Rectangle(5, 5, 30, 20);
        cv.Ellipse(20, 10, 55, 40);
        cv.Arc(0, 0, 40, 40, 40, 20, 20, 0);
        cv.Polygon({{5, 40}, {30, 25}, {50, 46}});
        cv.Polyline({{1, 1}, {62, 1}, {62, 46}, {1, 46}, {1, 1}});
      };
      drawAll();
      EXPECT_FALSE(SamePixels(before, bmp.Image()));
      drawAll();
      EXPECT_TRUE(SamePixels(before, bmp.Image()));
    }
  }
}

TEST(CanvasNotXor, OnWhiteMatchesCopyModePixelForPixel) {
  // not (white xor c) = c, so on white a not-xor drawing must look exactly like a copy-mode one;
  // a pixel touched by both outline and fill would cancel and show up as a difference.
  struct Case {
    const char* caption;
    std::function<void(TCanvas&)> draw;
  } cases[] = {
      {"ellipse", [](TCanvas& c) { c.Ellipse(3, 4, 40, 30); }},
      {"polygon", [](TCanvas& c) { c.Polygon({{2, 2}, {40, 10}, {20, 35}, {5, 20}}); }},
      {"rectangle", [](TCanvas& c) { c.Rectangle(5, 5, 30, 25); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    TBitmap copy(48, 40), notxor(48, 40);
    for (TBitmap* b : {&copy, &notxor}) {
      b->Canvas->Pen.Color = clRed;
      b->Canvas->Brush.Color = clBlue;
    }
    notxor.Canvas->Pen.Mode = pmNotXor;
    c.draw(*copy.Canvas);
    c.draw(*notxor.Canvas);
    EXPECT_FALSE(PixelsOf(copy, clBlue).empty());
    EXPECT_EQ(PixelsOf(copy, clRed), PixelsOf(notxor, clRed));
    EXPECT_EQ(PixelsOf(copy, clBlue), PixelsOf(notxor, clBlue));
  }
}

TEST(CanvasNotXor, OnWhiteDrawsTheComplementOfThePenColourInverted) {
  // not (white xor pen) = pen: a rubber band on white shows in its own colour.
  TBitmap bmp(10, 10);
  bmp.Canvas->Pen.Mode = pmNotXor;
  bmp.Canvas->Pen.Color = clRed;
  bmp.Canvas->MoveTo(0, 5);
  bmp.Canvas->LineTo(10, 5);
  EXPECT_EQ(bmp.Canvas->Pixels(4, 5), clRed);
}

TEST(CanvasRectangle, OutlineExcludesRightAndBottomAndBrushFillsInside) {
  TBitmap bmp(20, 20);
  TCanvas& cv = *bmp.Canvas;
  cv.Pen.Color = clBlack;
  cv.Brush.Color = clRed;
  cv.Rectangle(2, 3, 8, 9);
  EXPECT_EQ(cv.Pixels(2, 3), clBlack);
  EXPECT_EQ(cv.Pixels(7, 8), clBlack);
  EXPECT_EQ(cv.Pixels(8, 8), clWhite);
  EXPECT_EQ(cv.Pixels(7, 9), clWhite);
  EXPECT_EQ(PixelsOf(bmp, clBlack).size(), 20u);
  EXPECT_EQ(PixelsOf(bmp, clRed).size(), 16u);

  // FillRect covers the whole box and ignores the pen.
  cv.Brush.Color = clBlue;
  cv.FillRect({10, 10, 13, 12});
  EXPECT_EQ(PixelsOf(bmp, clBlue).size(), 6u);
}

TEST(CanvasEllipse, StaysInsideItsBoxAndIsSymmetric) {
  TBitmap bmp(40, 40);
  TCanvas& cv = *bmp.Canvas;
  cv.Brush.Style = bsClear;
  cv.Ellipse(5, 5, 25, 17);
  const auto px = PixelsOf(bmp, clBlack);
  ASSERT_FALSE(px.empty());
  int minx = 99, maxx = -1, miny = 99, maxy = -1;
  for (auto [x, y] : px) {
    minx = std::min(minx, x), maxx = std::max(maxx, x), miny = std::min(miny, y), maxy = std::max(maxy, y);
    EXPECT_EQ(px.count({5 + 24 - x, y}), 1u) << x << "," << y;  // mirror about x = 14.5
    EXPECT_EQ(px.count({x, 5 + 16 - y}), 1u) << x << "," << y;  // mirror about y = 10.5
  }
  EXPECT_EQ(minx, 5);
  EXPECT_EQ(maxx, 24);
  EXPECT_EQ(miny, 5);
  EXPECT_EQ(maxy, 16);
}

TEST(CanvasArc, RunsCounterClockwiseFromTheFirstRadial) {
  // Box 0..41 around (20, 20), radius 20. On screen "up" is smaller y.
  struct Case {
    const char* caption;
    int x3, y3, x4, y4;
    std::vector<std::pair<int, int>> on, off;  // points on the circle expected drawn / not drawn
  } cases[] = {
      {"right to top: upper-right quarter", 40, 20, 20, 0, {{34, 6}}, {{6, 6}, {6, 34}, {34, 34}}},
      {"top to right: the other three quarters", 20, 0, 40, 20, {{6, 6}, {6, 34}, {34, 34}}, {{34, 6}}},
      {"left to right: the lower half", 0, 20, 40, 20, {{20, 40}, {6, 34}}, {{20, 0}, {34, 6}}},
      {"equal radials: whole circle", 40, 20, 40, 20, {{20, 0}, {0, 20}, {20, 40}, {40, 20}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    TBitmap bmp(42, 42);
    bmp.Canvas->Arc(0, 0, 41, 41, c.x3, c.y3, c.x4, c.y4);
    auto near = [&](int x, int y) {
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (bmp.Canvas->Pixels(x + dx, y + dy) == clBlack) return true;
      return false;
    };
    for (auto [x, y] : c.on) EXPECT_TRUE(near(x, y)) << x << "," << y;
    for (auto [x, y] : c.off) EXPECT_FALSE(near(x, y)) << x << "," << y;
  }
}

TEST(CanvasFloodFill, BorderModeStopsAtTheBorderColour) {
  TBitmap bmp(30, 30);
  TCanvas& cv = *bmp.Canvas;
  cv.Brush.Style = bsClear;
  cv.Rectangle(5, 5, 20, 20);  // black frame, inside 6..18
  cv.Pixels(10, 10) = clRed;   // other colours inside are filled over
  cv.Brush.Style = bsSolid;
  cv.Brush.Color = clSkyBlue;
  cv.FloodFill(12, 12, clBlack, fsBorder);
  EXPECT_EQ(PixelsOf(bmp, clSkyBlue).size(), 13u * 13u);
  EXPECT_EQ(cv.Pixels(4, 4), clWhite);
  EXPECT_EQ(cv.Pixels(20, 20), clWhite);
  // Starting on the border colour fills nothing.
  cv.Brush.Color = clLime;
  cv.FloodFill(5, 5, clBlack, fsBorder);
  EXPECT_TRUE(PixelsOf(bmp, clLime).empty());
}

TEST(CanvasFloodFill, SurfaceModeFillsTheConnectedAreaOfThatColour) {
  TBitmap bmp(30, 30);
  TCanvas& cv = *bmp.Canvas;
  cv.Brush.Color = clRed;
  cv.FillRect({0, 0, 10, 10});
  cv.FillRect({20, 20, 30, 30});  // a second red area, not connected
  cv.Pixels(10, 10) = clRed;      // touches the first only at a corner: 4-connected fill skips it
  cv.Brush.Color = clYellow;
  cv.FloodFill(3, 3, clRed, fsSurface);
  EXPECT_EQ(PixelsOf(bmp, clYellow).size(), 100u);
  EXPECT_EQ(PixelsOf(bmp, clRed).size(), 101u);
  // A start pixel of another colour fills nothing; a start outside the picture either.
  cv.FloodFill(15, 15, clRed, fsSurface);
  cv.FloodFill(-1, 3, clYellow, fsSurface);
  EXPECT_EQ(PixelsOf(bmp, clYellow).size(), 100u);
}

TEST(CanvasFloodFill, FillsALargeOpenPictureWithoutRecursion) {
  TBitmap bmp(2000, 1500);
  bmp.Canvas->Brush.Color = clSkyBlue;
  bmp.Canvas->FloodFill(0, 0, clBlack, fsBorder);
  EXPECT_EQ(bmp.Canvas->Pixels(1999, 1499), clSkyBlue);
  EXPECT_EQ(bmp.Canvas->Pixels(1000, 700), clSkyBlue);
}

TEST(CanvasReplaceColor, TurnsOnlyThatColourInsideTheBoxClippedToThePicture) {
  TBitmap bmp(20, 20);
  TCanvas& cv = *bmp.Canvas;
  cv.Brush.Style = bsClear;
  cv.Rectangle(0, 0, 20, 20);  // black frame
  cv.Pixels(5, 5) = clBlack;
  cv.Pixels(6, 5) = clRed;
  cv.Pixels(19, 19) = clBlack;  // on the frame, outside the box below
  cv.ReplaceColor({1, 1, 19, 19}, clBlack, clSilver);
  EXPECT_EQ(cv.Pixels(5, 5), clSilver);
  EXPECT_EQ(cv.Pixels(6, 5), clRed);
  EXPECT_EQ(PixelsOf(bmp, clBlack).size(), 4u * 19u);
  // A box past the picture's edges takes the whole picture and nothing beyond.
  cv.ReplaceColor({-5, -5, 40, 40}, clBlack, clNavy);
  EXPECT_TRUE(PixelsOf(bmp, clBlack).empty());
  EXPECT_EQ(PixelsOf(bmp, clNavy).size(), 4u * 19u);
}

TEST(CanvasText, UsesTheFontAndFillsTheCellWithTheBrush) {
  TBitmap bmp(200, 40);
  TCanvas& cv = *bmp.Canvas;
  cv.Font.Name = "Arial";
  cv.Font.Size = 8;
  cv.Font.Style = fsBold;
  cv.Font.Color = clNavy;
  cv.Brush.Color = clSilver;
  const int w = cv.TextWidth("Part 12"), h = cv.TextHeight("Part 12");
  EXPECT_GT(w, 20);
  EXPECT_LT(w, 80);
  EXPECT_GE(h, 11);
  EXPECT_LT(h, 20);
  EXPECT_GT(cv.TextWidth("WWWW"), cv.TextWidth("iiii"));
  cv.TextOut(5, 5, "Part 12");
  EXPECT_EQ(cv.PenPos(), (TPoint{5 + w, 5}));
  EXPECT_FALSE(PixelsOf(bmp, clNavy).empty());
  // Only the three colours: no antialiasing greys.
  const auto text = PixelsOf(bmp, clNavy), cell = PixelsOf(bmp, clSilver), back = PixelsOf(bmp, clWhite);
  EXPECT_EQ(text.size() + cell.size() + back.size(), 200u * 40u);
  EXPECT_EQ(cell.size() + text.size(), std::size_t(w) * std::size_t(h));
}

// Texts are drawn once and then copied (labels come back on every repaint): the copy must set
// exactly the pixels drawing the text would, wherever it lands, edges of the picture included.
TEST(CanvasText, RepeatedTextSetsThePixelsOfTextDrawnAfresh) {
  struct Case {
    const char* caption;
    std::string text;
    TFontStyles style;
    int x, y;
  };
  for (const Case& c : {Case{"bold digits", "12345", fsBold, 10, 8}, Case{"italic overhang", "fjy/W", fsItalic, 30, 12},
                        Case{"cut by the left and top edges", "Part 7", fsBold, -9, -6},
                        Case{"cut by the right and bottom edges", "Part 7", TFontStyles::None, 160, 34}}) {
    SCOPED_TRACE(c.caption);
    TBitmap once(200, 48), again(200, 48);
    for (TBitmap* b : {&once, &again}) {
      TCanvas& cv = *b->Canvas;
      cv.Font.Name = "Arial";
      cv.Font.Size = 8;
      cv.Font.Style = c.style;
      cv.Font.Color = clNavy;
      cv.Brush.Style = bsClear;
    }
    // Reference: the text clipped only by the picture, drawn straight with the painter.
    once.Canvas->TextRect({0, 0, 200, 48}, c.x, c.y, c.text);
    again.Canvas->TextOut(50, 20, c.text);  // the first use keeps the text's pixels
    again.Canvas->Brush.Color = clWhite;
    again.Canvas->Brush.Style = bsSolid;
    again.Canvas->FillRect({0, 0, 200, 48});
    again.Canvas->Brush.Style = bsClear;
    again.Canvas->TextOut(c.x, c.y, c.text);
    EXPECT_FALSE(PixelsOf(once, clNavy).empty());
    EXPECT_EQ(PixelsOf(again, clNavy), PixelsOf(once, clNavy));
    EXPECT_EQ(again.Canvas->PenPos(), (TPoint{c.x + again.Canvas->TextWidth(c.text), c.y}));
  }
}

// A run of labels sets every pixel as the same labels drawn one by one with TextOut do: later
// labels over earlier ones, glyphs over their own cell, edges of the picture, empty texts.
TEST(CanvasText, TextOutsEqualsTextOutOneByOne) {
  struct Case {
    const char* caption;
    TFontStyles style;
    std::vector<TTextLabel> labels;
  };
  const std::vector<Case> cases{
      {"overlapping numbers and names in two colours",
       fsBold,
       {{10, 8, "12", clBlack, clWhite},
        {16, 10, "345", clBlack, clWhite},
        {12, 12, "part", clNavy, clSilver},
        {14, 9, "12", clBlack, clWhite}}},
      {"cut by every edge", fsBold,
       {{-7, -5, "987", clBlack, clWhite}, {190, 40, "part", clNavy, clSilver}, {-3, 40, "4", clRed, clYellow},
        {195, -4, "66", clBlack, clWhite}}},
      {"empty texts, one of them last", fsBold,
       {{20, 20, "1", clBlack, clWhite}, {22, 21, "", clNavy, clSilver}, {24, 22, "2", clBlack, clWhite},
        {40, 10, "", clNavy, clSilver}}},
      {"italic glyphs reaching out of their cells", fsItalic,
       {{30, 12, "fjy/W", clNavy, clSilver}, {36, 14, "fjy", clBlack, clWhite}}},
      {"a text wider than a word of pixels", fsBold,
       {{5, 20, "Part number 1234567890", clNavy, clSilver}, {20, 22, "77", clBlack, clWhite}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    TBitmap one(200, 48), run(200, 48);
    for (TBitmap* b : {&one, &run}) {
      PaintNoise(*b);
      b->Canvas->Font.Name = "Arial";
      b->Canvas->Font.Size = 8;
      b->Canvas->Font.Style = c.style;
    }
    TCanvas& a = *one.Canvas;
    for (const TTextLabel& l : c.labels) {
      a.Font.Color = l.Color;
      a.Brush.Color = l.Background;
      a.Brush.Style = bsSolid;
      a.TextOut(l.X, l.Y, l.Text);
    }
    TCanvas& b = *run.Canvas;
    b.Brush.Style = bsClear;
    b.TextOuts(c.labels);
    EXPECT_TRUE(SamePixels(one.Image(), run.Image()));
    EXPECT_EQ(b.PenPos(), a.PenPos());
    EXPECT_EQ(b.Font, a.Font);
    EXPECT_EQ(b.Brush, a.Brush);
  }
}

// The strokes a canvas tells of are the lines it draws: drawn again one by one with MoveTo and
// LineTo and the pen told, they give the same picture (what the view's benchmark relies on).
TEST(CanvasStrokes, ToldStrokesRedrawnOneByOneGiveThePicture) {
  struct Case {
    const char* caption;
    std::function<void(TCanvas&)> draw;
    std::size_t strokes;
  };
  const std::vector<Case> cases{
      {"thin polyline", [](TCanvas& c) { c.Polyline({{3, 4}, {40, 9}, {41, 30}, {3, 4}}); }, 3},
      {"wide polyline", [](TCanvas& c) {
         c.Pen.Width = 3;
         c.Pen.Color = clSilver;
         c.Polyline({{5, 5}, {30, 5}, {30, 25}, {12, 28}});
       }, 3},
      {"star of strokes", [](TCanvas& c) {
         c.Pen.Color = clRed;
         c.PolyPolyline({{10, 20}, {14, 20}, {12, 18}, {12, 22}}, {2, 2});
       }, 2},
      {"lines in two pens", [](TCanvas& c) {
         c.MoveTo(2, 40);
         c.LineTo(60, 2);
         c.Pen.Width = 3;
         c.Pen.Color = clGreen;
         c.LineTo(60, 40);
       }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    TBitmap drawn(64, 48), again(64, 48);
    std::vector<TStroke> told;
    drawn.Canvas->OnStroke = [&](const TStroke& s) { told.push_back(s); };
    c.draw(*drawn.Canvas);
    EXPECT_EQ(told.size(), c.strokes);
    for (const TStroke& s : told) {
      again.Canvas->Pen = s.Pen;
      again.Canvas->MoveTo(s.From.X, s.From.Y);
      again.Canvas->LineTo(s.To.X, s.To.Y);
    }
    EXPECT_TRUE(SamePixels(drawn.Image(), again.Image()));
  }
}

TEST(BitmapFile, SavesAndLoadsBmpAndPng) {
  const auto dir = std::filesystem::temp_directory_path() / ("kes_gfx_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (const char* name : {"pic.bmp", "pic.PNG"}) {
    SCOPED_TRACE(name);
    TBitmap bmp(7, 5);
    PaintNoise(bmp);
    const std::string path = (dir / name).string();
    bmp.SaveToFile(path);
    TBitmap back;
    back.LoadFromFile(path);
    EXPECT_EQ(back.Width(), 7);
    EXPECT_EQ(back.Height(), 5);
    EXPECT_TRUE(SamePixels(bmp.Image(), back.Image()));
  }
  TBitmap bmp(3, 3);
  EXPECT_THROW(bmp.LoadFromFile((dir / "missing.bmp").string()), EFOpenError);
  const std::string junk = (dir / "junk.bmp").string();
  std::FILE* f = std::fopen(junk.c_str(), "wb");
  std::fputs("not a picture", f);
  std::fclose(f);
  EXPECT_THROW(bmp.LoadFromFile(junk), EInvalidGraphic);
  EXPECT_EQ(bmp.Width(), 3);  // unchanged after a failed load
  EXPECT_THROW(bmp.SaveToFile((dir / "no" / "such" / "x.bmp").string()), EFCreateError);
  std::filesystem::remove_all(dir);
}

TEST(BitmapDraw, TransparentColourIsLeftOut) {
  TBitmap sprite(4, 4);
  sprite.Canvas->Brush.Color = clFuchsia;
  sprite.Canvas->FillRect({0, 0, 4, 4});
  sprite.Canvas->Pixels(1, 1) = clBlue;
  sprite.Transparent = true;
  TBitmap bmp(10, 10);
  bmp.Canvas->Draw(2, 2, sprite);
  EXPECT_EQ(bmp.Canvas->Pixels(3, 3), clBlue);
  EXPECT_EQ(bmp.Canvas->Pixels(2, 2), clWhite);
  sprite.Transparent = false;
  bmp.Canvas->Draw(2, 2, sprite);
  EXPECT_EQ(bmp.Canvas->Pixels(2, 2), clFuchsia);
}

namespace {

// Every pixel of a different colour, written through the picture as the canvas writes.
void PaintRows(TBitmap& bmp, std::uint32_t seed) {
  QImage& img = bmp.Image();
  for (int y = 0; y < img.height(); ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x)
      row[x] = 0xFF000000u | ((seed + std::uint32_t(y) * 7919u + std::uint32_t(x)) & 0xFFFFFFu);
  }
}

// What a size change must give: the old pixels at the top-left, the rest white.
QImage Resized(const QImage& old, int w, int h) {
  QImage next(w, h, QImage::Format_RGB32);
  next.fill(Qt::white);
  for (int y = 0; y < std::min(h, old.height()); ++y)
    for (int x = 0; x < std::min(w, old.width()); ++x) next.setPixel(x, y, old.pixel(x, y));
  return next;
}

}  // namespace

// A window's picture changes size many times over, small and large (large pictures keep their
// memory across changes that fit in it, unless a copy still shares it), narrower and wider,
// lower and higher.
TEST(BitmapSetSize, KeepsThePixelsAtTheTopLeftAndWhitensTheRest) {
  struct step {
    const char* caption;
    int w, h;
    bool shared;  // a copy shares the pixels while the size changes
  };
  const step steps[] = {
      {"small", 40, 30, false},
      {"small, wider and lower", 60, 20, true},
      {"large", 700, 700, false},
      {"narrower, higher, same memory", 500, 724, false},
      {"wider, lower, same memory", 720, 690, false},
      {"narrower, shared", 600, 690, true},
      {"one row", 720, 1, false},
      {"beyond its memory", 1000, 1000, false},
      {"back to small", 9, 9, false},
      {"large again", 772, 692, false},
      {"the same size", 772, 692, false},
  };
  TBitmap bmp;
  std::uint32_t seed = 1;
  for (const step& s : steps) {
    SCOPED_TRACE(s.caption);
    const QImage before = bmp.Image().copy();
    TBitmap copy;
    if (s.shared) copy.Assign(bmp);
    bmp.SetSize(s.w, s.h);
    ASSERT_EQ(bmp.Width(), s.w);
    ASSERT_EQ(bmp.Height(), s.h);
    if (!before.isNull()) {
      EXPECT_TRUE(SamePixels(bmp.Image(), Resized(before, s.w, s.h)));
    }
    PaintRows(bmp, seed += 101);
    if (s.shared) {
      EXPECT_TRUE(SamePixels(copy.Image(), before));
    }
  }
  bmp.SetSize(0, 5);
  EXPECT_EQ(bmp.Width(), 0);
  EXPECT_EQ(bmp.Height(), 0);
}

// A copy shares the pixels until one of the two is drawn on; then each keeps its own.
TEST(BitmapAssign, DrawingOnEitherLeavesTheOtherAsItWas) {
  for (const int side : {8, 600}) {
    SCOPED_TRACE(side);
    TBitmap a(side, side);
    PaintRows(a, 5);
    const QImage original = a.Image().copy();
    TBitmap b;
    b.Assign(a);
    EXPECT_TRUE(SamePixels(b.Image(), original));
    a.Canvas->Pen.Color = clRed;
    a.Canvas->MoveTo(0, 0);
    a.Canvas->LineTo(side, side);
    EXPECT_TRUE(SamePixels(b.Image(), original));
    EXPECT_EQ(a.Canvas->Pixels(1, 1), clRed);
    b.Canvas->Brush.Color = clBlue;
    b.Canvas->FillRect({0, 0, 2, 2});
    EXPECT_EQ(a.Canvas->Pixels(1, 1), clRed);
    EXPECT_EQ(b.Canvas->Pixels(1, 1), clBlue);
  }
}

// A resized picture writes its white pixels only when first read or drawn on, and not at all
// when the first drawing covers it whole: whatever is drawn first, the result is the picture
// made white at once and drawn on.
TEST(BitmapSetSize, PixelsMadeWhenNeededMatchPixelsMadeAtOnce) {
  struct row {
    const char* caption;
    std::function<void(TCanvas&, int w, int h)> draw;
  };
  const auto box = [](TPenStyle pen, int width, TPenMode mode, TBrushStyle brush) {
    return [=](TCanvas& c, int w, int h) {
      c.Pen.Color = clRed;
      c.Pen.Style = pen;
      c.Pen.Width = width;
      c.Pen.Mode = mode;
      c.Brush.Color = clBlue;
      c.Brush.Style = brush;
      c.Rectangle(0, 0, w, h);
    };
  };
  const row rows[] = {
      {"whole box, solid pen", box(psSolid, 1, pmCopy, bsSolid)},
      {"whole box, dashed pen", box(psDash, 1, pmCopy, bsSolid)},
      {"whole box, no pen", box(psClear, 1, pmCopy, bsSolid)},
      {"whole box, wide pen", box(psSolid, 3, pmCopy, bsSolid)},
      {"whole box, xor pen", box(psSolid, 1, pmXor, bsSolid)},
      {"whole box, no brush", box(psSolid, 1, pmCopy, bsClear)},
      {"box beyond the picture", [](TCanvas& c, int w, int h) { c.Rectangle(-4, -4, w + 4, h + 4); }},
      {"box one pixel short", [](TCanvas& c, int w, int h) { c.Rectangle(0, 0, w - 1, h); }},
      {"box given corners reversed", [](TCanvas& c, int w, int h) { c.Rectangle(w, h, 0, 0); }},
      {"fill over the whole picture",
       [](TCanvas& c, int w, int h) {
         c.Brush.Color = clGreen;
         c.FillRect({w + 3, h + 3, -3, -3});
       }},
      {"fill one row short", [](TCanvas& c, int w, int h) { c.FillRect({0, 1, w, h}); }},
      {"fill with no brush",
       [](TCanvas& c, int w, int h) {
         c.Brush.Style = bsClear;
         c.FillRect({0, 0, w, h});
       }},
      {"a line", [](TCanvas& c, int w, int h) { c.LineTo(w, h); }},
      {"a copy of itself", [](TCanvas& c, int w, int h) { c.CopyRect({0, 0, w / 2, h / 2}, c, {1, 1, w, h}); }},
      {"nothing", [](TCanvas&, int, int) {}},
  };
  // Sizes one after the other: a small picture, and large ones kept in memory of their own,
  // grown out of it and shrunk within it.
  const std::vector<std::vector<std::pair<int, int>>> resizes = {
      {{40, 30}}, {{548, 500}, {600, 724}}, {{600, 724}, {548, 500}, {30, 20}, {700, 700}}};
  for (const auto& sizes : resizes) {
    for (const row& r : rows) {
      SCOPED_TRACE(r.caption + (" to " + std::to_string(sizes.back().first)));
      TBitmap owed, made;
      for (const auto& [w, h] : sizes) {
        owed.SetSize(w, h);
        made.SetSize(w, h);
        (void)made.Canvas->Pixels(0, 0);
      }
      const int w = sizes.back().first, h = sizes.back().second;
      r.draw(*owed.Canvas, w, h);
      r.draw(*made.Canvas, w, h);
      // A second drawing on what the first left.
      for (TBitmap* b : {&owed, &made}) {
        b->Canvas->Pen = TPen{};
        b->Canvas->MoveTo(0, h - 1);
        b->Canvas->LineTo(w - 1, 0);
      }
      EXPECT_TRUE(SamePixels(owed.Image(), made.Image()));
    }
  }
  // Read through every other way before anything is drawn.
  for (const auto& [w, h] : {std::pair{20, 10}, std::pair{600, 600}}) {
    SCOPED_TRACE(w);
    TBitmap owed(w, h), copy, target(w, h);
    copy.Assign(owed);
    target.Canvas->Brush.Color = clBlack;
    target.Canvas->FillRect({0, 0, w, h});
    target.Canvas->Draw(0, 0, owed);
    std::vector<std::uint8_t> rgb(std::size_t(3 * w));
    owed.RgbLine(h - 1, rgb.data());
    EXPECT_EQ(owed.ScanLine(h / 2)[4], 0xFF);
    EXPECT_EQ(rgb[std::size_t(3 * w - 1)], 0xFF);
    EXPECT_EQ(PixelsOf(copy, clWhite).size(), std::size_t(w * h));
    EXPECT_EQ(PixelsOf(target, clWhite).size(), std::size_t(w * h));
  }
}

// A large picture's memory, given back, serves the next picture of its size, which still
// starts white; what is kept goes back to the system on request.
TEST(PictureMemory, KeptBlocksServeTheNextPictureWhiteAndAreReleasedOnRequest) {
  KeptPages().Release();
  EXPECT_EQ(KeptPages().Bytes(), 0u);
  const auto blacken = [](TBitmap& b) {
    b.Canvas->Brush.Color = clBlack;
    b.Canvas->FillRect({0, 0, b.Width(), b.Height()});
  };
  {
    TBitmap a(700, 700);
    blacken(a);
  }
  const std::size_t kept = KeptPages().Bytes();
  EXPECT_GT(kept, 0u);
  {
    TBitmap again(700, 700);
    EXPECT_EQ(KeptPages().Bytes(), 0u);
    EXPECT_EQ(PixelsOf(again, clWhite).size(), std::size_t(700 * 700));
    blacken(again);
  }
  {
    // Grown from a small black picture into kept memory: black at the top-left, white elsewhere.
    TBitmap grown(10, 10);
    blacken(grown);
    grown.SetSize(700, 700);
    EXPECT_EQ(KeptPages().Bytes(), 0u);
    EXPECT_EQ(PixelsOf(grown, clBlack).size(), 100u);
    EXPECT_EQ(PixelsOf(grown, clWhite).size(), std::size_t(700 * 700 - 100));
  }
  {
    std::vector<std::unique_ptr<TBitmap>> many;
    for (int i = 0; i < 8; ++i) many.push_back(std::make_unique<TBitmap>(1024, 1024));
  }
  EXPECT_GT(KeptPages().Bytes(), kept);
  KeptPages().Release();
  EXPECT_EQ(KeptPages().Bytes(), 0u);
}

namespace {

// A painting with some variety at w x h that counts its runs.
std::function<void(TBitmap&)> CountedPainting(int w, int h, int& runs) {
  return [w, h, &runs](TBitmap& b) {
    ++runs;
    b.SetSize(w, h);
    b.Canvas->Brush.Color = clNavy;
    b.Canvas->FillRect({1, 1, w - 1, h / 2});
    b.Canvas->Pen.Color = clRed;
    b.Canvas->MoveTo(0, h - 1);
    b.Canvas->LineTo(w - 1, 0);
    b.Canvas->Pixels(0, h - 1) = clLime;  // the transparent colour's pixel
  };
}

}  // namespace

// A bitmap owing a painting answers its size at once and, through every way to its pixels,
// gives what the painting gives painted at once; the painting runs once, also for the copies
// assigned from the bitmap before it ran.
TEST(BitmapPaintLater, EveryWayToThePixelsGivesThePaintingOnce) {
  constexpr int w = 13, h = 9;
  int ignored = 0;
  TBitmap made;
  CountedPainting(w, h, ignored)(made);
  const QImage expected = made.Image().copy();
  const auto dir = std::filesystem::temp_directory_path() / ("kes_late_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string madefile = (dir / "made.bmp").string(), latefile = (dir / "late.bmp").string();
  made.SaveToFile(madefile);
  const auto bytes = [](const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::string s;
    for (int c; (c = std::fgetc(f)) != EOF;) s.push_back(char(c));
    std::fclose(f);
    return s;
  };
  struct way {
    const char* caption;
    // Reaches the pixels of `b` and answers the picture it sees.
    std::function<QImage(TBitmap& b)> see;
  };
  const way ways[] = {
      {"shown", [](TBitmap& b) { return b.Image().copy(); }},
      {"pixels read", [](TBitmap& b) {
         QImage img(b.Width(), b.Height(), QImage::Format_RGB32);
         for (int y = 0; y < b.Height(); ++y)
           for (int x = 0; x < b.Width(); ++x) {
             const TColor c = b.Canvas->Pixels(x, y);
             img.setPixel(x, y, qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
           }
         return img;
       }},
      {"rows read", [](TBitmap& b) {
         EXPECT_EQ(b.BytesPerLine(), b.Width() * 4);
         QImage img(b.Width(), b.Height(), QImage::Format_RGB32);
         for (int y = 0; y < b.Height(); ++y) {
           std::vector<std::uint8_t> rgb(std::size_t(3 * b.Width()));
           b.RgbLine(y, rgb.data());
           for (int x = 0; x < b.Width(); ++x) img.setPixel(x, y, qRgb(rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2]));
           EXPECT_EQ(std::memcmp(b.ScanLine(y), img.constScanLine(y), std::size_t(4 * b.Width())), 0);
         }
         return img;
       }},
      {"drawn on", [&expected](TBitmap& b) {
         b.Canvas->Pixels(3, 3) = clYellow;
         QImage img = b.Image().copy();
         EXPECT_EQ(img.pixel(3, 3), qRgb(255, 255, 0));
         img.setPixel(3, 3, expected.pixel(3, 3));  // the drawing undone for the comparison
         return img;
       }},
      {"drawn elsewhere", [](TBitmap& b) {
         TBitmap target(b.Width(), b.Height());
         target.Canvas->Draw(0, 0, b);
         return target.Image().copy();
       }},
      {"drawn elsewhere, transparent", [](TBitmap& b) {
         b.Transparent = true;
         EXPECT_EQ(b.TransparentColor(), clLime);
         TBitmap target(b.Width(), b.Height());
         target.Canvas->Draw(0, 0, b);
         b.Transparent = false;
         target.Canvas->Pixels(0, b.Height() - 1) = clLime;  // left out: put back for the comparison
         return target.Image().copy();
       }},
      {"grown", [](TBitmap& b) {
         b.SetSize(b.Width() + 4, b.Height());
         EXPECT_EQ(b.Canvas->Pixels(b.Width() - 1, 0), clWhite);
         return b.Image().copy(0, 0, b.Width() - 4, b.Height());
       }},
      {"converted", [](TBitmap& b) {
         EXPECT_EQ(b.PixelBits(), 32);
         b.SetPixelBits(24);
         return b.Image().convertToFormat(QImage::Format_RGB32);
       }},
  };
  for (const bool copied : {false, true}) {
    for (const way& wy : ways) {
      SCOPED_TRACE(std::string(wy.caption) + (copied ? ", through a copy" : ""));
      int runs = 0;
      TBitmap late;
      late.PaintLater(w, h, CountedPainting(w, h, runs));
      TBitmap copy;
      copy.Assign(late);
      copy.SetSize(w, h);  // the same size: nothing to make
      EXPECT_EQ(late.Width(), w);
      EXPECT_EQ(late.Height(), h);
      EXPECT_EQ(copy.Width(), w);
      EXPECT_EQ(late.Canvas->Width(), w);
      EXPECT_EQ(copy.Canvas->Height(), h);
      EXPECT_EQ(runs, 0);
      TBitmap& first = copied ? copy : late;
      TBitmap& second = copied ? late : copy;
      EXPECT_TRUE(SamePixels(wy.see(first), expected));
      EXPECT_EQ(runs, 1);
      // The other one shows the painting, as it was, without running it again.
      EXPECT_TRUE(SamePixels(second.Image(), expected));
      EXPECT_EQ(runs, 1);
    }
  }
  // Saved.
  int runs = 0;
  TBitmap late;
  late.PaintLater(w, h, CountedPainting(w, h, runs));
  late.SaveToFile(latefile);
  EXPECT_EQ(bytes(latefile), bytes(madefile));
  // Replaced before it was needed: never painted.
  runs = 0;
  {
    TBitmap loaded, emptied, repainted;
    loaded.PaintLater(w, h, CountedPainting(w, h, runs));
    loaded.LoadFromFile(madefile);
    EXPECT_TRUE(SamePixels(loaded.Image(), expected));
    emptied.PaintLater(w, h, CountedPainting(w, h, runs));
    emptied.SetSize(0, 0);
    EXPECT_EQ(emptied.Width(), 0);
    EXPECT_TRUE(emptied.Image().isNull());
    repainted.PaintLater(w, h, CountedPainting(w, h, runs));
    repainted.Assign(made);
    EXPECT_TRUE(SamePixels(repainted.Image(), expected));
    TBitmap none;
    none.PaintLater(0, h, CountedPainting(w, h, runs));
    EXPECT_EQ(none.Width(), 0);
    EXPECT_EQ(none.PixelBits(), 0);
  }
  EXPECT_EQ(runs, 0);
  // A painting that fails leaves the bitmap and its copies owing it, and runs again when next
  // needed.
  {
    bool fail = true;
    TBitmap flaky, copy;
    const auto paint = CountedPainting(w, h, runs);
    flaky.PaintLater(w, h, [&fail, paint](TBitmap& b) {
      if (fail) throw EInvalidGraphic("no picture");
      paint(b);
    });
    copy.Assign(flaky);
    EXPECT_THROW((void)flaky.Canvas->GetPixel(0, 0), EInvalidGraphic);
    EXPECT_EQ(flaky.Width(), w);
    fail = false;
    EXPECT_TRUE(SamePixels(copy.Image(), expected));
    EXPECT_TRUE(SamePixels(flaky.Image(), expected));
    EXPECT_EQ(runs, 1);
  }
  std::filesystem::remove_all(dir);
}
