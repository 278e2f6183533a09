// Shared fixture of the model tests: keeps the tolerance and the unit factor and leaves no ring
// or contour behind.
#pragma once
#include <gtest/gtest.h>

#include "platform/Forms.h"

#include "app/KestraneForm.h"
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
    delete kestrane::form1;
    kestrane::form1 = nullptr;
  }

  // The main window's "Remove duplicates" and "Ignore layer" check boxes; the window is built
  // (not created: no settings or support files are read) on first use.
  static void set_filter_options(bool removeDuplicates, bool ignoreLayer) {
    if (kestrane::form1 == nullptr) kestrane::form1 = new kestrane::Tform1(platform::Application);
    kestrane::form1->RemoveDuplicates->Checked = removeDuplicates;
    kestrane::form1->Ignorelayer->Checked = ignoreLayer;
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
