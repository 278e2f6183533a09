// Moving, rotating and mirroring parts, window selection, erasing and splitting.
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>
#include <limits>

#include "PartsFixture.h"
#include "cam/KestraneMain_internal.h"

using namespace kestrane;
using namespace kestrane::testing_parts;

namespace {

class Transform : public PartsTest {};

void expect_box(textptr t, double minx, double miny, double maxx, double maxy, double tol = 1e-9) {
  EXPECT_NEAR(t->minx, minx, tol);
  EXPECT_NEAR(t->miny, miny, tol);
  EXPECT_NEAR(t->maxx, maxx, tol);
  EXPECT_NEAR(t->maxy, maxy, tol);
}

// Every point of the contour's proximity circle test: the circle holds its whole border.
void expect_circle_holds_border(textptr t) {
  for (const TPoint2D& p : t->border) {
    EXPECT_LE(Distance(p.x, p.y, t->cirx, t->ciry), t->bounceradius + 1e-9);
  }
}

bool in_list(textptr t) {
  for (textptr p = texthead; p != nullptr; p = p->next) {
    if (p == t) return true;
  }
  return false;
}

int list_size() {
  int n = 0;
  for (textptr p = texthead; p != nullptr; p = p->next) ++n;
  return n;
}

// The part-list calls a move makes, in order.
struct LoggingWindow : LooseWindow {
  std::vector<std::string> calls;
  void addtopartlist(const std::string& name) override { calls.push_back("+" + name); }
  void removefrompartlist(const std::string& name) override { calls.push_back("-" + name); }
};

// What a moved job holds: its numbers, `active` flags and part-list calls.
struct Snapshot {
  std::vector<double> numbers;
  std::vector<bool> active;
  std::vector<std::string> calls;
};

// Two ways of moving a job leave the same bits (a -0 is not a +0).
void expect_same_bits(const Snapshot& all, const Snapshot& one) {
  ASSERT_EQ(all.numbers.size(), one.numbers.size());
  for (std::size_t i = 0; i < one.numbers.size(); ++i) {
    EXPECT_EQ(std::memcmp(&all.numbers[i], &one.numbers[i], sizeof(double)), 0)
        << "number " << i << ": " << all.numbers[i] << " against " << one.numbers[i];
  }
  EXPECT_EQ(all.active, one.active);
  EXPECT_EQ(all.calls, one.calls);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Moving

TEST_F(Transform, OffsetMovesHolesAndPrepierceButNotAPartInAHole) {
  plate_of(1000, 1000);
  textptr outer = part(100, 100, 200, 200);
  textptr h = hole(150, 150, 100, 100, outer);
  textptr inner = part(180, 180, 40, 40, h);  // a part lying in the hole
  textptr pp = part(90, 90, 5, 5, outer);
  pp->lead.edit().prepierce = true;
  textptr pphole = part(140, 140, 5, 5, h);  // the hole's pre-pierce shape
  pphole->lead.edit().prepierce = true;
  const TPolygon2D innerborder = inner->border;

  offset_textptr(outer, 10, 0);

  expect_box(outer, 110, 100, 310, 300);
  expect_box(h, 160, 150, 260, 250);
  expect_box(pp, 100, 90, 105, 95);
  expect_box(pphole, 150, 140, 155, 145);
  expect_box(inner, 180, 180, 220, 220);
  EXPECT_EQ(inner->border.size(), innerborder.size());
  EXPECT_DOUBLE_EQ(inner->border[0].x, innerborder[0].x);
  // Ring, border, circle and path data follow.
  EXPECT_DOUBLE_EQ(outer->data.chain->data.xbeg, 110);
  EXPECT_DOUBLE_EQ(outer->data.chxbeg, 110);
  EXPECT_DOUBLE_EQ(outer->cirx, 210);
  double bx = 1e9;
  for (const TPoint2D& p : outer->border) bx = std::min(bx, p.x);
  EXPECT_NEAR(bx, 105, 1e-9);  // bump border 5 outside the moved outline
}

// Moving many contours in one walk of the list gives what moving them one at a time gives:
// every moved field, the `active` flags, the part-list calls in their order, the plate extents
// and the strip. Cases: the plate before or after the parts in the list, a plate that moves with
// the rest, a target that is a hole of another target, a part pushed off and one pushed on.
TEST_F(Transform, OffsetTextptrsMatchesOffsetTextptrOneAtATime) {
  struct Case {
    const char* caption;
    bool plate_first;  // the plate at the end of the list (made first) or at its front
    bool move_plate;
    bool hole_too;  // the hole is a target of its own as well as its part's
    double dx, dy;
  };
  const Case cases[] = {
      {"the parts alone, plate made first", true, false, false, 300, 0},
      {"the parts alone, plate made last", false, false, false, 300, 0},
      {"everything, plate made first", true, true, false, -20, 15},
      {"everything, plate made last", false, true, false, -20, 15},
      {"a hole moved with its part and again alone", true, true, true, 5, 5},
      {"nothing moves", false, true, false, 0, 0},
  };
  auto run = [&](const Case& c, bool batch) {
    LoggingWindow log;
    ScopedWindow on_log{log};
    cutdirection = rightup;
    stripval = 100;
    textptr plate_contour = c.plate_first ? plate_of(1000, 500) : nullptr;
    textptr a = part(10, 10, 100, 50);
    a->id = "A";
    textptr h = hole(30, 20, 20, 20, a);
    textptr b = part(600, 300, 100, 100);  // pushed off the plate by the first cases
    b->id = "B";
    textptr pp = part(5, 5, 3, 3, b);
    pp->lead.edit().prepierce = true;
    textptr off = part(-200, 10, 50, 50);  // comes onto the plate with the first cases
    off->id = "C";
    off->active = false;
    if (!c.plate_first) plate_contour = plate_of(1000, 500);
    std::vector<textptr> targets = {a, b, off};
    if (c.move_plate) targets.push_back(plate_contour);
    if (c.hole_too) targets.push_back(h);
    if (batch) {
      offset_textptrs(targets, c.dx, c.dy);
    } else {
      for (textptr t : targets) offset_textptr(t, c.dx, c.dy);
    }
    Snapshot s;
    for (textptr t = texthead; t != nullptr; t = t->next) {
      for (double v : {t->minx, t->miny, t->maxx, t->maxy, t->cirx, t->ciry, t->data.chxbeg, t->data.xli,
                       t->data.centroidy, t->data.chain->data.xbeg, t->data.chain->prev->data.yend}) {
        s.numbers.push_back(v);
      }
      for (const TPoint2D& p : t->border) s.numbers.insert(s.numbers.end(), {p.x, p.y});
      s.active.push_back(t->active);
    }
    s.numbers.insert(s.numbers.end(), {plateminx, plateminy, platemaxx, platemaxy, stripminx, stripmaxx});
    s.calls = log.calls;
    dispose_all();
    return s;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    const Snapshot one = run(c, false);
    expect_same_bits(run(c, true), one);
  }
}

// Moving the whole job in one walk gives what moving each contour on its own in list order
// (no part carrying its holes) gives, bit for bit; and a move not by -0 followed by settling
// gives what the move followed by a move by nothing gives, with a plate made in between. Zeros
// of either sign are in the job: a move by nothing turns -0 into +0.
TEST_F(Transform, OffsetEveryTextptrMatchesEachContourMovedOnItsOwn) {
  struct Case {
    const char* caption;
    bool settle;  // a new plate in front after the move, then the states told again
    double dx, dy;
    // A second plate at the end of the list, beyond the first in x, and a part in front of it
    // that the move takes past it: the part lies on the plate as it lies with the first plate
    // moved and the second not yet.
    bool second_plate = false;
  };
  const double nz = -0.0;
  const Case cases[] = {
      {"a move onto and off the plate", false, 300, -5},
      {"a move by -0", false, nz, nz},
      {"a move by +0", false, 0.0, 0.0},
      {"settled after a move", true, 20, 15},
      {"settled after a move by -0", true, nz, 0.0},
      {"two plates, parts between them", false, 300, -5, true},
      {"two plates, a move back onto both", false, -300, 5, true},
  };
  auto run = [&](const Case& c, bool every) {
    LoggingWindow log;
    ScopedWindow on_log{log};
    cutdirection = rightup;
    stripval = 100;
    if (c.second_plate) {
      contour(rect(900, 0, 600, 200, false), ptclosed, plate);
      textptr x = part(1250, 50, 50, 50);
      x->id = "X";
      x->active = true;
      textptr y = part(1000, 450, 40, 40);  // beside the first plate, over the second
      y->id = "Y";
    }
    textptr a = part(0, 10, 100, 50);
    a->id = "A";
    a->data.xinside = nz;
    a->data.chain->data.xc = nz;
    a->data.chain->next->data.ymin = nz;
    hole(30, 20, 20, 20, a);
    plate_of(1000, 500);  // in the middle of the list
    textptr b = part(600, 300, 100, 100);
    b->id = "B";
    textptr pp = part(5, 5, 3, 3, b);
    pp->lead.edit().prepierce = true;
    textptr off = part(-200, 10, 50, 50);
    off->id = "C";
    off->active = false;
    const textptr first = texthead;
    if (every) {
      // Settling asks for a move that is not by -0, as placing a drawing makes it.
      offset_every_textptr(c.settle ? c.dx + 0.0 : c.dx, c.settle ? c.dy + 0.0 : c.dy);
    } else {
      // A pre-pierce shape is not on its own: it moves with the contour it serves, and takes
      // that contour's state.
      std::vector<std::pair<textptr, textptr>> links;
      for (textptr t = texthead; t != nullptr; t = t->next)
        if (!internal::prepierce_shape(*t)) links.emplace_back(t, std::exchange(t->parent, nullptr));
      for (auto& [t, parent] : links) offset_textptr(t, c.dx, c.dy);
      for (const auto& [t, parent] : links) t->parent = parent;
    }
    if (c.settle) {
      plate_of(1200, 600);
      if (every) {
        settle_every_textptr(first);
      } else {
        std::vector<textptr> all;
        for (textptr t = texthead; t != nullptr; t = t->next) all.push_back(t);
        for (textptr t : all) t->parent = nullptr;
        offset_textptrs(all, 0.0, 0.0);
      }
    }
    Snapshot s;
    for (textptr t = texthead; t != nullptr; t = t->next) {
      for (double v : {t->minx, t->miny, t->maxx, t->maxy, t->cirx, t->ciry, t->data.chxbeg, t->data.chybeg,
                       t->data.chxend, t->data.xli, t->data.xlo, t->data.xleadstart, t->data.xinside,
                       t->data.centroidx, t->data.centroidy}) {
        s.numbers.push_back(v);
      }
      chainptr e = t->data.chain;
      do {
        const chaindata& d = e->data;
        s.numbers.insert(s.numbers.end(), {d.xbeg, d.ybeg, d.xend, d.yend, d.xc, d.yc, d.xmin, d.xmax, d.ymin, d.ymax});
        e = e->next;
      } while (e != t->data.chain);
      for (const TPoint2D& p : t->border) s.numbers.insert(s.numbers.end(), {p.x, p.y});
      s.active.push_back(t->active);
    }
    s.numbers.insert(s.numbers.end(), {plateminx, plateminy, platemaxx, platemaxy, stripminx, stripmaxx});
    s.calls = log.calls;
    dispose_all();
    return s;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    const Snapshot one = run(c, false);
    expect_same_bits(run(c, true), one);
  }
}

// The extents the whole-job move gathers for getplatedata are those a walk of the moved job
// takes, bit for bit: with the plate in the middle of the list the running box stops there, and
// of a -0 and a 0 of equal place the one first in the list is kept.
TEST_F(Transform, OffsetEveryTextptrGathersTheExtentsOfTheMovedJob) {
  struct Case {
    const char* caption;
    bool with_plate;
    double dx, dy;
  };
  const double nz = -0.0;
  const Case cases[] = {
      {"no plate, a move by -0", false, nz, nz},
      {"no plate, a move", false, 12.5, -3},
      {"a plate in the middle, a move by -0", true, nz, nz},
      {"a plate in the middle, a move", true, 7, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    part(nz, 20, 30, 30);  // ends the list
    part(40, nz, 10, 10);
    if (c.with_plate) plate_of(400, 300);
    part(0.0, 0.0, 30, 30);  // a 0 where the contours behind hold a -0
    part(500, 5, 10, 600);
    const jobextents moved = offset_every_textptr(c.dx, c.dy);
    jobextents walked;
    for (textptr t = texthead; t != nullptr; t = t->next) {
      walked.take(t->minx, t->miny, t->maxx, t->maxy, t->process == plate);
    }
    ASSERT_TRUE(moved.known);
    EXPECT_EQ(moved.plates, c.with_plate);
    const double got[] = {moved.minx, moved.miny, moved.maxx, moved.maxy, moved.platew, moved.plateh};
    const double want[] = {walked.minx, walked.miny, walked.maxx, walked.maxy, walked.platew, walked.plateh};
    for (std::size_t i = 0; i < std::size(got); ++i) {
      EXPECT_EQ(std::memcmp(&got[i], &want[i], sizeof(double)), 0) << "field " << i << ": " << got[i];
    }
    dispose_all();
  }
  copypartactive = true;  // nothing moves while a copy is being built: nothing is known
  plate_of(10, 10);
  EXPECT_FALSE(offset_every_textptr(1, 1).known);
  copypartactive = false;
}

TEST_F(Transform, OffsetMovesBothRingsOnce) {
  plate_of(1000, 1000);
  textptr t = part(100, 100, 50, 50);
  t->data.orgchain = copychain(t->data.chain);
  offset_textptr(t, 10, 20);
  for (chainptr ring : {t->data.chain, t->data.orgchain}) {
    EXPECT_DOUBLE_EQ(ring->data.xbeg, 110);
    EXPECT_DOUBLE_EQ(ring->data.ybeg, 120);
  }
}

TEST_F(Transform, OffsetOffThePlateLeavesThePartListAndBackCountsOnce) {
  plate_of(1000, 500);
  textptr t = part(10, 10, 100, 50);
  t->id = "A";
  t->active = true;
  w.partsused["A"] = 1;

  offset_textptr(t, 890.01, 0);  // maxx 1000.01: sticks out by 0.01
  EXPECT_FALSE(t->active);
  EXPECT_EQ(w.partsused["A"], 0);
  offset_textptr(t, 0, 1);  // still off: nothing more to count
  EXPECT_EQ(w.partsused["A"], 0);

  offset_textptr(t, -0.01, -1);  // maxx 1000: on the edge is on the plate
  EXPECT_TRUE(t->active);
  EXPECT_EQ(w.partsused["A"], 1);
  offset_textptr(t, -100, 0);
  EXPECT_EQ(w.partsused["A"], 1);
}

TEST_F(Transform, OffsetOfAPartWithIgnoredLeadNeverCountsAsOnThePlate) {
  plate_of(1000, 500);
  textptr t = part(10, 10, 100, 50);
  t->lead.edit().ignore = true;
  t->active = true;
  w.partsused["part"] = 1;
  offset_textptr(t, 5, 5);
  EXPECT_FALSE(t->active);
  EXPECT_EQ(w.partsused["part"], 0);
}

TEST_F(Transform, MovesAndTurnsAreSuppressedWhileACopyIsBuilt) {
  textptr t = part(10, 10, 100, 50);
  copypartactive = true;
  offset_textptr(t, 5, 5);
  rotate_textptr(t, 0, 0, 90);
  expect_box(t, 10, 10, 110, 60);
}

// ---------------------------------------------------------------------------------------------
// Rotating

TEST_F(Transform, RotateChainTakesTheBoxOfTheTurnedSweep) {
  const double s = 10.0 * std::sqrt(0.5);
  struct Case {
    const char* caption;
    chaindata element;
    double angle;
    double xmin, ymin, xmax, ymax;
  };
  const Case cases[] = {
      {"ccw quarter 0-90 by 45 passes 90", arc(0, 0, 10, 0, 90, CCW), 45, -s, s, s, 10},
      {"cw quarter 90-0 by 45 passes 90", arc(0, 0, 10, 90, 0, CW), 45, -s, s, s, 10},
      {"ccw quarter 0-90 by 315 passes 0", arc(0, 0, 10, 0, 90, CCW), 315, s, -s, 10, s},
      {"ccw half 0-180 by 90 passes 180", arc(0, 0, 10, 0, 180, CCW), 90, -10, -10, 0, 10},
      {"line by 90", line(0, 0, 10, 0), 90, 0, 0, 0, 10},
      {"full circle keeps its square", arc(5, 5, 10, 30, 30, CCW), 90, -15, -5, 5, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    chainptr ring = nullptr;
    add_element2(ring, c.element);
    rotate_chain(ring, 0, 0, c.angle);
    const chaindata& d = ring->data;
    EXPECT_NEAR(d.xmin, c.xmin, 1e-9);
    EXPECT_NEAR(d.ymin, c.ymin, 1e-9);
    EXPECT_NEAR(d.xmax, c.xmax, 1e-9);
    EXPECT_NEAR(d.ymax, c.ymax, 1e-9);
    EXPECT_NEAR(d.bang, add_ang(c.element.bang, c.angle), 1e-9);
    dispose_chain(ring);
  }
}

TEST_F(Transform, RotatePartTurnsItsHoleAndKeepsItsCircleAroundIt) {
  plate_of(1000, 1000);
  textptr t = part(100, 100, 100, 100);
  textptr h = hole(120, 120, 20, 20, t);
  rotate_textptr(t, 100, 100, 45);
  // The square turned by 45 degrees about its corner: a diamond; the corners of its bump border
  // (5 out on both sides of the corner, 5 x sqrt 2 from it) widen the box.
  const double d = 100 * std::sqrt(2.0);
  const double corner = 5 * std::sqrt(2.0);
  EXPECT_NEAR(t->maxy, 100 + d + corner, 1e-6);
  EXPECT_NEAR(t->miny, 100 - corner, 1e-6);
  EXPECT_NEAR(t->cirx, (t->minx + t->maxx) / 2, 1e-9);
  expect_circle_holds_border(t);
  EXPECT_NEAR(h->data.chain->data.xbeg, 100, 1e-9);  // (120, 120) turned about (100, 100)
  EXPECT_NEAR(h->data.chain->data.ybeg, 100 + 20 * std::sqrt(2.0), 1e-9);
}

TEST_F(Transform, RotateByWholeTurnsOrNoNumber) {
  plate_of(1000, 1000);
  textptr a = part(100, 100, 100, 50);
  textptr b = part(400, 100, 100, 50);
  rotate_textptr(a, 100, 100, 90);
  rotate_textptr(b, 400, 100, 90 + 720);
  expect_box(b, a->minx + 300, a->miny, a->maxx + 300, a->maxy, 1e-6);
  EXPECT_NEAR(b->data.chain->data.bang, a->data.chain->data.bang, 1e-9);
  rotate_textptr(b, 400, 100, std::numeric_limits<double>::quiet_NaN());
  EXPECT_TRUE(std::isfinite(b->minx));
  EXPECT_NEAR(b->minx, a->minx + 300, 1e-6);
}

// ---------------------------------------------------------------------------------------------
// Mirroring

TEST_F(Transform, MirrorTwiceGivesBackTheSameGeometryAndDirection) {
  plate_of(1000, 1000);
  // An outline with an arc: a rectangle whose top is a half circle, clockwise.
  textptr t = contour({line(100, 100, 100, 150), arc(125, 150, 25, 180, 0, CW), line(150, 150, 150, 100),
                       line(150, 100, 100, 100)},
                      ptoutside);
  textptr h = hole(110, 110, 30, 30, t);
  const auto before = ring_data(t->data.chain);
  const auto holebefore = ring_data(h->data.chain);

  mirror_textptr(t, 300);
  // Mirrored once: the box is mirrored, the outline still runs clockwise and the hole counter-clockwise.
  expect_box(t, 450, 100, 500, 175, 1e-6);
  EXPECT_TRUE(is_cw(t->border));
  EXPECT_FALSE(is_cw(h->border));
  EXPECT_NEAR(h->minx, 600 - 140, 1e-9);

  mirror_textptr(t, 300);
  const auto after = ring_data(t->data.chain);
  ASSERT_EQ(after.size(), before.size());
  // The same elements, maybe starting elsewhere in the ring.
  for (const chaindata& a : before) {
    bool found = false;
    for (const chaindata& b : after) {
      if (dist(a.xbeg, a.ybeg, b.xbeg, b.ybeg) < 1e-9 && dist(a.xend, a.yend, b.xend, b.yend) < 1e-9 &&
          a.dir == b.dir && std::fabs(a.bang - b.bang) < 1e-9 && std::fabs(a.eang - b.eang) < 1e-9) {
        found = true;
      }
    }
    EXPECT_TRUE(found) << "element from (" << a.xbeg << ", " << a.ybeg << ") lost";
  }
  expect_box(t, 100, 100, 150, 175, 1e-6);
  EXPECT_EQ(ring_data(h->data.chain).size(), holebefore.size());
  EXPECT_NEAR(h->minx, 110, 1e-9);
}

// ---------------------------------------------------------------------------------------------
// Window selection

TEST_F(Transform, PartWindowSelectsStrictlyInsideInEitherCornerOrder) {
  textptr a = part(10, 10, 20, 20);
  textptr b = part(50, 10, 20, 20);   // touches the window's right edge at 70
  textptr hl = hole(15, 15, 5, 5, a);  // a hole's lead entry is not an outline entry
  struct Case {
    const char* caption;
    double x1, y1, x2, y2;
  };
  const Case cases[] = {{"bottom-left to top-right", 0, 0, 70, 40},
                        {"top-right to bottom-left", 70, 40, 0, 0},
                        {"bottom-right to top-left", 70, 0, 0, 40},
                        {"top-left to bottom-right", 0, 40, 70, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    unselectall();
    select_part_window(c.x1, c.y1, c.x2, c.y2);
    EXPECT_TRUE(selected(a));
    EXPECT_FALSE(selected(b));
    EXPECT_FALSE(selected(hl));
  }
  select_part_window(0, 0, 70, 40);  // a second window toggles back
  EXPECT_FALSE(selected(a));
}

TEST_F(Transform, PathWindowSelectsTheKindBeingEdited) {
  textptr a = part(10, 10, 20, 20);
  textptr hl = hole(15, 15, 5, 5, a);
  editpathtype = 3;
  select_path_window(0, 0, 100, 100);
  EXPECT_FALSE(selected(a));
  EXPECT_TRUE(selected(hl));
  EXPECT_TRUE(w.checked(WinCheck::RbInside));

  // With the choice shown and nothing chosen, an outline toggles too and chooses "Outside".
  textptr c = part(200, 200, 20, 20);
  w.set_checked(WinCheck::RbInside, false);
  w.panels[static_cast<std::size_t>(WinPanel::InOut)] = true;
  select_path_window(150, 150, 300, 300);
  EXPECT_TRUE(selected(c));
  EXPECT_TRUE(w.checked(WinCheck::RbOutside));
}

// ---------------------------------------------------------------------------------------------
// Erasing

TEST_F(Transform, EraseDetailDeletesTheNearestElementWithinTen) {
  textptr t = part(0, 0, 100, 50);
  erase_detail(50, 60);  // 10 above the top edge: too far
  EXPECT_EQ(ring_data(t->data.chain).size(), 4u);
  erase_detail(50, 55);
  const auto left = ring_data(t->data.chain);
  ASSERT_EQ(left.size(), 3u);
  for (const chaindata& d : left) EXPECT_FALSE(d.ybeg == 50 && d.yend == 50);
  EXPECT_EQ(t->ctype, ptopen);
}

TEST_F(Transform, EraseDetailOfTheLastElementDeletesTheContour) {
  textptr keep = part(500, 500, 10, 10);
  add_text_ptr(texthead, textdata{});
  textptr t = texthead;
  add_element2(t->data.chain, line(0, 0, 100, 0));
  update_detail_data(t, t->data.chain->data);
  t->maxy = 1;  // a box the point lies across
  select(t);
  erase_detail(50, 0.5);
  EXPECT_FALSE(in_list(t));
  EXPECT_TRUE(tselected.empty());
  EXPECT_EQ(texthead, keep);
}

TEST_F(Transform, EraseDetailsDeletesElementsTouchingTheWindow) {
  textptr a = part(0, 0, 100, 50);
  textptr b = part(200, 0, 10, 10);
  b->loptr = b->data.chain;
  select(b);
  // The window holds the right side of a (three elements end or start there) and all of b.
  erase_details(90, -5, 250, 60);
  EXPECT_FALSE(in_list(b));
  EXPECT_TRUE(tselected.empty());
  const auto left = ring_data(a->data.chain);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].xbeg, 0);
  EXPECT_EQ(left[0].xend, 0);
}

TEST_F(Transform, EraseAllOpenChainsKeepsClosedOnes) {
  textptr a = part(0, 0, 100, 50);
  textptr o1 = part(200, 0, 10, 10);
  textptr o2 = part(300, 0, 10, 10);
  o1->ctype = ptopen;
  o2->ctype = ptopen;
  erase_all_open_chains();
  EXPECT_EQ(list_size(), 1);
  EXPECT_EQ(texthead, a);
}

TEST_F(Transform, EraseTextptrLeavesNothingPointingAtIt) {
  textptr a = part(0, 0, 100, 50);
  textptr h = hole(10, 10, 10, 10, a);
  textptr b = part(200, 0, 10, 10);
  b->nocutoff = true;
  b->leadoutchainto = a;
  b->leadoutchain.push_back({});
  a->nocuton = true;
  select(a);
  textptr t = a;
  erase_textptr(t);
  EXPECT_EQ(t, nullptr);  // a's successor: a was the last of the list (b, h, a)
  EXPECT_EQ(h->parent, nullptr);
  EXPECT_FALSE(b->nocutoff);
  EXPECT_EQ(b->leadoutchainto, nullptr);
  EXPECT_TRUE(b->leadoutchain.empty());
  EXPECT_TRUE(tselected.empty());

  // A contour outside the list (the pre-pierce template) is only freed.
  add_text_ptr(ppptr, textdata{});
  textptr tmpl = ppptr;
  erase_textptr(tmpl);
  EXPECT_EQ(tmpl, nullptr);
  EXPECT_EQ(ppptr, nullptr);
  EXPECT_EQ(list_size(), 2);
}

TEST_F(Transform, ErasePartThroughItsHoleTakesTheWholePart) {
  plate_of(1000, 1000);
  textptr outer = part(100, 100, 200, 200);
  outer->id = "P";
  outer->active = true;
  w.partsused["P"] = 2;
  textptr h = hole(150, 150, 100, 100, outer);
  textptr inner = part(180, 180, 40, 40, h);
  textptr pp = part(90, 90, 5, 5, outer);
  pp->lead.edit().prepierce = true;
  textptr other = part(500, 500, 10, 10);
  other->nocutoff = true;
  other->leadoutchainto = outer;
  outer->nocuton = true;
  h->nocutoff = true;  // the hole is chained to the other part
  h->leadoutchainto = other;
  other->nocuton = true;
  select(outer);

  textptr pick = h;
  erase_part(pick);
  EXPECT_EQ(pick, nullptr);
  EXPECT_FALSE(in_list(outer));
  EXPECT_TRUE(in_list(inner));
  EXPECT_EQ(inner->parent, nullptr);
  EXPECT_EQ(list_size(), 3);  // plate, the part that lay in the hole, the other part
  EXPECT_FALSE(other->nocutoff);
  EXPECT_FALSE(other->nocuton);
  EXPECT_EQ(other->leadoutchainto, nullptr);
  EXPECT_TRUE(tselected.empty());
  EXPECT_EQ(w.partsused["P"], 1);
  (void)pp;
}

// ---------------------------------------------------------------------------------------------
// Splitting

TEST_F(Transform, SplitAtPosition) {
  struct Case {
    const char* caption;
    chaindata element;
    double x, y;
    double xnext, ynext;   // end of a line that follows the element in the ring
    std::size_t elements;  // after the split
    double xa, ya;         // point returned
  };
  const double r = 10.0 * std::sqrt(0.5);
  const Case cases[] = {
      {"beyond the end of a line", line(0, 0, 100, 0), 120, -3, 100, 50, 2, 100, 0},
      {"before the start of a line", line(0, 0, 100, 0), -5, 0, 100, 50, 2, 0, 0},
      {"inside a line", line(0, 0, 100, 0), 40, 3, 100, 50, 3, 40, 0},
      {"inside a ccw arc", arc(0, 0, 10, 0, 90, CCW), 12, 12, -100, 10, 3, r, r},
      {"inside a cw arc", arc(0, 0, 10, 90, 0, CW), 12, 12, 10, -100, 3, r, r},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    chainptr ring = nullptr;
    add_element2(ring, c.element);
    add_element2(ring, line(c.element.xend, c.element.yend, c.xnext, c.ynext));
    const int number = ring->data.chaincnt;
    double x = c.x, y = c.y;
    split_at_position(ring, x, y);
    EXPECT_NEAR(x, c.xa, 1e-9);
    EXPECT_NEAR(y, c.ya, 1e-9);
    const auto parts = ring_data(ring);
    ASSERT_EQ(parts.size(), c.elements);
    if (c.elements == 3) {
      // The head keeps the second half, so the ring now starts at the split point; the first
      // half is the ring's last element.
      EXPECT_EQ(parts[0].chaincnt, number + 2000);
      EXPECT_NEAR(parts[0].xbeg, c.xa, 1e-9);
      EXPECT_NEAR(parts[2].xend, c.xa, 1e-9);
      EXPECT_NEAR(parts[2].xbeg, c.element.xbeg, 1e-9);
      EXPECT_NEAR(parts[0].xend, c.element.xend, 1e-9);
      EXPECT_NEAR(parts[2].eang, parts[0].bang, 1e-9);  // tangent at the split point
      EXPECT_NEAR(parts[0].eang, c.element.eang, 1e-9);
      EXPECT_NEAR(parts[2].bang, c.element.bang, 1e-9);
      if (c.element.dir != NODIR) {
        EXPECT_NEAR(parts[0].bang, c.element.dir == CCW ? 135.0 : 315.0, 1e-9);
        EXPECT_NEAR(parts[0].ymax, c.element.dir == CCW ? 10.0 : r, 1e-9);  // each half has its box
      }
    }
    dispose_chain(ring);
  }
  chainptr empty = nullptr;
  double x = 1, y = 2;
  split_at_position(empty, x, y);
  EXPECT_EQ(x, 1);
}

TEST_F(Transform, MirrorBuildsThePrepierceShapeAgain) {
  plate_of(1000, 1000);
  textptr t = part(100, 100, 100, 50);
  t->lead.edit().addprepierce = true;
  t->leadinstartx = 90;
  t->leadinstarty = 120;
  textptr old = part(88, 118, 4, 4, t);  // the shape at the lead-in start before mirroring
  old->lead.edit().prepierce = true;
  // The template: a 4 x 4 square about the origin, kept outside the contour list.
  add_text_ptr(ppptr, textdata{});
  for (const chaindata& d : rect(-2, -2, 4, 4, true)) {
    add_element2(ppptr->data.chain, d);
    update_detail_data(ppptr, ppptr->data.chain->prev->data);
  }
  ppptr->lead.edit().prepierce = true;
  ppptr->ctype = ptoutside;
  ppptr->process = cut;
  makeborder(ppptr);

  mirror_textptr(t, 0);
  int shapes = 0;
  for (textptr p = texthead; p != nullptr; p = p->next) {
    if (!p->lead->prepierce) continue;
    ++shapes;
    EXPECT_EQ(p->parent, t);
    // Put at the contour's lead-in start as it stands after mirroring.
    EXPECT_NEAR(p->cirx, t->leadinstartx, 1e-9);
    EXPECT_NEAR(p->ciry, t->leadinstarty, 1e-9);
  }
  EXPECT_EQ(shapes, 1);
  textptr tmpl = ppptr;
  erase_textptr(tmpl);
}

// Contours without size (no element, or one point) go through every operation without harm.
// Regression (issue 15): mirroring a one-point contour lost its element when the ring was reversed.
TEST_F(Transform, ContoursWithoutSizeAreHandledSoundly) {
  plate_of(1000, 1000);
  add_text_ptr(texthead, textdata{});
  textptr empty = texthead;
  empty->ctype = ptoutside;
  empty->process = cut;
  textptr point = contour({line(5, 5, 5, 5)}, ptoutside);
  for (textptr t : {empty, point}) {
    offset_textptr(t, 10, 10);
    rotate_textptr(t, 0, 0, 30);
    mirror_textptr(t, 50);
    EXPECT_FALSE(bouncebackpart(t, false));
  }
  EXPECT_TRUE(std::isfinite(point->cirx));
  select_part_window(-1e6, -1e6, 1e6, 1e6);
  double x = 0, y = 0;
  split_at_position(point->data.chain, x, y);
  EXPECT_EQ(ring_data(point->data.chain).size(), 1u);
  unselectall();
  select(empty);
  copypartsx();
  EXPECT_EQ(w.caption(WinLabel::Status), kCopyNoSize);
  erase_detail(point->data.chain->data.xbeg, point->data.chain->data.ybeg);
  erase_part(empty);
  EXPECT_EQ(list_size(), 2);  // the plate and the point, which lay outside every box test
}
