// Remnant tracing on the main window's own picture: the view painted, the free area of the plate
// filled sky blue as the remnant tool fills it, then traced into an outline with its area.
#include <cmath>
#include <cstdlib>

#include "ViewTestSupport.h"
#include "cam/KestraneMain.h"
#include "cam/KestraneRemanent.h"
#include "platform/Graphics.h"

namespace kestrane::viewtest {
namespace {

using namespace platform;

// Distance from (x, y) to the edge of the box.
double toboxedge(double x, double y, double x1, double y1, double x2, double y2) {
  const bool inside = x >= x1 && x <= x2 && y >= y1 && y <= y2;
  if (inside) return std::min({x - x1, x2 - x, y - y1, y2 - y});
  const double dx = std::max({x1 - x, 0.0, x - x2});
  const double dy = std::max({y1 - y, 0.0, y - y2});
  return std::hypot(dx, dy);
}

TEST_F(ViewTest, RemnantOfAPlateWithAPartInItsCornerIsThePlateLessThePart) {
  const double saved_partdist = partdist;
  const platedatatype saved_plate = platedata;
  partdist = 10.0;
  platedata = {2000.0, 1000.0};
  form1->Showtraverse->Checked = false;
  makeplate();
  textptr p = square(0, 0, 400);
  p->cw = true;
  p->active = true;
  makeborder(p);
  compborder(p);
  ZoomAll();

  // What the remnant tool does before it traces: the borders closing off the free area, then
  // the surface fill of the free area from the click.
  drawbordersremnent();
  const TPoint click = topixel(1500, 500);
  TCanvas& c = viewcanvas();
  c.Brush.Color = clSkyBlue;
  c.FloodFill(click.X, click.Y, c.Pixels(click.X, click.Y), fsSurface);
  ASSERT_EQ(pixel(1500, 500), clSkyBlue);
  ASSERT_NE(pixel(200, 200), clSkyBlue);

  makeremanent(click.X, click.Y);
  ASSERT_NE(remanent, nullptr);
  // Every corner of the outline lies on the plate's edge or on the part's.
  chainptr e = remanent;
  do {
    SCOPED_TRACE(testing::Message() << e->data.xbeg << ", " << e->data.ybeg);
    const double onplate = toboxedge(e->data.xbeg, e->data.ybeg, 0, 0, 2000, 1000);
    const double onpart = toboxedge(e->data.xbeg, e->data.ybeg, 0, 0, 400, 400);
    EXPECT_LT(std::min(onplate, onpart), 1e-6);
    e = e->next;
  } while (e != remanent);
  // The plate less the part's box, in square metres.
  const double expected = (2000.0 * 1000.0 - 400.0 * 400.0) / 1.0e6;
  EXPECT_EQ(remanentarea.size(), 10u);
  EXPECT_NEAR(strtodouble(remanentarea), expected, expected * 0.03);

  partdist = saved_partdist;
  platedata = saved_plate;
}

}  // namespace
}  // namespace kestrane::viewtest
