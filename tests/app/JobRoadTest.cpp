// The job road in the window: open, finish, the CNC command with the end of the run, the cost
// panel, cancel and save part as, each driven by clicks on the real buttons, the dialogs answered
// by script and the end of the run caught; and what a press of each drawing tool does.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "../SharedDrawings.h"
#include "../cam/Rs274Support.h"
#include "AppTestSupport.h"
#include "ProgramWindowsFixture.h"
#include "app/Kestrane.h"
#include "app/KestraneForm.h"
#include "app/KestraneKeyCommands.h"
#include "app/KestraneList.h"
#include "cam/KestraneMain.h"
#include "model/KestraneTool.h"
#include "model/KestraneTool_Select.h"
#include "model/KestraneVar.h"
#include "platform/Dialogs.h"
#include "platform/Env.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Forms.h"
#include "platform/TestDriver.h"

namespace kestrane {
namespace {

using namespace platform;
namespace fs = std::filesystem;

constexpr const char* kNoOutputFolder =
    "Hittar inte sökvägen för CNC-filer. Tryck SETUP, ADVANCED och ange ny sökväg";

// A program folder and settings file of the test's own, the two windows created as the program
// creates them; the CNC folder is the default one the settings make ("CNC" in the program folder).
class JobRoad : public ProgramWindowsTest {
 protected:
  JobRoad() : ProgramWindowsTest("job") {}

  fs::path settings() const { return folder_ / "settings" / "Kestrane.ini"; }
  fs::path output() const { return folder_ / "CNC"; }

  // Opens a real drawing through the open button.
  void open(const std::string& drawing) {
    DialogScript script;
    script.File(shared_drawing(drawing));
    TestDriver::Click(form1->OpenFileButton);
    ASSERT_NE(texthead, nullptr) << drawing << " gave no contours";
  }

  // The finish button, the output folder being there.
  void finish() {
    DialogScript script;
    TestDriver::Click(form1->MakeLeadButton);
    ASSERT_TRUE(partready) << "the finish did not prepare the job";
  }

  std::vector<std::string> outputfiles() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(output())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

};

// The entities ezdxf reads from a DXF file, one a line, then "FILE: errors N"; "skip" when ezdxf
// is not installed.
std::string ezdxf_entities(const std::string& file) {
  const std::string cmd = "/usr/bin/python3 " + std::string(KES_SOURCE_DIR) + "/tests/model/tools/dxf_entities.py '" +
                          file + "' 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return "";
  std::string out;
  char buf[512];
  while (fgets(buf, sizeof buf, p) != nullptr) out += buf;
  const int status = pclose(p);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return "skip";
  return out;
}

int used(const std::string& name) {
  for (int r = 1; r < Form3->Partlist->RowCount(); ++r)
    if (Form3->Partlist->GetCell(0, r) == name) return partlistnumber(Form3->Partlist->GetCell(2, r));
  return 0;
}

int outlines() {
  int n = 0;
  for (textptr t = texthead; t != nullptr; t = t->next) n += t->ctype == ptoutside;
  return n;
}

// The whole road as a user walks it: open a real drawing, finish it, press CNC. The program and
// the backup land in the output folder under the job's name, the settings are saved and the run
// ends with code 0. The backup is read by ezdxf and the program by LinuxCNC's rs274, which nobody
// here wrote.
TEST_F(JobRoad, OpenFinishCncWritesTheProgramAndBackupAndEndsTheRun) {
  open("FLH-001.dxf");
  EXPECT_EQ(form1->CncNameEdit->Text(), "flh-001");
  finish();
  EXPECT_TRUE(form1->MainMenu->Visible());
  EXPECT_TRUE(form1->CNCbutton->Visible());
  EXPECT_FALSE(form1->OpenFileButton->Visible());
  EXPECT_FALSE(form1->Savebtn->Visible());
  EXPECT_FALSE(form1->Thickness->Enabled());
  EXPECT_FALSE(form1->Material->Enabled());
  EXPECT_FALSE(form1->Process->Enabled());
  EXPECT_GT(outlines(), 0);
  EXPECT_EQ(used("flh-001"), outlines());

  form1->Showstat->Checked = false;
  form1->AskCncNameCB->Checked = false;
  DialogScript script;
  HaltTrap trap;
  TestDriver::Click(form1->CNCbutton);
  EXPECT_TRUE(trap.Called());
  EXPECT_EQ(trap.ExitCode(), 0);
  EXPECT_TRUE(Application->Terminated());
  EXPECT_EQ(texthead, nullptr) << "the job is freed at the end of the run";

  const fs::path program = output() / "flh-001.cnc";
  const fs::path backup = output() / "flh-001 bak.dxf";
  ASSERT_TRUE(fs::exists(program)) << "files: " << testing::PrintToString(outputfiles());
  EXPECT_GT(fs::file_size(program), 0u);
  ASSERT_TRUE(fs::exists(backup)) << "files: " << testing::PrintToString(outputfiles());
  EXPECT_TRUE(fs::exists(settings())) << "the settings are saved before the run ends";

  const std::string cmd = "/usr/bin/python3 " + std::string(KES_SOURCE_DIR) +
                          "/tests/model/tools/dxf_entities.py '" + backup.string() + "' 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[512];
  while (fgets(buf, sizeof buf, p) != nullptr) out += buf;
  const int status = pclose(p);
  const bool ezdxf = !(WIFEXITED(status) && WEXITSTATUS(status) == 77);
  if (ezdxf) {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    EXPECT_NE(out.find(backup.string() + ": errors 0"), std::string::npos) << out;
    EXPECT_NE(out.find("LINE"), std::string::npos) << out;
  }

  // LinuxCNC's interpreter reads the program without a complaint and finds cutting moves in it.
  const std::string root = testing_rs274::rs274_root();
  if (root.empty()) GTEST_SKIP() << "LinuxCNC's rs274 (package linuxcnc-uspace) is not here: run scripts/install-deps.sh";
  {
    std::vector<std::string> text;
    std::ifstream in(program);
    for (std::string l; std::getline(in, l);) {
      if (!l.empty() && l.back() == '\r') l.pop_back();
      text.push_back(l);
    }
    const testing_rs274::Canon c =
        testing_rs274::linuxcnc_reads(root, (folder_ / "").string(), text, machinetype);
    EXPECT_EQ(c.errors, "");
    EXPECT_TRUE(std::any_of(c.moves.begin(), c.moves.end(), [](const auto& m) { return m.first != 'T'; }));
  }

  if (!ezdxf) GTEST_SKIP() << "python3-ezdxf is not installed";
}

// What a finish leaves of the job: every contour's kind, process, nesting, direction, place,
// cut number, lead and name in list order, and the part list's rows.
std::string jobstate() {
  std::vector<textptr> order;
  for (textptr t = texthead; t != nullptr; t = t->next) order.push_back(t);
  const auto index = [&order](textptr p) {
    return p == nullptr ? -1L : static_cast<long>(std::find(order.begin(), order.end(), p) - order.begin());
  };
  std::ostringstream s;
  s.precision(10);
  for (textptr t : order) {
    s << t->ctype << ' ' << t->process << ' ' << index(t->parent) << ' ' << t->cw << ' ' << t->cutnr << ' '
      << t->active << ' ' << t->minx << ' ' << t->miny << ' ' << t->maxx << ' ' << t->maxy << ' ' << t->lead->id
      << ' ' << t->lead->kerf << ' ' << t->leadinstartx << ' ' << t->leadinstarty << ' ' << t->id << '\n';
  }
  for (int r = 1; r < Form3->Partlist->RowCount(); ++r)
    s << "list " << Form3->Partlist->GetCell(0, r) << ' ' << Form3->Partlist->GetCell(2, r) << '\n';
  return s.str();
}

// A refused finish (a thickness outside the lead table, or a missing CNC folder) tells why and
// leaves the job exactly as it was: no tool switched, nothing nested or counted into the part
// list. Finishing once the fault is mended gives the job that one finish gives (issue 39: the
// refused finish ran the tidy step with no borders built, and the next finish made every hole a
// part).
TEST_F(JobRoad, RefusedFinishLeavesTheJobAsItWas) {
  open("FLH-001.dxf");
  finish();
  const std::string once = jobstate();
  ASSERT_NE(once.find("list flh-001 1"), std::string::npos) << once;

  struct row {
    const char* caption;
    std::function<void()> refuse, mend;
    const char* message;  // the box shown, or nullptr for none
  };
  const std::string thickness = form1->Thickness->Text();
  const row rows[] = {
      {"thickness outside the lead table", [] { form1->Thickness->Text = "99"; },
       [&thickness] { form1->Thickness->Text = thickness; }, nullptr},
      {"CNC folder missing", [this] { form1->EditOutputPath->Text = (folder_ / "missing").string(); },
       [this] { form1->EditOutputPath->Text = output().string(); }, kNoOutputFolder},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.caption);
    TearDown();
    SetUp();
    open("FLH-001.dxf");
    r.refuse();
    const std::string before = jobstate();
    for (int round = 0; round < 2; ++round) {
      DialogScript script;
      if (r.message) script.Ok();
      TestDriver::Click(form1->MakeLeadButton);
      if (r.message) {
        ASSERT_EQ(script.Shown().size(), 1u);
        EXPECT_EQ(script.Shown()[0].Text, r.message);
      }
      EXPECT_FALSE(partready);
      EXPECT_FALSE(dragflag);
      EXPECT_FALSE(form1->MainMenu->Visible());
      EXPECT_TRUE(form1->OpenFileButton->Visible());
      EXPECT_EQ(jobstate(), before);
    }
    if (r.message == nullptr) {
      EXPECT_EQ(form1->Statuslbl->Caption(), "Not finished: no lead data for " + form1->Material->Text() + ", " +
                                                 form1->Process->Text() + " at thickness 99");
    }
    r.mend();
    finish();
    EXPECT_EQ(jobstate(), once);
  }
}

// With "Remove duplicates" unchecked (the default) both copies of an element drawn twice stay:
// the contour is cut twice round and a hole drawn twice is taken for a part. Open counts them by
// the box's own test and tells what to do; checked, they are dropped and nothing is said (issue
// 55).
TEST_F(JobRoad, OpenTellsTheElementsDrawnTwice) {
  const struct {
    const char* drawing;
    bool remove;
    int drawntwice;
    const char* status;
  } rows[] = {
      {"faults/dup_outline_lines_twice.dxf", false, 4,
       "4 elements are drawn twice: check Remove duplicates and open again; Entities loaded: 12"},
      // Every line twice, and the four segments shorter than the tolerance that lie on their
      // neighbours by the box's test, as in the drawing drawn once.
      {"1997_simplified_doppelte_linien.dxf", false, 458,
       "458 elements are drawn twice: check Remove duplicates and open again; Entities loaded: 908"},
      {"1997_simplified.dxf", false, 4,
       "4 elements are drawn twice: check Remove duplicates and open again; Entities loaded: 454"},
      {"FLH-001.dxf", false, 0, "Entities loaded: 48"},
      {"faults/dup_outline_lines_twice.dxf", true, 0, "Entities loaded: 8"},
      {"1997_simplified_doppelte_linien.dxf", true, 0, "Entities loaded: 450"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.drawing) + (r.remove ? ", Remove duplicates checked" : ""));
    TearDown();
    SetUp();
    form1->RemoveDuplicates->Checked = r.remove;
    open(r.drawing);
    EXPECT_EQ(form1->Statuslbl->Caption(), r.status);
    EXPECT_EQ(drawntwice, r.drawntwice);
  }
}

// Finish on a drawing with elements drawn twice asks first: No leaves the job exactly as it was
// and says again what to do, Yes finishes the drawing as it stands. A clean drawing is finished
// without a question (a dialog the script does not answer fails the test).
TEST_F(JobRoad, FinishAsksBeforePreparingElementsDrawnTwice) {
  open("faults/dup_outline_lines_twice.dxf");
  const std::string before = jobstate();
  for (int answer : {IDNO, IDYES}) {
    SCOPED_TRACE(answer == IDYES ? "yes" : "no");
    DialogScript script;
    script.Button(answer);
    TestDriver::Click(form1->MakeLeadButton);
    ASSERT_EQ(script.Shown().size(), 1u);
    EXPECT_EQ(script.Shown()[0].Text, "4 elements are drawn twice and may be cut twice. Finish anyway?");
    EXPECT_EQ(partready, answer == IDYES);
    EXPECT_EQ(form1->MainMenu->Visible(), answer == IDYES);
    EXPECT_EQ(form1->OpenFileButton->Visible(), answer == IDNO);
    if (answer == IDNO) {
      EXPECT_FALSE(dragflag);
      EXPECT_EQ(jobstate(), before);
      EXPECT_EQ(form1->Statuslbl->Caption(), "4 elements are drawn twice: check Remove duplicates and open again");
    }
  }
  TearDown();
  SetUp();
  open("FLH-001.dxf");
  finish();
}

// The contours of the job in no particular order: kind, process, direction, whether it is cut,
// its box and its parent's box.
std::string contourshapes() {
  std::vector<std::string> lines;
  for (textptr t = texthead; t != nullptr; t = t->next) {
    std::ostringstream s;
    s.precision(10);
    s << t->ctype << ' ' << t->process << ' ' << t->cw << ' ' << (t->cutnr > 0) << ' ' << t->minx << ' ' << t->miny
      << ' ' << t->maxx << ' ' << t->maxy;
    if (t->parent != nullptr) s << " in " << t->parent->minx << ' ' << t->parent->miny;
    lines.push_back(s.str());
  }
  std::sort(lines.begin(), lines.end());
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  return all;
}

// What the message asks for: with the box checked the drawing is opened (or reloaded) again
// without a word, finished without a question, and every contour is cut once, each hole as its
// part's hole: the job is the one the drawing drawn once gives.
TEST_F(JobRoad, RemoveDuplicatesCheckedOpensAndFinishesTheDrawingAsDrawnOnce) {
  form1->RemoveDuplicates->Checked = true;
  open("1997_simplified.dxf");
  finish();
  const std::string once = contourshapes();

  TearDown();
  SetUp();
  open("1997_simplified_doppelte_linien.dxf");
  ASSERT_EQ(drawntwice, 458);
  form1->RemoveDuplicates->Checked = true;
  open("1997_simplified_doppelte_linien.dxf");
  EXPECT_EQ(drawntwice, 0);
  EXPECT_EQ(form1->Statuslbl->Caption(), "Entities loaded: 450");
  finish();
  EXPECT_EQ(contourshapes(), once);

  // The fault drawing, a plate outline drawn twice around a hole drawn once, read again by the
  // reduce panel's reload once the box is checked.
  TearDown();
  SetUp();
  open("faults/dup_outline_lines_twice.dxf");
  ASSERT_EQ(drawntwice, 4);
  form1->RemoveDuplicates->Checked = true;
  form1->ReducePanel->Visible = true;
  TestDriver::Click(form1->ReloadBtn);
  EXPECT_EQ(drawntwice, 0);
  EXPECT_EQ(form1->Statuslbl->Caption(), "Entities loaded: 8");
  finish();
  int outside = 0, inside = 0;
  for (textptr t = texthead; t != nullptr; t = t->next) {
    if (t->process != cut) continue;
    EXPECT_GT(t->cutnr, 0);
    outside += t->ctype == ptoutside;
    inside += t->ctype == ptinside;
    if (t->ctype == ptinside) {
      ASSERT_NE(t->parent, nullptr);
      EXPECT_EQ(t->parent->ctype, ptoutside);
    }
  }
  EXPECT_EQ(outside, 1);
  EXPECT_EQ(inside, 1);
}

// A drawing of w x h rectangles (x, y, w, h), each of four LINEs on its layer.
struct rect {
  double x, y, w, h;
  const char* layer;
};
std::string rectangles(const std::vector<rect>& rects) {
  std::ostringstream s;
  s << "  0\nSECTION\n  2\nENTITIES\n";
  for (const rect& r : rects) {
    const double xs[5] = {r.x, r.x + r.w, r.x + r.w, r.x, r.x};
    const double ys[5] = {r.y, r.y, r.y + r.h, r.y + r.h, r.y};
    for (int i = 0; i < 4; ++i)
      s << "  0\nLINE\n  8\n" << r.layer << "\n 62\n7\n 10\n" << xs[i] << "\n 20\n" << ys[i] << "\n 11\n"
        << xs[i + 1] << "\n 21\n" << ys[i + 1] << "\n";
  }
  s << "  0\nENDSEC\n  0\nEOF\n";
  return s.str();
}

// A program that would cut nothing, or leave parts out because they are not on the plate, is
// told at the finish (status text) and asked about before it is written; the user may go on or
// go back (issue 39: a drawing all in the plate colour gave an empty program without a word, and
// a part off the plate was left out with only its colour as a sign). A drawing all in the plate
// colour is told as such, so the user knows what to change (issue 56).
TEST_F(JobRoad, ProgramThatCutsNothingOrLeavesPartsOutIsToldFirst) {
  struct row {
    const char* caption;
    const char* drawing;  // a shared drawing, or nullptr for the rectangles below
    std::vector<rect> rects;
    const char* status;    // after the finish
    const char* question;  // before the program is written; "" for none
  };
  const row rows[] = {
      {"every contour in the plate colour", "132_R14.dxf", {},
       "Nothing to cut: every contour is drawn in the plate colour: choose another plate colour under SETUP",
       "Nothing to cut. Write the CNC program anyway?"},
      {"a plate on its layer and nothing else", nullptr, {{0, 0, 300, 200, "sheet"}}, "Nothing to cut",
       "Nothing to cut. Write the CNC program anyway?"},
      {"two parts beside the plate", nullptr,
       {{0, 0, 300, 200, "sheet"}, {50, 50, 40, 30, "0"}, {400, 50, 40, 30, "0"}, {500, 50, 40, 30, "0"}},
       "2 parts are not on the plate and left out",
       "2 parts are not on the plate and left out of the CNC program. Write it anyway?"},
      {"every part on the plate", "FLH-001.dxf", {}, "", ""},
      // issue 55: the hole narrower than the kerf is not cut, and named.
      {"a hole narrower than the kerf", "faults/hole_circle_r0_7.dxf", {},
       "Hole narrower than the kerf, not cut: part 1 (hole_circle_r0_7)", ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.caption);
    TearDown();
    SetUp();
    form1->Showstat->Checked = false;
    form1->AskCncNameCB->Checked = false;
    std::string drawing = (folder_ / "offplate.dxf").string();
    if (r.drawing != nullptr)
      drawing = shared_drawing(r.drawing);
    else
      std::ofstream(drawing) << rectangles(r.rects);
    {
      DialogScript script;
      script.File(drawing);
      TestDriver::Click(form1->OpenFileButton);
    }
    finish();
    EXPECT_EQ(form1->Statuslbl->Caption(), r.status);
    const std::string program = (output() / (form1->CncNameEdit->Text() + ".cnc")).string();
    if (*r.question != '\0') {
      DialogScript script;
      script.Button(mrNo);
      HaltTrap trap;
      TestDriver::Click(form1->CNCbutton);
      ASSERT_EQ(script.Shown().size(), 1u);
      EXPECT_EQ(script.Shown()[0].Text, r.question);
      EXPECT_FALSE(trap.Called());
      EXPECT_FALSE(fs::exists(program));
      EXPECT_TRUE(form1->MainMenu->Visible());
    }
    DialogScript script;
    if (*r.question != '\0') script.Button(mrYes);
    HaltTrap trap;
    TestDriver::Click(form1->CNCbutton);
    EXPECT_TRUE(trap.Called());
    EXPECT_TRUE(fs::exists(program));
    Application->ResetTermination();
  }
}

// After typing in a field of a finished job (the plate size, the CNC name), a press on the
// drawing, or Enter or Esc in the field, gives the keys back to the drawing: Q turns the
// selection again. While the field has the focus the letters are typed, never taken as keys
// (issue 46: the keys stayed in the field until the next finish).
TEST_F(JobRoad, KeysComeBackToTheDrawingAfterTypingInAField) {
  open("FLH-001.dxf");
  finish();
  ASSERT_TRUE(dragflag);
  textptr part = texthead;
  while (part != nullptr && part->ctype != ptoutside) part = part->next;
  ASSERT_NE(part, nullptr);
  struct way {
    const char* caption;
    std::function<void()> give;
  };
  const way ways[] = {
      {"a press on the drawing", [] { TestDriver::Click(form1->Image, 3, 3); }},
      {"Enter in the field", [] { TestDriver::Key(form1->ActiveControl(), VK_RETURN); }},
      {"Esc in the field", [] { TestDriver::Key(form1->ActiveControl(), VK_ESCAPE); }},
  };
  for (TEdit* field : {form1->PlateEditX, form1->PlateEditY, form1->CncNameEdit}) {
    for (const way& w : ways) {
      SCOPED_TRACE(field->Name() + ", " + w.caption);
      unselectall();
      select(part);
      const double minx = part->minx;
      TestDriver::Focus(field);
      const std::string typed = field == form1->CncNameEdit ? field->Text() + "q" : field->Text();
      TestDriver::Char(form1->ActiveControl(), 'q');
      EXPECT_EQ(field->Text(), typed);
      EXPECT_EQ(part->minx, minx) << "a letter typed in a field turned the part";
      w.give();
      unselectall();
      select(part);
      TestDriver::Char(form1->ActiveControl(), 'q');
      EXPECT_NE(part->minx, minx) << "Q did not turn the part";
      TestDriver::Char(form1->ActiveControl(), 'w');  // and back
      EXPECT_EQ(field->Text(), typed);
    }
  }
  unselectall();
}

// However the part list is closed (its OK, L, Esc, the window's close), the keys come back to the
// drawing: the next L opens the list again and nothing is typed into the CNC name (issue 56: the
// main window came back with the focus in its first field, and the next L went into the name).
TEST_F(JobRoad, KeysComeBackToTheDrawingWhenThePartListCloses) {
  open("FLH-001.dxf");
  finish();
  // The window shown, the keys with the drawing.
  TestDriver::Focus(form1->dummysetfocus);
  const std::string name = form1->CncNameEdit->Text();
  struct way {
    const char* caption;
    std::function<void()> close;
  };
  const way ways[] = {
      {"OK", [] { TestDriver::Click(Form3->PartlistOKBtn); }},
      {"L", [] { TestDriver::Char(Form3->Partlist, 'l'); }},
      {"Esc", [] { TestDriver::Key(Form3->Partlist, VK_ESCAPE); }},
      {"the window's close", [] { TestDriver::CloseBox(Form3); }},
  };
  for (const way& w : ways) {
    SCOPED_TRACE(w.caption);
    TestDriver::Char(form1->ActiveControl(), 'l');
    ASSERT_TRUE(Form3->Visible()) << "L opens the list";
    EXPECT_FALSE(form1->Enabled());
    w.close();
    TestDriver::Activate(form1);  // the window system gives the main window the keys again
    EXPECT_FALSE(Form3->Visible());
    EXPECT_TRUE(form1->Enabled());
    EXPECT_EQ(form1->ActiveControl(), form1->dummysetfocus);
    TestDriver::Char(form1->ActiveControl(), 'l');
    EXPECT_TRUE(Form3->Visible()) << "the next L opens the list again";
    EXPECT_EQ(form1->CncNameEdit->Text(), name);
    TestDriver::Click(Form3->PartlistOKBtn);
    TestDriver::Activate(form1);
  }
}

// The CNC name comes from the name edit, or from the save dialog when "Ask for CNC name" is on;
// everything from its first "." goes. A name that is empty or leads out of the output folder is
// refused with a message naming the fault, nothing is written and the run goes on (issue 20:
// the name went into the path unchecked).
TEST_F(JobRoad, CncCommandNamesTheProgramAndRefusesNamesThatLeaveTheFolder) {
  open("FLH-001.dxf");
  finish();
  form1->Showstat->Checked = false;
  struct row {
    const char* caption;
    const char* edit;
    bool ask;
    std::vector<std::string> picked;  // empty: the dialog is cancelled
    const char* program;              // nullptr: refused
    const char* message;
  };
  const row rows[] = {
      {"the edit", "job7", false, {}, "job7.cnc", ""},
      {"the edit up to its first dot", "job7.final.x", false, {}, "job7.cnc", ""},
      {"dialog cancelled: the edit", "job8", true, {}, "job8.cnc", ""},
      {"picked name lower-cased, folder dropped", "job9", true, {"/elsewhere/Other.CNC"}, "other.cnc", ""},
      {"empty", "", false, {}, nullptr, "The CNC name is empty. Type a name in CNC-name."},
      {"dots only", "..", false, {}, nullptr, "The CNC name is empty. Type a name in CNC-name."},
      {"a folder in it", "../x", false, {}, nullptr, "The CNC name is empty. Type a name in CNC-name."},
      {"a slash", "sub/x", false, {}, nullptr,
       "The CNC name \"sub/x\" holds a \"/\" or \"\\\". Type a plain file name in CNC-name."},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.caption);
    for (const auto& e : fs::directory_iterator(output())) fs::remove_all(e.path());
    form1->CncNameEdit->Text = r.edit;
    form1->AskCncNameCB->Checked = r.ask;
    DialogScript script;
    if (r.ask && r.picked.empty()) script.Cancel();
    if (r.ask && !r.picked.empty()) script.Files(r.picked);
    if (!r.program) script.Ok();
    HaltTrap trap;
    TestDriver::Click(form1->CNCbutton);
    if (r.program) {
      EXPECT_TRUE(trap.Called());
      EXPECT_TRUE(fs::exists(output() / r.program)) << testing::PrintToString(outputfiles());
      if (r.ask) {
        EXPECT_EQ(script.Shown().at(0).Text, output().string() + "/" + r.edit + ".cnc");
      }
      // The run ended; a new job for the next row.
      Application->ResetTermination();
      open("FLH-001.dxf");
      finish();
    } else {
      EXPECT_FALSE(trap.Called());
      ASSERT_FALSE(script.Shown().empty());
      EXPECT_EQ(script.Shown().back().Text, r.message);
      EXPECT_TRUE(outputfiles().empty()) << testing::PrintToString(outputfiles());
      EXPECT_TRUE(form1->MainMenu->Visible());
    }
  }
}

// A job with a pre-pierced part on the plate gets two programs, name-1.cnc and name-2.cnc, and
// the backup "name bak.dxf" with a blank before "bak"; a pre-pierced part that is not cut (pushed
// off the plate, or its lead ignored) asks for no second program.
TEST_F(JobRoad, PrePiercedJobGetsTwoProgramsAndTheBackup) {
  struct row {
    const char* caption;
    bool offplate;
    std::vector<std::string> files;
  };
  const row rows[] = {
      {"on the plate", false, {"plate 4 bak.dxf", "plate 4-1.cnc", "plate 4-2.cnc"}},
      {"pushed off the plate", true, {"plate 4 bak.dxf", "plate 4.cnc"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.caption);
    for (const auto& e : fs::directory_iterator(output())) fs::remove_all(e.path());
    Application->ResetTermination();
    open("FLH-001.dxf");
    finish();
    textptr part = texthead;
    while (part != nullptr && part->ctype != ptoutside) part = part->next;
    ASSERT_NE(part, nullptr);
    part->lead.edit().prepierce = true;
    if (r.offplate) offset_textptr(part, -10.0 * (platedata.dx + part->maxx - part->minx), 0.0);
    form1->Showstat->Checked = false;
    form1->AskCncNameCB->Checked = false;
    form1->CncNameEdit->Text = "plate 4";
    DialogScript script;
    script.AcknowledgeOkBoxes();
    // The part pushed off was the job's only part: the program is written although it cuts nothing.
    if (r.offplate) script.Button(mrYes);
    HaltTrap trap;
    TestDriver::Click(form1->CNCbutton);
    EXPECT_TRUE(trap.Called());
    EXPECT_EQ(outputfiles(), r.files);
  }
}

// "Save Plate Skeleton": the CNC command asks for the skeleton's name in the remnant folder of
// the material and thickness and writes the parts grown by the bump distance there; ezdxf, which
// nobody here wrote, reads it without an error.
TEST_F(JobRoad, CncCommandWritesThePlateSkeletonWhenAsked) {
  open("FLH-001.dxf");
  finish();
  form1->Showstat->Checked = false;
  form1->AskCncNameCB->Checked = false;
  form1->SavePlateSkeletonCB->Checked = true;
  form1->CncNameEdit->Text = "sk1";
  const std::string material = form1->Material->Text();
  const fs::path folder = fs::path(form1->EditRemanentPath->Text()) / material / (form1->Thickness->Text() + "mm");
  const fs::path skeleton = folder / "sk1.dxf";
  DialogScript script;
  script.File(skeleton.string());
  HaltTrap trap;
  TestDriver::Click(form1->CNCbutton);
  EXPECT_TRUE(trap.Called());
  ASSERT_EQ(script.Shown().size(), 1u);
  EXPECT_EQ(script.Shown()[0].Caption, "Save skeleton as");
  EXPECT_EQ(script.Shown()[0].Text, "sk1.dxf");
  EXPECT_EQ(script.Shown()[0].InitialDir, folder.string());
  ASSERT_TRUE(fs::exists(skeleton));
  EXPECT_TRUE(fs::exists(folder_ / "border.dxf"));

  const std::string out = ezdxf_entities(skeleton.string());
  if (out == "skip") GTEST_SKIP() << "python3-ezdxf is not installed";
  EXPECT_NE(out.find(skeleton.string() + ": errors 0"), std::string::npos) << out;
  EXPECT_TRUE(out.find("LINE") != std::string::npos || out.find("ARC") != std::string::npos) << out;
}

// The side files of the CNC command and of cancel (the backup, "border.dxf") that cannot be
// written are told in one message, one line for each file or folder with its reason, and the
// command still ends the run with the settings saved. "border.dxf" that the program folder
// refuses goes to the user's data folder without a word (issue 46: an installed program's folder
// trapped the run; issue 56: the two reasons ran together, and a data folder that could not be
// made was told as a missing file).
TEST_F(JobRoad, SideFilesThatCannotBeWrittenAreToldAndTheRunStillEnds) {
  const fs::path data = folder_ / "data";
  const ScopedDataHome home(data);
  struct row {
    const char* caption;
    bool cancel;                       // the cancel button instead of the CNC command
    std::vector<std::string> refused;  // files (and folders) whose making fails
    bool inprogram, indata;            // where border.dxf lands
    std::string told;                  // the message; "" for none
  };
  const std::string prog = (folder_ / "border.dxf").string();
  const std::string userfolder = (data / "Kestrane").string() + "/";
  const std::string user = userfolder + "border.dxf";
  const std::string backup = (output() / "flh-001 bak.dxf").string();
  const auto refused = [](const std::string& path) { return "Cannot create file \"" + path + "\". Permission denied."; };
  const std::string written = "The CNC program is written.";
  const row rows[] = {
      {"program folder refused", false, {prog}, false, true, ""},
      {"both border places refused", false, {prog, user}, false, false,
       refused(prog) + "\n" + refused(user) + "\n" + written},
      {"data folder cannot be made", false, {prog, userfolder}, false, false,
       refused(prog) + "\nCannot create folder \"" + userfolder + "\". Read-only file system.\n" + written},
      {"backup refused", false, {backup}, false, false, refused(backup) + "\n" + written},
      {"cancel, backup refused", true, {backup}, false, false, refused(backup)},
      {"cancel, program folder refused", true, {prog}, false, true, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.caption);
    fs::remove_all(output());
    fs::create_directories(output());
    fs::remove(folder_ / "border.dxf");
    fs::remove_all(data);
    fs::remove(settings());
    Application->ResetTermination();
    open("FLH-001.dxf");
    finish();
    form1->Showstat->Checked = false;
    form1->AskCncNameCB->Checked = false;
    SetWriteHook([&](WriteStage stage, const std::string& path) {
      if (std::find(r.refused.begin(), r.refused.end(), path) == r.refused.end()) return;
      if (stage == WriteStage::Create) throw EFCreateError("Cannot create file \"" + path + "\". Permission denied");
      if (stage == WriteStage::Folder) throw std::runtime_error("Read-only file system");
    });
    DialogScript script;
    if (!r.told.empty()) script.Ok();
    HaltTrap trap;
    TestDriver::Click(r.cancel ? form1->MainCancelButton : form1->CNCbutton);
    SetWriteHook(nullptr);
    EXPECT_TRUE(trap.Called()) << "the run ends";
    EXPECT_EQ(trap.ExitCode(), 0);
    EXPECT_TRUE(fs::exists(settings())) << "the settings are saved";
    if (!r.cancel) {
      EXPECT_TRUE(fs::exists(output() / "flh-001.cnc"));
    }
    EXPECT_EQ(fs::exists(prog), r.inprogram);
    EXPECT_EQ(fs::exists(user), r.indata);
    if (r.told.empty()) {
      EXPECT_TRUE(script.Shown().empty());
      continue;
    }
    ASSERT_EQ(script.Shown().size(), 1u) << "one message";
    EXPECT_EQ(script.Shown()[0].Text, r.told);
  }
}

// Import switches the drag tool on (its "on" picture) and, once the drawings are in, drops the
// loose open paths that no part holds and are no scrap cut.
TEST_F(JobRoad, ImportSwitchesTheDragToolOnAndDropsLooseOpenPaths) {
  open("FLH-001.dxf");
  finish();
  textdata start;
  add_text_ptr(texthead, start);
  add_element2(texthead->data.chain, chaindata{.xbeg = 0, .ybeg = 0, .xend = 5, .yend = 5});
  texthead->ctype = ptopen;
  texthead->process = cut;
  DialogScript script;
  script.Cancel();  // the import dialog: no further drawing
  TestDriver::Click(form1->Insertbutton);
  EXPECT_TRUE(dragflag);
  for (textptr t = texthead; t != nullptr; t = t->next)
    EXPECT_FALSE(t->ctype == ptopen && t->parent == nullptr && t->process != scrapcut);
}

// "Show cut data": the CNC command writes and leaves the cost panel open; its OK ends the run.
TEST_F(JobRoad, ShowCutDataLeavesTheCostPanelOpenUntilItsOk) {
  open("FLH-001.dxf");
  finish();
  form1->Showstat->Checked = true;
  form1->AskCncNameCB->Checked = false;
  DialogScript script;
  HaltTrap trap;
  TestDriver::Click(form1->CNCbutton);
  EXPECT_FALSE(trap.Called());
  EXPECT_TRUE(form1->CostPanel->Visible());
  EXPECT_TRUE(form1->CostOkBtn->Visible());
  EXPECT_TRUE(fs::exists(output() / "flh-001.cnc"));
  TestDriver::Click(form1->CostOkBtn);
  EXPECT_TRUE(trap.Called());
  EXPECT_EQ(trap.ExitCode(), 0);
  EXPECT_FALSE(form1->CostPanel->Visible());
}

// Cancel does nothing while a setup panel is open; otherwise it saves the settings and a backup
// under the job's name, and ends the run with code 0.
TEST_F(JobRoad, CancelSavesSettingsAndBackupUnlessASetupPanelIsOpen) {
  open("FLH-001.dxf");
  for (TControl* panel : std::vector<TControl*>{form1->SetupGb, form1->LeadPanel, form1->Advancedpanel}) {
    SCOPED_TRACE(panel->Name());
    panel->Visible = true;
    HaltTrap trap;
    TestDriver::Click(form1->MainCancelButton);
    EXPECT_FALSE(trap.Called());
    EXPECT_FALSE(fs::exists(settings()));
    panel->Visible = false;
  }
  HaltTrap trap;
  TestDriver::Click(form1->MainCancelButton);
  EXPECT_TRUE(trap.Called());
  EXPECT_EQ(trap.ExitCode(), 0);
  EXPECT_TRUE(fs::exists(settings()));
  EXPECT_TRUE(fs::exists(output() / "flh-001 bak.dxf")) << testing::PrintToString(outputfiles());
}

// Save part as writes the job to the picked file, its name lower-cased and its folder kept as
// it is (a folder with capitals is no other folder).
TEST_F(JobRoad, SavePartAsWritesTheJobUnderTheLowerCasedName) {
  open("FLH-001.dxf");
  fs::create_directories(folder_ / "My Parts");
  DialogScript script;
  script.File((folder_ / "My Parts" / "Flange.DXF").string());
  TestDriver::Click(form1->Savebtn);
  ASSERT_EQ(script.Shown().size(), 1u);
  EXPECT_EQ(script.Shown()[0].Caption, "Save part as");
  EXPECT_TRUE(fs::exists(folder_ / "My Parts" / "flange.dxf"));
  // While the setup panel is open nothing is offered.
  form1->SetupGb->Visible = true;
  TestDriver::Click(form1->Savebtn);
  EXPECT_EQ(script.Shown().size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// The drawing tools' presses

textptr first(int ctype) {
  for (textptr t = texthead; t != nullptr; t = t->next)
    if (t->ctype == ctype && t->process == cut) return t;
  return nullptr;
}

// A point on a contour's path: the start of its first element.
void onpath(textptr t, double& x, double& y) {
  x = t->data.chain->data.xbeg;
  y = t->data.chain->data.ybeg;
}

// The colour tool: empty space leaves the slot, an element gives its colour and layer; either
// way the tool ends and the setup panels show again. The right button resets the slot.
TEST_F(JobRoad, ColourToolPicksResetsAndEnds) {
  open("FLH-001.dxf");
  selectedprocesscolor = 4;
  processcolor[4] = 123;
  processlayer[4] = "KEEP";
  for (int round = 0; round < 2; ++round) {
    selectcolorflag = true;
    form1->SetupGb->Visible = false;
    form1->Advancedpanel->Visible = false;
    if (round == 0) {
      doselectcolor(-1e6, -1e6);
      EXPECT_EQ(processcolor[4], 123);
      EXPECT_EQ(processlayer[4], "KEEP");
    } else {
      double x = 0, y = 0;
      onpath(texthead, x, y);
      doselectcolor(x, y);
      ASSERT_NE(cselect, nullptr);
      EXPECT_EQ(processcolor[4], cselect->data.color);
      EXPECT_EQ(processlayer[4], layername[cselect->data.layernr]);
    }
    EXPECT_FALSE(selectcolorflag);
    EXPECT_TRUE(form1->SetupGb->Visible());
    EXPECT_TRUE(form1->Advancedpanel->Visible());
  }
  selectcolorflag = true;
  doresetselectcolor();
  EXPECT_EQ(processcolor[4], mpbgcolor);
  EXPECT_EQ(processlayer[4], "STANDARD");
  EXPECT_FALSE(selectcolorflag);
}

// Edit-lead: a single edit of an outline shows its id, of a hole hides it; with Ctrl a group
// started with a hole takes no outline.
TEST_F(JobRoad, EditLeadPicksSinglesAndGroupsOfOneKind) {
  open("forms.dxf");
  finish();
  textptr part = first(ptoutside);
  textptr hole = first(ptinside);
  ASSERT_NE(part, nullptr);
  ASSERT_NE(hole, nullptr);
  double px = 0, py = 0, hx = 0, hy = 0;
  onpath(part, px, py);
  onpath(hole, hx, hy);

  functionkey = ssNone;
  editpathtype = 0;
  doeditlead(px, py);
  EXPECT_TRUE(form1->PartIdLbl->Visible());
  EXPECT_EQ(form1->PartIdLbl->Caption(), "PartID: " + part->id);
  EXPECT_TRUE(form1->LeadPanel->Visible());
  EXPECT_FALSE(form1->NextButton->Visible());
  EXPECT_TRUE(selected(part));
  EXPECT_EQ(editpathtype, 0);
  doeditlead(hx, hy);
  EXPECT_FALSE(form1->PartIdLbl->Visible());
  EXPECT_TRUE(selected(hole));
  EXPECT_FALSE(selected(part));

  form1->LeadPanel->Visible = false;
  unselectall();
  functionkey = ssCtrl;
  doeditlead(hx, hy);
  EXPECT_EQ(editpathtype, 3);
  EXPECT_TRUE(form1->RbInside->Checked());
  EXPECT_TRUE(selected(hole));
  doeditlead(px, py);
  EXPECT_FALSE(selected(part)) << "a group of holes takes no outline";
  EXPECT_TRUE(selected(hole));
  doeditlead(hx, hy);
  EXPECT_FALSE(selected(hole)) << "a second Ctrl press takes the hole out again";
  functionkey = ssNone;
  editpathtype = 0;
}

// Drag start: a press inside a part grabs it; a press on empty space grabs nothing.
TEST_F(JobRoad, DragStartGrabsThePartUnderThePointer) {
  open("forms.dxf");
  finish();
  selectionready = false;
  dostartofdragpart(-1e6, -1e6);
  EXPECT_FALSE(selectionready);
  EXPECT_TRUE(tselected.empty());
  textptr part = first(ptoutside);
  ASSERT_NE(part, nullptr);
  textptr found = nullptr;
  // A point inside the part's box that find_part gives back as this part or a smaller one.
  find_part(found, std::nearbyint((part->minx + part->maxx) / 2), std::nearbyint((part->miny + part->maxy) / 2));
  if (found == nullptr) GTEST_SKIP() << "the part's centre lies in a hole";
  dostartofdragpart((found->minx + found->maxx) / 2, (found->miny + found->maxy) / 2);
  EXPECT_TRUE(selectionready);
  EXPECT_TRUE(selected(found));
  selectionready = false;
  unselectall();
}

}  // namespace
}  // namespace kestrane
