// The CNC program writer on hand-built prepared contours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "CncFixture.h"
#include "cam/KestraneMain_Borders.h"

namespace kestrane {
namespace {

using testing_cnc::CncJob;
using Lines = std::vector<std::string>;

int count(const Lines& lines, const std::string& s) { return static_cast<int>(std::count(lines.begin(), lines.end(), s)); }
int indexof(const Lines& lines, const std::string& s, int from = 0) {
  for (int i = from; i < static_cast<int>(lines.size()); ++i)
    if (lines[static_cast<std::size_t>(i)] == s) return i;
  return -1;
}

TEST_F(CncJob, AnEmptyJobStillGetsTheFrame) {
  post.beginoffile = "%";
  EXPECT_EQ(write(), (Lines{"%", "G21", "G90", "G00 X0.0 Y0.0", "M02", "%"}));
  w_.set_checked(WinCheck::Returntoref, true);
  plateorigin = 9;
  machinetype = burnywadrinc;
  // Both home moves start at the home point: incremental moves of nothing.
  EXPECT_EQ(write(), (Lines{"%", "G21", "G91", "G00 X0.0 Y0.0", "G00 X0.0 Y0.0", "M02", "%"}));
}

TEST_F(CncJob, OnePartFromTraverseToLeadOut) {
  square(100, 100, 100, 1);
  const Lines expected = {"%",
                          "(<#0> <#1> <#2>)",
                          "G21",
                          "G90",
                          "G00 X90.0 Y150.0",
                          "F2000.0",
                          "M36 T1",
                          "M51",
                          "M07",
                          "G01 X100.0 Y150.0",
                          "G01 X100.0 Y200.0",
                          "G01 X200.0 Y200.0",
                          "G01 X200.0 Y100.0",
                          "G01 X100.0 Y100.0",
                          "G01 X100.0 Y150.0",
                          "G01 X95.0 Y150.0",
                          "M08",
                          "G00 X0.0 Y0.0",
                          "M02",
                          "%"};
  EXPECT_EQ(write(), expected);
  // The writer leaves the spacing at 0 and the borders on the contours.
  EXPECT_EQ(partdist, 0.0);
  EXPECT_TRUE(texthead->used);
  EXPECT_EQ(texthead->border.front().x, 100.0);
}

TEST_F(CncJob, HolesTakeTheirPartsSpeedAndInsideWords) {
  textptr part = square(100, 100, 100, 2);
  hole(150, 150, 20, 1, part);
  post.insidecuton = "M07 (IN)";
  post.insidecutoff = "M08 (IN)";
  const Lines p = write();
  const int on = indexof(p, "M07 (IN)");
  ASSERT_GE(on, 0);
  EXPECT_EQ(p[static_cast<std::size_t>(on) - 3], "F2000.0");  // the outline's speed
  EXPECT_EQ(p[static_cast<std::size_t>(on) + 1], "G01 X170.0 Y150.0");
  // The two half circles meet at the ring's head: they are cut as one full circle.
  EXPECT_EQ(p[static_cast<std::size_t>(on) + 2], "G03 X170.0 Y150.0 I-20.0 J0.0");
  EXPECT_EQ(p[static_cast<std::size_t>(on) + 3], "M08 (IN)");
  EXPECT_LT(on, indexof(p, "M07"));  // the hole goes first
}

TEST_F(CncJob, RetractPlaceholdersAreResolvedOrRemoved) {
  // No retract word: no placeholder at all.
  square(300, 100, 50, 1);
  square(100, 100, 50, 2);
  post.retracton.clear();
  EXPECT_EQ(count(write(), thcraise), 0);

  // The last contour's placeholder has no traverse after it and goes too.
  post.retracton = "M25";
  const Lines p = write();
  EXPECT_EQ(count(p, thcraise), 0);
  // A short traverse crossing nothing after the retracted start ends the retract; the decision
  // stands where the placeholder was, before the first part's process-on words.
  EXPECT_EQ(indexof(p, "M26"), indexof(p, "G00 X290.0 Y125.0") + 1);
  EXPECT_EQ(count(p, "M25"), 0);
}

TEST_F(CncJob, RetractFollowsTraverseLengthAndCrossings) {
  square(100, 100, 50, 1);
  square(700, 100, 50, 2);  // far: stays retracted, nothing written
  square(600, 100, 50, 3);  // near, crossing nothing: retract off
  square(800, 100, 50, 4);  // near, but the traverse runs across parts 2 and 3: retract on
  const Lines p = write();
  const int second = indexof(p, "G00 X690.0 Y125.0");
  const int third = indexof(p, "G00 X590.0 Y125.0");
  const int fourth = indexof(p, "G00 X790.0 Y125.0");
  ASSERT_TRUE(second > 0 && third > second && fourth > third);
  EXPECT_EQ(indexof(p, "M26"), second + 1);
  EXPECT_EQ(indexof(p, "M25"), third + 1);
  EXPECT_EQ(count(p, "M26") + count(p, "M25"), 2);
}

TEST_F(CncJob, ACrossingFarFromALargePartsCentreCounts) {
  // The written parts are found by the cells they cover: a traverse crossing the edge of a large
  // part far from its centre, among small parts, is still a crossing.
  maxtraverselen = 10000;
  square(800, 100, 20, 1);
  square(0, 0, 600, 2);
  square(900, 280, 20, 3);
  const Lines p = write();
  EXPECT_EQ(indexof(p, "M26"), indexof(p, "G00 X790.0 Y110.0") + 1);
  EXPECT_EQ(indexof(p, "M25"), indexof(p, "G00 X-10.0 Y300.0") + 1);
}

TEST_F(CncJob, AContourEndingAtTheOriginStillGivesARetractReference) {
  // Regression (issue 31): the origin used to mean "no reference", so the traverse after a
  // contour whose lead-out point is (0, 0) got no retract decision.
  textptr corner = square(0, 0, 50, 1);
  corner->data.xli = corner->data.xlo = 0.0;
  corner->data.yli = corner->data.ylo = 0.0;
  corner->lead.edit().lotype = leadnone;
  square(-100, 0, 50, 2);
  const Lines p = write();
  EXPECT_EQ(count(p, "M26"), 1);
}

TEST_F(CncJob, ACentreMarkHoleIsOnlyMarked) {
  textptr part = square(100, 100, 100, 2);
  textptr h = hole(150, 150, 10, 1, part);
  h->lead.edit().centrummark = true;
  const Lines p = write();
  const Lines head(p.begin() + 4, p.begin() + 10);
  EXPECT_EQ(head, (Lines{"G00 X150.0 Y150.0", "M36 T3", "M09", "M10", "G00 X90.0 Y150.0", "M36 T1"}));
  EXPECT_EQ(count(p, "G03 X140.0 Y150.0 I-10.0 J0.0"), 0);
}

TEST_F(CncJob, AMarkingContourMovesWithTheLinePrefix) {
  textptr m = square(100, 100, 50, 1);
  m->process = mark1;
  m->ctype = ptopen;
  const Lines p = write();
  EXPECT_EQ(Lines(p.begin() + 4, p.begin() + 13),
            (Lines{"G00 X100.0 Y100.0", "M36 T3", "M09", "M51", "G01 X100.0 Y150.0", "G01 X150.0 Y150.0",
                   "G01 X150.0 Y100.0", "G01 X100.0 Y100.0", "M10"}));
}

TEST_F(CncJob, AChainCutKeepsTheTorchOn) {
  textptr a = square(100, 100, 50, 1);
  textptr b = square(200, 100, 50, 2);
  a->nocutoff = true;
  a->lead.edit().lotype = leadnone;
  a->leadoutchain = {{100, 125, 100, 90}, {100, 90, 190, 90}, {190, 90, 190, 125}};
  a->leadoutchainto = b;
  b->nocuton = true;
  b->lead.edit().litype = leadnone;
  b->data.xleadstart = 190;
  const Lines p = write();
  EXPECT_EQ(count(p, "M07"), 1);
  EXPECT_EQ(count(p, "M08"), 1);
  const int chain = indexof(p, "G01 X100.0 Y90.0");
  ASSERT_GT(chain, 0);
  EXPECT_EQ(p[static_cast<std::size_t>(chain) + 1], "G01 X190.0 Y90.0");
  EXPECT_EQ(p[static_cast<std::size_t>(chain) + 2], "G01 X190.0 Y125.0");
  EXPECT_TRUE(b->used);
}

TEST_F(CncJob, ScrapCutsGoNearestFirstAfterTheHomeMove) {
  square(100, 100, 50, 1);
  for (double x : {500.0, 50.0, 300.0}) {
    textptr s = testing_chains_contour({line(x, 0, x, 400)}, ptopen);
    s->process = scrapcut;
    s->leadinstartx = x;
    s->leadinstarty = 0;
  }
  const Lines p = write();
  const int home = indexof(p, "G00 X0.0 Y0.0");
  const int first = indexof(p, "G00 X50.0 Y0.0");
  const int second = indexof(p, "G00 X300.0 Y0.0");
  const int third = indexof(p, "G00 X500.0 Y0.0");
  EXPECT_TRUE(home > 0 && first > home && second > first && third > second) << home << first << second << third;
  EXPECT_EQ(p[static_cast<std::size_t>(third) + 2], "G01 X500.0 Y400.0");
}

TEST_F(CncJob, APrePierceProgramHoldsOnlyItsShapesAndEndsAtHome) {
  square(100, 100, 50, 1);
  textptr pp = square(300, 100, 20, 2);
  pp->lead.edit().prepierce = true;
  pp->active = true;
  textptr s = testing_chains_contour({line(50, 0, 50, 400)}, ptopen);
  s->process = scrapcut;
  makecncfiles(folder_ + "job");
  const Lines first = read(folder_ + "job-1.cnc");
  const Lines second = read(folder_ + "job-2.cnc");
  platform::DeleteFile(folder_ + "job-1.cnc");
  platform::DeleteFile(folder_ + "job-2.cnc");
  EXPECT_EQ(count(first, "G00 X290.0 Y110.0"), 1);
  EXPECT_EQ(count(first, "G00 X90.0 Y125.0"), 0);
  EXPECT_EQ(count(first, "G00 X50.0 Y0.0"), 0);
  EXPECT_EQ(first[first.size() - 3], "G00 X0.0 Y0.0");
  EXPECT_EQ(count(second, "G00 X290.0 Y110.0"), 0);
  EXPECT_EQ(count(second, "G00 X90.0 Y125.0"), 1);
  EXPECT_EQ(count(second, "G00 X50.0 Y0.0"), 1);
}

TEST_F(CncJob, SpeedWordsRideOnTheNextMoveWhenOnline) {
  onlinespeed = true;
  square(100, 100, 50, 1);
  const Lines p = write();
  for (const std::string& l : p) EXPECT_FALSE(!l.empty() && l.front() == 'F') << l;
  EXPECT_EQ(count(p, "G01 X100.0 Y125.0F2000.0"), 1);
}

TEST_F(CncJob, SpeedsFollowColoursPercentagesAndArcRadii) {
  struct Case {
    const char* caption;
    nctype dialect;
    double speedpct;
    int colour;
    bool dynamic;
    Lines expected;  // the speed words in order
  };
  const std::vector<Case> cases = {
      {"full speed", wadrabs, 100, 0, false, {"F1000.0"}},
      {"half speed", wadrabs, 50, 0, false, {"F1000.0", "F500.0"}},
      {"techserv ignores the percentage", techserv, 50, 0, false, {"F1000.0"}},
      {"65 percent colour", wadrabs, 100, 0x00A000, false, {"F1000.0", "F650.0"}},
      {"small arcs at half speed", wadrabs, 100, 0, true, {"F1000.0", "F500.0"}},
      {"techserv writes no reduced speed", techserv, 100, 0, true, {"F1000.0"}},
      {"mvc speeds in tenths", mvc, 100, 0, false, {"F100.0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    dispose_all();
    machinetype = c.dialect;
    w_.set_checked(WinCheck::UseDynSpeed, c.dynamic);
    textptr h = hole(150, 150, 20, 1, nullptr);
    h->lead.edit().speedpct = c.speedpct;
    h->lead.edit().speed50radius = 25;
    h->lead.edit().speed85radius = 100;
    h->data.chain->data.color = c.colour;
    h->data.chain->next->data.color = c.colour;
    Lines speeds;
    for (const std::string& l : write())
      if (!l.empty() && l[0] == 'F') speeds.push_back(l);
    EXPECT_EQ(speeds, c.expected);
  }
}

TEST_F(CncJob, TwoArcsBelowAndAboveTheRadiusStayAtHalfSpeed) {
  w_.set_checked(WinCheck::UseDynSpeed, true);
  textptr h = testing_chains_contour({arc(150, 150, 10, 0, 180, CCW), arc(160, 150, 20, 180, 0, CCW),
                                      line(180, 150, 160, 150)},
                                     ptinside);
  h->cutnr = 1;
  h->lead.edit().path = ptinside;
  h->lead.edit().defaultspeed = 1000;
  h->lead.edit().speedpct = 100;
  h->lead.edit().litype = leadnone;
  h->lead.edit().lotype = leadnone;
  h->lead.edit().speed50radius = 15;
  h->data.xli = h->data.xlo = 160;
  h->data.yli = h->data.ylo = 150;
  const Lines p = write();
  const int small = indexof(p, "G03 X140.0 Y150.0 I-10.0 J0.0");
  ASSERT_GT(small, 0);
  EXPECT_EQ(p[static_cast<std::size_t>(small) - 2], "F500.0");
  EXPECT_EQ(p[static_cast<std::size_t>(small) + 1], "G03 X180.0 Y150.0 I20.0 J0.0");
  EXPECT_EQ(p[static_cast<std::size_t>(small) + 2], "F1000.0");
}

TEST_F(CncJob, AnOvercutGoesRoundToTheLeadInAndOnToTheLeadOut) {
  textptr t = square(100, 100, 100, 1);
  t->lead.edit().overcut = 5;
  t->data.ylo = 155;
  const std::vector<testing_cnc::Move> moves = testing_cnc::gcode_moves(write());
  std::vector<std::pair<double, double>> cut;
  for (const auto& m : moves)
    if (m.kind == 1) cut.emplace_back(m.x, m.y);
  const std::vector<std::pair<double, double>> expected = {{100, 150}, {100, 155}, {100, 200}, {200, 200},
                                                           {200, 100}, {100, 100}, {100, 150}, {100, 155},
                                                           {95, 155}};
  EXPECT_EQ(cut, expected);
}

// A lead-out point that did not follow a change of overcut made the walk go round a second time
// to reach it (a positive overcut, the point left at the lead-in point), or end there after a
// few millimetres (no overcut, the point left one old overcut on): a contour is cut once round
// plus its overcut, never more and never less.
TEST_F(CncJob, ALeadOutPointLeftBehindStillGivesOneRound) {
  const struct {
    const char* caption;
    double overcut, ylo, cut;  // cut: lead-in 10, the ring 400, the overcut, lead-out 5
  } cases[] = {
      {"overcut 5, lead-out point where it belongs", 5, 155, 420},
      {"overcut 5, lead-out point left at the lead-in point", 5, 150, 415},
      {"no overcut, lead-out point left 5 on", 0, 155, 415},
      {"overcut -5, lead-out point 5 back", -5, 145, 405},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    dispose_all();
    textptr t = square(100, 100, 100, 1);
    t->lead.edit().overcut = c.overcut;
    t->data.ylo = c.ylo;
    double cut = 0, x = 0, y = 0;
    for (const auto& m : testing_cnc::gcode_moves(write())) {
      if (m.kind != 0) cut += std::hypot(m.x - x, m.y - y);
      x = m.x;
      y = m.y;
    }
    EXPECT_NEAR(cut, c.cut, 1e-6);
  }
}

// A circle split at its lead-in point and at its lead-out point one overcut on leaves an arc of
// nearly a whole circle whose ends lie 0.5 apart. Rounded to tenths, its ends no longer lie at
// one distance from its centre, and LinuxCNC moves the centre onto the line between them: the
// hole came out 0.25 off. In a dialect of tenths the arc is written as its two halves; in a fine
// dialect, where the shift is far below a hundredth, it stays whole.
TEST_F(CncJob, ANearlyWholeCircleIsWrittenInHalvesWhereRoundingWouldMoveIt) {
  const struct {
    nctype dialect;
    int arcs;  // of the hole: the overcut's piece, the rest of the circle (in one or two), the overcut
  } cases[] = {{Komatsu, 4}, {wadrabs, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.dialect));
    dispose_all();
    machinetype = c.dialect;
    textptr h = hole(60, 50, 5.6, 1, nullptr);
    h->lead.edit().overcut = 0.5;
    const double a = 0.5 / 5.6;  // radians along the circle
    h->data.xlo = 60 + 5.6 * std::cos(a);
    h->data.ylo = 50 + 5.6 * std::sin(a);
    int arcs = 0;
    for (const std::string& l : write()) arcs += l.starts_with("G03");
    EXPECT_EQ(arcs, c.arcs);
  }
}

// Regression (issue 41): the writer's store of rounded positions outlived its program and, once
// the dialect changed, could answer from a slot of the dialect before: the nearly whole circle
// below got the centre offset J49.9495 (tenths read as ten-thousandths) for J-0.4993.
TEST_F(CncJob, AProgramDoesNotDependOnTheProgramWrittenBefore) {
  const auto program = [this](nctype dialect) {
    dispose_all();
    machinetype = dialect;
    textptr h = hole(60, 50, 5.6, 1, nullptr);
    h->lead.edit().overcut = 0.5;
    const double a = 0.5 / 5.6;
    h->data.xlo = 60 + 5.6 * std::cos(a);
    h->data.ylo = 50 + 5.6 * std::sin(a);
    return write();
  };
  const nctype dialects[] = {burnyessiinc, nc500inc, koikeinc, burnywadrinc, steeltailor, zinser920,
                             Komatsu,      wadrmark, steeltailorII, mvc,    techserv,    wadrabs};
  for (nctype b : dialects) {
    const Lines alone = program(b);
    for (nctype a : dialects) {
      SCOPED_TRACE(std::to_string(static_cast<int>(a)) + " before " + std::to_string(static_cast<int>(b)));
      program(a);
      EXPECT_EQ(program(b), alone);
    }
  }
}

TEST_F(CncJob, ARingThroughItsLeadInPointTwiceIsCutWhole) {
  // Regression (issue 31): the walk stopped the first time it came back to the lead-out point,
  // so a ring that touches itself there (cells drawn as one outline) lost its second half.
  textptr t = testing_chains_contour({line(0, 0, 0, 50), line(0, 50, 50, 50), line(50, 50, 50, 100),
                                      line(50, 100, 100, 100), line(100, 100, 100, 50), line(100, 50, 50, 50),
                                      line(50, 50, 50, 0), line(50, 0, 0, 0)},
                                     ptoutside);
  t->cutnr = 1;
  t->lead.edit().path = ptoutside;
  t->lead.edit().defaultspeed = 1000;
  t->lead.edit().litype = leadnone;
  t->lead.edit().lotype = leadnone;
  t->data.xli = t->data.xlo = 50;
  t->data.yli = t->data.ylo = 50;
  int feeds = 0;
  for (const auto& m : testing_cnc::gcode_moves(write())) feeds += m.kind == 1;
  EXPECT_EQ(feeds, 8);
}

TEST_F(CncJob, LeadKindsStartWhereTheirGeometrySays) {
  struct Case {
    const char* caption;
    leadtypes kind;
    double x, y;  // lead start
  };
  // The hole about (150, 150), radius 20, lead-in at (170, 150), towards the material at 0 deg.
  const std::vector<Case> cases = {
      {"none", leadnone, 170, 150},
      {"line", leadline, 160, 150},
      {"arc", leadarc, 160, 140},
      {"arc and line", leadarcline, 160, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    dispose_all();
    textptr h = hole(150, 150, 20, 1, nullptr);
    h->lead.edit().litype = c.kind;
    h->lead.edit().lilinelen = 10;
    h->lead.edit().liarcradius = 10;
    h->lead.edit().liarcang = 90;
    h->lead.edit().lilineang = 90;
    const std::vector<testing_cnc::Move> moves = testing_cnc::gcode_moves(write());
    ASSERT_FALSE(moves.empty());
    EXPECT_NEAR(moves[0].x, c.x, 1e-4);
    EXPECT_NEAR(moves[0].y, c.y, 1e-4);
    EXPECT_NEAR(h->data.xleadstart, c.x, 1e-9);
  }
}

TEST_F(CncJob, LeadOutKindsEndWhereTheirGeometrySays) {
  struct Case {
    const char* caption;
    leadtypes kind;
    double overcut;
    const char* last;  // the last move before the cut-off word
  };
  const std::vector<Case> cases = {
      {"line", leadline, 0, "G01 X95.0 Y150.0"},
      {"arc", leadarc, 0, "G03 X95.0 Y155.0 I-5.0 J0.0"},
      {"arc and line writes no move", leadarcline, 0, "G01 X100.0 Y150.0"},
      {"a negative overcut writes no lead-out move", leadarc, -1, "G01 X100.0 Y150.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    dispose_all();
    textptr t = square(100, 100, 100, 1);
    t->lead.edit().lotype = c.kind;
    t->lead.edit().loarcradius = 5;
    t->lead.edit().loarcang = 90;
    t->lead.edit().overcut = c.overcut;
    const Lines p = write();
    const int off = indexof(p, "M08");
    ASSERT_GT(off, 0);
    EXPECT_EQ(p[static_cast<std::size_t>(off) - 1], c.last);
  }
}

// issue 55: a hole the kerf took to nothing was written as arcs of no radius ("G03 X0.0 Y0.0
// I0.0 J0.0"), which a controller refuses, and with them the whole program. No program holds a
// cutting move that goes nowhere in the program's own numbers, nor an arc of no radius, and an arc
// too short for them never turns into a full circle.
TEST_F(CncJob, NoCuttingMoveGoesNowhere) {
  const double x0 = 100, y0 = 100, s = 100;
  struct Case {
    const char* caption;
    std::vector<chaindata> ring;  // a part outline, clockwise from the middle of its left side
    int runs;                     // torch-on runs: the part, and the hole when it is cut
    bool collapsedhole = false;
    leadtypes leadin = leadline;
    double leadlength = 10;
  };
  const std::vector<chaindata> square = {line(x0, y0 + s / 2, x0, y0 + s), line(x0, y0 + s, x0 + s, y0 + s),
                                         line(x0 + s, y0 + s, x0 + s, y0), line(x0 + s, y0, x0, y0),
                                         line(x0, y0, x0, y0 + s / 2)};
  // The top side with an element of no length in it, a corner rounded with an arc of radius 0.03
  // (no radius in tenths), and an arc of radius 20 whose ends lie 0.02 apart (one tenth).
  std::vector<chaindata> empty = square, corner = square, flat = square;
  empty.insert(empty.begin() + 1, line(x0, y0 + s, x0, y0 + s));
  const double r = 0.03;
  corner[1] = line(x0, y0 + s, x0 + s - r, y0 + s);
  corner[2] = line(x0 + s, y0 + s - r, x0 + s, y0);
  corner.insert(corner.begin() + 2, arc(x0 + s - r, y0 + s - r, r, 90, 0, CW));
  const double a = 0.02 / 20 * 180 / std::numbers::pi;  // the sweep, in degrees
  const chaindata bump = arc(x0 + s / 2, y0 + s - 20, 20, 90, 90 - a, CW);
  flat[1] = line(x0, y0 + s, bump.xbeg, bump.ybeg);
  flat.insert(flat.begin() + 2, bump);
  flat.insert(flat.begin() + 3, line(bump.xend, bump.yend, x0 + s, y0 + s));
  const Case cases[] = {
      {"a hole the kerf took to nothing", square, 1, true},
      {"a lead-in of no length", square, 1, false, leadline, 0},
      {"a lead-in arc of no sweep", square, 1, false, leadarc, 5},
      {"an element of no length in the path", empty, 1},
      {"an arc of no radius in tenths", corner, 1},
      {"an arc whose ends round to one point in tenths", flat, 1},
  };
  const std::pair<nctype, const char*> forms[] = {
      {wadrabs, "absolute"}, {burnywadrinc, "incremental"}, {koikeinc, "tenths"}};
  for (const auto& [form, name] : forms) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.caption) + ", " + name);
      dispose_all();
      machinetype = form;
      textptr part = testing_chains_contour(c.ring, ptoutside);
      part->cutnr = 2;
      leadtype& l = part->lead.edit();
      l.path = ptoutside;
      l.defaultspeed = 2000.0;
      l.speedpct = 100.0;
      l.litype = c.leadin;
      l.lilinelen = c.leadlength;
      l.liarcradius = c.leadlength;
      l.liarcang = 0;  // a lead arc sweeps nothing
      l.lilineang = 90.0;
      l.lotype = leadnone;
      part->data.xli = part->data.xlo = x0;
      part->data.yli = part->data.ylo = y0 + s / 2;
      if (c.collapsedhole) {
        textptr h = hole(x0 + s / 2, y0 + s / 2, 0.0, 1, part);
        for (chainptr e = h->data.chain;; e = e->next) {
          e->data.warning = true;  // as the kerf leaves a circle it took to nothing
          if (e->next == h->data.chain) break;
        }
        ASSERT_TRUE(kerf_collapsed(h));
      }
      const Lines p = write();
      EXPECT_EQ(count(p, "M07"), c.runs);
      const std::vector<testing_cnc::Move> moves = testing_cnc::gcode_moves(p);
      std::size_t k = 0;
      double x = 0, y = 0;
      for (const std::string& line : p) {
        if (line.size() < 3 || line[0] != 'G' || line[1] != '0' || line[2] > '3') continue;
        const testing_cnc::Move& m = moves[k++];
        if (m.kind != 0) {
          EXPECT_FALSE(m.x == x && m.y == y) << "a move to where the torch is: " << line;
          if (m.kind >= 2) {
            EXPECT_FALSE(line.find(" I0.0 J0.0") != std::string::npos || line.find(" I+0 J+0") != std::string::npos)
                << "an arc of no radius: " << line;
          }
        }
        x = m.x;
        y = m.y;
      }
    }
  }
}

TEST_F(CncJob, IncrementalMovesAddUpToTheRoundedEndPoint) {
  // Regression (issue 31): each move rounded on its own let the errors add up.
  machinetype = burnyessiinc;
  post.xprefix = post.yprefix = post.iprefix = post.jprefix = " ";
  for (int i = 0; i < 6; ++i) square(10.04 + 33.33 * i, 10.06 + 0.07 * i, 20.03, i + 1);
  const Lines p = write();
  long sx = 0, sy = 0;
  for (const std::string& l : p) {
    if (l.rfind("G0", 0) != 0) continue;
    std::vector<long> v;
    for (std::size_t at = l.find(' '); at != std::string::npos; at = l.find(' ', at + 1))
      v.push_back(static_cast<long>(testing_cnc::number_at(l.substr(at + 1))));
    ASSERT_GE(v.size(), 2U) << l;
    sx += v[0];
    sy += v[1];
  }
  EXPECT_EQ(sx, 0);
  EXPECT_EQ(sy, 0);
}

TEST_F(CncJob, EveryNumberIsDividedByTheScaleOnce) {
  // Regression (issue 31): incremental moves and arc centres were divided by the scale twice.
  // The same job at scale 1 and 2: the program's words stay, every number of a move (X, Y, I, J)
  // and of a speed halves, within one step of the dialect's resolution in written units.
  struct Case {
    const char* caption;
    nctype dialect;
    double unit;  // one resolution step as written
  };
  const std::vector<Case> cases = {{"four decimals, incremental", burnywadrinc, 0.0001},
                                   {"tenths, incremental", burnyessiinc, 1.0},
                                   {"four decimals, absolute", wadrabs, 0.0001}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    dispose_all();
    textptr part = square(100.03, 100.07, 100, 2);
    hole(150.05, 150.01, 20, 1, part);
    machinetype = c.dialect;
    scale = 1.0;
    const Lines whole = write();
    dispose_all();
    part = square(100.03, 100.07, 100, 2);
    hole(150.05, 150.01, 20, 1, part);
    scale = 2.0;
    const Lines half = write();
    ASSERT_EQ(whole.size(), half.size());
    int numbers = 0;
    const std::regex number("([XYIJF])([-+]?[0-9.]+)");
    for (std::size_t i = 0; i < whole.size(); ++i) {
      const std::string& a = whole[i];
      const std::string& b = half[i];
      const bool scaled = a.rfind('F', 0) == 0 || (a.size() > 2 && a.rfind("G0", 0) == 0 && a[2] <= '3');
      if (!scaled) {
        EXPECT_EQ(a, b);
        continue;
      }
      EXPECT_EQ(std::regex_replace(a, number, "$1"), std::regex_replace(b, number, "$1")) << a << " / " << b;
      std::vector<double> va, vb;
      for (std::sregex_iterator m(a.begin(), a.end(), number), e; m != e; ++m)
        va.push_back(testing_cnc::number_at((*m)[2]));
      for (std::sregex_iterator m(b.begin(), b.end(), number), e; m != e; ++m)
        vb.push_back(testing_cnc::number_at((*m)[2]));
      ASSERT_EQ(va.size(), vb.size()) << a << " / " << b;
      for (std::size_t k = 0; k < va.size(); ++k, ++numbers) EXPECT_NEAR(vb[k], va[k] / 2, c.unit * 1.0001) << a << " / " << b;
    }
    EXPECT_GT(numbers, 20);
  }
}

TEST_F(CncJob, NoBareSpeedNumberWithoutSpeedWords) {
  // Regression (issue 31): a word-address controller reads a bare number as a move.
  post.speedprefix.clear();
  post.speedvalprefix.clear();
  square(100, 100, 50, 1);
  for (const std::string& l : write()) EXPECT_NE(l, "2000.0");
}

TEST_F(CncJob, TechnologyMarkersTakeTheRowsValues) {
  tecdata = {"Steel", "Plasma", "10", "2,5"};
  post.beginoffile = "(<#0> <#1>)|G04 X<#3> <#3>|(<#12>)";
  const Lines p = write();
  EXPECT_EQ(p[0], "(Steel Plasma)");
  EXPECT_EQ(p[1], "G04 X2.5 2.5");
  // Regression (issue 31): a field the row lacks is left and reported, never a range error.
  EXPECT_EQ(p[2], "(<#12>)");
  EXPECT_NE(w_.caption(WinLabel::Status).find("<#12>"), std::string::npos);
}

TEST_F(CncJob, AMarkerThatIsNoNumberSavesNothing) {
  tecdata = {"Steel"};
  post.beginoffile = "(<#x>)";
  EXPECT_THROW(makecnc(file(), false), EConvertError);
  EXPECT_FALSE(platform::FileExists(file()));
  post.beginoffile = "(<#0)";
  EXPECT_THROW(makecnc(file(), false), EConvertError);
}

TEST_F(CncJob, EveryBorderIsRebuiltFromTheRingItHadBeforeTheProgram) {
  // The borders are rebuilt as each contour comes to be written, and the rest after the cut
  // order: written or not, each must be the zero-spacing border of the ring as it stood before.
  textptr part = square(100, 100, 50, 1);
  hole(125, 125, 10, 2, part);
  textptr mark = hole(300, 125, 10, 3, nullptr);
  mark->lead.edit().centrummark = true;
  textptr a = square(400, 100, 50, 4);
  textptr b = square(500, 100, 50, 0);  // reached only along the chain cut of a
  a->nocutoff = true;
  a->leadoutchain = {{400, 125, 400, 90}, {400, 90, 490, 90}, {490, 90, 490, 125}};
  a->leadoutchainto = b;
  b->nocuton = true;
  textptr idle = square(100, 300, 50, 5);
  idle->process = noprocess;
  square(200, 300, 50, 0);  // no cut number
  textptr pp = square(300, 300, 20, 6);
  pp->lead.edit().prepierce = true;
  textptr s = testing_chains_contour({line(50, 0, 50, 400)}, ptopen);
  s->process = scrapcut;
  std::vector<std::pair<textptr, TPolygon2D>> expected;
  for (textptr t = texthead; t != nullptr; t = t->next) {
    expected.emplace_back(t, makeborder(t->data.chain));
    t->border = {{0, 0}, {1, 1}, {2, 0}};  // left from an earlier spacing
  }
  write();
  for (const auto& [t, border] : expected) {
    SCOPED_TRACE(::testing::Message() << "cut number " << t->cutnr << ", kind " << t->ctype);
    ASSERT_EQ(t->border.size(), border.size());
    for (std::size_t i = 0; i < border.size(); ++i) {
      EXPECT_EQ(t->border[i].x, border[i].x);
      EXPECT_EQ(t->border[i].y, border[i].y);
    }
  }
  EXPECT_TRUE(b->used);
  EXPECT_FALSE(pp->used);
}

TEST_F(CncJob, TheLineBufferHoldsTheProgramAsSaved) {
  textptr part = square(100, 100, 50, 1);
  hole(125, 125, 10, 2, part);
  const Lines p = write();
  const platform::TStrings& memo = w_.lines(WinMemo::IOmemo);
  EXPECT_EQ(memo.GetText(), platform::ReadAllBytes(file()));
  EXPECT_EQ(memo.Items(), p);
}

TEST_F(CncJob, AnUnwritablePathLeavesNoProgram) {
  // Regression (issue 31): a half-written program must never look complete.
  square(100, 100, 50, 1);
  const std::string bad = folder_ + "no such folder/job.cnc";
  try {
    makecnc(bad, false);
    FAIL() << "no error";
  } catch (const platform::EFCreateError& e) {
    EXPECT_NE(std::string(e.what()).find(bad), std::string::npos);
  }
  EXPECT_FALSE(platform::FileExists(bad));
  EXPECT_EQ(partdist, 0.0);
  EXPECT_EQ(w_.lines(WinMemo::IOmemo).Get(0), "%");  // the line buffer holds the program all the same
  // An existing program is replaced whole.
  write();
  const std::string before = platform::ReadAllBytes(file());
  post.beginoffile = "(<#x>)";
  tecdata = {"a"};
  EXPECT_THROW(makecnc(file(), false), EConvertError);
  EXPECT_EQ(platform::ReadAllBytes(file()), before);
}

}  // namespace
}  // namespace kestrane
