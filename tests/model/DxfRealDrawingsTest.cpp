// Real drawings written by other programs load completely and soundly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DxfTestSupport.h"
#include "model/KestraneTool_Dxf_internal.h"

namespace kestrane {
namespace {

using testing_dxf::count_arcs;
using testing_dxf::elements;
using testing_dxf::expect_sound;

std::string shared_drawing(const std::string& name) { return std::string(KES_SHARED_DIR) + "/dxf/" + name; }

// Every end point of every element meets an end point of another element: the drawing's
// contours stay closed (drawings do not orient their entities, so either end may meet).
void expect_closed(const std::vector<chaindata>& v) {
  auto meets = [&](std::size_t self, double x, double y) {
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i == self) continue;
      if (equal_point(v[i].xbeg, v[i].ybeg, x, y) || equal_point(v[i].xend, v[i].yend, x, y)) return true;
    }
    return false;
  };
  for (std::size_t i = 0; i < v.size(); ++i) {
    EXPECT_TRUE(meets(i, v[i].xbeg, v[i].ybeg)) << "open at " << v[i].xbeg << ", " << v[i].ybeg;
    EXPECT_TRUE(meets(i, v[i].xend, v[i].yend)) << "open at " << v[i].xend << ", " << v[i].yend;
  }
}

class DxfRealDrawings : public testing_dxf::DxfModel {};

// Entity counts as an independent reader sees the model space, and the elements they give here:
// a LINE one line, an ARC one arc (a line when its chord is below 1, nothing when its radius is
// below precision), a CIRCLE four quarter arcs; points only in the marking colours.
TEST_F(DxfRealDrawings, EveryDrawingLoadsItsEntities) {
  struct Case {
    const char* file;
    std::size_t elements;  // read segment by segment (reduce panel hidden)
    int arcs;
    bool closed;  // only closed contours
  } cases[] = {
      {"1.dxf", 6 + 2 + 4, 2 + 4, true},
      {"132_R14.dxf", 26 + 4 + 4 * 4, 4 + 4 * 4, true},
      {"132_2000.dxf", 26 + 4 + 4 * 4, 4 + 4 * 4, true},
      {"DXF_132_-.dxf", 26 + 4 + 4 * 4, 4 + 4 * 4, true},
      {"1997_simplified.dxf", 454, 0, false},
      {"1997_simplified_doppelte_linien.dxf", 908, 0, false},
      {"1_polylines.dxf", 52 + 22, 22, false},
      // Drawn in inches: the arcs are shorter than 1 and one has a radius of 0.05.
      {"AC1003_LINE_Example.dxf", 13 + 8, 0, false},
      {"DEMO.DXF", 73 + 5 + 7 * 4 + 4, 5 + 7 * 4, false},
      {"Leica_Disto_S910.dxf", 10, 0, false},
      {"Lueftergitter_R14.dxf", 0, 0, false},
      {"ferrari.dxf", 0, 0, false},
      {"Polylinie.dxf", 10 + 5, 10, false},
      {"R12_with_trash_beyond_EOF.dxf", 4, 4, true},
      {"Stir_1.dxf", 28 + 40 + 5 * 4, 40 + 5 * 4, false},  // drawn with gaps
      {"circle_radius_le_0.dxf", 0, 0, false},
      {"fc_mounting_R12.dxf", 8 * 4, 8 * 4, true},
      {"pumpenteile.dxf", 48 + 18 + 48 * 4, 18 + 48 * 4, false},
      // Zero-length lines and zero-radius arcs give nothing.
      {"qcad_test_Elements_zero.dxf", 5 + 1, 1, false},
      // Polylines: their straight stretches are always reduced.
      {"FLH-001.dxf", 48, 27 + 4, true},
      {"POLI-ALL210_12.DXF", 84, 31, false},
      {"SchlittenBack.dxf", 13, 0, true},
      {"forms.dxf", 184 + 5 * 4, 5 * 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    testing_dxf::reset_model();
    ASSERT_TRUE(read_drawing(shared_drawing(c.file), false));
    auto v = elements();
    EXPECT_EQ(v.size(), c.elements);
    EXPECT_EQ(count_arcs(v), c.arcs);
    EXPECT_EQ(entiticnt, static_cast<int>(v.size()));
    for (const chaindata& d : v) expect_sound(d);
    if (c.closed) expect_closed(v);

    // Collected into point runs, the same drawing keeps its contours closed.
    testing_dxf::reset_model();
    ASSERT_TRUE(read_drawing(shared_drawing(c.file), true));
    auto reduced = elements();
    EXPECT_LE(reduced.size(), v.size());
    EXPECT_EQ(reduced.empty(), v.empty());
    for (const chaindata& d : reduced) expect_sound(d);
    if (c.closed) expect_closed(reduced);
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
