// Lengths, points along paths, nearest points, snapping, point-on-element tests and crossings.
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "ModelFixture.h"

using namespace kestrane;

namespace {

constexpr double kPi = std::numbers::pi;

// A contour at the front of `texthead` whose working ring holds the given elements in order.
textptr contour_of(const std::vector<chaindata>& elements) {
  // Each call puts its contour in front of those already there, so a test can hold several at
  // once, as ClosestPointOnPath does, and still use the pointers it was given earlier. Nothing
  // here frees them: that is left to dispose_all in the fixture's TearDown, so callers have to be
  // ModelTest tests.
  add_text_ptr(texthead, textdata{});
  for (const chaindata& d : elements) add_element2(texthead->data.chain, d);
  return texthead;
}

// The closed square (0,0) (10,0) (10,10) (0,10), counter-clockwise.
std::vector<chaindata> square() {
  // Each side is 10 long, so path lengths 0 to 10 fall on element 0, 10 to 20 on element 1 and so
  // on, and one lap is 40. The path tests below rely on these numbers.
  return {line(0, 0, 10, 0), line(10, 0, 10, 10), line(10, 10, 0, 10), line(0, 10, 0, 0)};
}

}  // namespace

// The sweep runs from the start direction to the end direction in the given sense. From (1,0) to
// (0,1) that is 90 degrees counter-clockwise but 270 clockwise, hence pi/2 against 3 pi/2 at
// radius 1. Equal start and end mean a whole turn, not an empty one: 2 pi times radius 2 is 4 pi.
TEST(ArcLength, SweepBySenseAndFullCircles) {
  struct Case {
    const char* caption;
    double xb, yb, xe, ye, r;
    dirtype dir;
    double expected;
  };
  // The numbers are start point, end point and radius; the centre is the origin in every case, as
  // the call below passes it.
  const Case cases[] = {
      {"CCW quarter", 1, 0, 0, 1, 1, CCW, kPi / 2},
      {"CW three quarters", 1, 0, 0, 1, 1, CW, 3 * kPi / 2},
      {"CCW start on end", 2, 0, 2, 0, 2, CCW, 4 * kPi},
      {"CW start on end", 2, 0, 2, 0, 2, CW, 4 * kPi},
      {"CCW across 0 degrees", 0, -1, 0, 1, 1, CCW, kPi},
      {"NODIR has no sweep: full circle", 1, 0, 0, 1, 1, NODIR, 2 * kPi},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    EXPECT_NEAR(arc_length(c.xb, c.yb, c.xe, c.ye, 0, 0, c.r, c.dir), c.expected, 1e-9);
  }
}

// The zero-length third element shows that a line whose ends coincide adds exactly 0, unlike an
// arc with coinciding ends, which is a full circle. As the ring is closed, prev of the head
// reaches that last element.
TEST_F(ModelTest, EntityAndPathLength) {
  textptr t = contour_of({line(0, 0, 3, 4), arc(0, 0, 1, 0, 90, CCW), line(5, 5, 5, 5)});
  chainptr c = t->data.chain;
  EXPECT_DOUBLE_EQ(entity_length(c), 5);
  EXPECT_NEAR(entity_length(c->next), kPi / 2, 1e-12);
  EXPECT_EQ(entity_length(c->prev), 0);
  EXPECT_NEAR(path_length(c), 5 + kPi / 2, 1e-12);
  EXPECT_EQ(path_length(nullptr), 0);
}

TEST_F(ModelTest, DistPointToEndAlongLinesAndArcs) {
  // The elements share a ring only for convenience and need not join up, since each one is
  // measured alone. The first two arcs cover the same quarter in opposite senses, so (0,1) is the
  // end of the first, with nothing left to go, and the start of the second, with the whole pi/2
  // left.
  textptr t = contour_of({arc(0, 0, 1, 0, 90, CCW), arc(0, 0, 1, 90, 0, CW), line(0, 0, 10, 0), arc(5, 5, 2, 0, 0, CCW)});
  chainptr ccw = t->data.chain;
  chainptr cw = ccw->next;
  chainptr ln = cw->next;
  chainptr circle = ln->next;
  EXPECT_NEAR(dist_point_to_end(1, 0, ccw), kPi / 2, 1e-9);
  EXPECT_EQ(dist_point_to_end(0, 1, ccw), 0);
  EXPECT_NEAR(dist_point_to_end(0, 1, cw), kPi / 2, 1e-9);
  // This point lies at 45 degrees, halfway along the quarter, so half of pi/2 remains.
  EXPECT_NEAR(dist_point_to_end(std::sqrt(0.5), std::sqrt(0.5), cw), kPi / 4, 1e-9);
  EXPECT_DOUBLE_EQ(dist_point_to_end(4, 0, ln), 6);
  // The circle starts and ends at (7,5). The point (5,7) is 90 degrees on, which leaves 270
  // degrees at radius 2, or 3 pi.
  EXPECT_NEAR(dist_point_to_end(5, 7, circle), 3 * kPi, 1e-9);  // a quarter past the start: 3/4 to go
}

TEST_F(ModelTest, PointAtLengthFromPointOnEntity) {
  // Both arcs run from 0 to 180 degrees, one over the top and one through 270. The same step of
  // pi/2 from (1,0) therefore has to end at (0,1) on one and (0,-1) on the other.
  textptr t = contour_of({line(0, 0, 10, 0), arc(0, 0, 1, 0, 180, CCW), arc(0, 0, 1, 0, 180, CW)});
  double x = 0, y = 0;
  point_at_length_from_point_on_entity(t->data.chain, 3, 2, 0, x, y);
  EXPECT_DOUBLE_EQ(x, 5);
  EXPECT_DOUBLE_EQ(y, 0);
  point_at_length_from_point_on_entity(t->data.chain, 3, 10, 0, x, y);  // at the end already: stays
  EXPECT_EQ(x, 10);
  point_at_length_from_point_on_entity(t->data.chain->next, kPi / 2, 1, 0, x, y);
  EXPECT_NEAR(x, 0, 1e-9);
  EXPECT_NEAR(y, 1, 1e-9);
  point_at_length_from_point_on_entity(t->data.chain->prev, kPi / 2, 1, 0, x, y);  // clockwise
  EXPECT_NEAR(x, 0, 1e-9);
  EXPECT_NEAR(y, -1, 1e-9);
}

TEST_F(ModelTest, PointAtLengthAlongPath) {
  textptr t = contour_of(square());
  // The length is measured from (xs, ys), not from the head of the ring; x, y and element are what
  // must come back.
  struct Case {
    const char* caption;
    double length, xs, ys, x, y;
    int element;  // index of the element that holds the point
  };
  // Length 15 uses up the 10 of the bottom side and goes 5 up the right one, giving (10,5) on
  // element 1. Starting at (5,0), length 10 splits into 5 and 5 and gives the same point. Length
  // 95 is two laps of 40 plus 15, and -5 goes back from the start to (0,5), the same place as 35
  // forwards.
  const Case cases[] = {
      {"length 0 gives the start, at the end of the last element", 0, 0, 0, 0, 0, 3},
      {"within the first element", 4, 0, 0, 4, 0, 0},
      {"second element", 15, 0, 0, 10, 5, 1},
      {"the whole path comes back to the start", 40, 0, 0, 0, 0, 3},
      {"backwards from the start", -5, 0, 0, 0, 5, 3},
      {"from a point inside the first element", 10, 5, 0, 10, 5, 1},
      {"beyond one lap", 95, 0, 0, 10, 5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    // The start values match no expected result, so a call that leaves its outputs alone fails the
    // checks.
    chainptr found = nullptr;
    double x = -1, y = -1;
    get_point_at_length_along_path(t, c.length, c.xs, c.ys, found, x, y);
    EXPECT_NEAR(x, c.x, 1e-9);
    EXPECT_NEAR(y, c.y, 1e-9);
    chainptr expected = t->data.chain;
    for (int i = 0; i < c.element; ++i) expected = expected->next;
    EXPECT_EQ(found, expected);
  }
}

// A ring of points has length 0; asking for any length used to loop for ever.
TEST_F(ModelTest, PointAtLengthAlongARingOfPointsGivesTheStart) {
  // With no length in the whole lap, going round the ring never uses up the 5 asked for. The
  // expected element is the head, whereas a length of 0 on the square above gives the last
  // element.
  textptr t = contour_of({line(3, 4, 3, 4), line(3, 4, 3, 4)});
  chainptr found = nullptr;
  double x = 0, y = 0;
  get_point_at_length_along_path(t, 5, 3, 4, found, x, y);
  EXPECT_EQ(found, t->data.chain);
  EXPECT_EQ(x, 3);
  EXPECT_EQ(y, 4);
}

// A length far beyond the ring's is taken modulo its laps exactly; one of no finite length gives
// the start. Both used to be walked element by element for ever.
TEST_F(ModelTest, PointAtLengthAlongPathForAnyLength) {
  textptr t = contour_of({line(0, 0, 10, 0), line(10, 0, 10, 10), line(10, 10, 0, 10), line(0, 10, 0, 0)});
  chainptr found = nullptr;
  double x = -1, y = -1;
  // 40 times 4096 is exact in a double, so the remainder of 15 is exact too and leads to (10,5) as
  // in the table above.
  get_point_at_length_along_path(t, 40.0 * 4096 + 15, 0, 0, found, x, y);
  EXPECT_NEAR(x, 10, 1e-9);
  EXPECT_NEAR(y, 5, 1e-9);
  // Near 1e300 neighbouring doubles lie far more than a lap apart, so no particular point is
  // expected. The check asks only that one coordinate matches a side of the square.
  get_point_at_length_along_path(t, 1e300, 0, 0, found, x, y);
  EXPECT_TRUE(x == 0 || x == 10 || y == 0 || y == 10) << x << ", " << y;
  get_point_at_length_along_path(t, std::numeric_limits<double>::infinity(), 0, 0, found, x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
}

// The points inside elements are worked out only where they might come nearer than the best so
// far: the cases on the slot have an element's inside as the answer after other elements offered
// points first, or a tie the earlier element must keep.
TEST_F(ModelTest, ClosestPointOnPath) {
  precision = 0.001;
  // The half circle runs from (10,0) through (15,5) to (10,10). It shares the joint (10,0) with
  // the line, which sets up the tie case.
  textptr t = contour_of({line(0, 0, 10, 0), arc(10, 5, 5, 270, 90, CCW)});
  chainptr ln = t->data.chain;
  chainptr half = ln->next;
  // A slot: bottom line, right half circle, top line, left half circle, counter-clockwise.
  textptr slot = contour_of({line(0, 0, 10, 0), arc(10, 5, 5, 270, 90, CCW), line(10, 10, 0, 10), arc(0, 5, 5, 90, 270, CCW)});
  const chainptr bottom = slot->data.chain, right = bottom->next, top = right->next, left = top->next;
  // A hole in two halves about one centre, and an S of two arcs about different centres that
  // meet at (5, 30).
  textptr hole = contour_of({arc(20, 20, 3, 90, 270, CCW), arc(20, 20, 3, 270, 90, CCW)});
  // The left half runs from (20,23) through 180 degrees to (20,17), the right half back through 0.
  // With one centre and one radius for both, only the sweep tells which half holds the nearest
  // point.
  const chainptr lefthalf = hole->data.chain, righthalf = lefthalf->next;
  textptr s = contour_of({arc(0, 30, 5, 180, 0, CW), arc(10, 30, 5, 180, 0, CCW)});
  // The first arc goes clockwise over its top at (0,35), the second counter-clockwise through its
  // bottom at (10,25).
  const chainptr over = s->data.chain, under = over->next;
  struct Case {
    const char* caption;
    textptr contour;
    double px, py, x, y;
    chainptr element;
  };
  // The nearest point of an arc is the query moved along its radius. From the centre (0,5), the
  // query (-8,-1) is (-8,-6) away, a distance of 10; scaled to radius 5 that is (-4,-3), giving
  // (-4,2). At a circle's centre every point of the arc is 5 away, the same as the end of the
  // bottom line, so ring order decides. For (9,9.2) the joint (10,10) is about 1.28 away but the
  // top line only 0.8, so a good end point must not stop the search.
  const Case cases[] = {
      {"above the middle of the line", t, 4, 3, 4, 0, ln},
      {"beyond the line's start: its end point, not the extension", t, -3, 1, 0, 0, ln},
      {"outside the arc within its sweep", t, 18, 5, 15, 5, half},
      {"inside the arc", t, 12, 5, 15, 5, half},
      {"at the joint the earlier element wins", t, 10, -1, 10, 0, ln},
      {"slot: above the bottom line", slot, 5, 1, 5, 0, bottom},
      {"slot: outside the right half circle", slot, 16, 5, 15, 5, right},
      {"slot: inside the right half circle", slot, 12, 5, 15, 5, right},
      {"slot: below the top line", slot, 5, 9, 5, 10, top},
      {"slot: below the top line near its start, after the right half circle's end came near", slot, 9, 9.2, 9, 10, top},
      {"slot: outside the left half circle, nearer the last element than any end", slot, -4, 5, -5, 5, left},
      {"slot: on the left half circle, as a repaint asks again", slot, -5, 5, -5, 5, left},
      {"slot: off the left half circle's lower part", slot, -8, -1, -4, 2, left},
      {"slot: on the right circle's centre, the bottom line's end ties the circle and comes first", slot, 10, 5, 10, 0, bottom},
      {"slot: on the left circle's centre, the bottom line's start ties and comes first", slot, 0, 5, 0, 0, bottom},
      {"slot: on the joint of the top line and the left half circle, the earlier keeps it", slot, 0, 10, 0, 10, top},
      {"hole: on its right half, as a repaint asks again", hole, 23, 20, 23, 20, righthalf},
      {"hole: off its right half", hole, 30, 21, 20 + 30 / std::sqrt(101.0), 20 + 3 / std::sqrt(101.0), righthalf},
      {"hole: inside, nearer its left half", hole, 19, 21, 20 - 3 / std::sqrt(2.0), 20 + 3 / std::sqrt(2.0), lefthalf},
      {"S: below the second arc", s, 10, 24, 10, 25, under},
      {"S: above the first arc", s, 0, 36, 0, 35, over},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    chainptr found = nullptr;
    double x = 0, y = 0;
    closest_point_on_path(c.px, c.py, c.contour->data.chain, found, x, y);
    EXPECT_NEAR(x, c.x, 1e-9);
    EXPECT_NEAR(y, c.y, 1e-9);
    EXPECT_EQ(found, c.element);
    // closest_entity has to name the same element as closest_point_on_path for the same query,
    // ties included.
    EXPECT_EQ(closest_entity(c.px, c.py, c.contour->data.chain), c.element);
  }
  // Starting from a real element shows that a null ring clears the result instead of leaving the
  // old pointer in it.
  chainptr found = ln;
  double x = 0, y = 0;
  closest_point_on_path(1, 1, nullptr, found, x, y);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(x, 2147483647.0);
}

TEST_F(ModelTest, ClosestPointOnAFullCircle) {
  // The circle starts and ends at 30 degrees, so its sweep has to count as a whole turn; otherwise
  // the nearest point at 270 degrees would be taken as off the arc and the joint at 30 degrees
  // would win.
  textptr t = contour_of({arc(0, 0, 2, 30, 30, CW)});
  chainptr found = nullptr;
  double x = 0, y = 0;
  closest_point_on_path(0, -5, t->data.chain, found, x, y);
  EXPECT_EQ(found, t->data.chain);
  EXPECT_NEAR(x, 0, 1e-9);
  EXPECT_NEAR(y, -2, 1e-9);
}

// At x = 5 both ends are equally far away, and the start is kept.
TEST(Getept, NearerEndStartOnTies) {
  const chaindata d = line(0, 0, 10, 0);
  double x = 0, y = 0;
  getept(8, 1, d, x, y);
  EXPECT_EQ(x, 10);
  getept(2, 1, d, x, y);
  EXPECT_EQ(x, 0);
  getept(5, 1, d, x, y);
  EXPECT_EQ(x, 0);
}

TEST_F(ModelTest, SnapToMidpointAndEnds) {
  imperial = 1.0;
  textptr t = contour_of({line(0, 0, 10, 0), line(10, 0, 10, 10), arc(0, 0, 10, 0, 90, CW)});
  chainptr first = t->data.chain;
  // This is the third element, reached backwards from the head.
  chainptr clockwise = first->prev;
  struct Case {
    const char* caption;
    double x, y;
    bool ept, mid;
    chainptr c;
    double sx, sy;
    chainptr after;
  };
  // At (9,1) the end (10,0) is about 1.4 away and the midpoint about 4.1, so the end wins. The
  // element pointer then moves to the next one, which begins at that point; snapping to a start
  // leaves it where it is. At (4,0) the midpoint is 1 away and the start 4, so having both flags
  // set does not favour the ends.
  const Case cases[] = {
      {"no flags: nothing moves", 9, 1, false, false, first, 9, 1, first},
      {"midpoint only", 6, 1, false, true, first, 5, 0, first},
      {"end point wins and moves on", 9, 1, true, true, first, 10, 0, first->next},
      {"start point", 1, 1, true, true, first, 0, 0, first},
      {"midpoint nearer than the start", 4, 0, true, true, first, 5, 0, first},
      {"out of reach", 5, 20, true, true, first, 5, 20, first},
      // The clockwise arc runs from 0 round through 270 to 90 degrees: its middle is at 225.
      {"middle of a long clockwise arc", -7, -7, false, true, clockwise, -10 * std::sqrt(0.5), -10 * std::sqrt(0.5),
       clockwise},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    double x = c.x, y = c.y;
    chainptr p = c.c;
    // The point and the element pointer are changed in place, so copies of the table's values are
    // passed.
    snap(x, y, p, c.ept, c.mid);
    EXPECT_NEAR(x, c.sx, 1e-9);
    EXPECT_NEAR(y, c.sy, 1e-9);
    EXPECT_EQ(p, c.after);
  }
}

TEST_F(ModelTest, OnarcByDirections) {
  precision = 0.1;
  struct Case {
    double a, amin, amax;
    bool expected;
  };
  // A range whose amin exceeds amax runs through 0: 350 to 10 holds 5, and 10 to 5 is nearly the
  // whole circle, leaving out only the gap that holds 7. Equal bounds mean the full circle. With
  // precision 0.1, 10.05 is still accepted at the bound 10, while 90.2 is too far past 90.
  const Case cases[] = {
      {5, 350, 10, true},  {20, 350, 10, false}, {10.05, 350, 10, true},
      {45, 0, 90, true},   {90.2, 0, 90, false}, {180, 90, 90, true},    {200, 10, 180, false},
      {355, 10, 5, true},  {7, 10, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " in " << c.amin << ".." << c.amax);
    EXPECT_EQ(onarc(c.a, c.amin, c.amax, CCW), c.expected);
  }
}

// The form taking a point and an element leaves out the two ends of an open arc, unlike the form
// taking directions above, which accepts a little beyond a bound. A full circle has no such ends
// to shut out the rest of it, and a line is never an arc.
TEST_F(ModelTest, OnarcByPointExcludesEndsButNotFullCircles) {
  const chaindata ccw = arc(0, 0, 1, 350, 10, CCW);
  const chaindata cw = arc(0, 0, 1, 10, 350, CW);  // the same points of the circle
  const chaindata circle = arc(0, 0, 1, 0, 0, CCW);
  EXPECT_TRUE(onarc(1, 0, ccw));
  EXPECT_TRUE(onarc(1, 0, cw));
  EXPECT_FALSE(onarc(-1, 0, ccw));
  EXPECT_FALSE(onarc(-1, 0, cw));
  EXPECT_FALSE(onarc(ccw.xbeg, ccw.ybeg, ccw));
  EXPECT_FALSE(onarc(ccw.xend, ccw.yend, ccw));
  EXPECT_TRUE(onarc(-1, 0, circle));
  EXPECT_TRUE(onarc(0, 1, arc(0, 0, 1, 0, 0, CW)));
  EXPECT_FALSE(onarc(1, 0, line(0, 0, 2, 0)));
}

TEST_F(ModelTest, OnlineVerticalHorizontalOblique) {
  precision = 0.001;
  // line() does not fill in the bounding box, so each element goes through getminmaxxy before
  // online is asked about it. The lambda works on its own copy and returns that.
  auto boxed = [](chaindata d) {
    getminmaxxy(d);
    return d;
  };
  EXPECT_TRUE(online(0, 5, boxed(line(0, 0, 0, 10))));
  EXPECT_FALSE(online(0, 11, boxed(line(0, 0, 0, 10))));
  EXPECT_TRUE(online(3, 0, boxed(line(10, 0, 0, 0))));
  EXPECT_FALSE(online(-1, 0, boxed(line(10, 0, 0, 0))));
  // The line rises 2 for every 1 across. (2,4) is on it, while (2,4.1) is about 0.045 away, well
  // beyond the precision of 0.001.
  EXPECT_TRUE(online(2, 4, boxed(line(0, 0, 5, 10))));
  EXPECT_FALSE(online(6, 12, boxed(line(0, 0, 5, 10))));  // on the line, beyond the element
  EXPECT_FALSE(online(2, 4.1, boxed(line(0, 0, 5, 10))));
}

TEST(IntersectCircleCircle, TangentCrossingAndNested) {
  double x1 = 9, y1 = 9, x2 = 9, y2 = 9;
  // False here does not mean that nothing was written: the touching point comes back in both
  // pairs. Callers that need to know about contact cannot go by the return value alone.
  EXPECT_FALSE(intersectcirclecircle(0, 0, 1, 2, 0, 1, x1, y1, x2, y2));  // tangent
  EXPECT_DOUBLE_EQ(x1, 1);
  EXPECT_DOUBLE_EQ(y1, 0);
  EXPECT_DOUBLE_EQ(x2, 1);
  EXPECT_DOUBLE_EQ(y2, 0);
  // With centres 1 apart and both radii 1, the crossings lie at x = 0.5 and y = plus or minus the
  // root of 1 - 0.25, the lower one first.
  EXPECT_TRUE(intersectcirclecircle(0, 0, 1, 1, 0, 1, x1, y1, x2, y2));
  EXPECT_DOUBLE_EQ(x1, 0.5);
  EXPECT_NEAR(y1, -std::sqrt(0.75), 1e-12);
  EXPECT_DOUBLE_EQ(x2, 0.5);
  EXPECT_NEAR(y2, std::sqrt(0.75), 1e-12);
  // The call before wrote to x1, so it is set to 9 again to show that nested circles leave it
  // untouched.
  x1 = 9;
  EXPECT_FALSE(intersectcirclecircle(0, 0, 5, 1, 0, 1, x1, y1, x2, y2));  // nested: no points
  EXPECT_EQ(x1, 9);
  // The same circle twice used to report two "crossings" at its centre.
  EXPECT_FALSE(intersectcirclecircle(0, 0, 1, 0, 0, 1, x1, y1, x2, y2));
  EXPECT_EQ(x1, 9);
}

TEST_F(ModelTest, IntersectArcLineInfiniteLine) {
  imperial = 1.0;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  // The result is the number of points. In the cases here with two points checked, the one further
  // along the direction from the first line point to the second comes first: (1,0) before (-1,0).
  EXPECT_EQ(intersectArcLine(0, 0, 1, -2, 0, 2, 0, x1, y1, x2, y2), 2);
  EXPECT_DOUBLE_EQ(x1, 1);
  EXPECT_DOUBLE_EQ(y1, 0);
  EXPECT_DOUBLE_EQ(x2, -1);
  EXPECT_EQ(intersectArcLine(0, 0, 1, -2, 1, 2, 1, x1, y1, x2, y2), 1);  // tangent
  EXPECT_DOUBLE_EQ(x1, 0);
  EXPECT_DOUBLE_EQ(y1, 1);
  EXPECT_EQ(intersectArcLine(0, 0, 1, 5, 0, 6, 0, x1, y1, x2, y2), 2);  // the segment lies outside
  EXPECT_EQ(intersectArcLine(0, 0, 1, -2, 2, 2, 2, x1, y1, x2, y2), 0);
  EXPECT_EQ(intersectArcLine(0, 0, 1, 0.5, 0.5, 0.5, 0.5, x1, y1, x2, y2), 0);  // one point gives no line
  // Two points closer than about 3e-4 gave no crossing though the line through them is well
  // defined (issue 13); the lead placement and the element crossings both need it.
  struct Case {
    const char* caption;
    double xc, yc, r, xb, yb, xe, ye;
    double x1, y1, x2, y2;
  } cases[] = {
      {"points 1e-4 apart", 0, 0, 1, 0, 0, 0.0001, 0, 1, 0, -1, 0},
      {"points 1e-9 apart, upright", 0, 0, 5, 3, 0, 3, 1e-9, 3, 4, 3, -4},
      {"far from the origin", 1.23e6, 1.23e6, 5, 1.23e6 + 3, 1.23e6, 1.23e6 + 3, 1.23e6 + 1e-3, 1.23e6 + 3,
       1.23e6 + 4, 1.23e6 + 3, 1.23e6 - 4},
  };
  // In the upright case the line passes 3 from the centre of a circle of radius 5, so the points
  // lie the root of 25 - 9, or 4, above and below. The case far from the origin is the same figure
  // shifted.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    ASSERT_EQ(intersectArcLine(c.xc, c.yc, c.r, c.xb, c.yb, c.xe, c.ye, x1, y1, x2, y2), 2);
    // Around 1.23e6 neighbouring doubles are about 2.3e-10 apart, so this tolerance allows only a
    // few steps of rounding there.
    EXPECT_NEAR(x1, c.x1, 1e-9);
    EXPECT_NEAR(y1, c.y1, 1e-9);
    EXPECT_NEAR(x2, c.x2, 1e-9);
    EXPECT_NEAR(y2, c.y2, 1e-9);
  }
}

TEST_F(ModelTest, IntersectLineLineWithinPrecision) {
  precision = 0.01;
  struct Case {
    const char* caption;
    double x1, y1, x2, y2, x3, y3, x4, y4;
    bool crosses;
    double x, y;
  };
  // With precision 0.01 a segment that stops 0.005 short still crosses, and the point reported is
  // on the other line at (5,0), not at the segment's own end; a gap of 0.02 is too much. In the
  // case beyond the first segment the lines meet at (3,3), past its end at (1,1). The zeros in
  // cases without a crossing are not compared.
  const Case cases[] = {
      {"plain crossing", 0, 0, 10, 10, 0, 10, 10, 0, true, 5, 5},
      {"T at a segment's end", 0, 0, 10, 0, 5, 0, 5, 5, true, 5, 0},
      {"short by less than precision", 0, 0, 10, 0, 5, 0.005, 5, 5, true, 5, 0},
      {"short by more than precision", 0, 0, 10, 0, 5, 0.02, 5, 5, false, 0, 0},
      {"parallel", 0, 0, 10, 0, 0, 1, 10, 1, false, 0, 0},
      {"beyond the first segment", 0, 0, 1, 1, 3, 0, 3, 5, false, 0, 0},
      {"steep crossing", 2, -1, 2, 9, 0, 0, 10, 5, true, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    double x = 0, y = 0;
    ASSERT_EQ(intersectlineline(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, c.x4, c.y4, x, y), c.crosses);
    if (c.crosses) {
      EXPECT_NEAR(x, c.x, 1e-9);
      EXPECT_NEAR(y, c.y, 1e-9);
    }
  }
}

TEST_F(ModelTest, IntersectEntities) {
  precision = 0.001;
  imperial = 1.0;
  auto element = [](chaindata d, int n) {
    if (d.dir == NODIR) {
      getminmaxxy(d);
    } else {
      d.xmin = d.xc - d.radius;  // boxes of arcs are not read here
    }
    // Two elements with equal numbers count as the same element and never cross, so every element
    // built here gets its own number. The case "same element number" gives the vertical line
    // number 1 to turn a real crossing into none.
    d.chaincnt = n;
    return d;
  };
  const chaindata horizontal = element(line(-5, 0, 5, 0), 1);
  const chaindata vertical = element(line(0, -5, 0, 5), 2);
  const chaindata fromStart = element(line(-5, 0, -5, 5), 3);
  const chaindata farAway = element(line(20, -5, 20, 5), 4);
  const chaindata circle = element(arc(0, 0, 2, 0, 0, CCW), 5);
  const chaindata upperHalf = element(arc(0, 0, 2, 0, 180, CCW), 6);
  const chaindata lowerHalfCw = element(arc(0, 0, 2, 0, 180, CW), 7);
  const chaindata otherCircle = element(arc(3, 0, 2, 0, 0, CCW), 8);
  const chaindata tangentCircle = element(arc(4, 0, 2, 180, 180, CCW), 9);
  struct Case {
    const char* caption;
    chaindata a, b;
    bool crosses;
    double x, y;
  };
  // Only one point is reported even where two exist: the horizontal line meets the circle at x = 2
  // and x = -2, and 2 is expected. Where an arc covers just one of them, that one must be chosen,
  // so the vertical line gives (0,2) on the upper half and (0,-2) on the clockwise lower half.
  // Circles 3 apart with radius 2 cross at x = 1.5, and the full ones give the lower point.
  // Touching, or meeting at an element's start, is no crossing.
  const Case cases[] = {
      {"crossing lines", horizontal, vertical, true, 0, 0},
      {"lines meeting at da's start", fromStart, horizontal, false, 0, 0},
      {"lines far apart", horizontal, farAway, false, 0, 0},
      {"same element number", horizontal, element(vertical, 1), false, 0, 0},
      {"line through a one-element full circle", horizontal, circle, true, 2, 0},
      {"full circle crossed by a line", circle, vertical, true, 0, 2},
      {"line through the upper half arc", vertical, upperHalf, true, 0, 2},
      {"line through a clockwise lower half", vertical, lowerHalfCw, true, 0, -2},
      {"two full circles", circle, otherCircle, true, 1.5, -std::sqrt(4 - 2.25)},
      {"tangent circles do not cross", circle, tangentCircle, false, 0, 0},
      {"upper half and the other circle", upperHalf, otherCircle, true, 1.5, std::sqrt(4 - 2.25)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    double x = 99, y = 99;
    ASSERT_EQ(intersectentities(c.a, c.b, x, y), c.crosses);
    if (c.crosses) {
      EXPECT_NEAR(x, c.x, 1e-9);
      EXPECT_NEAR(y, c.y, 1e-9);
    }
  }
}

// Inside a ring, arcs taken as drawn: lines, a one-element circle, a half disc bulging out and a
// half disc cut in; a ray along an edge or through a vertex or an arc's top counts as the shape
// says. The sense of the ring does not matter.
TEST_F(ModelTest, PointInRingTakesArcsAsDrawn) {
  struct Case {
    const char* caption;
    std::vector<chaindata> ring;
    std::vector<std::pair<TPoint2D, bool>> points;
  };
  const std::vector<chaindata> sq = square();
  std::vector<chaindata> clockwise;
  // Walking the sides backwards and swapping each one's ends gives the same square as a properly
  // linked clockwise ring.
  for (auto e = sq.rbegin(); e != sq.rend(); ++e) clockwise.push_back(line(e->xend, e->yend, e->xbeg, e->ybeg));
  // For the bulge about (10,5) with radius 5, (13,8) is about 4.2 from the centre and inside,
  // while (14,9) is about 5.7 away and outside. In the cut-in ring the arc turns against the
  // ring's own sense, so (5,1), only 1 from the arc's centre, is outside and (5,3) is inside.
  // Points such as (-5,10), or (1,7) beside the circle, are level with an edge or an arc's top,
  // where a crossing could be counted once too often.
  const Case cases[] = {
      {"square", sq, {{{5, 5}, true}, {{15, 5}, false}, {{5, -1}, false}, {{-5, 10}, false}, {{-5, 0}, false}}},
      {"square, clockwise", clockwise, {{{5, 5}, true}, {{15, 5}, false}, {{-5, 10}, false}}},
      {"circle of one element", {arc(5, 5, 2, 0, 0, CW)},
       {{{5, 5}, true}, {{6.9, 5}, true}, {{7.1, 5}, false}, {{1, 5}, false}, {{1, 7}, false}, {{5, 3.5}, true}}},
      {"half disc bulging out",
       {line(0, 0, 10, 0), arc(10, 5, 5, 270, 90, CCW), line(10, 10, 0, 10), line(0, 10, 0, 0)},
       {{{12, 5}, true}, {{14.9, 5}, true}, {{15.1, 5}, false}, {{14, 9}, false}, {{13, 8}, true},
        {{-1, 10}, false}, {{-1, 0}, false}, {{5, 5}, true}}},
      {"half disc cut in",
       {line(0, 0, 0, 10), line(0, 10, 10, 10), line(10, 10, 10, 0), line(10, 0, 7, 0), arc(5, 0, 2, 0, 180, CCW),
        line(3, 0, 0, 0)},
       {{{5, 1}, false}, {{5, 3}, true}, {{1, 1}, true}, {{8, 1}, true}, {{5, -0.5}, false}, {{-1, 1}, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    const textptr t = contour_of(c.ring);
    for (const auto& [p, inside] : c.points) {
      SCOPED_TRACE(std::to_string(p.x) + ", " + std::to_string(p.y));
      EXPECT_EQ(point_in_ring(t->data.chain, p.x, p.y), inside);
    }
  }
  // A null ring encloses nothing.
  EXPECT_FALSE(point_in_ring(nullptr, 0, 0));
}
