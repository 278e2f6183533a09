// Point-run reduction and arc fitting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "DxfTestSupport.h"
#include "model/KestraneTool_Dxf_internal.h"

namespace kestrane {
namespace {

using testing_dxf::count_arcs;
using testing_dxf::elements;
using testing_dxf::expect_sound;
using testing_dxf::sweep;

class Reduce : public testing_dxf::DxfModel {};

// Points on the circle about (xc, yc) with radius r from angle a0 in `count` steps of `step`
// degrees (negative steps run clockwise).
void arc_run(double xc, double yc, double r, double a0, double step, int count) {
  pl.clear();
  for (int i = 0; i <= count; ++i) {
    const double a = (a0 + step * i) * std::numbers::pi / 180.0;
    pl.push_back({xc + r * std::cos(a), yc + r * std::sin(a), 0.0, 0, 1, false});
  }
}

void point_run(std::initializer_list<std::pair<double, double>> pts) {
  pl.clear();
  for (auto [x, y] : pts) pl.push_back({x, y, 0.0, 0, 1, false});
}

// The reduced elements, followed end to start, run from the run's first point to its last and
// use every element once (an arc goes into the ring before the lines leading up to it).
void expect_chained(std::vector<chaindata> v, double x0, double y0, double x1, double y1) {
  ASSERT_FALSE(v.empty());
  for (const chaindata& d : v) expect_sound(d);
  double x = x0, y = y0;
  while (!v.empty()) {
    auto next = std::find_if(v.begin(), v.end(), [&](const chaindata& d) {
      return std::fabs(d.xbeg - x) < 1e-9 && std::fabs(d.ybeg - y) < 1e-9;
    });
    ASSERT_NE(next, v.end()) << "no element starts at " << x << ", " << y;
    x = next->xend;
    y = next->yend;
    v.erase(next);
  }
  EXPECT_NEAR(x, x1, 1e-9);
  EXPECT_NEAR(y, y1, 1e-9);
}

TEST_F(Reduce, QuarterCircleOfThirtySegmentsBecomesOneArc) {
  struct Case {
    const char* caption;
    double a0, step;
    dirtype dir;
  } cases[] = {{"counter-clockwise", 0, 3, CCW}, {"clockwise", 90, -3, CW}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    testing_dxf::reset_model();
    arc_run(5, -2, 10, c.a0, c.step, 30);
    const linepointtype first = pl.front(), last = pl.back();
    reduce_point_run();
    EXPECT_TRUE(pl.empty());
    auto v = elements();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].dir, c.dir);
    EXPECT_NEAR(v[0].radius, 10, FitPrecision);
    EXPECT_LE(dist(v[0].xc, v[0].yc, 5, -2), FitPrecision);
    expect_chained(v, first.x, first.y, last.x, last.y);
  }
}

TEST_F(Reduce, AnArcNeedsSixSegments) {
  // Radius 3 in steps of 17.2 degrees: segments of 0.9, a sagitta well above MinBulge.
  arc_run(0, 0, 3, 0, 17.2, 5);
  reduce_point_run();
  auto five = elements();
  EXPECT_EQ(count_arcs(five), 0);
  expect_chained(five, 3, 0, 3 * std::cos(86 * std::numbers::pi / 180), 3 * std::sin(86 * std::numbers::pi / 180));

  testing_dxf::reset_model();
  arc_run(0, 0, 3, 0, 17.2, 6);
  reduce_point_run();
  auto six = elements();
  ASSERT_EQ(six.size(), 1u);
  EXPECT_EQ(six[0].dir, CCW);
}

TEST_F(Reduce, ArcSettingsHoldBack) {
  struct Case {
    const char* caption;
    double* setting;
    double value;
  } cases[] = {
      {"segments not shorter than MaxLineLen", &MaxLineLen, 0.5},
      {"chord below MinArcDist", &MinArcDist, 20},
      {"sagitta not above MinBulge", &MinBulge, 3},  // it is 2.93
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    testing_dxf::reset_model();
    *c.setting = c.value;
    arc_run(0, 0, 10, 0, 3, 30);  // the quarter circle that fits with the defaults
    const linepointtype first = pl.front(), last = pl.back();
    reduce_point_run();
    auto v = elements();
    EXPECT_EQ(count_arcs(v), 0);
    expect_chained(v, first.x, first.y, last.x, last.y);
  }
}

TEST_F(Reduce, PolygonWithLongSidesStaysAPolygon) {
  // A regular octagon with sides of 2, closed.
  const double r = 1.0 / std::sin(std::numbers::pi / 8);
  arc_run(0, 0, r, 0, 45, 8);
  reduce_point_run();
  auto v = elements();
  EXPECT_EQ(v.size(), 8u);
  EXPECT_EQ(count_arcs(v), 0);
  expect_chained(v, r, 0, r, 0);
}

TEST_F(Reduce, ClosedCircleIsSplitBelowHalfCircles) {
  arc_run(0, 0, 5, 0, 6, 60);
  reduce_point_run();
  auto v = elements();
  EXPECT_GE(count_arcs(v), 2);
  double total = 0;
  for (const chaindata& d : v) {
    if (d.dir == NODIR) continue;
    EXPECT_LE(sweep(d), 180.0 + 1e-9);
    total += sweep(d);
  }
  EXPECT_GT(total, 300.0);
  expect_chained(v, 5, 0, 5, 0);
}

TEST_F(Reduce, StraightRunsBecomeFewestLines) {
  struct Case {
    const char* caption;
    std::vector<std::pair<double, double>> points;
    std::size_t lines;
  } cases[] = {
      {"collinear", {{0, 0}, {0.5, 0}, {1, 0}, {1.5, 0}, {2, 0}, {2.5, 0}, {3, 0}, {3.5, 0}, {4, 0}}, 1},
      {"collinear within FitPrecision", {{0, 0}, {1, 0.05}, {2, -0.05}, {3, 0}}, 1},
      {"one corner", {{0, 0}, {0.5, 0}, {1, 0}, {1.5, 0}, {2, 0}, {2, 0.5}, {2, 1}, {2, 1.5}}, 2},
      {"two points", {{0, 0}, {3, 4}}, 1},
      {"three points, bent", {{0, 0}, {1, 0}, {1, 1}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    testing_dxf::reset_model();
    pl.clear();
    for (auto [x, y] : c.points) pl.push_back({x, y, 0.0, 0, 1, false});
    reduce_point_run();
    auto v = elements();
    EXPECT_EQ(v.size(), c.lines);
    EXPECT_EQ(count_arcs(v), 0);
    expect_chained(v, c.points.front().first, c.points.front().second, c.points.back().first,
                   c.points.back().second);
  }
  // The corner is kept exactly.
  testing_dxf::reset_model();
  point_run({{0, 0}, {0.5, 0}, {1, 0}, {1, 0.5}, {1, 1}});
  reduce_point_run();
  auto v = elements();
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].xend, 1);
  EXPECT_EQ(v[0].yend, 0);
  EXPECT_EQ(v[0].bang, 0);
  EXPECT_EQ(v[1].bang, 90);
}

TEST_F(Reduce, ArcBetweenStraightStretchesKeepsTheChain) {
  // A slot end: a straight run, a half circle of 8 segments, a straight run back.
  pl.clear();
  for (int i = 0; i <= 4; ++i) pl.push_back({-2.0 + 0.5 * i, 0, 0, 0, 1, false});
  for (int i = 1; i <= 8; ++i) {
    const double a = (-90 + 180.0 * i / 8) * std::numbers::pi / 180;
    pl.push_back({2 * std::cos(a), 2 + 2 * std::sin(a), 0, 0, 1, false});
  }
  for (int i = 1; i <= 4; ++i) pl.push_back({-0.5 * i, 4, 0, 0, 1, false});
  reduce_point_run();
  auto v = elements();
  EXPECT_EQ(count_arcs(v), 1);
  expect_chained(v, -2, 0, -2, 4);
}

TEST_F(Reduce, EmptyRunAddsNothing) {
  pl.clear();
  reduce_point_run();
  EXPECT_EQ(chainhead, nullptr);
}

TEST(Circumcircle, ThreePointsAndCollinearPoints) {
  double xc = 0, yc = 0, r = 0;
  circumcircle(4, 1, 1, 4, -2, 1, xc, yc, r);
  EXPECT_NEAR(xc, 1, 1e-12);
  EXPECT_NEAR(yc, 1, 1e-12);
  EXPECT_NEAR(r, 3, 1e-12);
  // Collinear points have no circle: every output is still set.
  xc = yc = r = std::nan("");
  circumcircle(0, 0, 1, 1, 3, 3, xc, yc, r);
  EXPECT_EQ(r, 0);
  EXPECT_DOUBLE_EQ(xc, 1.5);
  EXPECT_DOUBLE_EQ(yc, 1.5);
  EXPECT_DOUBLE_EQ(DistancePointToCircle(0, 5, 0, 0, 3), 2);
  EXPECT_DOUBLE_EQ(DistancePointToCircle(0, 1, 0, 0, 3), 2);
}

TEST_F(Reduce, MidpointFits) {
  point_run({{0, 0}, {5, 0.1}, {10, 0}, {0, 0.05}, {5, 0.2}});
  EXPECT_TRUE(midpoint_fits(0, 1, 2));   // 0.1 from the line: at most FitPrecision
  EXPECT_FALSE(midpoint_fits(0, 4, 2));  // 0.2 away
  EXPECT_FALSE(midpoint_fits(0, 1, 3));  // ends coincide within precision
}

}  // namespace
}  // namespace kestrane
