// The drawing interaction on the real main window: tool buttons, drag, rubber-band windows,
// wheel zoom, the keys and Esc, driven by mouse, wheel and key events.
#include <QImage>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "ViewTestSupport.h"
#include "app/KestraneKeyCommands.h"
#include "cam/KestraneMain_Borders.h"
#include "cam/KestraneMain_Collision.h"
#include "cam/KestraneMain_Plate.h"
#include "model/KestraneTool_Select.h"
#include "platform/Forms.h"
#include "platform/Graphics.h"
#include "platform/TestDriver.h"

namespace kestrane::viewtest {
namespace {

using namespace platform;

class InteractionTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    partdist = 10.0;
    functionkey = ssNone;
    bouncebackenabled = false;
    // One drawing unit per pixel, the origin 20 pixels in from the lower-left corner.
    drzoom = 1.0;
    xofs = 20.0;
    yofs = viewcanvas().Height() - 20.0;
  }
  void TearDown() override {
    resetallbuttons();
    selectionready = false;
    panflag = false;
    mbleftactive = mbrightactive = false;
    functionkey = ssNone;
    bouncebackenabled = false;
    Screen->Cursor = crDefault;
    DisposeSelPtrs();
    ViewTest::TearDown();
  }

  // A part outline with its border and bump border, as prepared parts have them.
  static textptr part(double x, double y, double s) {
    textptr t = square(x, y, s);
    t->cw = true;
    t->lead.edit().path = 4;
    t->id = "part";
    makeborder(t);
    compborder(t);
    return t;
  }
  static TPoint at(double x, double y) { return topixel(x, y); }
  static QImage snapshot() {
    const int w = viewcanvas().Width(), h = viewcanvas().Height();
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) img.setPixel(x, y, static_cast<unsigned>(viewcanvas().Pixels(x, y)));
    return img;
  }
  void press(double x, double y, TMouseButton b = mbLeft, TShiftState s = ssNone) {
    const TPoint p = at(x, y);
    TestDriver::MouseDown(form1->Image, b, s, p.X, p.Y);
  }
  void move(double x, double y, TShiftState s = ssNone) {
    const TPoint p = at(x, y);
    TestDriver::MouseMove(form1->Image, s, p.X, p.Y);
  }
  void release(double x, double y, TMouseButton b = mbLeft, TShiftState s = ssNone) {
    const TPoint p = at(x, y);
    TestDriver::MouseUp(form1->Image, b, s, p.X, p.Y);
  }
};

TEST_F(InteractionTest, ToolButtonsKeepAtMostOneToolOn) {
  TestDriver::Click(form1->DragButton);
  EXPECT_TRUE(dragflag);
  TestDriver::Click(form1->EraseButton);
  EXPECT_TRUE(eraseflag);
  EXPECT_FALSE(dragflag);
  TestDriver::Click(form1->EraseButton);
  EXPECT_FALSE(eraseflag);
  // A double click toggles twice.
  TestDriver::DoubleClick(form1->DragButton);
  EXPECT_FALSE(dragflag);
}

// Regression (issue 21): the modifiers came only from key events, so a Ctrl released while a
// modal window had the focus stayed "held" and the drag and the wheel stopped working.
TEST_F(InteractionTest, DragMovesThePartByThePointersTravelAndBackRestoresThePicture) {
  textptr t = part(100, 100, 50);
  TestDriver::Click(form1->DragButton);
  Draw();
  const QImage before = snapshot();
  functionkey = ssCtrl;  // stale: the key-up went to another window

  press(125, 125);
  EXPECT_TRUE(selectionready);
  move(140, 130);
  move(155, 135);
  release(155, 135);
  EXPECT_FALSE(selectionready);
  EXPECT_TRUE(tselected.empty());
  EXPECT_NEAR(t->minx, 130, 1e-9);
  EXPECT_NEAR(t->miny, 110, 1e-9);
  EXPECT_NE(snapshot(), before);

  press(155, 135);
  move(125, 125);
  release(125, 125);
  EXPECT_NEAR(t->minx, 100, 1e-9);
  EXPECT_NEAR(t->miny, 100, 1e-9);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(InteractionTest, CtrlDragBouncesBackFromAnotherPartWithTheBounceCursor) {
  textptr a = part(100, 100, 50);
  part(180, 100, 50);  // bump borders 20 apart along x
  TestDriver::Click(form1->DragButton);
  press(125, 125);
  ASSERT_TRUE(selectionready);
  EXPECT_TRUE(bouncebackenabled);
  move(135, 125, ssCtrl);  // still clear: moves
  EXPECT_NEAR(a->minx, 110, 1e-9);
  EXPECT_EQ(Screen->Cursor, crArrow);
  move(150, 125, ssCtrl);  // would reach the other part: bounces back
  EXPECT_NEAR(a->minx, 110, 1e-9);
  EXPECT_FALSE(bounceback());
  release(150, 125, mbLeft, ssCtrl);
  EXPECT_EQ(Screen->Cursor, crDefault);
}

TEST_F(InteractionTest, WindowSelectsOnlyPartsStrictlyInside) {
  textptr inside = part(100, 100, 20);
  textptr crossing = part(150, 100, 40);
  TestDriver::Click(form1->DragButton);
  press(90, 90);
  EXPECT_TRUE(rbon);
  EXPECT_FALSE(selectionready);
  move(170, 130);
  release(170, 130);
  EXPECT_FALSE(rbon);
  EXPECT_TRUE(selected(inside));
  EXPECT_FALSE(selected(crossing));
}

TEST_F(InteractionTest, EraseClickTakesTheNearestElementAndWindowTheElementsInside) {
  textptr t = part(100, 100, 50);
  TestDriver::Click(form1->EraseButton);
  press(100, 125);
  release(100, 125);  // a click on the left edge
  ASSERT_EQ(texthead, t);
  int left = 0;
  for (chainptr c = t->data.chain; c != nullptr;) {
    ++left;
    c = c->next == t->data.chain ? nullptr : c->next;
  }
  EXPECT_EQ(left, 3);
  // A window of zero width but some height is a click too: nothing is near (10 off the part).
  press(60, 100);
  move(60, 160);
  release(60, 160);
  EXPECT_EQ(texthead, t);
  // A window round the whole part deletes it.
  press(90, 90);
  move(160, 160);
  release(160, 160);
  for (textptr c = texthead; c != nullptr; c = c->next) EXPECT_NE(c, t);
}

TEST_F(InteractionTest, WheelZoomsAboutThePointer) {
  Draw();
  const TPoint p{200, 150};
  const TPoint screen = form1->Image->ClientToScreen(p);
  struct Case {
    const char* caption;
    int delta;
    TShiftState shift;
    double factor;
  };
  for (const Case& c : {Case{"away zooms in", 120, ssNone, 1.5}, Case{"towards zooms out", -120, ssNone, 1 / 1.5},
                        Case{"with Ctrl nothing", 120, ssCtrl, 1.0}}) {
    SCOPED_TRACE(c.caption);
    functionkey = ssCtrl;  // stale state from a key-up that never came
    const double zoom = drzoom;
    const double x = (p.X - xofs) / drzoom, y = (yofs - p.Y) / drzoom;
    TestDriver::Wheel(form1->Image, c.delta, c.shift, p.X, p.Y);
    EXPECT_NEAR(drzoom, zoom * c.factor, 1e-12);
    EXPECT_NEAR(x * drzoom + xofs, p.X, 1e-9);
    EXPECT_NEAR(yofs - y * drzoom, p.Y, 1e-9);
  }
  (void)screen;
}

TEST_F(InteractionTest, EscEndsTheBandAndLeavesTheToolOn) {
  part(100, 100, 50);
  TestDriver::Click(form1->EraseButton);
  Draw();
  const QImage before = snapshot();
  press(90, 90);
  move(120, 130);
  EXPECT_NE(snapshot(), before);
  TestDriver::Key(form1->Image, VK_ESCAPE);
  EXPECT_FALSE(rbon);
  EXPECT_TRUE(eraseflag);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(InteractionTest, EscInAFinishedJobSwitchesBetweenPlateAndAllViews) {
  partready = true;
  zoomstate = zall;
  TestDriver::Key(form1->Image, VK_ESCAPE);
  EXPECT_EQ(zoomstate, zplate);
  TestDriver::Key(form1->Image, VK_ESCAPE);
  EXPECT_EQ(zoomstate, zall);
}

TEST_F(InteractionTest, DragKeysTurnTheSelectionButNotWhileTypingAName) {
  textptr t = part(100, 100, 40);
  TestDriver::Click(form1->DragButton);
  select(t);
  xmouse = 120;
  ymouse = 120;
  // Regression (issue 21): letters typed into the CNC name edit were taken as shortcuts.
  TestDriver::Focus(form1->CncNameEdit);
  const std::string name = form1->CncNameEdit->Text();
  TestDriver::Char(form1->CncNameEdit, 'q');
  EXPECT_EQ(form1->CncNameEdit->Text(), name + "q");
  EXPECT_NEAR(t->data.chain->data.xbeg, 100, 1e-9);
  EXPECT_NEAR(t->data.chain->data.ybeg, 100, 1e-9);
  TestDriver::Focus(form1->dummysetfocus);  // what a click on the drawing does with the focus
  // Q turns by +45 degrees about the last pointer position: the corner (100, 100) goes below it.
  TestDriver::Char(form1->Image, 'q');
  EXPECT_NEAR(t->data.chain->data.xbeg, 120, 1e-6);
  EXPECT_NEAR(t->data.chain->data.ybeg, 120 - 20 * std::sqrt(2.0), 1e-6);
  TestDriver::Char(form1->Image, 'w');
  EXPECT_NEAR(t->data.chain->data.xbeg, 100, 1e-6);
  EXPECT_NEAR(t->data.chain->data.ybeg, 100, 1e-6);
}

// Ctrl+T, Ctrl+N and Ctrl+C switch their displays and repaint the view, Ctrl+E zooms to the plate,
// Ctrl+S shows the cost panel without its OK button.
TEST_F(InteractionTest, CtrlKeysSwitchTheDisplaysZoomToThePlateAndShowTheCost) {
  part(100, 100, 50);
  TestDriver::Focus(form1->dummysetfocus);
  struct Case {
    const char* caption;
    Word key;
    TCheckBox* box;
  };
  const Case cases[] = {{"Ctrl+T traverses", 'T', form1->Showtraverse},
                        {"Ctrl+N part names", 'N', form1->ShowPartNameCB},
                        {"Ctrl+C cut numbers", 'C', form1->ShowPartNumberCB}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    for (int round = 0; round < 2; ++round) {
      const bool was = c.box->Checked();
      Draw();
      viewcanvas().SetPixel(5, 5, clRed);  // a stray pixel only a repaint clears
      TestDriver::Key(form1->Image, c.key, ssCtrl);
      EXPECT_NE(c.box->Checked(), was);
      EXPECT_EQ(viewcanvas().Pixels(5, 5), clWhite) << "the view is repainted";
    }
  }
  {
    SCOPED_TRACE("Ctrl+E zooms to the plate");
    drzoom = 0.25;
    xofs = 3.0;
    yofs = 7.0;
    TestDriver::Key(form1->Image, 'E', ssCtrl);
    const double zoom = drzoom, x = xofs, y = yofs;
    EXPECT_NE(zoom, 0.25);
    drzoom = 0.25;
    xofs = 3.0;
    yofs = 7.0;
    zoomplate();
    EXPECT_EQ(zoom, drzoom);
    EXPECT_EQ(x, xofs);
    EXPECT_EQ(y, yofs);
  }
  {
    SCOPED_TRACE("Ctrl+S shows the cost panel");
    TestDriver::Key(form1->Image, 'S', ssCtrl);
    EXPECT_TRUE(form1->CostPanel->Visible);
    EXPECT_FALSE(form1->CostOkBtn->Visible);
  }
}

// L opens the part list, with no modifier held and while the advanced settings are closed; the
// main window is disabled until the list closes.
TEST_F(InteractionTest, LOpensThePartListWithNoModifierAndTheAdvancedSettingsClosed) {
  TestDriver::Focus(form1->dummysetfocus);
  struct Case {
    const char* caption;
    TShiftState shift;
    bool advanced;
    bool opens;
  };
  const Case cases[] = {{"L", ssNone, false, true},
                        {"Shift+L", ssShift, false, false},
                        {"Ctrl+L", ssCtrl, false, false},
                        {"L while the advanced settings show", ssNone, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    form1->Advancedpanel->Visible = c.advanced;
    TestDriver::Key(form1->Image, 'L', c.shift);
    EXPECT_EQ(Form3->Visible(), c.opens);
    EXPECT_EQ(form1->Enabled(), !c.opens);
    if (Form3->Visible()) TestDriver::Char(Form3->Partlist, char(VK_ESCAPE));
    EXPECT_TRUE(form1->Enabled());
  }
  form1->Advancedpanel->Visible = false;
}

// C in the drag tool copies the selection along X, Shift+C along Y; a copy that takes a part
// beyond its wanted quantity opens the part list.
TEST_F(InteractionTest, CopyKeysCopyTheSelectionAndOpenThePartListBeyondTheQuantity) {
  TestDriver::Click(form1->DragButton);
  struct Case {
    const char* caption;
    TShiftState shift;
    bool alongx;
    const char* qty;
    bool opens;
  };
  const Case cases[] = {{"C beyond the quantity", ssNone, true, "1", true},
                        {"Shift+C beyond the quantity", ssShift, false, "1", true},
                        {"C within the quantity", ssNone, true, "3", false}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    dispose_all();
    platedata = {1000, 800};
    newplate();
    getplateminmax();
    textptr t = part(100, 100, 40);
    t->active = true;  // on the plate
    t->id = "bracket " + std::to_string(++n);
    addtopartlist(t->id);
    TStringGrid& list = *Form3->Partlist;
    int row = 1;
    while (list.GetCell(0, row) != t->id) ++row;
    list.SetCell(1, row, c.qty);
    select(t);
    numberofpartsexceeded = false;
    TestDriver::Focus(form1->dummysetfocus);
    TestDriver::Key(form1->Image, 'C', c.shift);
    textptr copy = nullptr;
    for (textptr o = texthead; o != nullptr; o = o->next)
      if (o != t && o->ctype == ptoutside && o->process == cut) copy = o;
    ASSERT_NE(copy, nullptr);
    if (c.alongx) {
      EXPECT_NEAR(copy->miny, t->miny, 1e-9);
      EXPECT_GE(copy->minx, t->maxx);
    } else {
      EXPECT_NEAR(copy->minx, t->minx, 1e-9);
      EXPECT_GE(copy->miny, t->maxy);
    }
    EXPECT_EQ(list.GetCell(2, row), "2");
    EXPECT_EQ(Form3->Visible(), c.opens);
    EXPECT_FALSE(numberofpartsexceeded);
    if (Form3->Visible()) TestDriver::Char(Form3->Partlist, char(VK_ESCAPE));
  }
}

// Space in the drag tool mirrors each selected part about the vertical line through the middle
// of its own box; parts not selected stay as they are.
TEST_F(InteractionTest, SpaceMirrorsEachSelectedPartAboutItsOwnCentreLine) {
  // Right-angled triangles, the right angle at the lower left, the apex above it.
  const auto triangle = [](double x, double w, double h) {
    textptr t = contour({line(x, 100, x, 100 + h), line(x, 100 + h, x + w, 100), line(x + w, 100, x, 100)},
                        ptoutside, cut);
    makeborder(t);
    return t;
  };
  triangle(100, 30, 40);
  triangle(300, 20, 60);
  triangle(500, 10, 10);
  // The x of each triangle's apex, by its left side.
  const auto apexes = [] {
    std::vector<std::pair<double, double>> found;
    for (textptr t = texthead; t != nullptr; t = t->next) {
      if (t->process != cut) continue;  // the plate
      chainptr e = t->data.chain;
      double apex = 0.0, ytop = -1.0;
      do {
        if (e->data.ybeg > ytop) {
          ytop = e->data.ybeg;
          apex = e->data.xbeg;
        }
        e = e->next;
      } while (e != t->data.chain);
      found.emplace_back(t->minx, apex);
    }
    std::sort(found.begin(), found.end());
    return found;
  };
  TestDriver::Click(form1->DragButton);
  for (textptr t = texthead; t != nullptr; t = t->next)
    if (t->process == cut && t->minx < 400) select(t);
  TestDriver::Focus(form1->dummysetfocus);
  TestDriver::Key(form1->Image, VK_SPACE);
  using P = std::pair<double, double>;
  const std::vector<P> after = apexes();
  ASSERT_EQ(after.size(), 3u);
  const std::vector<P> expected = {P{100, 130}, P{300, 320}, P{500, 500}};
  for (std::size_t i = 0; i < after.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(after[i].first, expected[i].first, 1e-9);
    EXPECT_NEAR(after[i].second, expected[i].second, 1e-9);
  }
}

// A left click on a colour swatch makes the next click on the drawing give that slot the colour
// and the layer of the element clicked, and brings the setup back; a press on empty space ends
// the pick with the slot as it was; the right button empties the slot. The advanced face paints
// the slots' colours when it opens.
TEST_F(InteractionTest, ColourSwatchTakesTheColourOfTheElementClickedNext) {
  constexpr int drawn = 0x123456;
  dispose_all();  // no plate: a press away from the drawing finds nothing
  layername[1] = "MARKS";
  chaindata marked = line(100, 100, 100, 200, drawn);
  marked.layernr = 1;
  contour({marked, line(100, 200, 200, 200, drawn), line(200, 200, 100, 100, drawn)}, ptopen, noprocess);
  processcolor[2] = 4242;  // changed since start-up
  TestDriver::Click(form1->SetupButton);
  if (!form1->Advancedpanel->Visible()) TestDriver::Click(form1->DirectoryButton);
  ASSERT_TRUE(form1->Advancedpanel->Visible());
  EXPECT_EQ(form1->Cb2->Brush.Color(), static_cast<TColor>(4242));
  struct Case {
    const char* caption;
    TShape* swatch;
    int slot;
    double x, y;
    TMouseButton button;
    int colour;
    const char* layer;
  };
  const int before = processcolor[6];
  const std::string beforelayer = processlayer[6];
  const Case cases[] = {
      {"an element: its colour and layer", form1->Cb4, 4, 100, 150, mbLeft, drawn, "MARKS"},
      {"empty space: the slot as it was", form1->Cb6, 6, 400, 400, mbLeft, before, beforelayer.c_str()},
      {"the right button: the slot emptied", form1->Cb5, 5, 400, 400, mbRight, mpbgcolor, "STANDARD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    TestDriver::Click(c.swatch);
    EXPECT_EQ(selectedprocesscolor, c.slot);
    EXPECT_TRUE(selectcolorflag);
    EXPECT_EQ(c.swatch->Shape(), stCircle);
    EXPECT_FALSE(form1->SetupGb->Visible());
    press(c.x, c.y, c.button);
    release(c.x, c.y, c.button);
    EXPECT_FALSE(selectcolorflag);
    EXPECT_EQ(processcolor[c.slot], c.colour);
    EXPECT_EQ(processlayer[c.slot], c.layer);
    EXPECT_EQ(c.swatch->Brush.Color(), static_cast<TColor>(c.colour));
    EXPECT_EQ(c.swatch->Shape(), stRoundRect);
    EXPECT_TRUE(form1->SetupGb->Visible());
    EXPECT_TRUE(form1->Advancedpanel->Visible());
  }
  TestDriver::Click(form1->SetupCancelButton);
}

TEST_F(InteractionTest, DoubleClickCopiesThePart) {
  textptr t = part(100, 100, 40);
  TestDriver::Click(form1->DragButton);
  const TPoint p = at(120, 120);
  TestDriver::DoubleClick(form1->Image, p.X, p.Y);
  int parts = 0;
  for (textptr c = texthead; c != nullptr; c = c->next) parts += c->ctype == ptoutside;
  EXPECT_EQ(parts, 2);
  EXPECT_TRUE(tselected.empty());
  EXPECT_NEAR(t->minx, 100, 1e-9);  // the original stays where it was
}

TEST_F(InteractionTest, MiddleButtonPansTheViewWhateverToolIsOn) {
  textptr t = part(100, 100, 50);
  TestDriver::Click(form1->DragButton);
  Draw();
  const double x0 = xofs, y0 = yofs, zoom = drzoom;
  const TPoint from = at(125, 125);
  TestDriver::MouseDown(form1->Image, mbMiddle, ssNone, from.X, from.Y);
  EXPECT_TRUE(panflag);
  TestDriver::MouseMove(form1->Image, ssNone, from.X + 30, from.Y + 10);
  TestDriver::MouseMove(form1->Image, ssNone, from.X + 40, from.Y - 25);
  TestDriver::MouseUp(form1->Image, mbMiddle, ssNone, from.X + 40, from.Y - 25);
  EXPECT_FALSE(panflag);
  // The view followed the pointer, pixel for pixel; the part stayed where it was in the drawing.
  EXPECT_DOUBLE_EQ(xofs, x0 + 40);
  EXPECT_DOUBLE_EQ(yofs, y0 - 25);
  EXPECT_DOUBLE_EQ(drzoom, zoom);
  EXPECT_NEAR(t->minx, 100, 1e-9);
  EXPECT_TRUE(tselected.empty());
  // The not-xor strokes of the pan are gone: the picture is a plain repaint of the new view.
  const QImage panned = snapshot();
  Draw();
  EXPECT_EQ(snapshot(), panned);
  EXPECT_EQ(viewcanvas().Pen.Mode, pmCopy);
}

TEST_F(InteractionTest, RightClickInTheDragToolShowsTheCostBesideThePointerAndAgainHidesIt) {
  part(100, 100, 50);
  textptr small = part(300, 500, 30);
  small->maxy = 540;  // a box of 30 x 40, so the size shown is the part's
  TestDriver::Click(form1->DragButton);
  Tform1* f = form1;
  const int w = f->CostPanel->Width, h = f->CostPanel->Height;
  const int iw = f->Image->Width, ih = f->Image->Height;
  struct Case {
    const char* caption;
    TPoint p;
    int left, top;
  };
  const TPoint onpart = at(315, 515);
  for (const Case& c : {Case{"room right and below", onpart, onpart.X + 25, onpart.Y},
                        Case{"near the right and bottom edges", {iw - 10, ih - 5}, iw - 10 - w, ih - 5 - h}}) {
    SCOPED_TRACE(c.caption);
    f->MinPlateLbl->Caption = "";
    TestDriver::MouseDown(f->Image, mbRight, ssNone, c.p.X, c.p.Y);
    TestDriver::MouseUp(f->Image, mbRight, ssNone, c.p.X, c.p.Y);
    EXPECT_TRUE(f->CostPanel->Visible);
    EXPECT_FALSE(f->CostOkBtn->Visible);
    EXPECT_EQ(f->CostPanel->Left, c.left);
    EXPECT_EQ(f->CostPanel->Top, c.top);
    EXPECT_FALSE(f->MinPlateLbl->Caption().empty());
    TestDriver::MouseDown(f->Image, mbRight, ssNone, c.p.X, c.p.Y);
    TestDriver::MouseUp(f->Image, mbRight, ssNone, c.p.X, c.p.Y);
    EXPECT_FALSE(f->CostPanel->Visible);
    EXPECT_TRUE(f->CostOkBtn->Visible);
  }
  // On a part the data are the part's own: its box, 30 by 40.
  TestDriver::MouseDown(f->Image, mbRight, ssNone, onpart.X, onpart.Y);
  EXPECT_EQ(f->MinPlateLbl->Caption().rfind("30*40", 0), 0u) << f->MinPlateLbl->Caption();
}

// A chain cut runs from the lead-out of `from` to the lead-in of `to`; moving either lead with
// the mouse takes the chain's end with it.
TEST_F(InteractionTest, MovingALeadTakesTheChainCutsEndWithIt) {
  struct Case {
    const char* caption;
    bool movefirst;  // move the lead of the contour the chain starts from
  };
  for (const Case& c : {Case{"lead-in of the contour the chain runs into", false},
                        Case{"lead-out of the contour the chain starts from", true}}) {
    SCOPED_TRACE(c.caption);
    textptr from = part(100, 100, 50);
    textptr to = part(250, 100, 50);
    for (textptr t : {from, to}) {
      t->lead.edit().lilinelen = 10;
      t->lead.edit().lolinelen = 5;
      t->data.xli = t->data.xlo = t->minx;
      t->data.yli = t->data.ylo = 125;
    }
    from->nocutoff = true;
    to->nocuton = true;
    from->leadoutchainto = to;
    from->leadoutchain = {linetype{150, 125, 200, 160}, linetype{200, 160, 250, 125}};
    Draw();
    resetallbuttons();
    moveleadflag = true;
    textptr moved = c.movefirst ? from : to;
    const double edge = moved->maxx;  // the lead goes to the right edge
    press(edge, 120);
    ASSERT_FALSE(tselected.empty());
    ASSERT_EQ(tselected.front(), moved);
    move(edge, 130);
    release(edge, 130);
    EXPECT_TRUE(tselected.empty());
    EXPECT_NEAR(moved->data.xli, edge, 1e-6);
    if (c.movefirst) {
      EXPECT_NEAR(from->leadoutchain.front().xbeg, from->leadoutendx, 1e-9);
      EXPECT_NEAR(from->leadoutchain.front().ybeg, from->leadoutendy, 1e-9);
      EXPECT_NEAR(from->leadoutchain.front().xbeg, 150, 5 + 1e-6);  // off the right edge now
    } else {
      EXPECT_NEAR(from->leadoutchain.back().xend, to->leadinstartx, 1e-9);
      EXPECT_NEAR(from->leadoutchain.back().yend, to->leadinstarty, 1e-9);
      EXPECT_NEAR(from->leadoutchain.back().xend, 300, 10 + 1e-6);  // off the right edge now
    }
    // The intermediate corner of the chain stays where it was.
    EXPECT_NEAR(from->leadoutchain.front().xend, 200, 1e-9);
    resetallbuttons();
    dispose_all();
  }
}

}  // namespace
}  // namespace kestrane::viewtest
