// The tool buttons of the main window: each switches its drawing tool on (after switching every
// tool off) or off, and shows its "on" or "off" picture.
#include "app/KestraneDraw.h"
#include "app/KestraneForm.h"
#include "app/KestraneKeyCommands.h"
#include "cam/KestraneMain_Chains.h"
#include "cam/KestraneMain_Prepare.h"
#include "cam/KestraneMain_LeadPlace.h"
#include "cam/KestraneMain_Transform.h"
#include "model/KestraneTool_Select.h"

namespace kestrane {

using namespace platform;

namespace {

// The job is brought back in order before a lead or part tool starts or ends.
void tidyjob(bool clearpick) {
  unselectall();
  match_inside_outside();
  setcutnr();
  checkleadin();
  if (clearpick) cselect = nullptr;
}

// Toggles a tool flag: a tool switched on first switches every other tool off. The button
// shows the picture of its new state.
void toggletool(bool& flag, TImage* button, int onpicture, int offpicture) {
  if (flag) {
    flag = false;
  } else {
    resetallbuttons();
    flag = true;
  }
  form1->ButtonImgList->GetBitmap(flag ? onpicture : offpicture, button->Picture.Bitmap);
  button->Invalidate();
}

void finish() {
  unselectall();
  Draw();
}

// The lead and renumber tools need a lead table and no setup or lead panel open.
bool leadtoolsallowed(bool advancedtoo) {
  if (form1->SetupGb->Visible || form1->LeadPanel->Visible) return false;
  if (advancedtoo && form1->Advancedpanel->Visible) return false;
  return currentlead != 0;
}

}  // namespace

void Tform1::EditLeadButtonClick(TObject*) {
  editpathtype = 0;
  if (!leadtoolsallowed(true)) return;
  tidyjob(true);
  toggletool(editleadflag, EditLeadButton, editleadred, editleadblue);
  if (editleadflag) {
    GbInOut->Visible = true;
    GbInOut->Enabled = true;
    RbInside->Checked = false;
    RbOutside->Checked = false;
  } else {
    GbInOut->Visible = false;
  }
  GbLeadPos->Visible = false;
  finish();
}

void Tform1::MoveLeadButtonClick(TObject*) {
  if (SetupGb->Visible || LeadPanel->Visible || currentlead == 0) return;
  tidyjob(false);
  Draw();
  toggletool(moveleadflag, MoveLeadButton, moveleadred, moveleadblue);
  finish();
}

void Tform1::EraseButtonClick(TObject*) {
  toggletool(eraseflag, EraseButton, erasered, eraseblue);
  finish();
}

void Tform1::ErasePartButtonClick(TObject*) {
  if (!leadtoolsallowed(true)) return;
  tidyjob(true);
  toggletool(erasepartflag, ErasePartButton, erasepartred, erasepartblue);
  if (erasepartflag) {
    RbInside->Checked = false;
    RbOutside->Checked = false;
  }
  GbLeadPos->Visible = false;
  finish();
}

void Tform1::DragButtonClick(TObject*) {
  tidyjob(true);
  Draw();
  toggletool(dragflag, DragButton, dragred, dragblue);
  finish();
}

void Tform1::RenumberbuttonClick(TObject*) {
  editpathtype = 4;
  if (!leadtoolsallowed(true)) return;
  tidyjob(true);
  toggletool(renumberflag, Renumberbutton, renumberred, renumberblue);
  if (renumberflag) {
    RbInside->Checked = false;
    RbOutside->Checked = true;
    GbInOut->Visible = false;
    setcutnr();
  }
  finish();
}

void Tform1::MakeRemanentButtonClick(TObject*) {
  toggletool(makeremanentflag, MakeRemanentButton, makeremanentred, makeremanentblue);
  unselectall();
}

void Tform1::DrawLineButtonClick(TObject*) {
  tidyjob(false);
  toggletool(drawlineflag, DrawLineButton, drawlinered, drawlineblue);
  if (!drawlineflag) rbon = false;
  finish();
}

void Tform1::EraseAllBtnClick(TObject*) {
  erase_all_open_chains();
  Draw();
}

}  // namespace kestrane
