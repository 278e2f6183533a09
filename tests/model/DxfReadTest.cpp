// Reading DXF entities into the loose-element ring.
#include <gtest/gtest.h>

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "DxfTestSupport.h"
#include "model/KestraneWindow.h"
#include "model/KestraneTool_Dxf_internal.h"

namespace kestrane {
namespace {

using testing_dxf::count_arcs;
using testing_dxf::elements;
using testing_dxf::expect_sound;

constexpr int kRed = 0x0000FF;
constexpr int kBlue = 0xFF0000;

// A drawing holding the given groups in its ENTITIES section (code and value lines alternate).
std::string drawing(const std::string& groups) {
  return "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n0\nENDSEC\n"
         "0\nSECTION\n2\nENTITIES\n" +
         groups + "0\nENDSEC\n0\nEOF\n";
}

// Tests run in parallel processes: every file name carries the process id.
std::string write_temp(const std::string& bytes) {
  static int n = 0;
  std::string path = testing::TempDir() + "kes-dxfread-" + std::to_string(getpid()) + "-" + std::to_string(++n) + ".dxf";
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::vector<chaindata> read_text(const std::string& bytes, bool collect_runs = false) {
  const std::string path = write_temp(bytes);
  EXPECT_TRUE(read_drawing(path, collect_runs));
  std::remove(path.c_str());
  auto v = elements();
  for (const chaindata& d : v) expect_sound(d);
  return v;
}

// A number as a DXF writer puts it, whatever the locale.
std::string num(double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string line(double x1, double y1, double x2, double y2, const std::string& extra = "") {
  return "0\nLINE\n8\n0\n" + extra + "10\n" + num(x1) + "\n20\n" + num(y1) + "\n11\n" + num(x2) + "\n21\n" +
         num(y2) + "\n";
}

class DxfRead : public testing_dxf::DxfModel {};

TEST_F(DxfRead, ConnectedLinesFormOneRunOnlyWhileCollecting) {
  const std::string text = drawing(line(0, 0, 5, 0) + line(5, 0, 10, 0));
  auto separate = read_text(text, false);
  EXPECT_EQ(separate.size(), 2u);
  EXPECT_EQ(entiticnt, 2);
  testing_dxf::reset_model();
  auto joined = read_text(text, true);
  ASSERT_EQ(joined.size(), 1u);
  EXPECT_EQ(joined[0].xbeg, 0);
  EXPECT_EQ(joined[0].xend, 10);
  EXPECT_EQ(entiticnt, 1);
}

TEST_F(DxfRead, CirclesAndFullArcsBecomeFourQuarters) {
  struct Case {
    const char* caption;
    std::string groups;
  } cases[] = {
      {"circle", "0\nCIRCLE\n8\n0\n10\n1\n20\n2\n40\n3\n"},
      {"arc 0 to 360", "0\nARC\n8\n0\n10\n1\n20\n2\n40\n3\n50\n0\n51\n360\n"},
      {"arc -90 to 270", "0\nARC\n8\n0\n10\n1\n20\n2\n40\n3\n50\n-90\n51\n270\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    testing_dxf::reset_model();
    auto v = read_text(drawing(c.groups));
    ASSERT_EQ(v.size(), 4u);
    const double starts[4][2] = {{4, 2}, {1, 5}, {-2, 2}, {1, -1}};
    const double bang[4] = {90, 180, 270, 0};
    for (int q = 0; q < 4; ++q) {
      EXPECT_EQ(v[q].dir, CCW);
      EXPECT_EQ(v[q].radius, 3);
      EXPECT_NEAR(v[q].xbeg, starts[q][0], 1e-12);
      EXPECT_NEAR(v[q].ybeg, starts[q][1], 1e-12);
      EXPECT_NEAR(v[q].xend, starts[(q + 1) % 4][0], 1e-12);
      EXPECT_EQ(v[q].bang, bang[q]);
      EXPECT_EQ(v[q].eang, bang[(q + 1) % 4]);
    }
  }
}

TEST_F(DxfRead, ArcShapes) {
  struct Case {
    const char* caption;
    std::string groups;
    std::size_t count;
    dirtype dir;
  } cases[] = {
      {"quarter arc", "0\nARC\n10\n0\n20\n0\n40\n10\n50\n0\n51\n90\n", 1, CCW},
      {"arc over 0 degrees", "0\nARC\n10\n0\n20\n0\n40\n10\n50\n300\n51\n30\n", 1, CCW},
      {"chord 0.5 is a straight segment", "0\nARC\n10\n0\n20\n0\n40\n10\n50\n0\n51\n2.8659\n", 1, NODIR},
      {"sweep of 1e-4 degrees on a huge radius", "0\nARC\n10\n0\n20\n0\n40\n1e7\n50\n10\n51\n10.0001\n", 1, NODIR},
      {"radius 0", "0\nARC\n10\n0\n20\n0\n40\n0\n50\n0\n51\n90\n", 0, NODIR},
      {"negative radius", "0\nARC\n10\n0\n20\n0\n40\n-5\n50\n0\n51\n90\n", 0, NODIR},
      {"circle of radius 0.05", "0\nCIRCLE\n10\n0\n20\n0\n40\n0.05\n", 0, NODIR},
      {"circle of radius -1", "0\nCIRCLE\n10\n0\n20\n0\n40\n-1\n", 0, NODIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    testing_dxf::reset_model();
    auto v = read_text(drawing(c.groups));
    ASSERT_EQ(v.size(), c.count);
    if (c.count) {
      EXPECT_EQ(v[0].dir, c.dir);
    }
  }
  testing_dxf::reset_model();
  auto v = read_text(drawing("0\nARC\n10\n0\n20\n0\n40\n10\n50\n300\n51\n30\n"));
  EXPECT_NEAR(v[0].bang, 30, 1e-9);
  EXPECT_NEAR(v[0].eang, 120, 1e-9);
  EXPECT_EQ(v[0].xmax, 10);  // the box reaches over 0 degrees
}

TEST_F(DxfRead, PolylineClosingAndBulges) {
  const std::string tri = "10\n0\n20\n0\n10\n10\n20\n0\n10\n10\n20\n10\n";
  struct Case {
    const char* caption;
    std::string groups;
    std::size_t lines, arcs;
  } cases[] = {
      {"lwpolyline open", "0\nLWPOLYLINE\n8\n0\n90\n3\n70\n0\n" + tri, 2, 0},
      {"lwpolyline closed", "0\nLWPOLYLINE\n8\n0\n90\n3\n70\n1\n" + tri, 3, 0},
      {"lwpolyline closed with plinegen (129)", "0\nLWPOLYLINE\n8\n0\n90\n3\n70\n129\n" + tri, 3, 0},
      {"lwpolyline with one bulge",
       "0\nLWPOLYLINE\n8\n0\n90\n3\n70\n0\n10\n0\n20\n0\n42\n1\n10\n2\n20\n0\n10\n2\n20\n5\n", 1, 1},
      {"lwpolyline bulge of float noise", "0\nLWPOLYLINE\n8\n0\n90\n2\n70\n0\n10\n0\n20\n0\n42\n1e-9\n10\n20\n20\n0\n",
       1, 0},
      // A bulge arc smaller than the drawing precision became an arc of that radius, while ARC and
      // CIRCLE entities that small are no shape (issue 13): it is its chord, so the outline stays
      // closed through the polyline's vertices; the chord joins the straight run it lies in.
      {"bulge arc of radius 5e-5 is its chord",
       "0\nLWPOLYLINE\n8\n0\n90\n3\n70\n0\n10\n0\n20\n0\n42\n1\n10\n0.0001\n20\n0\n10\n5\n20\n0\n", 1, 0},
      {"closing bulge arc below precision is its chord",
       "0\nLWPOLYLINE\n8\n0\n90\n4\n70\n1\n10\n0\n20\n0\n10\n10\n20\n0\n10\n10\n20\n10\n10\n0\n20\n"
       "0.05\n42\n-0.5\n",
       3, 0},
      {"bulge arc just above precision stays an arc",
       "0\nLWPOLYLINE\n8\n0\n90\n2\n70\n0\n10\n0\n20\n0\n42\n1\n10\n0.22\n20\n0\n", 0, 1},
      {"polyline closed (flags 1)",
       "0\nPOLYLINE\n8\n0\n66\n1\n70\n1\n0\nVERTEX\n8\n0\n10\n0\n20\n0\n0\nVERTEX\n8\n0\n10\n10\n20\n0\n"
       "0\nVERTEX\n8\n0\n10\n10\n20\n10\n0\nSEQEND\n8\n0\n",
       3, 0},
      {"polyline spline frame points are not on the curve",
       "0\nPOLYLINE\n8\n0\n66\n1\n70\n4\n0\nVERTEX\n70\n16\n10\n50\n20\n50\n0\nVERTEX\n70\n8\n10\n0\n20\n0\n"
       "0\nVERTEX\n70\n8\n10\n10\n20\n0\n0\nSEQEND\n",
       1, 0},
      {"polyface mesh is not an outline",
       "0\nPOLYLINE\n66\n1\n70\n64\n0\nVERTEX\n70\n192\n10\n0\n20\n0\n0\nVERTEX\n70\n192\n10\n10\n20\n0\n"
       "0\nVERTEX\n70\n128\n71\n1\n72\n2\n0\nSEQEND\n",
       0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    testing_dxf::reset_model();
    auto v = read_text(drawing(c.groups));
    EXPECT_EQ(static_cast<int>(v.size()) - count_arcs(v), static_cast<int>(c.lines));
    EXPECT_EQ(count_arcs(v), static_cast<int>(c.arcs));
  }
}

TEST_F(DxfRead, BulgeOfOneIsAHalfCircle) {
  struct Case {
    const char* caption;
    double bulge;
    dirtype dir;
    double bang, eang;
  } cases[] = {{"counter-clockwise", 1, CCW, 270, 90}, {"clockwise", -1, CW, 90, 270}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    testing_dxf::reset_model();
    auto v = read_text(drawing("0\nPOLYLINE\n66\n1\n0\nVERTEX\n10\n0\n20\n0\n42\n" + num(c.bulge) +
                               "\n0\nVERTEX\n10\n2\n20\n0\n0\nSEQEND\n"));
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].dir, c.dir);
    EXPECT_NEAR(v[0].radius, 1, 1e-12);
    EXPECT_NEAR(v[0].xc, 1, 1e-12);
    EXPECT_NEAR(v[0].yc, 0, 1e-12);
    EXPECT_NEAR(v[0].bang, c.bang, 1e-9);
    EXPECT_NEAR(v[0].eang, c.eang, 1e-9);
    EXPECT_EQ(v[0].color, 0);  // a vertex without a colour
    EXPECT_EQ(v[0].layernr, 0);
  }
}

TEST_F(DxfRead, EntitiesAfterAPolylineAreNotSwallowed) {
  struct Case {
    const char* caption;
    std::string before;
  } cases[] = {
      {"lwpolyline", "0\nLWPOLYLINE\n8\n0\n90\n2\n70\n0\n10\n0\n20\n0\n10\n5\n20\n5\n"},
      {"polyline without vertices", "0\nPOLYLINE\n8\n0\n66\n1\n70\n1\n"},
      {"polyline without seqend", "0\nPOLYLINE\n66\n1\n0\nVERTEX\n10\n0\n20\n0\n0\nVERTEX\n10\n5\n20\n5\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    testing_dxf::reset_model();
    auto v = read_text(drawing(c.before + line(100, 0, 110, 0) + "0\nCIRCLE\n10\n50\n20\n50\n40\n5\n"));
    ASSERT_GE(v.size(), 5u);
    const chaindata& l = v[v.size() - 5];
    EXPECT_EQ(l.xbeg, 100);
    EXPECT_EQ(l.xend, 110);
    EXPECT_EQ(v.back().xc, 50);
  }
}

TEST_F(DxfRead, OnlyAGroupZeroStartsAnEntity) {
  const std::string groups =
      "0\nHATCH\n8\n0\n2\nLINE\n10\n0\n20\n0\n11\n5\n21\n5\n"
      "0\nTEXT\n8\n0\n10\n0\n20\n0\n40\n2.5\n1\nline\n"
      "0\nSPLINE\n8\nLine\n10\n0\n20\n0\n11\n9\n21\n9\n"
      "0\nMTEXT\n8\n0\n1\nCIRCLE\n10\n0\n20\n0\n40\n7\n";
  EXPECT_TRUE(read_text(drawing(groups)).empty());
}

TEST_F(DxfRead, LayersAndColours) {
  const std::string long_name(130, 'L');
  auto v = read_text(drawing(line(0, 0, 1, 0) + line(0, 1, 1, 1, "8\nCut\n") + line(0, 2, 1, 2, "8\n" + long_name + "\n") +
                             line(0, 3, 1, 3, "8\n" + long_name + "\n62\n1\n") + line(0, 4, 1, 4, "62\n256\n") +
                             line(0, 5, 1, 5, "62\n5\n8\ncut\n")));
  ASSERT_EQ(v.size(), 6u);
  EXPECT_EQ(layername[1], "STANDARD");  // the cut slot's layer enters first
  EXPECT_EQ(layername[2], "0");
  EXPECT_EQ(layername[3], "Cut");
  EXPECT_EQ(layername[4], std::string(100, 'L'));
  EXPECT_EQ(layername[5], "cut");
  EXPECT_EQ(layername[6], "");
  const int layers[] = {2, 3, 4, 4, 2, 5};
  const int colors[] = {0, 0, 0, kRed, 0, kBlue};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(v[i].layernr, layers[i]);
    EXPECT_EQ(v[i].color, colors[i]);
  }
}

TEST_F(DxfRead, LayerTableSharesItsLastSlot) {
  std::string groups;
  for (int i = 0; i < 105; ++i) groups += line(0, i, 1, i, "8\nL" + std::to_string(i) + "\n");
  auto v = read_text(drawing(groups));
  ASSERT_EQ(v.size(), 105u);
  // Slots 1 and 2 hold "STANDARD" and "0" (the helper's own layer group).
  EXPECT_EQ(v[0].layernr, 3);
  EXPECT_EQ(v[97].layernr, 100);
  EXPECT_EQ(v[104].layernr, 100);
  EXPECT_EQ(layername[100], "L97");
  EXPECT_EQ(getlayernr(""), 0);
}

TEST_F(DxfRead, ColourOrLayerChangeSplitsARun) {
  // A mark line continues a cut line: each keeps its own colour, also while runs are collected.
  for (bool collect : {false, true}) {
    SCOPED_TRACE(collect);
    testing_dxf::reset_model();
    auto v = read_text(drawing(line(0, 0, 5, 0, "62\n1\n") + line(5, 0, 10, 0, "62\n5\n") +
                               line(10, 0, 15, 0, "62\n5\n8\nother\n")),
                       collect);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0].color, kRed);
    EXPECT_EQ(v[1].color, kBlue);
    EXPECT_EQ(v[2].color, kBlue);
    EXPECT_NE(v[1].layernr, v[2].layernr);
  }
  // Polyline vertices bring their own colours.
  testing_dxf::reset_model();
  auto v = read_text(drawing("0\nPOLYLINE\n66\n1\n0\nVERTEX\n62\n1\n10\n0\n20\n0\n0\nVERTEX\n62\n1\n10\n5\n20\n0\n"
                             "0\nVERTEX\n62\n5\n10\n10\n20\n0\n0\nVERTEX\n62\n256\n10\n15\n20\n0\n0\nSEQEND\n"));
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].color, kRed);
  EXPECT_EQ(v[0].xend, 10);
  EXPECT_EQ(v[1].color, kBlue);
}

TEST_F(DxfRead, NumbersAsWritersWriteThem) {
  auto v = read_text(drawing("0\nLINE\n8\n0\n10\n+1.5E+01\n20\n1e-07\n11\n  -.5\n21\n2.\n"));
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].xbeg, 15);
  EXPECT_EQ(v[0].ybeg, 1e-7);
  EXPECT_EQ(v[0].xend, -0.5);
  EXPECT_EQ(v[0].yend, 2);
}

TEST_F(DxfRead, DamagedFilesGiveWhatIsSound) {
  struct Case {
    const char* caption;
    std::string bytes;
    std::size_t count;
  } cases[] = {
      {"no entities section", "0\nSECTION\n2\nHEADER\n0\nENDSEC\n0\nEOF\n", 0},
      {"empty file", "", 0},
      {"cut inside an entity", "0\nSECTION\n2\nENTITIES\n" + line(0, 0, 1, 0) + "0\nLINE\n10\n5\n20\n5\n11\n", 1},
      {"cut inside a polyline", "0\nSECTION\n2\nENTITIES\n" + line(0, 0, 1, 0) + "0\nPOLYLINE\n0\nVERTEX\n10\n1\n20\n", 1},
      {"junk after EOF", drawing(line(0, 0, 1, 0)) + "ignore\ninvalid\n0\nLINE\n10\n0\n20\n0\n11\n1\n21\n1\n", 1},
      {"CRLF line ends", "0\r\nSECTION\r\n2\r\nENTITIES\r\n0\r\nLINE\r\n10\r\n0\r\n20\r\n0\r\n11\r\n4\r\n21\r\n0\r\n0\r\nEOF\r\n", 1},
      {"overlong value line", drawing("0\nLINE\n1\n" + std::string(400, 'x') + "\n10\n0\n20\n0\n11\n4\n21\n0\n"), 1},
      {"malformed number drops the entity", drawing(line(0, 0, 1, 0) + "0\nLINE\n10\n1,5\n20\n0\n11\n4\n21\n0\n"), 1},
      {"NaN drops the entity", drawing("0\nCIRCLE\n10\nnan\n20\n0\n40\n5\n"), 0},
      {"a second entities section",
       "0\nSECTION\n2\nENTITIES\n" + line(0, 0, 1, 0) + "0\nENDSEC\n0\nSECTION\n2\nBLOCKS\n" + line(7, 7, 8, 8) +
           "0\nENDSEC\n" + drawing(line(5, 5, 6, 5)),
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    testing_dxf::reset_model();
    EXPECT_EQ(read_text(c.bytes).size(), c.count);
    EXPECT_TRUE(pl.empty());
    EXPECT_TRUE(endoffile);
  }
}

// Arcs, circles and 2D polylines written about the -Z axis lie mirrored in x, and turn the other
// way; many programs write mirrored holes so, and read as written they landed outside the part.
TEST_F(DxfRead, ExtrusionAlongMinusZMirrors) {
  const std::string down = "210\n0\n220\n0\n230\n-1\n";
  struct Case {
    const char* caption;
    std::string groups;
    double xbeg, ybeg, xend, yend, xc;
    dirtype dir;
  } cases[] = {
      // Counter-clockwise from 0 to 90 degrees about -Z runs clockwise here from (5, 0) to (10, 5).
      {"arc", "0\nARC\n10\n-10\n20\n0\n40\n5\n50\n0\n51\n90\n" + down, 10, 5, 5, 0, 10, CCW},
      {"tilted extrusion is read as written", "0\nARC\n10\n-10\n20\n0\n40\n5\n50\n0\n51\n90\n210\n0.6\n220\n0\n230\n-0.8\n",
       -5, 0, -10, 5, -10, CCW},
      {"lwpolyline", "0\nLWPOLYLINE\n90\n2\n70\n0\n" + down + "10\n0\n20\n0\n42\n1\n10\n2\n20\n0\n", 0, 0, -2, 0, -1, CW},
      {"polyline", "0\nPOLYLINE\n66\n1\n" + down + "0\nVERTEX\n10\n0\n20\n0\n42\n1\n0\nVERTEX\n10\n2\n20\n0\n0\nSEQEND\n",
       0, 0, -2, 0, -1, CW},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    testing_dxf::reset_model();
    auto v = read_text(drawing(c.groups));
    ASSERT_EQ(v.size(), 1u);
    EXPECT_NEAR(v[0].xbeg, c.xbeg, 1e-9);
    EXPECT_NEAR(v[0].ybeg, c.ybeg, 1e-9);
    EXPECT_NEAR(v[0].xend, c.xend, 1e-9);
    EXPECT_NEAR(v[0].yend, c.yend, 1e-9);
    EXPECT_NEAR(v[0].xc, c.xc, 1e-9);
    EXPECT_EQ(v[0].dir, c.dir);
  }
  testing_dxf::reset_model();
  auto v = read_text(drawing("0\nCIRCLE\n10\n-30\n20\n4\n40\n2\n" + down));
  ASSERT_EQ(v.size(), 4u);
  for (const chaindata& d : v) EXPECT_EQ(d.xc, 30);
  EXPECT_EQ(v[0].xbeg, 32);
}

// Paper space holds title blocks and frames, not the part.
TEST_F(DxfRead, PaperSpaceEntitiesGiveNothing) {
  const std::string ps = "67\n1\n";
  auto v = read_text(drawing(line(0, 0, 1, 0, ps) + "0\nCIRCLE\n67\n1\n10\n0\n20\n0\n40\n5\n" +
                             "0\nARC\n67\n1\n10\n0\n20\n0\n40\n5\n50\n0\n51\n90\n" +
                             "0\nLWPOLYLINE\n67\n1\n90\n2\n10\n0\n20\n0\n10\n5\n20\n5\n" +
                             "0\nPOLYLINE\n67\n1\n66\n1\n0\nVERTEX\n10\n0\n20\n0\n0\nVERTEX\n10\n5\n20\n0\n0\nSEQEND\n" +
                             "0\nPOINT\n67\n1\n62\n5\n10\n3\n20\n4\n" + line(0, 9, 1, 9, "67\n0\n")));
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].ybeg, 9);
}

// What the reader passes over reaches the caller, counted by reason; what it reads is unchanged.
TEST_F(DxfRead, SkippedEntitiesAreCountedByReason) {
  const std::string ps = "67\n1\n";
  struct Case {
    const char* caption;
    std::string bytes;
    std::size_t count;
    int cut_off, paper_space, malformed;
    std::string summary;
  } cases[] = {
      {"a sound drawing", drawing(line(0, 0, 1, 0)), 1, 0, 0, 0, ""},
      {"paper space", drawing(line(0, 0, 1, 0, ps) + "0\nCIRCLE\n67\n1\n10\n0\n20\n0\n40\n5\n" + line(0, 9, 1, 9)),
       1, 0, 2, 0, "Skipped: 2 entities in paper space"},
      {"unusable numbers",
       drawing(line(0, 0, 1, 0) + "0\nLINE\n10\n1,5\n20\n0\n11\n4\n21\n0\n" +
               "0\nLWPOLYLINE\n90\n2\n10\n0\n20\nx\n10\n5\n20\n5\n"),
       1, 0, 0, 2, "Skipped: 2 entities with unusable numbers"},
      {"paper space counts before a bad number", drawing("0\nCIRCLE\n67\n1\n10\nnan\n20\n0\n40\n5\n"), 0, 0, 1, 0,
       "Skipped: 1 entity in paper space"},
      {"cut inside an entity", "0\nSECTION\n2\nENTITIES\n" + line(0, 0, 1, 0) + "0\nLINE\n10\n5\n20\n5\n11\n", 1, 1,
       0, 0, "Skipped: 1 entity cut off by the end of the file"},
      {"cut inside a polyline",
       "0\nSECTION\n2\nENTITIES\n" + line(0, 0, 1, 0, ps) + "0\nPOLYLINE\n0\nVERTEX\n10\n1\n20\n", 0, 1, 1, 0,
       "Skipped: 1 entity in paper space, 1 entity cut off by the end of the file"},
      // Kinds not read are counted by name, in order of first appearance (issue 46: ELLIPSE and
      // SPLINE parts were dropped without a word).
      {"kinds not read",
       drawing("0\nSPLINE\n10\n0\n0\nELLIPSE\n10\n0\n0\ntext\n1\nlabel\n" + line(0, 0, 1, 0) +
               "0\nELLIPSE\n10\n0\n"),
       1, 0, 0, 0, "1 SPLINE, 2 ELLIPSE and 1 TEXT not read"},
      {"the parts of a polyline and of an insert, and a layout's view, are not counted",
       drawing(std::string("0\nPOLYLINE\n70\n0\n0\nVERTEX\n10\n0\n20\n0\n0\nVERTEX\n10\n5\n20\n0\n0\nSEQEND\n") +
               "0\nINSERT\n2\nB\n66\n1\n0\nATTRIB\n1\nx\n0\nSEQEND\n0\nVIEWPORT\n67\n1\n"),
       1, 0, 0, 0, "1 INSERT not read"},
      {"a mesh", drawing("0\nPOLYLINE\n70\n16\n0\nVERTEX\n10\n0\n20\n0\n0\nSEQEND\n"), 0, 0, 0, 0,
       "1 POLYLINE mesh not read"},
      {"names that are no DXF name, and kinds beyond twelve, are the other entities",
       drawing(std::string("0\nK1\n0\nK2\n0\nK3\n0\nK4\n0\nK5\n0\nK6\n0\nK7\n0\nK8\n0\nK9\n0\nK10\n0\nK11\n") +
               "0\nK12\n0\nK13\n0\nK1\n0\nBAD NAME\n0\n" + std::string(40, 'L') + "\n"),
       0, 0, 0, 0,
       "2 K1, 1 K2, 1 K3, 1 K4, 1 K5, 1 K6, 1 K7, 1 K8, 1 K9, 1 K10, 1 K11, 1 K12 and 3 other entities not read"},
      {"with the other reasons",
       drawing(line(0, 0, 1, 0, ps) + "0\nHATCH\n" + line(0, 0, 1, 0)), 1, 0, 1, 0,
       "Skipped: 1 entity in paper space; 1 HATCH not read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    testing_dxf::reset_model();
    const std::string path = write_temp(c.bytes);
    DxfSkipped skipped;
    skipped.malformed = 99;  // every field is written
    EXPECT_TRUE(read_drawing(path, false, &skipped));
    std::remove(path.c_str());
    EXPECT_EQ(elements().size(), c.count);
    EXPECT_FALSE(skipped.not_opened);
    EXPECT_EQ(skipped.cut_off, c.cut_off);
    EXPECT_EQ(skipped.paper_space, c.paper_space);
    EXPECT_EQ(skipped.malformed, c.malformed);
    EXPECT_FALSE(skipped.binary);
    EXPECT_EQ(skipped.any(), !c.summary.empty());
    EXPECT_EQ(skipped_summary(skipped), c.summary);
  }
}

TEST_F(DxfRead, ReadFileTellsWhatItSkippedOrThatItReadNothing) {
  LooseWindow w;
  ScopedWindow on(w);
  const std::string path = write_temp(drawing(line(0, 0, 1, 0) + line(0, 5, 1, 5, "67\n1\n")));
  const DxfSkipped read = read_file(path);
  std::remove(path.c_str());
  EXPECT_EQ(read.paper_space, 1);
  EXPECT_EQ(w.caption(WinLabel::Status), "Entities loaded: 1");

  const DxfSkipped missing = read_file(testing::TempDir() + "kes-no-such-drawing.dxf");
  EXPECT_TRUE(missing.not_opened);
  EXPECT_TRUE(missing.any());
  EXPECT_EQ(missing.cut_off + missing.paper_space + missing.malformed, 0);
  EXPECT_EQ(skipped_summary(missing), "The drawing could not be read");
  DxfSkipped folder;
  EXPECT_FALSE(read_drawing(testing::TempDir(), false, &folder));
  EXPECT_TRUE(folder.not_opened);

  // A binary DXF is told as such and not read as text (issue 46: it "held nothing").
  testing_dxf::reset_model();
  w.set_caption(WinLabel::Status, "before");
  const std::string binary = write_temp(std::string("AutoCAD Binary DXF\r\n\x1a\0", 22) + "\0\x02SECTION\0\x02");
  const DxfSkipped bin = read_file(binary);
  std::remove(binary.c_str());
  EXPECT_TRUE(bin.binary);
  EXPECT_FALSE(bin.not_opened);
  EXPECT_EQ(skipped_summary(bin), "binary DXF is not read");
  EXPECT_EQ(chainhead, nullptr);
  EXPECT_EQ(w.caption(WinLabel::Status), "before");
}

// read_file takes the run collection from the reduce panel's visibility and the fitting settings
// from its edits, and reports the count in the status label.
TEST_F(DxfRead, ReadFileFollowsTheReducePanel) {
  LooseWindow w;
  ScopedWindow installed(w);
  // A quarter circle of radius 10 in 30 segments, then a straight run of two segments.
  std::string groups;
  const double pi = 3.14159265358979323846;
  for (int i = 0; i < 30; ++i) {
    const double a = pi / 2 * i / 30;
    const double b = pi / 2 * (i + 1) / 30;
    groups += line(10 * std::cos(a), 10 * std::sin(a), 10 * std::cos(b), 10 * std::sin(b));
  }
  groups += line(50, 0, 55, 0) + line(55, 0, 60, 0);
  const std::string path = write_temp(drawing(groups));
  struct Case {
    const char* caption;
    bool panel;
    const char* min_bulge;
    std::size_t count;
    int arcs;
  } cases[] = {
      {"panel hidden: every segment a line", false, "0.5", 32, 0},
      {"panel shown: the quarter is fitted", true, "0,5", 2, 1},
      {"panel shown, bulge limit above the arc's: lines within the fit", true, "10 mm", 6 + 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    testing_dxf::reset_model();
    w.panels.at(static_cast<std::size_t>(WinPanel::Reduce)) = c.panel;
    w.set_text(WinEdit::FitPrecision, "0.1");
    w.set_text(WinEdit::MaxLineLen, "4");
    w.set_text(WinEdit::MinArcDist, "1");
    w.set_text(WinEdit::MinBulge, c.min_bulge);
    read_file(path);
    auto v = elements();
    EXPECT_EQ(v.size(), c.count);
    EXPECT_EQ(count_arcs(v), c.arcs);
    EXPECT_EQ(w.caption(WinLabel::Status), "Entities loaded: " + std::to_string(v.size()));
    EXPECT_TRUE(pl.empty());
  }
  // A missing file loads nothing and leaves the status as it was.
  testing_dxf::reset_model();
  w.set_caption(WinLabel::Status, "before");
  read_file(testing::TempDir() + "kes-no-such-drawing.dxf");
  EXPECT_EQ(chainhead, nullptr);
  EXPECT_EQ(w.caption(WinLabel::Status), "before");
  std::remove(path.c_str());
}

TEST_F(DxfRead, MissingFileLoadsNothing) {
  EXPECT_FALSE(read_drawing(testing::TempDir() + "missing.dxf", false));
  EXPECT_FALSE(read_drawing(testing::TempDir(), false));
  EXPECT_EQ(chainhead, nullptr);
}

TEST_F(DxfRead, PointsAreKeptOnlyInMarkingColours) {
  auto v = read_text(drawing("0\nPOINT\n8\n0\n10\n1\n20\n2\n0\nPOINT\n62\n5\n10\n3\n20\n4\n"));
  ASSERT_EQ(v.size(), 1u);  // colour 5 (blue) is the first marking colour
  EXPECT_EQ(v[0].xbeg, 3);
  EXPECT_EQ(v[0].xend, 3);
  EXPECT_EQ(v[0].layernr, 0);
}

TEST_F(DxfRead, ReadingAppendsToTheRing) {
  const std::string path = write_temp(drawing(line(0, 0, 1, 0)));
  ASSERT_TRUE(read_drawing(path, false));
  ASSERT_TRUE(read_drawing(path, false));
  std::remove(path.c_str());
  EXPECT_EQ(elements().size(), 2u);
  EXPECT_EQ(entiticnt, 1);  // counts the last reading only
}

}  // namespace
}  // namespace kestrane
