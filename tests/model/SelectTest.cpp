// The selection, the selection-circle list and the proximity questions.
#include <vector>

#include "ModelFixture.h"
#include "support/ContourBuilder.h"

using namespace kestrane;

namespace {

class SelectTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    saved_partdist_ = partdist;
    saved_plate_ = platedata;
    precision = 0.001;
    imperial = 1.0;
  }
  void TearDown() override {
    unselectall();
    DisposeSelPtrs();
    partdist = saved_partdist_;
    platedata = saved_plate_;
    ModelTest::TearDown();
  }

  // A contour at the front of `texthead` with the given elements in its working ring and its box
  // and proximity circle grown over them.
  static textptr contour_of(const std::vector<chaindata>& elements, processtype process = cut) {
    return testsupport::contour_of(elements, ptdefault, process);
  }

  // The closed square with its lower left corner at (x, y), counter-clockwise, as ring and border.
  static textptr square(double x, double y, double side, processtype process = cut) {
    textptr t = contour_of({line(x, y, x + side, y), line(x + side, y, x + side, y + side),
                            line(x + side, y + side, x, y + side), line(x, y + side, x, y)},
                           process);
    t->border = {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}, {x, y}};
    t->area = side * side;
    return t;
  }

 private:
  double saved_partdist_ = 0;
  platedatatype saved_plate_;
};

}  // namespace

TEST_F(SelectTest, SelectionHoldsEachContourOnceAndNoPrePierceShape) {
  textptr a = square(0, 0, 10);
  textptr b = square(20, 0, 10);
  textptr pp = square(40, 0, 10);
  pp->lead.edit().prepierce = true;

  select(a);
  select(b);
  select(a);
  select(nullptr);
  select(pp);
  EXPECT_EQ(tselected, (std::vector<textptr>{a, b}));
  EXPECT_TRUE(selected(a));
  EXPECT_FALSE(selected(pp));
  EXPECT_FALSE(selected(nullptr));

  unselect(pp);  // not selected: nothing changes
  EXPECT_EQ(tselected, (std::vector<textptr>{a, b}));

  // A pre-pierce shape that got into the list some other way still does not count.
  tselected = {a, pp, b, a};
  EXPECT_FALSE(selected(pp));
  unselect(a);  // every occurrence goes, the others keep their order
  EXPECT_EQ(tselected, (std::vector<textptr>{pp, b}));

  unselectall();
  EXPECT_TRUE(tselected.empty());
  EXPECT_FALSE(selected(b));
}

TEST_F(SelectTest, SelectionCirclesAreNewestFirstWithTheirOwnPolygon) {
  TPolygon2D poly{{0, 0}, {1, 0}, {1, 1}};
  AddSelPtr(1, 2, 3, poly);
  poly[0] = {9, 9};
  AddSelPtr(4, 5, 6, poly);
  ASSERT_NE(selhead, nullptr);
  EXPECT_EQ(selhead->cx, 4);
  EXPECT_EQ(selhead->cr, 6);
  ASSERT_NE(selhead->next, nullptr);
  EXPECT_EQ(selhead->next->cy, 2);
  EXPECT_EQ(selhead->next->b[0].x, 0);  // a copy, untouched by the later change
  EXPECT_EQ(selhead->next->next, nullptr);
  DisposeSelPtrs();
  EXPECT_EQ(selhead, nullptr);
  DisposeSelPtrs();  // an empty list stays empty
}

TEST_F(SelectTest, PointOutsidePlateCountsTheEdgesAsOnThePlate) {
  platedata = {100, 50};
  struct Case {
    const char* caption;
    double x, y;
    bool outside;
  };
  const Case cases[] = {
      {"origin", 0, 0, false},           {"far corner", 100, 50, false},
      {"right edge", 100, 20, false},    {"just right of it", 100.0001, 20, true},
      {"just left of 0", -0.0001, 20, true}, {"just below 0", 20, -0.0001, true},
      {"just above the top", 20, 50.0001, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    EXPECT_EQ(pointoutsideplate(c.x, c.y), c.outside);
  }
}

TEST_F(SelectTest, CloseToWhenProximityCirclesOverlapOrTouch) {
  EXPECT_TRUE(closeto(0, 0, 5, 10, 0, 5));  // touching
  EXPECT_FALSE(closeto(0, 0, 5, 10.001, 0, 5));
  EXPECT_TRUE(closeto(0, 0, 50, 10, 0, 1));  // one inside the other
  textptr a = square(0, 0, 10);
  textptr b = square(0, 0, 10);
  a->cirx = 0, a->ciry = 0, a->bounceradius = 3;
  b->cirx = 3, b->ciry = 4, b->bounceradius = 2;
  EXPECT_TRUE(closeto(a, b));
  b->bounceradius = 1.999;
  EXPECT_FALSE(closeto(a, b));
}

TEST_F(SelectTest, CloseToLeadEndsIsStrictAgainstHalfThePartDistance) {
  partdist = 10;
  struct Case {
    const char* caption;
    bool leadin;
    double distance;
    bool close;
  };
  const Case cases[] = {
      {"lead-in start at 5", true, 5, false},   {"lead-in start at 4.9", true, 4.9, true},
      {"lead-out end at 5", false, 5, false},   {"lead-out end at 4.9", false, 4.9, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    dispose_all();
    textptr near = square(0, 0, 10);
    textptr far = square(50, 0, 10);
    textptr mark = square(0, 0, 10, mark1);  // nearest of all, but not cut
    for (textptr t : {near, far, mark}) {
      t->leadinstartx = t->leadoutendx = 1000;
      t->leadinstarty = t->leadoutendy = 1000;
    }
    far->leadinstartx = far->leadoutendx = 100;
    far->leadinstarty = far->leadoutendy = 100;
    mark->leadinstartx = mark->leadoutendx = 100;
    mark->leadinstarty = mark->leadoutendy = 100 + c.distance / 2;
    (c.leadin ? near->leadinstartx : near->leadoutendx) = 100;
    (c.leadin ? near->leadinstarty : near->leadoutendy) = 100 + c.distance;
    far->leadinstartx = far->leadoutendx = 100 + c.distance + 1;

    textptr found = nullptr;
    const bool close = c.leadin ? closetoleadin(100, 100, found) : closetoleadout(100, 100, found);
    EXPECT_EQ(close, c.close);
    EXPECT_EQ(found, near);  // the nearest goes to tfound even when it is too far
  }

  // No cut contour at all: tfound is left alone.
  dispose_all();
  textptr mark = square(0, 0, 10, mark2);
  textptr found = mark;
  EXPECT_FALSE(closetoleadin(0, 0, found));
  EXPECT_EQ(found, mark);
  EXPECT_FALSE(closetoleadout(0, 0, found));
  EXPECT_EQ(found, mark);
}

TEST_F(SelectTest, FindDetailPicksTheNearestElementWithinTheWidenedBoxes) {
  textptr a = square(0, 0, 10);
  textptr b = square(30, 0, 10, plate);  // this form looks at plates too
  chainptr c = nullptr;
  EXPECT_TRUE(find_detail(5, -3, c));
  EXPECT_EQ(c, a->data.chain);  // the bottom side
  EXPECT_TRUE(find_detail(42, 5, c));
  EXPECT_EQ(c, b->data.chain->next);  // the plate's right side
  // The widened box: 10 beyond the edge still counts, just beyond does not.
  EXPECT_TRUE(find_detail(-10, 5, c));
  EXPECT_EQ(c, a->data.chain->prev);
  EXPECT_FALSE(find_detail(-10.001, 5, c));
  EXPECT_EQ(c, nullptr);
  imperial = 2;  // the margin scales with the unit factor
  EXPECT_TRUE(find_detail(-15, 5, c));
  // A contour without elements has a box but nothing to pick.
  imperial = 1;
  textptr empty = contour_of({});
  empty->minx = empty->miny = 100;
  empty->maxx = empty->maxy = 110;
  EXPECT_FALSE(find_detail(105, 105, c));
  EXPECT_EQ(c, nullptr);
}

TEST_F(SelectTest, FindDetailUnderTheCursorSkipsPlatesAndOptionallyNestedHoles) {
  textptr part = square(0, 0, 100);
  part->ctype = ptoutside;
  textptr hole = square(40, 40, 20);
  hole->ctype = ptinside;
  hole->parent = part;
  textptr sheet = square(-5, -5, 200, plate);  // never found: serves as the "unchanged" marker

  struct Case {
    const char* caption;
    double x, y;
    bool outonly;
    double rmin;
    bool found;
    textptr t;
    double xafter, yafter;  // where the point ends up
  };
  const Case cases[] = {
      {"hole found when not only outlines", 50, 45, false, 50, true, hole, 50, 40},
      {"outonly passes over a hole with a parent", 50, 45, true, 40, false, nullptr, 50, 45},
      {"outline found with outonly", 50, 3, true, 50, true, part, 50, 0},
      {"not closer than rmin", 50, 3, true, 3, false, nullptr, 50, 3},
      {"near the plate only: the plate is never found", 197, 50, false, 500, false, nullptr, 197, 50},
      {"found at 9: moved onto the path", 109, 50, false, 50, true, part, 100, 50},
      {"found at 10: stays", 110, 50, false, 50, true, part, 110, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    double x = c.x, y = c.y;
    textptr t = sheet;
    chainptr e = sheet->data.chain;
    EXPECT_EQ(find_detail(x, y, t, e, c.outonly, c.rmin), c.found);
    if (c.found) {
      EXPECT_EQ(t, c.t);
      ASSERT_NE(e, nullptr);
    } else {
      EXPECT_EQ(t, sheet);  // left alone
      EXPECT_EQ(e, nullptr);
    }
    EXPECT_DOUBLE_EQ(x, c.xafter);
    EXPECT_DOUBLE_EQ(y, c.yafter);
  }
  // With a parent removed, outonly takes a hole too (it is no nested hole).
  hole->parent = nullptr;
  double x = 50, y = 45;
  textptr t = nullptr;
  chainptr e = nullptr;
  EXPECT_TRUE(find_detail(x, y, t, e, true, 50));
  EXPECT_EQ(t, hole);
  // A point closer than 10 moves onto the path whatever the unit factor.
  imperial = 2;
  x = 109, y = 50;
  EXPECT_TRUE(find_detail(x, y, t, e, false, 50));
  EXPECT_DOUBLE_EQ(x, 100);
}

TEST_F(SelectTest, FindPartTakesTheSmallestOutlineAroundThePoint) {
  textptr big = square(0, 0, 100);
  big->ctype = ptoutside;
  textptr hole = square(20, 20, 60);
  hole->ctype = ptinside;
  hole->parent = big;
  textptr small = square(30, 30, 10);
  small->ctype = ptoutside;
  textptr tiny = square(60.2, 60.2, 0.5);  // smaller than one unit, away from whole coordinates
  tiny->ctype = ptoutside;
  textptr sheet = square(-10, -10, 300, plate);
  sheet->ctype = ptoutside;
  sheet->area = 1;  // smallest of all, but a plate

  struct Case {
    const char* caption;
    double x, y;
    textptr expected;
  };
  const Case cases[] = {
      {"inside the small part in the hole", 35, 35, small},
      {"in the empty part of the hole: the part around it", 50, 50, big},
      {"in the solid of the big part", 10, 10, big},
      {"inside a part smaller than one unit", 60.45, 60.45, tiny},
      {"off every part", 150, 150, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    textptr f = big;
    find_part(f, c.x, c.y);
    EXPECT_EQ(f, c.expected);
  }
}

TEST_F(SelectTest, GetTextWidthMeasuresInTheGivenFont) {
  platform::TFont font;
  font.Name = "Arial";
  font.Size = 10;
  EXPECT_EQ(GetTextWidth("", font), 0);
  const int narrow = GetTextWidth("iiii", font);
  const int wide = GetTextWidth("WWWW", font);
  EXPECT_GT(narrow, 0);
  EXPECT_GT(wide, narrow);
  EXPECT_EQ(GetTextWidth("WWWW", font), wide);  // the scratch canvas leaves nothing behind
  font.Size = 20;
  EXPECT_GT(GetTextWidth("WWWW", font), wide);
}
