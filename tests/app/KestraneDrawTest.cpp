// The view: zoom commands, the transform, the repaint's colours, marks and fills, the lead
// points recorded while painting, traverses and the not-xor rubber band, on the real picture.
#include <QImage>

#include <cmath>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>

#include "ViewTestSupport.h"
#include "cam/KestraneMain.h"
#include "cam/KestraneMain_Borders.h"
#include "model/KestraneTool_Dxf.h"
#include "platform/Graphics.h"

namespace kestrane::viewtest {
namespace {

using namespace platform;

constexpr TColor white = clWhite;

// A view of one drawing unit per pixel with the drawing origin 20 pixels in from the
// picture's lower-left corner.
void plainview() {
  drzoom = 1.0;
  xofs = 20.0;
  yofs = viewcanvas().Height() - 20.0;
}

// The view's picture cleared white, the pen back in copy mode.
void clearview() {
  TCanvas& c = viewcanvas();
  c.Brush.Color = clWhite;
  c.FillRect({0, 0, c.Width(), c.Height()});
  c.Pen.Mode = pmCopy;
}

TEST_F(ViewTest, TransformMapsDrawingUnitsOntoPixelsWithYDownwards) {
  drzoom = 2.0;
  xofs = 10.0;
  yofs = 300.0;
  EXPECT_EQ(topixel(0, 0), (TPoint{10, 300}));
  EXPECT_EQ(topixel(5, 5), (TPoint{20, 290}));
  EXPECT_EQ(topixel(0.25, 0), (TPoint{10, 300}));  // 10.5 rounds to even
  EXPECT_EQ(topixel(0.75, 0), (TPoint{12, 300}));  // 11.5 rounds to even
}

TEST_F(ViewTest, ZoomFitsTheJobOrTheDefaultAreaIntoThePicture) {
  const double W = viewcanvas().Width(), H = viewcanvas().Height();
  ASSERT_GT(W, 100);
  ASSERT_GT(H, 100);
  {
    SCOPED_TRACE("an empty job shows 3000 x 2500");
    dispose_all();
    ZoomAll();
    EXPECT_EQ(drminx, 0);
    EXPECT_EQ(drmaxx, 3000);
    EXPECT_EQ(drmaxy, 2500);
    EXPECT_DOUBLE_EQ(drzoom, std::min(0.95 * W / 3000, 0.95 * H / 2500));
    EXPECT_DOUBLE_EQ(xofs, W / 2 - 1500 * drzoom);
    EXPECT_DOUBLE_EQ(yofs, 1250 * drzoom + H / 2);
  }
  {
    SCOPED_TRACE("a contour of zero size keeps scale 1, centred");
    dispose_all();
    contour({line(10, 20, 10, 20)}, ptopen, mark1);
    ZoomAll();
    EXPECT_EQ(drzoom, 1.0);
    EXPECT_DOUBLE_EQ(xofs, W / 2 - 10);
    EXPECT_DOUBLE_EQ(yofs, 20 + H / 2);
  }
  {
    SCOPED_TRACE("a job is centred and fills 95 % of the tighter side");
    dispose_all();
    square(100, 50, 200);
    ZoomAll();
    const double z = std::min(0.95 * W / 200, 0.95 * H / 200);
    EXPECT_DOUBLE_EQ(drzoom, z);
    const TPoint a = topixel(100, 50), b = topixel(300, 250);
    EXPECT_NEAR((a.X + b.X) / 2.0, W / 2, 1);
    EXPECT_NEAR((a.Y + b.Y) / 2.0, H / 2, 1);
    EXPECT_GE(a.X, 0);
    EXPECT_LT(b.X, W);
    EXPECT_GE(b.Y, 0);
    EXPECT_LT(a.Y, H);
  }
}

// A job without a plate has nothing for the plate zoom to fit: it shows the job instead of
// turning the view upside down with a negative scale (issue 14).
TEST_F(ViewTest, ZoomPlateWithoutAPlateShowsTheWholeJob) {
  dispose_all();
  square(100, 50, 200);
  ZoomAll();
  const double all = drzoom, allx = xofs, ally = yofs;
  drzoom = 7;
  zoomplate();
  EXPECT_GT(drzoom, 0);
  EXPECT_DOUBLE_EQ(drzoom, all);
  EXPECT_DOUBLE_EQ(xofs, allx);
  EXPECT_DOUBLE_EQ(yofs, ally);

  // With a plate it fits the plate.
  platedata = {1000, 500};
  makeplate();
  zoomplate();
  EXPECT_EQ(drmaxx, 1000);
  EXPECT_EQ(drmaxy, 500);
}

// Zooming in without end used to make every repaint fail on pixel positions out of range
// (issue 14): a zoom command keeps the scale within bounds and a repaint at any scale clips.
TEST_F(ViewTest, ExtremeZoomNeitherOverflowsNorStopsTheRepaint) {
  dispose_all();
  square(0, 0, 1e-9);
  ZoomAll();
  EXPECT_LE(drzoom, maxdrzoom);
  dispose_all();
  const textptr t = square(0, 0, 100, 255);
  (void)t;
  xofs = 300;
  yofs = 300;
  for (double z : {1e9, 1e15, 1e300}) {
    SCOPED_TRACE(z);
    drzoom = z;
    EXPECT_NO_THROW(Draw());
  }
  // The left side still shows where it crosses the picture.
  drzoom = 1e9;
  xofs = 100 - 0.0 * drzoom;
  yofs = 200 + 50e-9 * drzoom;  // y = 50e-9 units lies on row 200
  Draw();
  EXPECT_EQ(viewcanvas().Pixels(100, 200), 255u);
}

TEST_F(ViewTest, ArcOfAlmostAFullTurnClockwiseIsDrawnAsItsChord) {
  dispose_all();
  plainview();
  struct Case {
    const char* caption;
    chaindata arc;
    bool farsidedrawn;
  };
  const Case cases[] = {
      {"359.5 degrees clockwise: the chord", arc(200, 200, 100, 0.5, 1.0, CW, 255), false},
      {"359.5 degrees counter-clockwise: the arc", arc(200, 200, 100, 1.0, 0.5, CCW, 255), true},
      {"a half circle clockwise", arc(200, 200, 100, 270, 90, CW, 255), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    Draw();
    chainptr ring = nullptr;
    add_element2(ring, c.arc);
    DrawChain(ring, false);
    // Red within a pixel of the point.
    auto red = [](double x, double y) {
      const TPoint p = topixel(x, y);
      bool found = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) found = found || viewcanvas().Pixels(p.X + dx, p.Y + dy) == 255u;
      return found;
    };
    // The far side of the circle, at 180 degrees; the start is always drawn.
    EXPECT_EQ(red(100, 200), c.farsidedrawn);
    EXPECT_TRUE(red(c.arc.xbeg, c.arc.ybeg));
    dispose_chain(ring);
  }
}

TEST_F(ViewTest, BeforePreparingClosedContoursShowTheirColoursAndOpenOnesStarsAtTheirEnds) {
  dispose_all();
  plainview();
  const int lime = 0x00FF00, aqua = 0xFFFF00;
  square(0, 0, 100, lime);
  contour({line(200, 0, 200, 100, aqua)}, ptopen, cut);
  partready = false;
  Draw();
  EXPECT_EQ(pixel(0, 50), static_cast<TColor>(lime));
  EXPECT_EQ(pixel(200, 50), static_cast<TColor>(aqua));
  // Red stars at both ends of the open contour: their horizontal strokes stand beside the line.
  for (double y : {0.0, 100.0}) {
    SCOPED_TRACE(y);
    const TPoint p = topixel(200, y);
    EXPECT_EQ(viewcanvas().Pixels(p.X - 2, p.Y), 255u);
    EXPECT_EQ(viewcanvas().Pixels(p.X + 1, p.Y), 255u);
    EXPECT_EQ(viewcanvas().Pixels(p.X - 2, p.Y - 2), 255u);
  }
  // A closed contour gets none.
  const TPoint q = topixel(0, 0);
  EXPECT_EQ(viewcanvas().Pixels(q.X - 2, q.Y + 2), white);
  // Once prepared the stars are gone.
  partready = true;
  Draw();
  EXPECT_EQ(viewcanvas().Pixels(topixel(200, 0).X - 2, topixel(200, 0).Y), white);
}

TEST_F(ViewTest, ProcessesHaveTheirPenColoursOncePrepared) {
  dispose_all();
  plainview();
  partready = true;
  struct Case {
    const char* caption;
    processtype process;
    int ctype;
    TColor colour;
  };
  const Case cases[] = {
      {"open cut", cut, ptopen, 128},        {"mark 1", mark1, ptopen, 65535},
      {"mark 2", mark2, ptopen, 16776960},   {"scrap cut", scrapcut, ptopen, 255},
      {"plate", plate, ptclosed, 32768},     {"scrap line", scrapcutline, ptopen, 8421504},
  };
  double x = 10;
  for (const Case& c : cases) contour({line(x, 0, x, 100, 0x123456)}, c.ctype, c.process), x += 30;
  Draw();
  x = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    EXPECT_EQ(pixel(x, 50), c.colour);
    x += 30;
  }
}

TEST_F(ViewTest, SelectedContourIsMagentaAndWide) {
  dispose_all();
  plainview();
  partready = true;
  textptr mark = contour({line(10, 0, 10, 100)}, ptopen, mark1);
  textptr other = contour({line(50, 0, 50, 100)}, ptopen, mark1);
  select(mark);
  Draw();
  EXPECT_EQ(pixel(10, 50), 16711935u);
  const TPoint p = topixel(10, 50);
  EXPECT_EQ(viewcanvas().Pixels(p.X + 1, p.Y), 16711935u);
  EXPECT_EQ(pixel(50, 50), 65535u);
  (void)other;
}

// A ring is drawn as polylines per colour; its lines must come out as the elements drawn one by
// one give them: steep, shallow and zero-length strokes, strokes shorter than a pixel, a gap
// in the ring and colours changing along it, with the thin and the wide pen.
TEST_F(ViewTest, RingComesOutAsItsElementsDrawnOneByOne) {
  plainview();
  drzoom = 2.5;
  partready = true;  // the pen's width is kept
  const std::vector<chaindata> ring = {
      line(10, 10, 10.1, 10.1, 255),  line(10.1, 10.1, 60, 23, 255),  line(60, 23, 60, 23, 255),
      line(60, 23, 61.3, 80, 32768),  line(61.3, 80, 61.5, 80.1, 32768), line(62, 80.4, 20, 70, 255),
      line(20, 70, 20.2, 69.9, 65535), line(20.2, 69.9, 10, 10, 65535)};
  textptr t = contour(ring, ptoutside, cut);
  TCanvas& c = viewcanvas();
  auto picture = [&] { return c.Image()->copy(); };
  for (int width : {1, 3}) {
    SCOPED_TRACE(width);
    clearview();
    c.Pen.Width = width;
    c.Pen.Color = clBlack;
    DrawChain(t->data.chain, true);
    EXPECT_EQ(c.Pen.Color, clBlack);
    const QImage ringdrawn = picture();
    clearview();
    chainptr e = t->data.chain;
    do {
      c.Pen.Color = static_cast<TColor>(e->data.color);
      DrawLine(e);
      e = e->next;
    } while (e != t->data.chain);
    EXPECT_EQ(ringdrawn, picture());
  }
}

// Asked to, a ring tells of every element's segment, those it leaves out as one pixel too, with
// the pen each has: drawn one by one through the canvas they give the ring's picture. Arcs whose
// circle is under a quarter pixel across are one chord each (one on a single pixel, one across
// two); elements far off the picture are drawn on their own between the others.
TEST_F(ViewTest, RingTellsOfEverySegmentItDrawsOrLeavesOut) {
  plainview();
  drzoom = 2.5;
  partready = true;
  const std::vector<chaindata> ring = {
      line(10, 10, 10.1, 10.1, 255),        line(10.1, 10.1, 60, 23, 255),
      line(60, 23, 60, 23, 255),            arc(60, 23.04, 0.04, 270, 90, CCW, 255),
      line(60, 23.08, 61.3, 80, 32768),     arc(61.38, 80, 0.08, 180, 0, CW, 32768),
      line(61.46, 80, 61.5, 80.1, 32768),   line(61.5, 80.1, 1e8, 10, 65535),
      line(1e8, 10, 10, 10, 65535)};
  textptr t = contour(ring, ptoutside, cut);
  TCanvas& c = viewcanvas();
  for (int width : {1, 3}) {
    SCOPED_TRACE(width);
    clearview();
    c.Pen.Width = width;
    c.Pen.Color = clBlack;
    std::vector<TStroke> told;
    const auto keep = [&](const TStroke& s) { told.push_back(s); };
    c.OnStroke = keep;
    onculledstroke = keep;
    DrawChain(t->data.chain, true);
    c.OnStroke = nullptr;
    onculledstroke = nullptr;
    const QImage ringdrawn = c.Image()->copy();
    ASSERT_EQ(told.size(), ring.size());
    for (std::size_t k = 0; k < ring.size(); ++k) {
      EXPECT_EQ(told[k].Pen.Color, static_cast<TColor>(ring[k].color)) << k;
      EXPECT_EQ(told[k].Pen.Width, width) << k;
    }
    clearview();
    for (const TStroke& s : told) {
      c.Pen = s.Pen;
      c.MoveTo(s.From.X, s.From.Y);
      c.LineTo(s.To.X, s.To.Y);
    }
    EXPECT_EQ(ringdrawn, c.Image()->copy());
  }
}

// Arcs of a ring are drawn as chords close to them: every pixel drawn lies on the circle (within
// the rounding to pixels), and the circle is drawn all round, in either direction.
TEST_F(ViewTest, RingArcsFollowTheirCircle) {
  for (dirtype dir : {CCW, CW}) {
    SCOPED_TRACE(dir == CCW ? "counter-clockwise" : "clockwise");
    dispose_all();
    plainview();
    const double cx = 150, cy = 150, r = 80;
    const double a1 = dir == CCW ? 0 : 180, a2 = dir == CCW ? 180 : 0;
    contour({arc(cx, cy, r, a1, a2, dir, 255), arc(cx, cy, r, a2, a1, dir, 255)}, ptinside, cut);
    Draw();
    TCanvas& c = viewcanvas();
    const TPoint centre = topixel(cx, cy);
    int drawn = 0;
    for (int y = centre.Y - 100; y <= centre.Y + 100; ++y)
      for (int x = centre.X - 100; x <= centre.X + 100; ++x)
        if (c.Pixels(x, y) == 255u) {
          ++drawn;
          EXPECT_NEAR(std::hypot(x - centre.X, y - centre.Y), r, 1.0) << x << "," << y;
        }
    EXPECT_GT(drawn, 400);
    for (int a = 0; a < 360; a += 3) {
      const TPoint p = topixel(cx + r * cosinus(a), cy + r * sinus(a));
      bool near = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) near = near || c.Pixels(p.X + dx, p.Y + dy) == 255u;
      EXPECT_TRUE(near) << a << " degrees";
    }
  }
}

TEST_F(ViewTest, PreparedPartsAreFilledSilverOnThePlateAndPaleOffIt) {
  dispose_all();
  plainview();
  partready = true;
  const textptr on = square(0, 0, 100);
  on->active = true;
  const textptr off = square(200, 0, 100);
  off->active = false;
  for (textptr t : {on, off}) makeborder(t);
  Draw();
  EXPECT_EQ(pixel(50, 50), 12632256u);
  EXPECT_EQ(pixel(250, 50), 15793151u);
  EXPECT_EQ(pixel(150, 50), white);
  // The outline is painted over in silver, then the contour in its own colour.
  EXPECT_EQ(pixel(0, 50), 0u);
}

// The wide outline pass works out each ring's pixel points once and the thin pass reads them
// back: every ring must still show in its own elements' colours at its own place, also after a
// closed contour that is not cut (not in the wide pass) and with an element beyond the pixel
// range, which is drawn on its own.
TEST_F(ViewTest, PreparedRingsShowTheirOwnElementsOverTheFill) {
  dispose_all();
  plainview();
  partready = true;
  const int red = 255, green = 32768, blue = 16711680;
  const textptr first = contour({line(0, 0, 0, 100, red), line(0, 100, 100, 100, green), line(100, 100, 100, 0, blue),
                                 line(100, 0, 0, 0, red)},
                                ptoutside, cut);
  contour({line(150, 0, 150, 60, blue), line(150, 60, 190, 60, blue), line(190, 60, 150, 0, blue)}, ptoutside, mark1);
  const textptr hole = contour({arc(250, 50, 30, 0, 180, CCW, green), arc(250, 50, 30, 180, 0, CCW, red)}, ptinside, cut);
  const textptr far = contour({line(400, 0, 400, 100, blue), line(400, 100, 1e9, 100, green), line(1e9, 100, 400, 0, red)},
                              ptoutside, cut);
  for (textptr t : {first, hole, far}) t->active = true;
  Draw();
  const struct {
    const char* caption;
    double x, y;
    TColor color;
  } cases[] = {{"first, left", 0, 50, TColor(red)},   {"first, top", 50, 100, TColor(green)},
               {"first, right", 100, 50, TColor(blue)}, {"first, bottom", 50, 0, TColor(red)},
               {"not cut, left", 150, 30, TColor(blue)}, {"not cut, top", 170, 60, TColor(blue)},
               {"hole, top", 250, 80, TColor(green)},   {"hole, bottom", 250, 20, TColor(red)},
               {"far, left", 400, 50, TColor(blue)},    {"far, top", 450, 100, TColor(green)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    EXPECT_EQ(pixel(c.x, c.y), c.color);
  }
}

// The wide outlines of prepared contours are silver on both sides of their thin line: for parts,
// whose black outline bounds the fill, also where they cross the picture's black frame (the rest
// of the frame stays black), and for closed contours of other processes, which are not filled.
TEST_F(ViewTest, PreparedOutlinesAreSilverAlsoOnTheFrame) {
  dispose_all();
  plainview();
  partready = true;
  const textptr part = square(-40, 0, 100);  // runs off the picture's left edge
  part->active = true;
  makeborder(part);
  constexpr TColor own = 0x123456;  // the marked contour's elements' colour
  const textptr marked = contour({line(200, 0, 200, 100, own), line(200, 100, 300, 100, own),
                                  line(300, 100, 300, 0, own), line(300, 0, 200, 0, own)},
                                 ptoutside, mark1);
  marked->active = true;
  Draw();
  TCanvas& c = viewcanvas();
  const TPoint top = topixel(0, 100), side = topixel(300, 50), inside = topixel(10, 50);
  struct Case {
    const char* caption;
    TPoint at;
    TColor colour;
  } cases[] = {
      {"part outline on the frame, above its line", {0, top.Y - 1}, clSilver},
      {"part outline on the frame, below its line", {0, top.Y + 1}, clSilver},
      {"part line on the frame", {0, top.Y}, 0},
      {"frame away from the part", {0, top.Y - 20}, clBlack},
      {"frame at the top", {100, 0}, clBlack},
      {"part outline inside the picture", {inside.X, top.Y + 1}, clSilver},
      {"part fill", inside, clSilver},
      {"marked contour's outline", {side.X + 1, side.Y}, clSilver},
      {"marked contour's line", side, own},
      {"inside the marked contour", {side.X - 10, side.Y}, white},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.caption);
    EXPECT_EQ(c.Pixels(k.at.X, k.at.Y), k.colour);
  }
}

// A part thinner than the fill seed's inset put the seed outside it, and the fill flooded the
// whole view (issue 14): a seed outside the part's border fills nothing.
TEST_F(ViewTest, ThinPartNeverFloodsTheView) {
  dispose_all();
  plainview();
  partready = true;
  // Clockwise from the top side, whose fill seed lies 4 pixels below it: below the part.
  const textptr t = contour({line(0, 2, 300, 2), line(300, 2, 300, 0), line(300, 0, 0, 0), line(0, 0, 0, 2)},
                            ptoutside, cut);
  t->active = true;
  makeborder(t);
  Draw();
  EXPECT_EQ(pixel(150, 100), white);
  EXPECT_EQ(pixel(150, -10), white);
}

// The repaint paints the remnant outline navy, the lines of the draw-line tool blue, the bump
// borders grey while they are asked for, and a star at the start of every element while the
// reduction panel shows; each is absent without its cause.
TEST_F(ViewTest, RemnantDrawnLinesBumpBordersAndStartMarksShowWhileTheyAreThere) {
  dispose_all();
  plainview();
  partdist = 10.0;
  textptr t = square(0, 0, 100);
  t->cw = true;
  t->lead.edit().path = 4;
  makeborder(t);
  compborder(t);  // 5 outside the square
  const TPoint corner = topixel(0, 0);
  struct Case {
    const char* caption;
    std::function<void(bool)> show;
    TPoint at;
    TColor colour;
  };
  const Case cases[] = {
      {"remnant outline, traced in a finished job",
       [](bool on) {
         partready = on;
         dispose_chain(remanent);
         if (on)
           for (const chaindata& d : {line(300, 0, 300, 100), line(300, 100, 400, 100), line(400, 100, 400, 0),
                                      line(400, 0, 300, 0)})
             add_element2(remanent, d);
       },
       topixel(300, 50), static_cast<TColor>(8388608)},
      {"drawn lines",
       [](bool on) {
         lines.clear();
         if (on) lines.push_back(linetype{0, 200, 300, 200});
       },
       topixel(150, 200), static_cast<TColor>(16711680)},
      {"bump borders", [](bool on) { form1->ShowBumpBorderCB->Checked = on; }, topixel(-5, 50), clGray},
      {"start marks", [](bool on) { form1->ReducePanel->Visible = on; }, {corner.X + 1, corner.Y - 1},
       static_cast<TColor>(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    c.show(false);
    Draw();
    EXPECT_EQ(viewcanvas().Pixels(c.at.X, c.at.Y), white);
    c.show(true);
    Draw();
    EXPECT_EQ(viewcanvas().Pixels(c.at.X, c.at.Y), c.colour);
    c.show(false);
  }
}

TEST_F(ViewTest, DrawRecordsTheLeadPoints) {
  dispose_all();
  plainview();
  // A clockwise square outline, its lead-in point in the middle of its top side (travel to +x),
  // the material below it.
  textptr t = square(0, 0, 100);
  t->data.xli = 50;
  t->data.yli = 100;
  t->data.leadang = 270;
  t->data.xlo = 50;
  t->data.ylo = 100;
  struct Case {
    const char* caption;
    leadtypes kind;
    double x, y, angle;
  };
  const Case cases[] = {
      // L = A - 90 - 90 = 90: straight up out of the part.
      {"line", leadline, 50, 110, 90},
      // C = li - 5 (cos A, sin A) = (50, 105); S = A - 90 = 180; start (45, 105).
      {"arc", leadarc, 45, 105, 90},
      // From the arc's start P = (45, 105): L = S + 90 - 90 = 180; start = P - 10 (cos L, sin L).
      {"arc and line", leadarcline, 55, 105, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    t->lead.edit().litype = c.kind;
    t->lead.edit().lilinelen = 10;
    t->lead.edit().lilineang = 90;
    t->lead.edit().liarcradius = 5;
    t->lead.edit().liarcang = 90;
    t->lead.edit().lotype = leadnone;
    Draw();
    EXPECT_NEAR(t->leadinstartx, c.x, 1e-9);
    EXPECT_NEAR(t->leadinstarty, c.y, 1e-9);
    EXPECT_NEAR(t->data.leadstartang, c.angle, 1e-9);
    // The lead-out end lies on the ring where the lead-out point is.
    EXPECT_NEAR(t->leadoutendx, 50, 1e-9);
    EXPECT_NEAR(t->leadoutendy, 100, 1e-9);
    EXPECT_NE(t->loptr, nullptr);
  }
  // The lead line is drawn in red.
  t->lead.edit().litype = leadline;
  Draw();
  EXPECT_EQ(pixel(50, 105), 255u);

  // A lead-out line from the lead-out point, at right angles to the top side (base = eang + 90).
  t->lead.edit().lotype = leadline;
  t->lead.edit().lolinelen = 8;
  t->lead.edit().lolineang = 0;
  Draw();
  EXPECT_NEAR(t->leadoutendx, 50, 1e-9);
  EXPECT_NEAR(t->leadoutendy, 108, 1e-9);

  // An open contour's lead points are its ends; nothing is drawn.
  textptr o = contour({line(300, 0, 300, 50), line(300, 50, 350, 50)}, ptopen, mark1);
  Draw();
  EXPECT_EQ(o->leadinstartx, 300);
  EXPECT_EQ(o->leadinstarty, 0);
  EXPECT_EQ(o->leadoutendx, 350);
  EXPECT_EQ(o->leadoutendy, 50);
  EXPECT_EQ(o->data.xli, 300);
  EXPECT_EQ(o->data.ylo, 50);
}

// A lead of no length starts at its lead-in point, x + 0 * cos L and y + 0 * sin L to the bit:
// where a coordinate is a zero, the sign of the zero is that of the sum.
TEST_F(ViewTest, LeadOfNoLengthKeepsTheSumsSignOfAZero) {
  dispose_all();
  plainview();
  textptr t = square(-50, -50, 100);
  struct Case {
    const char* caption;
    double x, y, leadang;
  };
  const Case cases[] = {
      {"+0 on the top side", 0.0, 50, 270},
      {"-0 on the top side", -0.0, 50, 270},
      {"+0 on the right side", 50, 0.0, 180},
      {"-0 on the right side", 50, -0.0, 180},
  };
  for (const Case& c : cases) {
    for (const double len : {0.0, -0.0}) {
      for (const double lineang : {0.0, 180.0}) {
        SCOPED_TRACE(std::string(c.caption) + (std::signbit(len) ? ", length -0" : ", length +0") + ", angle " +
                     std::to_string(lineang));
        t->data.xli = t->data.xlo = c.x;
        t->data.yli = t->data.ylo = c.y;
        t->data.leadang = c.leadang;
        t->lead.edit().litype = leadline;
        t->lead.edit().lilinelen = len;
        t->lead.edit().lilineang = lineang;
        t->lead.edit().lotype = leadnone;
        Draw();
        const double L = sub_ang(sub_ang(c.leadang, 90), lineang) * std::numbers::pi / 180;
        const double x = c.x + len * std::cos(L), y = c.y + len * std::sin(L);
        EXPECT_EQ(t->leadinstartx, x);
        EXPECT_EQ(std::signbit(t->leadinstartx), std::signbit(x));
        EXPECT_EQ(t->leadinstarty, y);
        EXPECT_EQ(std::signbit(t->leadinstarty), std::signbit(y));
      }
    }
  }
}

TEST_F(ViewTest, TraversesStopAtTheFirstMissingCutNumber) {
  dispose_all();
  plainview();
  plateorigin = 1;
  form1->Showtraverse->Checked = true;
  form1->Returntoref->Checked = false;
  // Three short marks far apart, numbered 1, 2 and 4.
  contour({line(100, 0, 100, 10)}, ptopen, mark1)->cutnr = 1;
  contour({line(300, 200, 300, 210)}, ptopen, mark1)->cutnr = 2;
  contour({line(500, 0, 500, 10)}, ptopen, mark1)->cutnr = 4;
  Draw();
  EXPECT_EQ(pixel(50, 0), static_cast<TColor>(clGreen));     // home to 1
  EXPECT_EQ(pixel(200, 105), static_cast<TColor>(clGreen));  // 1 to 2
  EXPECT_EQ(pixel(400, 105), white);                          // no traverse to 4
  EXPECT_EQ(xt, 300);
  EXPECT_EQ(yt, 210);
  // Return to the origin draws the way back home.
  form1->Returntoref->Checked = true;
  Draw();
  EXPECT_EQ(pixel(150, 105), static_cast<TColor>(clGreen));
}

TEST_F(ViewTest, RubberBandDrawnTwiceLeavesThePictureAsItWas) {
  dispose_all();
  plainview();
  square(0, 0, 100, 0x00FF00);
  Draw();
  const QImage before = viewcanvas().Image()->copy();
  rbon = true;
  rbstartx = -10;
  rbstarty = -10;
  rbendx = 60;
  rbendy = 40;
  for (bool lineband : {false, true}) {
    SCOPED_TRACE(lineband ? "line" : "rectangle");
    drawlineflag = lineband;
    drawrubberband();
    EXPECT_NE(*viewcanvas().Image(), before);
    drawrubberband();
    EXPECT_EQ(*viewcanvas().Image(), before);
  }
  EXPECT_EQ(viewcanvas().Pen.Mode, pmCopy);
}

TEST_F(ViewTest, LabelsShowCutNumbersAndPartNames) {
  dispose_all();
  plainview();
  partready = true;
  textptr t = square(0, 0, 200);
  t->cutnr = 7;
  t->id = "bracket";
  t->data.centroidx = 100;
  t->data.centroidy = 100;
  t->lead.edit().litype = leadnone;
  form1->ShowPartNumberCB->Checked = true;
  form1->ShowPartNameCB->Checked = true;
  Draw();
  // Somewhere in the name's box below the centroid there is navy text on silver.
  const TPoint c = topixel(100, 100);
  int navy = 0, silver = 0;
  for (int y = c.Y; y < c.Y + 12; ++y) {
    for (int x = c.X - 30; x < c.X + 30; ++x) {
      navy += viewcanvas().Pixels(x, y) == clNavy;
      silver += viewcanvas().Pixels(x, y) == clSilver;
    }
  }
  EXPECT_GT(navy, 5);
  EXPECT_GT(silver, 5);
  // The cut number's cell starts at the lead-in start (the first element's start), white.
  const TPoint s = topixel(t->leadinstartx, t->leadinstarty);
  int black = 0;
  for (int y = s.Y; y < s.Y + 12; ++y)
    for (int x = s.X + 1; x < s.X + 10; ++x) black += viewcanvas().Pixels(x, y) == clBlack;
  EXPECT_GT(black, 3);
}

TEST_F(ViewTest, WindowSeamRepaints) {
  dispose_all();
  plainview();
  Draw();
  square(0, 0, 100, 0x00FF00);
  EXPECT_EQ(pixel(0, 50), white);
  window().draw();
  EXPECT_EQ(pixel(0, 50), 0x00FF00u);
}

// A real part drawing read, traced, put on its plate and zoomed to fit: the picture is saved
// beside the test program for a person to look at, and its lines are where the drawing has them.
TEST_F(ViewTest, RealDrawingIsShownWholeOnItsPlate) {
  const std::string file = std::string(KES_SHARED_DIR) + "/dxf/132_R14.dxf";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "no shared drawing " << file;
  dispose_all();
  read_file(file);
  while (chainhead != nullptr) {
    trace_next_contour();
    if (texthead->ctype == ptclosed) texthead->process = cut;
  }
  match_inside_outside();
  getplatedata();
  ZoomAll();
  const std::filesystem::path shot =
      std::filesystem::read_symlink("/proc/self/exe").parent_path() / "screenshots" / "132_R14.png";
  std::filesystem::create_directories(shot.parent_path());
  form1->Image->Picture.Bitmap->SaveToFile(shot.string());
  // Nothing clipped: every contour's box lies inside the picture.
  for (textptr t = texthead; t != nullptr; t = t->next) {
    const TPoint a = topixel(t->minx, t->miny), b = topixel(t->maxx, t->maxy);
    EXPECT_GE(a.X, 0);
    EXPECT_LT(b.X, viewcanvas().Width());
    EXPECT_GE(b.Y, 0);
    EXPECT_LT(a.Y, viewcanvas().Height());
  }
  // Each element's start lies within a pixel of a drawn one.
  auto drawnnear = [](double x, double y) {
    const TPoint p = topixel(x, y);
    bool found = false;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) found = found || viewcanvas().Pixels(p.X + dx, p.Y + dy) != white;
    return found;
  };
  int drawn = 0, total = 0;
  for (textptr t = texthead; t != nullptr; t = t->next) {
    if (t->data.chain == nullptr) continue;
    chainptr e = t->data.chain;
    do {
      ++total;
      drawn += drawnnear(e->data.xbeg, e->data.ybeg);
      e = e->next;
    } while (e != t->data.chain);
  }
  EXPECT_GT(total, 0);
  EXPECT_EQ(drawn, total);
}

}  // namespace
}  // namespace kestrane::viewtest
