// Border polygons, bump borders and prime paths.
#include <cmath>
#include <iterator>
#include <limits>
#include <numbers>
#include <vector>

#include "../model/ModelFixture.h"
#include "cam/KestraneMain.h"

using namespace kestrane;

namespace {

constexpr double kPi = std::numbers::pi;

class BorderTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    saved_partdist_ = partdist;
    precision = 0.001;
    // No colour is ignored, so copies made with add_element keep every element.
    for (int k = 1; k <= processslots; ++k) processcolor[k] = mpbgcolor;
  }
  void TearDown() override {
    partdist = saved_partdist_;
    ModelTest::TearDown();
  }

  // A contour at the front of `texthead` whose working ring holds the given elements in order.
  static textptr contour_of(const std::vector<chaindata>& elements, processtype process = cut) {
    add_text_ptr(texthead, textdata{});
    for (const chaindata& d : elements) add_element2(texthead->data.chain, d);
    texthead->process = process;
    return texthead;
  }

 private:
  double saved_partdist_ = 0;
};

// A full circle as four quarter arcs about (xc, yc), counter-clockwise from direction 0 or
// clockwise from direction 0 through 270.
std::vector<chaindata> circle(double xc, double yc, double r, dirtype dir) {
  if (dir == CCW) {
    return {arc(xc, yc, r, 0, 90, CCW), arc(xc, yc, r, 90, 180, CCW), arc(xc, yc, r, 180, 270, CCW),
            arc(xc, yc, r, 270, 0, CCW)};
  }
  return {arc(xc, yc, r, 0, 270, CW), arc(xc, yc, r, 270, 180, CW), arc(xc, yc, r, 180, 90, CW),
          arc(xc, yc, r, 90, 0, CW)};
}

// The w x h rectangle with its lower left corner at the origin, clockwise (a part outline) or
// counter-clockwise (a hole).
std::vector<chaindata> rectangle(double w, double h, bool clockwise) {
  if (clockwise) return {line(0, 0, 0, h), line(0, h, w, h), line(w, h, w, 0), line(w, 0, 0, 0)};
  return {line(0, 0, w, 0), line(w, 0, w, h), line(w, h, 0, h), line(0, h, 0, 0)};
}

// Twice the signed area: positive counter-clockwise.
double signed_area2(const TPolygon2D& b) {
  double s = 0;
  for (std::size_t i = 0; i + 1 < b.size(); ++i) s += b[i].x * b[i + 1].y - b[i + 1].x * b[i].y;
  return s;
}

void expect_points(const TPolygon2D& actual, const TPolygon2D& expected, double tolerance) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(actual[i].x, expected[i].x, tolerance);
    EXPECT_NEAR(actual[i].y, expected[i].y, tolerance);
  }
}

bool same_geometry(const chaindata& a, const chaindata& b) {
  return a.xbeg == b.xbeg && a.ybeg == b.ybeg && a.xend == b.xend && a.yend == b.yend && a.xc == b.xc &&
         a.yc == b.yc && a.radius == b.radius && a.dir == b.dir && a.bang == b.bang && a.eang == b.eang &&
         a.color == b.color && a.layernr == b.layernr;
}


}  // namespace

TEST(GetAngleInc, SweepAndStepsBySense) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* caption;
    double bang, eang, radius;
    dirtype dir;
    double a;
    int p;
  };
  const Case cases[] = {
      {"CCW quarter of radius 100: 157.08 / 15 rounds to 10", 0, 90, 100, CCW, 90, 10},
      {"CW quarter of radius 100", 90, 0, 100, CW, 90, 10},
      {"CCW across 0 degrees", 350, 10, 100, CCW, 20, 3},
      {"CW across 0 degrees", 10, 350, 100, CW, 20, 3},
      {"CW the long way round", 90, 180, 100, CW, 270, 31},
      {"start on end: no sweep, fewest steps", 45, 45, 100, CCW, 0, 3},
      {"quarter of radius 5 (7.85 long) takes the fewest steps", 0, 90, 5, CCW, 90, 3},
      {"a line has no sweep", 0, 90, 100, NODIR, 0, 3},
      {"absurd radius is bounded", 0, 90, 1e12, CCW, 90, maxarcsteps},
      {"infinite radius is bounded", 0, 90, inf, CCW, 90, maxarcsteps},
      {"broken radius takes the fewest steps", 0, 90, nan, CCW, 90, 3},
      {"negative radius far beyond an int takes the fewest steps", 0, 90, -1e12, CCW, 90, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    double a = -1;
    int p = -1;
    getangleinc(c.bang, c.eang, c.radius, c.dir, a, p);
    EXPECT_DOUBLE_EQ(a, c.a);
    EXPECT_EQ(p, c.p);
  }
}

TEST_F(BorderTest, CircleOfFourQuarterArcsGives41PointsOnTheCircle) {
  for (dirtype dir : {CCW, CW}) {
    SCOPED_TRACE(dir == CCW ? "CCW" : "CW");
    textptr t = contour_of(circle(20, 30, 100, dir));
    const TPolygon2D b = makeborder(t->data.chain);
    ASSERT_EQ(b.size(), 41u);  // the start and 4 x 10 arc points, the last replaced by the start
    EXPECT_EQ(b.front().x, b.back().x);
    EXPECT_EQ(b.front().y, b.back().y);
    EXPECT_DOUBLE_EQ(b.front().x, 120);
    for (const TPoint2D& p : b) EXPECT_NEAR(std::hypot(p.x - 20, p.y - 30), 100, 1e-9);
    // Steps of 9 degrees in the arcs' own sense.
    EXPECT_NEAR(b[1].x, 20 + 100 * std::cos(9 * kPi / 180), 1e-9);
    EXPECT_NEAR(b[1].y, 30 + (dir == CCW ? 1 : -1) * 100 * std::sin(9 * kPi / 180), 1e-9);
    EXPECT_EQ(signed_area2(b) > 0, dir == CCW);
    EXPECT_NEAR(Area(b), 0.5 * 40 * 100 * 100 * std::sin(9 * kPi / 180), 1e-6);
  }
}

TEST_F(BorderTest, ArcsAlikeButForOneThingGetTheirOwnSteps) {
  // The steps of an arc are kept for the next arc with the same angles, radius and direction (the
  // holes of a part placed many times): an arc that differs in any of them, or comes back after
  // many others, must still get its own.
  struct Case {
    const char* caption;
    chaindata a;
    std::size_t steps;
  };
  const Case cases[] = {
      {"quarter counter-clockwise", arc(0, 0, 100, 0, 90, CCW), 10},
      {"the same angles clockwise", arc(0, 0, 100, 0, 90, CW), 31},
      {"another radius", arc(0, 0, 50, 0, 90, CCW), 5},
      {"another end", arc(0, 0, 100, 0, 91, CCW), 11},
      {"moved", arc(1000, -500, 100, 0, 90, CCW), 10},
      {"a small circle's half", arc(5, 5, 20, 0, 180, CCW), 4},
      {"its other half", arc(5, 5, 20, 180, 0, CCW), 4},
      {"many steps", arc(0, 0, 1000, 0, 359, CCW), 418},
      {"a third", arc(0, 0, 100, 10, 130, CCW), 14},
      {"a fourth", arc(0, 0, 100, 200, 300, CW), 30},
  };
  // Twice round, so that the second pass meets every arc again after nine others.
  std::vector<TPolygon2D> first;
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      const Case& c = cases[i];
      SCOPED_TRACE(c.caption);
      // The arc closed through its centre: its start, its steps, the centre and the start again.
      textptr t = contour_of({c.a, line(c.a.xend, c.a.yend, c.a.xc, c.a.yc), line(c.a.xc, c.a.yc, c.a.xbeg, c.a.ybeg)});
      const TPolygon2D b = makeborder(t->data.chain);
      ASSERT_EQ(b.size(), c.steps + 3);
      for (std::size_t k = 0; k <= c.steps; ++k)
        EXPECT_NEAR(std::hypot(b[k].x - c.a.xc, b[k].y - c.a.yc), c.a.radius, 1e-9) << k;
      EXPECT_NEAR(b[c.steps].x, c.a.xend, 1e-9);
      EXPECT_NEAR(b[c.steps].y, c.a.yend, 1e-9);
      // The first step leaves the start in the arc's own sense.
      const double turn = (b[0].x - c.a.xc) * (b[1].y - c.a.yc) - (b[0].y - c.a.yc) * (b[1].x - c.a.xc);
      EXPECT_EQ(turn > 0, c.a.dir == CCW);
      if (pass == 0) {
        first.push_back(b);
      } else {
        ASSERT_EQ(b.size(), first[i].size());
        for (std::size_t k = 0; k < b.size(); ++k) {
          EXPECT_EQ(b[k].x, first[i][k].x);
          EXPECT_EQ(b[k].y, first[i][k].y);
        }
      }
    }
  }
}

TEST_F(BorderTest, RingsBecomeClosedPolygons) {
  struct Case {
    const char* caption;
    std::vector<chaindata> ring;
    TPolygon2D expected;
  };
  const double r5 = 5 * std::sqrt(0.75);  // 5 * cos 30
  const Case cases[] = {
      {"square of lines", {line(0, 0, 10, 0), line(10, 0, 10, 10), line(10, 10, 0, 10), line(0, 10, 0, 0)},
       {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}},
      {"a quarter arc of radius 5 adds three points",
       {line(0, 0, 10, 0), arc(10, 5, 5, 270, 0, CCW), line(15, 5, 15, 20), line(15, 20, 0, 20), line(0, 20, 0, 0)},
       {{0, 0}, {10, 0}, {12.5, 5 - r5}, {10 + r5, 2.5}, {15, 5}, {15, 20}, {0, 20}, {0, 0}}},
      {"open path: its end is replaced by its start",
       {line(0, 0, 10, 0), line(10, 0, 10, 10), line(10, 10, 20, 10)},
       {{0, 0}, {10, 0}, {10, 10}, {0, 0}}},
      {"two elements start at the head's end", {line(0, 0, 10, 0), line(10, 0, 10, 10)},
       {{10, 0}, {10, 0}, {10, 0}}},
      {"a lone element comes round twice", {line(0, 0, 10, 0)}, {{10, 0}, {10, 0}, {10, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    textptr t = contour_of(c.ring);
    expect_points(makeborder(t->data.chain), c.expected, 1e-9);
  }
  EXPECT_TRUE(makeborder(static_cast<chainptr>(nullptr)).empty());
}

TEST_F(BorderTest, MakeBordersRebuildsEveryContour) {
  textptr square = contour_of(rectangle(10, 10, false));
  textptr empty = contour_of({});
  empty->border = {{1, 1}, {2, 2}, {1, 1}};
  textptr round = contour_of(circle(0, 0, 100, CCW));
  square->border = {{5, 5}};
  makeborders();
  expect_points(square->border, {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, 0);
  EXPECT_TRUE(empty->border.empty());
  EXPECT_EQ(round->border.size(), 41u);

  makeborder(square);
  EXPECT_EQ(square->border.size(), 5u);
  disposeborder(square->border);
  EXPECT_TRUE(square->border.empty());
}

TEST_F(BorderTest, BumpBorderOfRectangleGrowsOutlineAndShrinksHole) {
  struct Case {
    const char* caption;
    bool clockwise;
    double partdist;
    double lo, hix, hiy;  // the bump border's corners: (lo, lo) to (hix, hiy)
  };
  const Case cases[] = {
      {"outline 100 x 50 at 10 becomes 110 x 60", true, 10, -5, 105, 55},
      {"hole 100 x 50 at 10 becomes 90 x 40", false, 10, 5, 95, 45},
      {"no spacing keeps the corners", true, 0, 0, 100, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    partdist = c.partdist;
    textptr t = contour_of(rectangle(100, 50, c.clockwise));
    makeborder(t);
    compborder(t);
    // Corners in ring order, starting with the one between the last and the first side, which
    // also comes again at the end and is repeated to close the polygon.
    const TPoint2D a{c.lo, c.lo};
    const TPolygon2D expected = c.clockwise
                                    ? TPolygon2D{a, {c.lo, c.hiy}, {c.hix, c.hiy}, {c.hix, c.lo}, a, a}
                                    : TPolygon2D{a, {c.hix, c.lo}, {c.hix, c.hiy}, {c.lo, c.hiy}, a, a};
    expect_points(t->border, expected, 1e-9);
  }
}

TEST_F(BorderTest, BumpBorderCutsOffASharpSpike) {
  // A clockwise triangle with a 20 degree tip at (100, 0): the crossing of the shifted sides
  // lies 5 / sin 10 = 28.8 beyond the tip, so the tip is cut off by two lengthened ends. The
  // 80 degree corners at the base cross within 1.2 x 5 (5 tan 50 = 5.96).
  partdist = 10;
  const double h = 100 * std::tan(10 * kPi / 180);
  textptr t = contour_of({line(0, -h, 0, h), line(0, h, 100, 0), line(100, 0, 0, -h)});
  makeborder(t);
  compborder(t);
  const TPolygon2D& b = t->border;
  ASSERT_EQ(b.size(), 6u);
  const double d = 5;
  const double l = std::hypot(100, h);
  const double ux = 100 / l, uy = h / l;  // unit vector of the side towards the tip, downwards in y
  // Side (0, h) -> (100, 0) has direction (ux, -uy); its left normal is (uy, ux).
  const TPoint2D endLengthened{100 + d * uy + d * ux, d * ux - d * uy};
  // Side (100, 0) -> (0, -h) has direction (-ux, -uy); its left normal is (uy, -ux).
  const TPoint2D startLengthened{100 + d * uy + d * ux, -d * ux + d * uy};
  EXPECT_NEAR(b[2].x, endLengthened.x, 1e-9);
  EXPECT_NEAR(b[2].y, endLengthened.y, 1e-9);
  EXPECT_NEAR(b[3].x, startLengthened.x, 1e-9);
  EXPECT_NEAR(b[3].y, startLengthened.y, 1e-9);
  for (const TPoint2D& p : b) EXPECT_LT(p.x, 100 + 2 * d);
  // The base corners are crossings on the shifted base x = -5.
  EXPECT_NEAR(b[0].x, -d, 1e-9);
  EXPECT_NEAR(b[1].x, -d, 1e-9);
  EXPECT_EQ(b[0].x, b.back().x);
  EXPECT_EQ(b[0].y, b.back().y);
}

TEST_F(BorderTest, BumpBorderOfCircleLiesHalfTheSpacingOutside) {
  partdist = 10;
  textptr t = contour_of(circle(0, 0, 100, CW));
  makeborder(t);
  compborder(t);
  ASSERT_GT(t->border.size(), 40u);
  // The 40-gon's sides lie 100 cos 4.5 from the centre; shifted by 5, their crossings lie at
  // (100 cos 4.5 + 5) / cos 4.5.
  const double expected = (100 * std::cos(4.5 * kPi / 180) + 5) / std::cos(4.5 * kPi / 180);
  for (const TPoint2D& p : t->border) EXPECT_NEAR(std::hypot(p.x, p.y), expected, 1e-9);
}

TEST_F(BorderTest, BumpBorderOfDegenerateBorders) {
  partdist = 10;
  struct Case {
    const char* caption;
    TPolygon2D border;
  };
  const Case cases[] = {
      {"empty", {}},
      {"one point", {{3, 4}}},
      {"one point repeated", {{3, 4}, {3, 4}, {3, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    textptr t = contour_of({});
    t->border = c.border;
    compborder(t);
    EXPECT_TRUE(t->border.empty());
  }
  // Repeated points carry no direction: they leave no spike in the bump border, nor do points a
  // rounding error apart, whose direction is noise (issue 55: the border turned across its part
  // and no longer held the part's hole).
  const Case repeated[] = {
      {"a point repeated", {{0, 0}, {0, 50}, {0, 50}, {100, 50}, {100, 0}, {0, 0}, {0, 0}}},
      {"points a rounding error apart", {{0, 0}, {0, 50}, {1e-13, 50 - 1e-13}, {100, 50}, {100, 0}, {0, 0}}},
      {"points a rounding error apart the other way",
       {{0, 0}, {0, 50}, {100, 50}, {100, 0}, {100 - 1e-14, 1e-14}, {0, 0}}},
  };
  for (const Case& c : repeated) {
    SCOPED_TRACE(c.caption);
    textptr t = contour_of({});
    t->border = c.border;
    compborder(t);
    for (const TPoint2D& p : t->border) {
      EXPECT_NEAR(std::min(std::fabs(p.x + 5), std::fabs(p.x - 105)), 0, 1e-9);
      EXPECT_NEAR(std::min(std::fabs(p.y + 5), std::fabs(p.y - 55)), 0, 1e-9);
    }
  }
}

TEST_F(BorderTest, CompBordersTakesEveryContourButOnlyTheLargestPlate) {
  struct Case {
    const char* caption;
    std::vector<double> plateAreas;  // in list order
    int bumped;                      // index of the plate that gets a bump border, -1 for none
  };
  const Case cases[] = {
      {"areas 1000 and 2000: the second", {1000, 2000}, 1},
      {"areas 2000 and 1000: the first", {2000, 1000}, 0},
      {"equal largest areas: the first in the list, the newest", {500, 2000, 2000}, 2},
      {"all areas 0: none", {0, 0}, -1},
  };
  partdist = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    dispose_all();
    textptr part = contour_of(rectangle(10, 10, true), cut);
    textptr mark = contour_of({line(0, 0, 10, 0), line(10, 0, 10, 10), line(10, 10, 20, 10)}, mark1);
    std::vector<textptr> plates;
    for (double area : c.plateAreas) {
      textptr p = contour_of(rectangle(100, 100, false), plate);
      p->area = area;
      plates.push_back(p);
    }
    makeborders();
    const TPolygon2D markBorder = mark->border;
    compborders();
    EXPECT_DOUBLE_EQ(part->border.front().x, -5);
    EXPECT_NE(mark->border.size(), markBorder.size());
    // The list runs newest first; the table gives creation order.
    for (std::size_t i = 0; i < plates.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_DOUBLE_EQ(plates[i]->border.front().x, static_cast<int>(i) == c.bumped ? 5 : 0);
    }
  }
}

TEST_F(BorderTest, RestorePrimePathBringsBackTheDrawnRing) {
  textptr t = contour_of({line(0, 0, 10, 0), arc(10, 5, 5, 270, 90, CCW), line(10, 10, 0, 10), line(0, 10, 0, 0)});
  t->data.chain->data.color = 0x0000FF;
  t->data.chain->next->data.layernr = 3;
  const std::vector<chaindata> drawn = ring_data(t->data.chain);
  makeprimepaths();
  ASSERT_NE(t->data.orgchain, t->data.chain);
  const std::vector<chaindata> prime = ring_data(t->data.orgchain);
  ASSERT_EQ(prime.size(), drawn.size());
  for (std::size_t i = 0; i < drawn.size(); ++i) EXPECT_TRUE(same_geometry(prime[i], drawn[i])) << i;

  // The working ring changes (here: reversed and cut short), then is rebuilt.
  chainptr c = t->data.chain;
  do {
    swap_element(c);
    c = c->next;
  } while (c != t->data.chain);
  chainptr last = t->data.chain->prev;
  dispose_chain_element(t->data.chain, last);
  restoreprimepath(t);
  const std::vector<chaindata> restored = ring_data(t->data.chain);
  ASSERT_EQ(restored.size(), drawn.size());
  for (std::size_t i = 0; i < drawn.size(); ++i) EXPECT_TRUE(same_geometry(restored[i], drawn[i])) << i;
  EXPECT_EQ(ring_data(t->data.orgchain).size(), drawn.size());  // the prime path stays
}

TEST_F(BorderTest, MakePrimePathsTwiceDoesNotAppend) {
  // Regression: a second run appended a second copy of the ring to the prime path.
  textptr t = contour_of(rectangle(20, 10, true));
  makeprimepaths();
  makeprimepaths();
  EXPECT_EQ(ring_data(t->data.orgchain).size(), 4u);

  // A contour that has lost its working ring keeps the prime path it can be rebuilt from.
  chainptr working = t->data.chain;
  t->data.chain = nullptr;
  makeprimepaths();
  EXPECT_EQ(ring_data(t->data.orgchain).size(), 4u);
  restoreprimepath(t);
  EXPECT_EQ(ring_data(t->data.chain).size(), 4u);
  dispose_chain(working);
}

TEST_F(BorderTest, RestorePrimePathWithoutOneKeepsTheRing) {
  // Freeing the working ring with nothing to rebuild it from would lose the contour.
  textptr t = contour_of(rectangle(20, 10, true));
  restoreprimepath(t);
  EXPECT_EQ(ring_data(t->data.chain).size(), 4u);
}
