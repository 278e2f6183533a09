// Real drawings written by other programs load completely and soundly.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DxfTestSupport.h"
#include "SharedDrawings.h"
#include "model/KestraneTool_Dxf_internal.h"
#include "model/KestraneTool_internal.h"
#include "model/KestraneWindow.h"

namespace kestrane {
namespace {

using testing_dxf::count_arcs;
using testing_dxf::elements;
using testing_dxf::expect_sound;

// The element ends that meet no end of another element. Drawings do not orient their entities,
// so either end may meet; a drawing of closed contours has none.
int open_ends(const std::vector<chaindata>& v) {
  auto meets = [&](std::size_t self, double x, double y) {
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i == self) continue;
      if (equal_point(v[i].xbeg, v[i].ybeg, x, y) || equal_point(v[i].xend, v[i].yend, x, y)) return true;
    }
    return false;
  };
  int open = 0;
  for (std::size_t i = 0; i < v.size(); ++i) {
    open += !meets(i, v[i].xbeg, v[i].ybeg);
    open += !meets(i, v[i].xend, v[i].yend);
  }
  return open;
}

// Every arc lies within the box of the drawing's lines (the plate outline around its holes).
void expect_arcs_inside_lines(const std::vector<chaindata>& v) {
  double xmin = 1e300, ymin = 1e300, xmax = -1e300, ymax = -1e300;
  for (const chaindata& d : v) {
    if (d.dir != NODIR) continue;
    xmin = std::min(xmin, d.xmin);
    ymin = std::min(ymin, d.ymin);
    xmax = std::max(xmax, d.xmax);
    ymax = std::max(ymax, d.ymax);
  }
  for (const chaindata& d : v) {
    if (d.dir == NODIR) continue;
    EXPECT_TRUE(d.xmin >= xmin && d.xmax <= xmax && d.ymin >= ymin && d.ymax <= ymax)
        << "arc about " << d.xc << ", " << d.yc << " lies outside the outline";
  }
}

class DxfRealDrawings : public testing_dxf::DxfModel {};

// The entity counts come from a count of the group 0 names inside each drawing's ENTITIES
// section, made apart from this reader (LINE, ARC, CIRCLE; for polylines their segments and
// bulged segments, a closed one counting its closing segment). What they give here: a LINE one
// line, an ARC one arc (a line when its chord is below 1, nothing when its radius is below
// precision), a CIRCLE four quarter arcs (nothing below precision), a bulged polyline segment
// one arc; the straight stretches of a polyline are always reduced, so they give at most one
// element per segment and may give fitted arcs. Points count only in the marking colours, which
// none of these drawings uses; SPLINE, ELLIPSE, TEXT, 3DFACE and VIEWPORT give nothing.
TEST_F(DxfRealDrawings, EveryDrawingLoadsItsEntities) {
  struct Case {
    const char* file;
    int line = 0, arc = 0, circle = 0;         // entities counted apart
    int poly_segments = 0, poly_bulges = 0;    // polyline segments and bulged segments counted apart
    int lines_gone = 0, arcs_gone = 0, circles_gone = 0;  // below the tolerance: no element
    int arcs_straight = 0;                     // chord below 1: a line
    int poly_elements = 0, fitted = 0;         // what the polylines give here, fitted arcs among them
    int open_ends = 0, open_reduced = 0;       // ends meeting no other, segment by segment and in runs
    bool arcs_inside = false;                  // holes and notches lie within the outline of lines
  } cases[] = {
      // The hole lies beside the plate in this drawing.
      {.file = "1.dxf", .line = 6, .arc = 2, .circle = 1},
      // Two circles of each are written about the -Z axis: mirrored in x into the plate.
      {.file = "132_R14.dxf", .line = 26, .arc = 4, .circle = 4, .arcs_inside = true},
      {.file = "132_2000.dxf", .line = 26, .arc = 4, .circle = 4, .arcs_inside = true},
      {.file = "DXF_132_-.dxf", .line = 26, .arc = 4, .circle = 4, .arcs_inside = true},
      {.file = "1997_simplified.dxf", .line = 454},
      {.file = "1997_simplified_doppelte_linien.dxf", .line = 908},
      {.file = "1_polylines.dxf", .line = 52, .arc = 22, .open_ends = 4, .open_reduced = 4},
      // Drawn in inches: eight arcs have chords below 1 and one a radius of 0.05; a short leader
      // line ends in the open.
      {.file = "AC1003_LINE_Example.dxf", .line = 13, .arc = 9, .arcs_gone = 1, .arcs_straight = 8, .open_ends = 1, .open_reduced = 1},
      {.file = "DEMO.DXF", .line = 73, .arc = 5, .circle = 7, .poly_segments = 4, .poly_elements = 4, .open_ends = 65, .open_reduced = 65},
      // A zigzag one unit wide: fitted within 0.1 it folds into a single line.
      {.file = "Leica_Disto_S910.dxf", .line = 10, .open_reduced = 2},
      {.file = "Lueftergitter_R14.dxf"},
      {.file = "ferrari.dxf"},
      {.file = "Polylinie.dxf", .poly_segments = 15, .poly_bulges = 10, .poly_elements = 15, .open_ends = 1, .open_reduced = 1},
      {.file = "R12_with_trash_beyond_EOF.dxf", .circle = 1},
      // Half of its arcs and circles are written about the -Z axis: read as written they would
      // leave the spokes open and the small holes outside the plate.
      {.file = "Stir_1.dxf", .line = 28, .arc = 40, .circle = 5, .arcs_inside = true},
      {.file = "circle_radius_le_0.dxf", .circle = 2, .circles_gone = 2},
      {.file = "fc_mounting_R12.dxf", .circle = 8},
      {.file = "pumpenteile.dxf", .line = 48, .arc = 18, .circle = 48, .open_ends = 4, .open_reduced = 4},
      // Four zero-length lines and thirteen arcs of radius 0.
      {.file = "qcad_test_Elements_zero.dxf", .line = 9, .arc = 14, .lines_gone = 4, .arcs_gone = 13},
      {.file = "FLH-001.dxf", .circle = 1, .poly_segments = 1506, .poly_bulges = 19, .poly_elements = 44, .fitted = 8},
      {.file = "POLI-ALL210_12.DXF", .poly_segments = 85, .poly_bulges = 31, .poly_elements = 84, .open_ends = 32, .open_reduced = 32},
      {.file = "SchlittenBack.dxf", .poly_segments = 269, .poly_elements = 13},
      {.file = "forms.dxf", .circle = 5, .poly_segments = 186, .poly_elements = 184},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_LE(c.poly_bulges + c.fitted, c.poly_elements);
    ASSERT_LE(c.poly_elements, c.poly_segments);
    const int circles = c.circle - c.circles_gone;
    const int count = (c.line - c.lines_gone) + (c.arc - c.arcs_gone) + 4 * circles + c.poly_elements;
    const int arcs = (c.arc - c.arcs_gone - c.arcs_straight) + 4 * circles + c.poly_bulges + c.fitted;

    testing_dxf::reset_model();
    ASSERT_TRUE(read_drawing(shared_drawing(c.file), false));
    auto v = elements();
    EXPECT_EQ(static_cast<int>(v.size()), count);
    EXPECT_EQ(count_arcs(v), arcs);
    EXPECT_EQ(entiticnt, static_cast<int>(v.size()));
    for (const chaindata& d : v) expect_sound(d);
    EXPECT_EQ(open_ends(v), c.open_ends);
    if (c.arcs_inside) expect_arcs_inside_lines(v);

    // Collected into point runs, the same drawing keeps its contours.
    testing_dxf::reset_model();
    ASSERT_TRUE(read_drawing(shared_drawing(c.file), true));
    auto reduced = elements();
    EXPECT_LE(reduced.size(), v.size());
    EXPECT_EQ(reduced.empty(), v.empty());
    for (const chaindata& d : reduced) expect_sound(d);
    EXPECT_EQ(open_ends(reduced), c.open_reduced);
  }
}

// With "Remove duplicates" checked, the drawing with every line drawn twice loads as the single
// drawing, through the start-point index and through the scan of the ring alike. The tolerance is
// the program's default: some curves are drawn in segments shorter than 0.1.
TEST_F(DxfRealDrawings, DoubledLinesLoadOnceWithRemoveDuplicates) {
  auto read = [](const char* file, bool indexed) {
    testing_dxf::reset_model();
    precision = 0.001;
    window().set_checked(WinCheck::RemoveDuplicates, true);
    internal::use_start_index = indexed;
    const bool opened = read_drawing(shared_drawing(file), false);
    window().set_checked(WinCheck::RemoveDuplicates, false);
    internal::use_start_index = true;
    EXPECT_TRUE(opened);
    return elements();
  };
  const auto single = read("1997_simplified.dxf", false);
  EXPECT_EQ(single.size(), 454u);
  for (bool indexed : {true, false}) {
    SCOPED_TRACE(indexed ? "index" : "scan");
    const auto v = read("1997_simplified_doppelte_linien.dxf", indexed);
    ASSERT_EQ(v.size(), single.size());
    // The copy kept may be either one, drawn either way.
    for (const chaindata& d : v) {
      bool found = false;
      for (const chaindata& e : single) {
        found = found || (equal_point(d.xbeg, d.ybeg, e.xbeg, e.ybeg) && equal_point(d.xend, d.yend, e.xend, e.yend)) ||
                (equal_point(d.xbeg, d.ybeg, e.xend, e.yend) && equal_point(d.xend, d.yend, e.xbeg, e.ybeg));
      }
      EXPECT_TRUE(found) << "line from " << d.xbeg << ", " << d.ybeg;
    }
  }
}

TEST_F(DxfRealDrawings, LongLayerNamesKeepTheirSlots) {
  ASSERT_TRUE(read_drawing(shared_drawing("pumpenteile.dxf"), false));
  // STANDARD (the cut slot's layer) and the drawing's four layers.
  int used = 0;
  for (int i = 1; i <= 100; ++i) used += !layername[i].empty();
  EXPECT_EQ(used, 5);
  for (const chaindata& d : elements()) EXPECT_LE(layername[d.layernr].size(), 100u);
}

}  // namespace
}  // namespace kestrane
