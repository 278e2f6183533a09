// Collision of parts, bounce-back and the copy commands.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <set>
#include <string>

#include "../model/DxfTestSupport.h"
#include "ChainsFixture.h"
#include "PartsFixture.h"
#include "cam/KestraneMain_internal.h"
#include "model/KestraneTool_Dxf_internal.h"

using namespace kestrane;
using namespace kestrane::testing_parts;

namespace {

class Collision : public PartsTest {
 protected:
  // A selection record of t as the copy command makes it.
  static seltypeptr record_of(textptr t) {
    AddSelPtr(t->cirx, t->ciry, t->bounceradius, t->border);
    return selhead;
  }
};

int list_size() {
  int n = 0;
  for (textptr p = texthead; p != nullptr; p = p->next) ++n;
  return n;
}

textptr only_selected() { return tselected.size() == 1 ? tselected.front() : nullptr; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// The collision test

TEST_F(Collision, APartInAHoleDoesNotCollideOneOverTheHoleEdgeDoes) {
  textptr outer = part(0, 0, 300, 300);
  hole(100, 100, 100, 100, outer);  // bump border 105 .. 195
  textptr inside = part(130, 130, 40, 40);
  textptr across = part(185, 130, 40, 40);  // over the hole's edge, clear of `inside`
  EXPECT_FALSE(PartsColliding(record_of(inside), outer));
  EXPECT_TRUE(PartsColliding(record_of(across), outer));
  EXPECT_FALSE(bouncebackpart(inside, false));
  EXPECT_TRUE(bouncebackpart(across, true));
  // The part with the hole moved over the small part: the small part sits in its hole.
  EXPECT_FALSE(internal::parts_collide(outer, inside));
  EXPECT_TRUE(internal::parts_collide(outer, across));
}

TEST_F(Collision, BumpBordersTouchingCollide) {
  textptr a = part(0, 0, 100, 50);
  textptr b = part(110, 0, 100, 50);  // bump borders meet at x = 105
  textptr c = part(110.01, 100, 100, 50);
  EXPECT_TRUE(internal::parts_collide(a, b));
  EXPECT_FALSE(internal::parts_collide(a, c));
}

// Regression (issue 15): with `partdist` above 10 the proximity circles (5 beyond the box) let
// parts pass that were closer than `partdist`.
TEST_F(Collision, ALargeBumpDistanceIsNotCutShortByTheCircles) {
  partdist = 30;
  textptr a = part(0, 0, 100, 100);
  // Corner to corner, 20 apart along the diagonal: the circles (radius 70.7 + 5) stay apart.
  const double step = 100 + 20 / std::sqrt(2.0);
  textptr b = part(step, step, 100, 100);
  textptr c = part(-step - 20, step + 20, 100, 100);  // farther: 48 apart along the diagonal
  EXPECT_TRUE(internal::parts_collide(a, b));
  EXPECT_TRUE(PartsColliding(record_of(a), b));
  EXPECT_FALSE(internal::parts_collide(a, c));
  select(a);
  EXPECT_TRUE(bounceback());
}

// Regression (issue 15): a small part lying wholly under a larger one, no edges crossing, was
// taken as clear because only the moving polygon's first point was tested.
TEST_F(Collision, APartWhollyUnderTheMovingOneCollides) {
  textptr big = part(0, 0, 300, 300);
  textptr small = part(100, 100, 20, 20);
  EXPECT_TRUE(internal::parts_collide(big, small));
  EXPECT_TRUE(PartsColliding(record_of(big), small));
}

TEST_F(Collision, FindCollidingPartsSkipsSelectedPartsAndHolesException) {
  textptr outer = part(0, 0, 300, 300);
  hole(100, 100, 100, 100, outer);
  textptr inside = part(130, 130, 40, 40);
  select(inside);
  record_of(inside);
  seltypeptr s = nullptr;
  textptr p = nullptr;
  // Only the hole exception keeps it clear: the pair is left in the out-parameters.
  EXPECT_FALSE(FindCollidingParts(s, p));
  EXPECT_EQ(s, selhead);
  EXPECT_EQ(p, outer);
  textptr other = part(150, 150, 40, 40);
  EXPECT_TRUE(FindCollidingParts(s, p));
  EXPECT_EQ(p, other);
  select(other);
  EXPECT_FALSE(FindCollidingParts(s, p));
}

TEST_F(Collision, BouncebackOnlyWhileEnabled) {
  textptr plate = plate_of(1000, 500);
  textptr a = part(100, 100, 100, 50);
  textptr b = part(150, 120, 100, 50);
  bouncebackenabled = false;
  EXPECT_FALSE(bouncebackpart(a, false));
  select(a);
  EXPECT_FALSE(bounceback());
  bouncebackenabled = true;
  EXPECT_TRUE(bouncebackpart(a, false));
  EXPECT_TRUE(bounceback());
  // A part crossing the plate's inward bump border bounces; the plate is no part for bouncebackpart.
  unselectall();
  textptr edge = part(2, 300, 50, 50);
  select(edge);
  EXPECT_TRUE(bounceback());
  EXPECT_FALSE(bouncebackpart(edge, false));
  unselectall();
  EXPECT_FALSE(bounceback());  // nothing selected
  (void)plate;
  (void)b;
}

// A part's own pre-pierce shapes (its own and its holes') are no obstacle to it; a part lying in
// its hole is one once it overlaps the part's material.
// Regression (issue 15): a dragged part never bounced off a part lying in one of its holes, and
// a selection bounced off its own pre-pierce shape.
TEST_F(Collision, OwnShapesAreNoObstaclePartsInTheHoleAre) {
  textptr outer = part(0, 0, 300, 300);
  textptr h = hole(100, 100, 100, 100, outer);
  textptr shape = part(-8, 150, 6, 6, outer);  // crosses the outline's bump border
  shape->lead.edit().prepierce = true;
  textptr holeshape = part(102, 150, 6, 6, h);  // crosses the hole's bump border
  holeshape->lead.edit().prepierce = true;
  textptr inside = part(130, 130, 40, 40, h);
  EXPECT_FALSE(bouncebackpart(outer, false));
  select(outer);
  EXPECT_FALSE(bounceback());
  offset_textptr(outer, 60, 0);  // the hole's edge now runs across the small part
  EXPECT_TRUE(bouncebackpart(outer, false));
  (void)inside;
}

// ---------------------------------------------------------------------------------------------
// Copying

TEST_F(Collision, CopyAlongXLandsJustClearAndCountsOnce) {
  struct Case {
    const char* caption;
    bool plus;
    bool alongx;
    double clear;  // distance along the axis from which the copy's bump border is clear
  };
  const Case cases[] = {{"+X", true, true, 110}, {"-X", false, true, 110}, {"+Y", true, false, 60}, {"-Y", false, false, 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    plate_of(2000, 1000);
    textptr a = part(500, 500, 100, 50);
    a->id = "A";
    a->active = true;
    a->cutnr = 7;
    w.partsused["A"] = 1;
    w.set_checked(WinCheck::CopyXplus, c.plus);
    w.set_checked(WinCheck::CopyYplus, c.plus);
    select(a);
    if (c.alongx) {
      copypartsx();
    } else {
      copypartsy();
    }
    textptr copy = only_selected();
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, a);
    const double along = c.alongx ? copy->minx - a->minx : copy->miny - a->miny;
    const double across = c.alongx ? copy->miny - a->miny : copy->minx - a->minx;
    // Just clear, at most the last step of 1.5 beyond.
    EXPECT_EQ(along > 0, c.plus);
    EXPECT_GT(std::fabs(along), c.clear);
    EXPECT_LE(std::fabs(along), c.clear + 1.5);
    EXPECT_EQ(across, 0);
    EXPECT_EQ(copy->cutnr, 0);
    EXPECT_TRUE(copy->active);
    EXPECT_EQ(w.partsused["A"], 2);
    EXPECT_EQ(selhead, nullptr);
    EXPECT_FALSE(internal::parts_collide(copy, a));
    unselectall();
    dispose_all();
  }
}

TEST_F(Collision, CopyingTwoPartsKeepsTheirRelativePosition) {
  plate_of(3000, 1000);
  textptr a = part(100, 100, 100, 50);
  textptr b = part(100, 300, 60, 60);
  w.set_checked(WinCheck::CopyXplus, true);
  select(a);
  select(b);
  copypartsx();
  ASSERT_EQ(tselected.size(), 2u);
  textptr ca = tselected[0]->miny < 200 ? tselected[0] : tselected[1];
  textptr cb = ca == tselected[0] ? tselected[1] : tselected[0];
  EXPECT_DOUBLE_EQ(ca->minx - a->minx, cb->minx - b->minx);
  EXPECT_DOUBLE_EQ(cb->miny - ca->miny, b->miny - a->miny);
  EXPECT_GT(ca->minx - a->minx, 110);
  EXPECT_FALSE(selected(a));
  EXPECT_FALSE(selected(b));
}

TEST_F(Collision, CopyTakesTheHoleAndItsPrepierceShape) {
  plate_of(3000, 1000);
  textptr a = part(100, 100, 100, 100);
  textptr h = hole(130, 130, 40, 40, a);
  textptr pp = part(140, 140, 5, 5, h);  // the hole's pre-pierce shape
  pp->lead.edit().prepierce = true;
  textptr other = part(100, 500, 10, 10);
  a->nocuton = true;
  h->nocutoff = true;
  h->leadoutchainto = other;
  h->leadoutchain.push_back({});
  w.set_checked(WinCheck::CopyXplus, true);
  const int before = list_size();
  select(a);
  copypartsx();
  EXPECT_EQ(list_size(), before + 3);
  textptr copy = only_selected();
  ASSERT_NE(copy, nullptr);
  EXPECT_FALSE(copy->nocuton);
  int holes = 0, shapes = 0;
  textptr copiedhole = nullptr;
  for (textptr t = texthead; t != nullptr; t = t->next) {
    if (t->parent != copy || t->ctype != ptinside) continue;
    ++holes;
    copiedhole = t;
    EXPECT_FALSE(selected(t));
    EXPECT_EQ(t->cutnr, 0);
    EXPECT_EQ(t->minx - copy->minx, 30);  // moved with the copy
    EXPECT_EQ(t->leadoutchainto, nullptr);  // no chain-cut link to the original's neighbour
    EXPECT_TRUE(t->leadoutchain.empty());
  }
  ASSERT_EQ(holes, 1);
  // The hole's shape serves the copied hole, not the part: rebuilt with that hole's lead.
  for (textptr t = texthead; t != nullptr; t = t->next) {
    if (!t->lead->prepierce || t == pp) continue;
    ++shapes;
    EXPECT_EQ(t->parent, copiedhole);
    EXPECT_FALSE(selected(t));
    EXPECT_EQ(t->minx - copy->minx, 40);
  }
  EXPECT_EQ(shapes, 1);
  EXPECT_NE(copy->data.chain, a->data.chain);
  EXPECT_EQ(ring_data(copy->data.chain).size(), 4u);
}

// Regression (issue 15): a copy of a part lying off the plate was counted when made and again
// when the push brought it onto the plate.
TEST_F(Collision, CopyOfAPartOffThePlateCountsOnceWhenItLandsOnIt) {
  plate_of(2000, 1000);
  textptr a = part(-50, 100, 100, 50);  // sticks out on the left
  a->id = "A";
  a->active = false;
  w.set_checked(WinCheck::CopyXplus, true);
  select(a);
  copypartsx();
  textptr copy = only_selected();
  ASSERT_NE(copy, nullptr);
  EXPECT_GT(copy->minx, 0);
  EXPECT_TRUE(copy->active);
  EXPECT_EQ(w.partsused["A"], 1);
}

// Regression (issue 15): with no step to push by, the copies stayed on top of their originals.
TEST_F(Collision, ACopyThatCannotBePlacedLeavesTheJobAsItWas) {
  struct Case {
    const char* caption;
    double partdist;
    bool emptyborder;
    const char* status;
  };
  const Case cases[] = {{"no bump distance", 0.0, false, kCopyNoRoom},
                        {"steps of 1 at most", 1.0 / 3.0, false, kCopyNoRoom},
                        {"a part without size", 10.0, true, kCopyNoSize}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    partdist = c.partdist;
    plate_of(2000, 1000);
    textptr a = part(500, 500, 100, 50);
    a->id = "A";
    a->active = true;
    w.partsused["A"] = 1;
    if (c.emptyborder) a->border.clear();
    w.set_caption(WinLabel::Status, "");
    select(a);
    const int before = list_size();
    copypartsx();
    EXPECT_EQ(list_size(), before);
    EXPECT_EQ(only_selected(), a);
    EXPECT_EQ(w.partsused["A"], 1);
    EXPECT_EQ(w.caption(WinLabel::Status), c.status);
    EXPECT_EQ(selhead, nullptr);
    EXPECT_FALSE(copypartactive);
    unselectall();
    dispose_all();
  }
}

// A part of absurd size: the push gives up after its move limit instead of running for ever.
TEST_F(Collision, APartTooLargeToPassEndsCleanly) {
  plate_of(2000, 1000);
  textptr wall = part(0, 0, 1e9, 50);
  textptr a = part(500, 10, 10, 10);
  (void)wall;
  w.set_checked(WinCheck::CopyXplus, true);
  select(a);
  const int before = list_size();
  copypartsx();
  EXPECT_EQ(list_size(), before);
  EXPECT_EQ(only_selected(), a);
  EXPECT_EQ(w.caption(WinLabel::Status), kCopyNoRoom);
}

TEST_F(Collision, CopyOfAPlateIsRefused) {
  textptr p = plate_of(2000, 1000);
  copypart(p);
  EXPECT_EQ(list_size(), 1);
  EXPECT_FALSE(copypartactive);
}

// ---------------------------------------------------------------------------------------------
// Real parts judged by Shapely

namespace {

class RealPartCollision : public testing_dxf::DxfModel {
 protected:
  void SetUp() override {
    testing_dxf::DxfModel::SetUp();
    saved_partdist_ = partdist;
    partdist = 10.0;
  }
  void TearDown() override {
    dispose_all();
    window().set_checked(WinCheck::IgnoreLayer, false);
    partdist = saved_partdist_;
    testing_dxf::DxfModel::TearDown();
  }
  double saved_partdist_ = 0;
};

void write_ring(std::ostream& out, const char* tag, const TPolygon2D& b) {
  out << tag;
  out.precision(17);
  for (const TPoint2D& p : b) out << ' ' << p.x << ' ' << p.y;
  out << '\n';
}

void write_part(std::ostream& out, const char* tag, const char* holetag, textptr t) {
  write_ring(out, tag, t->border);
  for (textptr h = texthead; h != nullptr; h = h->next) {
    if (h->parent == t && h->ctype == ptinside) write_ring(out, holetag, h->border);
  }
}

// Runs the judge on the cases file; the exit status and what it printed.
int run_judge(const std::string& cases, std::string& output) {
  const std::string script = std::string(KES_SOURCE_DIR) + "/tests/cam/collision_check.py";
  const std::string command = "/usr/bin/python3 '" + script + "' '" + cases + "' 0.01 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// Pairs of real parts moved by random offsets and turns: the collision answer agrees with
// Shapely on whether their bump borders (outline less holes) overlap, away from touching.
TEST_F(RealPartCollision, AgreesWithShapelyOnRandomPlacements) {
  // Named by the process: test runs of other builds may share the temporary folder.
  const std::string path = ::testing::TempDir() + "kes_collision_cases_" + std::to_string(::getpid()) + ".txt";
  std::ofstream out(path);
  std::mt19937 random(15);
  int cases = 0, hits = 0;
  for (const char* file : {"forms.dxf", "pumpenteile.dxf", "fc_mounting_R12.dxf"}) {
    testing_dxf::reset_model();
    window().set_checked(WinCheck::IgnoreLayer, true);
    ASSERT_TRUE(read_drawing(std::string(KES_SHARED_DIR) + "/dxf/" + file, false)) << file;
    testing_chains::build_contours();
    makeborders();
    // Parts drawn across other contours (tool paths laid over each other) have no nesting the
    // hole rules could follow: the judge takes only parts whose drawn shape crosses no other.
    std::set<textptr> crossed;
    for (textptr t = texthead; t != nullptr; t = t->next) {
      for (textptr o = t->next; o != nullptr; o = o->next) {
        if (t->ctype != ptopen && o->ctype != ptopen && Intersect(t->border, o->border)) {
          crossed.insert(t);
          crossed.insert(o);
        }
      }
    }
    match_inside_outside();
    set_cw_ccw();
    makeborders();
    compborders();
    std::vector<textptr> parts;
    for (textptr t = texthead; t != nullptr; t = t->next) {
      if (t->ctype == ptoutside && t->border.size() >= 3 && crossed.count(t) == 0) parts.push_back(t);
    }
    ASSERT_GE(parts.size(), 2u) << file;
    std::uniform_int_distribution<std::size_t> pick(0, parts.size() - 1);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int n = 0; n < 120; ++n) {
      textptr a = parts[pick(random)];
      textptr b = parts[pick(random)];
      if (a == b) continue;
      // Turn a about its centre, then put its centre somewhere within reach of b's.
      rotate_textptr(a, a->cirx, a->ciry, 360.0 * unit(random));
      const double reach = (a->bounceradius + b->bounceradius) * unit(random);
      const double dir = 360.0 * unit(random);
      offset_textptr(a, b->cirx + reach * cosinus(dir) - a->cirx, b->ciry + reach * sinus(dir) - a->ciry);
      const bool ours = internal::parts_collide(a, b);
      hits += ours;
      out << "case " << ours << ' ' << file << ':' << n << '\n';
      write_part(out, "A", "AH", a);
      write_part(out, "B", "BH", b);
      out << "end\n";
      ++cases;
    }
    dispose_all();
  }
  out.close();
  ASSERT_GT(cases, 300);
  EXPECT_GT(hits, cases / 5);  // both answers are well represented
  EXPECT_LT(hits, cases * 4 / 5);

  std::string output;
  const int status = run_judge(path, output);
  std::remove(path.c_str());
  if (status == 2 || status == 127) GTEST_SKIP() << "Shapely cannot be had (python3-shapely): " << output;
  ASSERT_EQ(status, 0) << output;
  EXPECT_NE(output.find(" mismatched 0"), std::string::npos) << output;
  int checked = 0;
  std::sscanf(output.substr(output.rfind("checked")).c_str(), "checked %d", &checked);
  EXPECT_GT(checked, cases * 9 / 10) << output;
}
