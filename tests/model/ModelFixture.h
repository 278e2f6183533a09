// Shared fixture of the model tests: keeps the tolerance and the unit factor and leaves no ring
// or contour behind.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "model/KestraneWindow.h"
#include "model/KestraneTool.h"
#include "model/KestraneTool_internal.h"

class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_precision_ = kestrane::precision;
    saved_imperial_ = kestrane::imperial;
    saved_colors_ = kestrane::processcolor;
    saved_layers_ = kestrane::processlayer;
    saved_names_ = kestrane::layername;
  }
  void TearDown() override {
    kestrane::dispose_chain(kestrane::chainhead);
    kestrane::dispose_all();
    kestrane::precision = saved_precision_;
    kestrane::imperial = saved_imperial_;
    kestrane::processcolor = saved_colors_;
    kestrane::processlayer = saved_layers_;
    kestrane::layername = saved_names_;
    kestrane::internal::use_start_index = true;
    set_filter_options(false, false);
  }

  // The window's "Remove duplicates" and "Ignore layer" check boxes.
  static void set_filter_options(bool removeDuplicates, bool ignoreLayer) {
    kestrane::window().set_checked(kestrane::WinCheck::RemoveDuplicates, removeDuplicates);
    kestrane::window().set_checked(kestrane::WinCheck::IgnoreLayer, ignoreLayer);
  }

 private:
  double saved_precision_ = 0;
  double saved_imperial_ = 0;
  decltype(kestrane::processcolor) saved_colors_;
  decltype(kestrane::processlayer) saved_layers_;
  decltype(kestrane::layername) saved_names_;
};

// A line element from (x1, y1) to (x2, y2).
inline kestrane::chaindata line(double x1, double y1, double x2, double y2) {
  kestrane::chaindata d;
  d.xbeg = x1;
  d.ybeg = y1;
  d.xend = x2;
  d.yend = y2;
  d.bang = d.eang = kestrane::get_angle(x2 - x1, y2 - y1);
  return d;
}

// An arc element about (xc, yc) from direction a1 to direction a2 (degrees) in the given sense.
inline kestrane::chaindata arc(double xc, double yc, double r, double a1, double a2, kestrane::dirtype dir) {
  kestrane::chaindata d;
  d.xc = xc;
  d.yc = yc;
  d.radius = r;
  d.dir = dir;
  d.xbeg = xc + r * kestrane::cosinus(a1);
  d.ybeg = yc + r * kestrane::sinus(a1);
  d.xend = xc + r * kestrane::cosinus(a2);
  d.yend = yc + r * kestrane::sinus(a2);
  d.bang = dir == kestrane::CCW ? kestrane::add_ang(a1, 90) : kestrane::sub_ang(a1, 90);
  d.eang = dir == kestrane::CCW ? kestrane::add_ang(a2, 90) : kestrane::sub_ang(a2, 90);
  return d;
}

// The elements of a ring in ring order; every node's links are checked on the way.
inline std::vector<kestrane::chaindata> ring_data(kestrane::chainptr head) {
  std::vector<kestrane::chaindata> out;
  if (head == nullptr) return out;
  kestrane::chainptr c = head;
  do {
    EXPECT_EQ(c->next->prev, c);
    out.push_back(c->data);
    c = c->next;
  } while (c != head);
  return out;
}

// The ring's polygon: every element's start, arcs sampled every 5 degrees, the first point
// repeated at the end.
inline kestrane::TPolygon2D border_of(kestrane::chainptr ring) {
  using namespace kestrane;
  TPolygon2D poly;
  if (ring == nullptr) return poly;
  chainptr c = ring;
  do {
    const chaindata& d = c->data;
    poly.push_back({d.xbeg, d.ybeg});
    if (d.dir != NODIR) {
      const double b = get_angle(d.xbeg - d.xc, d.ybeg - d.yc);
      const double e = get_angle(d.xend - d.xc, d.yend - d.yc);
      double sweep = d.dir == CCW ? sub_ang(e, b) : sub_ang(b, e);
      if (sweep < 0.001) sweep = 360.0;
      for (double s = 5.0; s < sweep; s += 5.0) {
        const double a = d.dir == CCW ? b + s : b - s;
        poly.push_back({d.xc + d.radius * cosinus(a), d.yc + d.radius * sinus(a)});
      }
    }
    c = c->next;
  } while (c != ring);
  poly.push_back(poly.front());
  return poly;
}
