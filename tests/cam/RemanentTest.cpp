// Chain cuts, scrap cuts and remnant tracing from a picture of the view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "PartsFixture.h"
#include "cam/KestraneRemanent.h"

namespace kestrane {
namespace {

using testing_parts::PartsTest;

class RemanentTest : public PartsTest {
 protected:
  void SetUp() override {
    PartsTest::SetUp();
    saved_minlead_ = minlead;
    saved_plate_ = platedata;
    minlead = 1;
    leads[1] = new leadtype{};
    leads[1]->kerf = 2.0;
    platedata = {1000.0, 500.0};
    processcolor[1] = 255;
    processcolor[4] = 8421504;
  }
  void TearDown() override {
    lines.clear();
    dispose_chain(remanent);
    remanentarea.clear();
    leads[1] = nullptr;
    minlead = saved_minlead_;
    platedata = saved_plate_;
    PartsTest::TearDown();
  }

  // A part whose lead-in starts and lead-out ends at the given points.
  static textptr leadpart(double x, double y, double s, double lix, double liy, double lox, double loy) {
    textptr t = part(x, y, s, s);
    t->leadinstartx = lix;
    t->leadinstarty = liy;
    t->leadoutendx = lox;
    t->leadoutendy = loy;
    return t;
  }

  static void draw(const std::vector<std::pair<double, double>>& points) {
    lines.clear();
    for (std::size_t i = 1; i < points.size(); ++i)
      lines.push_back({points[i - 1].first, points[i - 1].second, points[i].first, points[i].second});
  }

  static std::vector<textptr> of_process(processtype p) {
    std::vector<textptr> out;
    for (textptr t = texthead; t != nullptr; t = t->next)
      if (t->process == p) out.push_back(t);
    return out;
  }

 private:
  int saved_minlead_ = 0;
  platedatatype saved_plate_;
};

TEST_F(RemanentTest, ChainCutLinksLeadOutToLeadIn) {
  textptr a = leadpart(100, 100, 50, 95, 100, 95, 110);
  textptr b = leadpart(300, 100, 50, 295, 100, 295, 110);
  // Three segments whose ends lie a little off the lead points (within partdist / 2 = 5).
  draw({{96, 112}, {150, 200}, {250, 200}, {293, 101}});
  dolinedrawend();
  EXPECT_TRUE(lines.empty());
  EXPECT_TRUE(a->nocutoff);
  EXPECT_EQ(a->leadoutchainto, b);
  EXPECT_EQ(a->parent, b);
  EXPECT_TRUE(b->nocuton);
  ASSERT_EQ(a->leadoutchain.size(), 3u);
  EXPECT_EQ(a->leadoutchain.front().xbeg, 95.0);
  EXPECT_EQ(a->leadoutchain.front().ybeg, 110.0);
  EXPECT_EQ(a->leadoutchain[1].xbeg, 150.0);
  EXPECT_EQ(a->leadoutchain.back().xend, 295.0);
  EXPECT_EQ(a->leadoutchain.back().yend, 100.0);
  EXPECT_TRUE(of_process(scrapcut).empty());
}

// Issue 17: links that would leave a part uncut, or run a part with the torch off, are refused;
// so is any cut without a lead group (the lead table was indexed at 0).
TEST_F(RemanentTest, ChainCutRefusedWhereAPartWouldStayUncut) {
  struct Case {
    const char* caption;
    int kind;  // 0 self, 1 back link, 2 from a hole, 3 no lead group, 4 into a part already entered
    const char* status;
  };
  const Case cases[] = {{"part to itself", 0, kChainRefused},
                        {"B to A after A to B", 1, kChainRefused},
                        {"from a hole's lead-out", 2, kChainRefused},
                        {"no lead group", 3, kNoLeadGroup},
                        {"into a part another link enters", 4, kChainRefused}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    dispose_all();
    w.set_caption(WinLabel::Status, "");
    textptr a = leadpart(100, 100, 50, 95, 100, 95, 110);
    textptr b = leadpart(300, 100, 50, 295, 100, 295, 110);
    textptr h = hole(110, 110, 20, 20, a);
    h->leadinstartx = 115, h->leadinstarty = 120, h->leadoutendx = 112, h->leadoutendy = 128;
    textptr d = leadpart(500, 100, 50, 495, 100, 495, 110);
    minlead = c.kind == 3 ? 0 : 1;
    if (c.kind == 1) {
      draw({{95, 110}, {295, 100}});
      dolinedrawend();
      ASSERT_EQ(a->leadoutchainto, b);
      draw({{295, 110}, {95, 100}});
    } else if (c.kind == 4) {
      draw({{95, 110}, {295, 100}});
      dolinedrawend();
      ASSERT_EQ(a->leadoutchainto, b);
      draw({{495, 110}, {295, 100}});
    } else if (c.kind == 0) {
      draw({{95, 110}, {60, 60}, {95, 100}});
    } else {
      draw({{112, 128}, {200, 200}, {295, 100}});
    }
    dolinedrawend();
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(w.caption(WinLabel::Status), c.status);
    EXPECT_FALSE(b->leadoutchainto != nullptr);
    EXPECT_FALSE(h->nocutoff);
    EXPECT_FALSE(d->nocutoff);
    EXPECT_EQ(b->nocuton, c.kind == 1 || c.kind == 4);
    EXPECT_FALSE(a->nocuton);
  }
}

TEST_F(RemanentTest, ScrapCutAcrossThePlateStopsHalfAKerfShortOfParts) {
  plate_of(1000, 500);
  part(200, 100, 100, 100);
  part(600, 100, 100, 100);
  draw({{-50, 150}, {1050, 150}});
  dolinedrawend();
  std::vector<textptr> cuts = of_process(scrapcut);
  ASSERT_EQ(cuts.size(), 3u);
  EXPECT_TRUE(of_process(scrapcutline).empty());
  EXPECT_EQ(chainhead, nullptr);
  // The paths in x order, whichever way the guide line was traced.
  std::sort(cuts.begin(), cuts.end(), [](textptr a, textptr b) { return a->minx < b->minx; });
  struct Expect {
    double x1, x2;
  };
  const Expect want[] = {{0, 199}, {301, 599}, {701, 1000}};
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    SCOPED_TRACE(i);
    textptr t = cuts[i];
    EXPECT_EQ(t->ctype, ptopen);
    ASSERT_NE(t->data.chain, nullptr);
    ASSERT_EQ(t->data.chain->next, t->data.chain);
    const chaindata& e = t->data.chain->data;
    EXPECT_NEAR(std::min(e.xbeg, e.xend), want[i].x1, 1e-9);
    EXPECT_NEAR(std::max(e.xbeg, e.xend), want[i].x2, 1e-9);
    EXPECT_NEAR(e.ybeg, 150, 1e-9);
    EXPECT_NEAR(e.yend, 150, 1e-9);
    EXPECT_EQ(e.color, 255);
    EXPECT_EQ(t->data.chxbeg, e.xbeg);
  }
}

TEST_F(RemanentTest, ScrapCutKeepsClearOfArcsAlongTheirRadius) {
  plate_of(1000, 500);
  // A clockwise round part of radius 50 about (500, 250), as two half circles.
  contour({arc(500, 250, 50, 180, 0, CW), arc(500, 250, 50, 0, 180, CW)}, ptoutside);
  draw({{500, -20}, {500, 520}});
  dolinedrawend();
  std::vector<textptr> cuts = of_process(scrapcut);
  ASSERT_EQ(cuts.size(), 2u);
  std::sort(cuts.begin(), cuts.end(), [](textptr a, textptr b) { return a->miny < b->miny; });
  EXPECT_NEAR(cuts[0]->miny, 0, 1e-9);
  EXPECT_NEAR(cuts[0]->maxy, 199, 1e-6);
  EXPECT_NEAR(cuts[1]->miny, 301, 1e-6);
  EXPECT_NEAR(cuts[1]->maxy, 500, 1e-9);
  for (textptr t : cuts) EXPECT_NEAR(t->data.chain->data.xbeg, 500, 1e-6);
}

// A part linked onwards by a chain cut takes the part it runs into as its parent; a scrap cut
// must still stop short of it rather than cut through it.
TEST_F(RemanentTest, ScrapCutKeepsClearOfAChainLinkedPart) {
  plate_of(1000, 500);
  textptr a = leadpart(200, 100, 100, 195, 100, 195, 110);
  leadpart(600, 300, 100, 595, 300, 595, 310);
  draw({{195, 110}, {595, 300}});
  dolinedrawend();
  ASSERT_NE(a->parent, nullptr);
  draw({{-50, 150}, {1050, 150}});
  dolinedrawend();
  std::vector<textptr> cuts = of_process(scrapcut);
  ASSERT_EQ(cuts.size(), 2u);
  std::sort(cuts.begin(), cuts.end(), [](textptr p, textptr q) { return p->minx < q->minx; });
  EXPECT_NEAR(cuts[0]->maxx, 199, 1e-9);
  EXPECT_NEAR(cuts[1]->minx, 301, 1e-9);
}

TEST_F(RemanentTest, LinesWithAnEndOnThePlateMakeNothing) {
  plate_of(1000, 500);
  part(200, 100, 100, 100);
  const std::vector<std::vector<std::pair<double, double>>> runs = {
      {{10, 150}, {1050, 150}}, {{-50, 150}, {990, 150}}, {{10, 150}, {500, 400}}};
  for (const auto& run : runs) {
    draw(run);
    dolinedrawend();
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(of_process(scrapcut).empty());
    EXPECT_TRUE(of_process(scrapcutline).empty());
  }
}

TEST_F(RemanentTest, ScrapCutWithoutLeadGroupIsRefused) {
  plate_of(1000, 500);
  part(200, 100, 100, 100);
  minlead = 0;
  draw({{-50, 150}, {1050, 150}});
  dolinedrawend();
  EXPECT_TRUE(lines.empty());
  EXPECT_TRUE(of_process(scrapcut).empty());
  EXPECT_EQ(w.caption(WinLabel::Status), kNoLeadGroup);
}

TEST_F(RemanentTest, AreaOfTheOutlineInSquareMetres) {
  chainptr ring = nullptr;
  for (const chaindata& d : testing_parts::rect(0, 0, 1000, 500, false)) add_element2(ring, d);
  calcarea(ring);
  EXPECT_EQ(remanentarea, "      0.50");
  dispose_chain(ring);
  // Issue 17: no outline at all gives no area and touches no ring.
  calcarea(nullptr);
  EXPECT_EQ(remanentarea, "      0.00");
}

TEST_F(RemanentTest, MakeLinesDropsFarPointsAndClosesTheOutline) {
  for (auto [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {30, 0}, {30, 30}, {0, 30}, {500, 500}}) {
    chaindata d;
    d.xbeg = x;
    d.ybeg = y;
    add_element2(chainhead, d);
  }
  makelines();
  EXPECT_EQ(chainhead, nullptr);
  const std::vector<chaindata> ring = ring_data(remanent);
  ASSERT_EQ(ring.size(), 4u);
  for (const chaindata& e : ring) EXPECT_LT(std::max(e.xbeg, e.xend), 100.0);
  calcarea(remanent);
  EXPECT_EQ(remanentarea, "      0.00");
  // Nothing traced: no outline.
  makelines();
  EXPECT_EQ(remanent, nullptr);
}

// A view picture: white with sky-blue boxes; pixels are 10 drawing units, y from the bottom.
class TraceTest : public RemanentTest {
 protected:
  void paint(int width, int height, const std::vector<platform::TRect>& blue) {
    w.view.SetSize(width, height);
    platform::TCanvas& c = *w.view.Canvas;
    c.Brush.Color = platform::clWhite;
    c.FillRect({0, 0, width, height});
    c.Brush.Color = platform::clSkyBlue;
    for (const platform::TRect& r : blue) c.FillRect(r);
    w.transform = {0.1, 0.0, static_cast<double>(height)};
  }
};

TEST_F(TraceTest, TracesTheSkyBlueRegion) {
  paint(400, 300, {{50, 40, 250, 160}});
  makeremanent(100, 100);
  ASSERT_NE(remanent, nullptr);
  EXPECT_EQ(remanentarea.size(), 10u);
  EXPECT_NEAR(strtodouble(remanentarea), 2.4, 2.4 * 0.05);
  // The outline lies on the box's edges (x 500 .. 2500, y 1400 .. 2600), within a scan step (30).
  for (const chaindata& e : ring_data(remanent)) {
    EXPECT_GE(e.xbeg, 470);
    EXPECT_LE(e.xbeg, 2530);
    EXPECT_GE(e.ybeg, 1370);
    EXPECT_LE(e.ybeg, 2630);
  }
}

TEST_F(TraceTest, NoSkyBlueGivesNoOutline) {
  paint(200, 100, {});
  makeremanent(50, 50);
  EXPECT_EQ(remanent, nullptr);
  EXPECT_EQ(remanentarea, "      0.00");
}

// A view that counts the pixels asked for off the picture.
class CountingWindow : public LooseWindow {
 public:
  platform::TColor view_pixel(int x, int y) override {
    if (x < 0 || y < 0 || x >= view.Width() || y >= view.Height()) ++outside;
    return LooseWindow::view_pixel(x, y);
  }
  int outside = 0;
};

// Issue 17: the probes and the scan read outside the picture near its edges.
TEST_F(TraceTest, ProbesAtThePictureEdgeStayOnThePicture) {
  CountingWindow cw;
  ScopedWindow on2(cw);
  struct Case {
    const char* caption;
    int x, y;
  };
  const Case cases[] = {{"top-left corner", 0, 0},      {"bottom-right corner", 399, 299},
                        {"right edge", 399, 150},       {"off the picture", 5000, -5000},
                        {"far left", -300, 150}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    cw.view.SetSize(400, 300);
    cw.view.Canvas->Brush.Color = platform::clSkyBlue;
    cw.view.Canvas->FillRect({0, 0, 400, 300});
    cw.transform = {0.1, 0.0, 300.0};
    cw.outside = 0;
    makeremanent(c.x, c.y);
    EXPECT_EQ(cw.outside, 0);
    dispose_chain(remanent);
  }
}

}  // namespace
}  // namespace kestrane
