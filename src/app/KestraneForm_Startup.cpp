// The main window's creation (the empty job, settings, tolerances and the start drawing), its
// resizing and the moving of panels by drag and drop.
#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <string>

#include "app/KestraneDraw.h"
#include "app/KestraneForm.h"
#include "app/KestraneForm_internal.h"
#include "app/KestraneKeyCommands.h"
#include "cam/KestraneMain.h"
#include "model/KestraneTool_Common.h"
#include "model/KestraneTool_Select.h"
#include "model/KestraneVar.h"
#include "platform/Files.h"

namespace kestrane {

namespace {

using namespace platform;

constexpr int startheight = 768;  // normal size of the window at start
constexpr int startwidth = 1024;
constexpr int imagemargin = 20;   // gap between the drawing surface and the right-hand panels

// The number a setting's edit holds: the whole text, blanks around it allowed, "." or "," as
// the decimal point, never the locale. False when the text is no number.
bool settingnumber(std::string text, double& value) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return false;
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  std::replace(text.begin(), text.end(), ',', '.');
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (begin != end && *begin == '+') ++begin;
  double v = 0.0;
  const auto [at, ec] = std::from_chars(begin, end, v);
  if (ec != std::errc() || at != end) return false;
  value = v;
  return true;
}

}  // namespace

bool startshift(textptr head, double& dx, double& dy) {
  joblist job;
  return startshift(head, dx, dy, job);
}

bool startshift(textptr head, double& dx, double& dy, joblist& job) {
  job = list_of(head);
  if (job.contours.empty()) return false;
  const double margin = job.plates.empty() ? partdist : 0.0;
  dx = margin - job.minx;
  dy = margin - job.miny;
  return true;
}

void Tform1::FormCreate(TObject*) {
  // The layer table holds only the merge layer.
  for (int i = 0; i <= maxlayers; ++i) layername[i].clear();
  layername[0] = "Merge";

  // The bounce-back cursor replaces the arrow; without the file the standard arrow stays.
  if (HCURSOR bounce = LoadCursorFromFile(ProgramFolder() + "Bounce.cur")) Screen->Cursors[crArrow] = bounce;

  // Normal size and the panels at their start places; the reduction panel sits below the erase
  // group, which stays usable while both show.
  Height = startheight;
  Width = startwidth;
  struct place {
    TControl* control;
    int left, top;
  };
  for (const place& p : {place{Startmenu, 800, 8}, place{EraseGB, 800, 350}, place{MainMenu, 800, 350},
                         place{GbInOut, 800, 320}, place{CostPanel, 800, 300}, place{SetupGb, 41, 40},
                         place{Advancedpanel, 58, 79}, place{LeadPanel, 58, 79},
                         place{SelectdirectoryPanel, 490, 76}, place{EditTecFilePanel, 320, 65},
                         place{ReducePanel, 800, 442}, place{CNCNameLbl, 580, 6}, place{CncNameEdit, 640, 4},
                         place{MainCancelButton, 883, 690}, place{Image, 8, 26}}) {
    p.control->Left = p.left;
    p.control->Top = p.top;
  }
  HintPanel->Left = ClientWidth() / 2 - HintPanel->Width() / 2;
  HintPanel->Top = ClientHeight() / 2 - HintPanel->Height() / 2;
  layoutwidth_ = ClientWidth();
  layoutheight_ = ClientHeight();
  layoutready_ = true;
  keeppanelsinside();

  // Thickness default by unit; first material, third process.
  Thickness->Text = imperial == 1.0 ? "10" : "0.5";
  if (Material->Items.Count() > 0) Material->ItemIndex = 0;
  if (Process->Items.Count() > 2) Process->ItemIndex = 2;
  DoubleBuffered = true;

  // Settings and support files.
  loaddata();

  // Panels that follow the options.
  ReducePanel->Visible = UseReduceCB->Checked();
  CncNameEdit->Visible = !AskCncNameCB->Checked();
  CNCNameLbl->Visible = !AskCncNameCB->Checked();

  // Tolerances from their edits, or their defaults in the unit in force.
  double v = 0.0;
  precision = settingnumber(Editprecision->Text(), v) ? v : 0.01 * imperial;
  stripval = settingnumber(Editstrip->Text(), v) ? v : 100.0 * imperial;
  // The bump distance in force from the start, not only after its edit changes.
  partdist = settingnumber(EditPartDist->Text(), v) ? v : 10.0 * imperial;
  scale = 1.0;

  // The empty job.
  texthead = nullptr;
  chainhead = nullptr;
  cselect = nullptr;
  cselect1 = nullptr;
  cselect2 = nullptr;
  unselectall();
  copypartactive = false;
  partready = false;
  platedefined = false;
  foldericon = Foldericonpicture->Picture.Bitmap;
  MainMenu->Visible = false;

  // The job parameters are open for input, thickness first.
  Thickness->Enabled = true;
  Material->Enabled = true;
  Process->Enabled = true;
  Thickness->SelectAll();
  Thickness->Font.Color = clBlack;
  ActiveControl = Thickness;
  resetallbuttons();

  // The start drawing: the file named on the command line, else "2.dxf" of the input folder.
  // Its contours carry the job name the file gives, the one the CNC name takes below, as those
  // of a drawing opened later carry theirs; what the reader passed over is told in the status
  // text.
  const std::string startfile = ParamCount() >= 1 ? ParamStr(1) : EditInputPath->Text() + "/2.dxf";
  filename = openedjobname(startfile);
  openedfile.clear();
  drawntwice = 0;
  if (Load2DXFCB->Checked() && FileExists(startfile)) {
    lastusedpath = EditInputPath->Text();
    openedfile = startfile;
    const DxfSkipped read = loadpart(startfile);
    drawntwice = read.drawn_twice;
    tellreading(read);
  }

  // The drawing moves to the origin: a plate's corner onto (0, 0), loose parts one bump
  // distance in from it. The list is walked once, for the corner and for the move.
  joblist job;
  double dx = 0.0, dy = 0.0;
  jobextents moved;
  if (startshift(texthead, dx, dy, job)) moved = shiftjob(job, dx, dy);

  // The plate, from the extents the move gathered.
  getplatedata(moved);

  // The job name: the start file's name without its folder and its extension.
  CncNameEdit->Text = filename;

  // The drawing surface fits the window as it starts and shows the start drawing; later sizes
  // come through the window's resize events. The window is not shown yet: the start drawing is
  // painted when it first is, or when its picture is looked at before.
  startup_ = true;
  FormResize(this);
  startup_ = false;
}

// The window is never made smaller than its panels: every panel at its place (the right-hand
// ones at their distance from the right edge, the cancel button at its distance from the bottom)
// stays inside it. A smaller window would clip the setup frame and the right-hand column.
void Tform1::keeppanelsinside() {
  int needw = 0, needh = 0;
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    if (c == Image || c->Width() == 0) continue;
    const bool right = c == Startmenu || c == EraseGB || c == MainMenu || c == GbInOut || c == CostPanel ||
                       c == ReducePanel || c == CNCNameLbl || c == CncNameEdit || c == MainCancelButton;
    needw = std::max(needw, right ? layoutwidth_ - c->Left() : c->Left() + c->Width());
    needh = std::max(needh, c == MainCancelButton ? layoutheight_ - c->Top() : c->Top() + c->Height());
  }
  Constraints.MinWidth = std::max(Constraints.MinWidth(), needw + Width() - ClientWidth());
  Constraints.MinHeight = std::max(Constraints.MinHeight(), needh + Height() - ClientHeight());
}

// The right-hand panels keep their distance from the right edge and the cancel button its
// distance from the bottom; the drawing surface fills what is left of them.
void Tform1::FormResize(TObject*) {
  if (layoutready_) {
    const int dx = ClientWidth() - layoutwidth_;
    const int dy = ClientHeight() - layoutheight_;
    if (dx != 0) {
      for (TControl* c : std::initializer_list<TControl*>{Startmenu, EraseGB, MainMenu, GbInOut, CostPanel,
                                                          ReducePanel, CNCNameLbl, CncNameEdit, MainCancelButton})
        c->Left += dx;
    }
    if (dy != 0) MainCancelButton->Top += dy;
    layoutwidth_ += dx;
    layoutheight_ += dy;
  }
  Image->Width = std::max(1, MainMenu->Left() - Image->Left() - imagemargin);
  Image->Height = std::max(1, MainCancelButton->Top() - Image->Top() + MainCancelButton->Height());
  // The start-up's own size settings come before its layout: the picture is made once, when the
  // start-up ends, for the drawing it loaded.
  if (!layoutready_) return;
  if (startup_ && !Visible()) {
    initgraphowed();
  } else {
    initgraph();
  }
}

void Tform1::FormDragOver(TObject*, TObject* Source, int, int, TDragState, bool& Accept) {
  Accept = dynamic_cast<TPanel*>(Source) != nullptr;
}

void Tform1::FormDragDrop(TObject* Sender, TObject* Source, int X, int Y) {
  auto* panel = dynamic_cast<TPanel*>(Source);
  if (panel == nullptr) return;
  // A drop on the drawing surface counts in the window's coordinates.
  if (Sender == Image) {
    X += Image->Left();
    Y += Image->Top();
  }
  panel->Left = X;
  panel->Top = Y;
}

}  // namespace kestrane
