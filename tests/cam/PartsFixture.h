// Shared set-up of the transform, editing and collision tests: parts with holes on a plate,
// with their borders and bump borders, and a window of plain values that counts the part list.
#pragma once
#include <vector>

#include "../model/ModelFixture.h"
#include "cam/KestraneMain.h"
#include "support/ContourBuilder.h"

namespace kestrane::testing_parts {

// The w x h rectangle with its lower-left corner at (x, y): clockwise for a part outline,
// counter-clockwise for a hole or a plate.
inline std::vector<chaindata> rect(double x, double y, double w, double h, bool clockwise) {
  if (clockwise) {
    return {line(x, y, x, y + h), line(x, y + h, x + w, y + h), line(x + w, y + h, x + w, y),
            line(x + w, y, x, y)};
  }
  return {line(x, y, x + w, y), line(x + w, y, x + w, y + h), line(x + w, y + h, x, y + h),
          line(x, y + h, x, y)};
}

class PartsTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    saved_partdist_ = partdist;
    saved_editpathtype_ = editpathtype;
    precision = 0.001;
    partdist = 10.0;
    bouncebackenabled = true;
    copypartactive = false;
    for (int k = 1; k <= processslots; ++k) processcolor[k] = mpbgcolor;
  }
  void TearDown() override {
    unselectall();
    DisposeSelPtrs();
    partdist = saved_partdist_;
    editpathtype = saved_editpathtype_;
    bouncebackenabled = false;
    copypartactive = false;
    ppptr = nullptr;
    ModelTest::TearDown();
  }

  // A contour at the front of `texthead` holding the elements, with its box, circle, border and
  // (unless plain) bump border, placed on the plate.
  static textptr contour(const std::vector<chaindata>& elements, int ctype, processtype process = cut,
                         textptr parent = nullptr, bool bump = true) {
    textptr t = testsupport::contour_of(elements, ctype, process);
    t->parent = parent;
    t->cw = ctype == ptoutside;
    t->lead.edit().path = ctype == ptinside ? 3 : 4;
    t->id = "part";
    makeborder(t);
    if (bump) compborder(t);
    return t;
  }
  static textptr part(double x, double y, double w, double h, textptr parent = nullptr) {
    return contour(rect(x, y, w, h, true), ptoutside, cut, parent);
  }
  static textptr hole(double x, double y, double w, double h, textptr parent) {
    return contour(rect(x, y, w, h, false), ptinside, cut, parent);
  }
  static textptr plate_of(double w, double h) { return contour(rect(0, 0, w, h, false), ptclosed, plate); }

  LooseWindow w;
  ScopedWindow on{w};

 private:
  double saved_partdist_ = 0;
  int saved_editpathtype_ = 0;
};

}  // namespace kestrane::testing_parts
