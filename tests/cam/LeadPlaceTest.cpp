// Lead placement: snapping, dragging, walking away from neighbours, lead-in flags, the displays
// and the pre-pierce shapes.
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "KerfFixture.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"

using namespace kestrane;
using namespace kestrane::testing_kerf;

namespace {

class LeadPlace : public KerfTest {
 protected:
  void SetUp() override {
    KerfTest::SetUp();
    saved_ileadpos_ = ileadpos;
    saved_oleadpos_ = oleadpos;
    saved_path_ = defaultpath;
    internal::prepiercereported = false;
  }
  void TearDown() override {
    ileadpos = saved_ileadpos_;
    oleadpos = saved_oleadpos_;
    defaultpath = saved_path_;
    internal::prepiercereported = false;
    KerfTest::TearDown();
  }

 private:
  int saved_ileadpos_ = 0, saved_oleadpos_ = 0;
  std::string saved_path_;
};

TEST_F(LeadPlace, SnapsAsTheLeadAsks) {
  // A hole whose right side is split at y 16; the lead ray from the right meets it at (100, 25),
  // 9 from the end point (100, 16) and 8 from the midpoint (100, 33) of its element.
  struct Case {
    const char* caption;
    int ctype;
    bool snapept, snapmid;
    double y;
  };
  const Case cases[] = {
      {"hole, end points only", ptinside, true, false, 16.0}, {"hole, midpoints only", ptinside, false, true, 33.0},
      {"hole, both", ptinside, true, true, 33.0},            {"hole, neither", ptinside, false, false, 25.0},
      {"outline snaps to both", ptoutside, false, false, 33.0},
  };
  ileadpos = 0;
  oleadpos = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    std::vector<TPoint2D> pts = {{0, 0}, {100, 0}, {100, 16}, {100, 50}, {0, 50}};
    if (c.ctype == ptoutside) pts = {{0, 0}, {0, 50}, {100, 50}, {100, 16}, {100, 0}};
    textptr t = contour(polygon(pts), c.ctype, 0.0);
    t->lead.edit().snapept = c.snapept;
    t->lead.edit().snapmid = c.snapmid;
    snapleadposition(t);
    EXPECT_NEAR(t->data.xli, 100.0, 1e-9);
    EXPECT_NEAR(t->data.yli, c.y, 1e-9);
    // The lead start lies 10 off the path, on the scrap side.
    EXPECT_NEAR(dist(t->data.xli, t->data.yli, t->data.xleadstart, t->data.yleadstart), 10.0, 1e-9);
    EXPECT_EQ(t->data.xleadstart > 100.0, c.ctype == ptoutside);
    dispose_all();
  }
}

TEST_F(LeadPlace, ContoursNotCutStartTheirLeadAtThePathStart) {
  textptr t = contour(rectangle(10, 10, true), ptopen, 0.0);
  t->data.chxbeg = 3;
  t->data.chybeg = 4;
  snapleadposition(t);
  EXPECT_EQ(t->data.xleadstart, 3.0);
  EXPECT_EQ(t->data.yleadstart, 4.0);
}

TEST_F(LeadPlace, DragWithCtrlSnapsToTheMiddleOrAnOutlineCorner) {
  struct Case {
    const char* caption;
    bool outline;
    bool ctrl;
    double x, y;    // pointer
    double ex, ey;  // lead-in point
    double lx, ly;  // lead-out point, one overcut (2) further along
  };
  const Case cases[] = {
      {"outline, Ctrl, near the middle", true, true, 47, 52, 50, 50, 52, 50},
      {"outline, no Ctrl", true, false, 47, 52, 47, 50, 49, 50},
      {"outline, Ctrl, near a corner", true, true, 96, 53, 100, 50, 100, 48},
      {"outline, Ctrl, far from both", true, true, 25, 53, 25, 50, 27, 50},
      {"hole, Ctrl, near the middle", false, true, 53, 48, 50, 50, 48, 50},
      {"hole, Ctrl, near a corner stays", false, true, 96, 48, 96, 50, 94, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    win.leads_drawn.clear();
    textptr t = contour(rectangle(100, 50, c.outline), c.outline ? ptoutside : ptinside, 0.0);
    t->lead.edit().overcut = 2.0;
    functionkey = c.ctrl ? platform::ssCtrl : platform::ssNone;
    moveleadin(t, c.x, c.y);
    EXPECT_NEAR(t->data.xli, c.ex, 1e-9);
    EXPECT_NEAR(t->data.yli, c.ey, 1e-9);
    EXPECT_NEAR(t->data.xlo, c.lx, 1e-9);
    EXPECT_NEAR(t->data.ylo, c.ly, 1e-9);
    // The old lead is erased and the new one drawn.
    EXPECT_EQ(win.leads_drawn, (std::vector<textptr>{t, t}));
    dispose_all();
  }
}

TEST_F(LeadPlace, LeadInWalksAwayFromANeighbourAlongItsPath) {
  partdist = 10;
  oleadpos = 0;
  textptr b = contour(rectangle(50, 50, true, 53, 0), ptoutside, 0.0);
  textptr a = contour(rectangle(50, 50, true, 0, 0), ptoutside, 0.0);
  snapallleadposition();
  ASSERT_NEAR(a->data.xli, 50.0, 1e-9);
  compborders();
  const double bx = b->data.xli, by = b->data.yli;
  checkleadcollision();
  // Past the right side's end (50, 0), still within reach of the neighbour, to the bottom side's
  // end: the left side's start.
  EXPECT_NEAR(a->data.xli, 0.0, 1e-9);
  EXPECT_NEAR(a->data.yli, 0.0, 1e-9);
  EXPECT_NEAR(a->data.chain->data.xbeg, 0.0, 1e-9);
  EXPECT_NEAR(a->data.chain->data.xend, 0.0, 1e-9);
  // The neighbour's lead-in, on its far side, was clear from the start.
  EXPECT_EQ(b->data.xli, bx);
  EXPECT_EQ(b->data.yli, by);
}

TEST_F(LeadPlace, LeadInThatCannotGetFreeStopsAfterOneRound) {
  partdist = 10;
  // A 4 x 4 part with neighbours 3 away on every side: no point of its path is clear.
  contour(rectangle(50, 104, true, 7, -50), ptoutside, 0.0);
  contour(rectangle(50, 104, true, -53, -50), ptoutside, 0.0);
  contour(rectangle(104, 50, true, -50, 7), ptoutside, 0.0);
  contour(rectangle(104, 50, true, -50, -53), ptoutside, 0.0);
  textptr small = contour(rectangle(4, 4, true), ptoutside, 0.0);
  snapallleadposition();
  compborders();
  const chainptr last = small->data.chain->prev;
  checkleadcollision();
  EXPECT_EQ(small->data.chain, last);
}

TEST_F(LeadPlace, LeadInStartsInsidePartsOfAnotherLevelAreFlagged) {
  // Part p with holes h1 and h2; part q sits in h2. Neighbour n lies beside p on the plate.
  textptr p = contour(rectangle(100, 100, true), ptoutside, 0.0);
  textptr h1 = contour(rectangle(30, 30, false, 10, 10), ptinside, 0.0);
  textptr h2 = contour(rectangle(40, 40, false, 50, 50), ptinside, 0.0);
  textptr q = contour(rectangle(20, 20, true, 60, 60), ptoutside, 0.0);
  textptr n = contour(rectangle(50, 50, true, 110, 0), ptoutside, 0.0);
  h1->parent = p;
  h2->parent = p;
  q->parent = h2;
  h1->leadinstartx = 65;  // inside q
  h1->leadinstarty = 65;
  n->leadinstartx = 50;  // inside p, but both lie on the plate
  n->leadinstarty = 5;
  q->leadinstartx = 200;
  p->leadinstartx = 200;
  h2->leadinstartx = 200;
  n->leadincollission = true;
  checkleadin();
  EXPECT_TRUE(h1->leadincollission);
  EXPECT_FALSE(n->leadincollission);
  EXPECT_FALSE(q->leadincollission);
  EXPECT_FALSE(p->leadincollission);
  EXPECT_FALSE(h2->leadincollission);
}

// The flags come from a search by the outlines' boxes; asking every outline, as the flag is
// defined, must give the same on corners, on edges and a step of one double beside them, where
// rounding in the crossing test decides, also far from the origin.
TEST_F(LeadPlace, LeadInFlagsAgreeWithAskingEveryOutline) {
  const double far = 1.0e6 + 0.1;
  std::vector<textptr> outlines;
  for (int i = 0; i < 3; ++i) {  // side by side, sharing edges
    outlines.push_back(contour(rectangle(10, 10, true, 10.0 * i, 0), ptoutside, 0.0));
  }
  outlines.push_back(contour(polygon({{far, far}, {far + 0.3, far + 7.7}, {far + 9.9, far + 0.7}}), ptoutside, 0.0));
  textptr part = contour(rectangle(40, 40, true, 0, 20), ptoutside, 0.0);
  textptr hole = contour(rectangle(20, 20, false, 10, 30), ptinside, 0.0);
  textptr inner = contour(rectangle(10, 10, true, 15, 35), ptoutside, 0.0);
  hole->parent = part;
  inner->parent = hole;
  outlines.insert(outlines.end(), {part, inner});

  auto asked_of_every_outline = [](textptr n) {
    for (textptr p = texthead; p != nullptr; p = p->next) {
      if (p->ctype != ptoutside || p->process != cut || p == n->parent || p->parent == n->parent) continue;
      if (PointInPolygon(n->leadinstartx, n->leadinstarty, p->border)) return true;
    }
    return false;
  };
  std::vector<TPoint2D> points;
  for (textptr p : outlines) {
    for (std::size_t i = 0; i + 1 < p->border.size(); ++i) {
      const TPoint2D a = p->border[i], b = p->border[i + 1];
      for (const TPoint2D q : {a, TPoint2D{(a.x + b.x) / 2, (a.y + b.y) / 2}}) {
        for (const double dx : {-1.0, 0.0, 1.0}) {
          for (const double dy : {-1.0, 0.0, 1.0}) {
            points.push_back({dx == 0 ? q.x : std::nextafter(q.x, dx * HUGE_VAL),
                              dy == 0 ? q.y : std::nextafter(q.y, dy * HUGE_VAL)});
          }
        }
      }
    }
  }
  int flagged = 0;
  for (const TPoint2D& q : points) {
    for (textptr n = texthead; n != nullptr; n = n->next) {
      n->leadinstartx = q.x;
      n->leadinstarty = q.y;
    }
    checkleadin();
    for (textptr n = texthead; n != nullptr; n = n->next) {
      ASSERT_EQ(n->leadincollission, asked_of_every_outline(n)) << "at (" << q.x << ", " << q.y << ")";
      flagged += n->leadincollission;
    }
  }
  EXPECT_GT(flagged, 0);
}

TEST_F(LeadPlace, LeadPositionDisplayPressesOneButton) {
  struct Case {
    int angle;
    int pressed;  // index of the button, -1 for none
  };
  const Case cases[] = {{0, 0}, {45, 1}, {90, 2}, {135, 3}, {180, 4}, {225, 5}, {270, 6}, {315, 7}, {999, 8}, {30, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    win.buttons = {};
    win.buttons[4] = c.pressed == -1;  // a button pressed before; unchanged by an unknown angle
    setleadposdisplay(c.angle);
    for (int k = 0; k < static_cast<int>(WinButton::count); ++k) {
      EXPECT_EQ(win.buttons[k], c.pressed == -1 ? k == 4 : k == c.pressed) << "button " << k;
    }
  }
}

TEST_F(LeadPlace, OriginDisplayShowsTheKeypadPicture) {
  struct Case {
    int digit;
    WinPicture shown;
  };
  const Case cases[] = {{1, WinPicture::PlateDL},     {3, WinPicture::PlateDR}, {5, WinPicture::PlateCenter},
                        {7, WinPicture::PlateUL},     {9, WinPicture::PlateUR}, {2, WinPicture::PlateUR},
                        {0, WinPicture::PlateUR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.digit);
    setorigindisplay(c.digit);
    EXPECT_EQ(win.pictures[static_cast<std::size_t>(WinPicture::PlateOriginImage)], c.shown);
  }
}

// ---------------------------------------------------------------------------------------------
// Pre-pierce shapes

class PrePierce : public LeadPlace {
 protected:
  void SetUp() override {
    LeadPlace::SetUp();
    defaultpath = platform::ProgramFolder();
    ASSERT_TRUE(platform::FileExists(defaultpath + prepiercefile)) << "the support files are installed by the build";
  }

  // A cut outline whose lead asks for a pre-pierce shape, its lead-in start at (x, y).
  static textptr served(double x, double y, double angle, double kerf) {
    textptr t = contour(rectangle(50, 50, true, x, y - 60), ptoutside, kerf);
    t->lead.edit().addprepierce = true;
    t->lead.edit().id = 7;
    t->leadinstartx = x;
    t->leadinstarty = y;
    t->data.leadstartang = angle;
    return t;
  }

  static std::vector<textptr> shapes_of(textptr target) {
    std::vector<textptr> out;
    for (textptr t = texthead; t != nullptr; t = t->next) {
      if (t->lead->prepierce && t->parent == target) out.push_back(t);
    }
    return out;
  }
};

// issue 16: the template was read into a swapped-in `texthead` while window messages ran.
TEST_F(PrePierce, TemplateLoadsBesideTheJobWithoutRunningWindowMessages) {
  textptr job = contour(rectangle(10, 10, true), ptoutside, 0.0);
  chaindata loose = line(0, 0, 5, 5);
  add_element2(chainhead, loose);
  oleadpos = 135;
  loadprepierce();
  ASSERT_NE(ppptr, nullptr);
  EXPECT_EQ(win.pumps, 0);
  EXPECT_EQ(win.draws, 0);
  EXPECT_EQ(texthead, job);
  EXPECT_EQ(job->next, nullptr);
  ASSERT_NE(chainhead, nullptr);
  EXPECT_EQ(chainhead->next, chainhead);
  EXPECT_EQ(oleadpos, 135);
  EXPECT_EQ(ppptr->next, nullptr);
  EXPECT_TRUE(ppptr->lead->prepierce);
  EXPECT_EQ(ppptr->lead->kerf, 0.0);
  EXPECT_EQ(ppptr->lead->lilinelen, ppleadlen);
  EXPECT_EQ(ppptr->lead->lilineang, 90.0);
  EXPECT_EQ(ppptr->lead->overcut, ppovercut);
  EXPECT_EQ(ppptr->ctype, ptoutside);
  // The shipped template: a circle of radius 4 about the pierce point, lead-in at direction 0.
  EXPECT_NEAR(ppptr->data.xli, 4.0, 1e-9);
  EXPECT_NEAR(ppptr->data.yli, 0.0, 1e-9);
}

TEST_F(PrePierce, ShapeIsTurnedAboutTheLeadInStartAndMovedHalfTheKerf) {
  textptr target = served(100, 50, 90, 2);
  addprepiercetopath(target);
  const std::vector<textptr> shapes = shapes_of(target);
  ASSERT_EQ(shapes.size(), 1u);
  textptr s = shapes[0];
  EXPECT_EQ(texthead, s);
  EXPECT_TRUE(s->active);
  EXPECT_EQ(s->cutnr, 0);
  EXPECT_EQ(s->lead->id, 7);
  // The circle's centre moves 1 up; the lead-in point (4, 0) turns to (0, 4) about it.
  for (const chaindata& d : ring_data(s->data.chain)) {
    EXPECT_NEAR(d.xc, 100.0, 1e-9);
    EXPECT_NEAR(d.yc, 51.0, 1e-9);
  }
  EXPECT_NEAR(s->data.xli, 100.0, 1e-9);
  EXPECT_NEAR(s->data.yli, 55.0, 1e-9);
  EXPECT_NEAR(s->data.leadang, add_ang(ppptr->data.leadang, 90.0), 1e-9);
  // The copy owns its rings: the template is untouched and the lead-out element is the copy's.
  EXPECT_NEAR(ppptr->data.chain->data.xc, 0.0, 1e-9);
  EXPECT_TRUE(s->loptr == nullptr || ring_holds(s->data.chain, s->loptr));
  EXPECT_NEAR(s->border.front().y - 51.0, ppptr->border.front().x, 1e-9);
}

TEST_F(PrePierce, NoShapeForShapesOrContoursNotCut) {
  textptr target = served(0, 0, 0, 0);
  target->process = mark1;
  addprepiercetopath(target);
  EXPECT_TRUE(shapes_of(target).empty());
  target->process = cut;
  addprepiercetopath(target);
  ASSERT_EQ(shapes_of(target).size(), 1u);
  textptr shape = shapes_of(target)[0];
  addprepiercetopath(shape);
  EXPECT_TRUE(shapes_of(shape).empty());
}

TEST_F(PrePierce, UpdateKeepsOneShapePerContour) {
  textptr a = served(0, 0, 0, 2);
  textptr b = served(200, 0, 180, 2);
  updateprepierce(a);
  updateprepierce(a);
  EXPECT_EQ(shapes_of(a).size(), 1u);
  uppdateallprepierces();
  EXPECT_EQ(win.draws, 1);
  EXPECT_EQ(win.leads_drawn, (std::vector<textptr>{b, a}));
  EXPECT_EQ(shapes_of(a).size(), 1u);
  EXPECT_EQ(shapes_of(b).size(), 1u);
  a->lead.edit().addprepierce = false;
  updateprepierce(a);
  EXPECT_TRUE(shapes_of(a).empty());
  EXPECT_EQ(shapes_of(b).size(), 1u);
}

// A plate 400 x 300 and a 50 x 50 part at (x, y) pierced at (px, py) with its lead start towards
// `angle`, its pre-pierce shape built there.
class PrePierceOnPlate : public PrePierce {
 protected:
  void SetUp() override {
    PrePierce::SetUp();
    saved_plate_ = platedata;
    saved_direction_ = cutdirection;
    saved_strip_ = stripval;
    processcolor[5] = 32768;  // the plate's colour, which no ignored slot holds
    platedata = {400, 300};
    makeplate();
    stripval = 100;
  }
  void TearDown() override {
    platedata = saved_plate_;
    cutdirection = saved_direction_;
    stripval = saved_strip_;
    PrePierce::TearDown();
  }
  static textptr pierced(double x, double y, double px, double py, double angle) {
    textptr t = contour(rectangle(50, 50, true, x, y), ptoutside, 2.0);
    t->lead.edit().addprepierce = true;
    t->leadinstartx = px;
    t->leadinstarty = py;
    t->data.leadstartang = angle;
    addprepiercetopath(t);
    return t;
  }
  // The part's shape is on the plate with it and cut before it.
  static void expect_shape_cut_first(textptr part) {
    const std::vector<textptr> shapes = shapes_of(part);
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_TRUE(shapes[0]->active);
    EXPECT_GT(shapes[0]->cutnr, 0);
    EXPECT_LT(shapes[0]->cutnr, part->cutnr);
  }

 private:
  platedatatype saved_plate_;
  int saved_direction_ = 0;
  double saved_strip_ = 0;
};

// issue 55: a shape sticking off the plate's left edge lay before the first strip of the cut
// order and got no cut number: the part was pierced unprepared. Every shape is cut, whichever edge
// it crosses, in every direction of the cut order.
TEST_F(PrePierceOnPlate, EveryShapeIsCutWhicheverPlateEdgeItCrosses) {
  struct Case {
    const char* caption;
    double x, y, px, py, angle;
  };
  const Case cases[] = {
      {"left edge", 0, 100, 0, 125, 180},  {"right edge", 350, 100, 400, 125, 0},
      {"bottom edge", 100, 0, 125, 0, 270}, {"top edge", 100, 250, 125, 300, 90},
      {"bottom left corner", 0, 0, 0, 0, 225}, {"top right corner", 350, 250, 400, 300, 45},
  };
  for (const int direction : {0, 1, 2, 3, 4, 5, 6, 7, 8}) {  // the eight strip directions, then random order
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.caption) + ", cut direction " + std::to_string(direction));
      cutdirection = direction;
      textptr part = pierced(c.x, c.y, c.px, c.py, c.angle);
      textptr middle = pierced(175, 125, 175, 150, 90);
      setcutnr();
      expect_shape_cut_first(part);
      expect_shape_cut_first(middle);
      dispose_all();
      makeplate();
    }
  }
}

// A shape goes on and off the plate with its part however the part is moved, turned or copied,
// and the part list never hears of it.
TEST_F(PrePierceOnPlate, AShapeFollowsItsPartOnAndOffThePlate) {
  struct ListWindow : PumpWindow {
    std::vector<std::string> calls;
    void addtopartlist(const std::string& name) override { calls.push_back("+" + name); }
    void removefrompartlist(const std::string& name) override { calls.push_back("-" + name); }
  } list;
  ScopedWindow on_list{list};
  textptr part = pierced(175, 125, 175, 150, 90);
  part->id = "P";
  const textptr shape = shapes_of(part)[0];
  struct Step {
    const char* caption;
    double dx, dy;  // the drag
    bool on;        // the part on the plate after it
  };
  const Step steps[] = {
      {"dragged to the left edge, pierced on it", -175, 0, true},
      {"dragged off the plate", -100, 0, false},
      {"dragged back on", 105, 0, true},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.caption);
    textptr p = part;
    offset_textptr(p, st.dx, st.dy);
    EXPECT_EQ(part->active, st.on);
    EXPECT_EQ(shape->active, st.on);
    setcutnr();
    if (st.on) {
      expect_shape_cut_first(part);
    } else {
      EXPECT_EQ(shape->cutnr, 0);
    }
  }
  EXPECT_EQ(list.calls, (std::vector<std::string>{"-P", "+P"}));
  {
    SCOPED_TRACE("dragged onto the bottom edge, its lead moved there");
    textptr p = part;
    offset_textptr(p, 0, -125);
    part->leadinstartx = part->cirx;
    part->leadinstarty = 0;
    part->data.leadstartang = 270;
    updateprepierce(p);
    ASSERT_LT(shapes_of(part)[0]->miny, 0.0);
    setcutnr();
    expect_shape_cut_first(part);
  }
  {
    SCOPED_TRACE("lifted off the edge and turned half round, its shape with it");
    textptr p = part;
    offset_textptr(p, 0, 5);  // a turned box is off by a rounding error: no longer on the edge
    rotate_textptr(p, part->cirx, part->ciry, 180);
    ASSERT_GT(shapes_of(part)[0]->ciry, part->maxy);
    setcutnr();
    expect_shape_cut_first(part);
  }
  {
    SCOPED_TRACE("copied");
    textptr copy = part;
    copypart(copy);
    ASSERT_NE(copy, part);
    setcutnr();
    expect_shape_cut_first(part);
    expect_shape_cut_first(copy);
  }
}

// issue 16: a missing or unreadable template must give a clear message, no shapes, no crash.
TEST_F(PrePierce, MissingOrUnreadableTemplateIsReportedOnce) {
  const std::string folder = ::testing::TempDir() + "kes-prepierce-" + std::to_string(getpid()) + "/";
  ASSERT_TRUE(platform::ForceDirectories(folder));
  defaultpath = folder;
  struct Case {
    const char* caption;
    const char* content;  // nullptr: no file
    std::string message;
  };
  const Case cases[] = {
      {"missing", nullptr, "No pre-pierce shapes: the drawing \"" + folder + "prepierce.dxf\" is missing."},
      {"not a drawing", "\x01\x02 no dxf here\n",
       "No pre-pierce shapes: the drawing \"" + folder + "prepierce.dxf\" cannot be read or holds no closed shape."},
      {"only an open line", "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n5\n21\n0\n0\nENDSEC\n0\nEOF\n",
       "No pre-pierce shapes: the drawing \"" + folder + "prepierce.dxf\" cannot be read or holds no closed shape."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    internal::prepiercereported = false;
    if (c.content != nullptr) platform::WriteAllBytes(folder + prepiercefile, c.content);
    textptr job = served(0, 0, 0, 2);
    platform::DialogScript script;
    script.Ok();
    addprepiercetopath(job);
    addprepiercetopath(job);  // the second try says nothing more
    EXPECT_EQ(ppptr, nullptr);
    ASSERT_EQ(script.Shown().size(), 1u);
    EXPECT_EQ(script.Shown()[0].Text, c.message);
    EXPECT_EQ(texthead, job);
    EXPECT_EQ(job->next, nullptr);
    dispose_all();
  }
  platform::DeleteFile(folder + prepiercefile);
}

}  // namespace
