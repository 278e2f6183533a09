// The lead panel: a row shown and read back, the lead-kind states and buttons, the titles of a
// lead group, and the hint panel.
#include <gtest/gtest.h>

#include <QImage>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "app/Kestrane.h"
#include "app/KestraneForm.h"
#include "app/KestraneLeadPanel.h"
#include "cam/KestraneMain_Leads.h"
#include "model/KestraneTool.h"
#include "model/KestraneVar.h"
#include "platform/Env.h"
#include "platform/Forms.h"

namespace kestrane {
namespace {

using namespace platform;
namespace fs = std::filesystem;

// Checks the lead panel and the hint panel through the real main window, which is created anew for
// each test. Rows go into the panel with setleadinfo and come back with getleadinfo, so most
// checks compare a lead row, a caption or a control's visibility before and after. The tests share
// program-wide state (form1, the leads array with minlead and maxlead, deci, the kind flags), and
// TearDown resets much of it. Hints builds on the same fixture and adds a small hint text, which
// Displayhint turns into formatted lines.
class LeadPanel : public ::testing::Test {
 protected:
  // The order matters: the folder and the settings file are redirected before initialization() and
  // the form creation, so that both run against this test's own folder. The process id and test
  // name in the folder's name keep test programs running side by side apart.
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("kestrane-leadpanel-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    installsupport(folder_);
    OverrideProgramFolder(folder_.string());
    OverrideSettingsFile((folder_ / "Kestrane.ini").string());
    initialization();
    Application->CreateForm(form1);
  }
  // Undoes what SetUp and the tests leave in globals, since the next test runs in the same
  // process. MainForm is cleared because it would otherwise point to the deleted form, and the
  // folder goes last, after everything that was set up on it.
  void TearDown() override {
    dispose_all();  // the plate the window's creation made
    delete form1;
    form1 = nullptr;
    Application->MainForm = nullptr;
    Application->ResetTermination();
    clearleaddata();
    minlead = maxlead = 0;
    deci = 1;
    ResetEnv();
    fs::remove_all(folder_);
  }

  static bool same(TImage* shown, TImage* source) {
    return shown->Picture.Bitmap->Image() == source->Picture.Bitmap->Image();
  }

  fs::path folder_;
};

// A row whose numbers mostly need more than one decimal (1.25, 3.3333, 1e-7), so that rounding to
// deci = 1 would show up on reading back. The lead kinds are left at their defaults; a test that
// needs certain kinds sets them itself.
leadtype samplerow() {
  leadtype l;
  l.id = 17;
  l.path = ptoutside;
  l.material = "Steel";
  l.process = "Plasma 45A";
  l.thickness = 12.5;
  l.rad = 30;
  l.defaultspeed = 1234.5678;
  l.kerf = 1.25;
  l.lilinelen = 0.25;
  l.lilineang = 45;
  l.liarcang = 90;
  l.liarcradius = 3.3333;
  l.lolinelen = 2;
  l.lolineang = 10.05;
  l.loarcang = 180;
  l.loarcradius = 1e-7;
  l.speedpct = 65;
  l.speed85radius = 10;
  l.speed65radius = 5.5;
  l.speed50radius = 2.25;
  l.overcut = 0.75;
  l.thclock = true;
  l.snapmid = true;
  l.snapcenter = true;
  l.ignore = true;
  l.centrummark = true;
  l.addprepierce = true;
  return l;
}

// Every value reads back as it was (issue 32: one decimal turned kerf 1.25 into 1.3).
TEST_F(LeadPanel, RowReadsBackUnchanged) {
  struct row {
    const char* caption;
    leadtypes li, lo;
    // The kinds expected back stand apart from those put in, because a lead-out of arc and line
    // comes back as none.
    leadtypes lireadback, loreadback;
  };
  const row cases[] = {
      {"line and line", leadline, leadline, leadline, leadline},
      {"arc and arc", leadarc, leadarc, leadarc, leadarc},
      {"arc and line in, none out", leadarcline, leadnone, leadarcline, leadnone},
      {"none in; a lead-out of arc and line has no button and reads back as none", leadnone, leadarcline, leadnone,
       leadnone},
  };
  for (const row& c : cases) {
    SCOPED_TRACE(c.caption);
    leadtype l = samplerow();
    l.litype = c.li;
    l.lotype = c.lo;
    setleadinfo(l);
    leadtype back;  // what getleadinfo must not touch stays as it is
    back.id = 99;
    back.material = "other";
    getleadinfo(back);
    // The expectation starts as the row shown and then takes back what the panel does not return.
    // Only id and material are held against values planted before the call; path, process,
    // thickness, rad and prepierce are copied from the result itself and so compare equal whatever
    // they hold.
    leadtype expected = l;
    expected.litype = c.lireadback;
    expected.lotype = c.loreadback;
    expected.id = 99;
    expected.path = back.path;
    expected.material = "other";
    expected.process = back.process;
    expected.thickness = back.thickness;
    expected.rad = back.rad;
    expected.prepierce = back.prepierce;  // the panel shows the row's own pre-pierce flag only
    expected.snapept = l.snapept;
    EXPECT_EQ(back, expected);
  }
  // The panel still shows the last case here. With deci = 1 the texts get at least one decimal and
  // more where needed: 2 gives "2.0" but 0.25 stays "0.25".
  EXPECT_EQ(form1->LeadKerf->Text(), "1.25");
  EXPECT_EQ(form1->LiLineLenEdit->Text(), "0.25");
  EXPECT_EQ(form1->LoLineLenEdit->Text(), "2.0");
  EXPECT_EQ(form1->LeadIdLabel->Caption(), "Id: 17");
  EXPECT_EQ(form1->LeadMateriallbl->Caption(), "Steel");
  EXPECT_EQ(form1->LeadProcesslbl->Caption(), "Plasma 45A");
  EXPECT_EQ(form1->LeadThicknesslbl->Caption(), "Thickness: 12.5 mm");
}

TEST_F(LeadPanel, NumbersShowEnoughDecimalsToReadBack) {
  struct row {
    double value;
    int decimals;
    const char* text;
  };
  // deci is a minimum of decimals, not a limit: 1.5 with 3 gives "1.500", while 1e-7 with 1 is
  // written out to seven decimals and without an exponent. With 0 decimals, 5 is padded to three
  // characters. Minus zero loses its sign.
  const row cases[] = {{0.25, 1, "0.25"}, {10, 1, "10.0"}, {0, 1, "0.0"},     {-0.0, 1, "0.0"},
                       {-2.5, 1, "-2.5"}, {1e-7, 1, "0.0000001"}, {5, 0, "  5"}, {1.5, 3, "1.500"}};
  for (const row& c : cases) {
    SCOPED_TRACE(c.text);
    deci = c.decimals;
    EXPECT_EQ(leadpanelnumber(c.value), c.text);
    // Compared exactly, without tolerance. The -0.0 case passes although it reads back as 0.0,
    // because the two compare equal.
    EXPECT_EQ(strtodouble(leadpanelnumber(c.value)), c.value);
  }
  deci = 1;
  // Unreadable text is stored as 0.
  form1->LeadKerf->Text = "abc";
  // The row starts with kerf 1.25, so the 0 can only come from reading the panel.
  leadtype l = samplerow();
  getleadinfo(l);
  EXPECT_EQ(l.kerf, 0.0);
}

TEST_F(LeadPanel, KindStatesShowTheirButtonsSketchesAndEdits) {
  Tform1& f = *form1;
  struct row {
    const char* caption;
    void (*set)();
    TImage* Tform1::*red;  // the button shown red, or none
    TImage* Tform1::*sketch;
    bool line, arc;
  };
  const row in[] = {
      {"lead-in none", SetLiNone, nullptr, nullptr, false, false},
      {"lead-in line", SetLiLine, &Tform1::LI1Button, &Tform1::Li1, true, false},
      {"lead-in arc", SetLiArc, &Tform1::LI2Button, &Tform1::Li2, false, true},
      {"lead-in arc and line", SetLiArcLine, &Tform1::LI3Button, &Tform1::Li3, true, true},
  };
  for (const row& c : in) {
    SCOPED_TRACE(c.caption);
    c.set();
    // Every case checks all three buttons, so a button left red by the case before would be
    // caught.
    EXPECT_EQ(same(f.LI1Button, c.red == &Tform1::LI1Button ? f.Li1Red : f.LI1Blue), true);
    EXPECT_EQ(same(f.LI2Button, c.red == &Tform1::LI2Button ? f.Li2Red : f.Li2Blue), true);
    EXPECT_EQ(same(f.LI3Button, c.red == &Tform1::LI3Button ? f.Li3Red : f.Li3Blue), true);
    if (c.sketch)
      EXPECT_TRUE(same(f.LIPIC, f.*c.sketch));
    else
      EXPECT_EQ(f.LIPIC->Picture.Width(), 0);
    // One edit and one label stand for each group; arc and line together must show both groups.
    EXPECT_EQ(f.LiLineLenEdit->Visible(), c.line);
    EXPECT_EQ(f.LiLineAngLbl->Visible(), c.line);
    EXPECT_EQ(f.LiArcRadiusEdit->Visible(), c.arc);
    EXPECT_EQ(f.LiArcAngLbl->Visible(), c.arc);
  }
  const row out[] = {
      {"lead-out none", SetLoNone, nullptr, nullptr, false, false},
      {"lead-out line", SetLoLine, &Tform1::LO1Button, &Tform1::LO1, true, false},
      {"lead-out arc", SetLoArc, &Tform1::LO2Button, &Tform1::LO2, false, true},
  };
  for (const row& c : out) {
    SCOPED_TRACE(c.caption);
    c.set();
    EXPECT_TRUE(same(f.LO1Button, c.red == &Tform1::LO1Button ? f.Lo1Red : f.Lo1Blue));
    EXPECT_TRUE(same(f.LO2Button, c.red == &Tform1::LO2Button ? f.Lo2Red : f.Lo2Blue));
    if (c.sketch)
      EXPECT_TRUE(same(f.LOPIC, f.*c.sketch));
    else
      EXPECT_EQ(f.LOPIC->Picture.Width(), 0);
    EXPECT_EQ(f.LoLineLenEdit->Visible(), c.line);
    EXPECT_EQ(f.LoArcAngEdit->Visible(), c.arc);
  }
}

TEST_F(LeadPanel, KindButtonsChooseAndClearTheirKind) {
  Tform1& f = *form1;
  // The flags are globals, and clicking a kind already chosen clears it, so the clicks below need
  // a known start.
  li1flag = li2flag = li3flag = lo1flag = lo2flag = false;
  f.LI2ButtonClick(nullptr);
  EXPECT_TRUE(li2flag);
  f.LI1ButtonClick(nullptr);
  EXPECT_TRUE(li1flag);
  EXPECT_FALSE(li2flag);
  EXPECT_TRUE(same(f.LI1Button, f.Li1Red));
  EXPECT_TRUE(same(f.LI2Button, f.Li2Blue));
  f.LI1ButtonClick(nullptr);  // the chosen kind again: no lead-in
  EXPECT_FALSE(li1flag || li2flag || li3flag);
  EXPECT_TRUE(same(f.LI1Button, f.LI1Blue));
  f.LO2ButtonClick(nullptr);
  EXPECT_TRUE(lo2flag);
  f.LO2ButtonClick(nullptr);
  EXPECT_FALSE(lo1flag || lo2flag);
  leadtype l;
  getleadinfo(l);
  EXPECT_EQ(l.litype, leadnone);
  EXPECT_EQ(l.lotype, leadnone);
}

TEST_F(LeadPanel, HoleRowShowsThePercentageAndOutlineRowTheSpeed) {
  Tform1& f = *form1;
  leadtype l = samplerow();
  l.path = ptinside;
  // Path and overcut both change between the two rows, so the lead-out panel's visibility is
  // checked for the pair, not for either field alone.
  l.overcut = -1;
  setleadinfo(l);
  EXPECT_EQ(f.Defaultspeedlbl->Caption(), "");
  EXPECT_FALSE(f.LeadSpeed->Visible());
  EXPECT_FALSE(f.LeadSpeedUnitLbl->Visible());
  EXPECT_FALSE(f.SpeedGB->Visible());
  EXPECT_TRUE(f.Label1->Visible());
  EXPECT_TRUE(f.LeadSpeedPct->Visible());
  EXPECT_FALSE(f.LeadOutPanel->Visible());
  l.path = ptoutside;
  l.overcut = 0;
  // Shown over the hole row without a fresh form: this call must bring back everything the first
  // one hid.
  setleadinfo(l);
  EXPECT_EQ(f.Defaultspeedlbl->Caption(), "Default speed:");
  EXPECT_TRUE(f.LeadSpeed->Visible());
  EXPECT_TRUE(f.LeadSpeedUnitLbl->Visible());
  EXPECT_EQ(f.LeadSpeedUnitLbl->Caption(), "mm/min");
  EXPECT_TRUE(f.SpeedGB->Visible());
  EXPECT_FALSE(f.Label1->Visible());
  EXPECT_FALSE(f.LeadSpeedPct->Visible());
  EXPECT_TRUE(f.LeadOutPanel->Visible());
}

TEST_F(LeadPanel, EntryTitlesNameTheDiameterRanges) {
  clearleaddata();
  // Entry 3 is the outside lead; each later entry's rad is its upper limit and the previous
  // entry's rad its lower one. Entry 5 thus covers 10 up to 12.5, and 1234 is shown with three
  // significant digits as 1.23E3. The last entry is open upwards from 1234, and its own 0.5
  // appears nowhere.
  const double rads[] = {0, 10, 12.5, 1234, 0.5};
  for (int i = 0; i < 5; ++i) {
    leads[i + 3] = new leadtype;
    leads[i + 3]->rad = rads[i];
  }
  minlead = 3;
  maxlead = 7;
  EXPECT_EQ(getleadpaneltitle(3), "Outside lead");
  EXPECT_EQ(getleadpaneltitle(4), "Inside D < 10 mm");
  EXPECT_EQ(getleadpaneltitle(5), "Inside  10 mm <= D < 12.5 mm");
  EXPECT_EQ(getleadpaneltitle(6), "Inside  12.5 mm <= D < 1.23E3 mm");
  EXPECT_EQ(getleadpaneltitle(7), "Inside D >= 1.23E3 mm");
  // One hole class serves every hole (issue 32: it was titled by its limit alone).
  maxlead = 4;
  EXPECT_EQ(getleadpaneltitle(3), "Outside lead");
  // Entry 4 still has rad 10 and entries 5 to 7 are still filled; only maxlead has changed, which
  // makes entry 4 the last of its group as well as the first hole class.
  EXPECT_EQ(getleadpaneltitle(4), "Inside lead");
}

// ---------------------------------------------------------------------------------------------
// Hints

class Hints : public LeadPanel {
 protected:
  // The base SetUp must come first, as it creates form1. In the text, a number in angle brackets
  // opens a block and the line after it is the title. Block 70 follows block 7 to show that the
  // whole number is matched, and block 9 ends the text without a title.
  void SetUp() override {
    LeadPanel::SetUp();
    form1->Hintfile->Lines.SetText(
        "header text\n"
        "<7>\n"
        "  Cut data  \n"
        "Speed: cutting speed\n"
        "Plain text line\n"
        " a * b : c\n"
        "x*y\n"
        "<70>\n"
        "Other\n"
        "<8>\n"
        "Long\n" +
        std::string(12, 'l') + "\n" + [] {
          std::string s;
          for (int i = 0; i < 10; ++i) s += "Label" + std::to_string(i) + ": text\n";
          return s;
        }() + "<9>\n");
  }

  // The colour and style of line i of the hint box.
  std::pair<TColor, bool> look(int line) {
    TRichEdit& box = *form1->Hint;
    int start = 0;
    for (int i = 0; i < line; ++i) start += static_cast<int>(box.Lines.Get(i).size()) + 1;
    box.SelStart = start;
    box.SelLength = static_cast<int>(box.Lines.Get(line).size());
    return {box.SelAttributes.Color(), Contains(box.SelAttributes.Style(), fsBold)};
  }
};

TEST_F(Hints, BlockShowsItsTitleLabelsAndTexts) {
  Displayhint(7);
  TRichEdit& box = *form1->Hint;
  EXPECT_TRUE(form1->HintPanel->Visible());
  // A line splits into label and text at its colon, or at the star if it has no colon, so "a * b :
  // c" keeps its star. The parts are trimmed, and a line with neither stays whole.
  const std::vector<std::string> expected = {"Cut data", "Speed",     "cutting speed", "Plain text line",
                                             "a * b",    "c",         "x",             "y"};
  EXPECT_EQ(box.Lines.Items(), expected);
  // The colour value holds blue in its high byte and red in its low byte: 16711680 is 0xFF0000.
  const TColor blue = static_cast<TColor>(16711680), red = static_cast<TColor>(255);
  EXPECT_EQ(look(0), std::make_pair(blue, true));
  EXPECT_EQ(look(1), std::make_pair(red, true));
  EXPECT_EQ(look(2), std::make_pair(clBlack, false));
  EXPECT_EQ(look(3), std::make_pair(clBlack, false));
  EXPECT_EQ(look(4), std::make_pair(red, true));
  EXPECT_EQ(look(6), std::make_pair(red, true));
  EXPECT_EQ(look(7), std::make_pair(clBlack, false));
  EXPECT_NE(box.ScrollBars(), ssVertical);

  // The same command again hides the panel.
  Displayhint(7);
  EXPECT_FALSE(form1->HintPanel->Visible());
}

TEST_F(Hints, MissingBlockOrOneWithoutTitleShowsNothing) {
  // Block 5 has no marker at all; block 9 has one with nothing after it.
  for (int n : {5, 9}) {
    SCOPED_TRACE(n);
    Displayhint(n);
    EXPECT_FALSE(form1->HintPanel->Visible());
    EXPECT_EQ(form1->Hint->Lines.Count(), 0);
  }
}

TEST_F(Hints, LongBlockScrollsAndThePanelStandsBesideAnOpenPanel) {
  form1->LeadPanel->Visible = true;
  Displayhint(8);
  // The title, the long line and ten labelled lines of two parts each: 1 + 1 + 20 = 22.
  EXPECT_EQ(form1->Hint->Lines.Count(), 22);
  EXPECT_EQ(form1->Hint->ScrollBars(), ssVertical);
  EXPECT_EQ(form1->HintPanel->Left(), form1->LeadPanel->Left() + form1->LeadPanel->Width() + 50);
  EXPECT_EQ(form1->HintPanel->Top(), form1->ClientHeight() / 2 - form1->HintPanel->Height() / 2);
  // Closes the hint, so that the next one is placed afresh beside the other panel.
  Displayhint(8);
  form1->LeadPanel->Visible = false;
  form1->SetupGb->Visible = true;
  Displayhint(70);
  // A title alone is enough for a block to be shown.
  EXPECT_EQ(form1->Hint->Lines.Items(), std::vector<std::string>{"Other"});
  EXPECT_EQ(form1->HintPanel->Left(), form1->SetupGb->Left() + form1->SetupGb->Width() + 50);
}

}  // namespace
}  // namespace kestrane
