// The job commands of the main window: open, save part as, finish, import, the CNC command with
// the end of the run, the cost panel's OK and cancel.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/KestraneDraw.h"
#include "app/KestraneForm.h"
#include "app/KestraneKeyCommands.h"
#include "app/KestraneList.h"
#include "cam/KestraneCost.h"
#include "cam/KestraneMain.h"
#include "model/KestraneOut.h"
#include "model/KestraneTool.h"
#include "model/KestraneTool_Select.h"
#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Forms.h"
#include "textlib/KesCommons_Strings.h"

namespace kestrane {

using namespace platform;

namespace {

// The message of a finish whose CNC folder is missing.
constexpr const char* kNoOutputFolder =
    "Hittar inte sökvägen för CNC-filer. Tryck SETUP, ADVANCED och ange ny sökväg";

// name in folder: "/" between them unless the folder already ends in one.
std::string infolder(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/' || folder.back() == '\\') return folder + name;
  return folder + "/" + name;
}

// The folder of path as it is, its file name lower-cased: the folders named must keep their
// letters, or the file would land in a folder that does not exist.
std::string lowercasename(const std::string& path) {
  std::string name = ExtractFileName(path);
  kes::LowerCaseSelf(name);
  return ExtractFilePath(path) + name;
}

// The Used count of a part-list row named name; 0 when the list has no such row.
int partlistused(const std::string& name) {
  TStringGrid& g = *Form3->Partlist;
  for (int r = 1; r < g.RowCount(); ++r)
    if (g.GetCell(0, r) == name) return partlistnumber(g.GetCell(2, r));
  return 0;
}

// Counts the part outlines of the job into the part list, each name up to the number of its
// outlines: a finish repeated after a failed one adds none twice.
void countoutlines() {
  std::vector<std::pair<std::string, int>> names;
  for (textptr t = texthead; t != nullptr; t = t->next) {
    if (t->ctype != ptoutside) continue;
    auto it = std::find_if(names.begin(), names.end(), [&](const auto& n) { return n.first == t->id; });
    if (it == names.end())
      names.emplace_back(t->id, 1);
    else
      ++it->second;
  }
  for (const auto& [name, count] : names)
    for (int used = partlistused(name); used < count; ++used) addtopartlist(name);
}

// The reason a CNC program name cannot be used, or "" when it can: it names a file of the output
// folder, so it must not be empty nor lead into another folder.
std::string badcncname(const std::string& name) {
  if (name.empty()) return "The CNC name is empty. Type a name in CNC-name.";
  if (name.find_first_of("/\\") != std::string::npos)
    return "The CNC name \"" + name + "\" holds a \"/\" or \"\\\". Type a plain file name in CNC-name.";
  for (unsigned char ch : name)
    if (ch < 32) return "The CNC name holds a control character. Type a plain file name in CNC-name.";
  return "";
}

// Parts the program leaves out because they are not on the plate: part outlines (and loose
// cut paths, which are ordered like parts) that are not active although their lead is not
// ignored. Pre-pierce shapes go with their contour and are not counted.
int partsofftheplate() {
  int n = 0;
  for (textptr t = texthead; t != nullptr; t = t->next)
    n += t->ctype == ptoutside && t->process == cut && !t->lead->prepierce && !t->active && !t->lead->ignore;
  return n;
}

// No contour has a turn in the cut order: the program would cut and mark nothing.
bool nothingtocut() {
  for (textptr t = texthead; t != nullptr; t = t->next)
    if (t->cutnr > 0) return false;
  return true;
}

std::string partsoffplatetext(int n) {
  return n == 1 ? "1 part is not on the plate" : std::to_string(n) + " parts are not on the plate";
}

// The status text after a finish: what the program would leave out and, where it can tell, why;
// empty when nothing.
std::string leftoutnote() {
  const int off = partsofftheplate();
  std::string note = nothingtocut() ? "Nothing to cut" : "";
  // A drawing drawn all in the plate colour (not loaded as a plate on purpose).
  if (!note.empty() && drawninplatecolour() && !form1->LoadAsPlateCB->Checked())
    note += ": every contour is drawn in the plate colour: choose another plate colour under SETUP";
  if (off > 0) note += (note.empty() ? "" : ": ") + partsoffplatetext(off) + " and left out";
  return note;
}

// Before a program is written: asks whether to write it when it would cut nothing or leave
// parts out; true when it is to be written.
bool writedespiteleftout() {
  const int off = partsofftheplate();
  std::string question;
  if (nothingtocut())
    question = off > 0 ? "Nothing to cut: " + partsoffplatetext(off) + ". Write the CNC program anyway?"
                       : "Nothing to cut. Write the CNC program anyway?";
  else if (off > 0)
    question = partsoffplatetext(off) + " and left out of the CNC program. Write it anyway?";
  return question.empty() || MessageDlg(question, mtWarning, mbYes | mbNo) == mrYes;
}

// The files a command writes beside its real output (the backup, the skeleton, "border.dxf"): one
// that cannot be written is noted, and the command goes on; told() then says them all at once.
class SideFiles {
 public:
  template <class Write>
  void write(Write&& w) {
    try {
      w();
    } catch (const EFCreateError& e) {
      const std::string told = Sentence(e.Message());
      if (std::find(failed_.begin(), failed_.end(), told) == failed_.end()) failed_.push_back(told);
    }
  }
  // One message naming every file not written with its reason, one line each, and `closing`
  // after them.
  void told(const std::string& closing) const {
    if (failed_.empty()) return;
    std::string text;
    for (const std::string& f : failed_) text += (text.empty() ? "" : "\n") + f;
    if (!closing.empty()) text += "\n" + closing;
    MessageDlg(text, mtError, mbOK);
  }

 private:
  std::vector<std::string> failed_;
};

}  // namespace

void endrun() {
  dispose_all();
  disposeprepierce();
  Halt(0);
}

void Tform1::OpenFileButtonClick(TObject*) { opendrawing(); }

void Tform1::SavebtnClick(TObject*) {
  if (SetupGb->Visible()) return;
  SaveDialog1->InitialDir = lastusedpath;
  SaveDialog1->FileName.clear();
  SaveDialog1->Filter = "dxf";
  SaveDialog1->Title = "Save part as";
  if (SaveDialog1->Execute()) savedxf(lowercasename(SaveDialog1->FileName));
}

// A finish that cannot run (no CNC folder, or no lead data for the thickness) says why and
// leaves the job exactly as it was: the tidy step of the drag tool would nest the contours with
// no borders built, and the part list would count what is no part yet. A drawing with elements
// drawn twice is finished only when the user says so; No leaves the job as it was too.
void Tform1::MakeLeadButtonClick(TObject* Sender) {
  dummysetfocus->SetFocus();
  if (!DirectoryExists(EditOutputPath->Text())) {
    ShowMessage(kNoOutputFolder);
    return;
  }
  getleadsminmax();
  if (!thickness_process_valid) {
    Statuslbl->Caption = "Not finished: no lead data for " + Material->Text() + ", " + Process->Text() +
                         " at thickness " + Thickness->Text();
    return;
  }
  // Elements drawn twice are cut twice, and a hole drawn twice is taken for a part.
  if (drawntwice > 0 &&
      MessageDlg(drawntwicequestion(drawntwice, "Finish anyway?"), mtWarning, mbYes | mbNo) != mrYes) {
    Statuslbl->Caption = drawntwicenote(drawntwice);
    return;
  }
  if (texthead != nullptr) {
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
    getminmaxcontour(x0, y0, x1, y1);
    platedata.dx = x1 - x0;
    platedata.dy = y1 - y0;
  } else {
    getplatedata();
  }
  addcutpath();
  const std::string prepared = Statuslbl->Caption();  // what the preparation will not cut as asked
  partready = true;
  resetallbuttons();
  OpenFileButton->Visible = false;
  ReducePanel->Visible = false;
  Savebtn->Visible = false;
  EraseGB->Visible = false;
  Process->Enabled = false;
  Material->Enabled = false;
  Thickness->Enabled = false;
  CNCbutton->Visible = true;
  MainMenu->Visible = true;
  MainMenu->Enabled = true;
  DragButtonClick(Sender);
  countoutlines();
  zoomplate();
  Statuslbl->Caption = joinnotes(prepared, leftoutnote());
}

void Tform1::InsertbuttonClick(TObject*) {
  match_inside_outside();
  setcutnr();
  checkleadin();
  unselectall();
  cselect = nullptr;
  resetallbuttons();
  dragflag = true;
  ButtonImgList->GetBitmap(dragred, DragButton->Picture.Bitmap);
  DragButton->Invalidate();

  importfiles(0.0, -partdist);

  if (SetupGb->Visible() || LeadPanel->Visible() || currentlead == 0) return;
  match_inside_outside();
  textptr t = texthead;
  while (t != nullptr) {
    textptr next = t->next;
    if (t->ctype == ptopen && t->parent == nullptr && t->process != scrapcut) erase_textptr(t);
    t = next;
  }
  for (t = texthead; t != nullptr; t = t->next) {
    if (!t->lead->addprepierce) continue;
    drawleadin(t);
    textptr target = t;
    updateprepierce(target);
  }
  setcutnr();
  ZoomAll();
  unselectall();
  if (Showlistcb->Checked()) togglepartlist();
}

void Tform1::CNCbuttonClick(TObject*) {
  MainMenu->Visible = false;
  match_inside_outside();
  setcutnr();
  calccost();
  if (!writedespiteleftout()) {
    MainMenu->Visible = true;
    return;
  }

  const std::string folder = EditOutputPath->Text();
  std::string name = CncNameEdit->Text();
  if (AskCncNameCB->Checked()) {
    SaveDialog2->FileName = infolder(folder, CncNameEdit->Text() + ".cnc");
    SaveDialog2->Filter = "cnc";
    if (SaveDialog2->Execute()) {
      std::string picked = ExtractFileName(SaveDialog2->FileName);
      kes::LowerCaseSelf(picked);
      if (!picked.empty()) name = picked;
    }
  }
  if (const std::size_t dot = name.find('.'); dot != std::string::npos) name.erase(dot);
  if (const std::string why = badcncname(name); !why.empty()) {
    MessageDlg(why, mtError, mbOK);
    MainMenu->Visible = true;
    return;
  }

  makecncfiles(infolder(folder, name));
  SideFiles side;
  side.write([&] { savedxf(infolder(folder, name + " bak.dxf")); });
  if (SavePlateSkeletonCB->Checked()) side.write([&] { saveplateasremanent(name + ".dxf"); });
  savedata();
  side.told("The CNC program is written.");
  if (Showstat->Checked()) {
    CostOkBtn->Visible = true;
    CostPanel->Visible = true;
    return;
  }
  endrun();
}

void Tform1::CostOkBtnClick(TObject*) {
  MainMenu->Visible = true;
  CostPanel->Visible = false;
  endrun();
}

void Tform1::MainCancelButtonClick(TObject*) {
  if (SetupGb->Visible() || LeadPanel->Visible() || Advancedpanel->Visible()) return;
  savedata();
  SideFiles side;
  side.write([&] { savedxf(infolder(EditOutputPath->Text(), filename + " bak.dxf")); });
  side.told("");
  endrun();
}

}  // namespace kestrane
