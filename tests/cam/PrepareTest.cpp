// The cut order on hand-built jobs, and the whole preparation pipeline on hand-built jobs and on
// real drawings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../model/DxfTestSupport.h"
#include "CncFixture.h"
#include "KerfFixture.h"
#include "model/KestraneTool_Dxf_internal.h"

namespace kestrane {
namespace {

// A cut contour of the given kind out of the elements, with their boxes and its own.
textptr boxed_contour(std::vector<chaindata> elements, int ctype, processtype process) {
  for (chaindata& d : elements) element_box(d);
  textptr t = testing_chains::contour_of(elements, ctype, process);
  t->minx = t->miny = kFarAway;
  t->maxx = t->maxy = -kFarAway;
  for (const chaindata& d : elements) update_detail_data(t, d);
  return t;
}

// The box of a ring's elements: x0, y0, x1, y1.
std::vector<double> ring_box(chainptr ring) {
  std::vector<double> b = {kFarAway, kFarAway, -kFarAway, -kFarAway};
  chainptr c = ring;
  do {
    b[0] = std::min(b[0], c->data.xmin);
    b[1] = std::min(b[1], c->data.ymin);
    b[2] = std::max(b[2], c->data.xmax);
    b[3] = std::max(b[3], c->data.ymax);
    c = c->next;
  } while (c != ring);
  return b;
}

using testing_kerf::rectangle;

class CutOrder : public testing_kerf::KerfTest {
 protected:
  void SetUp() override {
    KerfTest::SetUp();
    saved_direction_ = cutdirection;
    saved_strip_ = stripval;
    saved_plate_ = platedata;
    cutdirection = rightup;
    stripval = 200;
    platedata = {1000.0, 1000.0};
    processcolor[5] = 32768;  // the plate's colour, which no ignored slot holds
    makeplate();
  }
  void TearDown() override {
    cutdirection = saved_direction_;
    stripval = saved_strip_;
    platedata = saved_plate_;
    KerfTest::TearDown();
  }

  // A w x h rectangle at (x, y) of the given kind and process under parent.
  static textptr rect(double x, double y, double w, double h, int ctype = ptoutside, textptr parent = nullptr,
                      processtype process = cut) {
    textptr t = boxed_contour(rectangle(w, h, ctype == ptoutside, x, y), ctype, process);
    t->parent = parent;
    return t;
  }
  // An open path from (x1, y1) to (x2, y2).
  static textptr path(double x1, double y1, double x2, double y2, processtype process, textptr parent) {
    textptr t = boxed_contour({line(x1, y1, x2, y2)}, ptopen, process);
    t->parent = parent;
    return t;
  }

  // The cut numbers are 1 .. n, each once.
  static void expect_no_gaps() {
    std::vector<int> numbers;
    for (textptr t = texthead; t != nullptr; t = t->next)
      if (t->cutnr != 0) numbers.push_back(t->cutnr);
    std::sort(numbers.begin(), numbers.end());
    for (std::size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], static_cast<int>(i) + 1);
  }

 private:
  int saved_direction_ = 0;
  double saved_strip_ = 0;
  platedatatype saved_plate_;
};

TEST_F(CutOrder, EachStripDirectionOrdersThePartsAsItSays) {
  // Left, bottom (40 x 40 each) on a 1000 x 1000 plate with strips 200 wide.
  textptr a = rect(50, 300, 40, 40);
  textptr b = rect(150, 100, 40, 40);
  textptr c = rect(250, 10, 40, 40);
  textptr d = rect(820, 900, 40, 40);
  const std::map<textptr, char> name = {{a, 'A'}, {b, 'B'}, {c, 'C'}, {d, 'D'}};
  const struct {
    int direction;
    const char* order;
  } cases[] = {
      {rightup, "BACD"},   // strip 0..200 by left edge holds A and B; B's bottom is nearer the bottom
      {rightdown, "ABCD"}, // A's top is nearer the top
      {leftup, "DCBA"},    // strips from the right by right edge: D, C, then A and B
      {leftdown, "DCAB"},
      {upright, "DABC"},   // strips from the top by top edge: D, A, then B and C by left edge
      {upleft, "DACB"},
      {downright, "BCAD"}, // strips from the bottom by bottom edge: B and C, A, D
      {downleft, "CBAD"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.direction);
    cutdirection = k.direction;
    setcutnr();
    std::string got(4, '?');
    for (const auto& [t, n] : name) {
      ASSERT_GE(t->cutnr, 1);
      ASSERT_LE(t->cutnr, 4);
      got[static_cast<std::size_t>(t->cutnr - 1)] = n;
    }
    EXPECT_EQ(got, k.order);
  }
}

TEST_F(CutOrder, ContoursInAPartComeBeforeIt) {
  textptr part = rect(100, 100, 300, 300);
  textptr h1 = rect(120, 120, 50, 50, ptinside, part);
  textptr mark = path(200, 300, 250, 300, mark1, part);
  textptr h2 = rect(300, 120, 50, 50, ptinside, part);
  setcutnr();
  EXPECT_EQ(mark->cutnr, 1);
  EXPECT_EQ(std::set<int>({h1->cutnr, h2->cutnr}), std::set<int>({2, 3}));
  EXPECT_EQ(part->cutnr, 4);

  // A part in a hole of a larger part, with a hole of its own: innermost first.
  textptr big = rect(500, 500, 400, 400);
  textptr hole = rect(550, 550, 300, 300, ptinside, big);
  textptr small = rect(600, 600, 100, 100, ptoutside, hole);
  textptr smallhole = rect(620, 620, 20, 20, ptinside, small);
  setcutnr();
  EXPECT_LT(smallhole->cutnr, small->cutnr);
  EXPECT_LT(small->cutnr, hole->cutnr);
  EXPECT_LT(hole->cutnr, big->cutnr);
  EXPECT_EQ(big->cutnr, 8);
  expect_no_gaps();
}

TEST_F(CutOrder, MarkingFirstTakesAllMarkingOfTheJobFirst) {
  textptr left = rect(100, 100, 100, 100);
  textptr m2 = path(120, 150, 180, 150, mark2, left);
  textptr right = rect(400, 100, 100, 100);
  textptr m1 = path(420, 150, 480, 150, mark1, right);
  textptr hole = rect(420, 110, 20, 20, ptinside, right);
  win.set_checked(WinCheck::DomarkingFirst, true);
  setcutnr();
  EXPECT_EQ(m1->cutnr, 1);  // all of tool 1, then all of tool 2
  EXPECT_EQ(m2->cutnr, 2);
  EXPECT_EQ(left->cutnr, 3);
  EXPECT_EQ(hole->cutnr, 4);
  EXPECT_EQ(right->cutnr, 5);

  win.set_checked(WinCheck::DomarkingFirst, false);
  setcutnr();
  EXPECT_EQ(m2->cutnr, 1);
  EXPECT_EQ(left->cutnr, 2);
  EXPECT_EQ(m1->cutnr, 3);
  EXPECT_EQ(hole->cutnr, 4);
  EXPECT_EQ(right->cutnr, 5);
}

TEST_F(CutOrder, ManualNumbersComeFirstThenStrips) {
  textptr x = rect(100, 100, 50, 50);
  textptr y = rect(700, 100, 50, 50);
  textptr z = rect(300, 100, 50, 50);
  textptr w = rect(50, 500, 50, 50);
  x->mancutnr = 5;
  y->mancutnr = 2;
  setcutnr();
  EXPECT_EQ(y->cutnr, 1);
  EXPECT_EQ(x->cutnr, 2);
  EXPECT_EQ(w->cutnr, 3);
  EXPECT_EQ(z->cutnr, 4);
}

TEST_F(CutOrder, ContoursOffThePlateOrIgnoredGetNoNumber) {
  textptr on = rect(100, 100, 50, 50);
  textptr off = rect(980, 100, 50, 50);  // reaches past the plate's right edge
  textptr ignored = rect(300, 100, 50, 50);
  ignored->lead.edit().ignore = true;
  textptr hole = rect(990, 110, 20, 20, ptinside, off);
  setcutnr();
  EXPECT_EQ(on->cutnr, 1);
  for (textptr t : {off, ignored, hole}) {
    EXPECT_EQ(t->cutnr, 0);
  }
  EXPECT_FALSE(off->active);
  EXPECT_FALSE(ignored->active);
  EXPECT_TRUE(on->active);
}

TEST_F(CutOrder, PrePierceShapesComeFirstAndScrapLinesAreSkipped) {
  textptr part = rect(100, 100, 100, 100);
  textptr pp = rect(80, 150, 5, 5, ptoutside, part);
  pp->lead.edit().prepierce = true;
  textptr scrap = path(0, 500, 1000, 500, scrapcut, nullptr);
  textptr scrapline = rect(600, 600, 10, 10, ptopen, nullptr, scrapcutline);
  scrapline->mancutnr = 1;
  setcutnr();
  EXPECT_EQ(pp->cutnr, 1);
  EXPECT_EQ(part->cutnr, 2);
  EXPECT_EQ(scrap->cutnr, 3);
  EXPECT_EQ(scrapline->cutnr, 0);
}

TEST_F(CutOrder, RandomOrderNumbersEveryPartAndMarksByStrips) {
  cutdirection = 8;
  textptr parts[] = {rect(100, 100, 50, 50), rect(400, 400, 50, 50), rect(700, 100, 50, 50)};
  textptr m_right = path(800, 800, 850, 800, mark1, nullptr);
  textptr m_left = path(100, 800, 150, 800, mark1, nullptr);
  win.set_checked(WinCheck::DomarkingFirst, true);
  std::set<std::vector<int>> orders;
  for (int run = 0; run < 60; ++run) {
    setcutnr();
    EXPECT_EQ(m_left->cutnr, 1);  // marking goes by the strips of direction 0
    EXPECT_EQ(m_right->cutnr, 2);
    std::vector<int> order;
    for (textptr t : parts) order.push_back(t->cutnr);
    EXPECT_EQ(std::set<int>(order.begin(), order.end()), std::set<int>({3, 4, 5}));
    orders.insert(order);
  }
  EXPECT_GT(orders.size(), 1u);
}

// A strip width of 0 or less used to loop without end; it is one strip the size of the plate.
TEST_F(CutOrder, StripWidthOfZeroOrLessIsTheWholePlate) {
  textptr a = rect(50, 300, 40, 40);
  textptr b = rect(850, 100, 40, 40);
  textptr c = rect(450, 10, 40, 40);
  for (double w : {0.0, -200.0, std::numeric_limits<double>::quiet_NaN()}) {
    SCOPED_TRACE(w);
    stripval = w;
    setcutnr();
    EXPECT_EQ(c->cutnr, 1);  // by bottom alone
    EXPECT_EQ(b->cutnr, 2);
    EXPECT_EQ(a->cutnr, 3);
  }
}

TEST_F(CutOrder, WithoutAPlateNothingIsNumbered) {
  dispose_all();
  textptr a = rect(50, 300, 40, 40);
  setcutnr();
  EXPECT_EQ(a->cutnr, 0);
}

// An open cut path outside every part used to become a part outline, which the CNC writer then
// walked as a closed ring (issue 18): it stays open, without leads, ordered among the parts.
TEST_F(CutOrder, OpenCutPathOutsideEveryPartStaysOpen) {
  textptr left = rect(100, 100, 50, 50);
  textptr open = path(300, 500, 350, 520, cut, nullptr);
  textptr right = rect(500, 100, 50, 50);
  textptr inner = path(510, 120, 530, 120, cut, right);
  open->lead.edit().litype = leadline;
  setcutnr();
  EXPECT_EQ(open->ctype, ptopen);
  EXPECT_EQ(open->lead->litype, leadnone);
  EXPECT_EQ(open->lead->lotype, leadnone);
  EXPECT_EQ(open->leadinstartx, 300);
  EXPECT_EQ(open->leadinstarty, 500);
  EXPECT_EQ(open->leadoutendx, 350);
  EXPECT_EQ(open->leadoutendy, 520);
  EXPECT_EQ(left->cutnr, 1);
  EXPECT_EQ(open->cutnr, 2);
  EXPECT_EQ(inner->cutnr, 3);
  EXPECT_EQ(right->cutnr, 4);
}

// A chain cut makes the part it runs into the parent of the part it starts from; that part used
// to be numbered twice, leaving a gap where the cost estimate stopped (issue 18).
TEST_F(CutOrder, ChainCutNumbersEachPartOnceWithoutGaps) {
  textptr from = rect(100, 100, 50, 50);
  textptr fromhole = rect(110, 110, 10, 10, ptinside, from);
  textptr to = rect(300, 100, 50, 50);
  textptr tohole = rect(310, 110, 10, 10, ptinside, to);
  textptr last = rect(700, 100, 50, 50);
  from->parent = to;
  from->leadoutchainto = to;
  from->nocutoff = true;
  to->nocuton = true;
  setcutnr();
  EXPECT_EQ(fromhole->cutnr, 1);
  EXPECT_EQ(tohole->cutnr, 2);
  EXPECT_EQ(from->cutnr, 3);
  EXPECT_EQ(to->cutnr, 0);  // written with the part that runs into it
  EXPECT_EQ(last->cutnr, 4);
  expect_no_gaps();

  // A chain that runs back to where it started ends.
  to->leadoutchainto = from;
  to->parent = from;
  setcutnr();
  expect_no_gaps();
  EXPECT_EQ(from->cutnr, 3);
  EXPECT_EQ(to->cutnr, 0);
  EXPECT_EQ(last->cutnr, 4);
}

TEST_F(CutOrder, NextToProcessRestrictsToTheChildrenOfAPart) {
  textptr part = rect(100, 100, 300, 300);
  textptr h1 = rect(300, 300, 50, 50, ptinside, part);
  textptr h2 = rect(120, 120, 50, 50, ptinside, part);
  textptr other = rect(500, 100, 300, 300);
  rect(520, 120, 50, 50, ptinside, other);
  getplateminmax();
  EXPECT_EQ(nexttoprocess(cut, ptinside, false, part), h2);
  h2->used = true;
  EXPECT_EQ(nexttoprocess(cut, ptinside, false, part), h1);
  h1->used = true;
  EXPECT_EQ(nexttoprocess(cut, ptinside, false, part), nullptr);
  EXPECT_EQ(nexttoprocess(cut, ptoutside, false, nullptr), part);
  int cnr = 10;
  for (textptr t = texthead; t != nullptr; t = t->next) t->used = false;
  SetCutNrOnInsideProcesses(part, cnr);
  EXPECT_EQ(cnr, 12);
  EXPECT_EQ(h2->cutnr, 11);
  EXPECT_EQ(h1->cutnr, 12);
}

// ---------------------------------------------------------------------------------------------
// The whole pipeline

// A lead group of one outline row and one hole class, chosen in the window.
class Pipeline : public CutOrder {
 protected:
  void SetUp() override {
    CutOrder::SetUp();
    for (int i = 1; i <= 3; ++i) saved_leads_.push_back(std::move(leads[i]));
    saved_min_ = minlead;
    saved_max_ = maxlead;
    saved_partdist_ = partdist;
    partdist = 4;
    leadtype outline;
    outline.material = "Steel";
    outline.process = "Plasma";
    outline.thickness = 5;
    outline.path = 4;
    outline.kerf = 2;
    outline.defaultspeed = 2000;
    outline.speedpct = 100;
    outline.litype = leadline;
    outline.lilinelen = 5;
    outline.lilineang = 90;
    outline.lotype = leadnone;
    leadtype holes = outline;
    holes.path = 3;
    holes.rad = 10000;
    holes.lilinelen = 3;
    leads[1] = new leadtype(outline);
    leads[2] = new leadtype(holes);
    win.items(WinCombo::Material).Add("Steel");
    win.set_item_index(WinCombo::Material, 0);
    win.items(WinCombo::Process).Add("Plasma");
    win.set_item_index(WinCombo::Process, 0);
    win.set_text(WinEdit::Thickness, "5");
  }
  void TearDown() override {
    for (int i = 1; i <= 3; ++i) leads[i] = std::move(saved_leads_[static_cast<std::size_t>(i - 1)]);
    minlead = saved_min_;
    maxlead = saved_max_;
    partdist = saved_partdist_;
    CutOrder::TearDown();
  }

  // Every cut contour of the prepared job has its lead row, a border and one cut number, and
  // outlines and holes a ring compensated by half the kerf (exactly so on straight sides at
  // right angles); numbers run 1 .. n and holes come before their part. No closed contour is
  // left unclassified (it would get no number and not be cut, issue 18).
  static void expect_prepared(bool right_angles) {
    int n = 0;
    for (textptr t = texthead; t != nullptr; t = t->next) {
      if (t->process != cut || !t->active) continue;
      SCOPED_TRACE(t->minx);
      EXPECT_NE(t->ctype, ptclosed);
      EXPECT_GE(t->cutnr, 1);
      ++n;
      // A hole the kerf took to nothing has no room for a bump border either.
      if (!kerf_collapsed(t)) {
        EXPECT_FALSE(t->border.empty());
      }
      if (t->ctype == ptoutside || t->ctype == ptinside) {
        EXPECT_EQ(t->lead->path, t->ctype);
        EXPECT_EQ(t->lead->kerf, 2);
        ASSERT_NE(t->data.orgchain, nullptr);
        if (right_angles) {
          const std::vector<double> before = ring_box(t->data.orgchain), after = ring_box(t->data.chain);
          // Half the kerf to the scrap side: outwards for outlines, inwards for holes.
          const double grow = t->ctype == ptoutside ? 2.0 : -2.0;
          EXPECT_NEAR(after[2] - after[0], before[2] - before[0] + grow, 1e-6);
          EXPECT_NEAR(after[3] - after[1], before[3] - before[1] + grow, 1e-6);
        }
      }
      if (t->parent != nullptr && t->parent->active && t->parent->process == cut) {
        EXPECT_LT(t->cutnr, t->parent->cutnr);
      }
    }
    expect_no_gaps();
    int most = 0;
    for (textptr t = texthead; t != nullptr; t = t->next) most = std::max(most, t->cutnr);
    EXPECT_EQ(most, n);
  }

 private:
  std::vector<leadptr> saved_leads_;
  int saved_min_ = 0, saved_max_ = 0;
  double saved_partdist_ = 0;
};

TEST_F(Pipeline, PreparesRectanglesWithHolesInStrips) {
  // Drawn in the wrong sense and without nesting: the pipeline finds both.
  for (double x : {50.0, 450.0, 250.0}) {
    rect(x, 100, 150, 100, ptclosed);
    boxed_contour(rectangle(40, 40, true, x + 20, 120), ptclosed, cut);
    boxed_contour(rectangle(40, 40, false, x + 80, 120), ptclosed, cut);
  }
  addcutpath();
  int outlines = 0, holes = 0;
  for (textptr t = texthead; t != nullptr; t = t->next) {
    outlines += t->ctype == ptoutside;
    holes += t->ctype == ptinside;
  }
  EXPECT_EQ(outlines, 3);
  EXPECT_EQ(holes, 6);
  expect_prepared(true);
  // Parts in strip order: the part at x = 50 first, the one at x = 450 last.
  for (textptr t = texthead; t != nullptr; t = t->next) {
    if (t->ctype != ptoutside || t->process != cut) continue;
    EXPECT_EQ(t->cutnr, t->minx < 100 ? 3 : t->minx < 300 ? 6 : 9);
  }
  EXPECT_GE(win.pumps, 14);
  EXPECT_EQ(win.caption(WinLabel::Status), "");
}

// The least distance from (x, y) to the segment a-b.
double to_segment(double x, double y, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
  const double r = l2 > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / l2, 0.0, 1.0) : 0.0;
  return std::hypot(ax + r * dx - x, ay + r * dy - y);
}

// A round part of one element (a full circle): the lead walk that frees lead-ins from neighbours
// went element by element and so never moved it, and its lead ran through the disc beside it.
TEST_F(Pipeline, ALeadOfARoundPartIsMovedOffItsNeighbour) {
  // Radius 5, 14 apart: 4 of steel between them, less than the lead of 5 (kerf 2).
  textptr a = boxed_contour({arc(300, 300, 5, 0, 360, CW)}, ptclosed, cut);
  textptr b = boxed_contour({arc(314, 300, 5, 0, 360, CW)}, ptclosed, cut);
  oleadpos = 0;  // both leads towards +x: a's towards b
  addcutpath();
  EXPECT_EQ(win.caption(WinLabel::Status), "");
  for (textptr t : {a, b}) {
    const double own = t == a ? 300 : 314, other = t == a ? 314 : 300;
    ASSERT_EQ(t->lead->litype, leadline);
    const leadinpath g = leadin_path(*t);
    // The whole lead outside its own disc's kerf path and at least half the kerf from the other.
    EXPECT_GE(to_segment(own, 300, g.sx, g.sy, t->data.xli, t->data.yli), 6 - 1e-6);
    EXPECT_GE(to_segment(other, 300, g.sx, g.sy, t->data.xli, t->data.yli), 6 - 1e-3) << "lead meets the other disc";
    EXPECT_NEAR(std::hypot(g.sx - t->data.xli, g.sy - t->data.yli), 5, 1e-9) << "full length";
  }
}

// A part in a hole that leaves no room for its lead: it is named in the status line, not written
// through the hole's edge silently.
TEST_F(Pipeline, LeadsWithoutAFreePlaceAreNamed) {
  textptr part = rect(200, 200, 200, 200, ptclosed);
  // A 15 x 15 hole about a 10 x 10 part: 2.5 of scrap between them, 0.5 beside the kerf paths.
  textptr hole = rect(292.5, 292.5, 15, 15, ptclosed);
  textptr disc = rect(295, 295, 10, 10, ptclosed);
  part->id = "plate-a";
  disc->id = "disc";
  addcutpath();
  ASSERT_EQ(hole->ctype, ptinside);
  ASSERT_EQ(hole->parent, part);
  ASSERT_EQ(disc->ctype, ptoutside);
  ASSERT_EQ(disc->parent, hole);
  // The hole's lead finds room in a corner, shortened; the part's lead finds none.
  EXPECT_EQ(win.caption(WinLabel::Status),
            "Lead-in not clear of the part or a neighbour, no free place: part " + std::to_string(disc->idnr) +
                " (disc)");
  // Still prepared and numbered: the disc, then the hole, then the part.
  EXPECT_LT(disc->cutnr, hole->cutnr);
  EXPECT_LT(hole->cutnr, part->cutnr);
}

// What the program leaves out is named after the preparation, not left out silently (issue 55):
// a hole the kerf leaves no path in (it is not cut) by its part, each part once; a contour with no
// turn in the cut order (here a marking line outside every part, marking not done first) by
// where it lies; and both after the leads without a free place.
TEST_F(Pipeline, WhatIsNotCutIsNamed) {
  struct Case {
    const char* caption;
    std::vector<double> narrow;  // the parts, 0 to 2, each with this many holes of radius 0.8
    bool mark;                   // a marking line outside every part
    bool stuck;                  // a part in a hole with no room for its lead
    const char* status;
    bool markedhole = false;     // a marked circle of radius 0.8 in part 1 (it takes the hole row's kerf)
  };
  const Case cases[] = {
      {"nothing left out", {0, 0}, false, false, ""},
      {"a narrow hole", {1, 0}, false, false, "Hole narrower than the kerf, not cut: part 2 (plate-1)"},
      {"narrow holes in two parts", {2, 1}, false, false,
       "Hole narrower than the kerf, not cut: part 1 (plate-2), part 2 (plate-1)"},
      {"a marking line outside every part", {0, 0}, true, false, "Not in the cut order, not cut: a path at (705, 300)"},
      {"everything", {1, 0}, true, true,
       "Lead-in not clear of the part or a neighbour, no free place: part 1 (disc); Hole narrower than the kerf, not "
       "cut: part 3 (plate-1); Not in the cut order, not cut: a path at (705, 300)"},
      {"a marked hole", {0, 0}, false, false, "Hole narrower than the kerf, not cut: part 2 (plate-1)", true},
  };
  processcolor[2] = 0x00FF00;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    dispose_all();
    makeplate();
    for (std::size_t i = 0; i < c.narrow.size(); ++i) {
      const double x = 100 + 250.0 * static_cast<double>(i);
      textptr part = rect(x, 100, 200, 200, ptclosed);
      part->id = "plate-" + std::to_string(i + 1);
      for (int k = 0; k < c.narrow[i]; ++k)
        boxed_contour({arc(x + 50 + 30 * k, 150, 0.8, 0, 360, CCW)}, ptclosed, cut);
    }
    if (c.markedhole) {
      chaindata d = arc(200, 250, 0.8, 0, 360, CCW);
      d.color = processcolor[2];
      boxed_contour({d}, ptclosed, mark1);
    }
    if (c.mark) {
      chaindata d = line(700, 300, 710, 300);
      d.color = processcolor[2];
      boxed_contour({d}, ptopen, mark1);
    }
    if (c.stuck) {
      // A 15 x 15 hole about a 10 x 10 part: no room for the part's lead.
      rect(192.5, 242.5, 15, 15, ptclosed);
      textptr disc = rect(195, 245, 10, 10, ptclosed);
      disc->id = "disc";
    }
    addcutpath();
    EXPECT_EQ(win.caption(WinLabel::Status), c.status);
  }
}

// A round hole whose class changes with the kerf (diameter 13 drawn, 11.2 cut: over and then
// under the limit 12) gets the overcut of its new class, and its lead-out point follows: one
// overcut past the lead-in point along the path, not left where the first class put it.
TEST_F(Pipeline, TheLeadOutPointFollowsANewOvercut) {
  leads[2]->rad = 12;
  leads[2]->overcut = 0.5;
  leadtype large = *leads[2];
  large.rad = 30;
  large.overcut = 0;
  leads[3] = new leadtype(large);
  textptr part = rect(200, 200, 100, 100, ptclosed);
  textptr hole = boxed_contour({arc(250, 250, 6.5, 0, 180, CCW), arc(250, 250, 6.5, 180, 0, CCW)}, ptclosed, cut);
  hole->lead.edit().kerf = 1.8;
  leads[1]->kerf = leads[2]->kerf = leads[3]->kerf = 1.8;
  addcutpath();
  ASSERT_EQ(hole->parent, part);
  EXPECT_EQ(hole->lead->overcut, 0.5);
  // On the path of radius 5.6, 0.5 on from the lead-in point.
  EXPECT_NEAR(std::hypot(hole->data.xlo - 250, hole->data.ylo - 250), 5.6, 1e-6);
  EXPECT_NEAR(std::hypot(hole->data.xlo - hole->data.xli, hole->data.ylo - hole->data.yli),
              2 * 5.6 * std::sin(0.5 / 5.6 / 2), 1e-6);
}

// Real drawings read and traced as the open command does, moved onto a plate that holds them,
// through the whole pipeline.
class RealDrawingPipeline : public Pipeline {
 protected:
  void SetUp() override {
    Pipeline::SetUp();
    testing_dxf::reset_model();
    win.set_checked(WinCheck::IgnoreLayer, true);
  }
  static void prepare(const std::string& file) {
    dispose_all();
    testing_dxf::reset_model();
    testing_chains::prepare_shared_drawing(file);
  }
};

TEST_F(RealDrawingPipeline, EveryDrawingIsPreparedAndNumbered) {
  for (const char* file : {"132_R14.dxf", "1.dxf", "Stir_1.dxf", "forms.dxf", "FLH-001.dxf", "pumpenteile.dxf",
                           "1997_simplified.dxf", "fc_mounting_R12.dxf"}) {
    SCOPED_TRACE(file);
    prepare(file);
    expect_prepared(false);
    int numbered = 0;
    for (textptr t = texthead; t != nullptr; t = t->next) numbered += t->cutnr > 0;
    EXPECT_GT(numbered, 0);
  }
}

}  // namespace
}  // namespace kestrane

namespace kestrane {
namespace {

using OpenPathProgram = testing_cnc::CncJob;

// An open cut path outside every part used to be ordered as a part outline, so the writer took
// it for a closed ring and, with an overcut, walked it without end (issue 18): it is cut once,
// start to end.
TEST_F(OpenPathProgram, IsCutOnceFromStartToEnd) {
  processcolor[5] = 32768;  // the plate's colour, which no ignored slot holds
  makeplate();
  chaindata d = line(300, 100, 600, 100);
  element_box(d);
  textptr open = testing_chains_contour({d}, ptopen);
  open->lead.edit().defaultspeed = 1500;
  open->lead.edit().speedpct = 100;
  open->lead.edit().overcut = 5;
  open->lead.edit().path = 4;
  setcutnr();
  ASSERT_EQ(open->cutnr, 1);
  ASSERT_EQ(open->ctype, ptopen);
  const std::vector<std::string> program = write();
  int ends = 0, starts = 0;
  for (const std::string& l : program) {
    ends += l.find("X600") != std::string::npos;
    starts += l.find("X300") != std::string::npos;
  }
  EXPECT_EQ(starts, 1);  // the traverse to its start
  EXPECT_EQ(ends, 1);    // one cut to its end
}

}  // namespace
}  // namespace kestrane
