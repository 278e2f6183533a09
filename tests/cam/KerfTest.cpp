// Kerf compensation: shifted elements, corners, collapsed circles, loop removal and numbering.
#include <string>
#include <vector>

#include "KerfFixture.h"
#include "platform/Dialogs.h"

using namespace kestrane;
using namespace kestrane::testing_kerf;

namespace {

struct Box {
  double x0, y0, x1, y1;
};

Box ring_box(chainptr ring) {
  Box b{1e300, 1e300, -1e300, -1e300};
  for (const chaindata& d : ring_data(ring)) {
    for (auto [x, y] : {std::pair{d.xbeg, d.ybeg}, std::pair{d.xend, d.yend}}) {
      b.x0 = std::min(b.x0, x);
      b.y0 = std::min(b.y0, y);
      b.x1 = std::max(b.x1, x);
      b.y1 = std::max(b.y1, y);
    }
  }
  return b;
}

int inserted(chainptr ring) {
  int n = 0;
  for (const chaindata& d : ring_data(ring)) n += d.chaincnt == -1;
  return n;
}

// Every element starts where the one before it ends.
void expect_closed(chainptr ring) {
  chainptr c = ring;
  do {
    EXPECT_NEAR(c->data.xend, c->next->data.xbeg, 1e-6);
    EXPECT_NEAR(c->data.yend, c->next->data.ybeg, 1e-6);
    c = c->next;
  } while (c != ring);
}

// Every point of a shifted element, away from its ends, lies k/2 from the original path.
void expect_half_kerf_away(chainptr ring, const std::vector<chaindata>& original, double k) {
  for (const chaindata& d : ring_data(ring)) {
    if (d.chaincnt == -1) continue;
    const double len = element_length(d);
    for (int i = 1; i < 20; ++i) {
      const double f = i / 20.0;
      // Corners move the ends: a sharp one lengthens an element by up to 1.5 kerfs.
      if (f * len < 2.0 * k || (1.0 - f) * len < 2.0 * k) continue;
      const TPoint2D p = point_along(d, f);
      EXPECT_NEAR(distance_to(original, p.x, p.y), k / 2.0, 1e-6) << "at (" << p.x << ", " << p.y << ")";
    }
  }
}

using KerfChain = KerfTest;
using KerfAll = KerfTest;

TEST_F(KerfChain, RectanglesKeepSharpCornersAndShiftHalfTheKerf) {
  struct Case {
    const char* caption;
    bool outline;
    double kerf;
    Box expected;
  };
  const Case cases[] = {
      {"outline grows", true, 2.0, {-1, -1, 101, 51}},
      {"hole shrinks", false, 2.0, {1, 1, 99, 49}},
      {"no kerf", true, 0.0, {0, 0, 100, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    const std::vector<chaindata> shape = rectangle(100, 50, c.outline);
    textptr t = contour(shape, c.outline ? ptoutside : ptinside, c.kerf);
    kerf_chain(t);
    const Box b = ring_box(t->data.chain);
    EXPECT_NEAR(b.x0, c.expected.x0, 1e-9);
    EXPECT_NEAR(b.y0, c.expected.y0, 1e-9);
    EXPECT_NEAR(b.x1, c.expected.x1, 1e-9);
    EXPECT_NEAR(b.y1, c.expected.y1, 1e-9);
    EXPECT_EQ(ring_data(t->data.chain).size(), 4u);
    EXPECT_EQ(inserted(t->data.chain), 0);
    expect_closed(t->data.chain);
    expect_half_kerf_away(t->data.chain, shape, c.kerf);
    dispose_all();
  }
}

TEST_F(KerfChain, SpikeOfAnOutlineIsRoundedAboutItsTip) {
  // The tip at (100, 5) turns by about 174 degrees: its crossing lies far beyond 1.5 kerfs.
  const std::vector<chaindata> shape = polygon({{0, 0}, {0, 10}, {100, 5}});
  textptr t = contour(shape, ptoutside, 2.0);
  kerf_chain(t);
  std::vector<chaindata> added;
  for (const chaindata& d : ring_data(t->data.chain)) {
    if (d.chaincnt == -1) added.push_back(d);
  }
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].dir, CW);
  EXPECT_NEAR(added[0].radius, 1.0, 1e-9);
  EXPECT_NEAR(added[0].xc, 100.0, 1e-9);
  EXPECT_NEAR(added[0].yc, 5.0, 1e-9);
  EXPECT_EQ(added[0].color, 1);
  expect_closed(t->data.chain);
  expect_half_kerf_away(t->data.chain, shape, 2.0);
}

TEST_F(KerfChain, SpikeOfAHoleIsCutBackAndAWideOneJoinedByALine) {
  // Reversed, the thin triangle is a hole: its sides are cut back to their crossings.
  const std::vector<chaindata> thin = polygon({{0, 0}, {100, 5}, {0, 10}});
  textptr t = contour(thin, ptinside, 2.0);
  kerf_chain(t);
  EXPECT_EQ(inserted(t->data.chain), 0);
  expect_closed(t->data.chain);
  expect_half_kerf_away(t->data.chain, thin, 2.0);
}

TEST_F(KerfChain, SlotHoleKeepsItsShapeWithSmallerRadii) {
  const std::vector<chaindata> slot = {line(0, -10, 50, -10), arc(50, 0, 10, 270, 90, CCW), line(50, 10, 0, 10),
                                       arc(0, 0, 10, 90, 270, CCW)};
  textptr t = contour(slot, ptinside, 2.0);
  kerf_chain(t);
  const std::vector<chaindata> r = ring_data(t->data.chain);
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(inserted(t->data.chain), 0);
  EXPECT_NEAR(r[0].ybeg, -9.0, 1e-9);
  EXPECT_NEAR(r[1].radius, 9.0, 1e-9);
  EXPECT_NEAR(r[2].ybeg, 9.0, 1e-9);
  EXPECT_NEAR(r[3].radius, 9.0, 1e-9);
  for (const chaindata& d : r) EXPECT_FALSE(d.warning);
  // Arcs keep travel directions tangent to their circles.
  EXPECT_NEAR(r[1].bang, 0.0, 1e-9);
  EXPECT_NEAR(r[1].eang, 180.0, 1e-9);
  expect_closed(t->data.chain);
  expect_half_kerf_away(t->data.chain, slot, 2.0);
}

TEST_F(KerfChain, RoundedOutlineAndStarShapesStayHalfAKerfAway) {
  // A rounded rectangle (clockwise corners) and a star with sharp and concave corners.
  const std::vector<chaindata> rounded = {
      line(0, 5, 0, 45),   arc(5, 45, 5, 180, 90, CW), line(5, 50, 95, 50), arc(95, 45, 5, 90, 0, CW),
      line(100, 45, 100, 5), arc(95, 5, 5, 0, 270, CW), line(95, 0, 5, 0),  arc(5, 5, 5, 270, 180, CW)};
  std::vector<TPoint2D> star;
  for (int i = 0; i < 10; ++i) {
    const double r = i % 2 == 0 ? 50.0 : 20.0;
    star.push_back({r * cosinus(-36.0 * i), r * sinus(-36.0 * i)});  // clockwise
  }
  std::vector<TPoint2D> hole(star.rbegin(), star.rend());
  struct Case {
    const char* caption;
    std::vector<chaindata> shape;
    int ctype;
  };
  const Case cases[] = {{"rounded outline", rounded, ptoutside},
                        {"star outline", polygon(star), ptoutside},
                        {"star hole", polygon(hole), ptinside}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    textptr t = contour(c.shape, c.ctype, 3.0);
    kerf_chain(t);
    expect_closed(t->data.chain);
    expect_half_kerf_away(t->data.chain, c.shape, 3.0);
    for (const chaindata& d : ring_data(t->data.chain)) EXPECT_FALSE(d.warning);
    dispose_all();
  }
}

TEST_F(KerfChain, ArcsNoLargerThanHalfTheKerfAreFlagged) {
  struct Case {
    const char* caption;
    double radius;
    bool warning;
  };
  for (const Case& c : {Case{"radius 0.8", 0.8, true}, Case{"radius 1", 1.0, true}, Case{"radius 1.2", 1.2, false}}) {
    SCOPED_TRACE(c.caption);
    const double r = c.radius;
    const std::vector<chaindata> shape = {line(0, 0, 0, 50 - r), arc(r, 50 - r, r, 180, 90, CW), line(r, 50, 100, 50),
                                          line(100, 50, 100, 0), line(100, 0, 0, 0)};
    textptr t = contour(shape, ptoutside, 2.0);
    kerf_chain(t);
    int flagged = 0;
    for (const chaindata& d : ring_data(t->data.chain)) flagged += d.warning;
    EXPECT_EQ(flagged, c.warning ? 1 : 0);
    EXPECT_FALSE(kerf_collapsed(t));  // an outline's corner grows: still cut
    dispose_all();
  }
}

// issue 16: a full-circle hole no larger than the kerf got a radius of 0 or less and no warning.
TEST_F(KerfChain, FullCircleHoleNoLargerThanTheKerfCollapsesFlagged) {
  struct Case {
    const char* caption;
    int ctype;
    double radius;
    double expected;
    bool warning;
    bool collapsed;
  };
  const Case cases[] = {
      {"hole r 5", ptinside, 5.0, 4.0, false, false},     {"hole r 1", ptinside, 1.0, 0.0, true, true},
      {"hole r 0.8", ptinside, 0.8, 0.0, true, true},     {"outline r 0.8", ptoutside, 0.8, 1.8, true, false},
      {"outline r 5", ptoutside, 5.0, 6.0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    textptr t = contour({arc(10, 10, c.radius, 0, 0, c.ctype == ptinside ? CCW : CW)}, c.ctype, 2.0);
    kerf_chain(t);
    const std::vector<chaindata> r = ring_data(t->data.chain);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_NEAR(r[0].radius, c.expected, 1e-12);
    EXPECT_GE(r[0].radius, 0.0);
    EXPECT_EQ(r[0].warning, c.warning);
    EXPECT_NEAR(r[0].xc, 10.0, 1e-12);
    EXPECT_NEAR(dist(r[0].xbeg, r[0].ybeg, 10, 10), c.expected, 1e-9);
    EXPECT_EQ(kerf_collapsed(t), c.collapsed);
    dispose_all();
  }
}

// issue 16: the traced form of a drawn circle is two half arcs; a hole of that form no larger
// than the kerf collapses as the one-element circle does.
TEST_F(KerfChain, SplitCircleHoleNoLargerThanTheKerfCollapses) {
  struct Case {
    const char* caption;
    double radius;
    bool collapsed;
  };
  for (const Case& c : {Case{"r 0.8", 0.8, true}, Case{"r 1", 1.0, true}, Case{"r 3", 3.0, false}}) {
    SCOPED_TRACE(c.caption);
    textptr t = contour({arc(10, 10, c.radius, 0, 180, CCW), arc(10, 10, c.radius, 180, 0, CCW)}, ptinside, 2.0);
    kerf_chain(t);
    EXPECT_EQ(kerf_collapsed(t), c.collapsed);
    for (const chaindata& d : ring_data(t->data.chain)) {
      EXPECT_NEAR(d.radius, c.collapsed ? 0.0 : c.radius - 1.0, 1e-12);
      EXPECT_EQ(d.warning, c.collapsed);
    }
    expect_closed(t->data.chain);
    dispose_all();
  }
}

// Shifting can take one arc's circle inside its neighbour's; the corner was left with a gap, which
// breaks the cut path.
TEST_F(KerfChain, ArcsWhoseCirclesNoLongerMeetAreJoined) {
  add_text_ptr(texthead, textdata{});
  chainptr& ring = texthead->data.chain;
  add_element2(ring, arc(0, 0, 11, 90, 0, CW));
  add_element2(ring, arc(8, 0, 2, 0, 90, CCW));
  add_element2(ring, line(8, 2, 0, 11));
  chainptr ca = ring;
  chainptr cb = ring->next;
  trimcomp(ca, cb, 2.0, ptoutside);
  ASSERT_NE(ca->next, cb);
  const chaindata& joint = ca->next->data;
  EXPECT_EQ(joint.chaincnt, -1);
  EXPECT_EQ(joint.dir, CW);
  EXPECT_NEAR(joint.xbeg, 11.0, 1e-12);
  EXPECT_NEAR(joint.ybeg, 0.0, 1e-12);
  EXPECT_NEAR(joint.xend, 10.0, 1e-12);
  EXPECT_NEAR(joint.yend, 0.0, 1e-12);
  EXPECT_EQ(ca->next->next, cb);
}

TEST_F(KerfChain, OpenContoursAreLeftAlone) {
  textptr t = contour({line(0, 0, 10, 0), line(10, 0, 10, 10)}, ptopen, 2.0);
  const std::vector<chaindata> before = ring_data(t->data.chain);
  kerf_chain(t);
  const std::vector<chaindata> after = ring_data(t->data.chain);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].ybeg, before[i].ybeg);
}

// A 100 x 50 outline with a notch 1 wide and 20 deep in its top: with kerf 2 the notch's shifted
// sides cross.
std::vector<chaindata> notched() {
  return polygon({{0, 0}, {0, 50}, {50, 50}, {50, 30}, {51, 30}, {51, 50}, {100, 50}, {100, 0}});
}

bool crosses_itself(chainptr ring) {
  const double saved = precision;
  precision = saved / 100.0;
  bool found = false;
  for (chainptr a = ring; !found && a != ring->prev; a = a->next) {
    for (chainptr b = a->next->next; b != ring && !found; b = b->next) {
      double x = 0, y = 0;
      if (b != a->prev && intersectentities(a->data, b->data, x, y)) found = true;
    }
  }
  precision = saved;
  return found;
}

TEST_F(KerfChain, CleanupRemovesTheLoopOfANarrowNotch) {
  for (bool cleanup : {false, true}) {
    SCOPED_TRACE(cleanup ? "with cleanup" : "without cleanup");
    win.set_checked(WinCheck::KerfCleanup, cleanup);
    textptr t = contour(notched(), ptoutside, 2.0);
    const double saved = precision;
    kerf_chain(t);
    EXPECT_EQ(precision, saved);
    EXPECT_EQ(crosses_itself(t->data.chain), !cleanup);
    expect_closed(t->data.chain);
    if (cleanup) {
      // The larger loop is kept: the grown rectangle, the notch closed over.
      EXPECT_NEAR(Area(fine_polygon(t->data.chain)), 102.0 * 52.0, 2.0);
      const Box b = ring_box(t->data.chain);
      EXPECT_NEAR(b.y1, 51.0, 1e-9);
      EXPECT_NEAR(b.y0, -1.0, 1e-9);
    }
    dispose_all();
  }
}

// Points strictly inside the closed polygon through pts (even-odd rule).
bool inside_polygon(const std::vector<TPoint2D>& pts, double x, double y) {
  bool in = false;
  for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
    const TPoint2D& a = pts[i];
    const TPoint2D& b = pts[j];
    if ((a.y > y) != (b.y > y) && x < a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y)) in = !in;
  }
  return in;
}

TEST_F(KerfChain, InsideCornerRoundShortElementsLeavesNoLoopInThePart) {
  // L-shaped outlines whose inside corner at (10, 10) is followed by elements shorter than the
  // half kerf the corner takes back, as a curve drawn as short segments is: the path must meet at
  // the crossing and never loop round the corner through the part, also when the curve's own
  // small turns leave its shifted ends closer together than the drawing's precision.
  std::vector<TPoint2D> steps = {{0, 0}, {0, 20}, {20, 20}, {20, 10}, {10, 10}, {10, 9.6}, {10, 9.2}, {10, 8.8}, {10, 0}};
  std::vector<TPoint2D> curve = {{0, 0}, {0, 20}, {20, 20}, {20, 10}};
  for (int j = 0; j <= 33; ++j) curve.push_back({10 + 0.003 * j * j, 10 - 0.3 * j});
  curve.push_back({13.267, 0});
  struct shape {
    const char* name;
    std::vector<TPoint2D> pts;
  };
  for (const shape& sh : {shape{"short steps", steps}, shape{"curve of short segments", curve}}) {
    for (double prec : {0.001, 0.1}) {
      SCOPED_TRACE(std::string(sh.name) + ", precision " + std::to_string(prec));
      precision = prec;
      win.set_checked(WinCheck::KerfCleanup, false);
      const std::vector<chaindata> drawn = polygon(sh.pts);
      textptr t = contour(drawn, ptoutside, 2.0);
      kerf_chain(t);
      EXPECT_EQ(precision, prec);
      expect_closed(t->data.chain);
      EXPECT_FALSE(crosses_itself(t->data.chain));
      bool corner = false;
      for (const chaindata& d : ring_data(t->data.chain)) {
        corner = corner || (d.xend > 10.5 && d.xend < 11.2 && d.yend > 8.8 && d.yend < 9.01);
        for (int i = 0; i <= 20; ++i) {
          const TPoint2D p = point_along(d, i / 20.0);
          EXPECT_FALSE(inside_polygon(sh.pts, p.x, p.y)) << "at (" << p.x << ", " << p.y << ")";
          EXPECT_GE(distance_to(drawn, p.x, p.y), 1.0 - 0.01) << "at (" << p.x << ", " << p.y << ")";
        }
      }
      EXPECT_TRUE(corner) << "no element ends at the inside corner's crossing";
      dispose_all();
    }
  }
}

// issue 55: a part with a notch shallower than half the kerf (faults/orphan_hole_far_line.dxf).
// Placed where the window put it with a line elsewhere at x 0, 10 or 15.5, the corners about the
// notch left an element of no length in the path: a move to nowhere, and a direction left over
// that turned the part's bump border off across the part.
TEST_F(KerfChain, NoElementOfNoLengthIsLeftInThePath) {
  precision = 0.01;  // as the program starts
  const std::vector<TPoint2D> drawn = {{29, 0.78125},      {23, 5.53125}, {23, 11.4688},       {29, 11.4688},
                                       {29, 5.53125},      {28.4688, 5.53125}, {28.5938, 4.21875}, {29, 4.21875}};
  for (const double dx : {10.0, 0.0, -5.5, -13.0, 110.0, -30.0}) {
    SCOPED_TRACE("moved by " + std::to_string(dx));
    std::vector<TPoint2D> pts;
    for (const TPoint2D& p : drawn) pts.push_back({p.x + dx, p.y + 10 - 0.78125});
    textptr t = contour(polygon(pts), ptoutside, 1.8);
    kerf_chain(t);
    expect_closed(t->data.chain);
    for (const chaindata& d : ring_data(t->data.chain))
      EXPECT_FALSE(no_length(d)) << "(" << d.xbeg << ", " << d.ybeg << ") to (" << d.xend << ", " << d.yend << ")";
    dispose_all();
  }
}

TEST_F(KerfAll, NumbersOutlinesInListOrderAndPumpsPerPart) {
  // Built at the front of the list: the list runs outline, hole, outline, outline.
  contour(rectangle(10, 10, true, 40, 0), ptoutside, 1.0);
  contour(rectangle(10, 10, true, 20, 0), ptoutside, 1.0);
  textptr hole = contour(rectangle(4, 4, false, 3, 3), ptinside, 1.0);
  contour(rectangle(10, 10, true, 0, 0), ptoutside, 1.0);
  kerfall();
  std::vector<int> numbers;
  for (textptr t = texthead; t != nullptr; t = t->next) numbers.push_back(t->idnr);
  EXPECT_EQ(numbers, (std::vector<int>{1, 0, 2, 3}));
  EXPECT_EQ(win.caption(WinLabel::Status), "Kompenserar nr: 3");
  EXPECT_EQ(win.pumps, 3);
  EXPECT_NEAR(ring_box(hole->data.chain).x0, 3.5, 1e-9);
}

// The holes the kerf takes to nothing are counted, and left to the status line after the
// preparation, which names them (issue 55): no message stops the finish.
TEST_F(KerfAll, CountsCollapsedHolesWithoutAMessage) {
  contour({arc(5, 5, 0.5, 0, 0, CCW)}, ptinside, 2.0);
  contour({arc(25, 5, 0.8, 0, 0, CCW)}, ptinside, 2.0);
  contour({arc(45, 5, 1.2, 0, 0, CCW)}, ptinside, 2.0);
  contour(rectangle(40, 20, true), ptoutside, 2.0);
  platform::DialogScript script;
  kerfall();
  EXPECT_TRUE(script.Shown().empty());
  EXPECT_EQ(count_kerf_collapsed(), 2);
}

}  // namespace
