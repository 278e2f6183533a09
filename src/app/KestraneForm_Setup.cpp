// The setup frame with its lead face and its advanced face, stepping through the lead group, the
// edit-lead confirmation, the technology editor and the folder choice of the advanced face.
#include <string>

#include "app/KestraneDraw.h"
#include "app/KestraneForm.h"
#include "app/KestraneForm_Panels.h"
#include "app/KestraneKeyCommands.h"
#include "app/KestraneLeadPanel.h"
#include "cam/KestraneMain_Borders.h"
#include "cam/KestraneMain_Chains.h"
#include "cam/KestraneMain_Prepare.h"
#include "cam/KestraneMain_Kerf.h"
#include "cam/KestraneMain_LeadPlace.h"
#include "cam/KestraneMain_Leads.h"
#include "cam/KestraneMain_Tec.h"
#include "model/KestraneTool.h"
#include "model/KestraneTool_Lead.h"
#include "model/KestraneTool_Select.h"
#include "model/KestraneVar.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"

namespace kestrane {

using namespace platform;

namespace {

// Guards the accesses to leads. Entries count from 1, and a currentlead of 0 means that no lead is
// current, so 0 is refused too.
bool validlead(int i) { return i >= 1 && i <= maxleads && leads[i] != nullptr; }

// Keeps the two flags opposite to each other, shows the chosen side's button in red and the other
// in blue, and displays the lead position stored for that side.
void showside(bool inside) {
  Tform1& f = *form1;
  insideflag = inside;
  outsideflag = !inside;
  f.Outsidebtn->Picture.Assign(*(inside ? f.Outsideblue : f.Outsidered)->Picture.Bitmap);
  f.Insidebtn->Picture.Assign(*(inside ? f.Insidered : f.Insideblue)->Picture.Bitmap);
  setleadposdisplay(inside ? ileadpos : oleadpos);
}

// The setup frame turns these controls off while it is open; its OK and Cancel handlers turn them
// on again.
void enablejobparameters(bool on) {
  Tform1& f = *form1;
  f.Thickness->Enabled = on;
  f.Material->Enabled = on;
  f.Process->Enabled = on;
  f.EraseGB->Enabled = on;
}

// Stores the panel into the entry shown and moves `by` within the group.
void steplead(int by) {
  Tform1& f = *form1;
  if (!validlead(currentlead)) return;
  // Has to come before the index moves, or the edits in the panel would land in the neighbouring
  // entry.
  getleadinfo(*leads[currentlead]);
  if (currentlead == minlead) {
    // The outside lead's reduced-speed radii bound the hole classes that follow it, but only the
    // classes of this group: the entries after the group belong to another one.
    const leadtype& outside = *leads[currentlead];
    const double limits[3] = {outside.speed50radius, outside.speed65radius, outside.speed85radius};
    for (int k = 0; k < 3; ++k) {
      // The three limits go to the three entries after the first one, as far as the group reaches.
      // With minlead 5 and maxlead 7, entries 6 and 7 receive the first two and the third is
      // dropped.
      const int i = currentlead + 1 + k;
      if (i <= maxlead && validlead(i)) leads[i]->rad = limits[k];
    }
  }
  // The index stops at both ends of the group; there the panel is still stored and then shown
  // again. The entries from minlead to maxlead must exist, since the new one is read without a
  // check.
  if (by < 0 && currentlead > minlead) --currentlead;
  if (by > 0 && currentlead < maxlead) ++currentlead;
  f.LeadPanelTitle->Caption = getleadpaneltitle(currentlead);
  setleadinfo(*leads[currentlead]);
  f.CbSnapCenter->Visible = currentlead != minlead;
}

// Opens the folder chooser for one of the three path fields (1 input, 2 output, 3 remnant),
// browsing from the folder the field names when it can be entered.
void openfolderchooser(TEdit* field, int index) {
  Tform1& f = *form1;
  // The setup frame stays disabled while the chooser is open; SelectDirCancelButtonClick enables
  // it again, and the OK path ends there too.
  f.SetupGb->Enabled = false;
  // Remembered so that SelectDirOkButtonClick knows which field gets the result.
  dirindex = index;
  // Changes the current folder of the whole process, which LV_InsertFiles then lists. An empty
  // field leaves it as it was; closing the chooser returns to defaultpath.
  if (!field->Text().empty()) SetCurrentDir(field->Text());
  f.SelectdirectoryPanel->Visible = true;
  f.SelectdirectoryPanel->BringToFront();
  // LV_InsertFiles only drops the old pictures when the list is empty, so the items must go first.
  f.ListView1->Items.Clear();
  f.ListView1->SmallImages = f.imagelist1;
  f.ListView1->ViewStyle = vsReport;
  f.LV_InsertFiles(f.ListView1, f.imagelist1);
}

// The parent of a folder ("/a/b" -> "/a"; "/" stays "/").
std::string parentfolder(const std::string& folder) {
  // Works on the text alone. "/a" has its only slash at 0 and gives "/"; a name without a slash
  // comes back unchanged. The folder shouldn't end in a slash, since "/a/b/" would only lose that
  // slash.
  const std::size_t slash = folder.find_last_of('/');
  if (slash == std::string::npos) return folder;
  return slash == 0 ? std::string("/") : folder.substr(0, slash);
}

}  // namespace

void Tform1::SetupButtonClick(TObject*) {
  // A second click while the frame is open must not reload the panel over edits in progress.
  if (SetupGb->Visible()) return;
  getleadsminmax();
  unselectall();
  Draw();
  MainMenu->Enabled = false;
  SetupGb->Visible = true;
  if (currentlead != 0 && validlead(currentlead)) setleadinfo(*leads[currentlead]);
  LeadPanelTitle->Caption = getleadpaneltitle(currentlead);

  CbSnapCenter->Visible = false;
  GbLeadPos->Visible = true;
  showside(false);
  setorigindisplay(plateorigin);

  // With partready set, the frame opens on the advanced face without the button that switches to
  // the lead face.
  if (partready) {
    Advancedpanel->Visible = true;
    DirectoryButton->Visible = false;
    ColorSelectBox->Visible = false;
  } else {
    LeadPanel->Visible = true;
    ColorSelectBox->Visible = true;
    NextButton->Visible = true;
    PrevButton->Visible = true;
  }
  LeadOkButton->Visible = false;
  LeadCancelButton->Visible = false;
  enablejobparameters(false);
  // With no current lead there is nothing for the lead face to show. DirectoryButtonClick then
  // takes its else branch, whichever face is up, and shows the advanced one.
  if (currentlead == 0) DirectoryButtonClick(this);
}

void Tform1::DirectoryButtonClick(TObject*) {
  // Switches between the two faces. Going back to the lead face needs a current lead; without one
  // the advanced face stays.
  if (Advancedpanel->Visible() && currentlead != 0) {
    PrevButton->Visible = true;
    NextButton->Visible = true;
    LeadPanel->Visible = true;
    Advancedpanel->Visible = false;
  } else {
    PrevButton->Visible = false;
    NextButton->Visible = false;
    LeadPanel->Visible = false;
    Advancedpanel->Visible = true;
    // Fetched on each showing, so the picture matches the present cutdirection.
    CutDirImages->GetBitmap(cutdirection, CutDirImage->Picture.Bitmap);
    CutDirImage->Invalidate();
    setprocesscolors();
  }
}

void Tform1::SetupOkButtonClick(TObject*) {
  double v = 0;
  // A text that isn't a number leaves the previous value in place without a message.
  if (panelnumber(Editprecision->Text(), v)) precision = v;
  if (panelnumber(Editstrip->Text(), v)) stripval = v;
  MainMenu->Enabled = true;
  SetupGb->Visible = false;
  LeadPanel->Visible = false;
  Advancedpanel->Visible = false;
  GbLeadPos->Visible = false;
  CbSnapCenter->Visible = true;
  LeadPanelTitle->Caption = "";
  MainCancelButton->Enabled = true;
  // The entry on display is only in the panel until now, as steplead stores it just when stepping;
  // it must be taken over before saveleaddata runs.
  if (currentlead != 0 && validlead(currentlead)) getleadinfo(*leads[currentlead]);
  enablejobparameters(true);
  ReducePanel->Visible = UseReduceCB->Checked() && !partready;
  saveleaddata();
  savedata();
  Draw();
}

void Tform1::SetupCancelButtonClick(TObject*) {
  MainMenu->Enabled = true;
  CbSnapCenter->Visible = true;
  SetupGb->Visible = false;
  LeadPanel->Visible = false;
  Advancedpanel->Visible = false;
  GbLeadPos->Visible = false;
  LeadPanelTitle->Caption = "";
  leadedittype = defnone;
  MainCancelButton->Enabled = true;
  enablejobparameters(true);
  // Also closes a folder chooser that is still open, returns to defaultpath and enables the frame
  // for its next use.
  SelectDirCancelButtonClick(this);
}

void Tform1::PrevButtonClick(TObject*) { steplead(-1); }
void Tform1::NextButtonClick(TObject*) { steplead(1); }

// Applies the panel to the selected contours that share the shown lead's id, then moves on to the
// next id still selected. With ids 2, 3, 2 and lead 2 shown, the first OK settles both 2s and
// shows lead 3; the second OK empties the selection and closes the panel.
void Tform1::LeadOkButtonClick(TObject*) {
  getleadinfo(dlead);
  std::size_t i = 0;
  while (i < tselected.size()) {
    textptr t = tselected[i];
    if (t == nullptr || t->lead->id != dlead.id) {
      ++i;
      continue;
    }
    // Compared before the assignment below, which would make the two values equal.
    const bool kerfchanged = dlead.kerf != t->lead->kerf;
    t->lead = dlead;
    // A changed kerf rebuilds the path, so the old lead-in point may no longer lie on it. It is
    // moved to the closest point of the new path, and the lead-out is worked out afterwards from
    // that start. If no element is found, the point stays as it was.
    if (kerfchanged) {
      restoreprimepath(t);
      kerf_chain(t);
      chainptr found = nullptr;
      double x = t->data.xli, y = t->data.yli;
      closest_point_on_path(t->data.xli, t->data.yli, t->data.chain, found, x, y);
      if (found != nullptr) {
        t->data.xli = x;
        t->data.yli = y;
        t->data.chain = found;
        // A point at the end of one element is also the start of the next, so the lead-in is
        // assigned to the next one where there is one.
        if (equal_point(x, y, found->data.xend, found->data.yend) && found->next != nullptr)
          t->data.chain = found->next;
      }
      get_leadout_position(t);
      verifyleadin(t);
    }
    drawleadin(t);
    updateprepierce(t);
    unselect(t);  // the same position now holds the next contour
  }
  if (!tselected.empty()) {
    dlead = tselected.front()->lead;
    LeadPanelTitle->Caption = getleadpaneltitle(dlead.id);
    setleadinfo(dlead);
  } else {
    Draw();
    SetupGb->Visible = false;
    LeadPanel->Visible = false;
    LeadPanelTitle->Caption = "";
    GbInOut->Visible = true;
    GbInOut->Enabled = true;
    RbInside->Checked = false;
    RbOutside->Checked = false;
  }
  match_inside_outside();
  setcutnr();
  Draw();
}

// Leaves the remaining contours as they are and drops the selection; contours settled by an
// earlier OK keep their new lead.
void Tform1::LeadCancelButtonClick(TObject*) {
  SetupGb->Visible = false;
  LeadPanel->Visible = false;
  GbInOut->Visible = true;
  GbInOut->Enabled = true;
  RbInside->Checked = false;
  RbOutside->Checked = false;
  LeadPanelTitle->Caption = "";
  unselectall();
  Draw();
}

// Checking one of the three flags clears the other two.
void Tform1::CBIgnoreClick(TObject*) {
  // Nothing happens while showingleadrow is set or when the box is being unchecked. So clearing
  // the other two below can't set off a chain of clearing, and all three may be off.
  if (showingleadrow || !CBIgnore->Checked()) return;
  CBPrePierce->Checked = false;
  CBCentrummark->Checked = false;
}
void Tform1::CBPrePierceClick(TObject*) {
  if (showingleadrow || !CBPrePierce->Checked()) return;
  CBIgnore->Checked = false;
  CBCentrummark->Checked = false;
}
void Tform1::CBCentrummarkClick(TObject*) {
  if (showingleadrow || !CBCentrummark->Checked()) return;
  CBIgnore->Checked = false;
  CBPrePierce->Checked = false;
}

void Tform1::OvercutEditChange(TObject*) {
  double v = 0;
  // Only typed changes count, and a text that isn't a number yet, such as a lone "-", leaves the
  // panel as it is. -5 hides the lead-out panel; 0 and 5 show it.
  if (!OvercutEdit->Modified() || !panelnumber(OvercutEdit->Text(), v)) return;
  LeadOutPanel->Visible = v >= 0;
}

void Tform1::OvercutEditKeyPress(TObject*, char& Key) {
  // Lets "-" through at any position, so a text like "5-" can be typed; panelnumber refuses it
  // later. Setting Key to 0 swallows the key.
  if (Key == '\b' || Key == '-' || (Key >= '0' && Key <= '9')) return;
  if (Key == '.' && OvercutEdit->Text().find('.') == std::string::npos) return;
  Key = 0;
}

void Tform1::EditTecfileBtnClick(TObject*) {
  EditTecFilePanel->Visible = true;
  LeadPanel->Visible = false;
  SetupGb->Visible = false;
  readtecfile();
  // The editor is only filled when reading the file produced labels.
  if (teclabel.size() > 0) tecedit();
}

void Tform1::TeceditOKBtnClick(TObject* Sender) {
  // Cancel does nothing but close the editor, so its handler serves for OK as well; the writing is
  // what sets OK apart.
  TecEditCancelBtnClick(Sender);
  writetecfile();
}

void Tform1::TecEditCancelBtnClick(TObject*) {
  EditTecFilePanel->Visible = false;
  LeadPanel->Visible = true;
  if (SetupButton->Visible()) SetupGb->Visible = true;
}

void Tform1::TecEditGridKeyPress(TObject*, char& Key) {
  if (Key == '\b' || (Key >= '0' && Key <= '9')) return;
  if (Key == '.' || Key == ',') {
    // The check looks at the cell being edited, so each cell can have its own separator.
    const std::string cell = TecEditGrid->Cells(TecEditGrid->Col(), TecEditGrid->Row());
    if (cell.find(Key) == std::string::npos) return;
  }
  Key = 0;
}

void Tform1::BtnSelectInputPathClick(TObject*) { openfolderchooser(EditInputPath, 1); }
void Tform1::BtnSelectOutputPathClick(TObject*) { openfolderchooser(EditOutputPath, 2); }
void Tform1::BtnSelectRemanentPathClick(TObject*) { openfolderchooser(EditRemanentPath, 3); }

// Lists the folders of the current folder, ".." (the parent) first, each with its own copy of the
// folder picture; the column is captioned with the current folder. The pictures of an earlier
// listing go with its items, so browsing does not pile them up.
void Tform1::LV_InsertFiles(TListView* LV, TImageList* ImageList) {
  const std::string here = GetCurrentDir();
  if (LV->Columns.Count() > 0) LV->Columns[0]->Caption = here;
  LV->Items.BeginUpdate();
  // The items refer to pictures by index, so the pictures may only be cleared when no item is left
  // to point at them.
  if (LV->Items.Count() == 0) ImageList->Clear();
  for (const std::string& name : SubFolders(here)) {
    TListItem* item = LV->Items.Add();
    item->Caption = name;
    item->ImageIndex = ImageList->Add(foldericon);
  }
  LV->Items.EndUpdate();
}

// Goes into the folder double-clicked (".." its parent) and lists it.
void Tform1::ListView1DblClick(TObject*) {
  TListItem* item = ListView1->Selected();
  // A double click on an empty part of the list has no selected item.
  if (item == nullptr) return;
  const std::string here = GetCurrentDir();
  const std::string name = item->Caption();
  // The root already ends in a slash: "/" and "etc" give "/etc", while "/home" and "a" need one
  // between them to give "/home/a".
  const std::string target = name == ".." ? parentfolder(here) : (here == "/" ? "/" : here + "/") + name;
  SetCurrentDir(target);
  ListView1->Items.Clear();
  // Asks for the current folder again, so the list shows the folder really in use even if the
  // change failed.
  LV_InsertFiles(ListView1, imagelist1);
}

// The folder selected in the list, or the folder listed when none is selected; ".." selected
// chooses the parent, the folder a double click would open.
void Tform1::SelectDirOkButtonClick(TObject* Sender) {
  SelectdirectoryPanel->Visible = false;
  // Must be read before the closing call at the end, which sets the current folder back to
  // defaultpath.
  const std::string here = GetCurrentDir();
  std::string chosen = here;
  if (TListItem* item = ListView1->Selected()) {
    if (item->Caption() == "..")
      chosen = parentfolder(here);
    else
      chosen = (here.empty() || here.back() != '/' ? here + "/" : here) + item->Caption();
  }
  // The numbers are those passed to openfolderchooser by the three path buttons; another value
  // changes no field.
  switch (dirindex) {
    case 1: EditInputPath->Text = chosen; break;
    case 2: EditOutputPath->Text = chosen; break;
    case 3: EditRemanentPath->Text = chosen; break;
    default: break;
  }
  CncNameEdit->Text = filename;
  SelectDirCancelButtonClick(Sender);
}

// The common way out of the chooser for both its buttons. SetupCancelButtonClick calls it as well,
// even when the chooser was never opened, so it must not rely on an open one.
void Tform1::SelectDirCancelButtonClick(TObject*) {
  SelectdirectoryPanel->Visible = false;
  ListView1->Items.Clear();
  SetCurrentDir(defaultpath);
  SetupGb->Enabled = true;
}

}  // namespace kestrane
