// Time, weight and cost: areas and weights, cutting and marking times in cut order, a single
// part, speeds of 0 and the empty job, and the cutting time of a real drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "ChainsFixture.h"
#include "cam/KestraneCost.h"
#include "model/DxfTestSupport.h"
#include "model/KestraneTool_Dxf_internal.h"
#include "model/KestraneWindow.h"

namespace kestrane {
namespace {

using testing_chains::contour_of;

// A window with the cut data typed in: steel, 10 mm, every start-up and up/down time 0.
class Cost : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    w_.set_text(WinEdit::Thickness, "10");
    w_.items(WinCombo::Material).Add("Steel");
    w_.items(WinCombo::Material).Add("Stainless");
    w_.items(WinCombo::Material).Add("Aluminium");
    w_.set_item_index(WinCombo::Material, 0);
    w_.set_text(WinEdit::Maxspeed, "10000");
    for (WinEdit e : {WinEdit::PlasmaInitTime, WinEdit::GasInitTime, WinEdit::Mark1InitTime, WinEdit::Mark2InitTime,
                      WinEdit::PlasmaUD, WinEdit::GasUD, WinEdit::Mark1UD, WinEdit::Mark2UD})
      w_.set_text(e, "0");
  }

  // A rectangle contour, counter-clockwise from its lower-left corner, taken by the cut order
  // with number `nr`; its lead points are those a repaint records: the lead-in starts and the
  // lead-out ends at the lower-left corner. No leads, cut at 1000 units per minute.
  textptr rect(double x, double y, double wd, double ht, int ctype, int nr, processtype process = cut) {
    textptr t = contour_of({line(x, y, x + wd, y), line(x + wd, y, x + wd, y + ht), line(x + wd, y + ht, x, y + ht),
                            line(x, y + ht, x, y)},
                           ctype, process);
    t->area = wd * ht;
    t->used = true;
    t->cutnr = nr;
    t->lead.edit().litype = leadnone;
    t->lead.edit().lotype = leadnone;
    t->lead.edit().defaultspeed = 1000.0;
    t->lead.edit().speedpct = 100.0;
    t->leadinstartx = t->leadoutendx = x;
    t->leadinstarty = t->leadoutendy = y;
    return t;
  }

  std::string label(WinLabel l) { return w_.caption(l); }

  LooseWindow w_;
  ScopedWindow on_{w_};
};

TEST_F(Cost, SquareOfSteelOrAluminiumGivesItsAreaAndWeight) {
  struct row {
    const char* caption;
    int material;
    const char* thickness;
    const char* weight;
  };
  const row cases[] = {
      {"steel, 10 mm: 0.7874 kg", 0, "10", "0.8 kg"},
      {"any other list position is steel", 1, "10", "0.8 kg"},
      {"aluminium, 10 mm: 0.27 kg", 2, "10", "0.3 kg"},
      {"unreadable thickness counts as 0", 0, "abc", "0.0 kg"},
      {"a comma as the decimal point", 0, "12,7", "1.0 kg"},
  };
  rect(0, 0, 100, 100, ptoutside, 1);
  for (const row& c : cases) {
    SCOPED_TRACE(c.caption);
    w_.set_item_index(WinCombo::Material, c.material);
    w_.set_text(WinEdit::Thickness, c.thickness);
    calccost();
    EXPECT_EQ(label(WinLabel::AreaBrutto), "100 cm2");
    EXPECT_EQ(label(WinLabel::AreaNetto), "100 cm2");
    EXPECT_EQ(label(WinLabel::WeightBrutto), c.weight);
    EXPECT_EQ(label(WinLabel::WeightNetto), c.weight);
    EXPECT_EQ(label(WinLabel::MinPlate), "100*100 mm");
    EXPECT_EQ(label(WinLabel::NrOfCut), "1");
  }
}

TEST_F(Cost, HoleReducesOnlyTheNetAreaAndWeight) {
  textptr part = rect(0, 0, 100, 100, ptoutside, 2);
  textptr hole = rect(25, 25, 50, 50, ptinside, 1);
  hole->parent = part;
  // An ignored hole takes nothing off.
  textptr ignored = rect(5, 5, 10, 10, ptinside, 3);
  ignored->parent = part;
  ignored->lead.edit().ignore = true;
  calccost();
  EXPECT_EQ(label(WinLabel::AreaBrutto), "100 cm2");
  EXPECT_EQ(label(WinLabel::AreaNetto), "75 cm2");
  EXPECT_EQ(label(WinLabel::WeightBrutto), "0.8 kg");
  EXPECT_EQ(label(WinLabel::WeightNetto), "0.6 kg");
  EXPECT_EQ(label(WinLabel::NrOfCut), "2");
}

// Cut 1 and 2 are plasma cuts (init once, up/down twice), 3 a marking, 4 a gas cut, then a gap:
// number 6 adds no traverse, start-up or up/down.
TEST_F(Cost, TimesFollowTheCutOrderUntilTheFirstGap) {
  w_.set_text(WinEdit::PlasmaInitTime, "10");
  w_.set_text(WinEdit::PlasmaUD, "2");
  w_.set_text(WinEdit::GasInitTime, "100");
  w_.set_text(WinEdit::GasUD, "20");
  w_.set_text(WinEdit::Mark1InitTime, "7");
  w_.set_text(WinEdit::Mark1UD, "1");
  w_.set_text(WinEdit::Maxspeed, "600");  // 10 units a second
  textptr a = rect(100, 0, 100, 50, ptoutside, 1);     // 300 long: 18 s at 1000
  textptr b = rect(300, 0, 100, 100, ptoutside, 2);    // 400 long: 24 s
  textptr m = rect(500, 0, 50, 50, ptclosed, 3, mark1);  // 200 long at 6380: 1.881 s
  textptr g = rect(700, 0, 100, 100, ptoutside, 4);    // gas: 24 s
  g->lead.edit().process = "Oxy-Fuel";
  textptr late = rect(900, 0, 100, 100, ptoutside, 6);  // after the gap: 24 s, nothing else
  calccost();

  EXPECT_NEAR(a->cuttime, 18.0 + 2.0, 1e-9);
  EXPECT_NEAR(b->cuttime, 24.0 + 2.0, 1e-9);
  EXPECT_NEAR(m->marktime, 60.0 * 200.0 / 6380.0 + 1.0, 1e-9);
  EXPECT_NEAR(g->cuttime, 24.0 + 20.0, 1e-9);
  EXPECT_NEAR(late->cuttime, 24.0, 1e-9);
  // Paths 18 + 24 + 24 + 24 (the late one is timed, it only misses its turn), plasma start-up
  // 10 and two up/downs, the gas cut after the marking starts the cut process again: 100 + 20.
  EXPECT_EQ(label(WinLabel::CutTime), "3.7 min");  // 224 s
  EXPECT_EQ(label(WinLabel::MarkTime), "0.2 min");  // 1.88 + 7 + 1 s
  // Traverse (0,0) -> 100 -> 300 -> 500 -> 700: 700 units at 10 a second; 224 + 9.88 + 70 s.
  EXPECT_EQ(label(WinLabel::TotalTime), "5.1 min");
  EXPECT_EQ(label(WinLabel::NrOfCut), "4");
  EXPECT_EQ(label(WinLabel::MinPlate), "900*100 mm");
}

TEST_F(Cost, TwoConsecutivePlasmaCutsStartTheProcessOnce) {
  w_.set_text(WinEdit::PlasmaInitTime, "30");
  w_.set_text(WinEdit::PlasmaUD, "6");
  w_.set_text(WinEdit::Maxspeed, "0");  // no traverse speed: traverses take no time (issue 32)
  textptr a = rect(0, 0, 100, 50, ptoutside, 1);
  textptr b = rect(200, 0, 100, 50, ptoutside, 2);
  calccost();
  EXPECT_NEAR(a->cuttime + b->cuttime, 36.0 + 12.0, 1e-9);
  EXPECT_EQ(label(WinLabel::CutTime), "1.3 min");   // 36 + 30 + 12 = 78 s
  EXPECT_EQ(label(WinLabel::TotalTime), "1.3 min");
}

TEST_F(Cost, PrePierceRowCountsAStartAndItsLengthButNoTimeOfItsOwn) {
  textptr p = rect(0, 0, 100, 100, ptoutside, 1);
  p->lead.edit().prepierce = true;
  calccost();
  EXPECT_EQ(p->cuttime, 0.0);
  EXPECT_EQ(label(WinLabel::NrOfCut), "1");
  EXPECT_EQ(label(WinLabel::CutTime), "0.0 min");
}

// The CNC program cuts a hole at its part's speed scaled by the hole's percentage; a percentage
// of 0 means the full speed (issue 32: the hole's own row speed was used).
TEST_F(Cost, HoleIsTimedAtItsPartsSpeed) {
  struct row {
    const char* caption;
    double holespeed, pct;
    double seconds;  // for the 200-long hole
  };
  const row cases[] = {
      {"half the part's 1000", 3000.0, 50.0, 24.0},
      {"full speed", 3000.0, 100.0, 12.0},
      {"percentage 0 runs at full speed", 3000.0, 0.0, 12.0},
  };
  for (const row& c : cases) {
    SCOPED_TRACE(c.caption);
    dispose_all();
    textptr part = rect(0, 0, 100, 100, ptoutside, 2);
    textptr hole = rect(25, 25, 50, 50, ptinside, 1);
    hole->parent = part;
    hole->lead.edit().defaultspeed = c.holespeed;
    hole->lead.edit().speedpct = c.pct;
    calccost();
    EXPECT_NEAR(hole->cuttime, c.seconds, 1e-9);
  }
}

// Speeds of 0 and an empty job give zeros, never an error (issue 32).
TEST_F(Cost, ZeroSpeedsAndAnEmptyJobShowZeros) {
  calccost();
  EXPECT_EQ(label(WinLabel::MinPlate), "0*0 mm");
  EXPECT_EQ(label(WinLabel::AreaBrutto), "0 cm2");
  EXPECT_EQ(label(WinLabel::WeightNetto), "0.0 kg");
  EXPECT_EQ(label(WinLabel::TotalTime), "0.0 min");
  EXPECT_EQ(label(WinLabel::NrOfCut), "0");

  textptr t = rect(0, 0, 100, 100, ptoutside, 1);
  t->lead.edit().defaultspeed = 0.0;
  w_.set_text(WinEdit::Maxspeed, "");
  EXPECT_NO_THROW(calccost());
  EXPECT_EQ(t->cuttime, 0.0);
  EXPECT_EQ(label(WinLabel::CutTime), "0.0 min");
  EXPECT_EQ(label(WinLabel::NrOfCut), "1");
}

TEST_F(Cost, ContoursNotInTheCutOrderCountNothing) {
  textptr t = rect(0, 0, 100, 100, ptoutside, 1);
  t->used = false;
  t->cuttime = 99.0;
  calccost();
  EXPECT_EQ(label(WinLabel::AreaBrutto), "0 cm2");
  EXPECT_EQ(label(WinLabel::NrOfCut), "0");
}

TEST_F(Cost, LeadsAndArcsAddTheirLengths) {
  leadtype l;
  l.litype = leadarcline;
  l.lilinelen = 5;
  l.liarcradius = 4;
  l.liarcang = 90;
  l.lotype = leadarc;
  l.loarcradius = 2;
  l.loarcang = 180;
  EXPECT_NEAR(leadlength(l), 5 + 2 * std::numbers::pi + 2 * std::numbers::pi, 1e-12);
  l.litype = l.lotype = leadnone;
  EXPECT_EQ(leadlength(l), 0.0);

  // A circle as one arc of zero sweep, and a half circle clockwise.
  textptr circle = contour_of({arc(0, 0, 10, 0, 0, CCW)}, ptinside);
  EXPECT_NEAR(pathlength(*circle), 20 * std::numbers::pi, 1e-9);
  textptr half = contour_of({arc(0, 0, 10, 180, 0, CW), line(10, 0, -10, 0)}, ptoutside);
  EXPECT_NEAR(pathlength(*half), 10 * std::numbers::pi + 20, 1e-9);
}

TEST_F(Cost, OnePartShowsItsOwnTotals) {
  textptr part = rect(0, 0, 100, 100, ptoutside, 1);
  textptr hole = rect(25, 25, 50, 50, ptinside, 2);
  hole->parent = part;
  textptr mark = rect(10, 10, 5, 5, ptclosed, 3, mark1);
  mark->parent = part;
  textptr other = rect(200, 0, 100, 100, ptoutside, 4);
  w_.set_text(WinEdit::PlasmaUD, "3");
  calccost();
  for (textptr pick : {part, hole, mark}) {
    calccostpart(pick);
    EXPECT_EQ(label(WinLabel::NrOfCut), "2");
    EXPECT_EQ(label(WinLabel::AreaBrutto), "100 cm2");
    EXPECT_EQ(label(WinLabel::AreaNetto), "75 cm2");
    EXPECT_EQ(label(WinLabel::WeightBrutto), "0.79 kg");
    EXPECT_EQ(label(WinLabel::WeightNetto), "0.59 kg");
    EXPECT_EQ(label(WinLabel::MinPlate), "100*100 mm");
    // 24 + 3 and 12 + 3 seconds of cutting, 20/6380 minutes of marking.
    EXPECT_EQ(label(WinLabel::CutTime), "0.7 min");
    EXPECT_NEAR(part->cuttime + hole->cuttime, 42.0, 1e-9);
  }
  (void)other;
}

// ---------------------------------------------------------------------------------------------
// A real drawing

class RealDrawingCost : public testing_dxf::DxfModel {
 protected:
  void TearDown() override {
    dispose_all();
    testing_dxf::DxfModel::TearDown();
  }
  LooseWindow w_;
  ScopedWindow on_{w_};
};

// The cutting time of every contour of a plate with spoked cut-outs, checked against the length
// of its ring sampled as a polygon (arcs in 5-degree chords) at the speed of its row.
TEST_F(RealDrawingCost, CuttingTimeIsThePathLengthAtTheCuttingSpeed) {
  w_.set_checked(WinCheck::IgnoreLayer, true);
  ASSERT_TRUE(read_drawing(std::string(KES_SHARED_DIR) + "/dxf/Stir_1.dxf", false));
  testing_chains::build_contours();
  makeborders();
  match_inside_outside();
  double expected = 0.0;
  int n = 0, holes = 0;
  for (textptr t = texthead; t != nullptr; t = t->next) {
    if (t->ctype != ptoutside && t->ctype != ptinside) continue;
    t->process = cut;
    t->used = true;
    t->cutnr = ++n;
    t->lead.edit().litype = t->lead.edit().lotype = leadnone;
    // A hole's own row speed is not what the machine runs: its part's is.
    t->lead.edit().defaultspeed = t->ctype == ptinside ? 5000.0 : 1500.0;
    t->lead.edit().speedpct = t->ctype == ptinside ? 60.0 : 100.0;
    const TPolygon2D poly = border_of(t->data.chain);
    double length = 0.0;
    for (std::size_t i = 1; i < poly.size(); ++i) length += std::hypot(poly[i].x - poly[i - 1].x, poly[i].y - poly[i - 1].y);
    const bool hole = t->ctype == ptinside && t->parent != nullptr;
    holes += hole;
    expected += 60.0 * length / (hole ? 900.0 : t->ctype == ptinside ? 3000.0 : 1500.0);
  }
  ASSERT_GT(n, 5);
  ASSERT_GT(holes, 0);
  calccost();
  double computed = 0.0;
  for (textptr t = texthead; t != nullptr; t = t->next) computed += t->cuttime;
  // Chords of 5 degrees are shorter than their arcs by at most 0.032 percent.
  EXPECT_NEAR(computed, expected, expected * 4e-4);
  EXPECT_GE(computed, expected * (1.0 - 1e-12));
}

}  // namespace
}  // namespace kestrane
