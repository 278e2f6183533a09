// Lead-in and lead-out positions on a contour, its path data, and the tracing step that picks
// the loose element going on from a point.
#include <cmath>
#include <numbers>
#include <vector>

#include "ModelFixture.h"
#include "model/KestraneTool_Index.h"
#include "support/ContourBuilder.h"

using namespace kestrane;

namespace {

constexpr double kPi = std::numbers::pi;


class LeadTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    precision = 0.1;
    imperial = 1.0;
    saved_ileadpos_ = ileadpos;
    saved_oleadpos_ = oleadpos;
  }
  void TearDown() override {
    ileadpos = saved_ileadpos_;
    oleadpos = saved_oleadpos_;
    ModelTest::TearDown();
  }

  // A contour of the given kind whose ring holds the elements in order, with its box and border.
  static textptr contour(const std::vector<chaindata>& elements, int ctype) {
    textptr t = testsupport::contour_of(elements, ctype, noprocess);
    t->border = border_of(t->data.chain);
    return t;
  }

 private:
  int saved_ileadpos_ = 0;
  int saved_oleadpos_ = 0;
};

// The square (0,0) .. (100,100) clockwise, as a part outline runs, from its lower-left corner.
std::vector<chaindata> square_cw() {
  return {line(0, 0, 0, 100), line(0, 100, 100, 100), line(100, 100, 100, 0), line(100, 0, 0, 0)};
}

// The same square counter-clockwise, as a hole runs.
std::vector<chaindata> square_ccw() {
  return {line(0, 0, 100, 0), line(100, 0, 100, 100), line(100, 100, 0, 100), line(0, 100, 0, 0)};
}

// A circle of radius 50 about (50, 50) as four quarter arcs from direction 0.
std::vector<chaindata> circle_ccw() {
  return {arc(50, 50, 50, 0, 90, CCW), arc(50, 50, 50, 90, 180, CCW), arc(50, 50, 50, 180, 270, CCW),
          arc(50, 50, 50, 270, 0, CCW)};
}

bool holds_point(const chaindata& d, double x, double y) {
  if (d.dir == NODIR) {
    return std::fabs(dist(d.xbeg, d.ybeg, x, y) + dist(x, y, d.xend, d.yend) - dist(d.xbeg, d.ybeg, d.xend, d.yend)) <
           1e-6;
  }
  return std::fabs(dist(d.xc, d.yc, x, y) - d.radius) < 1e-6 && (onarc(x, y, d) || equal_point(x, y, d.xbeg, d.ybeg) ||
                                                                  equal_point(x, y, d.xend, d.yend));
}

}  // namespace

// The ray from outside the box towards its centre: the crossing, or for an outline a corner
// nearer to the ray's start.
TEST_F(LeadTest, FindleadinposTakesTheCrossingOrANearerCorner) {
  const double r45 = 50 + 50 * std::sqrt(0.5);
  struct Case {
    const char* caption;
    std::vector<chaindata> ring;
    int ctype;
    int ileadpos, oleadpos;
    double x, y;
  };
  const Case cases[] = {
      // The crossing lies near (78.87, 0), but the corner is nearer to the ray's start.
      {"outline, 300 degrees: the corner", square_cw(), ptoutside, 0, 300, 100, 0},
      // Holes never move to a corner.
      {"hole, 90 degrees: the top edge", square_ccw(), ptinside, 90, 0, 50, 100},
      {"hole, 300 degrees: the bottom edge", square_ccw(), ptinside, 300, 0, 50 + 50 * std::tan(30 * kPi / 180), 0},
      {"outline, 90 degrees: the crossing beats the corners", square_cw(), ptoutside, 0, 90, 50, 100},
      {"four quarter arcs, 45 degrees", circle_ccw(), ptinside, 45, 0, r45, r45},
      {"four quarter arcs as an outline, 45 degrees", circle_ccw(), ptoutside, 0, 45, r45, r45},
      {"four quarter arcs, 200 degrees", circle_ccw(), ptinside, 200, 0, 50 + 50 * cosinus(200),
       50 + 50 * sinus(200)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    ileadpos = c.ileadpos;
    oleadpos = c.oleadpos;
    textptr t = contour(c.ring, c.ctype);
    findleadinpos(t);
    EXPECT_NEAR(t->data.xli, c.x, 1e-6);
    EXPECT_NEAR(t->data.yli, c.y, 1e-6);
    // The head holds the lead-in point; the lead points back against its start direction.
    EXPECT_TRUE(holds_point(t->data.chain->data, c.x, c.y));
    EXPECT_DOUBLE_EQ(t->data.leadang, add_ang(t->data.chain->data.bang, 180));
    // Overcut 0: the lead-out point is the lead-in point.
    EXPECT_NEAR(t->data.xlo, c.x, 1e-6);
    EXPECT_NEAR(t->data.ylo, c.y, 1e-6);
    ASSERT_NE(t->loptr, nullptr);
    EXPECT_TRUE(holds_point(t->loptr->data, c.x, c.y));
    dispose_all();
  }
}

TEST_F(LeadTest, FindleadinposPutsTheLeadOutOneOvercutOn) {
  ileadpos = 90;
  textptr t = contour(square_ccw(), ptinside);
  t->lead.edit().overcut = 10;
  findleadinpos(t);
  // Along the top edge, which runs from (100, 100) to (0, 100).
  EXPECT_NEAR(t->data.xlo, 40, 1e-9);
  EXPECT_NEAR(t->data.ylo, 100, 1e-9);
  EXPECT_DOUBLE_EQ(t->loptr->data.xbeg, 100);
  EXPECT_DOUBLE_EQ(t->loptr->data.ybeg, 100);
}

TEST_F(LeadTest, GetLeadoutPositionWalksTheRingPastTheLeadIn) {
  const double quarter = 25 * kPi;  // a quarter of the circle
  struct Case {
    const char* caption;
    std::vector<chaindata> ring;
    double xli, yli, overcut;
    double x, y;
  };
  const Case cases[] = {
      {"overcut 0 stays", square_ccw(), 50, 0, 0, 50, 0},
      {"on the same edge", square_ccw(), 50, 0, 20, 70, 0},
      {"round a corner", square_ccw(), 90, 0, 30, 100, 20},
      {"lead-in on an element's end: its successor carries it", square_ccw(), 100, 0, 5, 100, 5},
      {"an overcut longer than the path", square_ccw(), 50, 0, 410, 60, 0},
      {"whole laps of overcut change nothing", square_ccw(), 50, 0, 400.0 * 1024 + 20, 70, 0},
      {"along the arcs", circle_ccw(), 100, 50, quarter, 50, 100},
      // Mended: measured from the lead-in point, not from the start of its element.
      {"a negative overcut on the lead-in element", {arc(50, 50, 50, 0, 0, CCW)}, 50 + 50 * cosinus(10),
       50 + 50 * sinus(10), -quarter / 9 * 2, 50 + 50 * cosinus(-10), 50 + 50 * sinus(-10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    textptr t = contour(c.ring, ptinside);
    t->data.xli = c.xli;
    t->data.yli = c.yli;
    t->lead.edit().overcut = c.overcut;
    get_leadout_position(t);
    EXPECT_NEAR(t->data.xlo, c.x, 1e-6);
    EXPECT_NEAR(t->data.ylo, c.y, 1e-6);
    EXPECT_TRUE(holds_point(t->data.chain->data, c.xli, c.yli));
    EXPECT_EQ(t->loptr, nullptr);  // not its business
    dispose_all();
  }
}

// Regression (issue 6): a ring of no length with an overcut was walked for ever.
TEST_F(LeadTest, GetLeadoutPositionEndsOnARingWithoutLength) {
  for (double overcut : {5.0, 0.0, -5.0}) {
    SCOPED_TRACE(overcut);
    textptr t = contour({line(10, 10, 10, 10), line(10, 10, 10, 10)}, ptinside);
    t->data.xli = 10;
    t->data.yli = 10;
    t->lead.edit().overcut = overcut;
    get_leadout_position(t);
    EXPECT_DOUBLE_EQ(t->data.xlo, 10);
    EXPECT_DOUBLE_EQ(t->data.ylo, 10);
    dispose_all();
  }
}

// Regression: an overcut far beyond the ring's length (a lead table read from a damaged file)
// left a remainder in the rounding of its laps and was walked element by element for ever.
TEST_F(LeadTest, GetLeadoutPositionEndsForAnyOvercut) {
  for (double overcut : {1e300, 1e22, -1e300}) {
    SCOPED_TRACE(overcut);
    textptr t = contour(square_ccw(), ptinside);
    t->data.xli = 50;
    t->data.yli = 0;
    t->lead.edit().overcut = overcut;
    get_leadout_position(t);
    const double x = t->data.xlo, y = t->data.ylo;
    EXPECT_TRUE(x == 0 || x == 100 || y == 0 || y == 100) << x << ", " << y;
    dispose_all();
  }
}

// The lead start lies on the scrap side, the inside point in the material, for an outline
// running clockwise and for a hole running counter-clockwise.
TEST_F(LeadTest, SetpathdataPutsTheLeadStartOnTheScrapSide) {
  struct Case {
    const char* caption;
    std::vector<chaindata> ring;
    int ctype;
    double leadang;    // towards the material from the bottom edge
    double centroidy;  // outline: just below the top; hole: the centroid
  };
  const Case cases[] = {
      {"outline", square_cw(), ptoutside, 90, 90},
      {"hole", square_ccw(), ptinside, 270, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    textptr t = contour(c.ring, c.ctype);
    // The bottom edge becomes the head, as findleadinpos leaves it.
    while (!(t->data.chain->data.ybeg == 0 && t->data.chain->data.yend == 0)) t->data.chain = t->data.chain->next;
    t->data.xli = 30;
    t->data.yli = 0;
    setpathdata(t, 0, 0);
    const textdata& p = t->data;
    EXPECT_DOUBLE_EQ(p.leadang, c.leadang);
    EXPECT_NEAR(p.xleadstart, 30, 1e-9);
    EXPECT_NEAR(p.yleadstart, c.ctype == ptoutside ? -10 : 10, 1e-9);
    const bool startinside = PointInPolygon(p.xleadstart, p.yleadstart, t->border);
    const bool testinside = PointInPolygon(p.xinside, p.yinside, t->border);
    // The material is inside an outline and outside a hole; the scrap the other way round.
    EXPECT_EQ(startinside, c.ctype == ptinside);
    EXPECT_EQ(testinside, c.ctype == ptoutside);
    EXPECT_NEAR(p.centroidx, 50, 1e-9);
    EXPECT_NEAR(p.centroidy, c.centroidy, 1e-9);
    EXPECT_NEAR(p.xlo, 30, 1e-9);
    EXPECT_NEAR(p.ylo, 0, 1e-9);
    dispose_all();
  }
}

TEST_F(LeadTest, SetpathdataTakesTheTangentOfAnArcHead) {
  textptr t = contour(circle_ccw(), ptinside);
  const double x = 50 + 50 * cosinus(30), y = 50 + 50 * sinus(30);
  t->data.xli = x;
  t->data.yli = y;
  setpathdata(t, 0, 0);
  // Travel at 30 degrees on a counter-clockwise circle is 120; the material lies outside.
  EXPECT_NEAR(t->data.leadang, 30, 1e-9);
  EXPECT_NEAR(dist(t->data.xleadstart, t->data.yleadstart, 50, 50), 40, 1e-9);
  EXPECT_FALSE(PointInPolygon(t->data.xinside, t->data.yinside, t->border));
  EXPECT_TRUE(std::isfinite(t->data.xinside) && std::isfinite(t->data.yinside));
}

namespace {

class NextElementTest : public LeadTest {
 protected:
  static chaindata tagged(chaindata d, int color, int layer) {
    d.color = color;
    d.layernr = layer;
    return d;
  }
  // The start and end points of the elements of `chainhead`, in ring order.
  static std::vector<double> loose() {
    std::vector<double> out;
    if (chainhead == nullptr) return out;
    chainptr c = chainhead;
    do {
      out.insert(out.end(), {c->data.xbeg, c->data.ybeg, c->data.xend, c->data.yend});
      c = c->next;
    } while (c != chainhead);
    return out;
  }
};

}  // namespace

// Colour first, any colour second with "Ignore layer" checked; the layer alone without it.
TEST_F(NextElementTest, FallsBackToAnyColourOnlyWhenIgnoringLayers) {
  struct Case {
    const char* caption;
    bool ignorelayer;
    std::vector<chaindata> elements;
    int found;  // index of the element found, -1 for none
    bool reversed;
  };
  const Case cases[] = {
      {"another colour, second pass", true, {tagged(line(5, 5, 0, 0), 2, 1)}, 0, true},
      {"the colour beats a nearer other colour", true,
       {tagged(line(0, 0, 5, 0), 2, 1), tagged(line(0.05, 0, 5, 5), 1, 1)}, 1, false},
      {"layer differs, colour matches: nothing", false, {tagged(line(0, 0, 5, 0), 1, 2)}, -1, false},
      {"same layer, any colour", false, {tagged(line(0, 0, 5, 0), 7, 1)}, 0, false},
      {"outside the tolerance", true, {tagged(line(0.1, 0, 5, 0), 1, 1)}, -1, false},
      {"just inside the tolerance, by its end", true, {tagged(line(5, 0, 0.099, -0.099), 1, 1)}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    for (bool indexed : {false, true}) {
      SCOPED_TRACE(indexed ? "index" : "scan");
      internal::use_start_index = indexed;
      set_filter_options(false, c.ignorelayer);
      std::vector<chainptr> nodes;
      for (const chaindata& d : c.elements) {
        add_element2(chainhead, d);
        nodes.push_back(chainhead->prev);
      }
      chainptr found = reinterpret_cast<chainptr>(1);
      const bool ok = get_next_element(0, 0, 1, 1, found);
      EXPECT_EQ(ok, c.found >= 0);
      EXPECT_EQ(found, c.found >= 0 ? nodes[c.found] : nullptr);
      if (c.found >= 0) {
        // Turned to start at the point.
        EXPECT_TRUE(equal_point(found->data.xbeg, found->data.ybeg, 0, 0));
        EXPECT_EQ(found->data.xbeg != c.elements[c.found].xbeg, c.reversed);
      }
      dispose_chain(chainhead);
    }
  }
}

// Of two elements touching the point the nearer wins, the earlier in ring order among equals; an
// element that was the best by its end on the way stays reversed.
TEST_F(NextElementTest, NearestWinsAndReversalsStay) {
  struct Case {
    const char* caption;
    std::vector<chaindata> elements;
    int found;
    std::vector<double> after;  // the loose ring afterwards
  };
  const Case cases[] = {
      {"exact end beats a start within the tolerance",
       {line(0.05, 0, 5, 0), line(5, 5, 0, 0)}, 1, {0.05, 0, 5, 0, 0, 0, 5, 5}},
      {"the first reversed, then beaten by an exact start",
       {line(5, 5, 0.05, 0), line(0, 0, 5, 0)}, 1, {0.05, 0, 5, 5, 0, 0, 5, 0}},
      {"equals: the first in ring order", {line(0, 0, 5, 0), line(0, 0, 0, 5)}, 0, {0, 0, 5, 0, 0, 0, 0, 5}},
      {"a closed element found by its start stays as it is",
       {arc(-5, 0, 5, 0, 0, CW)}, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    for (bool indexed : {false, true}) {
      SCOPED_TRACE(indexed ? "index" : "scan");
      internal::use_start_index = indexed;
      set_filter_options(false, true);
      std::vector<chainptr> nodes;
      for (const chaindata& d : c.elements) {
        add_element2(chainhead, d);
        nodes.push_back(chainhead->prev);
      }
      chainptr found = nullptr;
      ASSERT_TRUE(get_next_element(0, 0, 0, 0, found));
      EXPECT_EQ(found, nodes[c.found]);
      const std::vector<double> after = loose();
      ASSERT_EQ(after.size(), c.after.size());
      for (std::size_t i = 0; i < after.size(); ++i) EXPECT_NEAR(after[i], c.after[i], 1e-9) << i;
      EXPECT_TRUE(internal::index_consistent());
      dispose_chain(chainhead);
    }
  }
}

TEST_F(NextElementTest, EmptyRingFindsNothing) {
  chainptr found = reinterpret_cast<chainptr>(1);
  EXPECT_FALSE(get_next_element(0, 0, 0, 0, found));
  EXPECT_EQ(found, nullptr);
}

// Ring order is taken from `chainhead`, wherever the head stands.
TEST_F(NextElementTest, RingOrderFollowsTheHead) {
  set_filter_options(false, true);
  add_element2(chainhead, line(0, 0, 5, 0));
  add_element2(chainhead, line(9, 9, 9, 8));
  add_element2(chainhead, line(0, 0, 0, 5));
  const chainptr second = chainhead->prev;
  chainhead = chainhead->next;  // the head moves on
  chainptr found = nullptr;
  ASSERT_TRUE(get_next_element(0, 0, 0, 0, found));
  EXPECT_EQ(found, second);
  // A node put in before a head that is not the oldest: the order is renumbered.
  add_element2(chainhead, line(0, 0, -5, 0));
  const chainptr added = chainhead->prev;
  chainhead = added;
  ASSERT_TRUE(get_next_element(0, 0, 0, 0, found));
  EXPECT_EQ(found, added);
  EXPECT_TRUE(internal::index_consistent());
}
