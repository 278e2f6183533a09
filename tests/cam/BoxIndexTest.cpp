// The box grid offers every box that meets a query, whatever the boxes: many small ones, a few
// about everything, boxes of no size, empty boxes and boxes that are no finite numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <vector>

#include "cam/KestraneMain_BoxIndex.h"

namespace kestrane {
namespace {

using Box = BoxIndex::Box;
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

bool meet(const Box& a, const Box& q) {
  return a.minx <= a.maxx && a.miny <= a.maxy && !(a.maxx < q.minx || q.maxx < a.minx || a.maxy < q.miny || q.maxy < a.miny);
}

// Every box that meets the query is offered, once.
void expect_offers_all(const std::vector<Box>& boxes, const Box& q) {
  const BoxIndex index(boxes);
  std::multiset<std::uint32_t> offered;
  index.visit(q.minx, q.miny, q.maxx, q.maxy, [&](std::uint32_t id) { offered.insert(id); });
  for (std::uint32_t id = 0; id < boxes.size(); ++id) {
    if (meet(boxes[id], q)) {
      EXPECT_EQ(offered.count(id), 1u) << "box " << id;
    } else {
      EXPECT_LE(offered.count(id), 1u) << "box " << id;
    }
  }
}

TEST(BoxIndex, OffersEveryBoxThatMeetsTheQuery) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> at(0.0, 1000.0), size(0.0, 30.0);
  std::vector<Box> soup;
  for (int i = 0; i < 2000; ++i) {
    const double x = at(random), y = at(random);
    soup.push_back({x, y, x + size(random), y + size(random)});
  }
  soup.push_back({-10, -10, 1100, 1100});  // about everything
  soup.push_back({500, 500, 500, 500});    // a point
  struct Case {
    const char* caption;
    std::vector<Box> boxes;
    Box query;
  };
  const Case cases[] = {
      {"a point among many boxes", soup, {412.5, 377.25, 412.5, 377.25}},
      {"a box across many cells", soup, {100, 100, 400, 180}},
      {"a query touching a box's edge", {{0, 0, 10, 10}, {20, 0, 30, 10}}, {10, 5, 20, 5}},
      {"a query off the grid", soup, {-500, -500, -400, -400}},
      {"a query about everything", soup, {-inf, -inf, inf, inf}},
      {"boxes all of no size at one point", {{3, 3, 3, 3}, {3, 3, 3, 3}}, {3, 3, 3, 3}},
      {"an empty box is never offered", {{5, 5, 4, 4}, {0, 0, 10, 10}}, {4.5, 4.5, 4.5, 4.5}},
      {"boxes that are no finite numbers", {{nan, 0, 1, 1}, {-inf, -inf, inf, inf}, {0, 0, 1, 1}}, {0.5, 0.5, 0.5, 0.5}},
      {"no boxes at all", {}, {0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    expect_offers_all(c.boxes, c.query);
  }
  // Many queries over the soup, each box once per query.
  const BoxIndex index(soup);
  for (int i = 0; i < 300; ++i) {
    const double x = at(random) - 50, y = at(random) - 50;
    const Box q{x, y, x + size(random) * (i % 3), y + size(random) * (i % 3)};
    std::multiset<std::uint32_t> offered;
    index.visit(q.minx, q.miny, q.maxx, q.maxy, [&](std::uint32_t id) { offered.insert(id); });
    for (std::uint32_t id = 0; id < soup.size(); ++id) {
      if (meet(soup[id], q)) {
        ASSERT_EQ(offered.count(id), 1u) << "query " << i << " box " << id;
      }
      ASSERT_LE(offered.count(id), 1u);
    }
  }
}

}  // namespace
}  // namespace kestrane
