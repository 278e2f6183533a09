// The PDF canvas: the exact operator text, shapes as curves, logical coordinates, arcs and image
// placement; a page drawn with every shape is judged by outside readers.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <regex>
#include <string>

#include "PdfTestSupport.h"
#include "platform/Arith.h"
#include "report/KesPdf.h"

namespace kes {
namespace {

// The content written so far on the canvas' page.
std::string Content(TPdfCanvas& c) { return testing::Written(c.Contents()->Writer()); }

// The operators one call writes on a fresh page.
std::string Ops(const std::function<void(TPdfCanvas&)>& draw) {
  // A new document for each call keeps the text state at its initial values, so operators that are
  // written only on change don't depend on an earlier case.
  TPdfDocument doc;
  doc.AddPage();
  draw(*doc.Canvas());
  return Content(*doc.Canvas());
}

int Count(const std::string& s, const std::string& what) {
  int n = 0;
  // The search resumes behind each match, so matches never overlap. Patterns include the line
  // feed, and mostly a leading space, to match a whole operator and not a letter inside another
  // one.
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + what.size())) ++n;
  return n;
}

TEST(PdfCanvas, OperatorsWriteTheirExactText) {
  struct Case {
    const char* caption;
    std::function<void(TPdfCanvas&)> draw;
    const char* expected;
  };
  // Numbers lose trailing zeros after rounding, so 10.004 gives "10", while the matrix case keeps
  // its six decimals. In the "only on change" cases the first call repeats the initial value (0
  // for word space, 100 for scaling) and must write nothing, and so must the second 1.5.
  const Case cases[] = {
      {"move", [](TPdfCanvas& c) { c.MoveTo(10, 20); }, "10 20 m\n"},
      {"move rounded to two decimals", [](TPdfCanvas& c) { c.MoveTo(10.004, 20.5); }, "10 20.5 m\n"},
      {"line", [](TPdfCanvas& c) { c.LineTo(-1.25, 0.001); }, "-1.25 0 l\n"},
      {"curve", [](TPdfCanvas& c) { c.CurveToC(1, 2, 3, 4, 5, 6); }, "1 2 3 4 5 6 c\n"},
      {"rectangle", [](TPdfCanvas& c) { c.Rectangle(1, 2, 30, 40); }, "1 2 30 40 re\n"},
      {"save and restore", [](TPdfCanvas& c) { c.GSave(); c.GRestore(); }, "q\nQ\n"},
      {"painting", [](TPdfCanvas& c) { c.Stroke(); c.Fill(); c.EoFill(); c.FillStroke(); c.EofillStroke(); },
       "S\nf\nf*\nB\nB*\n"},
      {"close, clip, new path", [](TPdfCanvas& c) { c.Closepath(); c.Clip(); c.NewPath(); }, "h\nW\nn\n"},
      {"matrix with six decimals", [](TPdfCanvas& c) { c.ConcatToCTM(1, 0, 0, 1, 2.5, 3, 6); },
       "1.000000 0.000000 0.000000 1.000000 2.500000 3.000000 cm\n"},
      {"line cap", [](TPdfCanvas& c) { c.SetLineCap(lcProjectingSquareEnd); }, "2 J\n"},
      {"empty dash", [](TPdfCanvas& c) { c.SetDash({}, 0); }, "[] 0 d\n"},
      {"dash", [](TPdfCanvas& c) { c.SetDash({3, 2}, 1); }, "[3 2 ] 1 d\n"},
      {"dash starting with 0", [](TPdfCanvas& c) { c.SetDash({0, 2}, 0); }, "[] 0 d\n"},
      {"line width and miter", [](TPdfCanvas& c) { c.SetLineWidth(0.75); c.SetMiterLimit(10); }, "0.75 w\n10 M\n"},
      {"word space only on change", [](TPdfCanvas& c) { c.SetWordSpace(0); c.SetWordSpace(1.5); c.SetWordSpace(1.5); },
       "1.5 Tw\n"},
      {"horizontal scaling only on change",
       [](TPdfCanvas& c) { c.SetHorizontalScaling(100); c.SetHorizontalScaling(95.5); }, "95.5 Tz\n"},
      {"font and size", [](TPdfCanvas& c) { c.SetFontAndSize("F0", 12); }, "/F0 12 Tf\n"},
      {"text matrix and next line", [](TPdfCanvas& c) { c.SetTextMatrix(1, 0, 0, 1, 72, 700); c.MoveToNextLine(); },
       "1 0 0 1 72 700 Tm\nT*\n"},
      {"colours, red in the low byte", [](TPdfCanvas& c) { c.SetRGBFillColor(0x0000FF); c.SetRGBStrokeColor(0xFF0000); },
       "1 0 0 rg\n0 0 1 RG\n"},
      {"xobject", [](TPdfCanvas& c) { c.ExecuteXObject("KesImg0"); }, "/KesImg0 Do\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.caption);
    EXPECT_EQ(Ops(k.draw), k.expected);
  }
}

TEST(PdfCanvas, WithoutPageNothingIsWritten) {
  TPdfDocument doc;
  TPdfCanvas& c = *doc.Canvas();
  c.MoveTo(1, 2);
  c.Ellipse(0, 0, 10, 10);
  c.SetWordSpace(-1);  // no page: not even checked
  EXPECT_EQ(c.Page(), nullptr);
  EXPECT_THROW(
      {
        try {
          // The inner handler checks the message and then rethrows, because EXPECT_THROW sees only
          // an exception that leaves the block.
          c.GetPage();
        } catch (const EPdfInvalidOperation& e) {
          EXPECT_STREQ(e.what(), "GetPage");
          throw;
        }
      },
      EPdfInvalidOperation);
}

TEST(PdfCanvas, TextStateLimits) {
  TPdfDocument doc;
  doc.AddPage();
  // The two setters treat bad values differently: negative word space is refused with an
  // exception, while a scaling of 500 is silently limited to 300.
  EXPECT_THROW(doc.Canvas()->SetWordSpace(-0.5), EPdfInvalidValue);
  doc.Canvas()->SetHorizontalScaling(500);
  EXPECT_EQ(doc.Canvas()->Page()->FHorizontalScaling, 300);
}

TEST(PdfCanvas, EllipseIsOneMoveAndFourCurvesThroughTheBoxMiddles) {
  const std::string ops = Ops([](TPdfCanvas& c) { c.Ellipse(0, 0, 20, 10); });
  EXPECT_EQ(Count(ops, " m\n"), 1);
  EXPECT_EQ(Count(ops, " c\n"), 4);
  EXPECT_EQ(Count(ops, "h\n"), 0);
  // The path starts at the middle of the left side, (0, 5) for a box 20 wide and 10 high, and the
  // fourth curve returns there, which is why no closing "h" is expected.
  EXPECT_EQ(ops.substr(0, ops.find('\n')), "0 5 m");
  // The curves end on the middles of the four sides, back at the start.
  const std::regex curve("([-0-9.]+) ([-0-9.]+) c\n");
  // The pattern picks the last two numbers before each "c", which are the curve's end point; the
  // four numbers before them are control points.
  std::vector<std::string> ends;
  for (auto it = std::sregex_iterator(ops.begin(), ops.end(), curve); it != std::sregex_iterator(); ++it)
    ends.push_back((*it)[1].str() + " " + (*it)[2].str());
  EXPECT_EQ(ends, (std::vector<std::string>{"10 0", "20 5", "10 10", "0 5"}));
  // With k about 0.5523 and radii 10 and 5, the first control point is 5 - 2.76 = 2.24 up the left
  // side, and the second is 10 - 5.52 = 4.48 along the bottom.
  EXPECT_NE(ops.find("0 2.24 4.48 0 10 0 c\n"), std::string::npos) << ops;  // k x radius along the tangents
}

TEST(PdfCanvas, RoundRectIsClosed) {
  const std::string ops = Ops([](TPdfCanvas& c) { c.RoundRect(0, 0, 100, 50, 20, 10); });
  // The corner arguments 20 and 10 are full ellipse sizes, so the radii are 10 and 5, and the path
  // begins one radius in from the left, at x = 10.
  EXPECT_EQ(ops.substr(0, ops.find('\n')), "10 0 m");
  EXPECT_EQ(Count(ops, " l\n"), 4);
  EXPECT_EQ(Count(ops, " c\n"), 4);
  EXPECT_EQ(ops.substr(ops.size() - 2), "h\n");
  // The bottom side ends at 100 - 10 = 90. The corner's control points are 90 + 5.52 = 95.52 along
  // the bottom and 5 - 2.76 = 2.24 up the right side.
  EXPECT_NE(ops.find("90 0 l\n95.52 0 100 2.24 100 5 c\n"), std::string::npos) << ops;
}

// A canvas set up as the metafile renderer sets it: window 0..1000 onto viewport 0..500, page
// height 842.
struct MappedCanvas {
  // The document must be declared before the reference, since members are initialised in
  // declaration order and c is bound to the document's canvas.
  TPdfDocument doc;
  TPdfCanvas& c;
  MappedCanvas() : c(*doc.Canvas()) {
    doc.AddPage();
    c.FWinSize = {1000, 1000};
    c.FViewSize = {500, 500};
  }
};

TEST(PdfCanvas, LogicalCoordinatesTurnTheYAxisUp) {
  MappedCanvas m;
  EXPECT_DOUBLE_EQ(m.c.I2X(100), 50);
  EXPECT_DOUBLE_EQ(m.c.I2Y(100), 842 - 50);
  m.c.FWorldFactorX = 2;
  m.c.FWorldOffsetX = 3;
  m.c.FDevScaleX = 0.75f;
  m.c.FOffsetXDef = 1;
  m.c.FWinOrg = {100, 0};
  m.c.FViewOrg = {10, 0};
  // The order of steps counts: window origin, window-to-viewport scale, viewport origin, world
  // factor and offset, device scale, default offset. For 300 this gives 200, 100, 110, 220, 223,
  // 167.25 and finally 168.25.
  EXPECT_DOUBLE_EQ(m.c.I2X(300), (2 * (200 * 0.5 + 10) + 3) * 0.75 + 1);
  m.c.MoveToI(0, 0);
  m.c.LineToI(300, 0);
  // Logical x = 0 lies left of the window origin: -100 becomes -50, -40, -80, -77, -57.75 and then
  // -56.75, so negative results are written and not clamped.
  EXPECT_EQ(Content(m.c), "-56.75 842 m\n168.25 842 l\n");
}

// Regression (issue 25): a zero window extent used to rely on a floating-point trap.
TEST(PdfCanvas, ZeroWindowExtentIsAnExplicitError) {
  MappedCanvas m;
  m.c.FWinSize = {0, 1000};
  EXPECT_THROW(m.c.I2X(10), platform::EZeroDivide);
  EXPECT_THROW(m.c.MoveToI(10, 10), platform::EZeroDivide);
  // The axes are independent: a zero width must not stop a vertical conversion, and 1000 still
  // maps to 500 below the page top.
  EXPECT_DOUBLE_EQ(m.c.I2Y(1000), 842 - 500);
  m.c.FWinSize = {1000, 0};
  EXPECT_THROW(m.c.I2Y(10), platform::EZeroDivide);
}

TEST(PdfCanvas, RectIExcludesTheRightAndBottomEdges) {
  MappedCanvas m;
  // Making the viewport as large as the window sets the scale to 1, so the one unit taken off the
  // right and bottom edges shows directly: 10 becomes 9, and 842 - 9 = 833.
  m.c.FViewSize = {1000, 1000};
  const TPdfRect r = m.c.RectI({0, 0, 10, 10}, false);
  EXPECT_FLOAT_EQ(r.Left, 0);
  EXPECT_FLOAT_EQ(r.Right, 9);
  EXPECT_FLOAT_EQ(r.Top, 842);
  EXPECT_FLOAT_EQ(r.Bottom, 833);
  // The flag swaps the vertical pair, so Top holds the smaller value, 833, and Bottom the larger,
  // 842.
  const TPdfRect n = m.c.RectI({0, 0, 10, 10}, true);
  EXPECT_FLOAT_EQ(n.Top, 833);
  EXPECT_FLOAT_EQ(n.Bottom, 842);
}

// Every point of the curves' ends lies on the ellipse; the path keeps within half a unit of it.
void ExpectOnEllipse(const teaDrawArray& arc, double cx, double cy, double a, double b) {
  // Dividing by the radii turns the ellipse into a unit circle, where each end point must satisfy
  // x² + y² = 1. Moves, lines and positions are skipped, because a pie's include the centre, which
  // isn't on the curve.
  for (const teaDrawtype& e : arc) {
    if (e.res != caCurve) continue;
    const double x = (e.pts[2].X - cx) / a, y = (e.pts[2].Y - cy) / b;
    EXPECT_NEAR(x * x + y * y, 1.0, 1e-4);
  }
}

TEST(PdfCanvasArc, KindsAndEnds) {
  // The sizes 201 and 101 give radii of 100 and 50, one unit less than the size and then halved.
  // The end (100, 0) lies outside the ellipse and only sets a direction from the centre (100,
  // 100), so the arc meets it at (100, 50).
  teaDrawArray arc;
  // Start at the right (0 degrees), end at the top of the screen (-90 degrees, y down).
  ASSERT_TRUE(CalcCurveArcData(100, 100, 201, 101, 200, 100, 100, 0, false, acArc, arc));
  EXPECT_EQ(arc.front().res, caMoveto);
  ExpectOnEllipse(arc, 100, 100, 100, 50);
  // Not clockwise: from the end's parameter to the start's.
  EXPECT_NEAR(arc.front().pts[0].X, 100, 1e-3);
  EXPECT_NEAR(arc.front().pts[0].Y, 50, 1e-3);
  EXPECT_NEAR(arc.back().pts[2].X, 200, 1e-3);
  EXPECT_NEAR(arc.back().pts[2].Y, 100, 1e-3);

  ASSERT_TRUE(CalcCurveArcData(100, 100, 201, 101, 200, 100, 100, 0, false, acPie, arc));
  // A pie moves to the centre, draws a line to the arc's start, follows the curves and returns to
  // the centre with a last line.
  EXPECT_EQ(arc.front().res, caMoveto);
  EXPECT_FLOAT_EQ(arc.front().pts[0].X, 100);
  EXPECT_EQ(arc[1].res, caLine);
  EXPECT_EQ(arc.back().res, caLine);
  EXPECT_FLOAT_EQ(arc.back().pts[0].Y, 100);

  ASSERT_TRUE(CalcCurveArcData(100, 100, 201, 101, 200, 100, 100, 0, true, acChoord, arc));
  // A chord ends with a straight line back to the arc's first point, without passing through the
  // centre.
  EXPECT_EQ(arc.back().res, caLine);
  EXPECT_FLOAT_EQ(arc.back().pts[0].X, arc.front().pts[0].X);

  ASSERT_TRUE(CalcCurveArcData(100, 100, 201, 101, 200, 100, 100, 0, true, acArcTo, arc));
  // This kind joins the arc to the current point: a line to the arc's start comes first, then a
  // move. The last entry draws nothing and only reports where the arc ended, here (100, 50).
  EXPECT_EQ(arc[0].res, caLine);
  EXPECT_EQ(arc[1].res, caMoveto);
  EXPECT_EQ(arc.back().res, caPosition);
  EXPECT_NEAR(arc.back().pts[0].X, 100, 1e-3);
  EXPECT_NEAR(arc.back().pts[0].Y, 50, 1e-3);

  // A width of 1 leaves a horizontal radius of 0, so there is no arc and the function answers
  // false.
  EXPECT_FALSE(CalcCurveArcData(100, 100, 1, 50, 200, 100, 100, 0, true, acArc, arc)) << "no width";
}

TEST(PdfCanvasArc, CoincidentEndsDrawTheWholeEllipse) {
  teaDrawArray arc;
  // Start and end share the point (10, 5), which gives a sweep of zero; it is taken as a full
  // turn, with radii of 200 and 100.
  ASSERT_TRUE(CalcCurveArcData(0, 0, 401, 201, 10, 5, 10, 5, true, acArc, arc));
  ExpectOnEllipse(arc, 0, 0, 200, 100);
  EXPECT_NEAR(arc.back().pts[2].X, arc.front().pts[0].X, 1e-3);
  EXPECT_NEAR(arc.back().pts[2].Y, arc.front().pts[0].Y, 1e-3);
  // A large ellipse needs more pieces than a quarter each, and their count is a power of two.
  const size_t curves = arc.size() - 1;
  // The leading move is not a curve, hence the size less one. A number ANDed with its predecessor
  // is 0 only for 0 and powers of two, and this lower bound rules out 0.
  EXPECT_GE(curves, 8u);
  EXPECT_EQ(curves & (curves - 1), 0u);
  // The midpoint of each piece stays within the error bound of the true ellipse.
  TPdfPointF a = arc.front().pts[0];
  for (size_t i = 1; i < arc.size(); ++i) {
    const auto& p = arc[i].pts;
    // A cubic curve at its halfway parameter is (P0 + 3 P1 + 3 P2 + P3) / 8, evaluated here for
    // both coordinates.
    const double mx = (a.X + 3 * p[0].X + 3 * p[1].X + p[2].X) / 8, my = (a.Y + 3 * p[0].Y + 3 * p[1].Y + p[2].Y) / 8;
    // Scaling by the radii before atan2 gives the ellipse's own parameter, not the plain angle.
    // The distance to that ellipse point can't be less than the distance to the nearest one, so
    // the bound of 0.5 holds for the true error too.
    const double t = std::atan2(my / 100, mx / 200);
    EXPECT_LT(std::hypot(mx - 200 * std::cos(t), my - 100 * std::sin(t)), 0.5);
    // Each curve stores only its two control points and its end, so its start has to be carried
    // over from the piece before.
    a = p[2];
  }
}

TEST(PdfCanvasArc, ArciStoresTheEndAsPosition) {
  MappedCanvas m;
  platform::TPoint pos{-1, -1};
  m.c.ARCI(100, 100, 201, 101, 200, 100, 100, 0, true, acArcTo, pos);
  // The position stays in logical units, (100, 50), while the written path is converted: the start
  // (200, 100) becomes x = 100 and y = 842 - 50 = 792.
  EXPECT_EQ(pos, (platform::TPoint{100, 50}));
  const std::string ops = Content(m.c);
  EXPECT_EQ(ops.substr(0, ops.find('\n')), "100 792 l");  // the start, converted
}

// A registered image stream of the given name.
TPdfXObject* SmallImage(TPdfDocument& doc, const RawUTF8& name) {
  auto* img = new TPdfXObject(&doc, true);
  img->Attributes()->AddItemName("Type", "XObject");
  img->Attributes()->AddItemName("Subtype", "Image");
  img->Attributes()->AddItemName("ColorSpace", "DeviceGray");
  img->Attributes()->AddItem("Width", 1);
  img->Attributes()->AddItem("Height", 1);
  img->Attributes()->AddItem("BitsPerComponent", 8);
  // One pixel of one 8-bit grey component needs exactly one byte, so the data agrees with the
  // declared width, height and depth.
  img->Writer().Add('\x80');
  doc.AddXObject(name, img);
  return img;
}

TEST(PdfCanvas, DrawXObjectPlacesTheImage) {
  TPdfDocument doc;
  doc.AddPage();
  SmallImage(doc, "KesImg0");
  doc.Canvas()->DrawXObject(10, 20, 100, 50, "KesImg0");
  // Images are drawn in a unit square, so the matrix carries the size, 100 by 50, on its diagonal
  // and the position, (10, 20), in its last two numbers. The q and Q pair keeps it from affecting
  // later drawing.
  EXPECT_EQ(Content(*doc.Canvas()),
            "q\n100.000000 0.000000 0.000000 50.000000 10.000000 20.000000 cm\n/KesImg0 Do\nQ\n");
  doc.Canvas()->DrawXObjectEx(10, 20, 100, 50, 15, 25, 40, 20, "KesImg0");
  // The extended form sets its clip rectangle before the matrix, so the clip is in page units and
  // not scaled with the image. The leading "Q" ties the match to the second drawing.
  EXPECT_NE(Content(*doc.Canvas()).find("Q\nq\n15 25 40 20 re\nW\nn\n100.000000"), std::string::npos);
  EXPECT_FALSE(doc.Canvas()->FNewPath);
  // Both drawings use the same name, so the page must list the image once, not once per use.
  EXPECT_EQ(doc.Canvas()->Page()->GetResources("XObject")->ItemCount(), 1);
  try {
    doc.Canvas()->DrawXObject(0, 0, 1, 1, "Nope");
    FAIL();
  } catch (const EPdfInvalidValue& e) {
    EXPECT_STREQ(e.what(), "DrawXObject: unknown Nope");
  }
}

TEST(PdfCanvas, PageWithEveryShapeReadsBack) {
  TPdfDocument doc;
  doc.SetGeneratePDF15File(false);
  doc.AddPage();
  SmallImage(doc, "KesImg0");
  TPdfCanvas& c = *doc.Canvas();
  c.SetLineWidth(1.5);
  c.SetDash({4, 2}, 0);
  c.SetRGBStrokeColor(0x0000FF);
  c.Ellipse(100, 100, 200, 80);
  c.Stroke();
  c.RoundRect(50, 300, 250, 400, 30, 20);
  c.FillStroke();
  // The mapping is set only after the shapes given in page units. ARCI takes logical ones: radii
  // of 150 and 100 are halved to 75 and 50 on the page.
  c.FWinSize = {1000, 1000};
  c.FViewSize = {500, 500};
  platform::TPoint pos;
  c.ARCI(400, 400, 301, 201, 550, 400, 400, 300, true, acPie, pos);
  c.EofillStroke();
  c.DrawXObjectEx(300, 600, 100, 100, 320, 620, 50, 50, "KesImg0");
  THeapMemoryStream out;
  doc.SaveToStream(&out);
  // The length is passed explicitly because a PDF may hold zero bytes, at which a plain C string
  // would end early.
  testing::CheckWithOutsideReaders(std::string(static_cast<const char*>(out.Memory()), out.Size()),
                                   "canvas.pdf");
}

}  // namespace
}  // namespace kes
