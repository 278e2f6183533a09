// The tools of a finished job as a user drives them: a tool button clicked, then presses, moves
// and releases on the drawing surface, the dialogs answered by script. The job is a small drawing
// opened and finished through the window: a 400 x 300 plate with a part holding a hole, a second
// part and an open cut path.
#include <charconv>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ProgramWindowsFixture.h"
#include "app/KestraneDraw.h"
#include "app/KestraneForm.h"
#include "app/KestraneKeyCommands.h"
#include "model/KestraneTool.h"
#include "model/KestraneTool_Select.h"
#include "model/KestraneVar.h"
#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/TestDriver.h"

namespace kestrane {
namespace {

using namespace platform;
namespace fs = std::filesystem;

// LINE entities (x1 y1 x2 y2) on a layer.
std::string dxflines(const std::vector<std::vector<double>>& lines, const std::string& layer, std::string into = "") {
  std::ostringstream s;
  for (const auto& l : lines)
    s << "  0\nLINE\n  8\n" << layer << "\n 62\n7\n 10\n" << l[0] << "\n 20\n" << l[1] << "\n 11\n" << l[2]
      << "\n 21\n" << l[3] << "\n";
  return into + s.str();
}

std::vector<std::vector<double>> box(double x, double y, double w, double h) {
  return {{x, y, x + w, y}, {x + w, y, x + w, y + h}, {x + w, y + h, x, y + h}, {x, y + h, x, y}};
}

class WindowTools : public ProgramWindowsTest {
 protected:
  WindowTools() : ProgramWindowsTest("tools") {}

  void SetUp() override {
    ProgramWindowsTest::SetUp();
    form1->Ignorelayer->Checked = true;
    std::string body = dxflines(box(0, 0, 400, 300), "PLATE");
    body = dxflines(box(40, 40, 100, 80), "0", body);       // part A
    body = dxflines(box(70, 70, 20, 20), "0", body);        // its hole
    body = dxflines(box(220, 40, 100, 80), "0", body);      // part B
    body = dxflines({{150, 200, 250, 200}, {250, 200, 250, 250}}, "ZoV_CutLayer1", body);  // open path
    const fs::path file = folder_ / "Plate7.dxf";
    std::ofstream(file) << "  0\nSECTION\n  2\nENTITIES\n" << body << "  0\nENDSEC\n  0\nEOF\n";
    {
      DialogScript script;
      script.File(file.string());
      TestDriver::Click(form1->OpenFileButton);
    }
    {
      DialogScript script;
      TestDriver::Click(form1->MakeLeadButton);
    }
    ASSERT_TRUE(partready) << "the finish did not prepare the job";
    ASSERT_TRUE(form1->MainMenu->Visible());
    partA = outlineat(40);
    partB = outlineat(220);
    ASSERT_NE(partA, nullptr);
    ASSERT_NE(partB, nullptr);
    // One drawing unit per pixel, the plate's corner 40 pixels in from the lower left.
    drzoom = 1.0;
    xofs = 40.0;
    yofs = viewcanvas().Height() - 40.0;
    Draw();
  }

  void TearDown() override {
    resetallbuttons();
    rbon = false;
    lines.clear();
    selectionready = false;
    functionkey = ssNone;
    unselectall();
    ProgramWindowsTest::TearDown();
  }

  static textptr outlineat(double minx) {
    for (textptr t = texthead; t != nullptr; t = t->next)
      if (t->ctype == ptoutside && std::fabs(t->minx - minx) < 5) return t;
    return nullptr;
  }
  static textptr openpath() {
    for (textptr t = texthead; t != nullptr; t = t->next)
      if (t->ctype == ptopen && t->process == cut) return t;
    return nullptr;
  }
  static int count(int ctype, processtype p) {
    int n = 0;
    for (textptr t = texthead; t != nullptr; t = t->next) n += t->ctype == ctype && t->process == p;
    return n;
  }

  static void press(double x, double y, TMouseButton b = mbLeft, TShiftState s = ssNone) {
    const TPoint p = topixel(x, y);
    TestDriver::MouseDown(form1->Image, b, s, p.X, p.Y);
  }
  static void move(double x, double y) {
    const TPoint p = topixel(x, y);
    TestDriver::MouseMove(form1->Image, ssNone, p.X, p.Y);
  }
  static void release(double x, double y, TMouseButton b = mbLeft) {
    const TPoint p = topixel(x, y);
    TestDriver::MouseUp(form1->Image, b, ssNone, p.X, p.Y);
  }
  static void click(double x, double y, TMouseButton b = mbLeft) {
    press(x, y, b);
    release(x, y, b);
  }

  textptr partA = nullptr;
  textptr partB = nullptr;
};

// A click with the erase-part tool takes the part nearest the point with its holes; the other
// part stays.
TEST_F(WindowTools, ErasePartClickTakesThePartWithItsHoles) {
  ASSERT_EQ(count(ptinside, cut), 1);
  TestDriver::Click(form1->ErasePartButton);
  ASSERT_TRUE(erasepartflag);
  click(40, 80);  // on A's left edge
  EXPECT_EQ(outlineat(40), nullptr);
  EXPECT_EQ(count(ptinside, cut), 0) << "the hole goes with its part";
  EXPECT_EQ(outlineat(220), partB);
  EXPECT_TRUE(tselected.empty());
  EXPECT_TRUE(erasepartflag) << "the tool stays on";
}

// Renumbering: parts clicked get 1, 2 in the order of the clicks; a numbered part keeps its
// number; a click in a hole or on empty plate numbers nothing; the right button clears them all.
TEST_F(WindowTools, RenumberNumbersInClickOrderAndTheRightButtonResets) {
  TestDriver::Click(form1->Renumberbutton);
  ASSERT_TRUE(renumberflag);
  click(230, 50);  // B
  click(50, 50);   // A, beside its hole
  click(230, 50);  // B again
  click(80, 80);   // in A's hole
  click(200, 250); // empty plate
  EXPECT_EQ(partB->mancutnr, 1);
  EXPECT_EQ(partA->mancutnr, 2);
  const int bcut = partB->cutnr, acut = partA->cutnr;
  EXPECT_LT(bcut, acut) << "the cut order follows the manual numbers";
  click(300, 250, mbRight);
  EXPECT_EQ(partA->mancutnr, 0);
  EXPECT_EQ(partB->mancutnr, 0);
}

// The edit-lead tool: a click on a part opens the lead panel for it; cancel closes it and keeps
// the lead; OK takes the panel's values into the part's lead.
TEST_F(WindowTools, EditLeadOpensThePanelCancelKeepsTheLeadOkTakesIt) {
  TestDriver::Click(form1->EditLeadButton);
  ASSERT_TRUE(editleadflag);
  const double speed = partA->lead->defaultspeed;
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "cancel");
    click(40, 80);
    ASSERT_TRUE(form1->LeadPanel->Visible());
    EXPECT_TRUE(form1->LeadOkButton->Visible());
    EXPECT_TRUE(form1->LeadCancelButton->Visible());
    EXPECT_FALSE(form1->NextButton->Visible());
    EXPECT_TRUE(form1->PartIdLbl->Visible());
    EXPECT_EQ(form1->PartIdLbl->Caption(), "PartID: plate7");
    EXPECT_TRUE(selected(partA));
    form1->LeadSpeed->Text = "1234";
    TestDriver::Click(ok ? form1->LeadOkButton : form1->LeadCancelButton);
    EXPECT_FALSE(form1->LeadPanel->Visible());
    EXPECT_FALSE(form1->SetupGb->Visible());
    EXPECT_TRUE(form1->GbInOut->Visible());
    EXPECT_TRUE(form1->GbInOut->Enabled());
    EXPECT_FALSE(form1->RbInside->Checked());
    EXPECT_FALSE(form1->RbOutside->Checked());
    EXPECT_EQ(form1->LeadPanelTitle->Caption(), "");
    EXPECT_TRUE(tselected.empty());
    EXPECT_DOUBLE_EQ(partA->lead->defaultspeed, ok ? 1234.0 : speed);
  }
}

// Move lead on a closed part: the lead-in follows the pointer along the path and stays where the
// button is let go. On an open path the lead goes to the end nearer the press, which becomes the
// path's start.
TEST_F(WindowTools, MoveLeadFollowsThePointerOrTakesTheNearerEndOfAnOpenPath) {
  TestDriver::Click(form1->MoveLeadButton);
  ASSERT_TRUE(moveleadflag);
  press(140, 60);
  EXPECT_TRUE(selected(partA));
  move(140, 90);
  move(140, 100);
  release(140, 100);
  EXPECT_NEAR(partA->data.yli, 100, 1.0);
  EXPECT_NEAR(partA->data.xli, 140, partA->lead->kerf + 1.0);
  EXPECT_TRUE(tselected.empty());

  textptr open = openpath();
  ASSERT_NE(open, nullptr);
  struct end {
    const char* caption;
    bool atend;
  };
  for (const end& e : {end{"pressed near its start", false}, end{"pressed near its end", true}}) {
    SCOPED_TRACE(e.caption);
    const chaindata first = open->data.chain->data;
    const chaindata last = open->data.chain->prev->data;
    const double tx = e.atend ? last.xend : first.xbeg, ty = e.atend ? last.yend : first.ybeg;
    // A little way along the path from the end pressed.
    const double px = e.atend ? last.xend + (last.xbeg - last.xend) * 0.2 : first.xbeg + (first.xend - first.xbeg) * 0.2;
    const double py = e.atend ? last.yend + (last.ybeg - last.yend) * 0.2 : first.ybeg + (first.yend - first.ybeg) * 0.2;
    press(px, py);
    EXPECT_TRUE(selected(open));
    move(px + 3, py + 3);
    release(px + 3, py + 3);
    EXPECT_NEAR(open->data.chain->data.xbeg, tx, 1e-6);
    EXPECT_NEAR(open->data.chain->data.ybeg, ty, 1e-6);
    EXPECT_NEAR(open->data.xli, tx, 1e-6);
    EXPECT_NEAR(open->data.yli, ty, 1e-6);
  }
}

// Draw line: a line from outside the plate across both parts to outside it, ended with the right
// button, becomes three scrap cuts (plate edge to A, A to B, B to plate edge) and the drawn lines
// are gone.
TEST_F(WindowTools, DrawLineAcrossThePlateMakesScrapCuts) {
  ASSERT_EQ(count(ptopen, scrapcut), 0);
  TestDriver::Click(form1->DrawLineButton);
  ASSERT_TRUE(drawlineflag);
  press(-20, 60);
  release(-20, 60);
  EXPECT_TRUE(rbon);
  move(200, 60);
  move(420, 60);
  press(420, 60);
  release(420, 60);
  EXPECT_EQ(lines.size(), 1u);
  click(420, 60, mbRight);
  EXPECT_FALSE(rbon);
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(count(ptopen, scrapcut), 3);
  for (textptr t = texthead; t != nullptr; t = t->next) EXPECT_NE(t->process, scrapcutline);
}

// Draw line from A's lead-out end to B's lead-in start: a chain cut, A's torch staying on to B.
TEST_F(WindowTools, DrawLineFromALeadOutToALeadInMakesAChainCut) {
  TestDriver::Click(form1->DrawLineButton);
  const double x1 = partA->leadoutendx, y1 = partA->leadoutendy;
  const double x2 = partB->leadinstartx, y2 = partB->leadinstarty;
  click(x1, y1);
  move((x1 + x2) / 2, 200);
  click((x1 + x2) / 2, 200);
  move(x2, y2);
  click(x2, y2);
  EXPECT_EQ(lines.size(), 2u);
  click(x2, y2, mbRight);
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(partA->leadoutchainto, partB);
  EXPECT_TRUE(partA->nocutoff);
  EXPECT_TRUE(partB->nocuton);
  ASSERT_EQ(partA->leadoutchain.size(), 2u);
  EXPECT_DOUBLE_EQ(partA->leadoutchain.front().xbeg, partA->leadoutendx);
  EXPECT_DOUBLE_EQ(partA->leadoutchain.front().ybeg, partA->leadoutendy);
  EXPECT_DOUBLE_EQ(partA->leadoutchain.back().xend, partB->leadinstartx);
  EXPECT_DOUBLE_EQ(partA->leadoutchain.back().yend, partB->leadinstarty);
  EXPECT_EQ(count(ptopen, scrapcut), 0);
}

// Esc while a run of lines is being drawn keeps the lines drawn so far and the band, which is
// drawn again over the view Esc switches to; the run goes on and the right button ends it.
TEST_F(WindowTools, EscDuringADrawLineRunKeepsTheLinesAndTheBand) {
  // The picture now, and the picture a fresh repaint with the band over it gives.
  const auto picture = [] {
    const int w = viewcanvas().Width(), h = viewcanvas().Height();
    std::vector<TColor> pixels;
    pixels.reserve(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) pixels.push_back(viewcanvas().Pixels(x, y));
    return pixels;
  };
  const auto repainted = [&picture] {
    Draw();
    drawrubberband();
    return picture();
  };
  TestDriver::Click(form1->DrawLineButton);
  click(-20, 250);
  move(100, 250);
  click(100, 250);
  move(150, 260);
  ASSERT_EQ(lines.size(), 1u);
  const zoomtype view = zoomstate;
  TestDriver::Key(form1->Image, VK_ESCAPE);
  EXPECT_NE(zoomstate, view);  // Esc still switches the view of a finished job
  EXPECT_EQ(lines.size(), 1u);
  EXPECT_TRUE(rbon);
  EXPECT_TRUE(drawlineflag);
  const std::vector<TColor> afteresc = picture();
  EXPECT_EQ(afteresc, repainted()) << "the band is drawn once over the new view";
  // The band follows the pointer from where it is, leaving nothing behind.
  move(200, 260);
  const std::vector<TColor> moved = picture();
  EXPECT_EQ(moved, repainted());
  click(200, 260);
  EXPECT_EQ(lines.size(), 2u);
  EXPECT_DOUBLE_EQ(lines.back().xbeg, 100);
  EXPECT_DOUBLE_EQ(lines.back().ybeg, 250);
  click(200, 260, mbRight);
  EXPECT_FALSE(rbon);
  EXPECT_TRUE(lines.empty());
}

// The remnant tool: a click in the free plate fills and traces it and proposes the name
// "<thickness> mm <material> <area> m2" in the remnant folder; a cancelled dialog frees the
// outline unwritten, a confirmed one writes it; the traverse display is as it was either way.
TEST_F(WindowTools, RemnantToolProposesItsNameAndFreesOrWritesTheOutline) {
  form1->Showtraverse->Checked = true;
  TestDriver::Click(form1->MakeRemanentButton);
  ASSERT_TRUE(makeremanentflag);
  const fs::path saved = folder_ / "rest.dxf";
  for (const bool confirm : {false, true}) {
    SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
    DialogScript script;
    if (confirm)
      script.File(saved.string());
    else
      script.Cancel();
    click(300, 250);
    ASSERT_EQ(script.Shown().size(), 1u);
    const std::string name = script.Shown()[0].Text;
    const std::string head = form1->Thickness->Text() + " mm " + form1->Material->Text() + " ";
    ASSERT_EQ(name.substr(0, head.size()), head) << name;
    ASSERT_EQ(name.size(), head.size() + 10 + 3) << "the area takes ten places: " << name;
    EXPECT_EQ(name.substr(name.size() - 3), " m2");
    // The plate less the parts' borders, about 0.12 - 2 x 0.008 m2.
    // Read without the locale: the name is written with a "." whatever the locale.
    const std::string area = name.substr(head.size(), 10);
    const std::size_t digits = area.find_first_not_of(' ');
    double m2 = 0;
    if (digits != std::string::npos) std::from_chars(area.data() + digits, area.data() + area.size(), m2);
    EXPECT_NEAR(m2, 0.10, 0.02) << name;
    EXPECT_EQ(script.Shown()[0].InitialDir, form1->EditRemanentPath->Text());
    EXPECT_EQ(remanent, nullptr) << "the outline is freed";
    EXPECT_EQ(fs::exists(saved), confirm);
    EXPECT_TRUE(form1->Showtraverse->Checked());
  }
}

}  // namespace
}  // namespace kestrane
