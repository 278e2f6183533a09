// Opening and importing drawings through the real main window, the open dialog answered by the
// dialog script: contours and their processes, the job name, DWG picks, load as plate, the
// placing on the plate, the open-contours question and the pushing clear of imported parts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>
#include <cctype>

#include "app/Kestrane.h"
#include "app/KestraneForm.h"
#include "app/KestraneForm_internal.h"
#include "app/KestraneKeyCommands.h"
#include "app/KestraneList.h"
#include "AppTestSupport.h"
#include "cam/KestraneMain.h"
#include "cam/KestraneMain_Plate.h"
#include "cam/KestraneMain_Borders.h"
#include "cam/KestraneMain_Chains.h"
#include "model/KestraneTool.h"
#include "model/KestraneVar.h"
#include "model/KestraneWindow.h"
#include "platform/Dialogs.h"
#include "platform/Env.h"
#include "platform/Forms.h"
#include "platform/Errors.h"
#include "platform/Settings.h"
#include "platform/TestDriver.h"
#include "../SharedDrawings.h"

namespace kestrane {
namespace {

using namespace platform;
namespace fs = std::filesystem;

// A DXF drawing of lines (x1 y1 x2 y2) and circles (x y r), each on a layer with a colour index.
struct Entity {
  std::vector<double> v;  // 4 numbers: a line; 3: a circle
  std::string layer = "0";
  int color = 7;
};

std::string dxftext(const std::vector<Entity>& entities) {
  std::ostringstream s;
  s << "  0\nSECTION\n  2\nENTITIES\n";
  for (const Entity& e : entities) {
    s << "  0\n" << (e.v.size() == 4 ? "LINE" : "CIRCLE") << "\n  8\n" << e.layer << "\n 62\n" << e.color << "\n";
    s << " 10\n" << e.v[0] << "\n 20\n" << e.v[1] << "\n";
    if (e.v.size() == 4)
      s << " 11\n" << e.v[2] << "\n 21\n" << e.v[3] << "\n";
    else
      s << " 40\n" << e.v[2] << "\n";
  }
  s << "  0\nENDSEC\n  0\nEOF\n";
  return s.str();
}

// A w x h rectangle with its lower-left corner at (x, y).
std::vector<Entity> rectangle(double x, double y, double w, double h, const std::string& layer = "0") {
  return {{{x, y, x + w, y}, layer}, {{x + w, y, x + w, y + h}, layer}, {{x + w, y + h, x, y + h}, layer},
          {{x, y + h, x, y}, layer}};
}

std::vector<Entity> operator+(std::vector<Entity> a, const std::vector<Entity>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

int count(processtype p) {
  int n = 0;
  for (textptr t = texthead; t != nullptr; t = t->next) n += t->process == p;
  return n;
}

int length() {
  int n = 0;
  for (textptr t = texthead; t != nullptr; t = t->next) ++n;
  return n;
}

// The job name a drawing's file gives.
std::string openedname(std::string file) {
  for (char& ch : file) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return file.substr(0, file.size() - 4);
}

textptr theplate() {
  for (textptr t = texthead; t != nullptr; t = t->next)
    if (t->process == plate) return t;
  return nullptr;
}

// The box of every contour that is no plate.
void partsbox(double& x0, double& y0, double& x1, double& y1) {
  x0 = y0 = 1e300;
  x1 = y1 = -1e300;
  for (textptr t = texthead; t != nullptr; t = t->next) {
    if (t->process == plate) continue;
    x0 = std::min(x0, t->minx);
    y0 = std::min(y0, t->miny);
    x1 = std::max(x1, t->maxx);
    y1 = std::max(y1, t->maxy);
  }
}

// The real main window, created in a program folder and settings file of the test's own.
class OpenDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = testprogramfolder("open");
    static std::vector<std::string> keep{"kestrane"};
    static std::vector<char*> argv{keep[0].data(), nullptr};
    int argc = 1;
    Application->Initialize(argc, argv.data());
    initialization();
    Application->CreateForm(form1);
    Application->CreateForm(Form3);
    form1->Ignorelayer->Checked = true;
  }

  void TearDown() override {
    unselectall();
    dispose_all();
    dispose_chain(chainhead);
    delete form1;
    form1 = nullptr;
    delete Form3;
    Form3 = nullptr;
    Application->MainForm = nullptr;
    Application->ResetTermination();
    ResetEnv();
    fs::remove_all(folder_);
  }

  std::string write(const std::string& name, const std::vector<Entity>& entities) {
    const fs::path p = folder_ / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << dxftext(entities);
    return p.string();
  }

  // Opens one file through the open command.
  void open(const std::string& file) {
    DialogScript script;
    script.File(file);
    opendrawing();
    EXPECT_EQ(script.Pending(), 0u);
  }

  fs::path folder_;
};

// Every real drawing opens: its contours, nested as the finish would nest them, and their
// processes are those the drawing's colours give with the default process colours ("Ignore
// layer" checked: green is the plate colour, black the cut colour, blue marking 1). The drawing
// ends on a plate with nothing outside it: its own plates at the origin, or a new plate one bump
// distance around it.
TEST_F(OpenDrawing, RealDrawingsOpenOntoAPlate) {
  struct Case {
    const char* file;
    int outlines, holes, open;  // as the chain tests count them
    int cuts, marks, plates;    // processes; plates drawn in the file (0: a new plate is made)
  };
  const Case cases[] = {
      {"1.dxf", 2, 0, 0, 2, 0, 0},
      {"132_R14.dxf", 1, 5, 0, 0, 0, 6},  // drawn in green
      {"132_2000.dxf", 1, 5, 0, 0, 0, 6},
      {"DXF_132_-.dxf", 1, 5, 0, 0, 0, 6},
      {"1997_simplified.dxf", 4, 2, 0, 6, 0, 0},
      {"fc_mounting_R12.dxf", 8, 0, 0, 8, 0, 0},
      {"forms.dxf", 22, 16, 0, 38, 0, 0},
      {"FLH-001.dxf", 1, 2, 0, 3, 0, 0},
      {"SchlittenBack.dxf", 1, 0, 0, 1, 0, 0},
      {"R12_with_trash_beyond_EOF.dxf", 1, 0, 0, 1, 0, 0},
      {"Stir_1.dxf", 1, 9, 4, 0, 0, 14},  // drawn in green
      {"POLI-ALL210_12.DXF", 0, 0, 30, 0, 0, 0},
      // Drawn in the two marking colours: marking paths, never cut.
      {"AC1003_LINE_Example.dxf", 0, 0, 2, 0, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    open(shared_drawing(c.file));
    EXPECT_EQ(filename, openedname(c.file));
    EXPECT_EQ(form1->CncNameEdit->Text(), filename);
    EXPECT_EQ(count(cut), c.cuts);
    EXPECT_EQ(count(mark1) + count(mark2), c.marks);
    EXPECT_EQ(count(plate), std::max(c.plates, 1));
    double x0 = 1e300, y0 = 1e300;
    for (textptr t = texthead; t != nullptr; t = t->next) {
      if (c.plates > 0 || t->process != plate) {
        x0 = std::min(x0, t->minx);
        y0 = std::min(y0, t->miny);
      }
    }
    const double margin = c.plates > 0 ? 0.0 : partdist;
    EXPECT_NEAR(x0, margin, 1e-6);
    EXPECT_NEAR(y0, margin, 1e-6);
    getplateminmax();
    for (textptr t = texthead; t != nullptr; t = t->next) {
      EXPECT_GE(t->minx, plateminx - 1e-6);
      EXPECT_GE(t->miny, plateminy - 1e-6);
      EXPECT_LE(t->maxx, platemaxx + 1e-6);
      EXPECT_LE(t->maxy, platemaxy + 1e-6);
      if (t->id.empty()) {
        EXPECT_TRUE(c.plates == 0 && t->process == plate);  // only the new plate has no name
        continue;
      }
      EXPECT_EQ(t->id, filename);
      EXPECT_TRUE(t->active);
    }
    EXPECT_FALSE(partready);
    makeborders();
    match_inside_outside();
    int outlines = 0, holes = 0, open = 0;
    for (textptr t = texthead; t != nullptr; t = t->next) {
      if (t->process == plate && c.plates == 0) continue;
      outlines += t->ctype == ptoutside;
      holes += t->ctype == ptinside;
      open += t->ctype == ptopen;
    }
    if (c.plates == 0) {
      EXPECT_EQ(outlines, c.outlines);
      EXPECT_EQ(holes, c.holes);
    } else {
      EXPECT_EQ(outlines + holes, 0);  // the nesting never nests in plates
    }
    EXPECT_EQ(open, c.open);
  }
}

// The job name of a picked file: lower-cased, without ".dxf"; the file itself is read with the
// letter case it has (issue 30: a lower-cased path opened the wrong file or none).
TEST_F(OpenDrawing, JobNameIsLowerCasedButThePathIsKept) {
  const std::string file = write("Mixed/Bracket.DXF", rectangle(0, 0, 50, 20));
  open(file);
  EXPECT_EQ(filename, "bracket");
  EXPECT_EQ(form1->CncNameEdit->Text(), "bracket");
  EXPECT_EQ(count(cut), 1);
  EXPECT_EQ(lastusedpath, (folder_ / "Mixed").string());
}

// Reload reads the very file that was opened, capitals and ".DXF" included, with the settings in
// force; a file that changed is read as it is now, one that is gone or gives nothing is told and
// the job stays as it was (issue 56: the lower-cased job name was read instead, found no file and
// left an empty job without a word).
TEST_F(OpenDrawing, ReloadReadsTheOpenedFileAgain) {
  const std::string file = write("Caps/Part-A.DXF", rectangle(0, 0, 50, 40));
  form1->UseReduceCB->Checked = true;
  form1->ReducePanel->Visible = true;
  struct Case {
    const char* caption;
    std::vector<Entity> now;  // the drawing as it is at the reload; empty: the file is gone
    bool paper;               // the file holds nothing usable
    int cuts;                 // cut contours after the reload
    std::string message;      // "": none
  };
  const std::string drawing = "The drawing \"" + file + "\"";
  const Case cases[] = {
      {"unchanged", rectangle(0, 0, 50, 40), false, 1, ""},
      {"changed since", rectangle(0, 0, 50, 40) + rectangle(80, 0, 20, 20), false, 2, ""},
      {"holds nothing now", {}, true, 1, drawing + " holds nothing that can be used. The job stays as it was."},
      {"gone", {}, false, 1, drawing + " is not there any more. The job stays as it was."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    write("Caps/Part-A.DXF", rectangle(0, 0, 50, 40));
    open(file);
    ASSERT_EQ(count(cut), 1);
    const textptr before = texthead;
    const int contours = length();
    if (!c.now.empty())
      write("Caps/Part-A.DXF", c.now);
    else if (c.paper)
      std::ofstream(file) << "  0\nSECTION\n  2\nENTITIES\n  0\nENDSEC\n  0\nEOF\n";
    else
      fs::remove(file);
    DialogScript script;
    if (!c.message.empty()) script.Ok();
    TestDriver::Click(form1->ReloadBtn);
    EXPECT_EQ(script.Pending(), 0u);
    EXPECT_EQ(count(cut), c.cuts);
    EXPECT_EQ(filename, "part-a");
    EXPECT_EQ(form1->CncNameEdit->Text(), "part-a");
    EXPECT_TRUE(form1->ReloadBtn->Visible());
    if (c.message.empty()) {
      EXPECT_TRUE(script.Shown().empty());
      double x0, y0, x1, y1;
      partsbox(x0, y0, x1, y1);
      EXPECT_NEAR(x0, partdist, 1e-9);  // placed on its plate as an opened drawing is
      EXPECT_NEAR(y0, partdist, 1e-9);
      EXPECT_EQ(count(plate), 1);
      continue;
    }
    ASSERT_EQ(script.Shown().size(), 1u);
    EXPECT_EQ(script.Shown()[0].Text, c.message);
    EXPECT_EQ(texthead, before);
    EXPECT_EQ(length(), contours);
  }
}

// A DWG pick reads the DXF beside it; a folder named like a DWG changes nothing.
TEST_F(OpenDrawing, DwgPickReadsTheDxfOfTheSameName) {
  struct Case {
    const char* caption;
    std::string dxf;     // written
    std::string picked;  // answered in the dialog
    const char* job;
  };
  const Case cases[] = {
      {"part.dwg reads part.dxf", "a/part.dxf", "a/part.dwg", "part"},
      {"PART.DWG reads PART.DXF", "b/PART.DXF", "b/PART.DWG", "part"},
      {"a folder named dwg", "c.dwg/plan.dxf", "c.dwg/plan.dxf", "plan"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    write(c.dxf, rectangle(0, 0, 30, 30) + rectangle(10, 10, 5, 5));
    open((folder_ / c.picked).string());
    EXPECT_EQ(filename, c.job);
    EXPECT_EQ(count(cut), 2);
  }
}

// A file that gives no contour says so, naming the file, and the job stays as it was
// (issue 30: the old job was thrown away first).
TEST_F(OpenDrawing, UnreadableOrEmptyDrawingLeavesTheJobAsItWas) {
  open(write("keep.dxf", rectangle(0, 0, 40, 40)));
  const int before = length();
  const textptr first = texthead;
  std::ofstream(folder_ / "empty.dxf") << "  0\nSECTION\n  2\nENTITIES\n  0\nENDSEC\n  0\nEOF\n";
  struct Case {
    std::string picked, message;
  };
  const Case cases[] = {
      {(folder_ / "empty.dxf").string(),
       "The drawing \"" + (folder_ / "empty.dxf").string() + "\" holds nothing that can be used."},
      {(folder_ / "gone.dxf").string(), "The drawing \"" + (folder_ / "gone.dxf").string() + "\" could not be read."},
      {(folder_ / "nodxf.dwg").string(), "The drawing \"" + (folder_ / "nodxf.dxf").string() + "\" could not be read."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picked);
    DialogScript script;
    script.File(c.picked).Ok();
    opendrawing();
    ASSERT_EQ(script.Shown().size(), 2u);
    EXPECT_EQ(script.Shown()[1].Text, c.message);
    EXPECT_EQ(length(), before);
    EXPECT_EQ(texthead, first);
    EXPECT_EQ(filename, "keep");
  }
}

// What the reader passed over is told in the status text; so is a drawing that could not be read.
TEST_F(OpenDrawing, StatusTextTellsWhatWasSkipped) {
  const fs::path p = folder_ / "paper.dxf";
  std::ofstream(p) << dxftext(rectangle(0, 0, 40, 40)).substr(0, dxftext(rectangle(0, 0, 40, 40)).size() - 19)
                   << "  0\nCIRCLE\n  8\n0\n 67\n1\n 10\n5\n 20\n5\n 40\n2\n  0\nENDSEC\n  0\nEOF\n";
  open(p.string());
  EXPECT_EQ(count(cut), 1);
  EXPECT_EQ(form1->Statuslbl->Caption(), "Entities loaded: 4; Skipped: 1 entity in paper space");
  DialogScript script;
  script.File((folder_ / "gone.dxf").string()).Ok();
  opendrawing();
  EXPECT_EQ(form1->Statuslbl->Caption(), "The drawing could not be read");
  EXPECT_EQ(count(cut), 1);
}

// Elements drawn twice are told first in the status text, before what was loaded and what was
// passed over; one element is told as one. A drawing that cannot be read leaves the job, and
// what it holds drawn twice, as it was (issue 55).
TEST_F(OpenDrawing, StatusTextTellsElementsDrawnTwiceFirst) {
  const std::string square = dxftext(rectangle(0, 0, 40, 40) + rectangle(0, 0, 40, 40));
  const fs::path paper = folder_ / "twice-paper.dxf";
  std::ofstream(paper) << square.substr(0, square.size() - 19)
                       << "  0\nCIRCLE\n  8\n0\n 67\n1\n 10\n5\n 20\n5\n 40\n2\n  0\nENDSEC\n  0\nEOF\n";
  const struct {
    const char* caption;
    std::string file;
    int drawntwice;
    const char* status;
  } rows[] = {
      {"a square drawn twice, a circle in paper space", paper.string(), 4,
       "4 elements are drawn twice: check Remove duplicates and open again; Entities loaded: 8; Skipped: 1 entity "
       "in paper space"},
      {"one side drawn back over",
       write("side.dxf", rectangle(0, 0, 40, 40) + std::vector<Entity>{{{40, 0, 0, 0}}}), 1,
       "1 element is drawn twice: check Remove duplicates and open again; Entities loaded: 5"},
      {"a clean square", write("clean.dxf", rectangle(0, 0, 40, 40)), 0, "Entities loaded: 4"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.caption);
    open(r.file);
    EXPECT_EQ(form1->Statuslbl->Caption(), r.status);
    EXPECT_EQ(drawntwice, r.drawntwice);
  }
  open(paper.string());
  DialogScript script;
  script.File((folder_ / "gone.dxf").string()).Ok();
  opendrawing();
  EXPECT_EQ(form1->Statuslbl->Caption(), "The drawing could not be read");
  EXPECT_EQ(drawntwice, 4);
}

// What the reader does not read is told by kind in the status text; a drawing that gives nothing
// says what it held, and a binary DXF says that it is not read (issue 46: ELLIPSE and SPLINE
// parts went without a word, and a binary DXF "held nothing that can be used").
TEST_F(OpenDrawing, KindsNotReadAndBinaryDrawingsAreTold) {
  const std::string keep = write("keep.dxf", rectangle(0, 0, 40, 40));
  const fs::path binary = folder_ / "binary.dxf";
  std::ofstream(binary, std::ios::binary) << std::string("AutoCAD Binary DXF\r\n\x1a\0", 22) << "\0\x02SECTION";
  struct row {
    const char* caption;
    std::string file;
    const char* status;
    std::string message;  // "": the drawing opens
  };
  const row rows[] = {
      {"ELLIPSE parts beside polylines", shared_drawing("forms.dxf"), "Entities loaded: 204; 2 ELLIPSE not read", ""},
      {"only SPLINE", shared_drawing("ferrari.dxf"), "4 SPLINE not read",
       "The drawing \"" + shared_drawing("ferrari.dxf") + "\" holds nothing that can be used: 4 SPLINE not read."},
      {"binary", binary.string(), "binary DXF is not read",
       "The drawing \"" + binary.string() + "\" cannot be used: binary DXF is not read."},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.caption);
    open(keep);
    const textptr job = texthead;
    DialogScript script;
    script.File(r.file);
    if (!r.message.empty()) script.Ok();
    TestDriver::Click(form1->OpenFileButton);
    EXPECT_EQ(form1->Statuslbl->Caption(), r.status);
    if (r.message.empty()) {
      EXPECT_NE(texthead, job);
      continue;
    }
    ASSERT_EQ(script.Shown().size(), 2u);
    EXPECT_EQ(script.Shown()[1].Text, r.message);
    EXPECT_EQ(texthead, job);
    EXPECT_EQ(filename, "keep");
  }
}

// A window that answers as the plain stand-in does ("Ignore layer" checked) and fails inside
// the reading of a drawing: where the reader tells what it read, or where the first contour
// built from it looks at the filter boxes.
class FailingWindow : public LooseWindow {
 public:
  enum class At { Reading, Building };
  explicit FailingWindow(At at) : at_(at) { set_checked(WinCheck::IgnoreLayer, true); }
  void set_caption(WinLabel l, const std::string& text) override {
    if (l == WinLabel::Status && text.starts_with("Entities loaded")) {
      read_ = true;
      if (at_ == At::Reading) throw ERangeError();
    }
    LooseWindow::set_caption(l, text);
  }
  bool checked(WinCheck c) override {
    if (read_ && at_ == At::Building && c == WinCheck::IgnoreLayer) throw ERangeError();
    return LooseWindow::checked(c);
  }

 private:
  At at_;
  bool read_ = false;
};

// An open or import that fails half-way (an error thrown from inside the reading) keeps the
// job as it was: its contours, loose elements and name (issue 46: the old job was dropped and
// the half-read drawing stayed).
TEST_F(OpenDrawing, OpenOrImportFailingHalfWayKeepsTheJob) {
  open(write("keep.dxf", rectangle(0, 0, 40, 40) + rectangle(10, 10, 5, 5)));
  const std::string other = write("other.dxf", rectangle(0, 0, 80, 30) + rectangle(100, 0, 10, 10));
  struct row {
    const char* caption;
    TImage* button;
    FailingWindow::At at;
  };
  const row rows[] = {
      {"open, failing as it reads", form1->OpenFileButton, FailingWindow::At::Reading},
      {"open, failing as it builds contours", form1->OpenFileButton, FailingWindow::At::Building},
      {"import, failing as it reads", form1->Insertbutton, FailingWindow::At::Reading},
      {"import, failing as it builds contours", form1->Insertbutton, FailingWindow::At::Building},
  };
  // The job's loose elements are kept too.
  chaindata loose{.xbeg = 500, .ybeg = 500, .xend = 510, .yend = 500};
  add_element2(chainhead, loose);
  for (const row& r : rows) {
    SCOPED_TRACE(r.caption);
    std::vector<textptr> before;
    for (textptr t = texthead; t != nullptr; t = t->next) before.push_back(t);
    const chainptr elements = chainhead;
    DialogScript script;
    script.Files({other}).Ok();
    {
      FailingWindow failing(r.at);
      ScopedWindow installed(failing);
      TestDriver::Click(r.button);
    }
    ASSERT_EQ(script.Shown().size(), 2u);
    EXPECT_EQ(script.Shown()[1].Text, "Range check error.");
    std::vector<textptr> after;
    for (textptr t = texthead; t != nullptr; t = t->next) after.push_back(t);
    EXPECT_EQ(after, before);
    EXPECT_EQ(chainhead, elements);
    ASSERT_NE(chainhead, nullptr);
    EXPECT_EQ(chainhead->next, chainhead) << "the loose ring holds the job's one element";
    EXPECT_EQ(filename, "keep");
    for (textptr t : after) EXPECT_TRUE(t->id == "keep" || t->process == plate);
  }
  dispose_chain(chainhead);
}

TEST_F(OpenDrawing, CancelledDialogChangesNothing) {
  open(write("keep.dxf", rectangle(0, 0, 40, 40)));
  const textptr first = texthead;
  DialogScript script;
  script.Cancel();
  opendrawing();
  EXPECT_EQ(texthead, first);
  EXPECT_EQ(script.Shown().at(0).Filter, "DXF|*.dxf;*.DXF;");
}

TEST_F(OpenDrawing, NothingHappensWhileTheSetupPanelIsShown) {
  form1->SetupGb->Visible = true;
  DialogScript script;  // no dialog may come
  opendrawing();
  importfiles(0, -partdist);
  EXPECT_EQ(script.Shown().size(), 0u);
  form1->SetupGb->Visible = false;
}

// A drawing holding a plate keeps its place on it, the lower-left corner at the origin; the
// "sheet" layer makes a plate whatever the colour.
TEST_F(OpenDrawing, DrawingWithItsOwnPlateGoesToTheOrigin) {
  open(write("onplate.dxf", rectangle(100, 200, 1000, 500, "sheet") + rectangle(150, 250, 40, 30)));
  ASSERT_EQ(count(plate), 1);
  const textptr p = theplate();
  EXPECT_NEAR(p->minx, 0, 1e-9);
  EXPECT_NEAR(p->miny, 0, 1e-9);
  double x0, y0, x1, y1;
  partsbox(x0, y0, x1, y1);
  EXPECT_NEAR(x0, 50, 1e-9);
  EXPECT_NEAR(y0, 50, 1e-9);
  EXPECT_EQ(platedata.dx, 1000);
  EXPECT_EQ(platedata.dy, 500);
  EXPECT_EQ(form1->PlateEditX->Text(), "1000");
}

// Placing a drawing moves it once where it was moved twice, the second time by nothing: the
// first move is never by -0, so no coordinate is left at -0 (a move by nothing turns -0 into +0,
// and the second is now spared). Here the drawing's left edge is the plate's at +0, so it moves
// by -0 in x, and a path drawn on that edge at x = -0 would keep it.
TEST_F(OpenDrawing, PlacedDrawingHasNoCoordinateAtMinusZero) {
  std::vector<Entity> drawing = {{{-0.0, 100, -0.0, 200}}};  // traced first: behind the plate in the list
  open(write("minuszero.dxf", drawing + rectangle(0, 0, 1000, 500, "sheet")));
  ASSERT_EQ(count(plate), 1);
  ASSERT_EQ(texthead->process, plate);  // its +0 edge decides the drawing's left
  int zeros = 0;
  auto check = [&](double v) {
    if (v != 0.0) return;
    ++zeros;
    EXPECT_FALSE(std::signbit(v));
  };
  for (textptr t = texthead; t != nullptr; t = t->next) {
    for (double v : {t->minx, t->maxx, t->cirx, t->data.chxbeg, t->data.chxend}) check(v);
    chainptr e = t->data.chain;
    do {
      for (double v : {e->data.xbeg, e->data.xend, e->data.xmin, e->data.xmax}) check(v);
      e = e->next;
    } while (e != t->data.chain);
  }
  EXPECT_GT(zeros, 0);
}

// Load as plate: every contour is plate; the folders name thickness and material, the material
// compared without regard to case among the first four entries only (issue 30: fewer entries
// must not be read past).
TEST_F(OpenDrawing, LoadAsPlateTakesThicknessAndMaterialFromTheFolders) {
  struct Case {
    const char* caption;
    std::vector<std::string> materials;
    const char* path;
    const char* thickness;
    int selected;
  };
  const Case cases[] = {
      {"steel among the first four", {"Aluminium", "Steel", "Copper", "Brass"}, "Steel/12,5 mm/r.dxf", "12,5", 1},
      {"the last match wins", {"steel", "x", "STEEL"}, "steel/10mm/r.dxf", "10", 2},
      {"a fifth entry is never compared", {"a", "b", "c", "d", "Steel"}, "Steel/8/r.dxf", "8", 0},
      {"two entries only", {"Steel", "b"}, "Steel/3mm/r.dxf", "3", 0},
      {"no entry", {}, "Steel/3mm/r.dxf", "3", -1},
  };
  form1->LoadAsPlateCB->Checked = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    form1->Material->Items.Clear();
    for (const std::string& m : c.materials) form1->Material->Items.Add(m);
    if (!c.materials.empty()) form1->Material->ItemIndex = 0;
    const std::string before = lastusedpath;
    open(write(c.path, rectangle(5, 5, 300, 200)));
    EXPECT_EQ(form1->Thickness->Text(), c.thickness);
    EXPECT_EQ(form1->Material->ItemIndex(), c.selected);
    EXPECT_EQ(count(plate), 1);
    EXPECT_EQ(count(cut), 0);
    EXPECT_EQ(lastusedpath, before);  // a load as plate leaves the last folder alone
  }
  form1->LoadAsPlateCB->Checked = false;
}

// Parts carry their holes: moving the whole job moves every contour once (the transforms move
// a part's holes with it).
TEST_F(OpenDrawing, ShiftJobMovesHolesOnlyOnce) {
  open(write("holed.dxf", rectangle(0, 0, 100, 100) + rectangle(40, 40, 10, 10)));
  makeborders();
  match_inside_outside();
  textptr hole = nullptr;
  for (textptr t = texthead; t != nullptr; t = t->next)
    if (t->ctype == ptinside) hole = t;
  ASSERT_NE(hole, nullptr);
  ASSERT_NE(hole->parent, nullptr);
  const double x = hole->minx, y = hole->miny, px = hole->parent->minx;
  shiftjob(7, -3);
  EXPECT_DOUBLE_EQ(hole->minx, x + 7);
  EXPECT_DOUBLE_EQ(hole->miny, y - 3);
  EXPECT_DOUBLE_EQ(hole->parent->minx, px + 7);
  EXPECT_EQ(hole->data.chain->data.xmin, hole->minx);
}

// Two imports of one drawing: both at the anchor, the second pushed clear of the first. The part
// is named as an opened drawing is, its file name lower-cased.
TEST_F(OpenDrawing, ImportedPartsArePlacedAndPushedClear) {
  const std::string file = write("imp/Flange.dxf", rectangle(500, 500, 60, 40) + rectangle(520, 510, 10, 10));
  const int before = length();
  {
    DialogScript script;
    script.Files({file});
    importfiles(0, -partdist);
    EXPECT_EQ(script.Shown().at(0).Filter, "DXF/DWG filer (*.dxf *.dwg)|*.dxf;*.dwg");
  }
  EXPECT_TRUE(partready);
  ASSERT_EQ(length(), before + 2);
  const textptr first = texthead->ctype == ptoutside ? texthead : texthead->parent;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->id, "flange");
  EXPECT_NEAR(first->minx, 10, 1e-6);
  EXPECT_NEAR(first->maxy, -partdist - 10, 1e-6);
  const double fx = first->maxx;
  {
    DialogScript script;
    script.Files({file});
    importfiles(0, -partdist);
  }
  ASSERT_EQ(length(), before + 4);
  textptr second = texthead->ctype == ptoutside ? texthead : texthead->parent;
  ASSERT_NE(second, first);
  EXPECT_GT(second->minx, fx);
  EXPECT_NEAR(second->maxy, first->maxy, 1e-6);
  bouncebackenabled = true;
  select(second);
  EXPECT_FALSE(bouncebackpart(second, false));
  unselectall();
  // Each hole stays with its part.
  for (textptr t = texthead; t != nullptr; t = t->next) {
    if (t->ctype != ptinside) continue;
    ASSERT_NE(t->parent, nullptr);
    EXPECT_GT(t->minx, t->parent->minx);
    EXPECT_LT(t->maxx, t->parent->maxx);
  }
  EXPECT_EQ(lastusedpath, (folder_ / "imp").string());
}

// Several files in one go, one of them a DWG pick; a drawing's own plate never comes along.
TEST_F(OpenDrawing, ImportTakesSeveralFilesAndLeavesTheirPlatesBehind) {
  const std::string a = write("a.dxf", rectangle(0, 0, 30, 30) + rectangle(-10, -10, 200, 200, "PLATE"));
  write("b.dxf", rectangle(0, 0, 20, 20));
  const int before = length();
  DialogScript script;
  script.Files({a, (folder_ / "b.dwg").string()});
  importfiles(0, -partdist);
  EXPECT_EQ(length(), before + 2);
  std::map<std::string, int> ids;
  for (textptr t = texthead; t != nullptr; t = t->next) ++ids[t->id];
  EXPECT_EQ(ids["a"], 1);
  EXPECT_EQ(ids["b"], 1);
}

// A drawing with an open path asks first: No adds nothing, Yes adds the closed contours only.
TEST_F(OpenDrawing, OpenContoursAreImportedOnlyWhenTheUserAgrees) {
  const std::string file = write("o.dxf", rectangle(0, 0, 30, 30) + std::vector<Entity>{{{100, 0, 150, 20}}});
  const int before = length();
  for (int answer : {IDNO, IDYES}) {
    SCOPED_TRACE(answer == IDYES ? "yes" : "no");
    DialogScript script;
    script.Files({file}).Button(answer);
    importfiles(0, -partdist);
    ASSERT_EQ(script.Shown().size(), 2u);
    EXPECT_EQ(script.Shown()[1].Text, "Open Contours. Use anyway?");
    EXPECT_EQ(length(), before + (answer == IDYES ? 1 : 0));
    for (textptr t = texthead; t != nullptr; t = t->next) EXPECT_NE(t->ctype, ptopen);
  }
}

// An imported drawing is prepared as it comes, so one with elements drawn twice asks first, the
// count told in the status text: No adds nothing, Yes adds it as it stands.
TEST_F(OpenDrawing, ElementsDrawnTwiceAreImportedOnlyWhenTheUserAgrees) {
  const std::string file = write("twice.dxf", rectangle(0, 0, 30, 30) + rectangle(0, 0, 30, 30));
  const int before = length();
  for (int answer : {IDNO, IDYES}) {
    SCOPED_TRACE(answer == IDYES ? "yes" : "no");
    DialogScript script;
    script.Files({file}).Button(answer);
    importfiles(0, -partdist);
    ASSERT_EQ(script.Shown().size(), 2u);
    EXPECT_EQ(script.Shown()[1].Text, "4 elements are drawn twice and may be cut twice. Use anyway?");
    EXPECT_EQ(length() > before, answer == IDYES);
    if (answer == IDNO) {
      EXPECT_EQ(length(), before);
      EXPECT_EQ(form1->Statuslbl->Caption(),
                "4 elements are drawn twice: check Remove duplicates and open again; Entities loaded: 8");
    }
  }
  // Checked, the copies are dropped and nothing is asked.
  form1->RemoveDuplicates->Checked = true;
  const int now = length();
  DialogScript script;
  script.Files({file});
  importfiles(0, -partdist);
  EXPECT_EQ(length(), now + 1);
}

// An imported file that gives nothing says so and adds nothing.
TEST_F(OpenDrawing, ImportOfAnUnreadableFileAddsNothing) {
  const int before = length();
  const std::string gone = (folder_ / "gone.dxf").string();
  DialogScript script;
  script.Files({gone}).Ok();
  importfiles(0, -partdist);
  EXPECT_EQ(script.Shown().at(1).Text, "The drawing \"" + gone + "\" could not be read.");
  EXPECT_EQ(length(), before);
}

// The process rules: layer names first, then the process colours (with their layers unless
// "Ignore layer" is checked), closed contours cut; a "sheet" or "plate" layer always a plate.
TEST(MakeContours, ProcessesComeFromLayersAndColours) {
  LooseWindow w;
  ScopedWindow on(w);
  const auto saved = std::make_tuple(processcolor, processlayer, layername, precision, filename);
  precision = 0.01;
  filename = "job";
  for (int i = 1; i <= 5; ++i) {
    processcolor[i] = 100 + i;
    processlayer[i] = "STD";
  }
  struct Case {
    const char* caption;
    bool ignorelayer;
    const char* layer;
    int color;
    bool closed;
    processtype process;
  };
  const Case cases[] = {
      {"SHEET in the cut colour is a plate", true, "SHEET", 101, true, plate},
      {"plate layer overrides without ignore layer too", false, "plate", 103, false, plate},
      {"Plate in mixed case is no plate", true, "Plate", 999, true, cut},
      {"closed on another layer is cut", false, "Parts", 101, true, cut},
      {"open on another layer has no process", false, "Parts", 101, false, noprocess},
      {"cut colour on its layer", false, "STD", 101, false, cut},
      {"cut colour, any layer, by colour", true, "Parts", 101, false, cut},
      {"mark 1 colour", true, "x", 102, false, mark1},
      {"mark 2 colour", false, "STD", 103, false, mark2},
      {"scrap line colour", true, "x", 104, false, scrapcutline},
      {"plate colour", false, "STD", 105, true, plate},
      {"press layer", false, "ZoV_PressLayer", 999, false, mark1},
      {"cut layer", false, "ZoV_CutLayer1", 999, false, cut},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    w.set_checked(WinCheck::IgnoreLayer, c.ignorelayer);
    for (auto& name : layername) name.clear();
    layername[0] = "Merge";
    layername[1] = c.layer;
    chaindata d;
    d.color = c.color;
    d.layernr = 1;
    const double pts[5][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    for (int i = 0; i < (c.closed ? 4 : 2); ++i) {
      d.xbeg = pts[i][0];
      d.ybeg = pts[i][1];
      d.xend = pts[i + 1][0];
      d.yend = pts[i + 1][1];
      d.bang = d.eang = get_angle(d.xend - d.xbeg, d.yend - d.ybeg);
      add_element2(chainhead, d);
    }
    makecontours();
    EXPECT_EQ(chainhead, nullptr);
    ASSERT_NE(texthead, nullptr);
    EXPECT_EQ(texthead->next, nullptr);
    EXPECT_EQ(texthead->process, c.process);
    EXPECT_EQ(texthead->id, "job");
    dispose_all();
  }
  std::tie(processcolor, processlayer, layername, precision, filename) = saved;
}

}  // namespace
}  // namespace kestrane
