// Planar geometry: segment and polygon tests, areas, centroids and rotations.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "model/FastGEO.h"

using namespace kestrane;

TEST(Intersect, SegmentsTouchingOverlappingAndParallel) {
  struct Case {
    const char* caption;
    double x1, y1, x2, y2, x3, y3, x4, y4;
    bool expected;
  };
  const Case cases[] = {
      {"crossing", 0, 0, 2, 2, 0, 2, 2, 0, true},
      {"touching at an end point", 0, 0, 1, 0, 1, 0, 1, 5, true},
      {"collinear overlap", 0, 0, 2, 0, 1, 0, 3, 0, true},
      {"collinear, apart", 0, 0, 1, 0, 2, 0, 3, 0, false},
      {"parallel distinct", 0, 0, 2, 0, 0, 1, 2, 1, false},
      {"reversed second segment", 0, 0, 2, 2, 2, 0, 0, 2, true},
      {"lines would cross beyond the ends", 0, 0, 1, 1, 3, 0, 2, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    EXPECT_EQ(Intersect(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, c.x4, c.y4), c.expected);
    // The order of the segments and of their ends does not matter.
    EXPECT_EQ(Intersect(c.x3, c.y3, c.x4, c.y4, c.x1, c.y1, c.x2, c.y2), c.expected);
    EXPECT_EQ(Intersect(TPoint2D{c.x2, c.y2}, TPoint2D{c.x1, c.y1}, TPoint2D{c.x3, c.y3}, TPoint2D{c.x4, c.y4}),
              c.expected);
  }
}

TEST(Intersect, CirclesTouchingOverlap) {
  EXPECT_TRUE(Intersect(TCircle{0, 0, 1}, TCircle{2, 0, 1}));
  EXPECT_FALSE(Intersect(TCircle{0, 0, 1}, TCircle{2.001, 0, 1}));
  EXPECT_TRUE(Intersect(0, 0, 5, 1, 0, 1));  // one inside the other
}

TEST(Intersect, PolygonsCrossOnlyThroughEdges) {
  const TPolygon2D big = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const TPolygon2D inner = {{2, 2}, {4, 2}, {4, 4}};
  const TPolygon2D across = {{5, 5}, {15, 5}, {15, 6}};
  const TPolygon2D apart = {{-1, 5}, {-5, 5}, {-5, 6}, {-1, 6}};
  // Only the edge from the last vertex back to the first crosses the square.
  const TPolygon2D closing = {{-1, 5}, {-1, -1}, {11, -1}, {11, 5}};
  EXPECT_FALSE(Intersect(big, inner));
  EXPECT_FALSE(Intersect(inner, big));
  EXPECT_TRUE(Intersect(big, across));
  EXPECT_FALSE(Intersect(big, apart));
  EXPECT_TRUE(Intersect(big, closing));
  EXPECT_TRUE(Intersect(closing, big));
  EXPECT_FALSE(Intersect(big, TPolygon2D{{5, -5}, {5, 15}}));  // two vertices are no polygon
}

// Polygons whose edges touch the other's box only at its rim, lie just beside it, or hold a
// coordinate that is not a number or infinite: the polygon test answers as testing every edge
// against every edge does.
TEST(Intersect, PolygonsAnswerAsEveryEdgeAgainstEveryEdge) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = HUGE_VAL;
  const auto everyedge = [](const TPolygon2D& a, const TPolygon2D& b) {
    if (a.size() < 3 || b.size() < 3) return false;
    for (std::size_t i = a.size() - 1, j = 0; j < a.size(); i = j++)
      for (std::size_t k = b.size() - 1, l = 0; l < b.size(); k = l++)
        if (Intersect(a[i], a[j], b[k], b[l])) return true;
    return false;
  };
  const TPolygon2D traverse = {{0, 0}, {10, 0}, {0, 0}};
  const std::vector<TPolygon2D> others = {
      {{10, -1}, {12, -1}, {12, 1}, {10, 1}},    // its edge on the traverse's end
      {{10.5, -1}, {12, -1}, {12, 1}},           // just beyond the end
      {{2, 0}, {3, 1}, {4, 0}},                  // along the traverse
      {{2, 1e-300}, {3, 1}, {4, 1e-300}},        // just above it
      {{5, nan}, {6, -1}, {7, 1}},               // a coordinate that is not a number
      {{5, -inf}, {5, inf}, {6, inf}},           // infinite
      {{-3, -3}, {-1, -3}, {-1, -1}},            // beside the box
  };
  const std::vector<TPolygon2D> firsts = {traverse, {{0, 0}, {nan, 0}, {0, 0}}, {{0, 0}, {inf, 0}, {0, 0}}};
  for (std::size_t f = 0; f < firsts.size(); ++f) {
    for (std::size_t o = 0; o < others.size(); ++o) {
      SCOPED_TRACE(testing::Message() << "first " << f << ", other " << o);
      EXPECT_EQ(Intersect(firsts[f], others[o]), everyedge(firsts[f], others[o]));
      EXPECT_EQ(Intersect(others[o], firsts[f]), everyedge(others[o], firsts[f]));
    }
  }
}

TEST(IntersectionPoint, CrossingCoincidentAndParallelLines) {
  double x = 0, y = 0;
  IntersectionPoint(0, 0, 2, 2, 0, 2, 2, 0, x, y);
  EXPECT_DOUBLE_EQ(x, 1);
  EXPECT_DOUBLE_EQ(y, 1);
  IntersectionPoint(0, 0, 1, 0, 5, 0, 7, 0, x, y);  // the same line
  EXPECT_EQ(x, 5);
  EXPECT_EQ(y, 0);
  IntersectionPoint(0, 0, 1, 0, 5, 1, 7, 1, x, y);  // parallel
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 1);
}

TEST(PointInPolygon, HalfOpenEdgesOfTheUnitSquare) {
  const TPolygon2D square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  struct Case {
    const char* caption;
    double x, y;
    bool inside;
  };
  const Case cases[] = {
      {"centre", 0.5, 0.5, true},       {"bottom edge", 0.5, 0, true}, {"left edge", 0, 0.5, true},
      {"top edge", 0.5, 1, false},      {"right edge", 1, 0.5, false}, {"outside", 2, 0.5, false},
      {"below", 0.5, -0.0001, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    EXPECT_EQ(PointInPolygon(c.x, c.y, square), c.inside);
    EXPECT_EQ(PointInObject(TPoint2D{c.x, c.y}, square), c.inside);
  }
  EXPECT_FALSE(PointInPolygon(0.5, 0.5, TPolygon2D{{0, 0}, {1, 1}}));
}

TEST(Area, EitherOrientationIsPositive) {
  const TPolygon2D ccw = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
  const TPolygon2D cw = {{0, 0}, {0, 2}, {2, 2}, {2, 0}};
  EXPECT_DOUBLE_EQ(Area(ccw), 4);
  EXPECT_DOUBLE_EQ(Area(cw), 4);
  EXPECT_EQ(Area(TPolygon2D{{0, 0}, {2, 0}}), 0);
}

TEST(Centroid, OfASquareAndOfDegeneratePolygons) {
  TPoint2D c = Centroid(TPolygon2D{{0, 0}, {2, 0}, {2, 2}, {0, 2}});
  EXPECT_DOUBLE_EQ(c.x, 1);
  EXPECT_DOUBLE_EQ(c.y, 1);
  c = Centroid(TPolygon2D{{0, 0}, {0, 4}, {2, 4}, {2, 0}});  // clockwise gives the same point
  EXPECT_DOUBLE_EQ(c.x, 1);
  EXPECT_DOUBLE_EQ(c.y, 2);
  c = Centroid(TPolygon2D{{1, 1}, {2, 2}});
  EXPECT_EQ(c.x, 0);
  EXPECT_EQ(c.y, 0);
  // A bow tie: its two halves cancel, the unscaled sums do not.
  double x = 0, y = 0;
  Centroid(TPolygon2D{{0, 0}, {2, 2}, {2, 0}, {0, 2}}, x, y);
  EXPECT_DOUBLE_EQ(x, -8);
  EXPECT_DOUBLE_EQ(y, 0);
}

// Area and centroid summed unshifted coordinates, so far from the origin the products cancelled
// and a 10-unit square at 1.23e6 had its centroid 1.4 off (issue 13).
TEST(Centroid, FarFromTheOrigin) {
  struct Case {
    const char* caption;
    double x0, y0, side;
  } cases[] = {
      {"10-unit square at 1.23e6", 1230000.37, 1230000.61, 10},
      {"1-unit square at 1.23e6", 1230000.37, 1230000.61, 1},
      {"1-unit square at -4e7, 3e5", -4e7 + 0.3, 3e5 + 0.7, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    const double s = c.side;
    const TPolygon2D square = {{c.x0, c.y0}, {c.x0 + s, c.y0}, {c.x0 + s, c.y0 + s}, {c.x0, c.y0 + s}};
    const TPoint2D m = Centroid(square);
    EXPECT_NEAR(m.x, c.x0 + s / 2, 1e-9);
    EXPECT_NEAR(m.y, c.y0 + s / 2, 1e-9);
    EXPECT_NEAR(Area(square), s * s, 1e-9);
  }
}

TEST(Rotate, CounterClockwiseAboutOriginAndPoint) {
  double x = 0, y = 0;
  Rotate(90, 1, 0, x, y);
  EXPECT_NEAR(x, 0, 1e-12);
  EXPECT_NEAR(y, 1, 1e-12);
  Rotate(180, 2, 1, 1, 1, x, y);
  EXPECT_NEAR(x, 0, 1e-12);
  EXPECT_NEAR(y, 1, 1e-12);
  const TPolygon2D p = FastRotate(-90, TPolygon2D{{1, 0}, {0, 1}});
  ASSERT_EQ(p.size(), 2u);
  EXPECT_NEAR(p[0].x, 0, 1e-12);
  EXPECT_NEAR(p[0].y, -1, 1e-12);
  EXPECT_NEAR(p[1].x, 1, 1e-12);
  EXPECT_NEAR(p[1].y, 0, 1e-12);
}

// The measurements rotate every border 360 times and compare the extents exactly: the polygon
// turned at once must be the one its vertices give turned one by one, to the last bit.
TEST(FastRotate, GivesEveryVertexExactlyAsRotate) {
  const TPolygon2D poly{{1.0e6 + 0.1, -3.7}, {-12.25, 1.0 / 3.0}, {0.0, 0.0}, {-7.5e-4, 9.0e5}};
  for (int a = -720; a <= 720; a += 7) {
    SCOPED_TRACE(a);
    const TPolygon2D turned = FastRotate(a, poly);
    ASSERT_EQ(turned.size(), poly.size());
    for (std::size_t i = 0; i < poly.size(); ++i) {
      double x = 0, y = 0;
      Rotate(a, poly[i].x, poly[i].y, x, y);
      EXPECT_EQ(turned[i].x, x);
      EXPECT_EQ(turned[i].y, y);
    }
  }
}

TEST(IsEqual, InclusiveEpsilon) {
  EXPECT_TRUE(IsEqual(1.0, 1.5, 0.5));
  EXPECT_FALSE(NotEqual(1.0, 1.5, 0.5));
  EXPECT_TRUE(NotEqual(1.0, 1.6, 0.5));
  EXPECT_TRUE(IsEqual(1.0, 1.0 + 1e-13));
  EXPECT_TRUE(NotEqual(1.0, 1.0 + 1e-11));
}
