// Shared set-up of the view and part-list tests: a program folder of its own, the main window
// and the part list created as the program creates them, and small contour builders.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "app/Kestrane.h"
#include "app/KestraneDraw.h"
#include "app/KestraneForm.h"
#include "app/KestraneList.h"
#include "model/KestraneTool.h"
#include "support/ContourBuilder.h"
#include "model/KestraneVar.h"
#include "platform/Env.h"
#include "platform/Forms.h"

namespace kestrane::viewtest {

class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    folder_ = testprogramfolder("view");
    int argc = 1;
    static char name[] = "kestrane";
    static char* argv[] = {name, nullptr};
    platform::Application->Initialize(argc, argv);
    initialization();
    platform::Application->CreateForm(form1);
    platform::Application->CreateForm(Form3);
    precision = 0.001;
  }

  void TearDown() override {
    dispose_all();
    dispose_chain(remanent);
    lines.clear();
    unselectall();
    rbon = false;
    drawlineflag = false;
    partready = false;
    delete Form3;
    Form3 = nullptr;
    delete form1;
    form1 = nullptr;
    platform::Application->MainForm = nullptr;
    platform::Application->ResetTermination();
    platform::ResetEnv();
    std::filesystem::remove_all(folder_);
  }

  static platform::TColor pixel(double x, double y) {
    const platform::TPoint p = topixel(x, y);
    return viewcanvas().Pixels(p.X, p.Y);
  }

  std::filesystem::path folder_;
};

// A line element.
inline chaindata line(double x1, double y1, double x2, double y2, int color = 0) {
  return line_element(x1, y1, x2, y2, color);
}

// An arc element about (xc, yc) from direction a1 to direction a2 in the given sense.
inline chaindata arc(double xc, double yc, double r, double a1, double a2, dirtype dir, int color = 0) {
  chaindata d;
  d.xc = xc;
  d.yc = yc;
  d.radius = r;
  d.dir = dir;
  d.xbeg = xc + r * cosinus(a1);
  d.ybeg = yc + r * sinus(a1);
  d.xend = xc + r * cosinus(a2);
  d.yend = yc + r * sinus(a2);
  d.bang = dir == CCW ? add_ang(a1, 90) : sub_ang(a1, 90);
  d.eang = dir == CCW ? add_ang(a2, 90) : sub_ang(a2, 90);
  d.color = color;
  return d;
}

// A contour at the front of `texthead` holding the elements in order, with its box.
inline textptr contour(const std::vector<chaindata>& elements, int ctype, processtype process) {
  textptr t = testsupport::contour_of(elements, ctype, process);
  t->data.chxbeg = elements.front().xbeg;
  t->data.chybeg = elements.front().ybeg;
  return t;
}

// A clockwise square outline from (x, y) with side s, starting at its lower-left corner.
inline textptr square(double x, double y, double s, int color = 0) {
  return contour({line(x, y, x, y + s, color), line(x, y + s, x + s, y + s, color),
                  line(x + s, y + s, x + s, y, color), line(x + s, y, x, y, color)},
                 ptoutside, cut);
}

}  // namespace kestrane::viewtest
