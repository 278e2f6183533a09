// The setup frame, the lead and advanced faces, the option controls and the help blocks, driven
// through the real window by clicks and keys.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "ViewTestSupport.h"
#include "app/Kestrane.h"
#include "app/KestraneForm.h"
#include "app/KestraneLeadPanel.h"
#include "cam/KestraneMain_Leads.h"
#include "cam/KestraneMain_Tec.h"
#include "model/KestraneTool.h"
#include "model/KestraneTool_Select.h"
#include "model/KestraneVar.h"
#include "platform/Dialogs.h"
#include "platform/Env.h"
#include "platform/Files.h"
#include "platform/Forms.h"
#include "platform/Settings.h"
#include "platform/TestDriver.h"

namespace kestrane {
namespace {

using namespace platform;
namespace fs = std::filesystem;

class SetupPanels : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("kestrane-setup-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "config");
    installsupport(folder_);
    OverrideProgramFolder(folder_.string());
    const char* old = std::getenv("XDG_CONFIG_HOME");
    oldxdg_ = old != nullptr ? old : "";
    hadxdg_ = old != nullptr;
    ::setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
    initialization();
    Application->CreateForm(form1);
  }
  void TearDown() override {
    dispose_all();
    delete form1;
    form1 = nullptr;
    Application->MainForm = nullptr;
    Application->ResetTermination();
    clearleaddata();
    minlead = maxlead = currentlead = 0;
    partready = false;
    ResetEnv();
    if (hadxdg_)
      ::setenv("XDG_CONFIG_HOME", oldxdg_.c_str(), 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(folder_);
  }

  // A table of two groups: rows 1 .. `first` are the group shown, the rest another group.
  static void twogroups(int first, int total) {
    clearleaddata();
    for (int i = 1; i <= total; ++i) {
      leads[i] = new leadtype();
      leads[i]->id = i;
      leads[i]->path = i == 1 || i == first + 1 ? ptoutside : ptinside;
      leads[i]->material = "Steel";
      leads[i]->process = "Plasma";
      leads[i]->thickness = i <= first ? 5 : 10;
      leads[i]->rad = 100.0 * i;
    }
    minlead = 1;
    maxlead = first;
    currentlead = 1;
    setleadinfo(*leads[1]);
  }

  static void settext(TEdit* e, const std::string& text) {
    TestDriver::Focus(e);
    e->SelectAll();
    if (text.empty())
      TestDriver::Key(e, VK_BACK);
    else
      TestDriver::Type(e, text);  // the typing replaces the selected text
  }

  fs::path settingsfile() const { return folder_ / "config" / "Kestrane" / "Kestrane.ini"; }

  fs::path folder_;
  std::string oldxdg_;
  bool hadxdg_ = false;
};

TEST_F(SetupPanels, StepsStayInTheGroupAndPassTheRadiiOnlyToItsHoleClasses) {
  struct row {
    const char* caption;
    int first, total;
    double rad2, rad3, rad4;  // hole-class limits after leaving the outside lead
  };
  // 85 % at 3, 65 % at 6, 50 % at 9: the next rows get 9, 6 and 3 while they are in the group.
  const row cases[] = {
      {"four rows in the group", 4, 6, 9, 6, 3},
      {"two rows in the group: the next group keeps its limits", 2, 5, 9, 300, 400},
      {"one row only", 1, 4, 200, 300, 400},
  };
  for (const row& c : cases) {
    SCOPED_TRACE(c.caption);
    twogroups(c.first, c.total);
    form1->Speed85radiusEdit->Text = "3";
    form1->Speed65radiusEdit->Text = "6";
    form1->Speed50radiusEdit->Text = "9";
    TestDriver::Click(form1->PrevButton);
    EXPECT_EQ(currentlead, 1);  // previous on the outside lead stays there
    for (int i = 0; i < 6; ++i) TestDriver::Click(form1->NextButton);
    EXPECT_EQ(currentlead, c.first);  // next on the last hole class stays there
    EXPECT_DOUBLE_EQ(leads[2]->rad, c.rad2);
    EXPECT_DOUBLE_EQ(leads[3]->rad, c.rad3);
    EXPECT_DOUBLE_EQ(leads[4]->rad, c.rad4);
    EXPECT_EQ(form1->CbSnapCenter->Visible(), c.first > 1);
  }
}

TEST_F(SetupPanels, OkWritesTheLeadTableAndTheSettingsCancelWritesNothing) {
  ASSERT_GT(loadleaddata(), 0);
  getleadsminmax();
  ASSERT_NE(minlead, 0);
  const int shown = minlead;
  const double oldkerf = leads[shown]->kerf;

  // Cancel: the kerf typed stays in the panel only.
  TestDriver::Click(form1->SetupButton);
  ASSERT_TRUE(form1->SetupGb->Visible());
  ASSERT_TRUE(form1->LeadPanel->Visible());
  EXPECT_FALSE(form1->Thickness->Enabled());
  settext(form1->LeadKerf, "2.75");
  TestDriver::Click(form1->SetupCancelButton);
  EXPECT_FALSE(form1->SetupGb->Visible());
  EXPECT_TRUE(form1->Thickness->Enabled());
  EXPECT_FALSE(fs::exists(settingsfile()));
  ASSERT_GT(loadleaddata(), 0);
  EXPECT_DOUBLE_EQ(leads[shown]->kerf, oldkerf);

  // OK: the panel goes into the table, the table file and the settings are written.
  getleadsminmax();
  TestDriver::Click(form1->SetupButton);
  settext(form1->LeadKerf, "2.75");
  TestDriver::Click(form1->DirectoryButton);
  ASSERT_TRUE(form1->Advancedpanel->Visible());
  settext(form1->Editprecision, "0.02");
  EXPECT_DOUBLE_EQ(precision, 0.02);
  TestDriver::Click(form1->SetupOkButton);
  EXPECT_FALSE(form1->SetupGb->Visible());
  EXPECT_TRUE(form1->MainMenu->Enabled());
  ASSERT_TRUE(fs::exists(settingsfile()));
  EXPECT_EQ(TRegIniFile("Software\\Kestrane").ReadString("Config", "Precision", ""), "0.02");
  ASSERT_GT(loadleaddata(), 0);
  EXPECT_DOUBLE_EQ(leads[shown]->kerf, 2.75);
}

TEST_F(SetupPanels, EmptiedPrecisionKeepsTheValueInForce) {
  TestDriver::Click(form1->SetupButton);
  TestDriver::Click(form1->DirectoryButton);
  settext(form1->Editprecision, "0.05");
  ASSERT_DOUBLE_EQ(precision, 0.05);
  for (const char* junk : {"", "abc"}) {
    SCOPED_TRACE(junk);
    settext(form1->Editprecision, junk);
    EXPECT_DOUBLE_EQ(precision, 0.05);
    EXPECT_EQ(form1->Editprecision->Text(), "0.05");
  }
  TestDriver::Click(form1->SetupOkButton);
  EXPECT_DOUBLE_EQ(precision, 0.05);
  EXPECT_EQ(TRegIniFile("Software\\Kestrane").ReadString("Config", "Precision", ""), "0.05");
}

TEST_F(SetupPanels, LeadPanelButtonsFlagsAndOvercut) {
  twogroups(2, 2);
  TestDriver::Click(form1->SetupButton);
  // a lead-in shape pressed twice is cleared
  TestDriver::Click(form1->LI1Button);
  TestDriver::Click(form1->LI2Button);
  EXPECT_TRUE(li2flag);
  EXPECT_FALSE(li1flag);
  TestDriver::Click(form1->LI2Button);
  EXPECT_FALSE(li1flag || li2flag || li3flag);

  TestDriver::Click(form1->CBIgnore);
  TestDriver::Click(form1->CBCentrummark);
  EXPECT_FALSE(form1->CBIgnore->Checked());
  TestDriver::Click(form1->CBPrePierce);
  EXPECT_TRUE(form1->CBPrePierce->Checked());
  EXPECT_FALSE(form1->CBIgnore->Checked());
  EXPECT_FALSE(form1->CBCentrummark->Checked());

  settext(form1->OvercutEdit, "-1");
  EXPECT_FALSE(form1->LeadOutPanel->Visible());
  settext(form1->OvercutEdit, "0");
  EXPECT_TRUE(form1->LeadOutPanel->Visible());
  settext(form1->OvercutEdit, "1a.5.");  // letters and a second point are refused
  EXPECT_EQ(form1->OvercutEdit->Text(), "1.5");
}

TEST_F(SetupPanels, AdvancedFaceCyclesOriginCutDirectionAndLeadPositions) {
  TestDriver::Click(form1->SetupButton);
  if (!form1->Advancedpanel->Visible()) TestDriver::Click(form1->DirectoryButton);
  ASSERT_TRUE(form1->Advancedpanel->Visible());

  plateorigin = 7;
  for (int expected : {9, 3, 1, 5, 7}) {
    TestDriver::Click(form1->PlateOriginImage);
    EXPECT_EQ(plateorigin, expected);
  }
  plateorigin = 4;
  TestDriver::Click(form1->PlateOriginImage);
  EXPECT_EQ(plateorigin, 1);

  cutdirection = 7;
  TestDriver::Click(form1->CutDirImage);
  EXPECT_EQ(cutdirection, 8);
  TestDriver::Click(form1->CutDirImage);
  EXPECT_EQ(cutdirection, 0);
  TestDriver::DoubleClick(form1->CutDirImage);
  EXPECT_EQ(cutdirection, 2);

  TestDriver::Click(form1->Insidebtn);
  TestDriver::Click(form1->Lpos135);
  TestDriver::Click(form1->Outsidebtn);
  TestDriver::Click(form1->LposDefault);
  EXPECT_EQ(ileadpos, 135);
  EXPECT_EQ(oleadpos, 999);

  // a swatch chosen hides the frame so an element's colour can be picked
  TestDriver::Click(form1->Cb4);
  EXPECT_EQ(selectedprocesscolor, 4);
  EXPECT_TRUE(selectcolorflag);
  EXPECT_EQ(form1->Cb4->Shape(), stCircle);
  EXPECT_FALSE(form1->SetupGb->Visible());
  selectcolorflag = false;
}

// The folder captions of the chooser's list, in order.
std::vector<std::string> listed() {
  std::vector<std::string> names;
  for (int i = 0; i < form1->ListView1->Items.Count(); ++i) names.push_back(form1->ListView1->Items[i]->Caption());
  return names;
}

// Where the chooser shows the folder `name` (an empty rectangle when it is not listed).
TRect shown(const std::string& name) {
  for (int i = 0; i < form1->ListView1->Items.Count(); ++i)
    if (form1->ListView1->Items[i]->Caption() == name) return form1->ListView1->Items[i]->DisplayRect();
  ADD_FAILURE() << name << " is not listed";
  return {};
}

// The "..." buttons open the in-window chooser on the field's folder: its folders, ".." first,
// each with the folder picture, the column captioned with the folder; a double click goes in (or
// up with ".."); OK puts the chosen folder into the field of its button. Closing it, either way,
// gives the setup back and the program folder as the current folder again.
TEST_F(SetupPanels, FolderChooserBrowsesAndPutsTheChoiceIntoItsField) {
  TestDriver::Click(form1->SetupButton);
  if (!form1->Advancedpanel->Visible()) TestDriver::Click(form1->DirectoryButton);
  const fs::path root = folder_ / "tree";
  fs::create_directories(root / "Beta" / "inner");
  fs::create_directories(root / "alpha");
  fs::create_directories(root / ".hidden");
  std::ofstream(root / "file.txt") << "x";
  filename = "job5";
  struct row {
    const char* caption;
    TButton* button;
    TEdit* field;
    std::vector<std::string> opened;  // double clicks, in order
    const char* selected;             // nullptr: nothing selected at OK
    fs::path expected;
  };
  const row rows[] = {
      {"output: a folder selected", form1->BtnSelectOutputPath, form1->EditOutputPath, {}, "alpha", root / "alpha"},
      {"input: into Beta, none selected", form1->BtnSelectInputPath, form1->EditInputPath, {"Beta"}, nullptr,
       root / "Beta"},
      {"remnant: in and back up, .. chosen", form1->BtnSelectRemanentPath, form1->EditRemanentPath,
       {"Beta", "..", "Beta"}, "..", root},
      {"output: a folder inside a folder", form1->BtnSelectOutputPath, form1->EditOutputPath, {"Beta"}, "inner",
       root / "Beta" / "inner"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.caption);
    r.field->Text = root.string();
    form1->CncNameEdit->Text = "";
    TestDriver::Click(r.button);
    ASSERT_TRUE(form1->SelectdirectoryPanel->Visible());
    EXPECT_FALSE(form1->SetupGb->Enabled());
    EXPECT_EQ(form1->ListView1->Columns[0]->Caption(), root.string());
    EXPECT_EQ(listed(), (std::vector<std::string>{"..", "alpha", "Beta"}));
    for (int i = 0; i < form1->ListView1->Items.Count(); ++i)
      EXPECT_EQ(form1->ListView1->Items[i]->ImageIndex(), i);
    fs::path here = root;
    for (const std::string& name : r.opened) {
      const TRect at = shown(name);
      TestDriver::DoubleClick(form1->ListView1, (at.Left + at.Right) / 2, (at.Top + at.Bottom) / 2);
      here = name == ".." ? here.parent_path() : here / name;
      EXPECT_EQ(form1->ListView1->Columns[0]->Caption(), here.string());
      EXPECT_EQ(listed().front(), "..");
    }
    if (r.selected != nullptr) {
      const TRect at = shown(r.selected);
      TestDriver::Click(form1->ListView1, (at.Left + at.Right) / 2, (at.Top + at.Bottom) / 2);
    }
    TestDriver::Click(form1->SelectDirOkButton);
    EXPECT_FALSE(form1->SelectdirectoryPanel->Visible());
    EXPECT_TRUE(form1->SetupGb->Enabled());
    EXPECT_EQ(r.field->Text(), r.expected.string());
    EXPECT_EQ(form1->CncNameEdit->Text(), "job5");
    EXPECT_EQ(form1->ListView1->Items.Count(), 0);
    EXPECT_TRUE(fs::equivalent(fs::current_path(), defaultpath)) << "the program folder is current again";
  }

  // Cancel, and the setup's own cancel, leave the field as it was.
  for (TControl* closer : std::vector<TControl*>{form1->SelectDirCancelButton, form1->SetupCancelButton}) {
    SCOPED_TRACE(closer->Name());
    form1->EditInputPath->Text = root.string();
    TestDriver::Click(form1->BtnSelectInputPath);
    const TRect at = shown("alpha");
    TestDriver::DoubleClick(form1->ListView1, (at.Left + at.Right) / 2, (at.Top + at.Bottom) / 2);
    TestDriver::Click(closer);
    EXPECT_FALSE(form1->SelectdirectoryPanel->Visible());
    EXPECT_TRUE(form1->SetupGb->Enabled());
    EXPECT_EQ(form1->EditInputPath->Text(), root.string());
    EXPECT_TRUE(fs::equivalent(fs::current_path(), defaultpath));
    if (!form1->SetupGb->Visible()) TestDriver::Click(form1->SetupButton);
    if (!form1->Advancedpanel->Visible()) TestDriver::Click(form1->DirectoryButton);
  }
}

TEST_F(SetupPanels, PlateSizeFieldsTakeEnterAndReplaceZero) {
  settext(form1->PlateEditX, "3000");
  settext(form1->PlateEditY, "0");
  const int beeps = BeepCount();
  TestDriver::Char(form1->PlateEditY, '\r');
  EXPECT_DOUBLE_EQ(platedata.dx, 3000);
  EXPECT_DOUBLE_EQ(platedata.dy, 1);
  EXPECT_EQ(form1->PlateEditY->Text(), "1");
  EXPECT_EQ(BeepCount(), beeps + 1);
  settext(form1->PlateEditX, "1x2");  // only digits get in
  EXPECT_EQ(form1->PlateEditX->Text(), "12");
}

// A plate size that is no whole number (pasted past the key filter) is refused with the
// conversion error, on Enter and on leaving the field; the plate stays as it was.
TEST_F(SetupPanels, PlateSizeThatIsNoWholeNumberRaisesTheConversionError) {
  struct Case {
    const char* caption;
    TEdit* field;
    const char* text;
    bool enter;  // else the field is left
    const char* message;  // empty: taken
    double dx, dy;
  };
  const Case cases[] = {
      {"letters, Enter in X", form1->PlateEditX, "12a", true, "'12a' is not a valid integer value.", 3000, 1500},
      {"decimals, Enter in Y", form1->PlateEditY, "1500.5", true, "'1500.5' is not a valid integer value.", 3000, 1500},
      {"beyond 32 bits, leaving X", form1->PlateEditX, "99999999999", false,
       "'99999999999' is not a valid integer value.", 3000, 1500},
      {"blanks round a number, Enter in X", form1->PlateEditX, " 2500 ", true, "", 2500, 1500},
      {"a sign, leaving Y", form1->PlateEditY, "+1250", false, "", 3000, 1250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    form1->PlateEditX->Text = "3000";
    form1->PlateEditY->Text = "1500";
    platedata.dx = 3000;
    platedata.dy = 1500;
    TestDriver::Focus(c.field);
    c.field->Text = c.text;  // as a paste puts it there
    DialogScript script;
    script.AcknowledgeOkBoxes();
    if (c.enter)
      TestDriver::Char(c.field, '\r');
    else
      TestDriver::Focus(form1->Thickness);
    if (*c.message != 0) {
      ASSERT_EQ(script.Shown().size(), 1u);
      EXPECT_EQ(script.Shown()[0].Text, c.message);
      EXPECT_EQ(script.Shown()[0].Caption, Application->Title());
    } else {
      EXPECT_TRUE(script.Shown().empty());
    }
    EXPECT_DOUBLE_EQ(platedata.dx, c.dx);
    EXPECT_DOUBLE_EQ(platedata.dy, c.dy);
    TestDriver::Focus(form1->Thickness);
  }
  // A refused text is told once: leaving the field again says nothing more, until the text
  // changes.
  TestDriver::Focus(form1->PlateEditX);
  form1->PlateEditX->Text = "7b";
  DialogScript script;
  script.AcknowledgeOkBoxes();
  TestDriver::Focus(form1->PlateEditY);
  TestDriver::Focus(form1->PlateEditX);
  TestDriver::Focus(form1->Thickness);
  EXPECT_EQ(script.Shown().size(), 1u);
  TestDriver::Focus(form1->PlateEditX);
  form1->PlateEditX->Text = "7c";
  TestDriver::Focus(form1->Thickness);
  ASSERT_EQ(script.Shown().size(), 2u);
  EXPECT_EQ(script.Shown()[1].Text, "'7c' is not a valid integer value.");
}

TEST_F(SetupPanels, RightClickShowsTheControlsHelpAndF1TheWindowsHelp) {
  struct row {
    TControl* control;
    const char* title;
  };
  const row cases[] = {
      {form1->SetupButton, "Setup"},
      {form1->PlateOriginImage, "Plate origin"},
  };
  for (const row& c : cases) {
    SCOPED_TRACE(c.control->Name());
    form1->HintPanel->Visible = false;
    TestDriver::RightClick(c.control);
    ASSERT_TRUE(form1->HintPanel->Visible());
    ASSERT_GT(form1->Hint->Lines.Count(), 0);
    EXPECT_EQ(form1->Hint->Lines[0](), c.title);
  }
  TestDriver::Click(form1->Hint);
  EXPECT_FALSE(form1->HintPanel->Visible());
  TestDriver::KeyDown(form1, VK_F1);
  ASSERT_TRUE(form1->HintPanel->Visible());
  EXPECT_EQ(form1->Hint->Lines[0](), "Kestrane");
}

TEST_F(SetupPanels, ReductionFieldsTurnACommaIntoAPoint) {
  settext(form1->FitPrecisionEdit, "0,5a");
  EXPECT_EQ(form1->FitPrecisionEdit->Text(), "0.5");
}

TEST_F(SetupPanels, EditLeadOkAppliesThePanelToOneLeadGroupAtATime) {
  textptr a = viewtest::square(0, 0, 100);
  textptr b = viewtest::square(200, 0, 100);
  textptr c = viewtest::square(400, 0, 100);
  for (textptr t : {a, b, c}) {
    t->lead.edit().litype = leadnone;
    t->lead.edit().lotype = leadnone;
    t->lead.edit().defaultspeed = 1000;
    t->lead.edit().kerf = 1;
  }
  a->lead.edit().id = 5;
  b->lead.edit().id = 7;
  c->lead.edit().id = 5;
  for (textptr t : {b, a, c}) select(t);
  dlead = a->lead;
  setleadinfo(dlead);
  form1->SetupGb->Visible = true;
  form1->LeadPanel->Visible = true;
  form1->LeadOkButton->Visible = true;

  form1->LeadSpeed->Text = "1500";
  form1->LeadKerf->Text = "2";  // a new kerf compensates the path again
  TestDriver::Click(form1->LeadOkButton);
  EXPECT_DOUBLE_EQ(a->lead->defaultspeed, 1500);
  EXPECT_DOUBLE_EQ(c->lead->defaultspeed, 1500);
  EXPECT_DOUBLE_EQ(a->lead->kerf, 2);
  EXPECT_DOUBLE_EQ(b->lead->defaultspeed, 1000);
  ASSERT_EQ(tselected.size(), 1u);
  EXPECT_EQ(tselected[0], b);
  EXPECT_EQ(dlead.id, 7);
  EXPECT_TRUE(form1->LeadPanel->Visible());

  form1->LeadSpeed->Text = "800";
  TestDriver::Click(form1->LeadOkButton);
  EXPECT_DOUBLE_EQ(b->lead->defaultspeed, 800);
  EXPECT_DOUBLE_EQ(a->lead->defaultspeed, 1500);
  EXPECT_TRUE(tselected.empty());
  EXPECT_FALSE(form1->LeadPanel->Visible());
  EXPECT_FALSE(form1->SetupGb->Visible());
  EXPECT_TRUE(form1->GbInOut->Visible());
}

// One Esc hides the help panel, however it was shown, and gives the keys back to the drawing;
// a right click on another control then shows that control's help (issue 56: the first Esc only
// moved the focus, and the next right click hid the panel still open instead).
TEST_F(SetupPanels, EscHidesTheHelpInOnePress) {
  struct way {
    const char* caption;
    std::function<void()> show;
    const char* title;
  };
  const way ways[] = {
      {"right click on a button", [] { TestDriver::RightClick(form1->DragButton); }, "Move part"},
      {"right click on a field", [] { TestDriver::RightClick(form1->Thickness); }, "Thickness"},
      {"F1", [] { TestDriver::Key(form1->ActiveControl(), VK_F1); }, "Kestrane"},
  };
  TestDriver::Focus(form1->dummysetfocus);
  for (const way& w : ways) {
    SCOPED_TRACE(w.caption);
    w.show();
    ASSERT_TRUE(form1->HintPanel->Visible());
    ASSERT_GT(form1->Hint->Lines.Count(), 0);
    EXPECT_EQ(form1->Hint->Lines[0](), w.title);
    TestDriver::Key(form1->ActiveControl(), VK_ESCAPE);
    EXPECT_FALSE(form1->HintPanel->Visible()) << "one Esc hides the help";
    EXPECT_EQ(form1->ActiveControl(), form1->dummysetfocus);
    TestDriver::RightClick(form1->SetupButton);
    EXPECT_TRUE(form1->HintPanel->Visible()) << "the next right click shows its help";
    EXPECT_EQ(form1->Hint->Lines[0](), "Setup");
    TestDriver::Key(form1->ActiveControl(), VK_ESCAPE);
    EXPECT_FALSE(form1->HintPanel->Visible());
  }
}

// The drag tool's help says what the tool does: its right click shows the cut data.
TEST_F(SetupPanels, DragToolHelpTellsWhatItsRightClickDoes) {
  TestDriver::RightClick(form1->DragButton);
  ASSERT_TRUE(form1->HintPanel->Visible());
  const std::vector<std::string> lines = form1->Hint->Lines.Items();
  const auto label = std::find(lines.begin(), lines.end(), "Right click");
  ASSERT_NE(label, lines.end());
  ASSERT_NE(label + 1, lines.end());
  EXPECT_NE(label[1].find("cut data"), std::string::npos) << label[1];
  for (const std::string& line : lines) EXPECT_EQ(line.find("rotates"), std::string::npos) << line;
}

// With no drawing opened, the reload reads the job's name in the last folder.
TEST_F(SetupPanels, EnterInAReductionFieldReloadsTheOpenedDrawingWithNothingSelected) {
  std::ofstream(folder_ / "part.dxf") << "  0\nSECTION\n  2\nENTITIES\n"
                                         "  0\nCIRCLE\n  8\n0\n 10\n50\n 20\n60\n 40\n20\n  0\nENDSEC\n  0\nEOF\n";
  viewtest::square(0, 0, 100);
  select(texthead);
  filename = "part";
  openedfile.clear();
  lastusedpath = folder_.string();
  form1->ReducePanel->Visible = true;
  TestDriver::Focus(form1->MinBulgeEdit);
  TestDriver::Char(form1->MinBulgeEdit, '\r');
  EXPECT_TRUE(tselected.empty());
  EXPECT_EQ(form1->CncNameEdit->Text(), "part");
  EXPECT_TRUE(form1->ReloadBtn->Visible());
  int circles = 0;
  for (textptr t = texthead; t != nullptr; t = t->next) circles += t->process == cut && t->data.chain->data.dir != NODIR;
  EXPECT_EQ(circles, 1);
  filename.clear();
}

// The technology editor: cancel goes back to the lead panel writing nothing; OK writes the
// parameter typed into the row of the job's material, process and thickness, which reads back.
TEST_F(SetupPanels, TechnologyEditorWritesTheTableOnOkOnly) {
  const fs::path table = folder_ / "kestrane.csv";
  const std::string before = ReadAllBytes(table.string());
  TStringGrid& g = *form1->TecEditGrid;
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "cancel");
    TestDriver::Click(form1->SetupButton);
    ASSERT_TRUE(form1->LeadPanel->Visible()) << "the default job has a lead group";
    TestDriver::Click(form1->EditTecfileBtn);
    EXPECT_TRUE(form1->EditTecFilePanel->Visible());
    EXPECT_FALSE(form1->SetupGb->Visible());
    EXPECT_FALSE(form1->LeadPanel->Visible());
    // A cut parameter (the first three fields name the row: material, process, thickness).
    int row = 1;
    while (row < g.RowCount() && std::atoi(g.GetCell(0, row).c_str()) < 3) ++row;
    ASSERT_LT(row, g.RowCount());
    const int n = std::atoi(g.GetCell(0, row).c_str());
    g.SetCell(2, row, "7.25");
    TestDriver::Click(ok ? form1->TeceditOKBtn : form1->TecEditCancelBtn);
    EXPECT_FALSE(form1->EditTecFilePanel->Visible());
    EXPECT_TRUE(form1->LeadPanel->Visible());
    EXPECT_TRUE(form1->SetupGb->Visible());
    if (!ok) {
      EXPECT_EQ(ReadAllBytes(table.string()), before);
    } else {
      tecdata.clear();
      readtecfile();
      ASSERT_GT(tecdata.size(), static_cast<std::size_t>(n));
      EXPECT_EQ(tecdata[static_cast<std::size_t>(n)], "7.25");
      EXPECT_NE(ReadAllBytes(table.string()), before);
    }
    TestDriver::Click(form1->SetupCancelButton);
  }
}

// The key filters of the numeric fields, each given the same kind of typing: the cut-data
// fields take digits and either separator, the thickness one point only, a technology value one
// point and one comma; the process list takes no typing at all.
TEST_F(SetupPanels, KeyFiltersLetOnlyTheirCharactersIn) {
  struct Case {
    const char* caption;
    TEdit* field;
    const char* typed;
    const char* expected;
  };
  const Case cases[] = {
      {"cut-data speed", form1->EditMaxspeed, "1a2,3.4-5 ", "12,3.45"},
      {"cut-data time", form1->EditMark2InitTime, "x9.5.", "9.5."},
      {"thickness", form1->Thickness, "1.2.5,x", "1.25"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    settext(c.field, "");
    TestDriver::Type(c.field, c.typed);
    EXPECT_EQ(c.field->Text(), c.expected);
  }
  {
    SCOPED_TRACE("technology value");
    TestDriver::Click(form1->SetupButton);
    TestDriver::Click(form1->EditTecfileBtn);
    TStringGrid& g = *form1->TecEditGrid;
    ASSERT_GT(g.RowCount(), 1);
    TestDriver::Focus(&g);
    g.Row = 1;
    g.Col = 2;
    g.SetCell(2, 1, "");
    TestDriver::Type(&g, "1,2,3.4.5a-");
    EXPECT_EQ(g.GetCell(2, 1), "1,23.45");
    TestDriver::Click(form1->TecEditCancelBtn);
    TestDriver::Click(form1->SetupCancelButton);
  }
  {
    SCOPED_TRACE("process list");
    TComboBox& process = *form1->Process;
    ASSERT_GT(process.Items.Count(), 1);
    process.ItemIndex = 0;
    const int lead = currentlead;
    TestDriver::Focus(&process);
    // The first letter of another process would choose it in a plain list.
    const std::string other = process.Items.Get(1);
    TestDriver::Char(&process, other[0]);
    TestDriver::Char(&process, static_cast<char>(std::tolower(static_cast<unsigned char>(other[0]))));
    EXPECT_EQ(process.ItemIndex(), 0);
    EXPECT_EQ(currentlead, lead);
  }
}

// Closing the material or the process list sends the user on to the thickness, the caret at the
// end of its text.
TEST_F(SetupPanels, ClosingTheMaterialOrProcessListGoesOnToTheThickness) {
  for (TComboBox* list : {form1->Material, form1->Process}) {
    SCOPED_TRACE(list->Name());
    form1->Thickness->Text = "12.5";
    TestDriver::Focus(list);
    list->SetDroppedDown(true);
    list->SetDroppedDown(false);
    EXPECT_EQ(form1->ActiveControl(), form1->Thickness);
    EXPECT_EQ(form1->Thickness->SelStart(), 4);
    EXPECT_EQ(form1->Thickness->SelLength(), 0);
  }
}

// The bump distance takes a number as it is typed; the strip value leaves it for OK. Text that
// is no number is replaced by the value in force: the distance as the lead panel writes numbers,
// the strip without decimals.
TEST_F(SetupPanels, BumpDistanceAndStripFieldsTakeANumberOrShowTheValueInForce) {
  TestDriver::Click(form1->SetupButton);
  if (!form1->Advancedpanel->Visible()) TestDriver::Click(form1->DirectoryButton);
  ASSERT_TRUE(form1->Advancedpanel->Visible());
  partdist = 10;
  stripval = 99.6;
  struct Case {
    const char* caption;
    TEdit* field;
    const char* typed;
    const char* shown;
    double partdist;
  };
  const Case cases[] = {
      {"bump distance, a number", form1->EditPartDist, "7,5", "7,5", 7.5},
      {"bump distance, no number", form1->EditPartDist, "x", "7.5", 7.5},
      {"strip, no number", form1->Editstrip, "q", "100", 7.5},
      {"strip, a number", form1->Editstrip, "250", "250", 7.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    settext(c.field, c.typed);
    EXPECT_EQ(c.field->Text(), c.shown);
    EXPECT_DOUBLE_EQ(partdist, c.partdist);
    EXPECT_DOUBLE_EQ(stripval, 99.6);
  }
  TestDriver::Click(form1->SetupOkButton);
  EXPECT_DOUBLE_EQ(stripval, 250);
}

// The help panel follows the pointer while the left button holds it and stays where it is let
// go; the reduction panel is dragged onto the window, its corner going to the drop point. The
// right button takes neither.
TEST_F(SetupPanels, HelpAndReductionPanelsAreDraggedWithTheLeftButton) {
  TestDriver::KeyDown(form1, VK_F1);
  form1->ReducePanel->Visible = true;
  struct Case {
    TPanel* panel;
    bool dropped;  // moved by a drop, not along with the pointer
  };
  for (const Case& c : {Case{form1->HintPanel, false}, Case{form1->ReducePanel, true}}) {
    TPanel* panel = c.panel;
    SCOPED_TRACE(panel->Name());
    ASSERT_TRUE(panel->Visible());
    const int left = panel->Left(), top = panel->Top();
    // The pointer at a place of the window; the panel hears it relative to where it is now.
    const auto at = [panel](int wx, int wy, auto send) { send(panel, wx - panel->Left(), wy - panel->Top()); };
    const int gx = left + 6, gy = top + 4;  // the grab point, on the panel's frame
    at(gx, gy, [](TControl* p, int x, int y) { TestDriver::MouseDown(p, mbRight, ssNone, x, y); });
    at(gx + 30, gy + 20, [](TControl* p, int x, int y) { TestDriver::MouseMove(p, ssRight, x, y); });
    at(gx + 30, gy + 20, [](TControl* p, int x, int y) { TestDriver::MouseUp(p, mbRight, ssNone, x, y); });
    EXPECT_EQ(panel->Left(), left);
    EXPECT_EQ(panel->Top(), top);
    at(gx, gy, [](TControl* p, int x, int y) { TestDriver::MouseDown(p, mbLeft, ssNone, x, y); });
    at(gx + 30, gy + 20, [](TControl* p, int x, int y) { TestDriver::MouseMove(p, ssLeft, x, y); });
    if (!c.dropped) {
      EXPECT_EQ(panel->Left(), left + 30);
      EXPECT_EQ(panel->Top(), top + 20);
    }
    at(gx + 45, gy - 10, [](TControl* p, int x, int y) { TestDriver::MouseMove(p, ssLeft, x, y); });
    at(gx + 45, gy - 10, [](TControl* p, int x, int y) { TestDriver::MouseUp(p, mbLeft, ssNone, x, y); });
    const int wantleft = c.dropped ? gx + 45 : left + 45, wanttop = c.dropped ? gy - 10 : top - 10;
    EXPECT_EQ(panel->Left(), wantleft);
    EXPECT_EQ(panel->Top(), wanttop);
    // Let go, the pointer passes over it without taking it along.
    at(gx + 80, gy + 50, [](TControl* p, int x, int y) { TestDriver::MouseMove(p, ssNone, x, y); });
    EXPECT_EQ(panel->Left(), wantleft);
    EXPECT_EQ(panel->Top(), wanttop);
  }
}

// The job parameters choose the lead group: a thickness the user types that a group has selects
// its outline row; zero, or a text the program writes, selects none and takes the finish back;
// another material lists its own processes; another process selects that process's group.
TEST_F(SetupPanels, ThicknessMaterialAndProcessChooseTheLeadGroup) {
  ASSERT_GT(form1->Material->Items.Count(), 1);
  form1->Material->ItemIndex = 0;
  getallprocesstypes(form1->Material->Items.Get(0));
  form1->Process->ItemIndex = 0;

  struct row {
    const char* caption;
    const char* typed;  // nullptr: the program writes "12"
    bool group;
  };
  const row rows[] = {
      {"typed 12", "12", true},
      {"typed 0", "0", false},
      {"typed 10", "10", true},
      {"written by the program", nullptr, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.caption);
    partready = true;
    if (r.typed != nullptr)
      settext(form1->Thickness, r.typed);
    else
      form1->Thickness->Text = "12";
    if (!r.group) {
      EXPECT_EQ(currentlead, 0);
      EXPECT_FALSE(partready);
      continue;
    }
    ASSERT_NE(currentlead, 0);
    EXPECT_EQ(currentlead, minlead);
    EXPECT_EQ(leads[currentlead]->path, ptoutside);
    EXPECT_DOUBLE_EQ(leads[currentlead]->thickness, std::atof(r.typed));
    EXPECT_EQ(leads[currentlead]->material, form1->Material->Items.Get(0));
  }

  // Another material: its processes only, and its group of the thickness typed.
  settext(form1->Thickness, "10");
  TestDriver::Focus(form1->Material);
  TestDriver::Key(form1->Material, VK_DOWN);
  ASSERT_EQ(form1->Material->ItemIndex(), 1);
  const std::string material = form1->Material->Items.Get(1);
  ASSERT_GT(form1->Process->Items.Count(), 0);
  for (int i = 1; i <= maxleads && leads[i] != nullptr; ++i) {
    bool listed = false;
    for (int k = 0; k < form1->Process->Items.Count(); ++k) listed |= form1->Process->Items.Get(k) == leads[i]->process;
    if (leads[i]->material == material) {
      EXPECT_TRUE(listed) << leads[i]->process;
    }
  }
  ASSERT_NE(currentlead, 0);
  EXPECT_EQ(leads[currentlead]->material, material);
  EXPECT_EQ(leads[currentlead]->process, form1->Process->Text());

  // Another process of the first material, at a thickness both processes have.
  TestDriver::Key(form1->Material, VK_UP);
  settext(form1->Thickness, "6");
  ASSERT_EQ(form1->Material->ItemIndex(), 0);
  ASSERT_GT(form1->Process->Items.Count(), 1);
  TestDriver::Focus(form1->Process);
  TestDriver::Key(form1->Process, VK_DOWN);
  ASSERT_EQ(form1->Process->ItemIndex(), 1);
  ASSERT_NE(currentlead, 0);
  EXPECT_EQ(leads[currentlead]->process, form1->Process->Items.Get(1));
  EXPECT_EQ(leads[currentlead]->material, form1->Material->Items.Get(0));
}

}  // namespace
}  // namespace kestrane
