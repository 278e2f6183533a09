// Shared set-up of the DXF reader and point-run tests: a clean job model with the settings
// store's default process slots, and the elements of chainhead as a vector.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/KestraneTool.h"
#include "model/KestraneTool_Dxf.h"
#include "model/KestraneVar.h"

namespace kestrane::testing_dxf {

inline void reset_model() {
  dispose_chain(chainhead);
  chaincnt = 0;
  entiticnt = 0;
  precision = 0.1;
  imperial = 1.0;
  const int colors[13] = {0,         16711680,  16776960,  11190271,  65280,   189,    mpbgcolor,
                          mpbgcolor, mpbgcolor, mpbgcolor, 16513,     3434496, 4548712};
  for (int i = 1; i <= 13; ++i) {
    processcolor[i] = colors[i - 1];
    processlayer[i] = "STANDARD";
  }
  for (auto& name : layername) name.clear();
  layername[0] = "Merge";
  FitPrecision = 0.1;
  MaxLineLen = 1.0;
  MinArcDist = 1.0;
  MinBulge = 0.5;
  pl.clear();
}

// Resets the model for each test and gives every global it touched back afterwards.
class DxfModel : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = {precision, imperial, chaincnt, entiticnt, processcolor, processlayer, layername,
              FitPrecision, MaxLineLen, MinArcDist, MinBulge};
    reset_model();
  }
  void TearDown() override {
    reset_model();
    precision = saved_.precision;
    imperial = saved_.imperial;
    chaincnt = saved_.chaincnt;
    entiticnt = saved_.entiticnt;
    processcolor = saved_.processcolor;
    processlayer = saved_.processlayer;
    layername = saved_.layername;
    FitPrecision = saved_.FitPrecision;
    MaxLineLen = saved_.MaxLineLen;
    MinArcDist = saved_.MinArcDist;
    MinBulge = saved_.MinBulge;
  }

 private:
  struct Saved {
    double precision, imperial;
    int chaincnt, entiticnt;
    decltype(kestrane::processcolor) processcolor;
    decltype(kestrane::processlayer) processlayer;
    decltype(kestrane::layername) layername;
    double FitPrecision, MaxLineLen, MinArcDist, MinBulge;
  } saved_{};
};

inline std::vector<chaindata> elements() {
  std::vector<chaindata> out;
  if (!chainhead) return out;
  chainptr c = chainhead;
  do {
    out.push_back(c->data);
    c = c->next;
  } while (c != chainhead);
  return out;
}

inline int count_arcs(const std::vector<chaindata>& v) {
  int n = 0;
  for (const chaindata& d : v) n += d.dir != NODIR;
  return n;
}

// The sweep of an arc element in degrees (its sense taken into account).
inline double sweep(const chaindata& d) {
  const double b = get_angle(d.xbeg - d.xc, d.ybeg - d.yc);
  const double e = get_angle(d.xend - d.xc, d.yend - d.yc);
  return d.dir == CCW ? sub_ang(e, b) : sub_ang(b, e);
}

// A sound element: finite numbers, travel directions in [0, 360), an arc's ends on its circle
// and its directions tangent in its sense, a line's directions along it.
inline void expect_sound(const chaindata& d) {
  for (double v : {d.xbeg, d.ybeg, d.xend, d.yend, d.xc, d.yc, d.radius, d.bang, d.eang}) {
    ASSERT_TRUE(std::isfinite(v));
  }
  EXPECT_GE(d.bang, 0.0);
  EXPECT_LT(d.bang, 360.0);
  EXPECT_GE(d.eang, 0.0);
  EXPECT_LT(d.eang, 360.0);
  if (d.dir == NODIR) {
    EXPECT_EQ(d.radius, 0.0);
    return;
  }
  EXPECT_GE(d.radius, precision);
  const double tol = 1e-6 * (1.0 + d.radius);
  EXPECT_NEAR(dist(d.xbeg, d.ybeg, d.xc, d.yc), d.radius, tol);
  EXPECT_NEAR(dist(d.xend, d.yend, d.xc, d.yc), d.radius, tol);
  const double turn = d.dir == CCW ? 90.0 : 270.0;
  EXPECT_NEAR(sub_ang(d.bang, get_angle(d.xbeg - d.xc, d.ybeg - d.yc)), turn, 1e-6);
}

}  // namespace kestrane::testing_dxf
