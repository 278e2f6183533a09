// The main window: its controls and start values, the event wiring, creation, resizing, panel
// drag and drop and the close box.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QWidget>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/Kestrane.h"
#include "app/KestraneDraw.h"
#include "app/KestraneForm.h"
#include "app/KestraneKeyCommands.h"
#include "app/KestraneForm_Pictures.h"
#include "app/KestraneForm_internal.h"
#include "app/KestraneList.h"
#include "AppTestSupport.h"
#include "ProgramWindowsFixture.h"
#include "model/KestraneTool.h"
#include "model/KestraneVar.h"
#include "platform/Dialogs.h"
#include "model/KestraneWindow.h"
#include "platform/Env.h"
#include "platform/Files.h"
#include "platform/Forms.h"
#include "platform/Settings.h"
#include "platform/TestDriver.h"

namespace kestrane {
namespace {

using namespace platform;
namespace fs = std::filesystem;

// The command line the program is given: argument 0 is the program.
void setcommandline(std::vector<std::string> args) {
  static std::vector<std::string> keep;
  static std::vector<char*> argv;
  keep = std::move(args);
  keep.insert(keep.begin(), "kestrane");
  argv.clear();
  for (std::string& a : keep) argv.push_back(a.data());
  argv.push_back(nullptr);
  int argc = static_cast<int>(keep.size());
  Application->Initialize(argc, argv.data());
}

// One value of the settings file, as a run before this one left it.
void storesetting(const std::string& name, const std::string& value) {
  TRegIniFile("Software\\Kestrane").WriteString("Config", name, value);
}

// A program folder and settings file of its own for each test, the model started afresh and
// the main window built; `create` runs the window's creation as the program does.
class MainWindow : public ProgramFolderTest {
 protected:
  MainWindow() : ProgramFolderTest("form") {}

  void SetUp() override {
    ProgramFolderTest::SetUp();
    setcommandline({});
    initialization();
  }

  void TearDown() override {
    Screen->Cursors[crArrow] = nullptr;
    ProgramFolderTest::TearDown();
  }

  // The window as the program entry makes it: built, then created.
  void create() { Application->CreateForm(form1); }

  // The window built but not yet created, so a test can set controls first.
  void build() {
    form1 = new Tform1(Application);
    Application->MainForm = form1;
  }

  template <class T>
  T* control(const std::string& name) {
    TComponent* c = form1->FindComponent(name);
    EXPECT_NE(c, nullptr) << name << " is missing";
    T* t = dynamic_cast<T*>(c);
    EXPECT_NE(t, nullptr) << name << " is a " << (c ? c->ClassName() : std::string("nothing"));
    return t;
  }
};

// ---------------------------------------------------------------------------------------------
// The window and its controls as built

TEST_F(MainWindow, WindowPropertiesAreThoseOfTheProgram) {
  build();
  EXPECT_EQ(form1->Caption(), "      Kestrane            ");
  form1->DoCreate();
  // The post definition read at creation names itself in the caption.
  EXPECT_EQ(form1->Caption(), "Kestrane" + std::string(22, ' ') + "Post: " + postname + std::string(25, ' '));
  EXPECT_EQ(form1->Width(), 1024);
  EXPECT_EQ(form1->Height(), 768);
  // Never smaller than its panels at their places (the layout test checks what fits).
  EXPECT_GE(form1->Constraints.MinWidth(), 200);
  EXPECT_GE(form1->Constraints.MinHeight(), 300);
  EXPECT_LE(form1->Constraints.MinWidth(), form1->Width());
  EXPECT_LE(form1->Constraints.MinHeight(), form1->Height());
  EXPECT_EQ(form1->Constraints.MaxWidth(), 2000);
  EXPECT_EQ(form1->Constraints.MaxHeight(), 1500);
  EXPECT_EQ(form1->Color(), static_cast<TColor>(mpbgcolor));
  EXPECT_TRUE(form1->KeyPreview());
  EXPECT_TRUE(form1->DoubleBuffered());
  EXPECT_EQ(form1->Font.Name(), "MS Sans Serif");
  EXPECT_EQ(form1->Font.Size(), 8);
  EXPECT_EQ(Application->MainForm, form1);
}

TEST_F(MainWindow, LabelsAndGroupsCarryTheirCaptions) {
  build();
  struct row {
    const char* name;
    const char* caption;
  };
  const row labels[] = {
      {"Poslbl", "X: 0 Y: 0"},
      {"Statuslbl", ""},
      {"CNCNameLbl", "CNC-name:"},
      {"PlateSizeLbl", "Plate X,Y:"},
      {"ThicknessLbl", "Thickness:"},
      {"MaterialLbl", "Material:"},
      {"ProcessLbl", "Process:"},
      {"AreaBruttoCap", "Area brutto"},
      {"AreaNettoCap", "Area netto"},
      {"WeightBruttoCap", "Weight brutto"},
      {"WeightNettoCap", "Weight netto"},
      {"NrOfCutCap", "Number of starts"},
      {"CutTimeCap", "Cut time"},
      {"MarkTimeCap", "Mark time"},
      {"TotalTimeCap", "Total time"},
      {"MinPlateCap", "Min plåt storlek"},
      {"AdvancedTitle", "Advanced"},
      {"InputPathLbl", "Input file "},
      {"OutputPathLbl", "CNC file"},
      {"RemanentPathLbl", "Remanent file"},
      {"StripLbl", "Strip value:"},
      {"StripUnitLbl", "mm"},
      {"CbLbl1", "Cut:"},
      {"CbLbl2", "Mark 1:"},
      {"CbLbl3", "Mark 2:"},
      {"CbLbl4", "Scrap:"},
      {"CbLbl5", "Plate:"},
      {"CbLbl6", "Ignore:"},
      {"CbLbl10", "Ignore:"},
      {"CbLbl11", "Speed 85%"},
      {"CbLbl12", "Speed 65%"},
      {"CbLbl13", "Speed 50%"},
      {"PrecisionLbl", "Precision:"},
      {"PrecisionUnitLbl", "mm [1 .. 0.001]"},
      {"PartDistLbl", "Bump dist:"},
      {"PartDistUnitLbl", "mm"},
      {"MaxspeedLbl", "Max speed:"},
      {"PlasmaUDLbl", "Plasma torch u/d time:"},
      {"GasUDLbl", "Gas torch u/d time:"},
      {"Mark1UDLbl", "Marker 1 u/d time:"},
      {"Mark2UDLbl", "Marker 2 u/d time:"},
      {"PlasmaInitTimeLbl", "Plasma init time:"},
      {"GasInitTimeLbl", "Gas init time:"},
      {"Mark1InitTimeLbl", "Mark 1 init time:"},
      {"Mark2InitTimeLbl", "Mark 2 init time:"},
      {"LeadIdLabel", "Id"},
      {"LeadMateriallbl", "Material"},
      {"LeadProcesslbl", "Process"},
      {"LeadThicknesslbl", "Thickness"},
      {"Defaultspeedlbl", "Default speed"},
      {"PartIdLbl", "PartId"},
      {"Label1", "Speed  %"},
      {"LeadKerfLbl", "Kerf:"},
      {"OvercutLbl", "Overcut:"},
      {"LeadinLbl", "Leadin"},
      {"LeadoutLbl", "Leadout"},
      {"LiLineLenLbl", "Length [L]"},
      {"LiLineAngLbl", "Angle   [D]"},
      {"LiArcRadiusLbl", "Radius [R]"},
      {"LiArcAngLbl", "Angle   [A]"},
      {"LoLineLenLbl", "Length [L]"},
      {"LoLineAngLbl", "Angle  [A]"},
      {"LoArcRadiusLbl", "Radius [R]"},
      {"LoArcAngLbl", "Angle   [A]"},
      {"Speed85Lbl", "mm R -> 85% "},
      {"Speed65Lbl", "mm R -> 65%"},
      {"Speed50Lbl", "mm R -> 50%"},
      {"MaxLineAngLbl", "Max line angle diffrence:"},
      {"FitPrecisionLbl", "Fit precision"},
      {"MaxLineLenLbl", "Max line lengt:"},
      {"MinArcDistLbl", "Min Arcdistance:"},
      {"MinBulgeLbl", "Min Bulge"},
      {"HintEscLbl", "Press Esc to hide"},
  };
  for (const row& r : labels) {
    SCOPED_TRACE(r.name);
    if (auto* l = control<TLabel>(r.name)) {
      EXPECT_EQ(l->Caption(), r.caption);
    }
  }
  const row groups[] = {
      {"DirectoryGB", " Directorys "},     {"GbLeadPos", " Lead position "},
      {"PlateOriginGB", " Plate origin "}, {"CutSequenceGB", " Cut Sequence"},
      {"ColorSelectBox", " Color select "}, {"CutDataGB", " Cut data "},
      {"SnapGB", " Snap lead to nearest "}, {"GroupBox6", " Torch Height Control "},
      {"SpeedGB", " Radius dependent speed "},
  };
  for (const row& r : groups) {
    SCOPED_TRACE(r.name);
    if (auto* g = control<TGroupBox>(r.name)) {
      EXPECT_EQ(g->Caption(), r.caption);
    }
  }
  for (const char* name : {"BtnSelectInputPath", "BtnSelectOutputPath", "BtnSelectRemanentPath"}) {
    SCOPED_TRACE(name);
    if (auto* b = control<TButton>(name)) {
      EXPECT_EQ(b->Caption(), "...");
    }
  }
  for (const char* name : {"LIPicPanel", "LOPicPanel"}) {
    SCOPED_TRACE(name);
    if (auto* p = control<TPanel>(name)) {
      EXPECT_EQ(p->Caption(), "None");
    }
  }
  EXPECT_EQ(form1->LposDefault->Caption(), "D");
  EXPECT_EQ(form1->RbInside->Caption(), "Inside");
  EXPECT_EQ(form1->RbOutside->Caption(), "Outside");
}

TEST_F(MainWindow, CheckBoxesCarryTheirCaptionsAndStartStates) {
  build();
  struct row {
    const char* name;
    const char* caption;
    bool checked;
  };
  const row boxes[] = {
      {"UseDynSpeed", "Use Radius dependent speed", true},
      {"Returntoref", "Return to Origin", false},
      {"Showtraverse", "Show traverse move", false},
      {"DomarkingfirstCb", "Do all marking first", true},
      {"Ignorelayer", "Ignore layer", false},
      {"Showstat", "Show cut data", false},
      {"UseReduceCB", " Show reduce panel", false},
      {"Load2DXFCB", "Load 2.dxf", false},
      {"Showlistcb", "Show Listview", false},
      {"SavePlateSkeletonCB", "Save Plate Skeleton", false},
      {"ShowPartNameCB", "Show Part Name", false},
      {"AskCncNameCB", "Ask for CNC name", false},
      {"ShowPartNumberCB", "Show Cut Number", false},
      {"KerfCleanupCB", "Kerf Cleanup", false},
      {"RemoveDuplicates", "Remove duplicates", false},
      {"CopyXplusCB", "Copy X +", false},
      {"CopyYplusCB", "Copy Y +", false},
      {"LoadAsPlateCB", "Load as plate", false},
      {"ShowBumpBorderCB", "Show Bump Border", false},
      {"CbSnapMid", "Midpoint", false},
      {"CbSnapEpt", "Corner", false},
      {"CbThcLock", "Lock THC", false},
      {"CbNoRetract", "No retract", false},
      {"CBIgnore", "Ignore", false},
      {"CBPrePierce", "Pre Pierce", false},
      {"CBCentrummark", "Centrum mark", false},
  };
  for (const row& r : boxes) {
    SCOPED_TRACE(r.name);
    if (auto* c = control<TCheckBox>(r.name)) {
      EXPECT_EQ(c->Caption(), r.caption);
      EXPECT_EQ(c->Checked(), r.checked);
    }
  }
  EXPECT_FALSE(form1->ShowBumpBorderCB->Visible());
  EXPECT_FALSE(form1->repairbutton->Visible());
  EXPECT_TRUE(form1->PartIdLbl->Visible());  // until a Ctrl-click hides it
  EXPECT_TRUE(form1->LposDefault->Down());
  EXPECT_EQ(form1->LposDefault->GroupIndex(), form1->Lpos0->GroupIndex());
}

TEST_F(MainWindow, EditsHoldTheirStartTexts) {
  build();
  struct row {
    const char* name;
    const char* text;
  };
  const row edits[] = {
      {"Thickness", "10"},          {"Editstrip", "100"},        {"Editprecision", "0.01"},
      {"MaxLineAngEdit", "10"},     {"FitPrecisionEdit", "0.1"}, {"MaxLineLenEdit", "1"},
      {"MinArcDistEdit", "1"},      {"MinBulgeEdit", "0.5"},     {"EditMaxspeed", "0"},
      {"EditPlasmaUD", "0"},        {"EditGasUD", "0"},          {"EditMark1UD", "0"},
      {"EditMark2UD", "0"},         {"EditPlasmaInitTime", "0"}, {"EditGasInitTime", "0"},
      {"EditMark1InitTime", "0"},   {"EditMark2InitTime", "0"},  {"Speed85radiusEdit", "0.0"},
      {"Speed65radiusEdit", "0.0"}, {"Speed50radiusEdit", "0.0"},
  };
  for (const row& r : edits) {
    SCOPED_TRACE(r.name);
    if (auto* e = control<TEdit>(r.name)) {
      EXPECT_EQ(e->Text(), r.text);
    }
  }
  EXPECT_EQ(form1->dummysetfocus->Width(), 0);
  EXPECT_EQ(form1->TecEditGrid->ColCount(), 3);
  EXPECT_EQ(form1->TecEditGrid->FixedCols(), 0);
  EXPECT_TRUE(Contains(form1->TecEditGrid->Options(), goEditing | goAlwaysShowEditor));
  ASSERT_EQ(form1->ListView1->Columns.Count(), 1);
  EXPECT_EQ(form1->ListView1->Columns[0]->Caption(), "Namn");
  EXPECT_EQ(form1->ListView1->Columns[0]->Width(), 300);
  EXPECT_EQ(form1->ListView1->ViewStyle(), vsReport);
  EXPECT_TRUE(form1->ListView1->ReadOnly());
  EXPECT_TRUE(form1->Hint->ReadOnly());
}

TEST_F(MainWindow, LineBuffersAreHiddenAndTheDxfHeaderIsReady) {
  build();
  EXPECT_EQ(form1->DXFout->Lines.Text(), "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n");
  EXPECT_EQ(form1->IOmemo->Lines.Count(), 0);
  EXPECT_EQ(form1->Hintfile->Lines.Count(), 0);
  for (TMemo* m : {form1->DXFout, form1->IOmemo, form1->Hintfile}) EXPECT_FALSE(m->Visible());
}

TEST_F(MainWindow, DialogsAreSetUpForTheirUse) {
  build();
  EXPECT_EQ(form1->OpenDialog1->Filter, "DXF,DWG|*.dxf;*.DXF;*.dwg;*.DWG");
  EXPECT_TRUE(Contains(form1->OpenDialog1->Options, ofAllowMultiSelect));
  EXPECT_EQ(form1->SaveDialog1->DefaultExt, "DXF");
  EXPECT_EQ(form1->SaveDialog1->Title, "Save remanent plate");
  EXPECT_TRUE(Contains(form1->SaveDialog1->Options, ofOverwritePrompt));
  EXPECT_EQ(form1->SaveDialog2->Title, "Save CNC file");
  EXPECT_TRUE(Contains(form1->SaveDialog2->Options, ofOverwritePrompt));
}

// Two pictures are the same when their sizes and all their pixels are.
bool samepicture(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.Canvas->GetPixel(x, y) != b.Canvas->GetPixel(x, y)) return false;
  return true;
}

TEST_F(MainWindow, ImageListsHoldEveryPictureTheToolsAsk) {
  build();
  ASSERT_EQ(form1->ButtonImgList->Count(), pictures::toolcount);
  ASSERT_EQ(form1->CutDirImages->Count(), pictures::cutdircount);
  // Every tool shows a different picture when it is on from when it is off.
  const std::pair<int, int> offon[] = {{editleadblue, editleadred},       {moveleadblue, moveleadred},
                                       {makeleadblue, makeleadred},       {eraseblue, erasered},
                                       {eraseallblue, eraseallred},       {repairblue, repairred},
                                       {dragblue, dragred},               {makeremanentblue, makeremanentred},
                                       {erasepartblue, erasepartred},     {insertpartblue, insertpartred},
                                       {drawlineblue, drawlinered},       {renumberblue, renumberred}};
  for (auto [off, on] : offon) {
    SCOPED_TRACE(off);
    EXPECT_FALSE(samepicture(form1->ButtonImgList->Bitmap(off), form1->ButtonImgList->Bitmap(on)));
  }
  // The nine cut directions are told apart.
  for (int i = 0; i < pictures::cutdircount; ++i)
    for (int j = i + 1; j < pictures::cutdircount; ++j) {
      SCOPED_TRACE(std::to_string(i) + " / " + std::to_string(j));
      EXPECT_FALSE(samepicture(form1->CutDirImages->Bitmap(i), form1->CutDirImages->Bitmap(j)));
    }
}

// Each tool and push-button picture is painted once and shared by the controls and list
// entries that show it: every one still shows what its painting gives, and drawing on one
// leaves the others that shared it as they were.
TEST_F(MainWindow, SharedPicturesAreThoseTheirPaintingGives) {
  build();
  TBitmap fresh;
  for (int i = 0; i < pictures::toolcount; ++i) {
    SCOPED_TRACE(i);
    pictures::tool(fresh, i);
    EXPECT_TRUE(samepicture(form1->ButtonImgList->Bitmap(i), fresh));
  }
  // The pictures no control showed at the start are painted when first asked for, as the
  // others were.
  for (int i = 0; i < pictures::cutdircount; ++i) {
    SCOPED_TRACE(i);
    TBitmap direction;
    pictures::cutdirection(direction, i);
    EXPECT_TRUE(samepicture(form1->CutDirImages->Bitmap(i), direction));
  }
  form1->CutDirImages->GetBitmap(3, form1->CutDirImage->Picture.Bitmap);
  pictures::cutdirection(fresh, 3);
  EXPECT_TRUE(samepicture(*form1->CutDirImage->Picture.Bitmap, fresh));
  const std::pair<TImage*, int> tools[] = {
      {form1->OpenFileButton, openfileimg},       {form1->SetupButton, setupimg},
      {form1->Savebtn, pictures::saveimg},        {form1->EraseButton, eraseblue},
      {form1->EraseAllBtn, eraseallblue},         {form1->MakeLeadButton, makeleadblue},
      {form1->repairbutton, repairblue},          {form1->Insertbutton, insertpartblue},
      {form1->DragButton, dragblue},              {form1->EditLeadButton, editleadblue},
      {form1->MoveLeadButton, moveleadblue},      {form1->ErasePartButton, erasepartblue},
      {form1->Renumberbutton, renumberblue},      {form1->DrawLineButton, drawlineblue},
      {form1->MakeRemanentButton, makeremanentblue}, {form1->CNCbutton, pictures::cncimg},
      {form1->PrevButton, previmg},               {form1->NextButton, nextimg}};
  for (auto [control, index] : tools) {
    SCOPED_TRACE(control->Name());
    pictures::tool(fresh, index);
    EXPECT_TRUE(samepicture(*control->Picture.Bitmap, fresh));
  }
  using pictures::glyph;
  struct push {
    TImage* control;
    glyph g;
    const char* caption;
  };
  const push pushes[] = {{form1->MainCancelButton, glyph::cancel, "Cancel"},
                         {form1->CostOkBtn, glyph::ok, "OK"},
                         {form1->DirectoryButton, glyph::advanced, "Advanced"},
                         {form1->SetupOkButton, glyph::ok, "OK"},
                         {form1->SetupCancelButton, glyph::cancel, "Cancel"},
                         {form1->SelectDirOkButton, glyph::ok, "OK"},
                         {form1->SelectDirCancelButton, glyph::cancel, "Cancel"},
                         {form1->TeceditOKBtn, glyph::ok, "OK"},
                         {form1->TecEditCancelBtn, glyph::cancel, "Cancel"},
                         {form1->ReloadBtn, glyph::reload, "Reload"},
                         {form1->EditTecfileBtn, glyph::table, "Tech table"},
                         {form1->LeadOkButton, glyph::ok, "OK"},
                         {form1->LeadCancelButton, glyph::cancel, "Cancel"}};
  for (const push& p : pushes) {
    SCOPED_TRACE(p.control->Name());
    pictures::pushbutton(fresh, 98, 28, p.g, p.caption);
    EXPECT_TRUE(samepicture(*p.control->Picture.Bitmap, fresh));
  }
  pictures::pushbutton(fresh, 98, 28, glyph::ok, "OK");
  TCanvas& c = *form1->SetupOkButton->Picture.Bitmap->Canvas;
  c.Brush.Color = clRed;
  c.FillRect({0, 0, 98, 28});
  EXPECT_TRUE(samepicture(*form1->CostOkBtn->Picture.Bitmap, fresh));
  EXPECT_EQ(c.GetPixel(5, 5), clRed);
  form1->ButtonImgList->GetBitmap(dragred, form1->DragButton->Picture.Bitmap);
  pictures::tool(fresh, dragblue);
  EXPECT_TRUE(samepicture(form1->ButtonImgList->Bitmap(dragblue), fresh));
}

// The pictures that serve as sources, and the buttons and sketches assigned from them, are those
// their painting gives, whether the source or a control it was assigned to is asked first.
TEST_F(MainWindow, SourcePicturesAreThoseTheirPaintingGives) {
  build();
  using pictures::leadshape;
  using pictures::origin;
  struct source {
    TImage* control;
    std::function<void(TBitmap&)> paint;
  };
  const auto sketch = [](leadshape s) { return [s](TBitmap& b) { pictures::leadsketch(b, s); }; };
  const auto kind = [](leadshape s, bool on) { return [s, on](TBitmap& b) { pictures::leadkind(b, s, on); }; };
  const auto corner = [](origin o) { return [o](TBitmap& b) { pictures::plateorigin(b, o); }; };
  const auto side = [](bool inside, bool on) { return [inside, on](TBitmap& b) { pictures::sidebutton(b, inside, on); }; };
  const source sources[] = {
      {form1->Li1, sketch(leadshape::li1)},        {form1->Li2, sketch(leadshape::li2)},
      {form1->Li3, sketch(leadshape::li3)},        {form1->LO1, sketch(leadshape::lo1)},
      {form1->LO2, sketch(leadshape::lo2)},        {form1->LI1Blue, kind(leadshape::li1, false)},
      {form1->Li1Red, kind(leadshape::li1, true)}, {form1->Li2Blue, kind(leadshape::li2, false)},
      {form1->Li2Red, kind(leadshape::li2, true)}, {form1->Li3Blue, kind(leadshape::li3, false)},
      {form1->Li3Red, kind(leadshape::li3, true)}, {form1->Lo1Blue, kind(leadshape::lo1, false)},
      {form1->Lo1Red, kind(leadshape::lo1, true)}, {form1->Lo2Blue, kind(leadshape::lo2, false)},
      {form1->Lo2Red, kind(leadshape::lo2, true)}, {form1->PlateUL, corner(origin::ul)},
      {form1->PlateUR, corner(origin::ur)},        {form1->PlateDL, corner(origin::dl)},
      {form1->PlateDR, corner(origin::dr)},        {form1->PlateCenter, corner(origin::center)},
      {form1->Insideblue, side(true, false)},      {form1->Insidered, side(true, true)},
      {form1->Outsideblue, side(false, false)},    {form1->Outsidered, side(false, true)},
      {form1->Foldericonpicture, pictures::folder},
      // the controls showing a source from the start
      {form1->Insidebtn, side(true, false)},       {form1->Outsidebtn, side(false, true)},
      {form1->PlateOriginImage, corner(origin::dl)}, {form1->LI1Button, kind(leadshape::li1, false)},
      {form1->LO2Button, kind(leadshape::lo2, false)}};
  bool copyfirst = false;
  for (const source& s : sources) {
    SCOPED_TRACE(s.control->Name());
    TBitmap fresh;
    s.paint(fresh);
    // Every other source is first seen through a picture assigned from it.
    TImage* shown = copyfirst ? form1->LIPIC : s.control;
    copyfirst = !copyfirst;
    if (shown != s.control) shown->Picture.Assign(*s.control->Picture.Bitmap);
    EXPECT_EQ(s.control->Picture.Width(), fresh.Width());
    EXPECT_EQ(s.control->Picture.Height(), fresh.Height());
    EXPECT_TRUE(samepicture(*shown->Picture.Bitmap, fresh));
    EXPECT_TRUE(samepicture(*s.control->Picture.Bitmap, fresh));
  }
}

TEST_F(MainWindow, ResetAllButtonsSwitchesEveryToolOff) {
  create();
  for (bool* flag : {&editleadflag, &moveleadflag, &dragflag, &repairflag, &eraseflag, &renumberflag, &copyflag,
                     &selectcolorflag, &makeremanentflag, &erasepartflag, &insertflag, &drawlineflag})
    *flag = true;
  panflag = true;
  rbon = true;
  form1->GbInOut->Visible = true;
  form1->CostPanel->Visible = true;
  form1->ButtonImgList->GetBitmap(dragred, form1->DragButton->Picture.Bitmap);
  form1->ButtonImgList->GetBitmap(drawlinered, form1->DrawLineButton->Picture.Bitmap);
  resetallbuttons();
  for (bool flag : {editleadflag, moveleadflag, dragflag, repairflag, eraseflag, renumberflag, copyflag,
                    selectcolorflag, makeremanentflag, erasepartflag, insertflag, drawlineflag})
    EXPECT_FALSE(flag);
  // Panning is no tool. A rubber band left on would be drawn again by every repaint with no tool
  // to end it, so the reset ends it too (issue 20).
  EXPECT_TRUE(panflag);
  EXPECT_FALSE(rbon);
  EXPECT_FALSE(form1->GbInOut->Visible());
  EXPECT_FALSE(form1->CostPanel->Visible());
  EXPECT_TRUE(samepicture(*form1->DragButton->Picture.Bitmap, form1->ButtonImgList->Bitmap(dragblue)));
  EXPECT_TRUE(samepicture(*form1->DrawLineButton->Picture.Bitmap, form1->ButtonImgList->Bitmap(drawlineblue)));
  panflag = false;
  rbon = false;
}

// ---------------------------------------------------------------------------------------------
// Event wiring: a double click runs these commands a second time; every other control reacts to
// its click only.

TEST_F(MainWindow, DoubleClickRunsOnlyTheListedCommandsAgain) {
  build();
  const std::set<std::string> twice = {
      "OpenFileButton", "SetupButton",        "Savebtn",        "EraseButton", "MakeLeadButton",
      "EraseAllBtn",    "Insertbutton",       "EditLeadButton", "MoveLeadButton", "DragButton",
      "MakeRemanentButton", "Renumberbutton", "DirectoryButton", "PrevButton",  "NextButton",
      "Insidebtn",      "Outsidebtn",         "CutDirImage",    "RbInside"};
  int clickable = 0;
  for (int i = 0; i < form1->ComponentCount(); ++i) {
    auto* c = dynamic_cast<TControl*>(form1->Components(i));
    if (c == nullptr || c == form1->Image || c == form1->ListView1) continue;  // their own double click
    const std::string name = c->Name();
    SCOPED_TRACE(name);
    if (twice.count(name)) {
      EXPECT_TRUE(c->OnClick);
      EXPECT_TRUE(c->OnDblClick);
    } else {
      EXPECT_FALSE(c->OnDblClick);
    }
    if (c->OnClick) ++clickable;
  }
  // Far more controls react to a click than the nineteen.
  EXPECT_GT(clickable, 19);
  for (const std::string& name : twice) EXPECT_NE(form1->FindComponent(name), nullptr) << name;
}

// ---------------------------------------------------------------------------------------------
// Creation of the window: the empty job, the tolerances and the start drawing

TEST_F(MainWindow, CreationStartsAnEmptyJob) {
  layername[0] = "old";
  layername[7] = "layer of an earlier job";
  partready = true;
  platedefined = true;
  copypartactive = true;
  tselected.push_back(nullptr);
  create();
  EXPECT_EQ(layername[0], "Merge");
  for (int i = 1; i <= maxlayers; ++i) EXPECT_TRUE(layername[i].empty()) << i;
  // The empty job holds only the default plate, whose size the plate edits show.
  ASSERT_NE(texthead, nullptr);
  EXPECT_EQ(texthead->process, plate);
  EXPECT_EQ(texthead->next, nullptr);
  EXPECT_EQ(form1->PlateEditX->Text(), "2500");
  EXPECT_EQ(form1->PlateEditY->Text(), "1500");
  EXPECT_EQ(chainhead, nullptr);
  EXPECT_TRUE(tselected.empty());
  EXPECT_FALSE(partready);
  EXPECT_TRUE(platedefined);
  EXPECT_FALSE(copypartactive);
  EXPECT_EQ(scale, 1.0);
  EXPECT_EQ(foldericon, form1->Foldericonpicture->Picture.Bitmap);
  EXPECT_FALSE(form1->MainMenu->Visible());
  EXPECT_TRUE(form1->Thickness->Enabled());
  EXPECT_TRUE(form1->Material->Enabled());
  EXPECT_TRUE(form1->Process->Enabled());
  EXPECT_EQ(form1->ActiveControl(), form1->Thickness);
  // The thickness of the settings file (its default on a first run).
  EXPECT_EQ(form1->Thickness->Text(), "10.0");
}

// The job code reads the copy directions, the inside / outside choice and its group box through
// the window seam, and sets the choice there.
TEST_F(MainWindow, JobCodeReachesTheCopyAndLeadChoiceControls) {
  create();
  JobWindow& w = window();
  form1->CopyXplusCB->Checked = true;
  form1->CopyYplusCB->Checked = false;
  EXPECT_TRUE(w.checked(WinCheck::CopyXplus));
  EXPECT_FALSE(w.checked(WinCheck::CopyYplus));
  w.set_checked(WinCheck::RbInside, true);
  EXPECT_TRUE(form1->RbInside->Checked());
  w.set_checked(WinCheck::RbOutside, true);
  EXPECT_TRUE(form1->RbOutside->Checked());
  EXPECT_FALSE(w.checked(WinCheck::RbInside));  // one choice of the group at a time
  form1->GbInOut->Visible = true;
  EXPECT_TRUE(w.visible(WinPanel::InOut));
  form1->GbInOut->Visible = false;
  EXPECT_FALSE(w.visible(WinPanel::InOut));
}

TEST_F(MainWindow, PanelsStartAtTheirPlaces) {
  create();
  struct row {
    TControl* control;
    int left, top;
    bool visible;
  };
  const row places[] = {
      {form1->Startmenu, 800, 8, true},          {form1->EraseGB, 800, 350, true},
      {form1->MainMenu, 800, 350, false},        {form1->GbInOut, 800, 320, false},
      {form1->CostPanel, 800, 300, false},       {form1->SetupGb, 41, 40, false},
      {form1->Advancedpanel, 58, 79, false},     {form1->LeadPanel, 58, 79, false},
      {form1->SelectdirectoryPanel, 490, 76, false}, {form1->EditTecFilePanel, 320, 65, false},
      {form1->ReducePanel, 800, 442, false},     {form1->Image, 8, 26, true},
      {form1->CNCNameLbl, 580, 6, true},         {form1->CncNameEdit, 640, 4, true},
      {form1->MainCancelButton, 883, 690, true},
  };
  for (const row& r : places) {
    SCOPED_TRACE(r.control->Name());
    EXPECT_EQ(r.control->Left(), r.left);
    EXPECT_EQ(r.control->Top(), r.top);
    EXPECT_EQ(r.control->Visible(), r.visible);
  }
  // The hint panel is centred on the window.
  EXPECT_LE(std::abs(2 * form1->HintPanel->Left() + form1->HintPanel->Width() - form1->ClientWidth()), 1);
  EXPECT_LE(std::abs(2 * form1->HintPanel->Top() + form1->HintPanel->Height() - form1->ClientHeight()), 1);
  EXPECT_FALSE(form1->HintPanel->Visible());
  EXPECT_EQ(form1->ReducePanel->DragMode(), dmAutomatic);
  EXPECT_EQ(form1->EditTecFilePanel->DragMode(), dmAutomatic);
}

TEST_F(MainWindow, OptionsDecideWhichPanelsShow) {
  struct row {
    const char* caption;
    bool reduce, askname;
  };
  const row cases[] = {{"defaults", false, false}, {"reduction on", true, false}, {"ask for the name", false, true}};
  for (const row& c : cases) {
    SCOPED_TRACE(c.caption);
    storesetting("Use Reduce", c.reduce ? "1" : "0");
    storesetting("Ask CNC name", c.askname ? "1" : "0");
    build();
    form1->DoCreate();
    EXPECT_EQ(form1->ReducePanel->Visible(), c.reduce);
    EXPECT_EQ(form1->CncNameEdit->Visible(), !c.askname);
    EXPECT_EQ(form1->CNCNameLbl->Visible(), !c.askname);
    dispose_all();  // creation starts a new job: the plate it made goes
    delete form1;
    form1 = nullptr;
  }
}

TEST_F(MainWindow, TolerancesComeFromTheirEditsOrFallBack) {
  struct row {
    const char* precisiontext;
    const char* striptext;
    double imperialfactor;
    double precision, stripval;
  };
  const row cases[] = {
      {"0.01", "100", 1.0, 0.01, 100.0},
      {"0.5", "250", 1.0, 0.5, 250.0},
      {"0,05", " 50 ", 1.0, 0.05, 50.0},
      {"abc", "", 1.0, 0.01, 100.0},
      {"1.2.3", "1OO", 1.0, 0.01, 100.0},
      {"x", "y", 25.4, 0.254, 2540.0},
  };
  for (const row& c : cases) {
    SCOPED_TRACE(std::string(c.precisiontext) + " / " + c.striptext);
    build();
    imperial = c.imperialfactor;
    precision = 0.001;  // the model's own start value
    storesetting("Precision", c.precisiontext);
    storesetting("Strip value", c.striptext);
    form1->DoCreate();
    EXPECT_DOUBLE_EQ(precision, c.precision);
    EXPECT_DOUBLE_EQ(stripval, c.stripval);
    dispose_all();  // creation starts a new job: the plate it made goes
    delete form1;
    form1 = nullptr;
  }
  imperial = 1.0;
}

// The job name is the start file's name as the open command names a drawing: without folder
// and ".dxf", lower-cased; a file given on the command line names the job even when nothing is
// loaded from it (issue 56: the command line kept the capitals, so one drawing gave two program
// names).
TEST_F(MainWindow, JobNameComesFromTheStartFile) {
  struct row {
    const char* caption;
    std::vector<std::string> args;
    const char* job;
  };
  const row cases[] = {
      {"no argument: the start file 2.dxf", {}, "2"},
      {"a drawing in another folder", {"/some/where/part.dxf"}, "part"},
      {"dots inside the name stay", {"/some/where/my.part.dxf"}, "my.part"},
      {"a name without extension stays whole", {"/some/where/part"}, "part"},
      {"upper-case extension", {"PART.DXF"}, "part"},
      {"capitals in the name", {"/some/Where/FLH-001.dxf"}, "flh-001"},
  };
  for (const row& c : cases) {
    SCOPED_TRACE(c.caption);
    setcommandline(c.args);
    build();
    form1->DoCreate();
    EXPECT_EQ(filename, c.job);
    EXPECT_EQ(form1->CncNameEdit->Text(), c.job);
    ASSERT_NE(texthead, nullptr);  // nothing loaded: only the default plate
    EXPECT_EQ(texthead->next, nullptr);
    dispose_all();
    delete form1;
    form1 = nullptr;
  }
}

TEST_F(MainWindow, StartFileIsLoadedOnlyWhenTheOptionIsOnAndTheFileExists) {
  const std::string drawing = (folder_ / "part.dxf").string();
  std::ofstream(drawing) << "  0\nEOF\n";
  struct row {
    const char* caption;
    std::string file;
    bool load;
    bool loaded;
  };
  const row cases[] = {
      {"option on, file present", drawing, true, true},
      {"option off", drawing, false, false},
      {"file missing", (folder_ / "gone.dxf").string(), true, false},
  };
  for (const row& c : cases) {
    SCOPED_TRACE(c.caption);
    setcommandline({c.file});
    storesetting("Last Used Path", "before");
    storesetting("Load 2dxf", c.load ? "1" : "0");
    storesetting("Input path", "/input/folder");
    build();
    form1->DoCreate();
    // The input folder becomes the last used one even when the file came from the command line.
    EXPECT_EQ(lastusedpath, c.loaded ? "/input/folder" : "before");
    dispose_all();  // creation starts a new job: the plate it made goes
    delete form1;
    form1 = nullptr;
  }
}

// A start drawing named on the command line opens through the same road as the open command:
// its contours are built, named after the file (lower-cased, as Open names them), and moved one
// bump distance in from the origin onto a plate made around them; finished, the part list names
// them after the file too (issue 46: every part of a start drawing was named "2.dxf").
TEST_F(MainWindow, StartDrawingFromTheCommandLineIsLoadedPlacedAndNamedAfterTheFile) {
  const std::string drawing = (folder_ / "Start.dxf").string();
  std::ofstream(drawing) << "  0\nSECTION\n  2\nENTITIES\n"
                            "  0\nCIRCLE\n  8\n0\n 10\n50\n 20\n60\n 40\n20\n"
                            "  0\nCIRCLE\n  8\n0\n 10\n50\n 20\n60\n 40\n5\n  0\nENDSEC\n  0\nEOF\n";
  setcommandline({drawing});
  storesetting("Load 2dxf", "1");
  storesetting("Bump distance", "10");
  create();
  Application->CreateForm(Form3);
  int circles = 0;
  double x0 = 1e300, y0 = 1e300;
  for (textptr t = texthead; t != nullptr; t = t->next) {
    if (t->process == plate) continue;
    ++circles;
    EXPECT_EQ(t->id, "start");
    x0 = std::min(x0, t->minx);
    y0 = std::min(y0, t->miny);
  }
  EXPECT_EQ(circles, 2);
  EXPECT_NEAR(x0, partdist, 1e-9);
  EXPECT_NEAR(y0, partdist, 1e-9);
  EXPECT_EQ(filename, "start");
  EXPECT_EQ(openedfile, drawing);

  TestDriver::Click(form1->MakeLeadButton);
  ASSERT_TRUE(partready);
  TStringGrid& list = *Form3->Partlist;
  ASSERT_EQ(list.RowCount(), 2);
  EXPECT_EQ(list.GetCell(0, 1), "start");
}

// A start drawing with lines drawn twice is told as an opened one is, and the finish asks before
// it prepares it (issue 55).
TEST_F(MainWindow, StartDrawingDrawnTwiceIsToldAndTheFinishAsks) {
  const std::string drawing = (folder_ / "Start.dxf").string();
  std::ofstream(drawing) << "  0\nSECTION\n  2\nENTITIES\n"
                            "  0\nLINE\n  8\n0\n 10\n0\n 20\n0\n 11\n50\n 21\n0\n"
                            "  0\nLINE\n  8\n0\n 10\n50\n 20\n0\n 11\n0\n 21\n0\n"
                            "  0\nCIRCLE\n  8\n0\n 10\n50\n 20\n60\n 40\n20\n  0\nENDSEC\n  0\nEOF\n";
  setcommandline({drawing});
  storesetting("Load 2dxf", "1");
  create();
  Application->CreateForm(Form3);
  EXPECT_EQ(drawntwice, 1);
  EXPECT_EQ(form1->Statuslbl->Caption(),
            "1 element is drawn twice: check Remove duplicates and open again; Entities loaded: 6");
  DialogScript script;
  script.Button(IDNO);
  TestDriver::Click(form1->MakeLeadButton);
  ASSERT_EQ(script.Shown().size(), 1u);
  EXPECT_EQ(script.Shown()[0].Text, "1 element is drawn twice and may be cut twice. Finish anyway?");
  EXPECT_FALSE(partready);
}

// The lead points of every contour, as a repaint records them.
std::vector<std::vector<double>> leadpointsofjob() {
  std::vector<std::vector<double>> out;
  for (textptr t = texthead; t != nullptr; t = t->next)
    out.push_back({t->leadinstartx, t->leadinstarty, t->leadoutendx, t->leadoutendy, t->data.xli, t->data.yli,
                   t->data.xlo, t->data.ylo, t->data.leadstartang, static_cast<double>(t->loptr != nullptr)});
  return out;
}

// The window is not shown while it starts, so the start drawing's painting waits until its
// picture is first looked at: the lead points are recorded at once as a repaint records them,
// and the picture, when its canvas is asked for, when the control paints it, or when the window
// is shown (at the start size or maximized), is what a repaint paints.
TEST_F(MainWindow, StartDrawingIsPaintedWhenItsPictureIsFirstLookedAt) {
  const std::string drawing = (folder_ / "Start.dxf").string();
  std::ofstream(drawing) << "  0\nSECTION\n  2\nENTITIES\n"
                            "  0\nCIRCLE\n  8\n0\n 10\n50\n 20\n60\n 40\n20\n"
                            "  0\nCIRCLE\n  8\n0\n 10\n50\n 20\n60\n 40\n5\n"
                            "  0\nLINE\n  8\n0\n 10\n100\n 20\n10\n 11\n140\n 21\n30\n"
                            "  0\nENDSEC\n  0\nEOF\n";
  storesetting("Load 2dxf", "1");
  enum look { canvas, control, window };
  struct row {
    const char* caption;
    look how;
    TWindowState state;
  };
  const row rows[] = {{"canvas asked for", canvas, wsNormal},
                      {"control painted, window hidden", control, wsNormal},
                      {"shown at the start size", window, wsNormal},
                      {"shown maximized", window, wsMaximized}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.caption);
    setcommandline({drawing});
    create();
    ASSERT_NE(texthead, nullptr);
    const auto recorded = leadpointsofjob();
    switch (r.how) {
      case canvas: viewcanvas(); break;
      case control: form1->Image->Widget()->grab(); break;
      case window:
        form1->WindowState = r.state;
        form1->Show();
        Application->ProcessMessages();
        break;
    }
    TBitmap before;  // the picture itself, not through the canvas
    before.Assign(*form1->Image->Picture.Bitmap);
    EXPECT_EQ(before.Width(), form1->Image->Width());
    EXPECT_EQ(before.Height(), form1->Image->Height());
    Draw();
    EXPECT_TRUE(samepicture(before, *form1->Image->Picture.Bitmap));
    EXPECT_EQ(leadpointsofjob(), recorded);
    bool black = false;
    for (int y = 0; y < before.Height() && !black; ++y)
      for (int x = 0; x < before.Width() && !black; ++x) black = before.Canvas->GetPixel(x, y) == clBlack;
    EXPECT_TRUE(black);
    form1->Hide();
    dispose_all();
    delete form1;
    form1 = nullptr;
    Application->MainForm = nullptr;
  }
}

// The start drawing's lower-left corner goes one bump distance in from the origin, or onto it
// when the drawing holds a plate.
TEST(StartShift, MovesTheLowerLeftCornerToTheBumpDistanceOrAPlateToTheOrigin) {
  struct box {
    double minx, miny;
    processtype process;
  };
  struct row {
    const char* caption;
    std::vector<box> contours;
    double dx, dy;
  };
  const row cases[] = {
      {"one part", {{5, 7, cut}}, 10 - 5, 10 - 7},
      {"corner from two parts", {{5, 20, cut}, {-3, 7, cut}}, 10 + 3, 10 - 7},
      {"a plate goes to the origin", {{0.5, 2, plate}, {40, 50, cut}}, -0.5, -2},
      {"the plate need not hold the corner", {{10, 10, plate}, {-4, 12, cut}}, 4, -10},
  };
  partdist = 10;
  for (const row& c : cases) {
    SCOPED_TRACE(c.caption);
    std::vector<texttype> list(c.contours.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
      list[i].minx = c.contours[i].minx;
      list[i].miny = c.contours[i].miny;
      list[i].maxx = list[i].minx + 100;
      list[i].maxy = list[i].miny + 100;
      list[i].process = c.contours[i].process;
      if (i + 1 < list.size()) list[i].next = &list[i + 1];
    }
    double dx = 0, dy = 0;
    ASSERT_TRUE(startshift(&list[0], dx, dy));
    EXPECT_DOUBLE_EQ(dx, c.dx);
    EXPECT_DOUBLE_EQ(dy, c.dy);
  }
  double dx = 1, dy = 2;
  EXPECT_FALSE(startshift(nullptr, dx, dy));  // an empty job does not move
  EXPECT_EQ(dx, 1);
  EXPECT_EQ(dy, 2);
  partdist = 0;
}

TEST_F(MainWindow, BounceCursorReplacesTheArrowWhenItsFileIsThere) {
  void* builtin = Screen->Cursors[crArrow];
  create();
  EXPECT_EQ(static_cast<void*>(Screen->Cursors[crArrow]), builtin);
  dispose_all();  // creation starts a new job: the plate it made goes
  delete form1;
  form1 = nullptr;
  Application->MainForm = nullptr;

  fs::copy_file(fs::path(KES_SOURCE_DIR) / "resources" / "Bounce.cur", folder_ / "Bounce.cur");
  create();
  EXPECT_NE(static_cast<void*>(Screen->Cursors[crArrow]), builtin);
}

TEST(BounceCursorFile, IsAWindowsCursorThePlatformReads) {
  EXPECT_NE(LoadCursorFromFile(std::string(KES_SOURCE_DIR) + "/resources/Bounce.cur"), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Size and panels

TEST_F(MainWindow, DrawingSurfaceFillsTheRoomLeftOfThePanels) {
  create();
  const int width = form1->ClientWidth();
  const int height = form1->ClientHeight();
  struct row {
    const char* caption;
    int dw, dh;
  };
  const row cases[] = {{"as started", 0, 0}, {"wider and taller", 600, 300}, {"narrower, down to the smallest size", -200, -30}};
  for (const row& c : cases) {
    SCOPED_TRACE(c.caption);
    form1->ClientWidth = width + c.dw;
    form1->ClientHeight = height + c.dh;
    form1->FormResize(form1);
    EXPECT_EQ(form1->Startmenu->Left(), 800 + c.dw);
    EXPECT_EQ(form1->MainMenu->Left(), 800 + c.dw);
    EXPECT_EQ(form1->MainCancelButton->Top(), 690 + c.dh);
    EXPECT_EQ(form1->Image->Width(), form1->MainMenu->Left() - form1->Image->Left() - 20);
    EXPECT_EQ(form1->Image->Height(),
              form1->MainCancelButton->Top() + form1->MainCancelButton->Height() - form1->Image->Top());
    // The off-screen picture follows the surface.
    EXPECT_EQ(form1->Image->Picture.Width(), form1->Image->Width());
    EXPECT_EQ(form1->Image->Picture.Height(), form1->Image->Height());
  }
}

TEST_F(MainWindow, DrawingSurfaceNeverShrinksBelowOnePixel) {
  create();
  form1->MainMenu->Left = 0;
  form1->MainCancelButton->Top = -100;
  form1->FormResize(form1);
  EXPECT_EQ(form1->Image->Width(), 1);
  EXPECT_EQ(form1->Image->Height(), 1);
}

TEST_F(MainWindow, OnlyPanelsCanBeDroppedAndTheyMoveToTheDropPoint) {
  create();
  struct row {
    TObject* source;
    bool accepted;
  };
  const row cases[] = {{form1->ReducePanel, true},
                       {form1->EditTecFilePanel, true},
                       {form1->UseReduceCB, false},
                       {form1->Image, false},
                       {form1->GbInOut, false}};
  for (const row& c : cases) {
    bool accept = true;
    form1->FormDragOver(form1, c.source, 10, 10, dsDragMove, accept);
    EXPECT_EQ(accept, c.accepted) << dynamic_cast<TComponent*>(c.source)->Name();
  }
  form1->FormDragDrop(form1, form1->ReducePanel, 120, 90);
  EXPECT_EQ(form1->ReducePanel->Left(), 120);
  EXPECT_EQ(form1->ReducePanel->Top(), 90);
  // Dropped on the drawing surface: the point counts from the window's corner.
  form1->Image->OnDragDrop(form1->Image, form1->ReducePanel, 5, 7);
  EXPECT_EQ(form1->ReducePanel->Left(), form1->Image->Left() + 5);
  EXPECT_EQ(form1->ReducePanel->Top(), form1->Image->Top() + 7);
  // A control that is no panel stays where it is.
  const int left = form1->UseReduceCB->Left();
  form1->FormDragDrop(form1, form1->UseReduceCB, 300, 300);
  EXPECT_EQ(form1->UseReduceCB->Left(), left);
}

TEST_F(MainWindow, CloseBoxEndsTheRunWithNothingSaved) {
  create();
  form1->Close();
  EXPECT_TRUE(Application->Terminated());
  // No settings, no backup drawing: the program folder holds only the support files.
  EXPECT_TRUE(fs::is_empty(folder_ / "settings"));
  const std::set<std::string> support = {"kestrane.hnt", "kestrane.pst", "kestrane.led", "kestrane.csv"};
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(folder_))
    if (e.is_regular_file() && !support.count(e.path().filename().string()))
      files.push_back(e.path().filename().string());
  EXPECT_TRUE(files.empty()) << files.front();
}

// ---------------------------------------------------------------------------------------------
// Start-up of the units and the program entry

// A program folder of the test's own; the run under test makes the windows, the tear-down frees them.
class Startup : public ProgramFolderTest {
 protected:
  Startup() : ProgramFolderTest("startup") {}
};

TEST_F(Startup, UnitsStartInOrderWithTheirStartValues) {
  rbon = true;
  selectionready = true;
  imperial = 2.0;
  deci = 4;
  machinetype = mvc;
  entiticnt = 12;
  weightsuffix = "x";
  zoomstate = zplate;
  precision = 0.123;
  initialization();
  EXPECT_FALSE(rbon);
  EXPECT_FALSE(selectionready);
  EXPECT_EQ(imperial, 1.0);
  EXPECT_EQ(deci, 1);
  EXPECT_EQ(machinetype, burnywadrinc);
  EXPECT_EQ(entiticnt, 0);
  EXPECT_EQ(weightsuffix, " kg");
  EXPECT_EQ(lengthsuffix, " mm");
  EXPECT_EQ(areasuffix, " cm2");
  EXPECT_EQ(zoomstate, zall);
  // The tolerance is the main window's to set, at its creation.
  EXPECT_EQ(precision, 0.123);
}

// Missing support files: each shows its box with the path looked for, the remaining checks still
// run, the part-list window is still made and the message loop ends before it starts; the
// program exits with a failure status (issue 56: it exited with 0 as after a good run).
TEST_F(Startup, MissingSupportFilesShowTheirBoxesAndEndTheRunBeforeTheLoop) {
  fs::remove(folder_ / "kestrane.hnt");
  fs::remove(folder_ / "kestrane.led");
  DialogScript script;
  script.Ok().Ok();
  std::string name = "kestrane";
  char* argv[] = {name.data(), nullptr};
  EXPECT_EQ(Kestrane(1, argv), 1);
  ASSERT_NE(form1, nullptr);
  ASSERT_NE(Form3, nullptr);
  EXPECT_EQ(Application->MainForm, form1);
  EXPECT_EQ(Application->Title(), "Kestrane");
  EXPECT_FALSE(form1->Visible());
  EXPECT_EQ(Form3->Caption(), "Part List");
  ASSERT_EQ(script.Shown().size(), 2u);
  const std::string program = folder_.string() + "/";
  EXPECT_EQ(script.Shown()[0].Caption, "Cant find HNT file");
  EXPECT_EQ(script.Shown()[0].Text, program + "kestrane.hnt");
  EXPECT_EQ(script.Shown()[1].Caption, "Cant find LED file");
  EXPECT_EQ(script.Shown()[1].Text, program + "kestrane.led");
  // Nothing of the job was started: no lead table, no drawing; only the new job's plate.
  EXPECT_EQ(leads[1], nullptr);
  for (textptr t = texthead; t != nullptr; t = t->next) EXPECT_EQ(t->process, plate);
}

// A lead table that holds no record ends the start the same way, with a failure status.
TEST_F(Startup, UnreadableLeadTableEndsTheRunWithAFailureStatus) {
  std::ofstream(folder_ / "kestrane.led", std::ios::trunc).flush();
  DialogScript script;
  script.Ok();
  std::string name = "kestrane";
  char* argv[] = {name.data(), nullptr};
  EXPECT_EQ(Kestrane(1, argv), 1);
  ASSERT_EQ(script.Shown().size(), 1u);
  EXPECT_EQ(script.Shown()[0].Caption, "Cant read LED file");
}

// The program as ./run.sh starts it: the main window shows maximised with the drawing surface
// filling the room left of the panels; its close box ends the loop and the program with code 0,
// and nothing is saved.
TEST_F(Startup, ProgramShowsTheMainWindowUntilItsCloseBoxEndsTheRun) {
  bool shown = false;
  TWindowState state = wsNormal;
  int room = 0, width = 0;
  // Runs once the loop has started and the window has settled at its size.
  QMetaObject::invokeMethod(
      qApp,
      [&] {
        QCoreApplication::processEvents();
        shown = form1->Showing();
        state = form1->WindowState();
        room = form1->MainMenu->Left() - form1->Image->Left() - 20;
        width = form1->Image->Width();
        TestDriver::CloseBox(form1);
      },
      Qt::QueuedConnection);
  std::string name = "kestrane";
  char* argv[] = {name.data(), nullptr};
  EXPECT_EQ(Kestrane(1, argv), 0);
  EXPECT_TRUE(shown);
  EXPECT_EQ(state, wsMaximized);
  EXPECT_EQ(width, std::max(1, room));
  EXPECT_TRUE(Application->Terminated());
  EXPECT_TRUE(fs::is_empty(folder_ / "settings"));
}

}  // namespace
}  // namespace kestrane
