// The plate contour, its size, its extents and the first cut-order strip.
#include <cmath>
#include <vector>

#include "../model/ModelFixture.h"
#include "cam/KestraneMain.h"
#include "model/KestraneTool_Select.h"
#include "model/KestraneWindow.h"

using namespace kestrane;

namespace {

// The tests drive getplatedata, makeplate, newplate and getplateminmax, which take their input
// from globals and leave their results in platedata, in the strip and extent globals, in the
// contour list at texthead and in the window's edits. The fixture fixes the settings they depend
// on before each test and puts the old values back afterwards.
class PlateTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    // TearDown reads these back by index, so the order here and there must stay the same. The cut
    // direction goes through double and back to int.
    saved_ = {partdist, stripval, static_cast<double>(cutdirection), platedata.dx, platedata.dy};
    saved_defined_ = platedefined;
    precision = 0.001;
    imperial = 1.0;
    partdist = 10.0;
    for (int k = 1; k <= processslots; ++k) processcolor[k] = mpbgcolor;
    // Comes after the loop, so that slot 5 keeps this value and not mpbgcolor.
    processcolor[5] = 32768;
  }
  void TearDown() override {
    partdist = saved_[0];
    stripval = saved_[1];
    cutdirection = static_cast<int>(saved_[2]);
    platedata = {saved_[3], saved_[4]};
    platedefined = saved_defined_;
    ModelTest::TearDown();
  }

  // Adds each comparison as 0 or 1 over the whole list; an empty list gives 0.
  static int plates() {
    int n = 0;
    for (textptr t = texthead; t != nullptr; t = t->next) n += t->process == plate;
    return n;
  }

  // A closed square part from (x, y) with side s, as a contour of its own.
  static void part(double x, double y, double s) {
    add_text_ptr(texthead, textdata{});
    // Clockwise from the lower-left corner: part(10, 10, 40) runs (10, 10), (10, 50), (50, 50),
    // (50, 10) and back.
    const std::vector<chaindata> sides = {line(x, y, x, y + s), line(x, y + s, x + s, y + s),
                                          line(x + s, y + s, x + s, y), line(x + s, y, x, y)};
    for (const chaindata& d : sides) {
      add_element2(texthead->data.chain, d);
      // The chain is a ring, so the element before its head is the one just added; its extent goes
      // into the contour's box.
      update_detail_data(texthead, texthead->data.chain->prev->data);
    }
    texthead->process = cut;
  }

  // Declared before the scope that refers to it, so it is built first and destroyed last.
  LooseWindow w_;
  ScopedWindow on_{w_};

 private:
  std::vector<double> saved_;
  bool saved_defined_ = false;
};

TEST_F(PlateTest, EmptyJobGetsTheDefaultPlateAndShowsItsSize) {
  platedefined = false;
  getplatedata();
  ASSERT_EQ(plates(), 1);
  EXPECT_TRUE(platedefined);
  EXPECT_EQ(platedata.dx, 2500.0);
  EXPECT_EQ(platedata.dy, 1500.0);
  EXPECT_EQ(w_.text(WinEdit::PlateX), "2500");
  EXPECT_EQ(w_.text(WinEdit::PlateY), "1500");
  const textptr p = texthead;
  EXPECT_EQ(p->ctype, ptclosed);
  EXPECT_TRUE(p->active);
  EXPECT_DOUBLE_EQ(p->maxx, 2500.0);
  EXPECT_DOUBLE_EQ(p->maxy, 1500.0);
  EXPECT_DOUBLE_EQ(p->cirx, 1250.0);
  // Half the diagonal of 2500 x 1500 is about 1457.74; the 5 on top equals half of partdist.
  EXPECT_DOUBLE_EQ(p->bounceradius, std::hypot(2500.0, 1500.0) / 2 + 5);
}

TEST_F(PlateTest, PartsWithoutPlateGetOneBumpDistanceAround) {
  part(10, 10, 40);    // 10 .. 50
  part(60, 40, 50);    // 60 .. 110 in x, 40 .. 90 in y
  getplatedata();
  ASSERT_EQ(plates(), 1);
  // The parts reach x = 110 and y = 90; one partdist of 10 more gives 120 x 100, measured from the
  // origin.
  EXPECT_DOUBLE_EQ(platedata.dx, 120.0);
  EXPECT_DOUBLE_EQ(platedata.dy, 100.0);
  EXPECT_EQ(texthead->process, plate);
  EXPECT_DOUBLE_EQ(texthead->minx, 0.0);
  EXPECT_DOUBLE_EQ(texthead->miny, 0.0);
  EXPECT_EQ(w_.text(WinEdit::PlateX), "120");
}

TEST_F(PlateTest, ExistingPlateGivesItsSize) {
  platedata = {3000, 1200};
  makeplate();
  // Cleared so that the size checked below can only have come from the plate contour.
  platedata = {0, 0};
  getplatedata();
  EXPECT_EQ(plates(), 1);
  EXPECT_DOUBLE_EQ(platedata.dx, 3000.0);
  EXPECT_DOUBLE_EQ(platedata.dy, 1200.0);
  EXPECT_EQ(w_.text(WinEdit::PlateY), "1200");
}

TEST_F(PlateTest, NewPlateReplacesThePlateWithACounterClockwiseOneAndBumpBorderInside) {
  // Makes the default plate first, so that newplate has one to replace.
  getplatedata();
  part(100, 100, 50);
  platedata = {3000, 1500};
  newplate();
  ASSERT_EQ(plates(), 1);
  const textptr p = texthead;
  EXPECT_EQ(p->process, plate);
  EXPECT_DOUBLE_EQ(p->maxx, 3000.0);
  // Counter-clockwise: the first side runs along the x axis to the right.
  ASSERT_NE(p->data.chain, nullptr);
  EXPECT_DOUBLE_EQ(p->data.chain->data.xend, 3000.0);
  EXPECT_DOUBLE_EQ(p->data.chain->data.yend, 0.0);
  // The bump border lies partdist / 2 inside the edge.
  ASSERT_FALSE(p->border.empty());
  // Start values far outside the plate, so the first border point replaces all four.
  double minx = 1e9, maxx = -1e9, miny = 1e9, maxy = -1e9;
  for (const TPoint2D& q : p->border) {
    minx = std::min(minx, q.x);
    maxx = std::max(maxx, q.x);
    miny = std::min(miny, q.y);
    maxy = std::max(maxy, q.y);
  }
  EXPECT_NEAR(minx, 5.0, 1e-9);
  EXPECT_NEAR(maxx, 2995.0, 1e-9);
  EXPECT_NEAR(miny, 5.0, 1e-9);
  EXPECT_NEAR(maxy, 1495.0, 1e-9);
  // The part stays.
  int parts = 0;
  for (textptr t = texthead; t != nullptr; t = t->next) parts += t->process == cut;
  EXPECT_EQ(parts, 1);
}

// The old plate goes as every deleted contour goes: out of the selection, and no picked element
// of its ring is left pointing into freed memory.
TEST_F(PlateTest, NewPlateLeavesNothingPointingAtTheOldPlate) {
  getplatedata();
  // Only read before newplate, which frees this contour.
  textptr old = texthead;
  ASSERT_EQ(old->process, plate);
  unselectall();
  select(old);
  // Picks an element inside the old ring, which selecting the contour alone would not cover.
  cselect = old->data.chain->next;
  platedata = {3000, 1500};
  newplate();
  ASSERT_EQ(plates(), 1);
  EXPECT_TRUE(tselected.empty());
  EXPECT_EQ(cselect, nullptr);
  unselectall();
  cselect = nullptr;
}

TEST_F(PlateTest, MakePlateLeavesLooseElementsAlone) {
  // Lies far outside the 200 x 100 plate: had makeplate taken it in, maxx would not be 200.
  add_element(chainhead, line(5000, 5000, 5100, 5000));
  platedata = {200, 100};
  makeplate();
  ASSERT_NE(chainhead, nullptr);
  // A ring of one element points to itself.
  EXPECT_EQ(chainhead->next, chainhead);
  EXPECT_DOUBLE_EQ(chainhead->data.xbeg, 5000.0);
  EXPECT_DOUBLE_EQ(texthead->maxx, 200.0);
}

TEST_F(PlateTest, FirstStripFollowsTheCutDirection) {
  platedata = {3000, 1500};
  makeplate();
  stripval = 200;
  struct Case {
    const char* caption;
    int direction;
    double minx, maxx, miny, maxy;
  };
  // The strip is 200 wide at the edge where cutting starts: 3000 - 200 = 2800 for left-down, 1500
  // - 200 = 1300 for up-right. A -1 marks the axis the direction leaves alone.
  const Case cases[] = {
      {"right-up", rightup, 0, 200, -1, -1},       {"left-down", leftdown, 2800, 3000, -1, -1},
      {"up-right", upright, -1, -1, 1300, 1500},   {"down-left", downleft, -1, -1, 0, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    // Reset for each case, so that no limit from the case before can pass and an untouched one
    // still reads -1.
    stripminx = stripmaxx = stripminy = stripmaxy = -1;
    cutdirection = c.direction;
    getplateminmax();
    EXPECT_DOUBLE_EQ(plateminx, 0.0);
    EXPECT_DOUBLE_EQ(platemaxx, 3000.0);
    EXPECT_DOUBLE_EQ(platemaxy, 1500.0);
    EXPECT_DOUBLE_EQ(stripminx, c.minx);
    EXPECT_DOUBLE_EQ(stripmaxx, c.maxx);
    EXPECT_DOUBLE_EQ(stripminy, c.miny);
    EXPECT_DOUBLE_EQ(stripmaxy, c.maxy);
  }
  // Random order keeps the strip; no plate leaves the extents empty.
  cutdirection = 8;
  stripminx = 7;
  dispose_all();
  getplateminmax();
  EXPECT_EQ(stripminx, 7);
  // The extents keep their reversed start values, smallest above largest, when no plate widens
  // them.
  EXPECT_EQ(plateminx, maxfloat);
  EXPECT_EQ(platemaxx, -maxfloat);
}

}  // namespace
